/*
 * Registers the reflected members of the data source classes and gives data sources their default
 * part in a network. By default a source marks each slot array it reads as needed, and a shared
 * visit step takes a visitor into a source, on to the one node below it and back out.
 */
#include "Animation/ZodivAnimationDataSource.h"

#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationVisitors.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_ABSTRACT_CLASS(PAnimationDataSource, PAnimationHierarchyNode) {
    ZODIV_MEMBER(m_animationSet, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationDataSourceListEntry, PBase) {
    ZODIV_MEMBER(m_dataSource, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_inputCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_inputIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_destSlotArray, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_persistentBufferOffset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_preprocessBufferOffset, PCLASSMEMBER_READ_ONLY);
}

void RegisterDataSourceClasses() {
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PAnimationHierarchyNode>(), GetTypeDescriptor<PAnimationDataSource>(),
          GetTypeDescriptor<PAnimationDataSourceListEntry>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

// ---- The protocol's defaults ----

void PAnimationDataSource::markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                                              uint32_t inputCount) const {
    // Flags are set here and not cleared, so marks from several consumers of one slot array add
    // up.
    for (uint32_t i = 0; i < inputCount; ++i) slotArrayFlags[inputSlotArrays[i]] = 1;
}

bool PAnimationDataSource::acceptWithBelow(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent,
                                           PAnimationHierarchyNode* below) {
    // A false from the visitor or from below ends the visit and skips leaveDataSource, so a leave
    // call means that everything below was accepted.
    if (!visitor->visitDataSource(this, parent)) return false;
    if (below && !below->accept(visitor, this)) return false;
    visitor->leaveDataSource(this, parent);
    return true;
}

}  // namespace Zodiv::PAnimation
