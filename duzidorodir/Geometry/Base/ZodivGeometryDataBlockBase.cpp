/*
 * Registers the members of vertex and index data blocks as read-only and lets a vertex block refer
 * to streams held elsewhere.
 */
#include "Geometry/Base/ZodivGeometryDataBlockBase.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PDataBlockBase, PBase) {
    ZODIV_MEMBER(m_memoryType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_stride, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_elementCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_streams, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PIndexDataBlockBase, PBase) {
    ZODIV_MEMBER(m_memoryType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_elementCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_type, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_minimumIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_maximumIndex, PCLASSMEMBER_READ_ONLY);
}

PResult PDataBlockBase::setStreams(PVertexStream* streams, int32_t count) {
    // A negative count, once cast, would spill into the high bits of the word that also carries
    // the ownership flag.
    if (count < 0) return PE_INVALID;
    // The block only borrows the streams, so they must outlive it.
    m_streams.setArray(streams, uint32_t(count) | PARRAY_NOT_OWNED);
    return PE_NOERR;
}

}  // namespace Zodiv::PGeometry
