// The motion tasks: a program animation rocks and drifts a stage object by
// the built-in table (eased and linear keys, looping, holding after a last
// key), ends at once for an object the table lacks; adding a motion package
// takes two frames and reports to the parent.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "MotionTasks.h"
#include "ModelTestSupport.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace {

using namespace modeltest;

constexpr float SWAY = 0.0523333f;

float Eased(float f) {
    f = std::sin(f * 3.14f * 0.5f);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// The animation moves its actor only while the lookups still find it: here
// the one actor stands for the manager's.
class ProgramAnimation : public ::testing::Test {
protected:
    ProgramAnimation() : m_actor(new TActor) {
        s_actor = m_actor;
        SetActorEntryHook(&kLookup);
    }
    ~ProgramAnimation() override {
        SetActorEntryHook(nullptr);
        s_actor = nullptr;
        delete m_actor;
    }
    static TActor* Find(const CHash&, int32_t n) { return n == 0 ? s_actor : nullptr; }
    static inline TActor* s_actor = nullptr;
    static constexpr ActorEntryHook kLookup = {nullptr, &Find};
    TActor* m_actor;
};

TEST_F(ProgramAnimation, TheShipRocksOnEasedKeysAndDriftsInOnALinearOne) {
    TProgAnim task("bg2_01_03", m_actor, "default");
    ASSERT_NE(task.GetEntry(), nullptr);
    ASSERT_NE(task.GetAnimation(), nullptr);
    struct Sample {
        float seconds;  // elapsed in steps of half a second
        float roll;
        float z;
    };
    const Sample samples[] = {
        {2.5f, SWAY - 2.0f * SWAY * Eased(0.25f), -100000.0f + 100000.0f * 2.5f / 60.0f},
        {10.0f, -SWAY, -100000.0f + 100000.0f * 10.0f / 60.0f},
        {12.5f, -SWAY + 2.0f * SWAY * Eased(0.25f), -100000.0f + 100000.0f * 12.5f / 60.0f},
        // Past both keys the roll starts over; the drift loops after a minute.
        {22.5f, SWAY - 2.0f * SWAY * Eased(0.25f), -100000.0f + 100000.0f * 22.5f / 60.0f},
        {62.5f, SWAY - 2.0f * SWAY * Eased(0.25f), -100000.0f + 100000.0f * 2.5f / 60.0f},
    };
    float elapsed = 0.0f;
    for (const Sample& sample : samples) {
        while (elapsed < sample.seconds - 1e-3f) {
            task.Step(0.5f);
            elapsed += 0.5f;
        }
        EXPECT_NEAR(m_actor->GetRotation()[2], sample.roll, 2e-5f) << sample.seconds;
        EXPECT_NEAR(m_actor->GetPosition()[2], sample.z, 0.5f) << sample.seconds;
    }
}

TEST_F(ProgramAnimation, AnObjectOutsideTheTableEndsOnItsFirstFrame) {
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new TProgAnim("bg9_99_99", m_actor, "default"));
    testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; });
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
    delete root;
    // A known object without that animation runs but moves nothing.
    TProgAnim idle("bg2_01_01", m_actor, "storm");
    EXPECT_NE(idle.GetEntry(), nullptr);
    EXPECT_EQ(idle.GetAnimation(), nullptr);
    m_actor->SetPosition(1.0f, 2.0f, 3.0f);
    idle.Step(1.0f);
    EXPECT_EQ(m_actor->GetPosition()[2], 3.0f);
    EXPECT_EQ(proganim::FindEntry("bg2_01_01")->m_animationCount, 1);
    EXPECT_EQ(proganim::GetEntryCount(), 2);
}

class AddMotion : public ModelFixture {};

TEST_F(AddMotion, ThePackageJoinsTheAssetAndTheParentHearsOnTheSecondFrame) {
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    const int32_t motions = Load("motions", MakeSampleMotions());
    BuildModel(MeshOf(heroine), 1);
    CAcrAsset* asset = MakeAsset(heroine, 0);
    auto* root = new testsupport::EventRecorder;
    auto* task = new TAcrAddMotion(asset, &m_packages, motions);
    EXPECT_STREQ(task->GetClassName(), "TAcrAddMotion");
    EXPECT_EQ(task->GetSize(), int32_t(sizeof(TAcrAddMotion)));
    root->AddChild(task);
    const int32_t frames = testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; });
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{1});
    ASSERT_NE(asset->GetChild(0), nullptr);
    EXPECT_NE(asset->GetChildAnimationSet(0), nullptr);
    delete root;
}

}  // namespace
