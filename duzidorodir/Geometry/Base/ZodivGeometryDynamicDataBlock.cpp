/*
 * Registers the stride, element count, streams and data of a dynamic data block, all as read-only
 * members.
 */
#include "Geometry/Base/ZodivGeometryDynamicDataBlock.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PDynamicDataBlock, PBase) {
    ZODIV_MEMBER(m_stride, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_elementCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_streams, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_data, PCLASSMEMBER_READ_ONLY);
}

}  // namespace Zodiv::PGeometry
