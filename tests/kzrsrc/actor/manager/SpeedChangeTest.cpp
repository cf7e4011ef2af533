// The actor manager's game-speed changes: one at a time, a chain that
// returns to the speed before its first change, the option that turns
// optional changes off, and the scene ending in the middle of one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CameraEffects.h"
#include "GameControl.h"
#include "HitStop.h"
#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"
#include "TAcrManager.h"
#include "TaskTestSupport.h"

namespace {

constexpr float kSpeedFrame = 1.0f / 60.0f;

// A running manager under a root, with the game at full speed; each frame
// is scaled by the game speed as the application scales it.
class SpeedChangeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CGameControl::SetTimeScale(1.0f);
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        Frame();
    }
    void TearDown() override {
        delete m_root;
        SetOptionImpactEffectOff(0);
        CGameControl::SetTimeScale(1.0f);
    }
    void Frame() { m_root->RunRoot(CGameControl::GetTimeScale() * kSpeedFrame); }
    int32_t CountChanges() const {
        int32_t n = 0;
        for (vor::Task* child = m_manager->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            n += dynamic_cast<TChangeSpeed*>(child) != nullptr ? 1 : 0;
        return n;
    }
    // Frames until the manager reports no change running (at most limit).
    int32_t FramesUntilDone(int32_t limit) {
        int32_t frames = 0;
        while (m_manager->IsSpeedChanging() && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }

    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
};

TEST_F(SpeedChangeFixture, AChangeScalesTheGameForItsSecondsThenRestores) {
    EXPECT_FALSE(m_manager->IsSpeedChanging());
    TChangeSpeed* change = m_manager->ChangeSpeed(0.5f, 1.0f, false);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetParent(), m_manager);
    EXPECT_TRUE(m_manager->IsSpeedChanging());
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
    const int32_t frames = FramesUntilDone(1000);
    EXPECT_GE(frames, 61) << "one second of real time";
    EXPECT_LE(frames, 62);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_EQ(CountChanges(), 0);
    EXPECT_TRUE(m_root->m_events.empty()) << "the change reports to the manager, which keeps it";
}

TEST_F(SpeedChangeFixture, TwoChangesInARowRestoreTheSpeedBeforeTheFirst) {
    for (int32_t between : {0, 3}) {
        SCOPED_TRACE(between);
        CGameControl::SetTimeScale(1.0f);
        ASSERT_NE(m_manager->ChangeSpeed(0.2f, 1.0f, false), nullptr);
        for (int32_t i = 0; i < between; ++i) Frame();
        EXPECT_EQ(CGameControl::GetTimeScale(), 0.2f);
        ASSERT_NE(m_manager->ChangeSpeed(0.5f, 1.0f, false), nullptr);
        EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
        Frame();
        EXPECT_EQ(CountChanges(), 1) << "the first change ended at once";
        EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f) << "and did not put its own starting speed back";
        const int32_t frames = FramesUntilDone(1000);
        EXPECT_GE(frames, 59);
        EXPECT_LE(frames, 61);
        EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f) << "the speed before the chain, not 0.2";
    }
}

// A change made in the frame the running one ends, by a task that runs after
// it, comes before the manager hears of the end: the manager keeps the new
// one, and a third made while it runs still comes back to full speed.
TEST_F(SpeedChangeFixture, AChangeMadeAsTheLastOneEndsIsKept) {
    struct LateChange : vor::Task {
        TAcrManager* m_manager = nullptr;
        vor::Task* m_watched = nullptr;
        int32_t Init() override { return vor::TASK_RUNNING; }
        int32_t Update() override {
            if (m_watched != nullptr && m_watched->GetState() == vor::TASK_FINISHED) {
                m_watched = nullptr;
                m_manager->ChangeSpeed(0.5f, 1.0f, false);
            }
            return vor::TASK_RUNNING;
        }
    };
    TChangeSpeed* first = m_manager->ChangeSpeed(0.2f, 0.1f, false);
    ASSERT_NE(first, nullptr);
    auto* late = new LateChange;
    late->m_manager = m_manager;
    late->m_watched = first;
    m_manager->AddChild(late);
    int32_t frames = 0;
    while (late->m_watched != nullptr && frames < 100) {
        Frame();
        ++frames;
    }
    ASSERT_EQ(late->m_watched, nullptr) << "the first change ended";
    EXPECT_EQ(CountChanges(), 1);
    EXPECT_TRUE(m_manager->IsSpeedChanging()) << "the second one runs";
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
    Frame();
    ASSERT_NE(m_manager->ChangeSpeed(0.3f, 1.0f, false), nullptr);
    EXPECT_LE(FramesUntilDone(1000), 62);
    EXPECT_EQ(CountChanges(), 0);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f) << "not left in slow motion";
}

TEST_F(SpeedChangeFixture, OptionalChangesWaitForTheImpactEffectsOption) {
    ASSERT_NE(m_manager->ChangeSpeed(0.5f, 1.0f, false), nullptr);
    Frame();
    SetOptionImpactEffectOff(1);
    EXPECT_EQ(m_manager->ChangeSpeed(0.1f, 1.0f, true), nullptr);
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
    Frame();
    EXPECT_EQ(CountChanges(), 1) << "the running change is left alone";
    EXPECT_NE(m_manager->ChangeSpeed(0.1f, 1.0f, false), nullptr) << "a change that is not optional still runs";
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.1f);
    SetOptionImpactEffectOff(0);
    EXPECT_NE(m_manager->ChangeSpeed(0.3f, 1.0f, true), nullptr);
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.3f);
}

TEST_F(SpeedChangeFixture, TheSceneEndingInAChangeRestoresTheSpeed) {
    CGameControl::SetTimeScale(0.9f);
    ASSERT_NE(m_manager->ChangeSpeed(0.25f, 10.0f, false), nullptr);
    Frame();
    m_manager->SetState(vor::TASK_FINISHED);
    Frame();
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.9f);
}

// A counter's zoom (1/6 s in, 1/15 s held) slows the game to 0.05 for 0.75 s
// from full zoom on, through this manager's change; a manager gone leaves
// zooms without slow motion.
TEST_F(SpeedChangeFixture, ACameraZoomSlowsTheGameThroughTheManager) {
    Zodiv::PCameraPerspective world;
    SetCameraEffectsCamera(&world);
    AllowCameraZoom();
    CameraZoomRequest request(1.0f / 15.0f);
    request.m_slowTime = 0.75f;
    request.m_slowSpeed = 0.05f;
    request.m_flags = 0;
    ASSERT_TRUE(RequestCameraZoom(request));
    std::vector<float> speeds;  // the game speed of each frame
    for (int32_t frame = 0; frame < 90; ++frame) {
        StepCameraEffects(kSpeedFrame);
        speeds.push_back(CGameControl::GetTimeScale());
        Frame();
    }
    int32_t normalBefore = 0, slow = 0, normalAfter = 0;
    for (const float speed : speeds) {
        if (speed == 1.0f) (slow == 0 ? normalBefore : normalAfter) += 1;
        if (speed == 0.05f) {
            EXPECT_EQ(normalAfter, 0) << "one stretch of slow motion";
            ++slow;
        }
    }
    EXPECT_GE(normalBefore, 9) << "zooming in at full speed";
    EXPECT_LE(normalBefore, 11);
    EXPECT_GE(slow, 44) << "0.75 s of real time";
    EXPECT_LE(slow, 47);
    EXPECT_EQ(normalBefore + slow + normalAfter, 90);
    EXPECT_FALSE(IsCameraZoomActive());

    delete m_root;
    m_root = nullptr;
    ASSERT_TRUE(RequestCameraZoom(request));
    for (int32_t frame = 0; frame < 20; ++frame) StepCameraEffects(kSpeedFrame);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    CancelCameraEffects();
    DisallowCameraZoom();
    SetCameraEffectsCamera(nullptr);
}

}  // namespace
