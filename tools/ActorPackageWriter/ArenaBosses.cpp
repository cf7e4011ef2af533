/*
 * Builds the two arena bosses as one-model actor packages. BossMesh makes a box bound to the
 * second joint of a two-joint skeleton, and BossPackage places it in a scene cluster with a colour
 * and adds the compiled action data. The public functions differ only in names, joint, height,
 * size and colour.
 */
#include "ArenaBosses.h"

#include <cstring>

#include "ActionDataCompiler.h"
#include "ZodivMeshWriter.h"
#include "ZodivSceneWriter.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A box of the half size skinned wholly to the upper joint of "base" -> joint.
zodivtools::PMeshSource BossMesh(const char* joint, float height, float half) {
    zodivtools::PMeshSource mesh = zodivtools::MakeBox(half);
    mesh.m_names = {"base", joint};
    mesh.m_parents = {-1, 0};
    // The root stays at the origin and the joint sits straight above it by the height.
    mesh.m_pose = {Matrix4::identity(), Matrix4::translation(Vector3(0.0f, height, 0.0f))};
    // Skin matrices take the bind pose back to each joint's space.
    mesh.m_skeleton = {Matrix4::identity(), Matrix4::translation(Vector3(0.0f, -height, 0.0f))};
    zodivtools::PMeshSource::Segment& segment = mesh.m_segments[0];
    segment.m_skinned = true;
    segment.m_matrixIndex = 0;
    segment.m_skinBones = {1, 1};
    for (zodivtools::PMeshSource::Vertex& v : segment.m_vertices) {
        // Vertices are stored in the bind pose, so they move up with the joint: height 300 and
        // half size 150 give 150 to 450. The skin matrix takes the 300 off again.
        v.m_position[1] += height;
        // Bone 0 is the first entry of the segment's own bone list, which leads to joint 1, not to
        // the root.
        v.m_bones[0] = 0;
        v.m_weights[0] = 255;
    }
    // These bounds are in the joint's space, hence without the height: a corner, the joint index
    // and the full size.
    mesh.m_bounds.push_back({{-half, -half, -half}, 1, {2.0f * half, 2.0f * half, 2.0f * half}});
    return mesh;
}

ActorPackageSource BossPackage(const char* model, const char* actions, const char* joint, float height, float half,
                               const float* colour, bool otherByteOrder) {
    zodivtools::PSceneSource scene;
    scene.m_cameraWorld = Matrix4::identity();
    scene.m_lightWorld = Matrix4::identity();
    zodivtools::PSceneSource::Object object{BossMesh(joint, height, half), Matrix4::identity()};
    // The colour pointer must lead to four floats, as the constants in the header do.
    std::memcpy(object.m_colour, colour, sizeof(object.m_colour));
    scene.m_objects.push_back(std::move(object));
    std::vector<uint8_t> file;
    if (zodivtools::WriteSceneCluster(scene, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    ActorPackageSource source;
    source.m_models.emplace_back(model, file);
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData(actions));
    return source;
}

}  // namespace

ActorPackageSource MakeSampleArenaBoss(bool otherByteOrder) {
    return BossPackage("arena_boss", "arena_boss", "offset", ARENA_BOSS_OFFSET_Y, 150.0f, ARENA_BOSS_COLOUR,
                       otherByteOrder);
}

ActorPackageSource MakeSampleBridgeBoss(bool otherByteOrder) {
    return BossPackage("bridge_boss", "bridge_boss", "head", BRIDGE_BOSS_HEAD_Y, 60.0f, BRIDGE_BOSS_COLOUR,
                       otherByteOrder);
}
