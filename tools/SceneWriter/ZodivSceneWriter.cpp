/*
 * Turns a scene description (meshes with world matrices and colours, a camera, a light, levels of
 * detail and material clips) into one cluster in either byte order, and builds two such
 * descriptions. WriteSceneCluster lays down matrices, camera, light and shadow caster, then
 * materials, meshes, clips, instances and the group of levels. The steps find each other's work by
 * list number and object number, so a list has to be added before a pointer can name it. One
 * shared sequence, the scene's objects followed by its levels, indexes the material buffers, mesh
 * lists and material lists alike. Materials and clips reach the lit effect through import 0, which
 * AddMaterials adds.
 */
#include "ZodivSceneWriter.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "LOD/ZodivLODGroup.h"
#include "ZodivEffectWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// Placed at `eye`, its -z axis towards `target`, its y axis as near up as it can be.
Matrix4 LookingAt(const Vector3& eye, const Vector3& target) {
    // The matrix's columns are x, y, z and the eye. For the sample camera, eye (0, 5, 9) and
    // target (0, 0, 0) give z = (0, 0.486, 0.874), x = (1, 0, 0) and y = (0, 0.874, -0.486): the
    // camera looks along -z, down at the origin.
    const Vector3 z = Vectormath::Aos::normalize(eye - target);
    // The eye must not lie straight above or below the target, nor on it: the cross product with
    // the up vector would then be zero and have no direction to normalize.
    const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0, 1, 0), z));
    return Matrix4(Matrix3(x, Vectormath::Aos::cross(z, x), z), eye);
}

// The import of the lit effect's variant (the first import list's object
// 0), the two textures and their sampler, and one parameter buffer per
// material of each object (a header list each): its colour, its texture's
// record and the sampler's, where the variant's definitions place them.
PResult AddMaterials(PClusterWriter& writer, const std::vector<const PSceneSource::Object*>& objects,
                     std::vector<std::vector<int32_t>>& buffers) {
    // The offsets of the colour, texture and sampler come from the variant's own definitions, so
    // the buffers built below follow the effect if its layout changes.
    PLitMaterialLayout layout;
    if (PResult result = GetLitMaterialLayout(&layout); result != PE_NOERR) return result;
    PResult result = PE_NOERR;
    // Keeps the first failure. Later steps still run, but their results can't replace it, and the
    // function returns it at the end.
    auto check = [&](PResult step) {
        if (result == PE_NOERR) result = step;
    };

    // The cluster holds the variant's id and type, not the variant itself. This has to be the
    // first import, as the material buffers, the meshes' materials and the clips' channels name it
    // by the number 0.
    PAssetReferenceImport import;
    const uint32_t importList = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
    const uint32_t idBytes = uint32_t(sizeof(LIT_EFFECT_VARIANT_ID));
    check(writer.addArray(importList, 0, "m_id.m_buffer", LIT_EFFECT_VARIANT_ID, idBytes, idBytes));
    check(writer.addUserFixupPointer(importList, 0, "m_targetAssetType", GetTypeDescriptor<PEffectVariant>()));

    // The checker, then white; one level each.
    PTexture2D textures[2];
    // Each material has a texture record to fill, so an object without the checker points at a
    // texture of a single white texel instead of leaving the record empty.
    const uint32_t sizes[2] = {CHECKER_SIZE, 1};
    for (uint32_t t = 0; t < 2; ++t) {
        textures[t].m_width = textures[t].m_height = sizes[t];
        textures[t].m_mipmapCount = 0;
        textures[t].m_maxMipLevel = 0;
        textures[t].m_textureFlags = 0;
    }
    const uint32_t textureList = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &textures[0], 2);
    PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
    // Returns at once, not through check, because the fixups that follow need the format object
    // itself.
    if (rgba == nullptr) return PE_NOT_INITIALIZED;
    for (uint32_t t = 0; t < 2; ++t) check(writer.addUserFixupPointer(textureList, t, "m_format", rgba));
    const std::vector<uint8_t> checker = MakeCheckerTexels();
    const uint8_t white[4] = {255, 255, 255, 255};
    // The texel blocks go in by the order of the texture list: the checker's for texture 0, the
    // white texel for texture 1.
    writer.addTextureData(checker.data(), uint32_t(checker.size()));
    writer.addTextureData(white, sizeof(white));
    // Texels as they are: the checker's cells stay sharp.
    PSamplerState sampler;
    sampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
    sampler.m_magFilter = PSAMPLER_FILTER_NEAREST;
    const uint32_t samplerList = writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), &sampler, 1);

    // The values behind the header, as children in the order they lie.
    PShaderParameterCaptureBufferTexture2D textureRecord;
    PShaderParameterCaptureBufferSampler samplerRecord;
    // The byte distance of a member from the start of its record. Added to the record's place in
    // the layout it gives the member's place in the whole buffer: a member 8 bytes into a record
    // at 112 lies at 120.
    const auto at = [](const void* member, const void* object) {
        return uint32_t(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(object));
    };
    // These three places hold pointers, which can't be copied as bytes; addBuffer has the writer
    // link them in each buffer. Like the layout's offsets they count from the start of the header.
    const uint32_t textureAt = layout.m_texture + at(&textureRecord.m_texture, &textureRecord);
    const uint32_t textureSamplerAt = layout.m_texture + at(&textureRecord.m_samplerState, &textureRecord);
    const uint32_t samplerAt = layout.m_sampler + at(&samplerRecord.m_samplerState, &samplerRecord);
    struct Value {
        uint32_t m_offset, m_size, m_count;
        PType* m_type;
    };
    std::vector<Value> values = {
        {layout.m_color, 16, 4, GetTypeDescriptor<float>()},
        {layout.m_texture, uint32_t(sizeof(textureRecord)), 1,
         GetTypeDescriptor<PShaderParameterCaptureBufferTexture2D>()},
        {layout.m_sampler, uint32_t(sizeof(samplerRecord)), 1, GetTypeDescriptor<PShaderParameterCaptureBufferSampler>()},
    };
    // The children are described by the gap after the one before, so they have to be in rising
    // order of offset, whichever order the effect's definitions use.
    std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.m_offset < b.m_offset; });
    std::vector<PClusterWriter::Child> children;
    // Walks the values with `end` as the first free byte. With end at 64, a colour at 64 gives a
    // gap of 0 and moves end to 80; a texture record at 96 then gives a gap of 16. A value that
    // starts before end would overlap its neighbour or the header, and the unsigned gap would
    // wrap, so it is refused.
    for (uint32_t v = 0, end = sizeof(PParameterBuffer); v < values.size(); ++v) {
        if (values[v].m_offset < end) return PE_INVALID;
        children.push_back({values[v].m_type, values[v].m_offset - end, values[v].m_count});
        end = values[v].m_offset + values[v].m_size;
    }

    // Builds one material's buffer as a list of its own and returns the list's number, by which
    // the mesh's material later finds it.
    auto addBuffer = [&](const float* colour, bool checkered) {
        PParameterBuffer header;
        header.m_parameterBufferSize = layout.m_size;
        // Offsets count from the header; the bytes begin behind it.
        std::vector<uint8_t> bytes(layout.m_size - sizeof(PParameterBuffer), 0);
        // The layout's offsets include the header while the byte array doesn't, hence the
        // subtraction in each copy. The layout's size must reach past the last value, as the array
        // is exactly that size less the header.
        std::memcpy(&bytes[layout.m_color - sizeof(PParameterBuffer)], colour, 16);
        std::memcpy(&bytes[layout.m_texture - sizeof(PParameterBuffer)], &textureRecord, sizeof(textureRecord));
        std::memcpy(&bytes[layout.m_sampler - sizeof(PParameterBuffer)], &samplerRecord, sizeof(samplerRecord));
        const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
        check(writer.addImportPointer(list, 0, "m_effectVariant", 0));
        check(writer.setHeaderChildren(list, bytes.data(), uint32_t(bytes.size()), children));
        // The records were copied as constructed; these links fill their pointers: texture 0 is
        // the checker, 1 the white one, and both sampler places share the one sampler.
        check(writer.addPointerAtOffset(list, 0, textureAt, textureList, checkered ? 0 : 1));
        check(writer.addPointerAtOffset(list, 0, textureSamplerAt, samplerList, 0));
        check(writer.addPointerAtOffset(list, 0, samplerAt, samplerList, 0));
        return int32_t(list);
    };
    // Appends one row per object, so `buffers` must come in empty for row i to belong to object i.
    // A row starts with the object's own colour; its further colours follow, without the checker,
    // in the order that segments' material indices count them.
    for (const PSceneSource::Object* object : objects) {
        buffers.push_back({addBuffer(object->m_colour, object->m_checkered)});
        for (const std::array<float, 4>& colour : object->m_moreColours)
            buffers.back().push_back(addBuffer(colour.data(), false));
    }
    return result;
}

}  // namespace

// Works on its own copy of the mesh, so the caller's stays as it was. Normals are left alone,
// which suits shapes whose faces are square to the axes.
PMeshSource Scaled(PMeshSource mesh, float x, float y, float z, float lift) {
    for (PMeshSource::Segment& segment : mesh.m_segments) {
        for (PMeshSource::Vertex& v : segment.m_vertices) {
            v.m_position[0] *= x;
            // The lift comes after the scaling and is not scaled itself: for the sample's ground a
            // vertex at y = 1 ends at 1 * 0.05 - 0.05 = 0.
            v.m_position[1] = v.m_position[1] * y + lift;
            v.m_position[2] *= z;
        }
    }
    return mesh;
}

PSceneSource MakeSampleScene() {
    // The result has six objects (ground, three boxes, skinned strip, the box behind the camera)
    // and three levels of detail, so in the writer's shared sequence the objects are 0 to 5 and
    // the levels 6 to 8.
    PSceneSource scene;
    scene.m_cameraWorld = LookingAt(Vector3(0, 5, 9), Vector3(0, 0, 0));
    scene.m_lightWorld = LookingAt(Vector3(-6, 10, 4), Vector3(0, 0, 0));
    scene.m_lightColour[0] = scene.m_lightColour[1] = scene.m_lightColour[2] = 1.0f;
    scene.m_shadowSplits = 2;
    // The ground's top face lies at y = 0.
    auto add = [&](PMeshSource mesh, const Matrix4& world, float r, float g, float b, bool checkered) {
        // The fourth colour component isn't set here and keeps the value a new Object gives it.
        PSceneSource::Object object{std::move(mesh), world};
        object.m_colour[0] = r;
        object.m_colour[1] = g;
        object.m_colour[2] = b;
        object.m_checkered = checkered;
        scene.m_objects.push_back(std::move(object));
    };
    add(Scaled(MakeBox(1.0f), 6.0f, 0.05f, 6.0f, -0.05f), Matrix4::identity(), 0.5f, 0.5f, 0.5f, false);
    // Each row is a position followed by red, green and blue.
    const float boxes[3][6] = {{-2.0f, 0.5f, 0.0f, 1, 0, 0}, {0.5f, 0.5f, 1.5f, 0, 1, 0}, {2.5f, 0.5f, -1.0f, 0, 0, 1}};
    for (const auto& box : boxes) {
        add(MakeBox(0.5f), Matrix4::translation(Vector3(box[0], box[1], box[2])), box[3], box[4], box[5], true);
    }
    add(MakeSkinnedStrip(1.5f, 3), Matrix4::translation(Vector3(0.0f, 0.0f, -2.5f)), 1, 1, 0, false);
    // Behind the camera: culling drops it.
    add(MakeBox(0.5f), Matrix4::translation(Vector3(0.0f, 0.5f, 14.0f)), 1, 0, 1, true);
    const Vector3 lodCentre(SAMPLE_LOD_CENTRE[0], SAMPLE_LOD_CENTRE[1], SAMPLE_LOD_CENTRE[2]);
    // Each row is the smallest and largest metric, then red, green and blue. The levels share one
    // place and differ in colour, so the colour on screen tells which was selected. Neighbouring
    // ranges meet at 6 and 14, leaving no gap between them.
    const float levels[3][5] = {{0, 6, 0, 1, 1}, {6, 14, 1, 0, 1}, {14, 40, 1, 1, 0}};
    for (const auto& level : levels) {
        PSceneSource::LODLevel lod{{MakeBox(0.5f), Matrix4::translation(lodCentre)}, level[0], level[1]};
        std::copy(level + 2, level + 5, lod.m_object.m_colour);
        scene.m_lodLevels.push_back(std::move(lod));
    }
    return scene;
}

std::vector<uint8_t> MakeCheckerTexels() {
    std::vector<uint8_t> texels(CHECKER_SIZE * CHECKER_SIZE * 4);
    for (uint32_t y = 0; y < CHECKER_SIZE; ++y) {
        for (uint32_t x = 0; x < CHECKER_SIZE; ++x) {
            // A cell is white when its column and row numbers add up to an even number: the first
            // cell (0 + 0) is white, its neighbour to the side (1 + 0) dark, the diagonal one (1 +
            // 1) white again.
            const bool white = (x / CHECKER_CELL + y / CHECKER_CELL) % 2 == 0;
            uint8_t* texel = &texels[(y * CHECKER_SIZE + x) * 4];
            texel[0] = texel[1] = texel[2] = white ? 255 : CHECKER_DARK;
            texel[3] = 255;
        }
    }
    return texels;
}

void GetMeshBounds(const PMeshSource& mesh, float min[3], float max[3]) {
    // The first vertex sets both corners, so no starting value can widen the box.
    bool any = false;
    for (const PMeshSource::Segment& segment : mesh.m_segments) {
        for (const PMeshSource::Vertex& v : segment.m_vertices) {
            for (int k = 0; k < 3; ++k) {
                min[k] = any ? std::min(min[k], v.m_position[k]) : v.m_position[k];
                max[k] = any ? std::max(max[k], v.m_position[k]) : v.m_position[k];
            }
            // Set after the loop over the axes: set inside it, the first vertex would be compared
            // with unset y and z corners.
            any = true;
        }
    }
    // A mesh without vertices gets a box of no size at the origin, so callers always read defined
    // values.
    if (!any) std::fill(min, min + 3, 0.0f), std::fill(max, max + 3, 0.0f);
}

namespace {

// The box around the objects' meshes in world space.
void GetWorldBounds(const std::vector<const PSceneSource::Object*>& objects, float min[3], float max[3]) {
    // Starts inside out so that the first object replaces both corners. With no objects it stays
    // that way; WriteSceneCluster adds the group only when there are levels.
    for (int k = 0; k < 3; ++k) min[k] = FLT_MAX, max[k] = -FLT_MAX;
    for (const PSceneSource::Object* object : objects) {
        float meshMin[3], meshMax[3], size[3], worldMin[3], worldMax[3];
        GetMeshBounds(object->m_mesh, meshMin, meshMax);
        for (int k = 0; k < 3; ++k) size[k] = meshMax[k] - meshMin[k];
        // Takes the mesh's box as a corner and a size, not as two corners, and gives back the
        // axis-aligned box around it after the object's world matrix.
        ComputeTransformedBoxBounds(meshMin, size, worldMin, worldMax, object->m_world);
        for (int k = 0; k < 3; ++k) min[k] = std::min(min[k], worldMin[k]), max[k] = std::max(max[k], worldMax[k]);
    }
}

// One list of instances and one of their bounds records for a run of
// objects (culling walks each list as one run); first is the run's first
// object among all (whose meshes lie at the same places), firstMatrix the
// world matrix of its first object.
// shown(i) tells whether the run's object i starts visible.
template <class Shown>
void AddInstances(PClusterWriter& writer, const std::vector<const PSceneSource::Object*>& all, uint32_t first,
                  uint32_t count, const std::vector<uint32_t>& meshLists, uint32_t matrixList, uint32_t firstMatrix,
                  Shown&& shown, uint32_t* instanceListOut) {
    // PMeshInstance is constructed from a mesh, and the real ones exist here only as lists in the
    // writer. This one stands in until the "m_mesh" pointers are added, and is declared first so
    // that it outlives the instances.
    PGeometry::PMesh unused;
    std::vector<PMeshInstanceBounds> bounds(count);
    // Raw memory, because each instance needs a constructor argument. It is matched by the
    // explicit destructor calls and the delete below, after which nothing may read `instances`;
    // the list number is used instead.
    auto* instances = static_cast<PMeshInstance*>(::operator new(sizeof(PMeshInstance) * count));
    for (uint32_t i = 0; i < count; ++i) new (&instances[i]) PMeshInstance(&unused);
    const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PMeshInstance>(), instances, count);
    for (uint32_t i = 0; i < count; ++i) instances[i].~PMeshInstance();
    ::operator delete(instances);
    for (uint32_t i = 0; i < count; ++i) {
        float min[3], max[3];
        GetMeshBounds(all[first + i]->m_mesh, min, max);
        // The bounds are in the mesh's own space; the record's link to the world matrix, added
        // below, places them in the world.
        bounds[i].setMinMax(min, max);
    }
    const uint32_t boundsList = writer.addInstanceList(GetTypeDescriptor<PMeshInstanceBounds>(), bounds.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        // Two numberings meet here: i counts within this run and is used for instances, bounds and
        // matrices, while o counts in the shared sequence and is used for meshes.
        const uint32_t o = first + i;
        const PMeshSource& source = all[o]->m_mesh;
        writer.addPointer(instanceList, i, "m_mesh", meshLists[o], 0);
        writer.addPointer(instanceList, i, "m_localToWorldMatrix", matrixList, firstMatrix + i);
        // Points into the middle of the mesh object, at its set of default materials, so the
        // instance draws with the materials the mesh was written with.
        writer.addPointer(instanceList, i, "m_materialSet", meshLists[o], 0, offsetof(PGeometry::PMesh, m_defaultMaterials));
        writer.addPointer(instanceList, i, "m_bounds", boundsList, i);
        const uint32_t poseCount = uint32_t(source.m_pose.size());
        // A pose entry takes 64 bytes, the size of a 4 x 4 matrix of floats; a mesh without a pose
        // passes a count of 0.
        writer.addArray(instanceList, i, "m_currentPose", source.m_pose.data(), poseCount * 64, poseCount);
        std::vector<PMeshInstanceSegmentContext> contexts(source.m_segments.size());
        writer.addArray(instanceList, i, "m_segmentContext", contexts.data(),
                        uint32_t(contexts.size() * sizeof(contexts[0])), uint32_t(contexts.size()));
        // Visibility is this one link from the bounds back to the instance. An instance that
        // starts hidden is written in full but leaves the link out.
        if (shown(i)) writer.addPointer(boundsList, i, "m_meshInstance", instanceList, i);
        writer.addPointer(boundsList, i, "m_worldMatrix", matrixList, firstMatrix + i);
    }
    *instanceListOut = instanceList;
}

// The group of the scene's levels, its levels a list of their own, each
// pointing at its instance and back; the instances shown that the scene's
// camera selects.
PResult AddLODGroup(PClusterWriter& writer, const PSceneSource& scene, const std::vector<const PSceneSource::Object*>& all,
                    uint32_t first, const std::vector<uint32_t>& meshLists, uint32_t matrixList) {
    // The levels must be the tail of the shared sequence, as the bounds are taken from `first` to
    // its end.
    const uint32_t count = uint32_t(scene.m_lodLevels.size());
    PLOD::PLODGroup group;
    float min[3], max[3];
    GetWorldBounds(std::vector<const PSceneSource::Object*>(all.begin() + first, all.end()), min, max);
    group.m_minBounds = Vector3(min[0], min[1], min[2]);
    group.m_maxBounds = Vector3(max[0], max[1], max[2]);
    // A camera on the stack with the scene's camera matrix, there only to compute the metric;
    // neither goes into the cluster. The group's bounds have to be set before the metric is
    // computed.
    PWorldMatrix eye;
    eye.setMatrix(scene.m_cameraWorld);
    PCamera camera;
    camera.m_localToWorldMatrix = &eye;
    const float metric = group.computeMetric(&camera);
    auto inRange = [&](uint32_t i) {
        const PSceneSource::LODLevel& level = scene.m_lodLevels[i];
        // A minimum of 0 means no lower limit. Both ends belong to the range, so in the sample a
        // metric of exactly 14 selects the levels 6 to 14 and 14 to 40, and a metric of 50 selects
        // none.
        return !((level.m_minimum > 0.0f && metric < level.m_minimum) || metric > level.m_maximum);
    };
    uint32_t instanceList = 0;
    // The levels' world matrices lie behind the camera's and the light's.
    AddInstances(writer, all, first, count, meshLists, matrixList, first + 2, inRange, &instanceList);

    const uint32_t groupList = writer.addInstanceList(GetTypeDescriptor<PLOD::PLODGroup>(), &group, 1);
    // The metric and blend types are the ones a new group is constructed with; they are engine
    // objects, so they go in as fixups and not as pointers between lists.
    PResult result = writer.addUserFixupPointer(groupList, 0, "m_lodMetricType", group.m_lodMetricType);
    if (result == PE_NOERR) result = writer.addUserFixupPointer(groupList, 0, "m_lodBlendType", group.m_lodBlendType);
    std::vector<PLOD::PLODLevel> levels(count);
    for (uint32_t i = 0; i < count; ++i) {
        levels[i].m_minimumThreshold = scene.m_lodLevels[i].m_minimum;
        levels[i].m_maximumThreshold = scene.m_lodLevels[i].m_maximum;
    }
    // The levels are an array owned by the group, yet get a list number of their own, which the
    // links below need both as source and as target.
    const uint32_t levelList = writer.addObjectArray(groupList, 0, "m_levels", levels.data(), count);
    // Ties each level to the group and to its instance in both directions. Instance i belongs to
    // level i because both were added in the order of m_lodLevels.
    for (uint32_t i = 0; i < count && result == PE_NOERR; ++i) {
        result = writer.addPointer(levelList, i, "m_lodGroup", groupList, 0);
        // One instance a level: the short array holds it in its own field.
        if (result == PE_NOERR) result = writer.addPointerArray(levelList, i, "m_meshInstances.m_u", 1);
        if (result == PE_NOERR) result = writer.addPointer(levelList, i, "m_meshInstances.m_u", instanceList, i);
        if (result == PE_NOERR) result = writer.addPointer(instanceList, i, "m_lodLevel", levelList, i);
    }
    return result;
}

// A clip of one channel driving a float parameter of the material at
// materialList's object 0; the channel's base object is the material's
// variant, the lit effect's import.
PResult AddMaterialClip(PClusterWriter& writer, const PSceneSource::MaterialClip& source, uint32_t materialList) {
    const uint32_t keys = uint32_t(source.m_times.size());
    // The parameter is a single float, so there must be exactly one value for each time; a clip
    // without keys or without a parameter name is refused before anything is added to the writer.
    if (keys == 0 || source.m_values.size() != keys || source.m_parameter.empty()) return PE_INVALID;
    PAnimation::PAnimationKeyDataType* keyType =
        PAnimation::PAnimationKeyDataType::GetByIndex(PAnimation::PANIMATION_KEY_SHADER_PARAMETER_F1);
    if (keyType == nullptr) return PE_NOT_INITIALIZED;
    PResult result = PE_NOERR;
    auto check = [&](PResult step) {
        if (result == PE_NOERR) result = step;
    };
    auto name = [&](uint32_t list, const std::string& text) {
        // The length counts the closing zero, so that the stored name can be read as a C string.
        const uint32_t length = uint32_t(text.size() + 1);
        check(writer.addArray(list, 0, "m_name.m_buffer", text.c_str(), length, length));
    };
    PAnimation::PAnimationChannelTimes times;
    // Times and values are kept apart: the times are an object the channel points at, the values
    // an array of the channel's own. Both must carry the same key count.
    times.m_keyCount = keys;
    const uint32_t timesList = writer.addInstanceList(GetTypeDescriptor<PAnimation::PAnimationChannelTimes>(), &times, 1);
    check(writer.addArray(timesList, 0, "m_timeKeys", source.m_times.data(), 4 * keys, keys));
    PAnimation::PAnimationChannel channel;
    channel.m_type = PAnimation::PANIMATION_TARGET_SHADER_PARAMETER;
    channel.m_interp = PAnimation::PANIMATION_INTERP_LINEAR;
    channel.m_keyCount = keys;
    const uint32_t channelList = writer.addInstanceList(GetTypeDescriptor<PAnimation::PAnimationChannel>(), &channel, 1);
    check(writer.addPointer(channelList, 0, "m_times", timesList, 0));
    check(writer.addArray(channelList, 0, "m_valueKeys", source.m_values.data(), 4 * keys, keys));
    // The channel's name is the name of the shader parameter it drives; the clip gets its own name
    // further down.
    name(channelList, source.m_parameter);
    check(writer.addUserFixupPointer(channelList, 0, "m_keyType", keyType));
    // The two types describe the two objects linked below: the instance object is the material to
    // animate, the base object the effect variant that defines the parameter.
    check(writer.addUserFixupPointer(channelList, 0, "m_instanceObjectType", GetTypeDescriptor<PMaterial>()));
    check(writer.addUserFixupPointer(channelList, 0, "m_baseObjectType", GetTypeDescriptor<PEffectVariant>()));
    check(writer.addPointer(channelList, 0, "m_instanceObject", materialList, 0));
    check(writer.addImportPointer(channelList, 0, "m_baseObject", 0));
    PAnimation::PAnimationClip clip;
    const uint32_t clipList = writer.addInstanceList(GetTypeDescriptor<PAnimation::PAnimationClip>(), &clip, 1);
    // Makes room for one channel pointer first; the next call fills its element 0.
    check(writer.addPointerArray(clipList, 0, "m_channels", 1));
    check(writer.addPointer(clipList, 0, "m_channels", channelList, 0, 0, 0));
    name(clipList, source.m_name);
    return result;
}

}  // namespace

PResult WriteSceneCluster(const PSceneSource& scene, std::vector<uint8_t>& file, bool otherByteOrder) {
    PMeshClusterWriter meshes(otherByteOrder);
    // The mesh writer's own writer, not a second one, so the lists added here and those addMesh
    // adds are numbered in one sequence.
    PClusterWriter& writer = meshes.writer();
    // The objects, then the levels of detail's.
    std::vector<const PSceneSource::Object*> all;
    // Holds pointers into the scene, not copies, so the scene has to stay unchanged until the
    // cluster is written.
    for (const PSceneSource::Object& object : scene.m_objects) all.push_back(&object);
    for (const PSceneSource::LODLevel& level : scene.m_lodLevels) all.push_back(&level.m_object);
    const uint32_t objectCount = uint32_t(scene.m_objects.size());
    const uint32_t allCount = uint32_t(all.size());

    // World matrices: the objects', then the camera's and the light's, then the levels'.
    std::vector<PWorldMatrix> matrices(allCount + 2);
    // Levels skip two places for the camera and the light. In the sample scene objects 0 to 5 keep
    // their numbers, the camera takes 6, the light 7, and levels 6 to 8 move to 8 to 10.
    // AddInstances and AddLODGroup count on this order.
    for (uint32_t i = 0; i < allCount; ++i) matrices[i < objectCount ? i : i + 2].setMatrix(all[i]->m_world);
    matrices[objectCount].setMatrix(scene.m_cameraWorld);
    matrices[objectCount + 1].setMatrix(scene.m_lightWorld);
    const uint32_t matrixList =
        writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), uint32_t(matrices.size()));
    PCameraPerspective camera;
    camera.m_FOV = scene.m_fieldOfView;
    camera.m_aspect = scene.m_aspect;
    camera.m_nearPlane = scene.m_near;
    camera.m_farPlane = scene.m_far;
    // Has to follow the four fields above, from which the projection is computed, and come before
    // the camera is handed to the writer.
    camera.updateProjectionMatrix();
    const uint32_t cameraList =
        writer.addInstanceList(GetTypeDescriptor<PCameraPerspective>(), static_cast<PBase*>(&camera), 1);
    writer.addPointer(cameraList, 0, "m_localToWorldMatrix", matrixList, objectCount);

    PLight light;
    light.setColorRGBA(scene.m_lightColour[0], scene.m_lightColour[1], scene.m_lightColour[2], scene.m_lightColour[3]);
    light.setIntensity(scene.m_lightIntensity);
    const uint32_t lightList = writer.addInstanceList(GetTypeDescriptor<PLight>(), &light, 1);
    writer.addUserFixupPointer(lightList, 0, "m_lightType", &GetDirectionalLightType());
    writer.addPointer(lightList, 0, "m_localToWorldMatrix", matrixList, objectCount + 1);

    PShadowCaster caster;
    const uint32_t casterList = writer.addInstanceList(GetTypeDescriptor<PShadowCaster>(), &caster, 1);
    writer.addUserFixupPointer(casterList, 0, "m_shadowCasterType", &GetCascadedShadowMapType());
    writer.addPointer(casterList, 0, "m_light", lightList, 0);
    // Light and caster point at each other, so this second link has to wait until the caster's
    // list exists.
    writer.addPointer(lightList, 0, "m_shadowCaster", casterList, 0);
    // The cascades share the camera's depth range evenly, so that all it sees lies in a split.
    std::vector<PShadowCaster::PShadowSplit> splits(scene.m_shadowSplits);
    // Split i ends at (i + 1) / count of the far plane: with two splits and a far plane of 100
    // they end at 50 and 100. The last always ends at the far plane itself.
    for (size_t i = 0; i < splits.size(); ++i)
        splits[i].m_farPlane = scene.m_far * float(i + 1) / float(splits.size());
    writer.addArray(casterList, 0, "m_splits", splits.data(), uint32_t(splits.size() * sizeof(splits[0])),
                    uint32_t(splits.size()));

    // The materials: each object's mesh draws with one, of the lit effect's
    // variant, imported, with the object's colour and texture.
    std::vector<std::vector<int32_t>> buffers;
    if (PResult result = AddMaterials(writer, all, buffers); result != PE_NOERR) return result;

    std::vector<uint32_t> meshLists, materialLists(allCount, 0);
    for (uint32_t i = 0; i < allCount; ++i) {
        // A copy, because its materials are replaced by those made from the scene's colours and
        // its segments' indices may change.
        PMeshSource mesh = all[i]->m_mesh;
        mesh.m_materials.clear();
        for (int32_t buffer : buffers[i]) {
            PMeshSource::Material material;
            material.m_variantImport = 0;
            material.m_bufferList = buffer;
            mesh.m_materials.push_back(material);
        }
        // A segment that asks for a material the object doesn't have takes the first. An object
        // with one further colour has materials 0 and 1, so an index of 2 becomes 0.
        for (PMeshSource::Segment& segment : mesh.m_segments)
            if (segment.m_materialIndex >= mesh.m_materials.size()) segment.m_materialIndex = 0;
        // The number the next list will get is taken as the mesh's, so it must be read before
        // addMesh, and the mesh object's list must be the first that addMesh adds.
        meshLists.push_back(writer.getListCount());
        if (PResult result = meshes.addMesh(mesh, nullptr, &materialLists[i]); result != PE_NOERR) return result;
    }
    // Clips come after the meshes, as materialLists is filled by addMesh. A clip can drive an
    // object's material but not a level's, hence the check against objectCount and not allCount.
    for (const PSceneSource::MaterialClip& clip : scene.m_materialClips) {
        if (clip.m_object >= objectCount) return PE_INVALID;
        if (PResult result = AddMaterialClip(writer, clip, materialLists[clip.m_object]); result != PE_NOERR)
            return result;
    }
    // With no objects there is no run to write, so neither an instance list nor a bounds list is
    // added.
    if (objectCount != 0) {
        uint32_t instanceList = 0;
        AddInstances(writer, all, 0, objectCount, meshLists, matrixList, 0, [](uint32_t) { return true; },
                     &instanceList);
    }
    if (!scene.m_lodLevels.empty()) {
        if (PResult result = AddLODGroup(writer, scene, all, objectCount, meshLists, matrixList); result != PE_NOERR)
            return result;
    }
    return meshes.write(file);
}

PSceneSource MakeGuideArrowScene() {
    PSceneSource scene;
    PSceneSource::Object pointer;
    pointer.m_mesh = MakeSolidArrow(80.0f, 40.0f);
    // The right-hand turn acts first: a quarter turn about y, then 0.6 radians (about 34 degrees)
    // about x. A point at (1, 0, 0) goes to (0, 0, -1) and then to about (0, 0.56, -0.83), so the
    // mesh's x axis ends up pointing away from the camera and upwards.
    const Matrix4 bake = Matrix4::rotationX(0.6f) * Matrix4::rotationY(1.5707964f);
    // Turns the vertices themselves, which lets the object keep an identity world matrix. One
    // matrix serves positions and normals because a pure rotation keeps lengths and angles.
    for (PMeshSource::Vertex& v : pointer.m_mesh.m_segments[0].m_vertices) {
        const Vectormath::Aos::Vector4 p = bake * Vectormath::Aos::Point3(v.m_position[0], v.m_position[1], v.m_position[2]);
        const Vectormath::Aos::Vector4 n = bake * Vectormath::Aos::Vector3(v.m_normal[0], v.m_normal[1], v.m_normal[2]);
        for (int32_t k = 0; k < 3; ++k) {
            v.m_position[k] = p[k];
            v.m_normal[k] = n[k];
        }
    }
    // The old bounds no longer fit the turned vertices. The new ones are a corner and a size: from
    // -40 to -40 + 80 = 40 on each axis.
    pointer.m_mesh.m_bounds[0] = {{-40.0f, -40.0f, -40.0f}, 0, {80.0f, 80.0f, 80.0f}};
    pointer.m_world = Matrix4::identity();
    pointer.m_colour[0] = 1.0f;
    pointer.m_colour[1] = 220.0f / 255.0f;
    pointer.m_colour[2] = 0.0f;
    // An unturned camera looks along -z, so from z = 250 it faces the origin. The bounds lie 210
    // to 290 in front of it, well between the near plane at 1 and the far plane at 500.
    scene.m_cameraWorld = Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 0.0f, 250.0f));
    scene.m_lightWorld = Matrix4::identity();
    scene.m_near = 1.0f;
    scene.m_far = 500.0f;
    scene.m_objects.push_back(pointer);
    return scene;
}

}  // namespace zodivtools
