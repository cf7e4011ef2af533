/*
 * Describes two mesh instance segment classes to the reflection system and registers their members
 * on request, the stream binding before the segment context.
 */
#include "Rendering/ZodivRenderingMeshInstanceSegmentContext.h"

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PMeshInstanceSegmentStreamBinding, PBase) {
    ZODIV_MEMBER(m_renderDataType, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_name, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_nameHash, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_index, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_inputSet, PCLASSMEMBER_HIDDEN);
}

// Lists just the member added here; PMeshSegmentContext is named as the base.
ZODIV_CONCRETE_CLASS(PMeshInstanceSegmentContext, PMeshSegmentContext) {
    ZODIV_MEMBER(m_streamBindings, PCLASSMEMBER_HIDDEN);
}

void RegisterSegmentContextClasses() {
    // A class added to this file needs an entry here too, or this function won't register it.
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PMeshInstanceSegmentStreamBinding>(), GetTypeDescriptor<PMeshInstanceSegmentContext>()}) {
        // Skips descriptors already filled in, so registerMembers isn't repeated on them.
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

}  // namespace Zodiv::PRendering
