// Swing sets stepped for 300 frames in scenes that reach every path of the
// update (pull modes, guards, spheres flat and horizontal, capsules, several
// passes, subdivisions, locked axes, own and stage wind with the stretch
// ramp, reset and pause, groups with links and edge wrap, spring bones,
// colliders shared from a body, a palette given or built), each frame's
// node positions and velocities, colliders, local matrices and given palette
// folded into one fingerprint. The fingerprints were recorded from the
// straightforward one-chain-at-a-time step: any change of a single bit in
// any frame shows here, so faster steps must keep every operation's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FieldManager.h"
#include "FieldParam.h"
#include "Geometry/ZodivMesh.h"
#include "ModelTestSupport.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SpringBone.h"
#include "SwingBlockWriter.h"
#include "SwingChainGroup.h"
#include "SwingSet.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A joint's parent is an index into the same list, -1 for a root. A parent has to stand before its
// children, because RunScenario builds the palette in one ascending pass and reads the parent's
// entry while filling the child's.
struct Joint {
    std::string m_name;
    int32_t m_parent;
    Vector3 m_translation;
};

// A skeleton with strands: hips, spine, head, then chains of bones hanging
// from the head or the hips.
struct Skeleton {
    // The translations are relative to the parent, so at rest the hips stand at height 10, the
    // spine at 12 and the head at 14.5. These four take indices 0 to 3, and the strands' joints
    // follow from 4 on.
    std::vector<Joint> m_joints = {
        {"Hips", -1, Vector3(0.0f, 10.0f, 0.0f)}, {"Spine", 0, Vector3(0.0f, 2.0f, 0.0f)},
        {"Head", 1, Vector3(0.0f, 2.5f, 0.0f)},   {"Pouch", 0, Vector3(1.0f, -0.5f, 0.5f)},
    };
    // Takes the first joint of that name. A missing name gives -1, which as a parent index means a
    // root, so a misspelt parent detaches a strand without any error.
    int32_t Find(const std::string& name) const {
        for (size_t i = 0; i < m_joints.size(); ++i)
            if (m_joints[i].m_name == name) return int32_t(i);
        return -1;
    }
    // Strand of `bones` joints named prefix0.. under `parent`, starting at
    // `start` and stepping by `step`.
    std::vector<std::string> Strand(const std::string& prefix, const std::string& parent, int bones, Vector3 start,
                                    Vector3 step) {
        std::vector<std::string> names;
        // Looked up once. After that each new joint becomes the parent of the next, so on a fresh
        // skeleton a strand under Head gets A0 at index 4 with parent 2, A1 at 5 with parent 4,
        // and so on.
        int32_t above = Find(parent);
        for (int b = 0; b < bones; ++b) {
            names.push_back(prefix + std::to_string(b));
            // Only the first joint uses the start offset. Each later one is a step from the joint
            // before, so joint 3 rests at start plus three steps from the strand's parent.
            m_joints.push_back({names.back(), above, b == 0 ? start : step});
            above = int32_t(m_joints.size() - 1);
        }
        return names;
    }
};

// Owns a mesh and an instance that is built from the mesh's address. A figure therefore has to
// stay where it was made; the unique_ptr member already rules out copying it.
class Figure {
public:
    explicit Figure(const Skeleton& skeleton) {
        const uint32_t n = uint32_t(skeleton.m_joints.size());
        EXPECT_EQ(m_mesh.m_defaultPose.resize(n), Zodiv::PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixParents.resize(n), Zodiv::PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixNames.resize(n), Zodiv::PE_NOERR);
        for (uint32_t i = 0; i < n; ++i) {
            // The default pose is pure translation, so any rotation or scale seen later in the
            // local matrices comes from the head animation or from the swing update.
            m_mesh.m_defaultPose[i] = Matrix4::translation(skeleton.m_joints[i].m_translation);
            m_mesh.m_matrixParents[i] = skeleton.m_joints[i].m_parent;
            EXPECT_EQ(m_mesh.m_matrixNames[i].assign(skeleton.m_joints[i].m_name.c_str()), Zodiv::PE_NOERR);
        }
        // Made only after the three arrays are filled, since it is constructed from the mesh.
        m_instance = std::make_unique<Zodiv::PRendering::PMeshInstance>(&m_mesh);
    }
    ~Figure() {
        // The destructor's body runs before the members are destroyed, so the instance has to be
        // released by hand here, or it would still exist while the mesh it was built on is
        // cleared.
        m_instance.reset();
        m_mesh.clear();
    }
    Zodiv::PRendering::PMeshInstance* Instance() { return m_instance.get(); }

private:
    Zodiv::PGeometry::PMesh m_mesh;
    std::unique_ptr<Zodiv::PRendering::PMeshInstance> m_instance;
};

// A running hash over raw bytes, with a count of collisions beside it. The count is not hashed; it
// only shows that a scene really pushed nodes.
struct Fingerprint {
    // This start value and the multiplier in AddBytes are part of every recorded fingerprint, so
    // changing either one invalidates all of them.
    uint64_t m_hash = 1469598103934665603ull;
    int64_t m_collisions = 0;  // nodes a collision moved, over all frames
    void AddBytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Each byte is mixed in before the multiplication, so the result depends on the order of
        // the bytes as well as their values. The product wraps modulo 2^64. Since the bytes of the
        // floats count, 0.0 and -0.0 give different results although they compare equal.
        for (size_t i = 0; i < size; ++i) m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
    }
    // The count is in floats, not bytes.
    void Add(const float* values, int count) { AddBytes(values, size_t(count) * sizeof(float)); }
    void Add(const CSwingChain& chain) {
        for (int32_t n = 0; n < chain.GetNodeCount(); ++n) {
            const CSwingNode& node = chain.GetNode(n);
            // All four elements go in, so the fourth one has to come out the same on every path
            // too, not only x, y and z.
            Add(node.m_position.m_elements, 4);
            Add(node.m_velocity.m_elements, 4);
            AddBytes(&node.m_collided, 1);
            m_collisions += node.m_collided;
        }
        // The profile's stretch goes in once per chain, also where several chains name the same
        // profile.
        Add(&chain.GetProfile()->m_stretch, 1);
    }
    void Add(const CSwingSet& constSet) {
        // The cast only serves to reach the accessors; nothing is written through it. It is well
        // defined because the sets passed in are non-const locals of RunScenario.
        CSwingSet& set = const_cast<CSwingSet&>(constSet);
        // The walk runs through free chains, then group chains, springs and colliders. This order
        // is baked into the fingerprints. Counts are not hashed themselves, so an empty list adds
        // nothing.
        for (int32_t c = 0; c < set.GetChainCount(); ++c) Add(set.GetChain(c));
        for (int32_t g = 0; g < set.GetGroupCount(); ++g)
            for (int32_t c = 0; c < set.GetGroup(g).GetChainCount(); ++c) Add(set.GetGroup(g).GetChain(c));
        for (int32_t s = 0; s < set.GetSpringBoneCount(); ++s) {
            const CSpringBone& spring = set.GetSpringBone(s);
            for (int32_t p = 0; p < spring.GetPointCount(); ++p) {
                Add(spring.GetPoint(p).m_position.m_elements, 4);
                Add(spring.GetPoint(p).m_velocity.m_elements, 4);
            }
        }
        for (int32_t g = 0; g < swingblock::COLLIDER_GROUPS; ++g) {
            // Each collider goes in twice, first as returned with the flag false and then with it
            // true, so a change in either result shows.
            for (int world = 0; world < 2; ++world) {
                for (int32_t i = 0; i < set.GetSphereCount(g); ++i) {
                    const CSwingSphere& sphere = set.GetSpheres(g, world != 0)[i];
                    Add(sphere.m_centre.m_elements, 4);
                    Add(&sphere.m_radius, 1);
                    AddBytes(&sphere.m_horizontal, 1);
                }
                for (int32_t i = 0; i < set.GetCapsuleCount(g); ++i) {
                    const CSwingCapsule& capsule = set.GetCapsules(g, world != 0)[i];
                    Add(capsule.m_a.m_elements, 4);
                    Add(capsule.m_b.m_elements, 4);
                    Add(&capsule.m_radius, 1);
                }
            }
        }
    }
};

// Describes a chain with the same radius on every bone. The profile index stays 0 in all calls
// here, which fits since the scenes that use this helper add a single profile each.
SwingChainDesc Chain(std::vector<std::string> bones, float radius, int32_t subdivisions, bool guard,
                     int32_t profile = 0) {
    SwingChainDesc chain;
    chain.m_profile = profile;
    // Has to come before the move on the next line: afterwards the size of the bones vector can no
    // longer be relied on, and the radii could end up fewer than the bones.
    chain.m_radii.assign(bones.size(), radius);
    chain.m_bones = std::move(bones);
    chain.m_subdivisions = subdivisions;
    chain.m_guard = guard;
    return chain;
}

// Both ends get the same bone and offset, so the description is a point with a radius. The group
// bits are chosen to go with a profile's m_colliderMask, as 0x1, 0x2 and 0x4 under a mask of 0x7.
SwingColliderDesc Sphere(const char* bone, float y, float z, float radius, uint32_t groups, bool horizontal) {
    SwingColliderDesc sphere;
    sphere.m_boneA = sphere.m_boneB = bone;
    sphere.m_offsetA[1] = sphere.m_offsetB[1] = y;
    sphere.m_offsetA[2] = sphere.m_offsetB[2] = z;
    sphere.m_radius = radius;
    sphere.m_groups = groups;
    sphere.m_horizontal = horizontal;
    return sphere;
}

SwingColliderDesc Capsule(const char* boneA, const char* boneB, float radius, uint32_t groups) {
    SwingColliderDesc capsule;
    capsule.m_capsule = true;
    capsule.m_boneA = boneA;
    capsule.m_boneB = boneB;
    // Raises the second end by 1, which gives the capsule some length even when both ends name the
    // same bone. Callers overwrite the offsets where they need another shape.
    capsule.m_offsetB[1] = 1.0f;
    capsule.m_radius = radius;
    capsule.m_groups = groups;
    return capsule;
}

// One scene as plain data. RunScenario takes it by const reference and builds everything afresh
// from it, so the same scenario can be run again and must give the same result.
struct Scenario {
    const char* m_name = "";
    Skeleton m_skeleton;
    SwingBlockDesc m_desc;
    bool m_givePalette = false;    // the caller builds the palette each frame
    bool m_animateHead = false;    // the head's local matrix turns and scales
    bool m_sharedBody = false;     // colliders come from a second set on a body
    bool m_ownWind = false;        // wind and stretch enables on, then the stretch reset
    float m_stageWind[3] = {0.0f, 0.0f, 0.0f};
    // Frames count from 0, so the default of -1 here and in the pause fields matches no frame and
    // switches the event off.
    int m_resetAt = -1;
    int m_pauseFrom = -1, m_pauseTo = -1;
    float m_turnSpeed = 0.05f;     // yaw = sin(frame x speed) x sway
    float m_sway = 1.0f;
    float m_stride = 0.0f;         // forward move per frame
    float m_jumpAt = -1;           // a jump of 400 to the side (the speed cap)
    // The hash recorded for this scene. When it does not match, the test prints the hash it got in
    // hexadecimal, in the form used here.
    uint64_t m_expected = 0;
};

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> out;
    {
        // The bench's head of hair: eight strands of twelve, pull mode 1.
        Scenario s;
        s.m_name = "eight strands of twelve, pull mode 1";
        SwingProfileDesc hair;
        hair.m_pullMode = 1;
        hair.m_colliderMask = 0x3;
        s.m_desc.m_chainProfiles.push_back(hair);
        for (int c = 0; c < 8; ++c) {
            // A full turn split in eight, 45 degrees apart: strand 0 starts at z = 1 and strand 2
            // at x = 1, relative to the head.
            const float angle = float(c) * 6.2831853f / 8.0f;
            // Strand adds the joints to the skeleton and returns their names, which go straight
            // into the chain, so the skeleton and the description cannot disagree on a bone.
            s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("Hair" + std::to_string(c) + "_", "Head", 12,
                                                                  Vector3(std::sin(angle), 0.0f, std::cos(angle)),
                                                                  Vector3(0.0f, -0.5f, 0.0f)),
                                              0.2f, 0, true));
        }
        // The strands' first joints lie at distance 1 from the head, exactly the sphere's radius,
        // so they rest on its surface.
        s.m_desc.m_colliders.push_back(Sphere("Head", 0.0f, 0.0f, 1.0f, 0x1, false));
        SwingColliderDesc body = Capsule("Head", "Head", 1.5f, 0x2);
        // The capsule hangs below the head bone. With the head at height 14.5 at rest it spans 4.5
        // to 12.5, which takes in both the hips at 10 and the spine at 12.
        body.m_offsetA[1] = -10.0f;
        body.m_offsetB[1] = -2.0f;
        s.m_desc.m_colliders.push_back(body);
        s.m_stride = 0.1f;
        s.m_expected = 0x96ba52708376a366ull;
        out.push_back(std::move(s));
    }
    {
        // Pull mode 0, guarded, subdivided, a horizontal sphere and capsules, two passes.
        Scenario s;
        s.m_name = "pull mode 0, subdivisions, horizontal sphere, two passes";
        SwingProfileDesc hair;
        hair.m_pullMode = 0;
        hair.m_colliderMask = 0x7;
        hair.m_collisionPasses = 2;
        hair.m_gainTip = 0.3f;
        hair.m_retentionTip = 0.8f;
        hair.m_damping = 0.9f;
        s.m_desc.m_chainProfiles.push_back(hair);
        // The loop index also serves as the number of subdivisions, so the three strands run with
        // 0, 1 and 2 under one profile. Their first joints lie at x = -0.6, 0 and 0.6.
        for (int c = 0; c < 3; ++c)
            s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("S" + std::to_string(c) + "_", "Head", 5,
                                                                  Vector3(float(c - 1) * 0.6f, 0.0f, -1.0f),
                                                                  Vector3(0.0f, -0.8f, -0.1f)),
                                              0.3f, c, true));
        s.m_desc.m_colliders.push_back(Sphere("Head", 0.0f, 0.0f, 1.2f, 0x1, false));
        s.m_desc.m_colliders.push_back(Sphere("Spine", 0.5f, -0.3f, 1.1f, 0x2, true));
        s.m_desc.m_colliders.push_back(Capsule("Hips", "Spine", 0.9f, 0x4));
        // Shares the group bit 0x4 with the capsule before it, so this group holds more than one
        // capsule.
        s.m_desc.m_colliders.push_back(Capsule("Spine", "Head", 0.7f, 0x4));
        s.m_turnSpeed = 0.11f;
        s.m_sway = 2.5f;
        s.m_stride = 0.3f;
        s.m_expected = 0x8708e6261950c3b4ull;
        out.push_back(std::move(s));
    }
    {
        // Pull mode 2 with a locked axis under a turning, scaled head; the palette given.
        Scenario s;
        s.m_name = "pull mode 2, locked axis, turning head, palette given";
        SwingProfileDesc hair;
        hair.m_pullMode = 2;
        hair.m_colliderMask = 0x1;
        s.m_desc.m_chainProfiles.push_back(hair);
        s.m_desc.m_chains.push_back(
            Chain(s.m_skeleton.Strand("A", "Head", 6, Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, -0.7f, 0.0f)), 0.25f,
                  1, true));
        // The back of the list is still strand A here. Strand B is added afterwards and keeps the
        // default axes, so a locked and an unlocked chain run in the same scene.
        s.m_desc.m_chains.back().m_axis[0] = true;
        s.m_desc.m_chains.back().m_axis[1] = true;
        s.m_desc.m_chains.push_back(
            Chain(s.m_skeleton.Strand("B", "Head", 4, Vector3(0.5f, 0.0f, -1.0f), Vector3(0.1f, -0.7f, 0.0f)), 0.25f,
                  0, false));
        s.m_desc.m_colliders.push_back(Sphere("Spine", 0.0f, -0.5f, 1.0f, 0x1, false));
        s.m_givePalette = true;
        s.m_animateHead = true;
        s.m_turnSpeed = 0.07f;
        s.m_sway = 1.7f;
        s.m_expected = 0x4434d85cff771c3ull;
        out.push_back(std::move(s));
    }
    {
        // Pull mode 3 with the chain's own wind and the stretch ramp, two
        // chains on one profile; reset and pause on the way.
        Scenario s;
        s.m_name = "pull mode 3, own wind, stretch ramp, reset and pause";
        SwingProfileDesc hair;
        hair.m_pullMode = 3;
        hair.m_wind = true;
        hair.m_stretchLimit = 1.6f;
        hair.m_colliderMask = 0x1;
        s.m_desc.m_chainProfiles.push_back(hair);
        for (int c = 0; c < 2; ++c)
            s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("W" + std::to_string(c) + "_", "Head", 7,
                                                                  Vector3(float(c) - 0.5f, 0.0f, -1.0f),
                                                                  Vector3(0.0f, -0.6f, 0.0f)),
                                              0.2f, 1, true));
        s.m_desc.m_colliders.push_back(Capsule("Hips", "Spine", 1.0f, 0x1));
        s.m_ownWind = true;
        s.m_resetAt = 150;
        // Frames 90 to 109 run paused while Update is still called on each of them. The pose reset
        // at 150 comes well after the resume, and the stretch reset at 220 after both.
        s.m_pauseFrom = 90;
        s.m_pauseTo = 110;
        s.m_expected = 0x338eb8ba96c469beull;
        out.push_back(std::move(s));
    }
    {
        // The stage wind blowing through guarded strands, with a jump far to
        // the side that the speed cap holds back.
        Scenario s;
        s.m_name = "stage wind, speed cap";
        SwingProfileDesc hair;
        hair.m_pullMode = 1;
        hair.m_wind = true;
        hair.m_colliderMask = 0x3;
        s.m_desc.m_chainProfiles.push_back(hair);
        // The index is used directly as an angle in radians, so the strands stand about 57 degrees
        // apart and do not close a ring.
        for (int c = 0; c < 4; ++c)
            s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("G" + std::to_string(c) + "_", "Head", 9,
                                                                  Vector3(std::sin(float(c)), 0.2f, std::cos(float(c))),
                                                                  Vector3(0.05f, -0.5f, 0.02f)),
                                              0.15f, 0, true));
        s.m_desc.m_colliders.push_back(Sphere("Head", 0.2f, 0.0f, 0.9f, 0x1, false));
        s.m_desc.m_colliders.push_back(Capsule("Hips", "Head", 1.2f, 0x2));
        s.m_stageWind[0] = 2.0f;
        s.m_stageWind[2] = -1.5f;
        // The figure stands at x = 0 up to frame 199 and at x = 400 from frame 200 to the end,
        // which leaves 100 frames for the strands to follow.
        s.m_jumpAt = 200;
        s.m_expected = 0xfca41203d63f1574ull;
        out.push_back(std::move(s));
    }
    {
        // A skirt: a group of five chains with links, edge wrap and capsules.
        Scenario s;
        s.m_name = "a skirt group with links and edge wrap";
        SwingProfileDesc skirt;
        skirt.m_pullMode = 1;
        skirt.m_colliderMask = 0x1;
        skirt.m_edgeWrap = true;
        skirt.m_linkRoot = 1.2f;
        skirt.m_linkTip = 1.5f;
        skirt.m_collisionPasses = 2;
        s.m_desc.m_groupProfiles.push_back(skirt);
        SwingGroupDesc group;
        for (int c = 0; c < 5; ++c) {
            const float angle = float(c) * 6.2831853f / 5.0f;
            // Subdivisions alternate as 0, 1, 0, 1, 0, so neighbouring chains differ except for
            // the last and the first. Each step leads outwards by 0.2, so the ring widens from a
            // radius of 1.2 at the top to 1.8 at the fourth bone.
            group.m_chains.push_back(Chain(s.m_skeleton.Strand("K" + std::to_string(c) + "_", "Hips", 4,
                                                               Vector3(1.2f * std::sin(angle), 0.0f, 1.2f * std::cos(angle)),
                                                               Vector3(0.2f * std::sin(angle), -1.0f, 0.2f * std::cos(angle))),
                                           0.3f, c % 2, true));
        }
        s.m_desc.m_groups.push_back(group);
        s.m_desc.m_colliders.push_back(Capsule("Hips", "Hips", 1.1f, 0x1));
        // Leans the capsule forward: from 1 above the hips to 3 below and 0.6 ahead. At rest the
        // last bone of chain 0 is at y = -3, z = 1.8, only 1.2 from the lower end, which is less
        // than the two radii 1.1 and 0.3 together.
        s.m_desc.m_colliders.back().m_offsetA[1] = -3.0f;
        s.m_desc.m_colliders.back().m_offsetA[2] = 0.6f;
        s.m_sway = 2.0f;
        s.m_turnSpeed = 0.09f;
        s.m_stride = 0.5f;
        s.m_expected = 0x3f922d2efa2fbdfdull;
        out.push_back(std::move(s));
    }
    {
        // Spring bones with varying stiffness and damping beside a strand.
        Scenario s;
        s.m_name = "spring bones beside a strand";
        SwingSpringDesc spring;
        spring.m_stiffness = 0.3f;
        spring.m_stiffnessVariation = 0.2f;
        spring.m_damping = 0.6f;
        spring.m_dampingVariation = 0.1f;
        // Pouch is one of the skeleton's four basic joints, so the spring needs no strand of its
        // own.
        spring.m_bones = {"Pouch"};
        spring.m_scale[1] = 1.2f;
        s.m_desc.m_springs.push_back(spring);
        SwingProfileDesc hair;
        hair.m_pullMode = 0;
        s.m_desc.m_chainProfiles.push_back(hair);
        s.m_desc.m_chains.push_back(
            Chain(s.m_skeleton.Strand("P", "Head", 5, Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, -0.6f, 0.0f)), 0.2f, 0,
                  true));
        s.m_animateHead = true;
        s.m_stride = 0.2f;
        s.m_expected = 0xf710a3caacfaa7dcull;
        out.push_back(std::move(s));
    }
    {
        // Hair whose colliders come from a body set.
        Scenario s;
        s.m_name = "colliders shared from a body";
        SwingProfileDesc hair;
        hair.m_pullMode = 1;
        hair.m_colliderMask = 0x3;
        s.m_desc.m_chainProfiles.push_back(hair);
        for (int c = 0; c < 3; ++c)
            s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("H" + std::to_string(c) + "_", "Head", 8,
                                                                  Vector3(float(c - 1) * 0.4f, 0.3f, -0.9f),
                                                                  Vector3(0.0f, -0.55f, -0.05f)),
                                              0.25f, 0, true));
        // The description has no colliders itself. The profile's mask 0x3 covers the groups 0x1
        // and 0x2 of the sphere and the capsule that RunScenario puts on the body.
        s.m_sharedBody = true;
        s.m_sway = 2.2f;
        s.m_stride = 0.2f;
        s.m_expected = 0x232f6b5af0fe6e7cull;
        out.push_back(std::move(s));
    }
    {
        // The sample heroine's swing on her skeleton's names.
        Scenario s;
        s.m_name = "the sample heroine";
        s.m_desc = MakeSampleHeroineSwingDesc();
        auto add = [&s](const std::string& name, const std::string& parent, Vector3 t) {
            // A name that is already there keeps its joint. The parent has to be added before the
            // child, or Find gives -1 and the child becomes a root.
            if (s.m_skeleton.Find(name) < 0) s.m_skeleton.m_joints.push_back({name, s.m_skeleton.Find(parent), t});
        };
        for (int c = 0; c < 4; ++c) {
            // The first bone of each side hangs from the head and the others from the one before,
            // so HairL2 has the parent HairL1.
            add("HairL" + std::to_string(c), c == 0 ? "Head" : "HairL" + std::to_string(c - 1),
                c == 0 ? Vector3(-0.4f, 0.2f, -0.8f) : Vector3(0.0f, -0.6f, 0.0f));
            add("HairR" + std::to_string(c), c == 0 ? "Head" : "HairR" + std::to_string(c - 1),
                c == 0 ? Vector3(0.4f, 0.2f, -0.8f) : Vector3(0.0f, -0.6f, 0.0f));
        }
        for (int k = 0; k < 4; ++k) {
            const float angle = float(k) * 1.5707963f;
            for (int b = 0; b < 3; ++b)
                add("Skirt" + std::to_string(k) + "_" + std::to_string(b),
                    b == 0 ? std::string("Hips") : "Skirt" + std::to_string(k) + "_" + std::to_string(b - 1),
                    b == 0 ? Vector3(std::sin(angle), -0.2f, std::cos(angle)) : Vector3(0.1f * std::sin(angle), -0.8f, 0.1f * std::cos(angle)));
        }
        s.m_sway = 1.5f;
        s.m_stride = 0.4f;
        // Besides the wind this switches the stretch on, and brings the stretch reset at frame
        // 220.
        s.m_ownWind = true;
        s.m_expected = 0x87cdfd3b6b0d0b1cull;
        out.push_back(std::move(s));
    }
    {
        // Six strands side by side with lanes to spare: one skips a joint
        // (its bone's parent is no bone of the strand), one has a bone whose
        // parent is the strand's bone two before, and two more strands hang
        // from bones of the first six, so a strand's palette entries are
        // read by its own later bones and by other strands. A shorter strand
        // steps alone beside the last two.
        Scenario s;
        s.m_name = "strands on strands, six side by side";
        SwingProfileDesc hair;
        hair.m_pullMode = 1;
        hair.m_colliderMask = 0x3;
        s.m_desc.m_chainProfiles.push_back(hair);
        std::vector<std::vector<std::string>> strands;
        for (int c = 0; c < 4; ++c) {
            const float angle = float(c) * 1.5707963f;
            // The sideways step grows with the index: T0 hangs straight down, while T3 drifts by
            // 0.15 per joint.
            strands.push_back(s.m_skeleton.Strand("T" + std::to_string(c) + "_", "Head", 5,
                                                  Vector3(std::sin(angle), 0.0f, std::cos(angle)),
                                                  Vector3(0.05f * float(c), -0.5f, 0.0f)));
        }
        auto add = [&s](const std::string& name, const std::string& parent, Vector3 t) {
            s.m_skeleton.m_joints.push_back({name, s.m_skeleton.Find(parent), t});
        };
        // U0 U1 U2 U3 U4 with a joint between U1 and U2 that is no bone of the strand.
        add("U0", "Head", Vector3(0.7f, 0.0f, 0.7f));
        add("U1", "U0", Vector3(0.0f, -0.5f, 0.1f));
        // The extra joint halves the way from U1 to U2: two steps of 0.25 keep the usual spacing
        // of 0.5, but U2's parent is now a joint the chain does not list.
        add("U1a", "U1", Vector3(0.0f, -0.25f, 0.0f));
        add("U2", "U1a", Vector3(0.0f, -0.25f, 0.0f));
        add("U3", "U2", Vector3(0.0f, -0.5f, 0.0f));
        add("U4", "U3", Vector3(0.0f, -0.5f, 0.0f));
        strands.push_back({"U0", "U1", "U2", "U3", "U4"});
        // V0 V1 V2 V3 V4 with V3 hanging from V1.
        add("V0", "Head", Vector3(-0.7f, 0.0f, -0.7f));
        add("V1", "V0", Vector3(0.0f, -0.5f, 0.0f));
        add("V2", "V1", Vector3(0.0f, -0.5f, 0.0f));
        // V2 and V3 both hang from V1. V3 rests 0.4 below V2 and 0.1 to the side, so the strand
        // still reads as a line although its parents branch.
        add("V3", "V1", Vector3(0.1f, -0.9f, 0.0f));
        add("V4", "V3", Vector3(0.0f, -0.5f, 0.0f));
        strands.push_back({"V0", "V1", "V2", "V3", "V4"});
        // Hanging from T0's third bone and from V's last.
        strands.push_back(s.m_skeleton.Strand("W", "T0_2", 5, Vector3(0.3f, 0.0f, 0.0f), Vector3(0.0f, -0.4f, 0.0f)));
        strands.push_back(s.m_skeleton.Strand("X", "V4", 5, Vector3(0.0f, 0.0f, 0.3f), Vector3(0.0f, -0.4f, 0.0f)));
        // The order matters: W and X come last in the list, after the strands T0 and V that they
        // hang from.
        for (const std::vector<std::string>& strand : strands) s.m_desc.m_chains.push_back(Chain(strand, 0.2f, 0, true));
        s.m_desc.m_chains.push_back(Chain(s.m_skeleton.Strand("Z", "Head", 3, Vector3(0.0f, 0.5f, -1.0f),
                                                              Vector3(0.0f, -0.5f, 0.0f)),
                                          0.2f, 0, true));
        s.m_desc.m_colliders.push_back(Sphere("Head", 0.0f, 0.0f, 1.0f, 0x1, false));
        SwingColliderDesc body = Capsule("Head", "Head", 1.5f, 0x2);
        body.m_offsetA[1] = -10.0f;
        body.m_offsetB[1] = -2.0f;
        s.m_desc.m_colliders.push_back(body);
        s.m_turnSpeed = 0.09f;
        s.m_sway = 2.0f;
        s.m_stride = 0.2f;
        s.m_expected = 0x550620d239c7614ull;
        out.push_back(std::move(s));
    }
    return out;
}

// Plays a scene from a fresh start and returns the fingerprint of all its frames. Wind, random
// seed and lane width live outside the sets: the first two are set here on every run, while the
// lane width is left to the calling test.
Fingerprint RunScenario(const Scenario& s) {
    Skeleton bodySkeleton;
    // Declared before the sets, as are the blocks, so the sets are destroyed first and do not
    // outlive the figures they were loaded on. The body is built even for scenes that do not share
    // its colliders.
    Figure figure(s.m_skeleton), body(bodySkeleton);
    const std::vector<uint8_t> block = WriteSwingBlock(s.m_desc);
    SwingBlockDesc bodyDesc;
    bodyDesc.m_colliders.push_back(Sphere("Head", 0.1f, 0.0f, 1.1f, 0x1, false));
    bodyDesc.m_colliders.push_back(Capsule("Hips", "Spine", 1.0f, 0x2));
    const std::vector<uint8_t> bodyBlock = WriteSwingBlock(bodyDesc);
    CSwingSet set, bodySet;
    set.Load(figure.Instance(), figure.Instance(), block.data(), uint32_t(block.size()));
    bodySet.Load(body.Instance(), body.Instance(), bodyBlock.data(), uint32_t(bodyBlock.size()));
    EXPECT_TRUE(set.IsReady() && bodySet.IsReady());
    // EXPECT_TRUE records a failure but carries on, so this return is what keeps a set that did
    // not load from being stepped. The empty fingerprint has no collisions.
    if (!set.IsReady() || !bodySet.IsReady()) return {};
    bodySet.ShareColliders(nullptr);
    bodySet.Resume();
    set.ShareColliders(s.m_sharedBody ? &bodySet : nullptr);
    set.Resume();
    // Set even when the scene has no wind, because the value is held outside the set and would
    // otherwise carry over from the scene before.
    TFieldManager::SetWind(s.m_stageWind[0], s.m_stageWind[1], s.m_stageWind[2]);
    // The same seed on every run, so random numbers drawn from here on repeat and a second run can
    // be compared bit by bit.
    platform::win32::srand(59);
    if (s.m_ownWind) {
        set.SetWindEnable(true);
        set.SetStretchEnable(true);
    }
    const uint32_t joints = uint32_t(s.m_skeleton.m_joints.size());
    const int32_t head = s.m_skeleton.Find("Head");
    std::vector<Matrix4> palette(joints);
    Fingerprint print;
    for (int frame = 0; frame < 300; ++frame) {
        // Events come before the frame's update, so a reset or pause already affects the frame it
        // is named for.
        if (frame == s.m_resetAt) set.ResetPose();
        if (frame == s.m_pauseFrom) set.Pause();
        if (frame == s.m_pauseTo) set.Resume();
        if (s.m_ownWind && frame == 220) set.ResetStretch();
        // Replaces the head's whole local matrix, so the translation has to repeat the skeleton's
        // 2.5. The scale acts first, then the turns about x and z, then the move. The scale is
        // uneven, so the strands below get more than a plain rotation.
        if (s.m_animateHead)
            figure.Instance()->m_currentPose[uint32_t(head)] =
                Matrix4::translation(Vector3(0.0f, 2.5f, 0.0f)) * Matrix4::rotationZ(0.4f * std::sin(float(frame) * 0.13f)) *
                Matrix4::rotationX(0.3f * std::cos(float(frame) * 0.07f)) *
                Matrix4::scale(Vector3(1.0f + 0.2f * std::sin(float(frame) * 0.05f), 1.0f, 1.1f));
        const float side = s.m_jumpAt >= 0 && float(frame) >= s.m_jumpAt ? 400.0f : 0.0f;
        const float position[4] = {side, 0.0f, s.m_stride * float(frame), 1.0f};
        // The second element carries the yaw. It starts at 0, and with the default speed of 0.05
        // it first peaks around frame 31, at the value of the sway.
        const float rotation[4] = {0.0f, s.m_sway * std::sin(float(frame) * s.m_turnSpeed), 0.0f, 0.0f};
        // The body goes first, so the hair meets the colliders of this frame and not those of the
        // last one.
        if (s.m_sharedBody) bodySet.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
        if (s.m_givePalette) {
            for (uint32_t j = 0; j < joints; ++j) {
                const Matrix4 local = figure.Instance()->m_currentPose[j];
                const int32_t parent = s.m_skeleton.m_joints[j].m_parent;
                // The parent's entry is already done because parents come first in the list. The
                // local matrices are those left by the previous frame's update, apart from the
                // head's, which was just set.
                palette[j] = parent >= 0 ? palette[size_t(parent)] * local : local;
            }
            // The root matrix is turned by 0.2 and is not part of the palette, so a step that
            // drops it or applies it twice changes the fingerprint.
            set.Update(Matrix4::rotationY(0.2f), position, rotation, palette.data(), nullptr);
            // Hashed after the update, so what the update writes into the caller's palette counts
            // as well.
            for (const Matrix4& m : palette) print.Add(m.m_elements, 16);
        } else {
            set.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
        }
        print.Add(set);
        if (s.m_sharedBody) print.Add(bodySet);
        // Takes in every joint, not only those of the strands, so a write to the wrong bone shows
        // too.
        for (uint32_t j = 0; j < joints; ++j) print.Add(figure.Instance()->m_currentPose[j].m_elements, 16);
    }
    return print;
}

class SwingRecords : public ::testing::Test {
protected:
    void SetUp() override {
        modeltest::StartModelEngine();
        ResetStageFieldParams();
    }
    void TearDown() override {
        ResetStageFieldParams();
        // Lane width and the AVX-512 switch are static and outlast a test. Putting them back here,
        // which also happens after a failed ASSERT, lets the next test start from the defaults
        // that LaneWidthsAreThoseTheProcessorHas expects.
        CSwingChain::SetLaneWidth(CSwingChain::GetWidestLanes());
        CSwingChain::SetAvx512Lanes(true);
    }
};

TEST_F(SwingRecords, ThreeHundredFramesOfEveryScenarioKeepTheirFingerprint) {
    for (const Scenario& s : Scenarios()) {
        const Fingerprint first = RunScenario(s);
        EXPECT_EQ(first.m_hash, s.m_expected) << s.m_name << ": 0x" << std::hex << first.m_hash;
        // Tells two kinds of failure apart: if only the check above fails, the step gives a
        // different but repeatable result; if this one fails, something carries over from one run
        // to the next.
        EXPECT_EQ(RunScenario(s).m_hash, first.m_hash) << s.m_name << ": a second run differs";
        // Every scene pushes nodes (guards or colliders) in some frames.
        EXPECT_GT(first.m_collisions, 0) << s.m_name;
    }
}

// Chains one by one, four side by side, and eight side by side where the
// processor has AVX, and again by AVX-512 where it has that: the same bits
// in every scene.
TEST_F(SwingRecords, EveryLaneWidthGivesTheSameFingerprints) {
    struct Path {
        int32_t m_width;
        bool m_avx512;
    };
    std::vector<Path> paths = {{1, false}, {4, false}};
    if (CSwingChain::GetWidestLanes() == 8) paths.push_back({8, false});
    if (CSwingChain::HasAvx512Lanes()) paths.push_back({8, true});
    for (const Path& path : paths) {
        // The setter returns the width now in force. Without this check a width that was refused
        // would fall back to another, and the loop would test that one again under the wrong name.
        ASSERT_EQ(CSwingChain::SetLaneWidth(path.m_width), path.m_width);
        ASSERT_EQ(CSwingChain::SetAvx512Lanes(path.m_avx512), path.m_avx512);
        // Each path is held against the recorded values and not merely against the other paths, so
        // an error common to all widths is still found.
        for (const Scenario& s : Scenarios()) {
            const uint64_t hash = RunScenario(s).m_hash;
            EXPECT_EQ(hash, s.m_expected) << s.m_name << ", width " << path.m_width
                                          << (path.m_avx512 ? " (AVX-512)" : "") << ": 0x" << std::hex << hash;
        }
    }
    // The skips come after the loop, so the paths the processor does have are already checked.
    // GTEST_SKIP leaves the test, so at most one of the two messages appears.
    if (CSwingChain::GetWidestLanes() != 8) GTEST_SKIP() << "no AVX: eight lanes not checked";
    if (!CSwingChain::HasAvx512Lanes()) GTEST_SKIP() << "no AVX-512: its eight lanes not checked";
}

TEST_F(SwingRecords, LaneWidthsAreThoseTheProcessorHas) {
    const int32_t widest = CSwingChain::GetWidestLanes();
    EXPECT_TRUE(widest == 4 || widest == 8);
    EXPECT_EQ(CSwingChain::GetLaneWidth(), widest) << "the widest by default";
    EXPECT_EQ(CSwingChain::SetLaneWidth(1), 1);
    // A width that is not offered falls to the next lower one: 3 gives 1, and 16 gives the widest,
    // 4 or 8.
    EXPECT_EQ(CSwingChain::SetLaneWidth(3), 1);
    EXPECT_EQ(CSwingChain::SetLaneWidth(4), 4);
    EXPECT_EQ(CSwingChain::SetLaneWidth(16), widest);
    EXPECT_EQ(CSwingChain::GetLaneWidth(), widest);
    // AVX-512 only where the processor has it, and then by default.
    EXPECT_TRUE(!CSwingChain::HasAvx512Lanes() || widest == 8);
    EXPECT_EQ(CSwingChain::GetAvx512Lanes(), CSwingChain::HasAvx512Lanes());
    EXPECT_FALSE(CSwingChain::SetAvx512Lanes(false));
    EXPECT_FALSE(CSwingChain::GetAvx512Lanes());
    // Asking for AVX-512 where it is missing leaves it off and returns false, which is why
    // TearDown can pass true on any processor.
    EXPECT_EQ(CSwingChain::SetAvx512Lanes(true), CSwingChain::HasAvx512Lanes());
}

}  // namespace
