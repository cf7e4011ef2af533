// A heroine's place, pose and running action kept across a costume change:
// she is captured, her actor goes, the body asset is rebuilt from another
// model cluster, and the new actor takes the record and goes on in the same
// action at the same frame where the old one stood.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorSnapshot.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "DressupDevice.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "HeroineFigure.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

// The heroine's body and two looping actions over her sample motions.
const char* const kSnapshotActions = R"(
chunk Param
record Param
row 0 40 170 1 1
row 87 0|- 0|- 0|- 0|- 1

chunk Action
record keep_standing
row anime stand - 1.0|1.0 1 0
record keep_reaching
row anime reach - 1.0|1.0 1 0
)";

// Each test gets a fresh root, manager and package set, while the device is started once for the
// suite. Three packages are loaded: the figure the asset is first built from, the costume whose
// cluster replaces it, and the motions the actions play. Heroines come from one asset under one
// name, so a rebuild of that asset decides what the next MakeHeroine yields.
class SnapshotHeroine : public testing::Test {
protected:
    static void SetUpTestSuite() { dressuptest::StartDevice("SnapshotHeroine", &s_window); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }
    void SetUp() override {
        ResetCustomData();
        ASSERT_EQ(m_packages.Resize(4), Zodiv::PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        ActorPackageSource heroine = MakeSampleRiggedHeroine();
        std::string error;
        for (ActorPackageSource::Named& blob : heroine.m_blobs) {
            // Only the figure package gets the test's own actions. The costume keeps the sample's
            // action data, and its cluster is used only for the rebuild.
            if (blob.first == "ACT_BIN") {
                ASSERT_TRUE(CompileActionData(kSnapshotActions, &blob.second, &error)) << error;
            }
        }
        m_figure = Load("figure", heroine);
        m_costume = Load("costume", MakeSampleRiggedHeroine());
        const int32_t motions = Load("motions", MakeSampleRiggedHeroineMotions());
        ASSERT_GE(m_figure, 0);
        ASSERT_GE(m_costume, 0);
        // The asset is entered under the same hash that MakeHeroine passes to EntryActor, so the
        // two names must stay equal.
        m_asset = m_manager->EntryAssetFromPackage(CHash(kName), &m_packages, m_figure, 3);
        ASSERT_NE(m_asset, nullptr);
        ASSERT_TRUE(m_asset->LoadActBin(&m_packages, m_figure, 0));
        ASSERT_NE(m_asset->AddChildAsset(&m_packages, motions), nullptr);
    }
    void TearDown() override {
        // The manager hangs below the root and its asset was built from the packages, so the root
        // goes before they are released. The raw images outlast both, as they are freed with the
        // fixture's members.
        delete m_root;
        m_packages.ReleaseAll();
        ResetCustomData();
    }

    int32_t Load(const char* name, const ActorPackageSource& source) {
        // Every image has its own heap vector, so growth of m_images can't move the bytes whose
        // address the container and the slot were given.
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        // The checks here are EXPECT because ASSERT can't be used in a function that returns a
        // value. SetUp tests the returned indices instead.
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        return m_packages.FindAsset(name);
    }
    TActor* MakeHeroine() {
        TActor* actor = m_manager->EntryActor(CHash(kName), CHash(kName), 1, -1);
        if (actor != nullptr) {
            const CHash show("ATN_SHOW");
            actor->SendAction(&show, false, false, 1.0f, true);
        }
        return actor;
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    // An action's name is read from the start of its record, up to 31 bytes, and the zeroed buffer
    // keeps it terminated. With no record the result is 0.
    static NameHash Running(TActor* actor) {
        const uint8_t* record = actor->GetEntity()->GetAction()->GetActionData();
        if (record == nullptr) return 0;
        char name[32] = {};
        for (int i = 0; i < 31 && record[i] != 0; ++i) name[i] = static_cast<char>(record[i]);
        return vor::CalcNameHash(name);
    }
    static float ActionFrame(TActor* actor) { return actor->GetEntity()->GetAction()->GetCurrentFrame(); }
    static TAcrModel* Model(TActor* actor) { return actor->GetEntity()->GetModel(); }

    static constexpr const char* kName = "snapshot_heroine";
    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    testsupport::CapturedOutput m_output;
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    CAcrAsset* m_asset = nullptr;
    // The indices start at -1, so a package that was never loaded fails the ASSERT_GE checks in
    // SetUp.
    int32_t m_figure = -1;
    int32_t m_costume = -1;
};

TEST_F(SnapshotHeroine, PoseActionAndFrameSurviveARebuildOfTheAsset) {
    TActor* heroine = MakeHeroine();
    ASSERT_NE(heroine, nullptr);
    ASSERT_NE(heroine->GetEntity()->GetAction(), nullptr);
    heroine->SetPosition(35.0f, 4.0f, -70.0f);
    heroine->SetRotation(0.0f, 0.8f, 0.0f);
    // The translation 12, 0, 5 sits in elements 12 to 14 and differs from the position, so mixing
    // up the two would show.
    float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12, 0, 5, 1};
    heroine->SetBaseMatrix(base);
    const CHash reach("keep_reaching");
    ASSERT_TRUE(heroine->SendAction(&reach, false, false, 1.0f, true));
    // The action must be well past its start, or a restart from frame 0 could pass for a resumed
    // one.
    Frames(23);
    ASSERT_EQ(Running(heroine), vor::CalcNameHash("keep_reaching"));
    const float frame = ActionFrame(heroine);
    ASSERT_GT(frame, 15.0f) << "the action has run a while";
    const int32_t phase = heroine->GetEntity()->GetControlPhase();

    CActorSnapshot snapshot;
    // The 1 is the flag value that the last check looks for on the new actor's state.
    snapshot.Capture(heroine, 1);
    EXPECT_STREQ(snapshot.GetActionName(), "keep_reaching");
    EXPECT_STREQ(snapshot.GetMotionName(), "reach");
    EXPECT_EQ(snapshot.GetFrame(), static_cast<int32_t>(frame));
    EXPECT_EQ(snapshot.GetStateValue(), phase);
    // This compares addresses, so an equal copy of the record would not pass.
    EXPECT_EQ(snapshot.GetActionRecord(), heroine->GetEntity()->GetAction()->GetActionData());

    // The costume: the old actor goes, the asset takes the other cluster.
    heroine->Destroy();
    Zodiv::PCluster* costume = CCatAssetManager::GetCluster(m_packages.GetAsset(m_costume), 0, 1);
    ASSERT_NE(costume, nullptr);
    // The asset object stays the same and only its source cluster changes, so m_asset and its name
    // remain valid for the new actor.
    m_asset->Rebuild(costume);
    ASSERT_EQ(m_asset->GetSourceCluster(), costume);
    TActor* dressed = MakeHeroine();
    ASSERT_NE(dressed, nullptr);
    ASSERT_NE(dressed, heroine);
    Frames(1);
    // This runs before Apply, so that the action found afterwards can only come from the snapshot.
    EXPECT_NE(Running(dressed), vor::CalcNameHash("keep_reaching")) << "a new actor starts afresh";

    snapshot.Apply(dressed);
    Frames(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(dressed->GetPosition()[i], snapshot.GetPosition()[i]);
        EXPECT_FLOAT_EQ(dressed->GetRotation()[i], snapshot.GetRotation()[i]);
    }
    // The loop compares the actor with the snapshot, which would also agree if both held zeros.
    // The literal values tie them to what was set on the old actor.
    EXPECT_FLOAT_EQ(dressed->GetPosition()[2], -70.0f);
    EXPECT_FLOAT_EQ(dressed->GetRotation()[1], 0.8f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(dressed->GetBaseMatrix()[i], base[i]) << i;
    EXPECT_EQ(Running(dressed), vor::CalcNameHash("keep_reaching"));
    // The recorded frame is a whole number and one more frame has run since Apply. If 22 was
    // recorded, the accepted range is 21.99 to 24.01, which covers the dropped fraction but not a
    // restart.
    EXPECT_NEAR(ActionFrame(dressed), static_cast<float>(snapshot.GetFrame()) + 1.0f, 1.01f)
        << "the action goes on from the recorded frame";
    EXPECT_TRUE(Model(dressed)->IsPlayingMotion(vor::CalcNameHash("reach")));
    EXPECT_NEAR(Model(dressed)->GetMotionFrame(), static_cast<float>(snapshot.GetFrame()) + 1.0f, 1.01f)
        << "and so does its motion";
    EXPECT_EQ(dressed->GetEntity()->GetControlPhase(), phase);
    TAcrState* state = dressed->GetEntity()->GetState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->CheckFlag(7)) << "the caller's flag value";
}

}  // namespace
