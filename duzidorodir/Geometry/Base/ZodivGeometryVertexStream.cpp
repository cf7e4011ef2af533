/*
 * Registers what describes one vertex stream, its data type, offset, render data type and stream
 * set, as read-only members.
 */
#include "Geometry/Base/ZodivGeometryVertexStream.h"

#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PVertexStream, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_offset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_renderDataType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_streamSet, PCLASSMEMBER_READ_ONLY);
}

}  // namespace Zodiv::PGeometry
