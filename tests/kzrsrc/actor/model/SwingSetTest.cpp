// The swing set over a mesh's skeleton: what Load builds from the block
// (empty sections, missing bone names, subdivisions, one-bone chains), the
// update writing bones back, colliders placed and shared between sets, masks
// that keep a chain from a collider group, groups that ignore the actor's
// movement, and the model's switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "ModelTestSupport.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SpringBone.h"
#include "SwingBlockWriter.h"
#include "SwingChainGroup.h"
#include "SwingSet.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// One row of a test skeleton: a joint's name, its parent's index and its translation relative to
// that parent. A parent must come before its children, because the tests compose palettes in one
// forward pass that reads the parent's finished entry; -1 marks a root.
struct FigureJoint {
    const char* m_name;
    int32_t m_parent;
    Vector3 m_translation;
};

// Hips at (0, 10, 0), spine and head above; a strand of three hair bones
// behind the head; three skirt strands of two bones under the hips.
const std::vector<FigureJoint>& FigureJoints() {
    // The tests name joints by their row here: 2 is the head, 3 to 5 the hair, 6 to 11 the skirt.
    // Inserting or moving a row breaks those numbers as well as the parent indices. Summed along
    // the parents, the head stands at (0, 14, 0) and Hair0, Hair1 and Hair2 at y 14, 13 and 12
    // with z -1.
    static const std::vector<FigureJoint> joints = {
        {"Hips", -1, Vector3(0.0f, 10.0f, 0.0f)},   {"Spine", 0, Vector3(0.0f, 2.0f, 0.0f)},
        {"Head", 1, Vector3(0.0f, 2.0f, 0.0f)},     {"Hair0", 2, Vector3(0.0f, 0.0f, -1.0f)},
        {"Hair1", 3, Vector3(0.0f, -1.0f, 0.0f)},   {"Hair2", 4, Vector3(0.0f, -1.0f, 0.0f)},
        {"Skirt0_0", 0, Vector3(-1.0f, 0.0f, 0.0f)}, {"Skirt0_1", 6, Vector3(0.0f, -1.0f, 0.0f)},
        {"Skirt1_0", 0, Vector3(0.0f, 0.0f, 1.0f)},  {"Skirt1_1", 8, Vector3(0.0f, -1.0f, 0.0f)},
        {"Skirt2_0", 0, Vector3(1.0f, 0.0f, 0.0f)},  {"Skirt2_1", 10, Vector3(0.0f, -1.0f, 0.0f)},
    };
    return joints;
}

// Owns a mesh filled from the joint rows and an instance made over it. The instance's current pose
// is where a swing set writes its bones, so sets given the same figure write to the same pose.
class SwingFigure {
public:
    SwingFigure() : SwingFigure(FigureJoints()) {}
    explicit SwingFigure(const std::vector<FigureJoint>& joints) {
        const uint32_t n = uint32_t(joints.size());
        EXPECT_EQ(m_mesh.m_defaultPose.resize(n), Zodiv::PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixParents.resize(n), Zodiv::PE_NOERR);
        EXPECT_EQ(m_mesh.m_matrixNames.resize(n), Zodiv::PE_NOERR);
        for (uint32_t i = 0; i < n; ++i) {
            m_mesh.m_defaultPose[i] = Matrix4::translation(joints[i].m_translation);
            m_mesh.m_matrixParents[i] = joints[i].m_parent;
            EXPECT_EQ(m_mesh.m_matrixNames[i].assign(joints[i].m_name), Zodiv::PE_NOERR);
        }
        // Made last, once the pose, parents and names are filled in, since it is built from the
        // mesh as it stands.
        m_instance = std::make_unique<Zodiv::PRendering::PMeshInstance>(&m_mesh);
    }
    ~SwingFigure() {
        // The instance was given the mesh's address, so it goes before the mesh is cleared. Member
        // order alone would not do: members are destroyed after this body, when the mesh would
        // already be empty.
        m_instance.reset();
        m_mesh.clear();
    }
    Zodiv::PRendering::PMeshInstance* Instance() { return m_instance.get(); }
    // A mesh whose parent list stops short of its pose: joints past it have
    // no palette entry.
    void CutParents(uint32_t count) { EXPECT_EQ(m_mesh.m_matrixParents.resize(count), Zodiv::PE_NOERR); }
    // Returns a copy of the joint's matrix relative to its parent, so a value read before an
    // update can be kept and compared afterwards.
    Matrix4 Local(int32_t joint) { return m_instance->m_currentPose[uint32_t(joint)]; }

private:
    Zodiv::PGeometry::PMesh m_mesh;
    std::unique_ptr<Zodiv::PRendering::PMeshInstance> m_instance;
};

class SwingSets : public ::testing::Test {
protected:
    void SetUp() override { modeltest::StartModelEngine(); }

    // Describes one strand with a radius of 0.3 for each bone and the guard off. The radii are
    // counted from chain.m_bones, because the parameter has already been moved from by then.
    static SwingChainDesc Hair(std::vector<std::string> bones, int32_t subdivisions = 0) {
        SwingChainDesc chain;
        chain.m_bones = std::move(bones);
        chain.m_radii.assign(chain.m_bones.size(), 0.3f);
        chain.m_subdivisions = subdivisions;
        chain.m_guard = false;
        return chain;
    }
    // Bit g of the mask lets a chain meet collider group g: 0x1 is group 0, 0x2 is group 1, and 0
    // meets nothing. Tests that need another pull mode overwrite the 3 after calling this.
    static SwingProfileDesc Hanging(int32_t mask) {
        SwingProfileDesc profile;
        profile.m_pullMode = 3;
        profile.m_colliderMask = mask;
        return profile;
    }
    // Writes the description out as a block and loads it, with the figure's one instance passed
    // for both instance arguments. It does not check the outcome; callers ask IsReady.
    void LoadInto(CSwingSet& set, SwingFigure& figure, const SwingBlockDesc& desc) {
        m_blocks.push_back(WriteSwingBlock(desc));
        set.Load(figure.Instance(), figure.Instance(), m_blocks.back().data(), uint32_t(m_blocks.back().size()));
    }
    // Steps the set with the same placement in each frame, so a changed yaw or position is a jump
    // in the first frame and a standstill after it. The null palette makes the set work out its
    // own.
    static void Run(CSwingSet& set, int frames, float yaw = 0.0f, Vector3 at = Vector3(0.0f)) {
        const float position[4] = {at.getX(), at.getY(), at.getZ(), 1.0f};
        const float rotation[4] = {0.0f, yaw, 0.0f, 0.0f};
        for (int i = 0; i < frames; ++i) set.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
    }

    // Keeps the loaded bytes alive until the fixture goes, which is after the sets local to a
    // test. Loading another block may move the inner vectors, but a moved vector keeps its buffer,
    // so data pointers handed out earlier stay valid.
    std::vector<std::vector<uint8_t>> m_blocks;
};

TEST_F(SwingSets, LoadBuildsWhatTheBlockDescribes) {
    struct Case {
        const char* what;
        std::vector<std::string> bones;
        int32_t subdivisions;
        // With s subdivisions, each pair of neighbouring bones gives s + 1 nodes and the last bone
        // one more. Two bones asked for 6 are built with 4, so 1 * 5 + 1 = 6 nodes, the first five
        // carrying bone 3 and the last bone 4. A single bone has no pair and gives 0.
        int32_t nodes;
        std::vector<int32_t> nodeBones;
    } cases[] = {
        {"three bones", {"Hair0", "Hair1", "Hair2"}, 0, 3, {3, 4, 5}},
        {"a missing name takes the bone found before it", {"Hair0", "Wig", "Hair2"}, 0, 3, {3, 3, 5}},
        {"missing before any found name is bone 0", {"Wig", "Hair1"}, 0, 2, {0, 4}},
        {"subdivisions 6 are built as 4", {"Hair0", "Hair1"}, 6, 6, {3, 3, 3, 3, 3, 4}},
        {"one bone is no chain", {"Hair0"}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SwingFigure figure;
        SwingBlockDesc desc;
        desc.m_chainProfiles.push_back(Hanging(0));
        desc.m_chains.push_back(Hair(c.bones, c.subdivisions));
        CSwingSet set;
        LoadInto(set, figure, desc);
        ASSERT_TRUE(set.IsReady()) << c.what;
        ASSERT_EQ(set.GetChainCount(), 1) << c.what;
        CSwingChain& chain = set.GetChain(0);
        ASSERT_EQ(chain.GetNodeCount(), c.nodes) << c.what;
        for (int32_t j = 0; j < c.nodes; ++j) EXPECT_EQ(chain.GetNode(j).m_bone, c.nodeBones[size_t(j)]) << c.what << " node " << j;
        // The chain is still counted and the set is still ready, so a chain without nodes has to
        // get through sharing, resuming and updating too.
        if (c.nodes == 0) {
            // Never moves: the pose stays the bind pose whatever the set does.
            set.ShareColliders(nullptr);
            set.Resume();
            Run(set, 5, 1.0f);
            for (int32_t joint = 0; joint < 6; ++joint)
                EXPECT_EQ(figure.Local(joint).getTranslation().getY(), FigureJoints()[size_t(joint)].m_translation.getY());
        }
    }

    // A block with nothing in it must still load as ready and accept the same calls. The
    // comparison with the bind pose is exact, with no tolerance, because no part exists that could
    // write a bone.
    SwingFigure figure;
    CSwingSet empty;
    LoadInto(empty, figure, SwingBlockDesc());
    ASSERT_TRUE(empty.IsReady()) << "all sections empty";
    EXPECT_EQ(empty.GetChainCount() + empty.GetSpringBoneCount() + empty.GetGroupCount(), 0);
    empty.ShareColliders(nullptr);
    empty.Resume();
    Run(empty, 3);
    for (int32_t joint = 0; joint < 12; ++joint)
        EXPECT_EQ(length(figure.Local(joint).getTranslation() - FigureJoints()[size_t(joint)].m_translation), 0.0f);
}

TEST_F(SwingSets, UpdateSwingsTheHairAndWritesItsBones) {
    SwingFigure figure;
    SwingBlockDesc desc;
    desc.m_chainProfiles.push_back(Hanging(0));
    desc.m_chainProfiles.back().m_pullMode = 0;
    desc.m_chains.push_back(Hair({"Hair0", "Hair1", "Hair2"}));
    CSwingSet set;
    LoadInto(set, figure, desc);
    ASSERT_TRUE(set.IsReady());
    Run(set, 3);
    EXPECT_EQ(set.GetChain(0).GetState(), CSwingChain::STATE_READY) << "nothing runs before the model resumes it";
    // The order the tests follow is Load, ShareColliders, Resume, then Update. A null argument
    // selects the set's own colliders. Until Resume the chain stays in STATE_READY and updates do
    // not start it, as the three frames above show.
    set.ShareColliders(nullptr);
    set.Resume();
    Run(set, 60);
    // At rest the strand keeps its bind pose: the bones' local matrices are
    // their bind translations again.
    EXPECT_NEAR(length(figure.Local(4).getTranslation() - Vector3(0.0f, -1.0f, 0.0f)), 0.0f, 1e-3f);
    // A turn of the actor swings the strand; its bones leave the bind pose
    // for a while and come back.
    Run(set, 1, 1.5f);
    Run(set, 3, 1.5f);
    const Vector3 swung = figure.Local(5).getTranslation();
    // Adds two departures from the bind pose: how far Hair1's y axis has tilted, and how far
    // Hair2's local translation has shifted. Either one is enough, so the check does not depend on
    // how the swing is split between rotation and translation.
    EXPECT_GT(length(figure.Local(4).getUpper3x3().getCol1() - Vector3(0.0f, 1.0f, 0.0f)) +
                  length(swung - Vector3(0.0f, -1.0f, 0.0f)),
              1e-3f);
    // The yaw is held, so the strand settles at the new heading. Local matrices are relative to
    // the parent bone and do not contain the actor's turn, which is why the expected value is
    // again the plain bind translation.
    Run(set, 300, 1.5f);
    EXPECT_NEAR(length(figure.Local(5).getTranslation() - Vector3(0.0f, -1.0f, 0.0f)), 0.0f, 1e-2f);
}

TEST_F(SwingSets, WrittenLocalMatricesComposeToThePalette) {
    // Whatever the head's pose (rotated and unevenly scaled too) and with a
    // bone name repeated by a missing one, a written bone's local matrix
    // is its parent's palette matrix inverted times its own.
    struct Case {
        const char* name;
        std::vector<std::string> bones;
        Matrix4 head;
    };
    const Matrix4 plain = Matrix4::translation(Vector3(0.0f, 2.0f, 0.0f));
    // The scale applies first, then the rotation, then the translation, and the bones below
    // inherit the result. Their palette matrices are no longer pure rotations, so an inverse taken
    // by transposing the upper 3x3 would pass the plain case and fail this one.
    const Matrix4 scaled = plain * Matrix4::rotationZ(0.4f) * Matrix4::scale(Vector3(1.5f, 0.6f, 1.2f));
    const std::vector<Case> cases = {
        {"plain head", {"Hair0", "Hair1", "Hair2"}, plain},
        {"scaled head", {"Hair0", "Hair1", "Hair2"}, scaled},
        {"a missing bone repeats Hair1", {"Hair0", "Hair1", "Missing", "Hair2"}, scaled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwingFigure figure;
        SwingBlockDesc desc;
        desc.m_chainProfiles.push_back(Hanging(0));
        desc.m_chainProfiles.back().m_pullMode = 1;
        desc.m_chains.push_back(Hair(c.bones));
        desc.m_chains.back().m_guard = true;
        CSwingSet set;
        LoadInto(set, figure, desc);
        ASSERT_TRUE(set.IsReady());
        set.ShareColliders(nullptr);
        set.Resume();
        // Changed after Load and Resume, so the chain first meets the altered head in the first
        // update.
        figure.Instance()->m_currentPose[2] = c.head;
        const std::vector<FigureJoint>& joints = FigureJoints();
        std::vector<Matrix4> palette(joints.size());
        for (int frame = 0; frame < 20; ++frame) {
            // Rebuilt each frame from the local matrices the previous update wrote. The hips'
            // entry has no actor transform in it, so the palette is in model space; position and
            // rotation reach the set separately.
            for (size_t j = 0; j < joints.size(); ++j) {
                const Matrix4 local = figure.Local(int32_t(j));
                palette[j] = joints[j].m_parent >= 0 ? palette[size_t(joints[j].m_parent)] * local : local;
            }
            const float position[4] = {3.0f, 0.0f, 1.0f, 1.0f};
            const float rotation[4] = {0.1f, 0.3f * float(frame), 0.0f, 0.0f};
            // The palette goes in and comes out: the set reads the joints from it and must put the
            // swung bones' matrices back, since the checks below compare its entries with the
            // freshly written local matrices.
            set.Update(Matrix4::rotationY(0.2f), position, rotation, palette.data(), nullptr);
            // Both joints have a strand bone as parent, so the product needs the parent's entry as
            // it stands after this update, not the one composed before it.
            for (int32_t joint : {4, 5}) {
                const Matrix4 composed = palette[size_t(joints[size_t(joint)].m_parent)] * figure.Local(joint);
                for (int k = 0; k < 16; ++k)
                    EXPECT_NEAR(composed.m_elements[k], palette[size_t(joint)].m_elements[k], 1e-4f)
                        << "joint " << joint << " frame " << frame << " element " << k;
            }
        }
        // (0, -2, -1) is Hair2's bind place seen from the head: Hair0's (0, 0, -1) plus two steps
        // of (0, -1, 0). The w of 1 brings in the head's translation. Without this check, a strand
        // that never moved would pass the comparisons above.
        EXPECT_GT(length(palette[5].getTranslation() - (palette[2] * Vector4(0.0f, -2.0f, -1.0f, 1.0f)).getXYZ()), 1e-3f)
            << "the strand swung away from its bind pose";
    }
}

TEST_F(SwingSets, APaletteOfItsOwnMovesTheSetAsTheFullPaletteGiven) {
    // A strand hanging from another strand's bone and a collider on a joint
    // under a strand: the set's own palette must hold what they read.
    const std::vector<FigureJoint> joints = {
        {"Hips", -1, Vector3(0.0f, 10.0f, 0.0f)}, {"Head", 0, Vector3(0.0f, 4.0f, 0.0f)},
        {"A0", 1, Vector3(0.0f, 0.0f, -1.0f)},    {"A1", 2, Vector3(0.0f, -1.0f, 0.0f)},
        {"A2", 3, Vector3(0.0f, -1.0f, 0.0f)},    {"B0", 3, Vector3(0.5f, 0.0f, 0.0f)},
        {"B1", 5, Vector3(0.0f, -1.0f, 0.0f)},    {"B2", 6, Vector3(0.0f, -1.0f, 0.0f)},
        {"Tag", 4, Vector3(0.0f, -0.5f, 0.5f)},
    };
    SwingBlockDesc desc;
    desc.m_chainProfiles.push_back(Hanging(0x1));
    desc.m_chainProfiles.back().m_pullMode = 1;
    desc.m_chains.push_back(Hair({"A0", "A1", "A2"}));
    // B0 hangs from A1, a bone of the first strand, so this chain depends on what the first one
    // has just written. One subdivision over three bones gives 2 * 2 + 1 = 5 nodes, and node 4 is
    // the last, on B2.
    desc.m_chains.push_back(Hair({"B0", "B1", "B2"}, 1));
    SwingColliderDesc tag;
    // Tag is a child of A2, the first strand's tip, but belongs to no chain. Its matrix follows
    // the strand only if the palette is carried on past the swung bones.
    tag.m_boneA = tag.m_boneB = "Tag";
    tag.m_radius = 0.6f;
    desc.m_colliders.push_back(tag);
    // Each set needs a figure of its own, because it writes bones into the instance. Sharing one
    // would let the second set start from the first one's results.
    SwingFigure own(joints), given(joints);
    CSwingSet ownSet, givenSet;
    LoadInto(ownSet, own, desc);
    LoadInto(givenSet, given, desc);
    for (CSwingSet* set : {&ownSet, &givenSet}) {
        ASSERT_TRUE(set->IsReady());
        set->ShareColliders(nullptr);
        set->Resume();
    }
    std::vector<Matrix4> palette(joints.size());
    // The placement changes in every frame, up to x 7.8 and yaw 9.75, so the strands keep being
    // driven and a difference between the two palettes has 40 frames to build up.
    for (int frame = 0; frame < 40; ++frame) {
        const float position[4] = {0.2f * float(frame), 0.0f, 0.0f, 1.0f};
        const float rotation[4] = {0.0f, 0.25f * float(frame), 0.0f, 0.0f};
        ownSet.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
        // Composed from the given figure's local matrices before its update, the same state the
        // other set starts the frame from. The comparisons below are exact, so both palettes have
        // to agree to the last bit, not just within rounding.
        for (size_t j = 0; j < joints.size(); ++j) {
            const Matrix4 local = given.Local(int32_t(j));
            palette[j] = joints[j].m_parent >= 0 ? palette[size_t(joints[j].m_parent)] * local : local;
        }
        givenSet.Update(Matrix4::identity(), position, rotation, palette.data(), nullptr);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t n = 0; n < ownSet.GetChain(c).GetNodeCount(); ++n)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(ownSet.GetChain(c).GetNode(n).m_position[k], givenSet.GetChain(c).GetNode(n).m_position[k])
                        << "chain " << c << " node " << n << " frame " << frame;
        for (int32_t j = 0; j < int32_t(joints.size()); ++j)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(own.Local(j).m_elements[k], given.Local(j).m_elements[k]) << "joint " << j << " frame " << frame;
    }
    // Two sets that both stood still would also agree, so the tip of the second strand must have
    // left its bind position.
    EXPECT_GT(length(ownSet.GetChain(1).GetNode(4).m_position - ownSet.GetChain(1).GetNode(4).m_bindPosition), 0.1f);
}

TEST_F(SwingSets, CollidersArePlacedOnTheirBonesAndSharedWithAnotherSet) {
    // The body: a sphere on the head (group 0) and a capsule from hips to
    // spine (group 1); the hair is a second set with no colliders of its own.
    SwingFigure body;
    SwingBlockDesc bodyDesc;
    SwingColliderDesc head;
    head.m_boneA = head.m_boneB = "Head";
    // The head is at y 14, so an offset of -1 puts the sphere's centre at y 13, and the z offset
    // puts it at -1.5. Both ends use the same bone and offset, which leaves one point whatever the
    // factor between them.
    head.m_offsetA[1] = head.m_offsetB[1] = -1.0f;
    head.m_offsetA[2] = head.m_offsetB[2] = -1.5f;
    head.m_radius = 0.6f;
    head.m_groups = 0x1;
    bodyDesc.m_colliders.push_back(head);
    SwingColliderDesc trunk;
    trunk.m_capsule = true;
    trunk.m_boneA = "Hips";
    trunk.m_boneB = "Spine";
    trunk.m_radius = 0.5f;
    trunk.m_groups = 0x2;
    bodyDesc.m_colliders.push_back(trunk);
    CSwingSet bodySet;
    LoadInto(bodySet, body, bodyDesc);
    ASSERT_TRUE(bodySet.IsReady());
    bodySet.ShareColliders(nullptr);
    bodySet.Resume();
    Run(bodySet, 1, 0.0f, Vector3(5.0f, 0.0f, 0.0f));
    ASSERT_EQ(bodySet.GetSphereCount(0), 1);
    ASSERT_EQ(bodySet.GetCapsuleCount(1), 1);
    EXPECT_EQ(bodySet.GetSphereCount(1) + bodySet.GetCapsuleCount(0), 0);
    // The flag picks the buffer: false gives the colliders in model space, true the same ones in
    // the world. With the actor at x 5 and no turn, they differ by exactly (5, 0, 0).
    const CSwingSphere& model = bodySet.GetSpheres(0, false)[0];
    const CSwingSphere& world = bodySet.GetSpheres(0, true)[0];
    EXPECT_NEAR(length(model.m_centre.getXYZ() - Vector3(0.0f, 13.0f, -1.5f)), 0.0f, 1e-5f);
    EXPECT_NEAR(length(world.m_centre.getXYZ() - Vector3(5.0f, 13.0f, -1.5f)), 0.0f, 1e-5f);
    const CSwingCapsule& capsule = bodySet.GetCapsules(1, true)[0];
    EXPECT_NEAR(length(capsule.m_a.getXYZ() - Vector3(5.0f, 10.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(length(capsule.m_b.getXYZ() - Vector3(5.0f, 12.0f, 0.0f)), 0.0f, 1e-5f);

    // The hair hangs from the head and crosses the sphere's place, which its
    // mask (group 0) lets it meet; a mask of group 1 never does.
    struct Case {
        int32_t mask;
        bool shared;
        bool collides;
    } cases[] = {{0x1, true, true}, {0x2, true, false}, {0x1, false, false}};
    for (const Case& c : cases) {
        SwingFigure hair;
        SwingBlockDesc desc;
        desc.m_chainProfiles.push_back(Hanging(c.mask));
        // Hair1 rests at (0, 13, -1), which is 0.5 from the sphere's centre at (0, 13, -1.5) and
        // so inside its radius of 0.6. Contact is certain to be offered from the start; mask and
        // sharing alone decide whether it counts.
        desc.m_chains.push_back(Hair({"Hair0", "Hair1", "Hair2"}));
        CSwingSet hairSet;
        LoadInto(hairSet, hair, desc);
        hairSet.ShareColliders(c.shared ? &bodySet : nullptr);
        EXPECT_EQ(hairSet.HasExternalColliders(), c.shared);
        hairSet.Resume();
        bool collided = false;
        for (int i = 0; i < 30; ++i) {
            // The lender steps first in each frame, because the hair reads the lender's buffers
            // and should find this frame's places in them. Both get the same placement, as parts
            // of one actor would.
            Run(bodySet, 1, 0.0f, Vector3(5.0f, 0.0f, 0.0f));
            Run(hairSet, 1, 0.0f, Vector3(5.0f, 0.0f, 0.0f));
            for (int32_t j = 0; j < hairSet.GetChain(0).GetNodeCount(); ++j)
                collided = collided || hairSet.GetChain(0).GetNode(j).m_collided != 0;
        }
        EXPECT_EQ(collided, c.collides) << "mask " << c.mask << (c.shared ? " shared" : " own");
    }
}

// Sets whose chains hold another set's collider buffers let go of them when
// that set is released, before the buffers go; a set released first leaves
// its lender's list, and a set that shares anew leaves its earlier lender.
TEST_F(SwingSets, AReleasedSetsCollidersLeaveTheSetsThatShareThem) {
    SwingBlockDesc bodyDesc;
    SwingColliderDesc head;
    head.m_boneA = head.m_boneB = "Head";
    head.m_offsetA[2] = head.m_offsetB[2] = -1.5f;
    head.m_radius = 0.6f;
    head.m_groups = 0x1;
    SwingColliderDesc trunk;
    trunk.m_capsule = true;
    trunk.m_boneA = "Hips";
    trunk.m_boneB = "Spine";
    trunk.m_radius = 0.5f;
    // Same group as the head's sphere, so slot 0 of a borrowing chain holds one sphere and one
    // capsule. The holds check below relies on these counts.
    trunk.m_groups = 0x1;
    bodyDesc.m_colliders = {head, trunk};
    SwingBlockDesc hairDesc;
    hairDesc.m_chainProfiles.push_back(Hanging(0x1));
    hairDesc.m_chains.push_back(Hair({"Hair0", "Hair1", "Hair2"}));
    hairDesc.m_groupProfiles.push_back(Hanging(0x1));
    SwingGroupDesc skirt;
    for (int k = 0; k < 2; ++k) skirt.m_chains.push_back(Hair({"Skirt" + std::to_string(k) + "_0", "Skirt" + std::to_string(k) + "_1"}));
    hairDesc.m_groups.push_back(skirt);

    // Declared before the sets, so the figures outlive them. Several sets are loaded over the same
    // figure here, which is acceptable because the test looks at slots and collision flags, not at
    // the pose.
    SwingFigure bodyFigure, hairFigure;
    auto body = [&] {
        auto set = std::make_unique<CSwingSet>();
        LoadInto(*set, bodyFigure, bodyDesc);
        set->ShareColliders(nullptr);
        set->Resume();
        Run(*set, 1);
        return set;
    };
    // Leaves the set neither sharing nor resumed, so each scenario below chooses the lender and
    // the order itself.
    auto hair = [&] {
        auto set = std::make_unique<CSwingSet>();
        LoadInto(*set, hairFigure, hairDesc);
        EXPECT_TRUE(set->IsReady());
        EXPECT_EQ(set->GetGroupCount(), 1);
        return set;
    };
    // The chain's world buffers and the group chain's model-orientation ones.
    auto holds = [](CSwingSet& set, const CSwingSet* lender) {
        // Slot 0 stands for collider group 0. The check compares addresses with the lender's
        // buffers, since borrowing chains point into them and keep no copies; a null lender means
        // that pointers and counts must all be cleared.
        const CSwingColliderSlot& chain = set.GetChain(0).GetSlot(0);
        const CSwingColliderSlot& grouped = set.GetGroup(0).GetChain(0).GetSlot(0);
        if (lender == nullptr)
            return chain.m_spheres == nullptr && chain.m_capsules == nullptr && chain.m_sphereCount == 0 &&
                   chain.m_capsuleCount == 0 && grouped.m_spheres == nullptr && grouped.m_capsules == nullptr &&
                   grouped.m_sphereCount == 0 && grouped.m_capsuleCount == 0;
        return chain.m_spheres == lender->GetSpheres(0, true) && chain.m_capsules == lender->GetCapsules(0, true) &&
               chain.m_sphereCount == 1 && chain.m_capsuleCount == 1 &&
               grouped.m_spheres == lender->GetSpheres(0, false) && grouped.m_capsules == lender->GetCapsules(0, false);
    };

    // The lender goes first: the hair meets nothing and steps on.
    {
        std::unique_ptr<CSwingSet> lender = body(), first = hair(), second = hair();
        first->ShareColliders(lender.get());
        second->ShareColliders(lender.get());
        first->Resume();
        second->Resume();
        ASSERT_TRUE(holds(*first, lender.get()));
        ASSERT_TRUE(holds(*second, lender.get()));
        Run(*first, 1);
        lender.reset();
        for (CSwingSet* set : {first.get(), second.get()}) {
            EXPECT_TRUE(holds(*set, nullptr));
            EXPECT_FALSE(set->HasExternalColliders());
            Run(*set, 20);  // reads nothing of the freed buffers
            // The first set was stepped once while it still had the lender's colliders, so a flag
            // may remain from that frame. The later steps have to clear it, not merely avoid
            // setting it.
            for (int32_t j = 0; j < set->GetChain(0).GetNodeCount(); ++j) EXPECT_EQ(set->GetChain(0).GetNode(j).m_collided, 0);
        }
    }
    // A borrower goes first: the lender's release no longer reaches it, and
    // the other borrower still lets go.
    {
        std::unique_ptr<CSwingSet> lender = body(), first = hair(), second = hair();
        first->ShareColliders(lender.get());
        second->ShareColliders(lender.get());
        first.reset();
        // Released by hand while the object lives on, so its destructor later runs on a set
        // already released. The lender is declared first and is therefore destroyed last, after
        // the borrower.
        lender->Release();
        EXPECT_TRUE(holds(*second, nullptr));
    }
    // Sharing anew (another set's, or its own) leaves the earlier lender.
    {
        std::unique_ptr<CSwingSet> earlier = body(), later = body(), set = hair();
        set->ShareColliders(earlier.get());
        set->ShareColliders(later.get());
        // The earlier lender goes while the set borrows from the later one. If the set were still
        // on its list, this release would empty slots that now point at the later lender's
        // buffers.
        earlier.reset();
        EXPECT_TRUE(holds(*set, later.get()));
        EXPECT_TRUE(set->HasExternalColliders());
        set->ShareColliders(nullptr);
        later.reset();
        EXPECT_EQ(set->GetChain(0).GetSlot(0).m_spheres, set->GetSpheres(0, true)) << "its own colliders stay";
        EXPECT_EQ(set->GetChain(0).GetSlot(0).m_sphereCount, 0) << "the hair set has none of its own";
    }
}

// A collider on a joint the palette does not reach (the mesh's pose has more
// joints than its parent list) stands at the model origin, as "no bone" does.
TEST_F(SwingSets, ACollidersBonePastThePaletteIsTheModelOrigin) {
    SwingFigure body;
    // The instance already has its pose of 12 joints, so only the parent list shrinks and the
    // palette ends after joint 2.
    body.CutParents(3);  // hips, spine, head
    ASSERT_GT(body.Instance()->getPoseCount(), 3u);
    SwingBlockDesc desc;
    SwingColliderDesc tip;
    tip.m_boneA = "Head";
    tip.m_boneB = "Skirt2_1";  // joint 11
    tip.m_offsetB[1] = 1.0f;
    tip.m_radius = 0.5f;
    tip.m_factor = 1.0f;  // the sphere sits at B
    tip.m_groups = 0x1;
    desc.m_colliders.push_back(tip);
    CSwingSet set;
    LoadInto(set, body, desc);
    ASSERT_TRUE(set.IsReady());
    set.ShareColliders(nullptr);
    set.Resume();
    Run(set, 1, 0.0f, Vector3(5.0f, 0.0f, 0.0f));
    ASSERT_EQ(set.GetSphereCount(0), 1);
    // Joint 11 has no palette entry, so the offset (0, 1, 0) is taken from the model origin. Had
    // the joint been found at its bind place (1, 9, 0), the centre would be (1, 10, 0).
    EXPECT_NEAR(length(set.GetSpheres(0, false)[0].m_centre.getXYZ() - Vector3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
    EXPECT_NEAR(length(set.GetSpheres(0, true)[0].m_centre.getXYZ() - Vector3(5.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
}

TEST_F(SwingSets, GroupsIgnoreTheActorsMovementButFollowItsTurns) {
    SwingBlockDesc desc;
    SwingProfileDesc skirt = Hanging(0);
    skirt.m_edgeWrap = true;
    desc.m_groupProfiles.push_back(skirt);
    SwingGroupDesc group;
    for (int k = 0; k < 3; ++k) {
        SwingChainDesc chain = Hair({"Skirt" + std::to_string(k) + "_0", "Skirt" + std::to_string(k) + "_1"});
        chain.m_guard = true;
        group.m_chains.push_back(chain);
    }
    desc.m_groups.push_back(group);
    // Builds a fresh figure and set for each call, so no run inherits motion from another. Two
    // frames at the origin come first, which makes the move or turn happen in mid-simulation
    // instead of being the starting placement.
    auto tipAfter = [&](Vector3 at, float yaw) {
        SwingFigure figure;
        CSwingSet set;
        LoadInto(set, figure, desc);
        EXPECT_EQ(set.GetGroupCount(), 1);
        EXPECT_EQ(set.GetGroupParentBone(), 0) << "the hips";
        set.ShareColliders(nullptr);
        set.Resume();
        Run(set, 2);
        Run(set, 5, yaw, at);
        return set.GetGroup(0).GetChain(0).GetNode(1).m_position;
    };
    const Vector4 home = tipAfter(Vector3(0.0f), 0.0f);
    const Vector4 away = tipAfter(Vector3(100.0f, 0.0f, 50.0f), 0.0f);
    // Exactly zero is expected although the actor jumps over 100 units: the translation must not
    // enter the group's arithmetic at all, or rounding would already show.
    EXPECT_EQ(length(home - away), 0.0f) << "a group is simulated without the actor's translation";
    const Vector4 turned = tipAfter(Vector3(0.0f), 1.0f);
    EXPECT_GT(length(home - turned), 0.1f);
}

TEST_F(SwingSets, TheModelsSwitchesReachEveryPart) {
    SwingFigure figure;
    SwingBlockDesc desc = MakeSampleHeroineSwingDesc();
    // The figure has no pouch or hair bones of those names: they fall back
    // on the names found before them, which is enough to count parts.
    CSwingSet set;
    LoadInto(set, figure, desc);
    ASSERT_TRUE(set.IsReady());
    EXPECT_EQ(set.GetSpringBoneCount(), 1);
    EXPECT_EQ(set.GetChainCount(), 2);
    ASSERT_EQ(set.GetGroupCount(), 1);
    EXPECT_EQ(set.GetGroup(0).GetChainCount(), 4);
    set.Resume();
    EXPECT_EQ(set.GetSpringBone(0).GetState(), CSpringBone::STATE_RUNNING);
    // Looks at the last chain, and below at the last chain of the group, so a switch that stopped
    // after the first part would be noticed.
    EXPECT_EQ(set.GetChain(1).GetState(), CSwingChain::STATE_RUNNING);
    EXPECT_EQ(set.GetGroup(0).GetChain(3).GetState(), CSwingChain::STATE_RUNNING);
    set.Pause();
    EXPECT_EQ(set.GetSpringBone(0).GetState(), CSpringBone::STATE_READY);
    EXPECT_EQ(set.GetChain(0).GetState(), CSwingChain::STATE_READY);
    EXPECT_EQ(set.GetGroup(0).GetState(), CSwingChainGroup::STATE_READY);
    set.Resume();
    Run(set, 3);
    // Only leaves a request in each part. The flags are read before another update runs, while the
    // requests are still pending.
    set.ResetPose();
    EXPECT_TRUE(set.GetSpringBone(0).IsResetRequested());
    EXPECT_TRUE(set.GetChain(0).IsResetRequested());
    EXPECT_TRUE(set.GetGroup(0).GetChain(2).IsResetRequested());
    set.SetWindEnable(true);
    EXPECT_TRUE(set.GetChain(0).IsStretchEnableA());
    EXPECT_FALSE(set.GetGroup(0).GetChain(0).IsStretchEnableA()) << "grouped chains have no wind of their own";
    set.SetStretchEnable(true);
    // The stretch grows during updates from its resting value of 1, so frames have to pass before
    // it can be seen in the profile.
    Run(set, 20);
    EXPECT_GT(set.GetChain(0).GetProfile()->m_stretch, 1.0f);
    // Takes effect at once, with no update in between, and also drops the chain flag that was seen
    // set after SetWindEnable.
    set.ResetStretch();
    EXPECT_EQ(set.GetChain(0).GetProfile()->m_stretch, 1.0f);
    EXPECT_FALSE(set.GetChain(0).IsStretchEnableA());
}

}  // namespace
