#pragma once
// Mesh segments on Direct3D 11: the neutral half with the vertex data blocks
// and the index data block that feed one draw, all held by value. Blocks of
// a loaded segment lie in the cluster's memory and are never destroyed by it.
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"

namespace Zodiv::PGeometry {

class PRenderDataType;
class PVertexStream;

class PMeshSegmentD3D11 : public PMeshSegmentBase {
    ZODIV_CLASS(PMeshSegmentD3D11);

public:
    PMeshSegmentD3D11() = default;
    // Copies of the blocks (each taking its own references on the device objects).
    PMeshSegmentD3D11(const PMeshSegmentD3D11&) = default;
    PMeshSegmentD3D11& operator=(const PMeshSegmentD3D11&) = delete;
    // The index block goes first, then the vertex blocks (owned ones only).
    ~PMeshSegmentD3D11() = default;

    // The first stream of the type, blocks in order and streams in order
    // within each, and its block; null and a null block when none has it.
    PVertexStream* findVertexStream(const PRenderDataType* type, PDataBlockD3D11*& block) const;
    bool hasVertexStream(const PRenderDataType* type) const;

    PArray<PDataBlockD3D11, 8> m_vertexData;
    PIndexDataBlockD3D11 m_indexData;
};

class PMeshSegment : public PMeshSegmentD3D11 {
    ZODIV_CLASS(PMeshSegment);

public:
    PMeshSegment() = default;
    PMeshSegment(const PMeshSegment&) = default;
};

// The neutral classes' members (the geometry module's start), and the
// Direct3D 11 half's (with the other Direct3D 11 classes after every module).
void RegisterMeshSegmentClasses();
void RegisterMeshSegmentD3D11Class();

}  // namespace Zodiv::PGeometry
