/*
 * Builds the sample heroine in code: joints, skinned box mesh, swing description, packages of
 * model and motion data, and a simple item. One static joint table is the base of it all: bind
 * positions are summed from it, the mesh takes its bones from it, and the motions start from its
 * shoulder offset. Boxes are given in figure space and gathered into three segments, whose order
 * is shared by the material indices, the colours and the part table. The swing description refers
 * to hair and skirt bones by name, so those names must be spelled as the table builds them.
 */
#include "HeroineFigure.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "ActionDataCompiler.h"
#include "ModelDataWriter.h"
#include "PartTableWriter.h"
#include "PictureWriter.h"
#include "ZodivAnimationWriter.h"
#include "ZodivSceneWriter.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Hair strands hang down her back from behind the head; skirt chains start round the hips
// in the order front, left, back, right, so that neighbours link round.
constexpr int32_t HAIR_BONES = 4;
constexpr float HAIR_STEP = 10.0f;
constexpr int32_t SKIRT_CHAINS = 4;
constexpr int32_t SKIRT_BONES = 3;
constexpr float SKIRT_STEP = 10.0f;
// Each row is an x, z unit vector, scaled below to place a chain's bones outwards from the hip.
constexpr float SKIRT_DIRECTIONS[SKIRT_CHAINS][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};

// Parents in the literal list are plain positions in that list, for example 7 for shoulder_L under
// elbow_L. A joint inserted in the middle shifts every later number, so new ones belong at the end
// of the literal part, behind pouch.
std::vector<HeroineFigureJoint> BuildFigureJoints() {
    std::vector<HeroineFigureJoint> joints = {
        {"hip", -1, {0, 95, 0}},          {"lback", 0, {0, 10, 0}},        {"uback", 1, {0, 12, 0}},
        {"thorax", 2, {0, 13, 0}},        {"neck", 3, {0, 14, 0}},         {"head", 4, {0, 8, 0}},
        {"clavicle_L", 3, {3, 10, 0}},    {"shoulder_L", 6, {14, 0, 0}},   {"elbow_L", 7, {0, -26, 0}},
        {"hand_L", 8, {0, -24, 0}},       {"finger_L02a", 9, {0, -8, 0}},  {"clavicle_R", 3, {-3, 10, 0}},
        {"shoulder_R", 11, {-14, 0, 0}},  {"elbow_R", 12, {0, -26, 0}},    {"hand_R", 13, {0, -24, 0}},
        {"finger_R02a", 14, {0, -8, 0}},  {"bust_L", 3, {7, 0, 8}},        {"bust_R", 3, {-7, 0, 8}},
        {"groin_L", 0, {9, -4, 0}},       {"knee_L", 18, {0, -42, 0}},     {"ankle_L", 19, {0, -40, 0}},
        {"toe_L", 20, {0, -6, 12}},       {"groin_R", 0, {-9, -4, 0}},     {"knee_R", 22, {0, -42, 0}},
        {"ankle_R", 23, {0, -40, 0}},     {"toe_R", 24, {0, -6, 12}},      {"hip_opt00", 0, {0, 0, -12}},
        {"thorax_opt01a", 3, {0, 0, -12}}, {"arms_L00a", 9, {0, -6, 0}},   {"arms_R00a", 14, {0, -6, 0}},
        {"pouch", 0, {12, -2, 8}},
    };
    // Names live as long as the table: built once.
    static std::deque<std::string> s_names;
    // A deque does not move its strings when it grows at the end, so the c_str pointers held by
    // earlier joints stay valid; a vector could move short strings and leave those pointers
    // dangling. The returned index serves as the parent of the next bone in the chain.
    auto add = [&](std::string name, int32_t parent, float x, float y, float z) {
        s_names.push_back(std::move(name));
        joints.push_back({s_names.back().c_str(), parent, {x, y, z}});
        return int32_t(joints.size() - 1);
    };
    for (const char* side : {"L", "R"}) {
        const float x = side[0] == 'L' ? 5.0f : -5.0f;
        int32_t parent = 5;  // head
        for (int32_t i = 0; i < HAIR_BONES; ++i) {
            const std::string name = std::string("hair_") + side + char('0' + i);
            // Only the first bone is placed relative to the head; the others hang straight down.
            // The head binds at height 152, so hair_L0 sits at (5, 160, -12) and hair_L1 to
            // hair_L3 at heights 150, 140 and 130.
            parent = i == 0 ? add(name, parent, x, 8.0f, -12.0f) : add(name, parent, 0.0f, -HAIR_STEP, 0.0f);
        }
    }
    for (int32_t k = 0; k < SKIRT_CHAINS; ++k) {
        const float dx = SKIRT_DIRECTIONS[k][0], dz = SKIRT_DIRECTIONS[k][1];
        int32_t parent = 0;  // hip
        for (int32_t i = 0; i < SKIRT_BONES; ++i) {
            const std::string name = "skirt" + std::to_string(k) + "_" + std::to_string(i);
            // The root bone starts 13 out from the hip and 2 below it, and each further bone goes
            // 2 outwards and 10 down, which flares the skirt. The front chain runs through z 13,
            // 15, 17 at heights 93, 83, 73.
            parent = i == 0 ? add(name, parent, 13.0f * dx, -2.0f, 13.0f * dz)
                            : add(name, parent, 2.0f * dx, -SKIRT_STEP, 2.0f * dz);
        }
    }
    return joints;
}

// Adds each joint's offset to its parent's finished position in one pass, which works because
// parents come before children and the bind pose has no rotations. For shoulder_L the sum is 95 +
// 10 + 12 + 13 + 10 = 140 in height and 3 + 14 = 17 in x.
std::vector<std::array<float, 3>> FigureBindPositions() {
    const std::vector<HeroineFigureJoint>& joints = HeroineFigureJoints();
    std::vector<std::array<float, 3>> out(joints.size());
    for (size_t i = 0; i < joints.size(); ++i) {
        const HeroineFigureJoint& joint = joints[i];
        for (int k = 0; k < 3; ++k)
            out[i][size_t(k)] = joint.m_offset[k] + (joint.m_parent >= 0 ? out[size_t(joint.m_parent)][size_t(k)] : 0.0f);
    }
    return out;
}

// An axis-aligned box of the figure's space, every vertex wholly on one skin slot.
void AddFigureBox(zodivtools::PMeshSource::Segment& segment, uint8_t slot, const float (&min)[3], const float (&max)[3]) {
    // Each row holds a face's normal and its two in-plane axes. The cross product of the axes,
    // first by second, equals the normal, so the corner order below runs counterclockwise seen
    // from outside on all six faces. Swapping two axes would turn that face round.
    const float faces[6][3][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    float centre[3], half[3];
    for (int k = 0; k < 3; ++k) centre[k] = (min[k] + max[k]) / 2, half[k] = (max[k] - min[k]) / 2;
    for (const auto& face : faces) {
        // Faces share no vertices, since normals and texture coordinates differ from face to face:
        // a box adds 24 vertices and 36 indices. The indices count from here because the segment
        // may already hold other boxes.
        const uint32_t first = uint32_t(segment.m_vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            zodivtools::PMeshSource::Vertex v = {};
            for (int k = 0; k < 3; ++k) {
                v.m_position[k] = centre[k] + half[k] * (face[0][k] + c[0] * face[1][k] + c[1] * face[2][k]);
                v.m_normal[k] = face[0][k];
            }
            v.m_st[0] = (c[0] + 1) / 2;
            // The second coordinate is flipped, so the corner (-1, 1) gets (0, 0) and the corner
            // (1, -1) gets (1, 1).
            v.m_st[1] = (1 - c[1]) / 2;
            v.m_bones[0] = slot;
            v.m_weights[0] = 255;
            segment.m_vertices.push_back(v);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) segment.m_indices.push_back(first + i);
    }
}

// Corners are in figure space at the bind pose, not relative to the joint.
struct FigurePart {
    const char* m_joint;
    float m_min[3];
    float m_max[3];
};

// The body's boxes by the joint that carries them; the right side mirrors the left.
const FigurePart FIGURE_BODY[] = {
    {"hip", {-12, 85, -7}, {12, 105, 7}},          {"lback", {-11, 105, -6}, {11, 117, 6}},
    {"uback", {-12, 117, -7}, {12, 130, 7}},       {"thorax", {-14, 130, -7}, {14, 144, 7}},
    {"neck", {-3, 144, -3}, {3, 152, 3}},          {"head", {-8, 150, -9}, {8, 172, 9}},
    {"shoulder_L", {14, 114, -3}, {20, 142, 3}},   {"elbow_L", {14.5f, 90, -2.5f}, {19.5f, 114, 2.5f}},
    {"hand_L", {15, 82, -2}, {19, 90, 2}},         {"groin_L", {4, 49, -5}, {14, 91, 5}},
    {"knee_L", {5, 9, -4}, {13, 49, 4}},           {"ankle_L", {5, 0, -4}, {13, 9, 14}},
};

// Segment slots: the joints whose boxes it holds, each once.
struct FigureSegmentBuilder {
    // A reference into the mesh, so its segment list must have its final size before a builder is
    // made.
    zodivtools::PMeshSource::Segment& m_segment;
    std::vector<int32_t> m_joints;

    // Finds the joint's slot or appends a new one. A slot is stored as two equal entries in
    // m_skinBones, so slot n starts at index 2 * n, and the bounds loop in MakeHeroineFigureMesh
    // reads it that way. The slot number must fit in a byte; the body, the largest segment, needs
    // 18.
    uint8_t Slot(int32_t joint) {
        for (size_t i = 0; i < m_joints.size(); ++i)
            if (m_joints[i] == joint) return uint8_t(i);
        m_joints.push_back(joint);
        m_segment.m_skinBones.push_back(uint16_t(joint));
        m_segment.m_skinBones.push_back(uint16_t(joint));
        return uint8_t(m_joints.size() - 1);
    }
    // The name must be one of the figure's joints: a lookup result of -1 would be stored as bone
    // 65535 and later used to index the bind positions.
    void Add(const char* joint, const float (&min)[3], const float (&max)[3]) {
        AddFigureBox(m_segment, Slot(FindHeroineFigureJoint(joint)), min, max);
    }
};

// Wraps the mesh as the single object of a scene with identity transforms and encodes it. The
// first colour belongs to material 0 and the extra ones to the materials after it. The result is
// empty when the writer reports an error.
std::vector<uint8_t> FigureModelCluster(const zodivtools::PMeshSource& mesh, const float* colour,
                                        const std::vector<std::array<float, 4>>& more, bool otherByteOrder) {
    zodivtools::PSceneSource scene;
    scene.m_cameraWorld = Matrix4::identity();
    scene.m_lightWorld = Matrix4::identity();
    zodivtools::PSceneSource::Object object{mesh, Matrix4::identity()};
    std::memcpy(object.m_colour, colour, sizeof(object.m_colour));
    object.m_moreColours = more;
    scene.m_objects.push_back(std::move(object));
    std::vector<uint8_t> file;
    if (zodivtools::WriteSceneCluster(scene, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    return file;
}

}  // namespace

const std::vector<HeroineFigureJoint>& HeroineFigureJoints() {
    // The local static runs the builder once, on first use, so references to the table and the
    // name pointers inside it can be kept by callers.
    static const std::vector<HeroineFigureJoint> joints = BuildFigureJoints();
    return joints;
}

// The comparison is case-sensitive and the name must not be null.
int32_t FindHeroineFigureJoint(const char* name) {
    const std::vector<HeroineFigureJoint>& joints = HeroineFigureJoints();
    for (size_t i = 0; i < joints.size(); ++i)
        if (std::strcmp(joints[i].m_name, name) == 0) return int32_t(i);
    return -1;
}

// An unknown name yields the origin, so a caller who must tell that case apart has to ask
// FindHeroineFigureJoint first. The positions are recomputed on each call; code that needs many of
// them should keep one FigureBindPositions result, as the mesh builder does.
std::array<float, 3> HeroineFigureJointPosition(const char* name) {
    const int32_t joint = FindHeroineFigureJoint(name);
    return joint >= 0 ? FigureBindPositions()[size_t(joint)] : std::array<float, 3>{0.0f, 0.0f, 0.0f};
}

// Fills the joint arrays first, then the three segments through their builders, and last the
// bounds, which need the finished vertices and slots. Names, parents, poses and skin matrices are
// pushed in table order, so one joint index is valid in all of them.
zodivtools::PMeshSource MakeHeroineFigureMesh() {
    const std::vector<HeroineFigureJoint>& joints = HeroineFigureJoints();
    const std::vector<std::array<float, 3>> bind = FigureBindPositions();
    zodivtools::PMeshSource mesh;
    for (const HeroineFigureJoint& joint : joints) {
        mesh.m_names.push_back(joint.m_name);
        mesh.m_parents.push_back(joint.m_parent);
        // The pose is relative to the parent, unlike the skin matrices below, which use positions
        // in figure space.
        mesh.m_pose.push_back(Matrix4::translation(Vector3(joint.m_offset[0], joint.m_offset[1], joint.m_offset[2])));
    }
    // Skin matrices take the bind pose back to each joint's space.
    for (const std::array<float, 3>& at : bind) mesh.m_skeleton.push_back(Matrix4::translation(Vector3(-at[0], -at[1], -at[2])));

    mesh.m_segments.resize(3);
    for (uint32_t s = 0; s < 3; ++s) {
        mesh.m_segments[s].m_skinned = true;
        mesh.m_segments[s].m_materialIndex = s;
        mesh.m_segments[s].m_matrixIndex = 0;
    }
    FigureSegmentBuilder body{mesh.m_segments[0], {}};
    for (const FigurePart& part : FIGURE_BODY) {
        body.Add(part.m_joint, part.m_min, part.m_max);
        const size_t length = std::strlen(part.m_joint);
        // The length test keeps the pointer to the last two characters inside the string. The new
        // name swaps only the final letter, so every joint with a box and an _L ending needs an _R
        // partner in the table.
        if (length > 2 && std::strcmp(part.m_joint + length - 2, "_L") == 0) {
            const std::string right = std::string(part.m_joint, length - 1) + "R";
            // Mirroring negates x and also swaps its ends: 14 to 20 on the left shoulder becomes
            // -20 to -14 on the right. Without the swap the half size would be negative and the
            // box would turn inside out.
            const float min[3] = {-part.m_max[0], part.m_min[1], part.m_min[2]};
            const float max[3] = {-part.m_min[0], part.m_max[1], part.m_max[2]};
            body.Add(right.c_str(), min, max);
        }
    }
    // Each hair or skirt bone carries the box from its joint to the next one
    // (the last one a step further on).
    auto addStrand = [&](FigureSegmentBuilder& segment, const std::string& name, float step, float halfX, float halfZ) {
        // The joint is at the middle of the box's top face. For hair_L0 at (5, 160, -12) the box
        // spans 2.5 to 7.5 in x, 150 to 160 in y and -13.5 to -10.5 in z.
        const std::array<float, 3> at = bind[size_t(FindHeroineFigureJoint(name.c_str()))];
        const float min[3] = {at[0] - halfX, at[1] - step, at[2] - halfZ};
        const float max[3] = {at[0] + halfX, at[1], at[2] + halfZ};
        segment.Add(name.c_str(), min, max);
    };
    FigureSegmentBuilder hair{mesh.m_segments[1], {}};
    for (const char* side : {"L", "R"})
        for (int32_t i = 0; i < HAIR_BONES; ++i)
            addStrand(hair, std::string("hair_") + side + char('0' + i), HAIR_STEP, 2.5f, 1.5f);
    FigureSegmentBuilder skirt{mesh.m_segments[2], {}};
    for (int32_t k = 0; k < SKIRT_CHAINS; ++k) {
        const bool across = SKIRT_DIRECTIONS[k][0] == 0.0f;  // front and back chains span x
        for (int32_t i = 0; i < SKIRT_BONES; ++i)
            addStrand(skirt, "skirt" + std::to_string(k) + "_" + std::to_string(i), SKIRT_STEP, across ? 6.0f : 1.0f,
                      across ? 1.0f : 6.0f);
    }
    // Bounds per carrying joint, in the joint's own space.
    for (uint32_t s = 0; s < 3; ++s) {
        const zodivtools::PMeshSource::Segment& segment = mesh.m_segments[s];
        for (size_t slot = 0; slot * 2 < segment.m_skinBones.size(); ++slot) {
            const uint16_t joint = segment.m_skinBones[slot * 2];
            float min[3] = {1e9f, 1e9f, 1e9f}, max[3] = {-1e9f, -1e9f, -1e9f};
            for (const zodivtools::PMeshSource::Vertex& v : segment.m_vertices) {
                // Testing the first bone is enough because AddFigureBox puts a vertex on one slot
                // only. Every slot was made together with a box, so the 1e9 start values are
                // always replaced.
                if (v.m_bones[0] != slot) continue;
                for (int k = 0; k < 3; ++k) {
                    const float local = v.m_position[k] - bind[joint][size_t(k)];
                    min[k] = std::min(min[k], local);
                    max[k] = std::max(max[k], local);
                }
            }
            // Stored as lower corner, joint and size. The head box from (-8, 150, -9) to (8, 172,
            // 9) with its joint at height 152 gives the corner (-8, -2, -9) and the size (16, 22,
            // 18).
            mesh.m_bounds.push_back({{min[0], min[1], min[2]}, joint, {max[0] - min[0], max[1] - min[1], max[2] - min[2]}});
        }
    }
    return mesh;
}

SwingBlockDesc MakeHeroineFigureSwingDesc() {
    SwingBlockDesc desc;
    SwingSpringDesc pouch;
    pouch.m_stiffness = 0.25f;
    pouch.m_damping = 0.6f;
    pouch.m_bones = {"pouch"};
    desc.m_springs.push_back(pouch);

    SwingProfileDesc hair;
    hair.m_pullMode = 1;
    hair.m_colliderMask = 0x3;  // body and head
    hair.m_stretchLimit = 1.2f;
    hair.m_wind = true;
    desc.m_chainProfiles.push_back(hair);
    for (const char* side : {"L", "R"}) {
        SwingChainDesc chain;
        chain.m_subdivisions = 1;
        for (int32_t i = 0; i < HAIR_BONES; ++i) {
            chain.m_bones.push_back(std::string("hair_") + side + char('0' + i));
            // Radii run parallel to the bones, one pushed for each.
            chain.m_radii.push_back(1.0f);
        }
        desc.m_chains.push_back(chain);
    }

    SwingProfileDesc skirt;
    skirt.m_pullMode = 3;
    // Only bit 0 is set, which matches the body capsule's group and leaves the head sphere out of
    // the skirt's collisions.
    skirt.m_colliderMask = 0x1;
    skirt.m_edgeWrap = true;
    skirt.m_linkRoot = 1.2f;
    skirt.m_linkTip = 1.5f;
    desc.m_groupProfiles.push_back(skirt);
    SwingGroupDesc group;
    for (int32_t k = 0; k < SKIRT_CHAINS; ++k) {
        SwingChainDesc chain;
        for (int32_t i = 0; i < SKIRT_BONES; ++i) {
            chain.m_bones.push_back("skirt" + std::to_string(k) + "_" + std::to_string(i));
            chain.m_radii.push_back(1.0f);
        }
        group.m_chains.push_back(chain);
    }
    desc.m_groups.push_back(group);

    SwingColliderDesc body;
    body.m_capsule = true;
    // The end joints bind at heights 95 and 130, so the capsule follows the trunk when it bends.
    body.m_boneA = "hip";
    body.m_boneB = "thorax";
    body.m_radius = 9.0f;
    body.m_groups = 0x1;
    desc.m_colliders.push_back(body);
    SwingColliderDesc head;
    // Both ends share one bone and one offset, so the shape has no length. In the bind pose its
    // centre is at 152 + 10 = 162 and it covers heights 153 to 171, just inside the head box of
    // 150 to 172.
    head.m_boneA = head.m_boneB = "head";
    head.m_offsetA[1] = head.m_offsetB[1] = 10.0f;
    head.m_radius = 9.0f;
    head.m_groups = 0x2;
    desc.m_colliders.push_back(head);
    return desc;
}

ActorPackageSource MakeSampleRiggedHeroine(bool otherByteOrder) {
    ActorPackageSource source;
    // Hair comes before skirt to match material indices 1 and 2 set in MakeHeroineFigureMesh.
    const std::vector<std::array<float, 4>> more = {
        {HEROINE_HAIR_COLOUR[0], HEROINE_HAIR_COLOUR[1], HEROINE_HAIR_COLOUR[2], HEROINE_HAIR_COLOUR[3]},
        {HEROINE_SKIRT_COLOUR[0], HEROINE_SKIRT_COLOUR[1], HEROINE_SKIRT_COLOUR[2], HEROINE_SKIRT_COLOUR[3]}};
    source.m_models.emplace_back("kaz_figure",
                                 FigureModelCluster(MakeHeroineFigureMesh(), HEROINE_BODY_COLOUR, more, otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("heroine"));
    source.m_blobs.emplace_back("SHK", WriteSwingBlock(MakeHeroineFigureSwingDesc()));
    // The leading number of each pair is the segment index in the mesh, so reordering the segments
    // means changing this table too.
    source.m_blobs.emplace_back("SGB", zodivtools::WritePartTable({{"body", {{0, 0}}}, {"hair", {{1, 0}}}, {"skirt", {{2, 0}}}},
                                                                  {{"head", {"hair"}}}));
    source.m_blobs.emplace_back("SKL", WriteSubBoneTable({{"walk", "base_figure"}, {"run", "base_tall"}}));
    // The colour textures the berserk look swaps: the normal one and the berserk one.
    const std::pair<const char*, uint32_t> colours[] = {{"ATR_DSTCOL", HEROINE_NORMAL_TEXEL},
                                                        {"ATR_SRCCOL", HEROINE_BERSERK_TEXEL}};
    for (const auto& [name, texel] : colours) {
        std::vector<uint8_t> picture;
        if (zodivtools::WriteSolidPictureCluster(4, 4, texel, picture) != Zodiv::PE_NOERR) picture.clear();
        source.m_textures.emplace_back(name, picture);
    }
    return source;
}

// Each clip has two equal keys, so the arm holds its pose for the whole second. The keys replace
// the joint's offset from its parent and must therefore include the bind offset: stand keeps (14,
// 0, 0) and reach holds (14, 30, 25).
ActorPackageSource MakeSampleRiggedHeroineMotions(bool otherByteOrder) {
    const HeroineFigureJoint& shoulder = HeroineFigureJoints()[size_t(FindHeroineFigureJoint("shoulder_L"))];
    const float* at = shoulder.m_offset;
    struct Pose {
        const char* m_name;
        float m_lift, m_forward;
    } poses[] = {{"stand", 0.0f, 0.0f}, {"reach", HEROINE_REACH_LIFT, HEROINE_REACH_FORWARD}};
    ActorPackageSource source;
    for (const Pose& pose : poses) {
        zodivtools::PCharacterAnimationSource one;
        zodivtools::PAnimationClipSource clip;
        clip.m_name = pose.m_name;
        clip.m_target = shoulder.m_name;
        clip.m_times = {0.0f, 1.0f};
        for (int key = 0; key < 2; ++key)
            clip.m_translations.insert(clip.m_translations.end(), {at[0], at[1] + pose.m_lift, at[2] + pose.m_forward});
        one.m_clips = {clip};
        // Each file carries one clip, so every gait has to point at index 0.
        for (zodivtools::PGaitSource& gait : one.m_gaits) gait.m_clip = 0;
        std::vector<uint8_t> file;
        if (zodivtools::WriteCharacterAnimationCluster(one, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
        source.m_motions.emplace_back(pose.m_name, file);
    }
    return source;
}

ActorPackageSource MakeSampleHeroineActionMotions(bool otherByteOrder) {
    const HeroineFigureJoint& shoulder = HeroineFigureJoints()[size_t(FindHeroineFigureJoint("shoulder_L"))];
    const float* at = shoulder.m_offset;
    // Blows reach forward; the rest keep the arm at rest. The lengths give
    // each action's lines (attack marks, combo windows) room to run.
    struct Move {
        const char* m_name;
        float m_seconds;
        bool m_reach;
    } moves[] = {{"idle", 1.0f, false},     {"attack1", 0.4f, true}, {"attack2", 0.35f, true},
                 {"attack3", 0.5f, true},   {"jump", 0.6f, false},   {"charge", 1.0f, false},
                 {"guard", 1.0f, false},    {"counter", 0.5f, true}, {"hop", 0.5f, false},
                 {"air_attack", 0.5f, true}};
    ActorPackageSource source;
    for (const Move& move : moves) {
        zodivtools::PCharacterAnimationSource one;
        zodivtools::PAnimationClipSource clip;
        clip.m_name = move.m_name;
        clip.m_target = shoulder.m_name;
        clip.m_times = {0.0f, move.m_seconds};
        const float lift = move.m_reach ? HEROINE_REACH_LIFT : 0.0f;
        const float forward = move.m_reach ? HEROINE_REACH_FORWARD : 0.0f;
        // Unlike the reach pose, a blow starts at rest and arrives at its last key: attack1 goes
        // from (14, 0, 0) at time 0 to (14, 30, 25) at 0.4 seconds. For the other moves both keys
        // are equal and only the length matters.
        clip.m_translations = {at[0], at[1], at[2], at[0], at[1] + lift, at[2] + forward};
        one.m_clips = {clip};
        for (zodivtools::PGaitSource& gait : one.m_gaits) gait.m_clip = 0;
        std::vector<uint8_t> file;
        if (zodivtools::WriteCharacterAnimationCluster(one, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
        source.m_motions.emplace_back(move.m_name, file);
    }
    return source;
}

ActorPackageSource MakeSampleItem(float halfSize, bool otherByteOrder) {
    ActorPackageSource source;
    // If encoding fails, the entry acc_item is still there with no bytes.
    source.m_models.emplace_back("acc_item", FigureModelCluster(zodivtools::MakeBox(halfSize), HEROINE_ITEM_COLOUR, {},
                                                               otherByteOrder));
    return source;
}
