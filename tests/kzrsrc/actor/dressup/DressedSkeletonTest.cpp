// Accessories and weapons on a heroine whose model has a real skeleton: each
// hangs on its joint's bone with its placement (the mirrored twin on the
// opposite bone) and follows the joint when the heroine moves, turns or
// changes her pose.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "AtAnimList.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CharaAttach.h"
#include "ClusterFixture.h"
#include "DressupDevice.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "HeroineFigure.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// Fixture whose heroine asset is built from a rigged sample package, held in a package manager of
// the fixture's own and not in the shared cache. Tests attach parts, run frames and compare a
// part's world matrix with the heroine's bone matrix.
class DressedSkeleton : public testing::Test {
protected:
    // The clusters' textures go onto a device as they load: a window's.
    static void SetUpTestSuite() { dressuptest::StartDevice("DressedSkeleton", &s_description); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }
    void SetUp() override {
        ResetCustomData();
        // Room for the packages the tests load; the figure takes one slot and the pose test adds
        // the motions.
        ASSERT_EQ(m_packages.Resize(4), Zodiv::PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const int32_t figure = Load("figure", MakeSampleRiggedHeroine());
        ASSERT_GE(figure, 0);
        ASSERT_NE(m_manager->EntryAssetFromPackage(CHash(m_heroineName.c_str()), &m_packages, figure, 3), nullptr);
    }
    void TearDown() override {
        // The actors and the heroine's asset go before the packages they were built from.
        delete m_root;
        m_packages.ReleaseAll();
        ResetCustomData();
    }

    // Writes a package in memory and loads it without a file. The result is the slot number, which
    // the asset calls take together with m_packages. The image stays in m_images, because the
    // container is opened and registered by its address.
    int32_t Load(const char* name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        return m_packages.FindAsset(name);
    }
    TActor* Heroine() {
        return m_manager->EntryActor(CHash(m_heroineName.c_str()), CHash(m_heroineName.c_str()), 1, -1);
    }
    // Shown, with whatever hangs on her: hidden models do not run.
    static void Show(TActor* actor) {
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(actor->SendAction(&show, false, false, 1.0f, true));
    }
    // Frames as the game runs them: the actor tree's passes, the transforms
    // at the frame's end.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    static Matrix4 World(TActor* actor) { return actor->GetEntity()->GetPhysics()->GetWorldMatrix(); }
    static Matrix4 Joint(TActor* actor, const char* bone) {
        // A missing bone is reported but does not stop the test, so the matrix starts from a
        // defined value.
        Matrix4 joint = Matrix4::identity();
        EXPECT_TRUE(actor->GetEntity()->GetModel()->GetBoneMatrix(&joint, bone)) << bone;
        return joint;
    }
    // The part's origin against the joint's world matrix applied to its placement.
    static void ExpectOnJoint(TActor* part, TActor* heroine, const char* bone, const float placement[3], const char* what) {
        // Multiplying by a point and not a vector brings in the joint's translation as well as its
        // turn: with an unturned joint at (10, 100, 0) the placement (1.5, -2, 3) is expected at
        // (11.5, 98, 3).
        const Vector3 expected = (Joint(heroine, bone) * Point3(placement[0], placement[1], placement[2])).getXYZ();
        const Vector3 at = World(part).getTranslation();
        EXPECT_NEAR(length(at - expected), 0.0f, 1e-3f)
            << what << " on " << bone << ": (" << at.getX() << ", " << at.getY() << ", " << at.getZ() << ") for ("
            << expected.getX() << ", " << expected.getY() << ", " << expected.getZ() << ")";
    }

    testsupport::CapturedOutput m_output;
    static inline Zodiv::PRendering::PRenderWindowDescription s_description;
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    std::string m_heroineName = CCharaRef(0).GetActorName();
};

// Hangs an item on sided and unsided joints of a heroine who is already moved and turned, then
// moves her again and checks that the first item went along.
TEST_F(DressedSkeleton, AccessoriesHangOnTheSkeletonsJointsWithTheirPlacements) {
    struct Case {
        const char* m_joint;
        int32_t m_mirror;
        const char* m_twinJoint;  // null: no twin
    } cases[] = {
        {"hand_L", 1, "hand_R"}, {"hand_L", 0, nullptr}, {"neck", 1, nullptr},
        {"shoulder_R", 1, "shoulder_L"}, {"head", 0, nullptr}, {"thorax", 0, nullptr},
    };
    m_manager->EntryAsset(CHash("band"), 3);
    TActor* heroine = Heroine();
    ASSERT_NE(heroine, nullptr);
    // The model must have been built with its mesh; an empty one would refuse the connections
    // below.
    ASSERT_EQ(heroine->GetEntity()->GetModel()->GetMeshInstanceCount(), 1);
    // Away from the origin and turned, so that a placement added along the world's axes instead of
    // the joint's would miss its mark.
    heroine->SetPosition(40.0f, 0.0f, -30.0f);
    heroine->SetRotationY(0.6f);
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_joint << " mirror " << c.m_mirror);
        AccessoryEntry entry{};
        std::snprintf(entry.m_name, sizeof(entry.m_name), "band");
        CAccessoryRef ref(&entry);
        ref.SetJoint(FindJointIndex(vor::CalcNameHash(c.m_joint)));
        // Three different sizes and one negative sign, so a swapped axis or a lost sign shows up.
        const float placement[3] = {1.5f, -2.0f, 3.0f};
        for (int32_t axis = 0; axis < 3; ++axis) ref.SetPositionAxis(axis, placement[axis]);
        entry.m_mirror = c.m_mirror;
        const std::string name = "band_actor" + std::to_string(n++);
        TActor* first = AttachAccessory(heroine, &entry, name.c_str(), true);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->IsConnected()) << "the skeleton has the joint";
        ASSERT_EQ(m_manager->CountActors(CHash(name.c_str())), c.m_twinJoint ? 2 : 1);
        // The parts take their place from the joint while the frames run, so the matrices are
        // compared after that and not straight after the attach.
        Frames(2);
        ExpectOnJoint(first, heroine, c.m_joint, placement, "the accessory");
        if (c.m_twinJoint != nullptr) {
            TActor* twin = m_manager->FindActor(CHash(name.c_str()), 1);
            ASSERT_NE(twin, nullptr);
            EXPECT_TRUE(twin->IsConnected());
            float mirrored[3];
            // The twin is measured against the opposite bone with the mirrored position, not with
            // the one set in the entry.
            ref.GetMirroredPosition(mirrored);
            ExpectOnJoint(twin, heroine, c.m_twinJoint, mirrored, "the twin");
        }
    }
    // Moved and turned, every accessory goes with its joint.
    TActor* hand = m_manager->FindActor(CHash("band_actor0"), 0);
    // The first case's actor, which hangs on hand_L with the placement repeated below.
    ASSERT_NE(hand, nullptr);
    const Vector3 before = World(hand).getTranslation();
    heroine->SetPosition(-60.0f, 10.0f, 80.0f);
    heroine->SetRotationY(-1.2f);
    Frames(2);
    const float placement[3] = {1.5f, -2.0f, 3.0f};
    ExpectOnJoint(hand, heroine, "hand_L", placement, "after the move");
    // Guards against a part and a joint that agree because neither moved. The heroine herself goes
    // by (-100, 10, 110), about 149 units, which leaves plenty over 50 whatever the turn does to
    // the hand.
    EXPECT_GT(length(World(hand).getTranslation() - before), 50.0f);
}

TEST_F(DressedSkeleton, ThePoseMovesWhatHangsOnTheHand) {
    const int32_t motions = Load("motions", MakeSampleRiggedHeroineMotions());
    CAcrAsset* asset = m_manager->FindAsset(CHash(m_heroineName.c_str()));
    // The figure's package and the motions are separate; the poses are found through this child
    // asset.
    ASSERT_NE(asset->AddChildAsset(&m_packages, motions), nullptr);
    m_manager->EntryAsset(CHash("band"), 3);
    TActor* heroine = Heroine();
    ASSERT_NE(heroine, nullptr);
    // The zeroed entry leaves the placement at the joint itself, which is why the item is checked
    // against the origin.
    AccessoryEntry entry{};
    std::snprintf(entry.m_name, sizeof(entry.m_name), "band");
    CAccessoryRef(&entry).SetJoint(FindJointIndex(vor::CalcNameHash("hand_L")));
    TActor* item = AttachAccessory(heroine, &entry, "band_actor", true);
    ASSERT_NE(item, nullptr);
    Show(heroine);
    TAcrModel* model = heroine->GetEntity()->GetModel();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Vector3 places[2];
    const char* poses[2] = {"stand", "reach"};
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(poses[p]);
        const CHash motion(poses[p]);
        CMotionRequest request;
        // The request holds the address of the hash and not a copy, so motion must live until
        // PlayMotion has been called.
        request.m_motion0 = &motion;
        request.m_flags = 1;
        ASSERT_TRUE(model->PlayMotion(request));
        // The pose reaches the bones, and the item after them, while the frames run.
        Frames(2);
        ExpectOnJoint(item, heroine, "hand_L", origin, "the item");
        places[p] = World(item).getTranslation();
    }
    // The heroine was never moved or turned here, so the bind position can be compared directly
    // with world coordinates.
    const std::array<float, 3> bind = HeroineFigureJointPosition("hand_L");
    EXPECT_NEAR(places[0].getY(), bind[1], 1e-3f) << "standing: the hand at its bind place";
    // Checked against known figures and not just against the bone: an item and a joint that both
    // missed the motion would still agree in ExpectOnJoint.
    EXPECT_NEAR(places[1].getY() - places[0].getY(), HEROINE_REACH_LIFT, 1e-3f);
    EXPECT_NEAR(places[1].getZ() - places[0].getZ(), HEROINE_REACH_FORWARD, 1e-3f);
}

}  // namespace
