/*
 * Builds small triangle meshes as plain source data and turns such data into cluster objects. The
 * Make functions each fill one segment with vertices and indices, then add a matrix hierarchy and
 * bounds. addMesh writes the objects as instance lists joined by fix-ups, while raw vertex and
 * index bytes gather in two buffers kept across meshes. Blocks refer to these buffers by offset,
 * so several meshes can share one cluster. write comes last and hands both buffers to the cluster
 * writer.
 */
#include "ZodivMeshWriter.h"

#include <cmath>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PGeometry;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// The array references keep their size, so sizeof(p) is 12 bytes and not that of a pointer. Bones
// and the other weights stay zero and weight 0 is 255, which ties the vertex fully to bone 0
// unless a caller changes it.
PMeshSource::Vertex MakeVertex(const float (&p)[3], const float (&n)[3], float s, float t) {
    PMeshSource::Vertex v = {};
    std::memcpy(v.m_position, p, sizeof(p));
    std::memcpy(v.m_normal, n, sizeof(n));
    v.m_st[0] = s;
    v.m_st[1] = t;
    v.m_weights[0] = 255;
    return v;
}

// One matrix named "Root" at the origin, the segment tied to it.
void AddRoot(PMeshSource& mesh) {
    // Needs a segment to exist already, since it writes to m_segments[0]. A parent of -1 marks a
    // matrix without one.
    mesh.m_names = {"Root"};
    mesh.m_parents = {-1};
    mesh.m_pose = {Matrix4::identity()};
    mesh.m_segments[0].m_matrixIndex = 0;
}

// Copies raw bytes in the host's order and converts nothing. addMesh calls it field by field for
// vertices, so padding or unused members of Vertex do not reach the buffer.
template <class T>
void AppendBytes(std::vector<uint8_t>& out, const T* data, size_t count) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

}  // namespace

// Faces do not share corners, because each needs its own normal and texture coordinates: 6 faces
// of 4 vertices give 24 vertices and 36 indices. h is half the edge, so the box spans -h to h on
// each axis.
PMeshSource MakeBox(float h) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    // Each face: its normal and two axes spanning it (u x v = normal).
    const float faces[6][3][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const auto& face : faces) {
        const uint32_t first = uint32_t(segment.m_vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            float p[3];
            // Starts at the face's centre and steps along its two axes. With h 0.5, the first
            // corner of the +x face is 0.5 * ((1, 0, 0) - (0, 0, -1) - (0, 1, 0)) = (0.5, -0.5,
            // 0.5).
            for (int k = 0; k < 3; ++k) p[k] = h * (face[0][k] + c[0] * face[1][k] + c[1] * face[2][k]);
            segment.m_vertices.push_back(MakeVertex(p, face[0], (c[0] + 1) / 2, (1 - c[1]) / 2));
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) segment.m_indices.push_back(first + i);
    }
    segment.m_skinBones.clear();
    AddRoot(mesh);
    mesh.m_bounds.push_back({{-h, -h, -h}, 0, {2 * h, 2 * h, 2 * h}});
    return mesh;
}

PMeshSource MakeArrow(float length, float width) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    const float half = length / 2, neck = half - length * 0.4f, shaft = width / 6, head = width / 2;
    const float outline[7][2] = {{-half, -shaft}, {neck, -shaft}, {neck, shaft}, {-half, shaft},
                                 {neck, -head},   {half, 0.0f},   {neck, head}};
    const float normal[3] = {0, 0, 1};
    for (const auto& corner : outline) {
        const float p[3] = {corner[0], corner[1], 0.0f};
        segment.m_vertices.push_back(MakeVertex(p, normal, corner[0] / length + 0.5f, 0.5f - corner[1] / width));
    }
    segment.m_indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    AddRoot(mesh);
    mesh.m_bounds.push_back({{-half, -head, 0.0f}, 0, {length, width, 0.0f}});
    return mesh;
}

PMeshSource MakeSolidArrow(float length, float width) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    const float half = length / 2, neck = half - length * 0.4f, shaft = width / 6, head = width / 2;
    // One flat triangle: its own three vertices and their face normal.
    auto triangle = [&](const Vector3& a, const Vector3& b, const Vector3& c) {
        const Vector3 n = Vectormath::Aos::normalize(Vectormath::Aos::cross(b - a, c - a));
        const float normal[3] = {n.getX(), n.getY(), n.getZ()};
        for (const Vector3* corner : {&a, &b, &c}) {
            const float p[3] = {corner->getX(), corner->getY(), corner->getZ()};
            segment.m_indices.push_back(uint32_t(segment.m_vertices.size()));
            segment.m_vertices.push_back(MakeVertex(p, normal, p[0] / length + 0.5f, 0.5f - p[1] / width));
        }
    };
    auto quad = [&](const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
        triangle(a, b, c);
        triangle(a, c, d);
    };
    // The shaft's corners at its tail (t) and at the neck (n), round the x axis.
    const float ring[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Vector3 t[4], n[4], h[4];
    for (int32_t i = 0; i < 4; ++i) {
        t[i] = Vector3(-half, ring[i][0] * shaft, ring[i][1] * shaft);
        n[i] = Vector3(neck, ring[i][0] * shaft, ring[i][1] * shaft);
        h[i] = Vector3(neck, ring[i][0] * head, ring[i][1] * head);
    }
    const Vector3 tip(half, 0.0f, 0.0f);
    for (int32_t i = 0; i < 4; ++i) {
        // Wraps round, so the last side joins corner 3 to corner 0. Each turn adds five triangles:
        // two for the shaft, two for the back of the head and one up to the tip.
        const int32_t j = (i + 1) % 4;
        quad(t[i], n[i], n[j], t[j]);
        quad(h[i], n[i], n[j], h[j]);
        triangle(h[i], h[j], tip);
    }
    // The tail's corners go in reverse order so that its normal points along -x, away from the
    // arrow.
    quad(t[3], t[2], t[1], t[0]);
    AddRoot(mesh);
    mesh.m_bounds.push_back({{-half, -head, -head}, 0, {length, width, width}});
    return mesh;
}

// Lays a grid of (rings + 1) x (sectors + 1) vertices over the sphere, from the +y pole down. The
// last column repeats the first in place but has s at 1, so the texture ends there instead of
// running back. 2 rings and 4 sectors give 15 vertices and 48 indices. Both counts are divisors
// and must be at least 1.
PMeshSource MakeSphere(float radius, uint32_t rings, uint32_t sectors) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    const float pi = 3.14159265358979f;
    for (uint32_t r = 0; r <= rings; ++r) {
        const float theta = pi * float(r) / float(rings);
        for (uint32_t s = 0; s <= sectors; ++s) {
            const float phi = 2 * pi * float(s) / float(sectors);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            const float p[3] = {radius * n[0], radius * n[1], radius * n[2]};
            segment.m_vertices.push_back(MakeVertex(p, n, float(s) / float(sectors), float(r) / float(rings)));
        }
    }
    for (uint32_t r = 0; r < rings; ++r) {
        for (uint32_t s = 0; s < sectors; ++s) {
            // b is the vertex below a in the next ring: with 4 sectors, r 1 and s 2 give a 7 and b
            // 12. At the poles one triangle of each pair has practically no area, as the whole row
            // lies in one point.
            const uint32_t a = r * (sectors + 1) + s, b = a + sectors + 1;
            for (uint32_t i : {a, a + 1, b, a + 1, b + 1, b}) segment.m_indices.push_back(i);
        }
    }
    AddRoot(mesh);
    mesh.m_bounds.push_back({{-radius, -radius, -radius}, 0, {2 * radius, 2 * radius, 2 * radius}});
    return mesh;
}

// A flat strip along +y that blends between two matrices, the second halfway up. sections is a
// divisor and must be at least 1.
PMeshSource MakeSkinnedStrip(float length, uint32_t sections) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    segment.m_skinned = true;
    segment.m_skinBones = {0, 0, 1, 1};  // slot 0: matrix 0, joint 0; slot 1: matrix 1, joint 1
    const float normal[3] = {0, 0, 1};
    for (uint32_t i = 0; i <= sections; ++i) {
        const float t = float(i) / float(sections);
        for (float x : {-0.5f, 0.5f}) {
            const float p[3] = {x, t * length, 0};
            PMeshSource::Vertex v = MakeVertex(p, normal, x + 0.5f, 1 - t);
            v.m_bones[0] = 0;
            v.m_bones[1] = 1;
            // Weight moves from bone 0 at the bottom to bone 1 at the top. Weight 0 is taken as
            // the remainder so that the pair sums to 255: t 0.5 rounds to 128 and leaves 127.
            v.m_weights[1] = uint8_t(std::lround(255 * t));
            v.m_weights[0] = uint8_t(255 - v.m_weights[1]);
            segment.m_vertices.push_back(v);
        }
    }
    for (uint32_t i = 0; i < sections; ++i) {
        const uint32_t a = 2 * i;
        for (uint32_t k : {a, a + 1, a + 3, a, a + 3, a + 2}) segment.m_indices.push_back(k);
    }
    const float half = length / 2;
    mesh.m_names = {"Root", "Tip"};
    mesh.m_parents = {-1, 0};
    mesh.m_pose = {Matrix4::identity(), Matrix4::translation(Vector3(0, half, 0))};
    // Skin matrices take the bind pose back to each joint's space.
    mesh.m_skeleton = {Matrix4::identity(), Matrix4::translation(Vector3(0, -half, 0))};
    mesh.m_bounds.push_back({{-0.5f, 0, 0}, 0, {1, half, 0}});
    // Both boxes have the same numbers because each is given in its own matrix's space: this one
    // covers y from half to length once Tip's pose is applied.
    mesh.m_bounds.push_back({{-0.5f, 0, 0}, 1, {1, half, 0}});
    segment.m_matrixIndex = 0;
    return mesh;
}

// The default materials: a list of materials and the set's slots pointing at them.
PResult PMeshClusterWriter::addMaterials(uint32_t meshList, const std::vector<PMeshSource::Material>& sources,
                                         uint32_t* materialList) {
    const uint32_t count = uint32_t(sources.size());
    // Without materials there is nothing to write, and *materialList keeps whatever the caller put
    // there.
    if (count == 0) return PE_NOERR;
    std::vector<PRendering::PMaterial> materials(count, PRendering::PMaterial(nullptr, nullptr));
    const uint32_t list =
        m_writer.addInstanceList(GetTypeDescriptor<PRendering::PMaterial>(), materials.data(), count);
    if (materialList) *materialList = list;
    const char* const slots = "m_defaultMaterials.m_materials.m_u";
    PResult result = m_writer.addPointerArray(meshList, 0, slots, count);
    for (uint32_t i = 0; i < count && result == PE_NOERR; ++i) {
        const PMeshSource::Material& in = sources[i];
        // Slot i points at material i, so slots keep the order of sources. The links below are
        // optional: a negative list or import number, or a null remap pointer, adds no fix-up. The
        // loop ends at the first failure.
        result = m_writer.addPointer(meshList, 0, slots, list, i, 0, i);
        if (result == PE_NOERR && in.m_variantList >= 0)
            result = m_writer.addPointer(list, i, "m_effectVariant", uint32_t(in.m_variantList), in.m_variantObject);
        if (result == PE_NOERR && in.m_variantImport >= 0)
            result = m_writer.addImportPointer(list, i, "m_effectVariant", uint32_t(in.m_variantImport));
        if (result == PE_NOERR && in.m_bufferList >= 0)
            result = m_writer.addPointer(list, i, "m_parameterBuffer", uint32_t(in.m_bufferList), in.m_bufferObject);
        if (result == PE_NOERR && in.m_remapFrom)
            result = m_writer.addUserFixupPointer(list, i, "m_remapFrom", in.m_remapFrom);
        if (result == PE_NOERR && in.m_remapTo)
            result = m_writer.addUserFixupPointer(list, i, "m_remapTo", in.m_remapTo);
    }
    return result;
}

// Writes the hierarchy, bounds and materials first, then the segments; a mesh without segments
// ends early with success. Names, parents and poses run in parallel, one per matrix, and a
// mismatch is refused before anything is added. The list index is handed out before the materials
// are added.
PResult PMeshClusterWriter::addMesh(const PMeshSource& source, uint32_t* meshListOut, uint32_t* materialListOut) {
    const uint32_t segmentCount = uint32_t(source.m_segments.size());
    const uint32_t matrixCount = uint32_t(source.m_names.size());
    if (source.m_parents.size() != matrixCount || source.m_pose.size() != matrixCount) return PE_INVALID;

    // The objects as they are in memory; arrays and pointers are fix-ups.
    PMesh mesh;
    const uint32_t meshList = m_writer.addInstanceList(GetTypeDescriptor<PMesh>(), &mesh, 1);
    std::vector<PString> names(matrixCount);
    const uint32_t nameList =
        matrixCount ? m_writer.addInstanceList(GetTypeDescriptor<PString>(), names.data(), matrixCount) : 0;
    for (uint32_t i = 0; i < matrixCount; ++i) {
        const std::string& name = source.m_names[i];
        m_writer.addArray(nameList, i, "m_buffer", name.c_str(), uint32_t(name.size() + 1), uint32_t(name.size() + 1));
    }
    if (matrixCount) m_writer.addPointer(meshList, 0, "m_matrixNames", nameList, 0, 0, matrixCount);
    m_writer.addArray(meshList, 0, "m_matrixParents", source.m_parents.data(), matrixCount * 4, matrixCount);
    m_writer.addArray(meshList, 0, "m_defaultPose", source.m_pose.data(), matrixCount * 64, matrixCount);
    m_writer.addArray(meshList, 0, "m_skeletonMatrices", source.m_skeleton.data(),
                      uint32_t(source.m_skeleton.size() * 64), uint32_t(source.m_skeleton.size()));
    std::vector<PSkeletonJointBounds> bounds(source.m_bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
        std::memcpy(bounds[i].m_min, source.m_bounds[i].m_min, sizeof(bounds[i].m_min));
        std::memcpy(bounds[i].m_size, source.m_bounds[i].m_size, sizeof(bounds[i].m_size));
        bounds[i].m_hierarchyMatrixIndex = source.m_bounds[i].m_matrix;
    }
    m_writer.addArray(meshList, 0, "m_skeletonBounds", bounds.data(), uint32_t(bounds.size() * sizeof(bounds[0])),
                      uint32_t(bounds.size()));
    if (meshListOut) *meshListOut = meshList;
    if (PResult result = addMaterials(meshList, source.m_materials, materialListOut); result != PE_NOERR) return result;
    if (segmentCount == 0) return PE_NOERR;

    // One interleaved block per segment: position, normal and texture
    // coordinates, then bone indices and weights when skinned.
    std::vector<PMeshSegment> segments(segmentCount);
    std::vector<PDataBlock> blocks(segmentCount);
    std::vector<PVertexStream> streams;
    std::vector<PRenderDataType*> types;
    std::vector<uint32_t> firstStream;
    for (uint32_t s = 0; s < segmentCount; ++s) {
        const PMeshSource::Segment& in = source.m_segments[s];
        PMeshSegment& segment = segments[s];
        segment.m_materialIndex = in.m_materialIndex;
        segment.m_matrixIndex = in.m_matrixIndex;
        segment.m_primitiveType = PPRIMITIVE_TRIANGLES;
        // The streams of all segments go into one list, so each segment's start is noted here and
        // its count is found later from the next start.
        firstStream.push_back(uint32_t(streams.size()));
        auto addStream = [&](const char* type, uint32_t offset, uint8_t code) {
            PVertexStream stream;
            stream.m_offset = offset;
            stream.m_type = code;
            streams.push_back(stream);
            types.push_back(PRenderDataType::FindObject(type));
        };
        // Offsets follow the order in which the fields are appended below, and both must change
        // together: 12 bytes of position, 12 of normal and 8 of texture coordinates make 32, and 4
        // of bone indices and 4 of weights make 40.
        addStream(in.m_skinned ? "SkinnableVertex" : "Vertex", 0, 2);
        addStream(in.m_skinned ? "SkinnableNormal" : "Normal", 12, 2);
        addStream("ST", 24, 1);
        const uint32_t stride = in.m_skinned ? 40 : 32;
        if (in.m_skinned) {
            addStream("SkinIndices", 32, 27);
            addStream("SkinWeights", 36, 19);
        }
        PDataBlock& block = blocks[s];
        block.m_stride = stride;
        block.m_elementCount = uint32_t(in.m_vertices.size());
        block.m_dataSize = stride * block.m_elementCount;
        block.m_offsetInVertexBuffer = uint32_t(m_vertexData.size());
        for (const PMeshSource::Vertex& v : in.m_vertices) {
            AppendBytes(m_vertexData, v.m_position, 3);
            AppendBytes(m_vertexData, v.m_normal, 3);
            AppendBytes(m_vertexData, v.m_st, 2);
            if (in.m_skinned) {
                AppendBytes(m_vertexData, v.m_bones, 4);
                AppendBytes(m_vertexData, v.m_weights, 4);
            }
        }
        // 16-bit indices whenever they fit.
        uint32_t largest = 0, smallest = in.m_indices.empty() ? 0 : 0xFFFFFFFFu;
        // Without indices the range stays 0 to 0. Indices 4, 7 and 5 give 4 to 7. The type is
        // chosen from the largest, so 0xFFFF still fits 16 bits.
        for (uint32_t i : in.m_indices) {
            largest = i > largest ? i : largest;
            smallest = i < smallest ? i : smallest;
        }
        PIndexDataBlockD3D11& indices = segment.m_indexData;
        indices.m_type = largest <= 0xFFFF ? PINDEX_TYPE_16 : PINDEX_TYPE_32;
        indices.m_elementCount = uint32_t(in.m_indices.size());
        indices.m_minimumIndex = smallest;
        indices.m_maximumIndex = largest;
        indices.m_offsetInIndexBuffer = uint32_t(m_indexData.size());
        for (uint32_t i : in.m_indices) {
            if (indices.m_type == PINDEX_TYPE_16) {
                const uint16_t narrow = uint16_t(i);
                AppendBytes(m_indexData, &narrow, 1);
            } else {
                AppendBytes(m_indexData, &i, 1);
            }
        }
        // Measured before padding, so the size covers the indices alone: three 16-bit ones give 6,
        // and the buffer then grows to a multiple of 4.
        indices.m_dataSize = uint32_t(m_indexData.size()) - indices.m_offsetInIndexBuffer;
        // Areas stay 4-byte aligned block to block.
        m_indexData.resize((m_indexData.size() + 3) & ~size_t(3), 0);
    }
    const uint32_t segmentList = m_writer.addInstanceList(GetTypeDescriptor<PMeshSegment>(), segments.data(), segmentCount);
    const uint32_t blockList = m_writer.addInstanceList(GetTypeDescriptor<PDataBlock>(), blocks.data(), segmentCount);
    const uint32_t streamList =
        m_writer.addInstanceList(GetTypeDescriptor<PVertexStream>(), streams.data(), uint32_t(streams.size()));
    m_writer.addPointer(meshList, 0, "m_meshSegments", segmentList, 0, 0, segmentCount);
    for (uint32_t i = 0; i < streams.size(); ++i)
        if (types[i]) m_writer.addUserFixupPointer(streamList, i, "m_renderDataType", types[i]);
    for (uint32_t s = 0; s < segmentCount; ++s) {
        const PMeshSource::Segment& in = source.m_segments[s];
        m_writer.addPointer(segmentList, s, "m_vertexData", blockList, s, 0, 1);
        // The last segment has no next start, so it runs to the end of the list. A rigid segment
        // followed by a skinned one start at 0 and 3 of 8 streams, giving counts of 3 and 5.
        const uint32_t end = s + 1 < segmentCount ? firstStream[s + 1] : uint32_t(streams.size());
        m_writer.addPointer(blockList, s, "m_streams", streamList, firstStream[s], 0, end - firstStream[s]);
        // Values go in pairs, matrix and joint, at 2 bytes a value: the strip's 4 values make 8
        // bytes and 2 elements.
        if (!in.m_skinBones.empty())
            m_writer.addArray(segmentList, s, "m_skinBones", in.m_skinBones.data(),
                              uint32_t(in.m_skinBones.size() * 2), uint32_t(in.m_skinBones.size() / 2));
    }
    return PE_NOERR;
}

PResult PMeshClusterWriter::write(std::vector<uint8_t>& file) {
    // Must follow the last addMesh: the buffers are handed over here, so vertices and indices
    // added later would be missing from this file.
    m_writer.setIndexData(m_indexData.data(), uint32_t(m_indexData.size()));
    m_writer.setVertexData(m_vertexData.data(), uint32_t(m_vertexData.size()));
    return m_writer.write(file);
}

}  // namespace zodivtools
