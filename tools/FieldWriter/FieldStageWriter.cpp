/*
 * Describes a stage as named surfaces of triangles and attribute bits, and turns such a
 * description into cluster files. The collision cluster gives each surface a material whose buffer
 * holds its attributes as floats, a mesh instance, and a static body with its own triangle mesh;
 * the surface's index ties these lists together. The model cluster takes the same surfaces as
 * coloured scene objects. Both writers check the description first and share the mesh builder.
 * Loading reads a cluster back from memory and resolves it. Writing asks the engine for type
 * descriptors and a texture format, so the engine has to be running.
 */
#include "FieldStageWriter.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "Geometry/ZodivMesh.h"
#include "Geometry/ZodivShape.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivMeshWriter.h"
#include "ZodivSceneWriter.h"

namespace kzrtools {

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using namespace Zodiv::PRendering;
using zodivtools::PClusterWriter;
using zodivtools::PMeshClusterWriter;
using zodivtools::PMeshSource;

namespace {

// The collision attributes a material can name, in bit order.
const char* const kAttributeNames[] = {"ground", "wall",   "roof", "cam",     "hold",    "wjump",    "player",
                                       "none_player", "hell", "cliff", "stop", "barrier", "lostparts"};
constexpr uint32_t ATTRIBUTE_COUNT = uint32_t(std::size(kAttributeNames));
// Bit n stands for kAttributeNames[n]: player is entry 6, so 0x40, and cliff is entry 9, so 0x200.
// Reordering the names changes what these masks mean and which float each bit fills.
constexpr uint32_t EVERYONE = 0x40 | 0x80;  // "player", "none_player"
constexpr uint32_t GROUND = 0x1, WALL = 0x2, CAM = 0x8, CLIFF = 0x200;

// Material values behind the 32-byte header: the texture's record, then one
// float per attribute.
using TextureRecord = PShaderParameterCaptureBufferTexture2D;
constexpr uint32_t HEADER = 32;
constexpr uint32_t TEXTURE_AT = HEADER;
constexpr uint32_t ATTRIBUTES_AT = TEXTURE_AT + uint32_t(sizeof(TextureRecord));
// Rounds up to a multiple of 16. The 13 floats take 52 bytes, so if they began at 64, the end at
// 116 would give a buffer of 128.
constexpr uint32_t BUFFER_SIZE = (ATTRIBUTES_AT + 4 * ATTRIBUTE_COUNT + 15) & ~15u;

// Two triangles from corner a over b to d, c opposite a.
void AddQuad(FieldSurface& s, const float (&a)[3], const float (&b)[3], const float (&c)[3], const float (&d)[3]) {
    // Indices count from the vertices already in the surface, so quads can be appended in turn:
    // the second quad of a surface adds vertices 4 to 7 and indices 4, 5, 6, 4, 6, 7. Corners are
    // not shared between quads.
    const uint32_t first = uint32_t(s.m_vertices.size() / 3);
    for (const float* p : {a, b, c, d}) s.m_vertices.insert(s.m_vertices.end(), p, p + 3);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) s.m_indices.push_back(first + i);
}

// The closed sides of the box from (x0, y0, z0) to (x1, y1, z1): top, then
// the four sides; the bottom is left out.
void AddBlock(FieldSurface& s, float x0, float y0, float z0, float x1, float y1, float z1) {
    AddQuad(s, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    AddQuad(s, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0});
    AddQuad(s, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1});
    AddQuad(s, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1});
    AddQuad(s, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0});
}

FieldSurface Surface(const char* name, uint32_t attributes, const char* texture) {
    FieldSurface s;
    s.m_name = name;
    s.m_attributes = attributes | EVERYONE;
    s.m_texture = texture;
    return s;
}

// The mesh of a surface: one segment, a vertex per triangle corner with the
// triangle's normal, tied to one root matrix, drawn with material 0.
PMeshSource SurfaceMesh(const FieldSurface& s, float min[3], float max[3]) {
    PMeshSource mesh;
    mesh.m_segments.resize(1);
    PMeshSource::Segment& segment = mesh.m_segments[0];
    // Starts the box inside out, so that the first corner sets both ends. A surface without
    // triangles would leave it so; both callers run Valid first, which demands at least one. The
    // finished box also goes back to the caller through min and max.
    for (int k = 0; k < 3; ++k) min[k] = FLT_MAX, max[k] = -FLT_MAX;
    for (size_t t = 0; t + 2 < s.m_indices.size(); t += 3) {
        const float* p[3];
        for (int i = 0; i < 3; ++i) p[i] = &s.m_vertices[size_t(s.m_indices[t + i]) * 3];
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The cross product of the two edges from corner 0, so the index order decides which way
        // the normal points. For the sample ground's first triangle u = (0, 0, 2h) and v = (2h, 0,
        // 2h), which gives (0, 4h*h, 0) and, scaled, (0, 1, 0).
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has length 0; its normal stays zero instead of being divided
        // into NaNs.
        for (float& c : n) c = length > 0.0f ? c / length : 0.0f;
        for (int i = 0; i < 3; ++i) {
            PMeshSource::Vertex vertex = {};
            std::memcpy(vertex.m_position, p[i], sizeof(vertex.m_position));
            std::memcpy(vertex.m_normal, n, sizeof(n));
            // The whole weight lies on the first entry and the others are zero, so the vertex
            // follows the single Root matrix.
            vertex.m_weights[0] = 255;
            segment.m_indices.push_back(uint32_t(segment.m_vertices.size()));
            segment.m_vertices.push_back(vertex);
            for (int k = 0; k < 3; ++k) min[k] = std::min(min[k], p[i][k]), max[k] = std::max(max[k], p[i][k]);
        }
    }
    segment.m_matrixIndex = 0;
    mesh.m_names = {"Root"};
    mesh.m_parents = {-1};
    mesh.m_pose = {Vectormath::Aos::Matrix4::identity()};
    float size[3];
    for (int k = 0; k < 3; ++k) size[k] = max[k] - min[k];
    mesh.m_bounds.push_back({{min[0], min[1], min[2]}, 0, {size[0], size[1], size[2]}});
    return mesh;
}

// Refuses an empty field, an unnamed surface, vertices that are not whole triples, indices that
// are not whole triangles, and an index past the last vertex. SurfaceMesh reads vertices by index
// without a check of its own, so it depends on this having run. The name test covers each pair
// both ways round: wall beside wall2 fails, as do two surfaces both named wall.
bool Valid(const FieldSource& field) {
    if (field.m_surfaces.empty()) return false;
    for (const FieldSurface& s : field.m_surfaces) {
        const size_t vertexCount = s.m_vertices.size() / 3;
        if (s.m_name.empty() || s.m_vertices.empty() || s.m_vertices.size() % 3 || s.m_indices.empty() ||
            s.m_indices.size() % 3)
            return false;
        for (uint32_t index : s.m_indices)
            if (index >= vertexCount) return false;
        // A body finds its mesh by the first id holding its name.
        for (const FieldSurface& other : field.m_surfaces)
            if (&other != &s && other.m_name.find(s.m_name) != std::string::npos) return false;
    }
    return true;
}

// The base address of an object, where the writer expects it.
template <class T>
const void* Base(const T& object) {
    return reinterpret_cast<const uint8_t*>(&object) + GetTypeDescriptor<T>()->m_offsetToBase;
}

}  // namespace

FieldSource MakeSampleField() {
    FieldSource field;
    field.m_idPrefix = "sample_field/";
    const float h = SAMPLE_FIELD_HALF, low = SAMPLE_FIELD_LOWLAND_Y;

    FieldSurface ground = Surface("ground", GROUND, "touch_ground00.dds");
    AddQuad(ground, {-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h});
    // Three sides run between the lowland height and 0, at z = -h, z = h and x = -h. The side at x
    // = h gets no ground quad; the cliff, a surface of its own, spans the same z range.
    AddQuad(ground, {-h, low, -h}, {h, low, -h}, {h, 0, -h}, {-h, 0, -h});
    AddQuad(ground, {h, low, h}, {-h, low, h}, {-h, 0, h}, {h, 0, h});
    AddQuad(ground, {-h, low, h}, {-h, low, -h}, {-h, 0, -h}, {-h, 0, h});
    field.m_surfaces.push_back(ground);

    const float foot = SAMPLE_FIELD_SLOPE[0], crest = SAMPLE_FIELD_SLOPE[1], back = SAMPLE_FIELD_SLOPE[2];
    const float top = SAMPLE_FIELD_SLOPE[3];
    FieldSurface slope = Surface("slope", GROUND, "touch_sand00.dds");
    AddQuad(slope, {foot, 0, -300}, {foot, 0, 300}, {crest, top, 300}, {crest, top, -300});
    AddQuad(slope, {crest, top, -300}, {crest, top, 300}, {back, top, 300}, {back, top, -300});
    AddQuad(slope, {back, 0, -300}, {back, top, -300}, {back, top, 300}, {back, 0, 300});
    // Its sides: a triangle under the ramp and a rectangle under the top, each side.
    for (float z : {-300.0f, 300.0f}) {
        // The three quads above left 12 vertices, so the first pass starts at 12 and the second at
        // 17. Corners 0, 1, 2 make the triangle under the ramp; 1, 3, 4 and 1, 4, 2 make the
        // rectangle from crest to back.
        const uint32_t first = uint32_t(slope.m_vertices.size() / 3);
        const float corners[5][3] = {{foot, 0, z}, {crest, 0, z}, {crest, top, z}, {back, 0, z}, {back, top, z}};
        for (const auto& c : corners) slope.m_vertices.insert(slope.m_vertices.end(), c, c + 3);
        for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 4u, 1u, 4u, 2u}) slope.m_indices.push_back(first + i);
    }
    field.m_surfaces.push_back(slope);

    const float* st = SAMPLE_FIELD_STEP;
    FieldSurface step = Surface("step", GROUND, "touch_metal00.dds");
    AddBlock(step, st[0], 0.0f, st[2], st[1], st[4], st[3]);
    field.m_surfaces.push_back(step);

    FieldSurface wall = Surface("wall", WALL, "touch_stone00.dds");
    AddBlock(wall, -h, 0.0f, SAMPLE_FIELD_WALL_Z, h, SAMPLE_FIELD_WALL_TOP, SAMPLE_FIELD_WALL_Z + 40.0f);
    field.m_surfaces.push_back(wall);

    const float x = SAMPLE_FIELD_CLIFF_X, cliffTop = SAMPLE_FIELD_CLIFF_TOP;
    FieldSurface cliff = Surface("cliff", CLIFF, "field_edge.dds");
    AddQuad(cliff, {x, low, -h}, {x, low, h}, {x, cliffTop, h}, {x, cliffTop, -h});
    field.m_surfaces.push_back(cliff);

    FieldSurface lowland = Surface("lowland", GROUND, "touch_water00.dds");
    AddQuad(lowland, {-3000, low, -3000}, {-3000, low, 3000}, {3000, low, 3000}, {3000, low, -3000});
    field.m_surfaces.push_back(lowland);

    FieldSurface screen = Surface("screen", CAM, "touch_stone00.dds");
    AddBlock(screen, -SAMPLE_FIELD_SCREEN_HALF_X, 0.0f, SAMPLE_FIELD_SCREEN_Z - SAMPLE_FIELD_SCREEN_DEPTH,
             SAMPLE_FIELD_SCREEN_HALF_X, SAMPLE_FIELD_SCREEN_TOP, SAMPLE_FIELD_SCREEN_Z);
    field.m_surfaces.push_back(screen);
    return field;
}

PResult WriteFieldCluster(const FieldSource& field, std::vector<uint8_t>& file, bool otherByteOrder) {
    // The file is handed on only to the write at the very end, so a field refused here, or a step
    // failing before that write, leaves the caller's bytes as they were.
    if (!Valid(field)) return PE_INVALID;
    const uint32_t count = uint32_t(field.m_surfaces.size());
    PMeshClusterWriter meshes(otherByteOrder);
    PClusterWriter& writer = meshes.writer();
    PResult result = PE_NOERR;
    // Keeps the first failure. The argument is evaluated at each call, so later steps still run
    // after one has failed, and the result is looked at once, before the cluster is written.
    auto check = [&](PResult step) {
        if (result == PE_NOERR) result = step;
    };
    auto addText = [&](uint32_t list, uint32_t object, const char* member, const std::string& text) {
        const uint32_t length = uint32_t(text.size() + 1);
        check(writer.addArray(list, object, member, text.c_str(), length, length));
    };

    // The textures by file name, and their imports. They carry no texels:
    // collision is not drawn for its looks, and a cluster without texture
    // data loads where no device is.
    std::vector<std::string> textureNames;
    std::vector<int32_t> textureOf(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string& name = field.m_surfaces[i].m_texture;
        if (name.empty()) continue;
        auto at = std::find(textureNames.begin(), textureNames.end(), name);
        // Worked out before the push, which may move the vector's storage: for a new name, at is
        // the end and its distance is the index the name is about to get. In the sample, wall and
        // screen share touch_stone00.dds, so seven surfaces have six textures, and both hold index
        // 3.
        textureOf[i] = int32_t(at - textureNames.begin());
        if (at == textureNames.end()) textureNames.push_back(name);
    }
    const uint32_t textureCount = uint32_t(textureNames.size());
    std::vector<PAssetReferenceImport> imports(textureCount ? textureCount : 1);
    const uint32_t importList =
        textureCount ? writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), imports.data(), textureCount)
                     : 0;
    for (uint32_t t = 0; t < textureCount; ++t) {
        // The import carries the same id under which the reference list further down publishes the
        // texture, so the two strings have to be built alike.
        addText(importList, t, "m_id.m_buffer", field.m_idPrefix + textureNames[t]);
        check(writer.addUserFixupPointer(importList, t, "m_targetAssetType", GetTypeDescriptor<PTexture2D>()));
    }
    uint32_t textureList = 0;
    if (textureCount != 0) {
        std::vector<PTexture2D> textures(textureCount);
        for (PTexture2D& texture : textures) {
            texture.m_width = texture.m_height = 1;
            texture.m_mipmapCount = 0;
            texture.m_maxMipLevel = 0;
            texture.m_textureFlags = 0;
        }
        textureList = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &textures[0], textureCount);
        PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
        if (rgba == nullptr) return PE_NOT_INITIALIZED;
        for (uint32_t t = 0; t < textureCount; ++t) check(writer.addUserFixupPointer(textureList, t, "m_format", rgba));
    }

    // The touch variant: no passes of its own (collision is not drawn for
    // its looks), its definitions the texture and the attributes.
    std::vector<PShaderParameterDefinition> definitions(1 + ATTRIBUTE_COUNT);
    definitions[0].m_parameterType = TextureRecord::TYPE;
    definitions[0].m_bufferLoc.m_offset = uint16_t(TEXTURE_AT);
    definitions[0].m_bufferLoc.m_size = uint16_t(sizeof(TextureRecord));
    for (uint32_t a = 0; a < ATTRIBUTE_COUNT; ++a) {
        PShaderParameterDefinition& d = definitions[1 + a];
        d.m_parameterType = 64;
        d.m_dataType = 0;
        // Offsets count from the buffer's start, header included: cliff, a = 9, lies 36 bytes past
        // ATTRIBUTES_AT. The buffers filled below use the same sum less HEADER, so the two have to
        // change together.
        d.m_bufferLoc.m_offset = uint16_t(ATTRIBUTES_AT + 4 * a);
        d.m_bufferLoc.m_size = 4;
    }
    const uint32_t definitionList = writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(),
                                                           definitions.data(), uint32_t(definitions.size()));
    addText(definitionList, 0, "m_name.m_buffer", "TextureSampler");
    for (uint32_t a = 0; a < ATTRIBUTE_COUNT; ++a) addText(definitionList, 1 + a, "m_name.m_buffer", kAttributeNames[a]);
    PEffectVariant variant(nullptr);
    variant.m_tweakableParameterBufferSize = uint16_t(BUFFER_SIZE);
    const uint32_t variantList = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    check(writer.addPointer(variantList, 0, "m_tweakableShaderParameterDefinitions", definitionList, 0, 0,
                            uint32_t(definitions.size())));

    // One parameter buffer per surface: its texture and its attribute values.
    const std::vector<PClusterWriter::Child> children = {
        {GetTypeDescriptor<TextureRecord>(), 0, 1},
        {GetTypeDescriptor<float>(), 0, ATTRIBUTE_COUNT},
    };
    const TextureRecord probe;
    // Measures where m_texture lies within a record, then adds the record's own place, which gives
    // the pointer's offset from the start of the whole buffer.
    const uint32_t recordTextureAt = TEXTURE_AT + uint32_t(reinterpret_cast<const uint8_t*>(&probe.m_texture) -
                                                           reinterpret_cast<const uint8_t*>(&probe));
    std::vector<uint32_t> bufferLists(count);
    for (uint32_t i = 0; i < count; ++i) {
        PParameterBuffer header;
        header.m_parameterBufferSize = BUFFER_SIZE;
        // Holds what follows the header, so offsets lose HEADER here. The children list describes
        // the same bytes, one texture record and then 13 floats, and has to match this order.
        // Bytes past the last float are padding and stay zero.
        std::vector<uint8_t> bytes(BUFFER_SIZE - HEADER, 0);
        TextureRecord record;
        std::memcpy(&bytes[TEXTURE_AT - HEADER], &record, sizeof(record));
        for (uint32_t a = 0; a < ATTRIBUTE_COUNT; ++a) {
            // Tests bit a and stores 1 or 0 as a float: the sample ground's 0xC1 sets floats 0, 6
            // and 7.
            const float value = (field.m_surfaces[i].m_attributes >> a) & 1u ? 1.0f : 0.0f;
            std::memcpy(&bytes[ATTRIBUTES_AT - HEADER + 4 * a], &value, sizeof(value));
        }
        bufferLists[i] = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
        check(writer.addPointer(bufferLists[i], 0, "m_effectVariant", variantList, 0));
        check(writer.setHeaderChildren(bufferLists[i], bytes.data(), uint32_t(bytes.size()), children));
        // A surface without a texture name has -1 and keeps the default record, with no pointer
        // set.
        if (textureOf[i] >= 0)
            check(writer.addPointerAtOffset(bufferLists[i], 0, recordTextureAt, textureList, uint32_t(textureOf[i])));
    }

    // The meshes, each drawn with its own material.
    std::vector<uint32_t> meshLists(count);
    std::vector<std::array<float, 6>> boxes(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The box comes back as min in elements 0 to 2 and max in 3 to 5; the instance bounds read
        // it the same way.
        PMeshSource mesh = SurfaceMesh(field.m_surfaces[i], &boxes[i][0], &boxes[i][3]);
        PMeshSource::Material material;
        material.m_variantList = int32_t(variantList);
        material.m_bufferList = int32_t(bufferLists[i]);
        mesh.m_materials = {material};
        // The count before addMesh is the number the next list will get, and the instances below
        // point at it as their mesh. Adding a list between here and addMesh would make them point
        // elsewhere.
        meshLists[i] = writer.getListCount();
        if (PResult added = meshes.addMesh(mesh); added != PE_NOERR) return added;
    }

    // The instances in stage space, their bounds records, shown.
    std::vector<PWorldMatrix> matrices(count);
    for (PWorldMatrix& matrix : matrices) matrix.setMatrix(Vectormath::Aos::Matrix4::identity());
    const uint32_t matrixList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), count);
    {
        PGeometry::PMesh unused;
        auto* instances = static_cast<PMeshInstance*>(::operator new(sizeof(PMeshInstance) * count));
        // PMeshInstance is built with a mesh argument, so the array is raw storage filled by
        // placement new, and its destructors are called by hand before the storage is released.
        // The local mesh only satisfies the constructor: the real meshes are set as m_mesh
        // pointers below.
        for (uint32_t i = 0; i < count; ++i) new (&instances[i]) PMeshInstance(&unused);
        const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PMeshInstance>(), instances, count);
        for (uint32_t i = 0; i < count; ++i) instances[i].~PMeshInstance();
        ::operator delete(instances);
        std::vector<PMeshInstanceBounds> bounds(count);
        for (uint32_t i = 0; i < count; ++i) bounds[i].setMinMax(&boxes[i][0], &boxes[i][3]);
        const uint32_t boundsList = writer.addInstanceList(GetTypeDescriptor<PMeshInstanceBounds>(), bounds.data(), count);
        const Vectormath::Aos::Matrix4 pose = Vectormath::Aos::Matrix4::identity();
        PMeshInstanceSegmentContext context;
        for (uint32_t i = 0; i < count; ++i) {
            check(writer.addPointer(instanceList, i, "m_mesh", meshLists[i], 0));
            check(writer.addPointer(instanceList, i, "m_localToWorldMatrix", matrixList, i));
            // The material set is the one inside the mesh itself: the pointer aims at the mesh's
            // list plus the offset of m_defaultMaterials, so the instance uses the material given
            // to its mesh.
            check(writer.addPointer(instanceList, i, "m_materialSet", meshLists[i], 0,
                                    offsetof(PGeometry::PMesh, m_defaultMaterials)));
            check(writer.addPointer(instanceList, i, "m_bounds", boundsList, i));
            // One pose matrix and one segment context per instance, because SurfaceMesh makes one
            // root matrix and one segment. 64 is the size in bytes of a matrix of 16 floats.
            check(writer.addArray(instanceList, i, "m_currentPose", &pose, 64, 1));
            check(writer.addArray(instanceList, i, "m_segmentContext", &context, uint32_t(sizeof(context)), 1));
            check(writer.addPointer(boundsList, i, "m_meshInstance", instanceList, i));
            check(writer.addPointer(boundsList, i, "m_worldMatrix", matrixList, i));
        }

        // Published: the textures under their file names, the instances under
        // ids holding their surfaces' names.
        std::vector<uint8_t> references(sizeof(PAssetReference) * (textureCount + count), 0);
        const uint32_t referenceList = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), references.data(),
                                                              textureCount + count);
        for (uint32_t t = 0; t < textureCount; ++t) {
            addText(referenceList, t, "m_id.m_buffer", field.m_idPrefix + textureNames[t]);
            check(writer.addPointer(referenceList, t, "m_asset", textureList, t));
            check(writer.addUserFixupPointer(referenceList, t, "m_assetType", GetTypeDescriptor<PTexture2D>()));
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t r = textureCount + i;
            // This id, sample_field/wall.mesh for the sample's wall, is what the name rule in
            // Valid serves: a body looks for the first id that holds its name.
            addText(referenceList, r, "m_id.m_buffer", field.m_idPrefix + field.m_surfaces[i].m_name + ".mesh");
            check(writer.addPointer(referenceList, r, "m_asset", instanceList, i));
            check(writer.addUserFixupPointer(referenceList, r, "m_assetType", GetTypeDescriptor<PMeshInstance>()));
        }
    }

    // The bodies' target nodes, named after the surfaces.
    std::vector<PScene::PNode> nodes(count);
    const uint32_t nodeList = writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), nodes.data(), count);
    for (uint32_t i = 0; i < count; ++i) addText(nodeList, i, "m_name.m_buffer", field.m_surfaces[i].m_name);

    // The collision: one static model, a static body of one triangle mesh per surface.
    PPhysicsModel model;
    PPhysicsMaterial material;
    material.m_staticFriction = 0.5f;
    material.m_dynamicFriction = 0.5f;
    std::vector<PPhysicsRigidBody> bodies(count);
    std::vector<PPhysicsMesh> physicsMeshes(count);
    std::vector<PGeometry::PShape> shapes(count);
    for (uint32_t i = 0; i < count; ++i) {
        const FieldSurface& s = field.m_surfaces[i];
        bodies[i].m_rigidBodyType = PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_STATIC;
        // The shapes take the surface's own vertices and indices, not the split corners of the
        // drawn mesh. A failure of either call is reported as out of memory, whatever it returned.
        if (shapes[i].setVertices(s.m_vertices.data(), uint32_t(s.m_vertices.size() / 3),
                                  PGeometry::PSHAPE_FORMAT_FLOAT3) != PE_NOERR ||
            shapes[i].setIndices(s.m_indices.data(), uint32_t(s.m_indices.size())) != PE_NOERR)
            return PE_OUT_OF_MEMORY;
    }
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysicsModel>(), &model, 1);
    const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PPhysicsMaterial>(), &material, 1);
    const uint32_t bodyList = writer.addInstanceList(GetTypeDescriptor<PPhysicsRigidBody>(), &bodies[0], count);
    const uint32_t physicsMeshList =
        writer.addInstanceList(GetTypeDescriptor<PPhysicsMesh>(), Base(physicsMeshes[0]), count);
    const uint32_t shapeList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PShape>(), &shapes[0], count);
    // The model points only at body 0; the rest hang on m_next, 0 to 1 to 2, and the last body
    // gets no next pointer.
    check(writer.addPointer(modelList, 0, "m_rigidBodies", bodyList, 0));
    for (uint32_t i = 0; i < count; ++i) {
        check(writer.addPointer(bodyList, i, "m_model", modelList, 0));
        check(writer.addPointer(bodyList, i, "m_material", materialList, 0));
        check(writer.addPointer(bodyList, i, "m_targetNode", nodeList, i));
        if (i + 1 < count) check(writer.addPointer(bodyList, i, "m_next", bodyList, i + 1));
        // The array of one pointer is made before the next line fills its entry with surface i's
        // physics mesh.
        check(writer.addPointerArray(bodyList, i, "m_shapes.m_u", 1));
        check(writer.addPointer(bodyList, i, "m_shapes.m_u", physicsMeshList, i, 0, 0));
        check(writer.addPointer(physicsMeshList, i, "m_shape", shapeList, i));
        const PGeometry::PShape& shape = shapes[i];
        check(writer.addArray(shapeList, i, "m_vertexData", shape.m_vertexData.getData(), shape.m_vertexData.getCount(),
                              shape.m_vertexData.getCount()));
        check(writer.addArray(shapeList, i, "m_indices", shape.m_indices.getData(), shape.m_indices.getCount(),
                              shape.m_indices.getCount()));
    }
    if (result != PE_NOERR) return result;
    return meshes.write(file);
}

std::unique_ptr<PCluster> LoadFieldCluster(const std::vector<uint8_t>& file, PResult* result) {
    PResult local = PE_NOERR;
    // The caller may pass null for the result; out then refers to a local, so the steps below can
    // store their outcome either way.
    PResult& out = result != nullptr ? *result : local;
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    out = PSerialization::PBinary::LoadCluster(stream, *cluster);
    stream.close();
    if (out == PE_NOERR) {
        PCluster* clusters[] = {cluster.get()};
        out = PFramework::ResolveLoadedClusters(clusters, 1);
    }
    // A failure in either step yields a null pointer, so a caller that passes no result can still
    // tell.
    if (out != PE_NOERR) cluster.reset();
    return cluster;
}

PResult WriteFieldModelCluster(const FieldSource& field, std::vector<uint8_t>& file) {
    if (!Valid(field)) return PE_INVALID;
    struct Look {
        const char* m_name;
        float m_colour[4];
    };
    // Matched by exact name; a name not listed here is drawn grey. In the sample that is lowland,
    // since screen is skipped.
    static const Look kLooks[] = {
        {"ground", {0.42f, 0.55f, 0.32f, 1.0f}}, {"slope", {0.78f, 0.68f, 0.46f, 1.0f}},
        {"step", {0.55f, 0.57f, 0.62f, 1.0f}},   {"wall", {0.62f, 0.58f, 0.52f, 1.0f}},
        {"cliff", {0.40f, 0.33f, 0.27f, 1.0f}},
    };
    zodivtools::PSceneSource scene;
    scene.m_cameraWorld = Vectormath::Aos::Matrix4::identity();
    scene.m_lightWorld = Vectormath::Aos::Matrix4::identity();
    // Skips only surfaces whose sole bit besides the player bits is CAM; one marked both CAM and
    // WALL is still drawn. The sample's seven surfaces thus give six objects.
    for (const FieldSurface& surface : field.m_surfaces) {
        // Camera collision is met, never seen.
        if ((surface.m_attributes & ~EVERYONE) == CAM) continue;
        float min[3], max[3];
        zodivtools::PSceneSource::Object object{SurfaceMesh(surface, min, max), Vectormath::Aos::Matrix4::identity()};
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        const float* colour = grey;
        for (const Look& look : kLooks)
            if (surface.m_name == look.m_name) colour = look.m_colour;
        std::memcpy(object.m_colour, colour, sizeof(object.m_colour));
        scene.m_objects.push_back(std::move(object));
    }
    return zodivtools::WriteSceneCluster(scene, file, false);
}

}  // namespace kzrtools
