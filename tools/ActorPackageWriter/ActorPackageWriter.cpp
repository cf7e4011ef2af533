/*
 * Builds sample actors as lists of named byte blobs and packs such a list into one package. The
 * MakeSample functions fill an ActorPackageSource with the bytes that the mesh, scene, animation
 * and collision writers produce, and WriteActorPackage adds those bytes to a package by type.
 * Several samples start from another sample's source and replace or append entries, so entry names
 * and their order are relied on between functions. A cluster whose writer reports an error is
 * stored as an empty entry under its usual name.
 */
#include "ActorPackageWriter.h"

#include <algorithm>

#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "ModelDataWriter.h"
#include "PartTableWriter.h"
#include "PackageWriter.h"
#include "StageCollisionWriter.h"
#include "ZodivAnimationWriter.h"
#include "ZodivMeshWriter.h"
#include "ZodivSceneWriter.h"

namespace {

// The mesh has to be added before the cluster is written, and the || skips the write when adding
// fails. Either failure clears the bytes, so the result is a complete cluster or an empty vector.
std::vector<uint8_t> ActorMeshCluster(const zodivtools::PMeshSource& mesh, bool otherByteOrder) {
    zodivtools::PMeshClusterWriter writer(otherByteOrder);
    std::vector<uint8_t> file;
    if (writer.addMesh(mesh) != Zodiv::PE_NOERR || writer.write(file) != Zodiv::PE_NOERR) file.clear();
    return file;
}
// A model cluster of placed instances: a scene whose camera and light the
// actor code never looks at.
std::vector<uint8_t> ActorModelCluster(std::vector<zodivtools::PSceneSource::Object> objects,
                                       const std::vector<zodivtools::PSceneSource::LODLevel>& levels,
                                       bool otherByteOrder,
                                       const std::vector<zodivtools::PSceneSource::MaterialClip>& clips = {}) {
    using Vectormath::Aos::Matrix4;
    zodivtools::PSceneSource scene;
    // Both matrices are set only to give the scene defined values; the objects, levels and clips
    // carry the content.
    scene.m_cameraWorld = Matrix4::identity();
    scene.m_lightWorld = Matrix4::identity();
    scene.m_objects = std::move(objects);
    scene.m_lodLevels = levels;
    scene.m_materialClips = clips;
    std::vector<uint8_t> file;
    if (zodivtools::WriteSceneCluster(scene, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    return file;
}

std::vector<uint8_t> ActorModelCluster(const std::vector<zodivtools::PMeshSource>& meshes,
                                       const std::vector<zodivtools::PSceneSource::LODLevel>& levels,
                                       bool otherByteOrder,
                                       const std::vector<zodivtools::PSceneSource::MaterialClip>& clips = {}) {
    // Each mesh is placed at identity, so it keeps the coordinates of its own vertices. The object
    // order follows the mesh order.
    std::vector<zodivtools::PSceneSource::Object> objects;
    for (const zodivtools::PMeshSource& mesh : meshes) objects.push_back({mesh, Vectormath::Aos::Matrix4::identity()});
    return ActorModelCluster(std::move(objects), levels, otherByteOrder, clips);
}

// One part of the sample enemy: the mesh lifted by `lift` above the actor's
// feet, in the enemy's colour.
std::vector<uint8_t> EnemyPartCluster(const zodivtools::PMeshSource& mesh, float lift, bool otherByteOrder) {
    // The lift goes into the mesh itself, so the instance matrix can stay identity.
    zodivtools::PSceneSource::Object part{zodivtools::Scaled(mesh, 1.0f, 1.0f, 1.0f, lift),
                                          Vectormath::Aos::Matrix4::identity()};
    // The colour belongs to the placed object, not to the mesh, which is why a coloured part needs
    // a scene cluster rather than ActorMeshCluster.
    std::copy(SAMPLE_ENEMY_COLOUR, SAMPLE_ENEMY_COLOUR + 4, part.m_colour);
    return ActorModelCluster(std::vector<zodivtools::PSceneSource::Object>{part}, {}, otherByteOrder);
}

}  // namespace

std::vector<uint8_t> WriteActorPackage(const ActorPackageSource& source, bool bigEndian) {
    zodivtools::PackageWriter package;
    // The numbers are the entry types: 1 model, 2 motion, 3 texture, 9 raw blob. Within a type the
    // entries are added in list order, and equal names are passed on as they are, which the
    // repeated "break" models of MakeSampleBreakable need.
    for (const auto& model : source.m_models) package.addFile(1, model.second, model.first.c_str());
    for (const auto& motion : source.m_motions) package.addFile(2, motion.second, motion.first.c_str());
    for (const auto& texture : source.m_textures) package.addFile(3, texture.second, texture.first.c_str());
    for (const auto& blob : source.m_blobs) package.addFile(9, blob.second, blob.first.c_str());
    zodivtools::PackageWriter::Options options;
    // This option concerns the package; the entries are handed over as finished bytes, so their
    // own byte order was fixed earlier by the otherByteOrder argument of the function that made
    // them.
    options.m_bigEndian = bigEndian;
    return package.write(options);
}

ActorPackageSource MakeSampleHeroine(bool otherByteOrder) {
    ActorPackageSource source;
    // This has to stay the first model, since MakeSampleFigure replaces the bytes of entry 0.
    source.m_models.emplace_back("kaz_body", ActorMeshCluster(zodivtools::MakeSkinnedStrip(170.0f, 4), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("heroine"));
    source.m_blobs.emplace_back("SHK", WriteSwingBlock(MakeSampleSwingBlock()));
    // Each pair is a segment and then a mesh, with -1 for the whole mesh: {0, 0} is segment 0 of
    // mesh 0 and {-1, 1} is all of mesh 1. The groups refer to the parts by name, so a renamed
    // part must be renamed there too.
    source.m_blobs.emplace_back("SGB", zodivtools::WritePartTable({{"hair", {{0, 0}}}, {"body", {{-1, 1}}}},
                                                                  {{"head", {"hair"}}, {"torso", {"body"}}}));
    source.m_blobs.emplace_back("SKL", WriteSubBoneTable({{"walk", "base_figure"}, {"run", "base_tall"}}));
    return source;
}

ActorPackageSource MakeSampleEnemy(bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("PARTS_BODY", ActorMeshCluster(zodivtools::MakeBox(60.0f), otherByteOrder));
    source.m_models.emplace_back("PARTS_HEAD", ActorMeshCluster(zodivtools::MakeSphere(30.0f, 4, 6), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("enemy"));
    return source;
}

ActorPackageSource MakeSampleSeveringEnemy(bool otherByteOrder) {
    // The two PARTS_ models and the action data come from the plain enemy; the pieces are appended
    // after them.
    ActorPackageSource source = MakeSampleEnemy(otherByteOrder);
    source.m_models.emplace_back("LOSTPARTS_ARML", ActorMeshCluster(zodivtools::MakeBox(20.0f), otherByteOrder));
    source.m_models.emplace_back("LOSTPARTS_HEAD", ActorMeshCluster(zodivtools::MakeSphere(30.0f, 4, 6), otherByteOrder));
    // Sizes and names are paired by index: the shield's box has half size 10, so it is 20 wide,
    // and the head's has half size 20.
    const float halves[2] = {10.0f, 20.0f};
    const char* names[2] = {"LOSTPARTS_COLL_SHIELD", "LOSTPARTS_COLL_HEAD"};
    for (int32_t i = 0; i < 2; ++i) {
        kzrtools::StageSurface box;
        box.m_halfExtents = Vectormath::Aos::Vector3(halves[i], halves[i], halves[i]);
        box.m_mass = 1.0f;  // pieces fly and fall
        std::vector<uint8_t> file;
        // The collision writer is given no byte order, so otherByteOrder does not reach these two
        // entries.
        if (kzrtools::WriteStageCollision({box}, file) != Zodiv::PE_NOERR) file.clear();
        source.m_models.emplace_back(names[i], file);
    }
    return source;
}

ActorPackageSource MakeSampleStageEnemy(bool otherByteOrder) {
    ActorPackageSource source = MakeSampleSeveringEnemy(otherByteOrder);
    // The body stands on the actor's feet, the head on the body; the pieces
    // lie round their own origins.
    const struct {
        const char* m_name;
        zodivtools::PMeshSource m_mesh;
        // Height added to the mesh. The body's half size 60 lifted by 60 spans 0 to 120, and the
        // head's radius 30 lifted by 150 spans 120 to 180, so it rests on the body.
        float m_lift;
    } parts[] = {{"PARTS_BODY", zodivtools::MakeBox(60.0f), 60.0f},
                 {"PARTS_HEAD", zodivtools::MakeSphere(30.0f, 4, 6), 150.0f},
                 {"LOSTPARTS_ARML", zodivtools::MakeBox(20.0f), 0.0f},
                 {"LOSTPARTS_HEAD", zodivtools::MakeSphere(30.0f, 4, 6), 0.0f}};
    // Only the bytes are swapped, by exact name; order and names stay, and models without a match,
    // the two collision clusters, keep what they had. A name changed in MakeSampleSeveringEnemy
    // must change in the table as well.
    for (ActorPackageSource::Named& model : source.m_models)
        for (const auto& part : parts)
            if (model.first == part.m_name) model.second = EnemyPartCluster(part.m_mesh, part.m_lift, otherByteOrder);
    return source;
}

ActorPackageSource MakeSampleGuardEnemy(bool otherByteOrder) {
    ActorPackageSource source = MakeSampleEnemy(otherByteOrder);
    // The plain enemy's action data goes first, so that the package does not hold two "ACT_BIN"
    // entries.
    source.m_blobs.clear();
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("guard_enemy"));
    return source;
}

ActorPackageSource MakeSampleProp(bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("crate", ActorMeshCluster(zodivtools::MakeBox(25.0f), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("prop"));
    return source;
}

namespace {

// One motion cluster holding clip `index` of the strip's sample animation.
std::vector<uint8_t> StripMotion(const zodivtools::PCharacterAnimationSource& strip, uint32_t index,
                                 bool otherByteOrder) {
    // Works on a copy, so the caller's strip keeps its full clip list for the next call. The index
    // must be below the number of clips.
    zodivtools::PCharacterAnimationSource one = strip;
    one.m_clips = {strip.m_clips[index]};
    // Gaits and idle clips refer to clips by index. With one clip left, 0 is the only valid index:
    // after picking clip 2, a gait that still said 2 would point past the end.
    for (zodivtools::PGaitSource& gait : one.m_gaits) gait.m_clip = 0;
    one.m_idleClips[0] = one.m_idleClips[1] = 0;
    std::vector<uint8_t> file;
    if (zodivtools::WriteCharacterAnimationCluster(one, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    return file;
}

}  // namespace

namespace {

ActorPackageSource StripMotions(const zodivtools::PCharacterAnimationSource& strip, bool otherByteOrder) {
    ActorPackageSource source;
    const char* names[3] = {"walk", "run", "sprint"};
    // The names rely on the strip's clip order: clip 0 is "walk", 1 is "run" and 2 is "sprint", so
    // the strip needs at least three clips.
    for (uint32_t i = 0; i < 3; ++i) source.m_motions.emplace_back(names[i], StripMotion(strip, i, otherByteOrder));
    return source;
}

}  // namespace

ActorPackageSource MakeSampleMotions(bool otherByteOrder) {
    return StripMotions(zodivtools::MakeStripCharacterAnimation(), otherByteOrder);
}

ActorPackageSource MakeSampleBoundMotions(const std::vector<std::pair<std::string, Vectormath::Aos::Matrix4>>& nodes) {
    zodivtools::PCharacterAnimationSource strip = zodivtools::MakeStripCharacterAnimation();
    // Set before the strip is split, so each of the three motion clusters gets the nodes with its
    // copy.
    strip.m_bindNodes = nodes;
    return StripMotions(strip, false);
}

ActorPackageSource MakeSampleEnemyMotions(bool otherByteOrder) {
    // A full strip is built again here because the idle index is valid only in the unsplit clip
    // list.
    const zodivtools::PCharacterAnimationSource strip = zodivtools::MakeStripCharacterAnimation();
    ActorPackageSource source = MakeSampleMotions(otherByteOrder);
    // The strip's first idle clip: a lean of its tip and back.
    source.m_motions.emplace_back("stance", StripMotion(strip, strip.m_idleClips[0], otherByteOrder));
    return source;
}

ActorPackageSource MakeSampleFigure(bool otherByteOrder) {
    ActorPackageSource source = MakeSampleHeroine(otherByteOrder);
    using Vectormath::Aos::Matrix4;
    std::vector<zodivtools::PSceneSource::LODLevel> levels;
    // The levels meet at 500: the finer sphere serves 0 to 500 and the coarser one 500 to 10000,
    // leaving no gap between them.
    levels.push_back({{zodivtools::MakeSphere(20.0f, 6, 8), Matrix4::identity()}, 0.0f, 500.0f});
    levels.push_back({{zodivtools::MakeSphere(20.0f, 3, 4), Matrix4::identity()}, 500.0f, 10000.0f});
    // Replaces the bytes and keeps the name "kaz_body" and the heroine's blobs. The strip comes
    // before the box, matching mesh 0 and mesh 1 in the part table.
    source.m_models[0].second = ActorModelCluster(
        {zodivtools::MakeSkinnedStrip(170.0f, 4), zodivtools::MakeBox(10.0f)}, levels, otherByteOrder);
    return source;
}

ActorPackageSource MakeSampleWeapon(bool otherByteOrder) {
    ActorPackageSource source;
    zodivtools::PMeshSource blade = zodivtools::MakeBox(1.0f);
    for (zodivtools::PMeshSource::Segment& segment : blade.m_segments)
        for (zodivtools::PMeshSource::Vertex& vertex : segment.m_vertices) {
            vertex.m_position[0] *= 2.0f;
            // Adding 1 before scaling puts the box's lower end at the origin: y of -1 becomes 0
            // and 1 becomes 80, so the blade rises from the joint that holds it. Width and depth
            // stay centred, at 2 and 0.5 to each side.
            vertex.m_position[1] = (vertex.m_position[1] + 1.0f) * 40.0f;
            vertex.m_position[2] *= 0.5f;
        }
    source.m_models.emplace_back("wp_sword", ActorModelCluster({blade}, {}, otherByteOrder));
    return source;
}

ActorPackageSource MakeSampleStageObject(bool otherByteOrder) {
    ActorPackageSource source;
    zodivtools::PMeshSource hull = zodivtools::MakeBox(1.0f);
    for (zodivtools::PMeshSource::Segment& segment : hull.m_segments)
        for (zodivtools::PMeshSource::Vertex& vertex : segment.m_vertices) {
            // The box starts with half size 1, so the factors are the hull's half sizes: 600 by 80
            // by 200 in full, centred on the origin.
            vertex.m_position[0] *= 300.0f;
            vertex.m_position[1] *= 40.0f;
            vertex.m_position[2] *= 100.0f;
        }
    source.m_models.emplace_back("bg2_01_03", ActorModelCluster({hull}, {}, otherByteOrder));
    return source;
}

ActorPackageSource MakeSampleBanner(bool otherByteOrder) {
    ActorPackageSource source;
    zodivtools::PMeshSource cloth = zodivtools::MakeBox(1.0f);
    for (zodivtools::PMeshSource::Segment& segment : cloth.m_segments)
        for (zodivtools::PMeshSource::Vertex& vertex : segment.m_vertices) {
            vertex.m_position[0] *= 40.0f;
            vertex.m_position[1] *= 60.0f;
            vertex.m_position[2] *= 1.0f;
        }
    zodivtools::PSceneSource::MaterialClip scroll;
    scroll.m_name = "banner_scroll";
    scroll.m_parameter = "UvScrollU";
    // Times and values pair up by index: 0 at time 0 and 1 at time 1, so both lists need the same
    // length.
    scroll.m_times = {0.0f, 1.0f};
    scroll.m_values = {0.0f, 1.0f};
    source.m_models.emplace_back("banner", ActorModelCluster({cloth}, {}, otherByteOrder, {scroll}));
    return source;
}

ActorPackageSource MakeSampleBreakable(int32_t pieces, bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("obj", ActorMeshCluster(zodivtools::MakeBox(40.0f), otherByteOrder));
    std::vector<uint8_t> file;
    kzrtools::StageSurface whole;
    // Same half size as the visible box, so the collision matches the model. No mass is set here,
    // unlike for the pieces.
    whole.m_halfExtents = Vectormath::Aos::Vector3(40.0f, 40.0f, 40.0f);
    if (kzrtools::WriteStageCollision({whole}, file) != Zodiv::PE_NOERR) file.clear();
    source.m_models.emplace_back("obj_touch", file);
    for (int32_t i = 0; i < pieces; ++i) {
        // Every piece is a little larger than the one before: piece 0 has half size 10, piece 1
        // has 12, piece 2 has 14. Model and collision share the value.
        const float half = 10.0f + 2.0f * static_cast<float>(i);
        source.m_models.emplace_back("break", ActorMeshCluster(zodivtools::MakeBox(half), otherByteOrder));
        kzrtools::StageSurface piece;
        piece.m_halfExtents = Vectormath::Aos::Vector3(half, half, half);
        piece.m_mass = 1.0f;  // pieces fly and fall
        file.clear();
        if (kzrtools::WriteStageCollision({piece}, file) != Zodiv::PE_NOERR) file.clear();
        // All pieces use the same two names, so only the order ties a body to its model: each
        // "break" is followed directly by its "break_touch". With a count of 0 or less the loop
        // adds nothing.
        source.m_models.emplace_back("break_touch", file);
    }
    return source;
}

ActorPackageSource MakeSampleFence(bool animated, bool otherByteOrder) {
    ActorPackageSource source;
    // Both variants hold the same box; only the entry name differs.
    source.m_models.emplace_back(animated ? "fence" : "fence_nobone",
                                 ActorMeshCluster(zodivtools::MakeBox(60.0f), otherByteOrder));
    return source;
}
