/*
 * Passes animation slot values through, except at the positions in a block list, whose outputs it
 * doesn't write. Preprocessing copies the list into a flat record, and evaluation reads that
 * record instead of the filter's members, walking batch and list side by side. The walk needs the
 * positions in strictly ascending order. A hierarchy visit is handed on together with the wrapped
 * data source.
 */
#include "Animation/ZodivAnimationSlotFilter.h"

#include <algorithm>
#include <cstring>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationSet.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PAnimationSlotFilterDeferredLoad, PBase) {
    ZODIV_MEMBER(m_keyType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_nodeName, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationSlotFilter, PAnimationDataSource) {
    ZODIV_MEMBER(m_slotBlockList, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animDataSource, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_deferredLoad, PCLASSMEMBER_READ_ONLY);
}

void RegisterSlotFilterClasses() {
    // Descriptors that already have their members are skipped, so another call doesn't register
    // them twice.
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PAnimationSlotFilterDeferredLoad>(), GetTypeDescriptor<PAnimationSlotFilter>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

// ---- The protocol ----

bool PAnimationSlotFilter::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return acceptWithBelow(visitor, parent, m_animDataSource);
}

uint32_t PAnimationSlotFilter::getPreprocessBufferSize() const {
    // Room for a record blocking every slot of the set; a longer block list
    // (which a file may hold) gets room for itself, or preprocess would write
    // past the area.
    const uint32_t slots = m_animationSet != nullptr ? m_animationSet->m_slotArrayIndices.getCount() : 0;
    return RecordSize(std::max(slots, m_slotBlockList.getCount()));
}

uint32_t PAnimationSlotFilter::preprocess(PAnimationNetworkInstance*, void* preprocessArea, void*) {
    const uint32_t count = m_slotBlockList.getCount();
    auto* record = static_cast<PAnimationSlotFilterRecord*>(preprocessArea);
    record->m_countOffset = offsetof(PAnimationSlotFilterRecord, m_count);
    record->m_zero = 0;
    record->m_count = count;
    // An empty list may have no storage, and memcpy needs valid pointers even for zero bytes.
    if (count != 0) std::memcpy(record->m_positions, m_slotBlockList.getData(), 4 * size_t(count));
    // The size really used, which is below the size asked for when fewer slots are blocked than
    // the set has.
    return RecordSize(count);
}

// ---- The kernel (job worker) ----

int32_t PAnimationSlotFilter::evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                                       uint32_t inputCount, const void* preprocess, void*, PAnimationSlotBatch batch) {
    if (inputCount == 0) return 0;
    const auto* record = static_cast<const PAnimationSlotFilterRecord*>(preprocess);
    const uint32_t count = record->m_count;
    const uint32_t* blocked = record->m_positions;
    // Positions before this batch are passed over first. With m_first 8, m_count 4 and blocked
    // positions 3 and 9, the 3 is skipped, out[1] is left alone, and out[0], out[2] and out[3] are
    // copied.
    uint32_t next = 0;
    while (next < count && blocked[next] < batch.m_first) ++next;
    const PAnimationSlotValue* in = *inputs[0];
    PAnimationSlotValue* out = *output;
    for (uint32_t i = 0; i < batch.m_count; ++i) {
        if (next < count && blocked[next] == batch.m_first + i) {
            ++next;  // left as cleared
            continue;
        }
        out[i] = in[i];
    }
    return 0;
}

}  // namespace Zodiv::PAnimation
