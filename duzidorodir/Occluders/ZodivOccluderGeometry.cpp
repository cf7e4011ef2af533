// Occluder objects and their builder from closed convex triangle meshes.
#include "Occluders/ZodivOccluderGeometry.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Geometry/ZodivShape.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassRegistration.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::POccluderGeometry {

namespace {

// The trailing data: plane blocks, vertices, then the edge bytes.
void VisitOccluderData(void* base, PIChildClassVisitor* visitor) {
    // The order of the visits must match the order of the data behind the object. The last one
    // covers four bytes per edge: two plane numbers and two vertex numbers.
    POccluderGeometryObject* occluder = static_cast<POccluderGeometryObject*>(base);
    visitor->visit(occluder->planeBlocks(), occluder->getPlaneBlockCount(),
                   GetTypeDescriptor<Vectormath::Aos::Matrix4>(), 0);
    visitor->visit(occluder->vertices(), occluder->m_vertexCount, GetTypeDescriptor<Vectormath::Aos::Point3>(), 0);
    visitor->visit(occluder->edgePlanes(), 4 * occluder->m_edgeCount, GetTypeDescriptor<uint8_t>(), 0);
}

// The default instance places the default occluder; without one there is none.
bool ConstructOccluderInstance(void* blockStart) {
    void* occluder = GetTypeDescriptor<POccluderGeometryObject>()->getDefaultInstance();
    if (occluder == nullptr) return false;
    new (blockStart) POccluderGeometryInstance(static_cast<POccluderGeometryObject*>(occluder));
    return true;
}

}  // namespace

// The counts size the data the object was allocated with: scripts read them.
ZODIV_HEADER_CLASS(POccluderGeometryObject, PBase, VisitOccluderData) {
    ZODIV_MEMBER(m_planeCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_vertexCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_edgeCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_minBounds);
    ZODIV_MEMBER(m_maxBounds);
    zodivClass->m_flags |= PClassDescriptor::FLAG_PACK_CHILDREN;
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(POccluderGeometryInstance, PBase, ConstructOccluderInstance, nullptr) {
    ZODIV_MEMBER(m_occluder);
    ZODIV_MEMBER(m_localToWorldMatrix);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

void RegisterOccluderClasses() {
    RegisterClasses({GetTypeDescriptor<POccluderGeometryInstance>(), GetTypeDescriptor<POccluderGeometryObject>()});
}

// Reserves the object and its trailing data in one cluster allocation and stores the counts.
// Planes, vertices, edges and bounds are left for the caller to fill in. Counts at or over the
// limit give null before anything is allocated.
POccluderGeometryObject* AllocateOccluder(PCluster* cluster, uint32_t planes, uint32_t vertices, uint32_t edges) {
    if (!cluster || planes >= POccluderGeometryObject::MAX_COUNT || vertices >= POccluderGeometryObject::MAX_COUNT)
        return nullptr;
    // The edge bytes of a huge mesh must not wrap the size round.
    if (edges > (0xFFFFFFFFu - POccluderGeometryObject::DataSize(planes, vertices, 0)) / 4) return nullptr;
    void* storage = cluster->createInstances(1, GetTypeDescriptor<POccluderGeometryObject>(),
                                             POccluderGeometryObject::DataSize(planes, vertices, edges));
    if (!storage) return nullptr;
    POccluderGeometryObject* occluder = static_cast<POccluderGeometryObject*>(storage);
    occluder->m_planeCount = planes;
    occluder->m_vertexCount = vertices;
    occluder->m_edgeCount = edges;
    return occluder;
}

namespace {

// Must stay a power of two, since the bucket is found by masking with BUCKETS - 1.
constexpr uint32_t BUCKETS = 16;
// Means not set yet, for an edge's second triangle, a triangle's plane and a vertex's output
// position alike.
constexpr uint32_t NONE = 0xFFFFFFFFu;

// Points x on the plane satisfy n·x + d = 0 with n of unit length; a positive value lies on the
// side the normal points to.
struct Plane {
    float n[3];
    float d;
};

// The edge runs from u to v in the first triangle and from v to u in the second.
struct EdgeRecord {
    uint32_t u, v;
    uint32_t first, second;
};

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The normal follows the winding from p0 to p1 to p2. The points (0,0,2), (1,0,2) and (0,1,2) give
// n = (0,0,1) and d = -2.
Plane TrianglePlane(const float* p0, const float* p1, const float* p2) {
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    Plane plane;
    plane.n[0] = a[1] * b[2] - a[2] * b[1];
    plane.n[1] = a[2] * b[0] - a[0] * b[2];
    plane.n[2] = a[0] * b[1] - a[1] * b[0];
    const float scale = 1.0f / std::sqrt(Dot(plane.n, plane.n));
    for (float& c : plane.n) c *= scale;
    plane.d = -Dot(plane.n, p0);
    return plane;
}

}  // namespace

// Returns null for a mesh that is open, inconsistently wound or concave across an edge, as well as
// for missing input or failed allocation. The object is allocated only after all mesh checks have
// passed, so a refused mesh leaves nothing in the cluster. The tolerance serves both as a distance
// and as the slack on the cosine between normals.
POccluderGeometryObject* BuildOccluder(const PGeometry::PShape* shape, PCluster* cluster, float tolerance) {
    if (!shape || !cluster) return nullptr;
    // The pointers fetched below may point into these arrays, so both have to live until the end
    // of the build.
    PArray<uint32_t> indexScratch;
    PArray<float> positionScratch;
    const uint32_t* indices = shape->getIndices32(&indexScratch);
    const float* positions = shape->getVertexPositions(&positionScratch);
    const uint32_t triangleCount = shape->getIndexCount() / 3;
    const uint32_t vertexCount = shape->getVertexCount();
    if (!indices || !positions || triangleCount == 0) return nullptr;
    // Every index must name a stored vertex.
    for (uint32_t i = 0; i < 3 * triangleCount; ++i)
        if (indices[i] >= vertexCount) return nullptr;
    auto position = [&](uint32_t vertex) { return positions + 3ull * vertex; };

    std::vector<Plane> planes(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
        planes[t] = TrianglePlane(position(indices[3 * t]), position(indices[3 * t + 1]), position(indices[3 * t + 2]));

    // 1. Edge table, one allocation for the worst case: a bucket never overflows.
    const uint64_t perBucket = 3ull * triangleCount;
    std::unique_ptr<EdgeRecord[]> records(new (std::nothrow) EdgeRecord[BUCKETS * perBucket]);
    if (!records) return nullptr;
    uint32_t bucketSize[BUCKETS] = {};
    for (uint32_t t = 0; t < triangleCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t u = indices[3 * t + k];
            const uint32_t v = indices[3 * t + (k + 1) % 3];
            // The sum is the same for both directions, so 5 to 9 and 9 to 5 both go to bucket 14
            // and the search for a partner stays within one bucket.
            const uint32_t bucket = (u + v) & (BUCKETS - 1);
            EdgeRecord* table = &records[bucket * perBucket];
            bool found = false;
            for (uint32_t r = 0; r < bucketSize[bucket]; ++r) {
                // Only the opposite direction matches. Two neighbours with clashing winding run
                // along their edge the same way and leave two records, which the count below then
                // rejects.
                if (table[r].u == v && table[r].v == u) {
                    table[r].second = t;
                    found = true;
                    break;
                }
            }
            if (!found) table[bucketSize[bucket]++] = {u, v, t, NONE};
        }
    }
    // 2. Closedness.
    uint64_t recordCount = 0;
    for (uint32_t count : bucketSize) recordCount += count;
    // Each edge must have been shared by two triangles. A cube of 12 triangles has 36 triangle
    // sides and 18 records. With one triangle missing there are 33 sides but still 18 records,
    // where 16 are expected.
    if (recordCount != perBucket / 2) return nullptr;

    // 3-5. True edges, the vertices on them and the planes of their triangles.
    std::vector<const EdgeRecord*> edgeRecords;
    std::vector<uint32_t> planeOf(triangleCount, NONE);   // triangle -> plane index
    std::vector<uint32_t> representatives;                // plane index -> triangle
    std::vector<uint32_t> outputOf(vertexCount, NONE);    // vertex -> output position
    // Triangles are compared with the first triangle of each plane found so far, and the first
    // match wins, so the result depends on the order of the edges. Both tests are strict: a
    // tolerance of 0 merges nothing.
    auto assignPlane = [&](uint32_t t) {
        if (planeOf[t] != NONE) return;
        for (uint32_t p = 0; p < representatives.size(); ++p) {
            const Plane& r = planes[representatives[p]];
            if (Dot(planes[t].n, r.n) > 1.0f - tolerance && std::fabs(planes[t].d - r.d) < tolerance) {
                planeOf[t] = p;
                return;
            }
        }
        planeOf[t] = uint32_t(representatives.size());
        representatives.push_back(t);
    };
    for (uint32_t bucket = 0; bucket < BUCKETS; ++bucket) {
        for (uint32_t r = 0; r < bucketSize[bucket]; ++r) {
            const EdgeRecord& record = records[bucket * perBucket + r];
            // The right total does not prove that each single edge found its partner, so this is
            // checked per record.
            if (record.second == NONE) return nullptr;
            const uint32_t* other = indices + 3ull * record.second;
            // Finds the corner of the second triangle that is not on the shared edge.
            uint32_t q = other[0];
            for (uint32_t k = 0; k < 3; ++k) {
                if (other[k] != record.u && other[k] != record.v) {
                    q = other[k];
                    break;
                }
            }
            const Plane& a = planes[record.first];
            // Height of that corner over the first triangle's plane. Above it the mesh is concave
            // there and is refused. Level with it the edge only divides a flat face and is
            // skipped. Below it the edge is a true one. A cube keeps 12 of its 18 edges this way,
            // the 6 face diagonals being flat.
            const float s = Dot(a.n, position(q)) + a.d;
            if (s > tolerance) return nullptr;
            if (s < -tolerance) {
                edgeRecords.push_back(&record);
                // The 0 is only a mark for a vertex in use; the real numbers are given once all
                // edges are known.
                outputOf[record.u] = 0;
                outputOf[record.v] = 0;
                assignPlane(record.first);
                assignPlane(record.second);
            }
        }
    }
    // 8 (numbering). The vertex set in ascending index order.
    uint32_t outputCount = 0;
    // Marks become positions in place: if vertices 2, 5 and 7 are in use, they get 0, 1 and 2.
    // Vertices that lie on no true edge keep NONE and are left out.
    for (uint32_t& out : outputOf)
        if (out != NONE) out = outputCount++;

    // 6. The object.
    POccluderGeometryObject* occluder =
        AllocateOccluder(cluster, uint32_t(representatives.size()), outputCount, uint32_t(edgeRecords.size()));
    if (!occluder) return nullptr;

    // 7. Planes, transposed four at a time; the rest of the last block are
    // zero planes whose negated d is -0.
    float* block = occluder->planeBlocks();
    // Each block holds four planes as columns: a row of x, one of y, one of z and one of negated
    // d. With 6 planes there are two blocks; plane 5 goes to column 1 of the second, at floats 17,
    // 21, 25 and 29, and the last two columns are zero.
    for (uint32_t p = 0; p < 4 * occluder->getPlaneBlockCount(); ++p) {
        const Plane zero = {{0.0f, 0.0f, 0.0f}, 0.0f};
        const Plane& plane = p < representatives.size() ? planes[representatives[p]] : zero;
        float* rows = block + 16 * (p / 4);
        rows[p % 4] = plane.n[0];
        rows[4 + p % 4] = plane.n[1];
        rows[8 + p % 4] = plane.n[2];
        // With d negated, a point is behind the plane when n·x is below the stored value.
        rows[12 + p % 4] = -plane.d;
    }
    // 8. Vertices and bounds.
    float lowest[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float highest[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    float* vertexOut = occluder->vertices();
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (outputOf[vertex] == NONE) continue;
        const float* p = position(vertex);
        // Vertices take four floats each, the last one being 0, while the source positions are
        // packed in threes.
        float* out = vertexOut + 4 * outputOf[vertex];
        for (uint32_t c = 0; c < 3; ++c) {
            out[c] = p[c];
            lowest[c] = std::fmin(lowest[c], p[c]);
            highest[c] = std::fmax(highest[c], p[c]);
        }
        out[3] = 0.0f;
    }
    occluder->m_minBounds = Vectormath::Aos::Vector3(lowest[0], lowest[1], lowest[2]);
    occluder->m_maxBounds = Vectormath::Aos::Vector3(highest[0], highest[1], highest[2]);
    // 9. Edges.
    uint8_t* edgePlanes = occluder->edgePlanes();
    uint8_t* edgeVertices = occluder->edgeVertices();
    for (uint32_t e = 0; e < edgeRecords.size(); ++e) {
        const EdgeRecord& record = *edgeRecords[e];
        // Plane and vertex numbers are cut to bytes, so they must stay below 256; the only limit
        // on them is the MAX_COUNT test in AllocateOccluder. The order matters: the edge runs from
        // its first to its second vertex in the winding of its first plane.
        edgePlanes[2 * e] = uint8_t(planeOf[record.first]);
        edgePlanes[2 * e + 1] = uint8_t(planeOf[record.second]);
        edgeVertices[2 * e] = uint8_t(outputOf[record.u]);
        edgeVertices[2 * e + 1] = uint8_t(outputOf[record.v]);
    }
    return occluder;
}

}  // namespace Zodiv::POccluderGeometry
