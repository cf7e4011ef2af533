// Mesh segments: the stream search the renderer's binding uses, and reflection.
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"

#include "Geometry/Base/ZodivGeometryVertexStream.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PMeshSegmentD3D11, PMeshSegmentBase) {
    ZODIV_MEMBER(m_vertexData, PCLASSMEMBER_READ_ONLY);
    ZODIV_WRITE_MASK(m_vertexData, 0x7FFFFFFFu);
    ZODIV_MEMBER(m_indexData, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PMeshSegment, PMeshSegmentD3D11) {}

// Registers PMeshSegmentD3D11 alone, which RegisterMeshSegmentClasses leaves out of its list. The
// check in both functions makes a repeated call skip classes already done.
void RegisterMeshSegmentD3D11Class() {
    PClassDescriptor* descriptor = GetTypeDescriptor<PMeshSegmentD3D11>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

void RegisterMeshSegmentClasses() {
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PSkinBoneRemap>(), GetTypeDescriptor<PMeshSegmentBase>(),
                                         GetTypeDescriptor<PMeshSegment>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// Searches block by block and returns the first stream whose type pointer equals the one given;
// types are compared by address, not content. Both results point into this segment's own arrays,
// so they are not the caller's to free and last only as long as those arrays. A miss sets block to
// null as well.
PVertexStream* PMeshSegmentD3D11::findVertexStream(const PRenderDataType* type, PDataBlockD3D11*& block) const {
    for (const PDataBlockD3D11& candidate : m_vertexData) {
        for (const PVertexStream& stream : candidate.m_streams) {
            if (stream.m_renderDataType == type) {
                block = const_cast<PDataBlockD3D11*>(&candidate);
                return const_cast<PVertexStream*>(&stream);
            }
        }
    }
    block = nullptr;
    return nullptr;
}

bool PMeshSegmentD3D11::hasVertexStream(const PRenderDataType* type) const {
    PDataBlockD3D11* block = nullptr;
    return findVertexStream(type, block) != nullptr;
}

}  // namespace Zodiv::PGeometry
