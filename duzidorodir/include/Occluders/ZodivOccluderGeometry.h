#pragma once
// Convex occluders: face planes packed four to a block for vector tests,
// corner vertices and edges (the two planes that meet there and the two end
// vertices), with a bounding box. The object is a 48-byte header followed by
// its data, allocated together and never resized; clusters store it the same way.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCluster;
class PWorldMatrix;
namespace PGeometry {
class PShape;
}
}  // namespace Zodiv

namespace Zodiv::POccluderGeometry {

class alignas(16) POccluderGeometryObject : public PBase {
    ZODIV_CLASS(POccluderGeometryObject);

public:
    // Plane and vertex indices are stored as bytes.
    static constexpr uint32_t MAX_COUNT = 256;

    uint32_t getPlaneBlockCount() const { return (m_planeCount + 3) / 4; }
    // Block k: the x, y and z components of planes 4k..4k+3, then their w
    // (n . x = w on the plane, n pointing out of the solid).
    float* planeBlocks() { return reinterpret_cast<float*>(this + 1); }
    const float* planeBlocks() const { return reinterpret_cast<const float*>(this + 1); }
    // x, y, z, 0 per vertex.
    float* vertices() { return planeBlocks() + 16 * getPlaneBlockCount(); }
    const float* vertices() const { return planeBlocks() + 16 * getPlaneBlockCount(); }
    // Plane a, plane b per edge; then vertex a, vertex b per edge.
    uint8_t* edgePlanes() { return reinterpret_cast<uint8_t*>(vertices() + 4 * m_vertexCount); }
    const uint8_t* edgePlanes() const { return reinterpret_cast<const uint8_t*>(vertices() + 4 * m_vertexCount); }
    uint8_t* edgeVertices() { return edgePlanes() + 2 * m_edgeCount; }
    const uint8_t* edgeVertices() const { return edgePlanes() + 2 * m_edgeCount; }

    // Bytes behind the header for these counts.
    static uint32_t DataSize(uint32_t planes, uint32_t vertices, uint32_t edges) {
        return 64 * ((planes + 3) / 4) + 16 * vertices + 4 * edges;
    }

    uint32_t m_planeCount = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_edgeCount = 0;
    uint32_t m_pad = 0;
    Vectormath::Aos::Vector3 m_minBounds{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_maxBounds{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(POccluderGeometryObject) == 48 && alignof(POccluderGeometryObject) == 16);

// An occluder placed in the world; made with its occluder and no placement.
class POccluderGeometryInstance : public PBase {
    ZODIV_CLASS(POccluderGeometryInstance);

public:
    explicit POccluderGeometryInstance(POccluderGeometryObject* occluder) : m_occluder(occluder) {}

    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

    POccluderGeometryObject* m_occluder = nullptr;
    PWorldMatrix* m_localToWorldMatrix = nullptr;
};

// One object with room for the counts, counts set, the rest as created; null
// when a count reaches MAX_COUNT or the cluster has no room.
POccluderGeometryObject* AllocateOccluder(PCluster* cluster, uint32_t planes, uint32_t vertices, uint32_t edges);

// The occluder of a closed convex triangle mesh whose normals point out of
// it; coplanar triangles within the tolerance share a plane. Null, with
// nothing left in the cluster, for an open, concave or out-of-range shape.
POccluderGeometryObject* BuildOccluder(const PGeometry::PShape* shape, PCluster* cluster, float tolerance);

// Member registration of the occluder classes, once.
void RegisterOccluderClasses();

}  // namespace Zodiv::POccluderGeometry
