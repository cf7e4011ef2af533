// The script 3D host driven by event scripts: slow motion, camera clips and
// the waits on their frames, the timer event, fields loaded and switched by
// key, the gameplay camera given back, "$demoskip", packages and actors, and
// commands that start nothing leaving the script free to go on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Achievements.h"
#include "ActorAsset.h"
#include "ClientTableWriter.h"
#include "Avs3DTasks.h"
#include "Avs3DTestSupport.h"
#include "CustomData.h"
#include "Field.h"
#include "FieldParam.h"
#include "FieldScreenParams.h"
#include "ItemData.h"
#include "PlatformClient.h"
#include "PlayerGroup.h"
#include "QtkButtonCtrl.h"
#include "ScreenEffects.h"
#include "TEnemyCtrl.h"
#include "TLoadingTips.h"
#include "TActor.h"
#include "client/ClientTesting.h"

namespace {

using avs3dtest::kFrame;
using avstest::SetVar;
using avstest::Var;

class Avs3D : public avs3dtest::Stage {};

int32_t UsedSlots(const TFieldManager* fields) {
    int32_t used = 0;
    for (int32_t i = 0; i < TFieldManager::SLOT_COUNT; ++i) used += fields->GetSlot(i).m_field != nullptr ? 1 : 0;
    return used;
}

TEST_F(Avs3D, OnlyRunnersMadeWhileTheGamePlayPackagesExistGetTheHost) {
    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    EXPECT_EQ(Host()->GetFieldManager(), m_fields);
    delete m_root;
    m_root = new testsupport::EventRecorder;
    DestroySharedPackageCache();
    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(m_run, nullptr);
    EXPECT_EQ(Host(), nullptr) << "a runner without the game-play packages has no 3D host";
    CreateSharedPackageCache(8);
}

// Scale 0.25 for 500 ms: 0.125 s of scaled time, 30 frames of 1/60 s real
// time. A slow with time 0 gives scale 1 back at once and ends a running one.
TEST_F(Avs3D, SlowMotionScalesTheGameTimeForItsScaledDuration) {
    Run("Block\n  Slow time=500 scale=0.25\n  Wait time=100000\n");
    // The frames' time is the scaled game time: a quarter of 1/60 s each.
    Frame(kFrame * 0.25f);
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 0.25f);
    int32_t frames = 1;
    while (CGameControl::GetTimeScale() != 1.0f && frames < 200) {
        Frame(kFrame * CGameControl::GetTimeScale());
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "half a second of real frames";

    Run("Block\n  Slow time=500 scale=0.25\n  Wait time=50\n  Slow time=0\n  Set $menu = 1\n"
        "  Wait time=100000\n");
    Frame();
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 0.25f);
    ASSERT_GE(FramesUntilMenu(1, 60), 0);
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 1.0f) << "time 0 gives scale 1 at once";
    Frame();
    EXPECT_FALSE(TSlow::IsStopRequested()) << "the running slow motion took the stop";
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 1.0f);
}

// A scale that is no number, or outside the slow range, would stop the
// game's clocks, run them backwards or throw the animation time where a
// frame no longer moves it; a time that is no finite number would never end.
// The scale is held to 0.001 to 1 (no number: the default 1/60), and such a
// time counts as 0.
TEST_F(Avs3D, SlowMotionTakesAFiniteScaleInItsRangeAndAFiniteTime) {
    struct Case {
        const char* attributes;
        float scale;  // while it runs; 1: no slow motion
    };
    const Case cases[] = {
        {"time=500 scale=nan", 0.016666668f}, {"time=500 scale=-nan", 0.016666668f},
        {"time=500 scale=inf", 1.0f},         {"time=500 scale=1e30", 1.0f},
        {"time=500 scale=-inf", 0.001f},      {"time=500 scale=-1", 0.001f},
        {"time=500 scale=0", 0.001f},         {"time=nan scale=0.25", 1.0f},
        {"time=inf scale=0.25", 1.0f},        {"time=1e39 scale=0.25", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        CGameControl::SetTimeScale(1.0f);
        const float start = Zodiv::PAnimation::PTimeController::GetGlobalTime();
        Run(std::string("Block\n  Slow ") + c.attributes + "\n  Wait time=100000\n");
        Frame(kFrame * c.scale);  // the frame's time is already the scaled one
        EXPECT_EQ(CGameControl::GetTimeScale(), c.scale);
        // Half a second of real frames ends it, the animation time moving on.
        int32_t frames = 1;
        while (CGameControl::GetTimeScale() != 1.0f && frames < 200) {
            Frame(kFrame * CGameControl::GetTimeScale());
            ++frames;
        }
        EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
        EXPECT_LE(frames, 31);
        const float now = Zodiv::PAnimation::PTimeController::GetGlobalTime();
        EXPECT_TRUE(std::isfinite(now));
        EXPECT_GT(now, start);
        EXPECT_LT(now, start + 1.0f);
    }
}

// "Sync frame=90" with a clip playing holds the script until the clip is at
// 1.5 s; the clip moves the world camera meanwhile, between its keys (one a
// second) by evaluation, and carries its field of view.
TEST_F(Avs3D, WaitCameraFrameHoldsTheScriptUntilTheClipReachesTheFrame) {
    AddCameraPackage("cam");
    Tables();
    Run("Block\n  Actor asset=cam\n  Camera name=cam clip=pan x=10 y=0 z=5\n  Sync frame=90\n  Set $menu = 1\n"
        "  Wait time=100000\n");
    ASSERT_GE(FramesUntil([&] { return Host() != nullptr && Host()->GetScriptCamera()->IsPlaying(); }), 0);
    EXPECT_FALSE(m_actors->GetCamera()->IsActive()) << "the gameplay camera lets go";
    const ScriptCamera* camera = Host()->GetScriptCamera();
    ASSERT_GE(FramesUntilMenu(1), 0);
    // The script goes on in the frame after the wait ended.
    const float t = camera->GetCurrentTime();
    EXPECT_GE(t, 1.5f - 0.5f * kFrame);
    EXPECT_LE(t, 1.5f + 3.5f * kFrame);
    EXPECT_EQ(Var("$frame"), int32_t(t * 60.0f));
    // x from 0 to 300 over three seconds, plus the origin's 10; y 50, z 5.
    const Zodiv::PWorldMatrix* placement = m_world->m_camera.getLocalToWorldMatrix();
    ASSERT_NE(placement, nullptr);
    const float* p = placement->m_matrix.m_elements + 8;
    EXPECT_NEAR(p[0], 10.0f + 100.0f * t, 0.5f) << "between the keys, not read past the last one";
    EXPECT_NEAR(p[1], 50.0f, 1e-3f);
    EXPECT_NEAR(p[2], 5.0f, 1e-3f);
    EXPECT_NEAR(m_world->m_camera.m_FOV, 0.6f + 0.1f * t, 0.01f);

    // At the end the clip stops; a later wait ends at once.
    ASSERT_GE(FramesUntil([&] { return !camera->IsPlaying(); }), 0);
    EXPECT_NEAR(placement->m_matrix.m_elements[8], 310.0f, 1e-2f);
}

// A clip key holding NaN or an infinity, or a field of view that is no
// angle of view, is passed over: the camera keeps a finite place and view.
TEST_F(Avs3D, ACameraKeyThatIsNotFiniteIsPassedOver) {
    zodivtools::PCameraAnimationSource source = avs3dtest::CameraClips();
    zodivtools::PAnimationClipSource& pan = source.m_clips[0];
    pan.m_translations[3] = std::numeric_limits<float>::quiet_NaN();
    pan.m_rotations[8] = std::numeric_limits<float>::infinity();
    pan.m_fieldsOfView = {0.6f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.9f};
    AddCameraPackage("cam", source);
    Tables();
    Run("Block\n  Actor asset=cam\n  Camera name=cam clip=pan x=10 y=0 z=5\n  Wait time=100000\n");
    ASSERT_GE(FramesUntil([&] { return Host() != nullptr && Host()->GetScriptCamera()->IsPlaying(); }), 0);
    const ScriptCamera* camera = Host()->GetScriptCamera();
    int32_t frames = 0;
    ASSERT_GE(FramesUntil([&] {
                  const Zodiv::PWorldMatrix* placement = m_world->m_camera.getLocalToWorldMatrix();
                  for (int32_t i = 0; placement != nullptr && i < 12; ++i)
                      EXPECT_TRUE(std::isfinite(placement->m_matrix.m_elements[i])) << "frame " << frames;
                  EXPECT_TRUE(m_world->m_camera.m_FOV > 0.0f && m_world->m_camera.m_FOV < 3.2f)
                      << "frame " << frames << ": " << m_world->m_camera.m_FOV;
                  ++frames;
                  return !camera->IsPlaying() || ::testing::Test::HasFailure();
              }),
              0);
    EXPECT_GT(frames, 60);
}

TEST_F(Avs3D, AFrameWaitWithoutAClipEnds) {
    Run("Block\n  Sync frame=90\n  Set $menu = 1\n  Wait time=100000\n");
    const int32_t frames = FramesUntilMenu(1, 10);
    EXPECT_GE(frames, 0);
    EXPECT_LE(frames, 3);
    EXPECT_FALSE(Host()->IsBusy());
}

// The party of one heroine (character id), or of no one for -1, while it
// lives; the party before it comes back after.
class PartyOf {
public:
    explicit PartyOf(int32_t heroine) {
        for (int32_t s = 0; s < 4; ++s) m_statuses[s] = *CGameControl::GetPartyStatus(s);
        for (int32_t s = 0; s < 4; ++s) m_ids[s] = CGameControl::GetPartyCharaId(s);
        Seat(heroine, -1);
    }
    ~PartyOf() {
        Seat(m_ids[0], m_ids[1]);
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_statuses[s];
    }
    PartyOf(const PartyOf&) = delete;
    PartyOf& operator=(const PartyOf&) = delete;

private:
    static void Seat(int32_t first, int32_t second) {
        SetVar("$player1", first);
        SetVar("$player2", second);
        SetVar("$player3", -1);
        SetVar("$player4", -1);
        CGameControl::InitParty();
    }
    PlayerStatus m_statuses[4];
    int32_t m_ids[4];
};

// The timer counts 2 s of frame time, but not while pause bit 2 is set or
// the heroine has no HP.
TEST_F(Avs3D, TheTimerEventHoldsTheScriptForItsFrameTime) {
    PartyOf party(0);
    CGameControl::GetPlayerStatus()->m_hp = 1.0f;
    Run("Block\n  Event key=#timer value=2000\n  Set $menu = 1\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    EXPECT_TRUE(Host()->IsBusy());
    CGameControl::SetPauseFlags(PAUSE_QTK_CRACK);
    for (int32_t i = 0; i < 60; ++i) Frame();
    CGameControl::SetPauseFlags(0);
    CGameControl::GetPlayerStatus()->m_hp = 0.0f;
    for (int32_t i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Var("$menu"), 0);
    CGameControl::GetPlayerStatus()->m_hp = 1.0f;
    const int32_t counted = FramesUntilMenu(1);
    EXPECT_NEAR(counted, 120, 3) << "only the frames that count";
}

// With no heroine in the controlled slot (a scene without a party) there is
// no one to be down: the time counts although the slot's HP reads 0.
TEST_F(Avs3D, TheTimerOfASceneWithoutAPartyCountsItsTime) {
    PartyOf party(-1);
    CGameControl::GetPlayerStatus()->m_hp = 0.0f;
    Run("Block\n  Event key=#timer value=2000\n  Set $menu = 1\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    EXPECT_TRUE(Host()->IsBusy());
    const int32_t counted = FramesUntilMenu(1, 600);
    EXPECT_NEAR(counted, 120, 3);
}

// A field loads once under its key; the same key again switches it, and a
// light name adds its light controller to the same slot.
TEST_F(Avs3D, StageLoadOfAPresentKeySwitchesThatField) {
    AddField("yard");
    Tables();
    Run("Block\n  Stage key=1 name=yard switch=0\n  Set $menu = 1\n  Wait time=100\n  Stage key=1 name=yard switch=1\n"
        "  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    TField* field = m_fields->GetField(1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetStep(), TField::STEP_DONE);
    ASSERT_GE(FramesUntilMenu(2, 20), 0);
    EXPECT_EQ(m_fields->GetField(1), field) << "the same field, not a second load";
    EXPECT_EQ(UsedSlots(m_fields), 1);
    int32_t count = 0;
    EXPECT_EQ(GetSmartCatAsset()->Add("yard", &count), GetSmartCatAsset()->Find("yard"));
    EXPECT_EQ(count, 2) << "the field's package is held once";
}

// With all three slots taken a fourth field starts nothing and the script
// goes on; so does a placement for a key without a field.
TEST_F(Avs3D, CommandsThatStartNothingLeaveTheHostIdle) {
    AddField("yard");
    AddCameraPackage("cam");
    Tables();
    struct Case {
        const char* m_label;
        const char* m_commands;
    };
    const Case cases[] = {
        {"a fourth field", "  Stage key=1 name=yard\n  Stage key=2 name=yard\n  Stage key=3 name=yard\n"
                           "  Stage key=4 name=yard\n"},
        {"a placement on a key without a field", "  Event key=7 name=st01\n"},
        {"a package the tables do not know", "  Actor asset=nowhere\n"},
        {"a motion for a missing actor", "  Actor actor=nobody action=motion asset=cam\n"},
        {"a camera clip of a missing package", "  Camera name=nowhere\n"},
        {"a camera clip the package lacks", "  Actor asset=cam\n  Camera name=cam clip=nothing\n"},
        {"a light of a key without a field", "  Light key=9 param=param_enable\n"},
        {"an effect of a missing actor", "  Effect name=fx actor=nobody\n"},
        {"accessories of an actor no character has", "  Actor actor=nobody asset=acce\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_label);
        SetVar("$menu", 0);
        Run(std::string("Block\n") + c.m_commands + "  Set $menu = 1\n  Wait time=100000\n");
        EXPECT_GE(FramesUntilMenu(1), 0);
        ASSERT_NE(Host(), nullptr);
        EXPECT_FALSE(Host()->IsBusy());
        m_run->SetState(vor::TASK_FINISHED);
        Frame();
    }
    EXPECT_EQ(UsedSlots(m_fields), 3);
    EXPECT_EQ(m_fields->GetField(4), nullptr);
    EXPECT_EQ(m_fields->GetPlacement(7), nullptr);
    EXPECT_EQ(GetSmartCatAsset()->Find("nowhere"), -1) << "an unknown path takes no cache reference";
    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    Host()->ActorAsset("nobody", nullptr, "acce", nullptr);
    EXPECT_FALSE(Host()->IsBusy()) << "no accessory load for a name no character row has";
}

// "Camera" without a name and with near, far and field of view all 0 hands
// the camera back to the gameplay camera.
TEST_F(Avs3D, PlayCameraWithZerosGivesControlBackToTheGameplayCamera) {
    AddCameraPackage("cam");
    Tables();
    m_actors->SetCameraActive(true);
    Run("Block\n  Actor asset=cam\n  Camera name=cam clip=pan loop=1\n  Set $menu = 1\n  Wait time=200\n"
        "  Camera\n  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    const ScriptCamera* camera = Host()->GetScriptCamera();
    EXPECT_TRUE(camera->IsPlaying());
    EXPECT_TRUE(camera->IsAttached());
    EXPECT_FALSE(m_actors->GetCamera()->IsActive());
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_FALSE(camera->IsAttached());
    EXPECT_TRUE(m_actors->GetCamera()->IsActive());

    // Near, far and field of view alone leave the cameras as they are.
    Run("Block\n  Camera near=5 far=3000 fov=0.5\n  Set $menu = 3\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(3), 0);
    EXPECT_FLOAT_EQ(m_world->m_camera.m_nearPlane, 5.0f);
    EXPECT_FLOAT_EQ(m_world->m_camera.m_farPlane, 3000.0f);
    EXPECT_FLOAT_EQ(Host()->GetScriptCamera()->GetFieldOfView(), 0.5f);
    EXPECT_TRUE(m_actors->GetCamera()->IsActive());
}

// With "$demoskip" set the script's camera, frame waits, actor poses and
// stage switches do nothing, while packages still load and actors are made.
TEST_F(Avs3D, DemoSkipLeavesOutWhatOnlyShowsButStillLoads) {
    AddCameraPackage("cam");
    AddActorPackage("figure");
    AddField("yard");
    Tables();
    m_actors->SetCameraActive(true);
    SetVar("$demoskip", 1);
    Run("Block\n  Actor asset=cam\n  Actor asset=figure\n  Actor actor=figure asset=figure\n"
        "  Actor actor=figure action=create asset=figure\n  Stage key=1 name=yard switch=0\n"
        "  Camera name=cam clip=pan\n  Sync frame=90\n  Actor actor=figure x=100 y=20 z=30\n"
        "  Stage key=1 switch=1\n  Set $menu = 1\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    Frame();  // the new actor joins the lookups
    EXPECT_NE(GetSmartCatAsset()->Find("cam"), -1) << "loading still happens";
    CAcrAsset* asset = m_actors->FindAsset(CHash("figure"));
    ASSERT_NE(asset, nullptr) << "so does creation";
    EXPECT_NE(asset->GetComBone(), nullptr);
    TActor* figure = m_actors->FindActor(CHash("figure"), 0);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->GetPosition()[0], 0.0f) << "the pose is left out";
    EXPECT_NE(m_fields->GetField(1), nullptr);
    // The skip also ends the script's waits: the runner has gone by now.
    EXPECT_TRUE(m_actors->GetCamera()->IsActive()) << "the camera clip is left out";
    EXPECT_NEAR(m_world->m_camera.m_FOV, 0.785f, 1e-3f) << "the gameplay camera's own";

    SetVar("$demoskip", 0);
    Run("Block\n  Actor actor=figure x=100 y=20 z=30 yaw=90\n  Actor asset=-cam\n  Set $menu = 2\n"
        "  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_FLOAT_EQ(figure->GetPosition()[0], 100.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[1], 20.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[2], 30.0f);
    EXPECT_EQ(GetSmartCatAsset()->Find("cam"), -1) << "the last reference went";
}

// An actor made from a loaded package is posed by its given values only
// (yaw in degrees), and an Actor command with neither action nor values
// removes it; the asset goes, then its package's last reference frees the
// cache slot.
TEST_F(Avs3D, ActorsAreMadePosedAndRemovedByTheirCommands) {
    AddActorPackage("figure");
    Tables();
    Run("Block\n  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor actor=figure action=create asset=figure\n"
        "  Wait time=100\n  Actor actor=figure x=10 z=30 yaw=90 scale=2\n  Set $menu = 1\n  Wait time=100\n"
        "  Actor actor=figure y=5\n  Set $menu = 2\n  Wait time=100\n  Actor actor=figure\n  Set $menu = 3\n"
        "  Wait time=100\n  Actor actor=figure asset=-figure\n  Actor asset=-figure\n  Set $menu = 4\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    TActor* figure = m_actors->FindActor(CHash("figure"), 0);
    ASSERT_NE(figure, nullptr);
    EXPECT_FLOAT_EQ(figure->GetPosition()[0], 10.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[1], 0.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[2], 30.0f);
    EXPECT_NEAR(figure->GetRotation()[1], 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(figure->GetScale()[0], 2.0f);
    EXPECT_FLOAT_EQ(figure->GetScale()[2], 2.0f);
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_FLOAT_EQ(figure->GetPosition()[0], 10.0f) << "only y was given";
    EXPECT_FLOAT_EQ(figure->GetPosition()[1], 5.0f);
    ASSERT_GE(FramesUntilMenu(3), 0);
    EXPECT_EQ(m_actors->FindActor(CHash("figure"), 0), nullptr);
    EXPECT_NE(GetSmartCatAsset()->Find("figure"), -1);
    ASSERT_GE(FramesUntilMenu(4), 0);
    EXPECT_EQ(m_actors->FindAsset(CHash("figure")), nullptr) << "the asset went before its package";
    EXPECT_EQ(GetSmartCatAsset()->Find("figure"), -1);
}

// A place, facing or size that is no finite number is none given: the actor
// keeps what it had (and stays). A huge facing is a facing still; a wind
// that is no finite vector leaves the wind as it was, and a blood rate that
// is none the leader's gauge.
TEST_F(Avs3D, ActorsAndTheWindKeepWhatAValueThatIsNoFiniteNumberWouldGive) {
    const auto leader = *CGameControl::GetPartyStatus(0);
    AddActorPackage("figure");
    Tables();
    Run("Block\n  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor actor=figure action=create asset=figure\n"
        "  Wait time=100\n  Actor actor=figure x=10 y=5 z=30 yaw=90 scale=2\n  Event key=#wind x=1 y=2 z=3\n"
        "  Actor actor=figure x=nan y=inf z=-inf yaw=nan scale=-nan\n  Event key=#wind x=4 y=nan z=6\n"
        "  Actor actor=figure action=Blood mode=0.5\n  Actor actor=figure action=Blood mode=nan\n"
        "  Actor actor=figure action=Blood mode=1e39\n"
        "  Set $menu = 1\n  Wait time=100\n  Actor actor=figure yaw=3.4e38\n  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    TActor* figure = m_actors->FindActor(CHash("figure"), 0);
    ASSERT_NE(figure, nullptr) << "still there";
    EXPECT_FLOAT_EQ(figure->GetPosition()[0], 10.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[1], 5.0f);
    EXPECT_FLOAT_EQ(figure->GetPosition()[2], 30.0f);
    EXPECT_NEAR(figure->GetRotation()[1], 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(figure->GetScale()[0], 2.0f);
    EXPECT_FLOAT_EQ(CPlayerStatusRef(CGameControl::GetPartyStatus(0)).GetBerserkGauge(), 0.5f)
        << "a blood rate that is no finite number is none";
    const float* wind = StageWindVector();
    EXPECT_EQ(wind[0], 1.0f);
    EXPECT_EQ(wind[1], 2.0f);
    EXPECT_EQ(wind[2], 3.0f);
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_TRUE(std::isfinite(figure->GetRotation()[1]));
    ResetStageFieldParams();
    *CGameControl::GetPartyStatus(0) = leader;
}

// The kill's script may end its target and name "##" again: the actor that
// went is no longer reached.
TEST_F(Avs3D, TheQuickTimeTargetIsNamedOnlyWhileItLives) {
    AddActorPackage("figure");
    Tables();
    Run("Block\n  Actor asset=figure\n  Actor actor=figure asset=figure\n  Actor actor=figure action=create asset=figure\n"
        "  Set $menu = 1\n  Wait time=100\n  Actor actor=##\n  Wait time=100\n  Actor actor=## y=5\n"
        "  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    TActor* figure = m_actors->FindActor(CHash("figure"), 0);
    ASSERT_NE(figure, nullptr);
    const float placement[4] = {};
    CGameControl::SetQtkTarget(nullptr, figure, placement);
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_EQ(m_actors->FindActor(CHash("figure"), 0), nullptr);
    CGameControl::SetQtkTarget(nullptr, nullptr, placement);
}

// A host whose field manager has gone (the stage ended before the script)
// leaves the new stage's manager alone and never waits on it.
TEST_F(Avs3D, TheHostUsesItsFieldManagerOnlyWhileItIsTheLiveOne) {
    AddField("yard");
    Tables();
    Run("Block\n  Wait time=100\n  Stage key=1 name=yard\n  Set $menu = 1\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    // The next stage's manager comes before the old one goes, so that the two
    // never share an address.
    auto* next = static_cast<TFieldManager*>(m_root->AddChild(new TFieldManager));
    m_fields->SetState(vor::TASK_FINISHED);
    Frame();
    EXPECT_EQ(Host()->GetFieldManager(), nullptr);
    ASSERT_GE(FramesUntilMenu(1), 0);
    EXPECT_FALSE(Host()->IsBusy());
    EXPECT_EQ(next->GetField(1), nullptr);
    m_fields = next;
}

// Without a prompt row for the key the prompt answers at once: "$qtk_result" 1.
TEST_F(Avs3D, TheQuickTimeEventAddsItsButtonPrompt) {
    SetVar("$qtk_result", 5);
    Run("Block\n  Event key=#qtk_a mode=qtk\n  Set $menu = 1\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    Frame();
    EXPECT_EQ(Var("$qtk_result"), 1) << "the prompt was made and answered";
    EXPECT_FALSE(CGameControl::IsQtkActive());
    EXPECT_FALSE(Host()->IsBusy());
}

// The berserk looks the "blood" event switches, by character.
std::vector<std::pair<int32_t, bool>> s_berserkLooks;
void RecordBerserkLook(int32_t charaId, bool on) { s_berserkLooks.emplace_back(charaId, on); }

// The one-word stage events, each by what it leaves behind: the party of
// characters 0, 2, 4 and 6, an enemy control with one shown enemy and its
// catalogue loaded, the screen effects' objects and the platform's
// achievements.
TEST_F(Avs3D, TheOneWordStageEventsDoTheirWork) {
    const ItemData items = *GetItemData();
    platform::client::testing::Reset();
    platform::client::ClientTable table;
    table.appId = 0x4B5135;
    for (int32_t n = 0; n < 44; ++n) table.achievements.push_back("ACH_" + std::to_string(n));
    ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
    ASSERT_TRUE(PlatformClientInit());
    AchievementsInit();
    PlatformClientRunCallbacks();
    ASSERT_TRUE(AchievementsReady());
    vor::zodiv::InitScreenEffectObjects(1.0f);
    vor::zodiv::ResetFieldParams();
    CGameControl::SetBerserkLookChanger(RecordBerserkLook);
    SetVar("$hide_elder", 0);
    const int32_t ids[4] = {0, 2, 4, 6};
    for (int32_t s = 0; s < 4; ++s) SetVar(("$player" + std::to_string(s + 1)).c_str(), ids[s]);
    CGameControl::InitParty();
    auto* enemies = new TEnemyCtrl(0, true);
    m_actors->EntryAsset(CHash("foe"), 3);
    TActor* foe = m_actors->EntryActor(CHash("foe"), CHash("foe"), 1, -1);
    ASSERT_NE(foe, nullptr);
    EnemySpawnRecord* record = enemies->GetActive(0);
    std::snprintf(record->m_name, sizeof record->m_name, "%s", "foe");
    record->m_state = SPAWN_ALIVE;

    Run("Block\n  Wait time=100000\n");
    Frame();
    TAvs3D* host = Host();
    ASSERT_NE(host, nullptr);
    const auto childOf = [&](auto* none) {
        for (vor::Task* child = host->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (dynamic_cast<decltype(none)>(child) != nullptr) return true;
        return false;
    };
    const auto status = [](int32_t slot) { return CGameControl::GetPartyStatus(slot); };
    struct Case {
        const char* mode;
        const char* key;  // hashed; null: 0
        int32_t value;
        std::function<bool()> done;
        std::function<void()> before = [] {};
    };
    const Case cases[] = {
        {"evol", nullptr, 1, [] { return HasSkill(100); }},
        {"twin", nullptr, 0,
         [] { return GetPlayerGroup() != nullptr && (GetPlayerGroup()->GetFlags() & 0x13) == 0x13; }},
        {"pause", "false", 0, [] { return !CGameControl::IsEnablePause(); }},
        {"pause", "true", 0, [] { return CGameControl::IsEnablePause(); }},
        {"gameover", nullptr, 0, [] { return CGameControl::IsGameOver(); }},
        {"reloadmot", nullptr, 0, [&] { return host->IsBusy() && childOf(static_cast<TEnemyReLoadMot*>(nullptr)); }},
        {"full_screen_load", nullptr, 0, [&] { return childOf(static_cast<TLoadingTips*>(nullptr)); }},
        {"hide", nullptr, 0, [&] { return !foe->IsShown() && !host->IsBusy(); },
         [&] {
             const CHash show("ATN_SHOW");
             foe->SendAction(&show, false, false, 1.0f, true);
             ASSERT_TRUE(foe->IsShown());
         }},
        {"removemot", nullptr, 0, [&] { return enemies->GetAssetCtrl()->IsBusy() && !host->IsBusy(); },
         [&] { enemies->GetAssetCtrl()->SetState(vor::TASK_RUNNING); }},
        {"blood", nullptr, 0,
         [] {
             const std::vector<std::pair<int32_t, bool>> off = {{0, false}, {2, false}, {4, false}, {6, false}};
             return s_berserkLooks == off &&
                    vor::zodiv::GetToneParam1() == vor::zodiv::GetStageFieldParam().GetFloat(41);
         },
         [] {
             s_berserkLooks.clear();
             // A short-lived change of the current copy's tone alone.
             auto& current = const_cast<vor::zodiv::FieldParam&>(vor::zodiv::GetCurrentFieldParam());
             current.SetFloat(41, vor::zodiv::GetStageFieldParam().GetFloat(41) + 3.0f);
         }},
        {"achievement", nullptr, 5, [] { return IsAchievementUnlocked(4) && !IsAchievementUnlocked(5); }},
        {"HD", nullptr, 0,
         [&] { return status(0)->m_hp == 0.7f && status(0)->m_recoverableHp == 1.0f && status(1)->m_hp == 0.2f; },
         [&] {
             for (int32_t s : {0, 1}) {
                 status(s)->m_maxHp = 1.0f;
                 status(s)->m_hp = status(s)->m_recoverableHp = 0.2f;
             }
         }},
        {"playerswap", nullptr, 1, [] { return CGameControl::GetPlayerSlot() == 1; }},
        {"playerchange", nullptr, 4, [] { return CGameControl::GetPlayerSlot() == 2; }},
        {"heal", nullptr, 0,
         [&] {
             return status(0)->m_hp == 4.0f && status(1)->m_hp == 4.0f && status(2)->m_hp == 1.0f &&
                    status(0)->m_berserkGauge == 0.0f && status(1)->m_berserkGauge == 0.0f &&
                    status(2)->m_berserkGauge == 0.5f;
         },
         [&] {
             for (int32_t s : {0, 1, 2}) {
                 status(s)->m_maxHp = status(s)->m_recoverableHp = 5.0f;
                 status(s)->m_hp = 1.0f;
                 status(s)->m_berserkGauge = 0.5f;
                 status(s)->m_berserkFixed = false;
             }
         }},
        {"show_elder", nullptr, 0,
         [] {
             return Var("$hide_elder") == 0 && CGameControl::GetPartyCharaId(2) == 0 &&
                    CGameControl::GetPartyCharaId(3) == 4;
         },
         [] {
             SetVar("$hide_elder", 1);
             CGameControl::EnterPairParty();
         }},
        {"qtk_faild", nullptr, 0, [] { return vor::zodiv::IsQtkFailFlashRunning(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.key != nullptr ? std::string(" ") + c.key : std::string()));
        c.before();
        const int32_t key = c.key != nullptr ? static_cast<int32_t>(vor::CalcNameHash(c.key)) : 0;
        host->Event(key, nullptr, c.mode, c.value, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(c.done());
        host->DeleteChildren();
        host->OnEvent(1);  // as a child's end clears the wait
    }
    EXPECT_FALSE(host->IsBusy());
    CGameControl::ClearGameOver();
    CGameControl::SetEnablePause(true);
    CGameControl::SetPauseFlags(0);
    CGameControl::SetBerserkLookChanger(nullptr);
    CGameControl::InitParty();
    delete enemies;
    vor::zodiv::TermScreenEffectObjects();
    vor::zodiv::ResetFieldParams();
    AchievementsShutdown();
    PlatformClientShutdown();
    platform::client::testing::Reset();
    *GetItemData() = items;
}

// "evol" and "achievement" take any value a script gives: one past the
// skill table learns nothing, one below the achievements unlocks nothing.
TEST_F(Avs3D, TheEventValuesAtTheirExtremesDoNothing) {
    const ItemData items = *GetItemData();
    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    for (const int32_t value : {INT32_MAX, INT32_MAX - 99, INT32_MIN}) {
        SCOPED_TRACE(value);
        Host()->Event(0, nullptr, "evol", value, 0.0f, 0.0f, 0.0f);
        Host()->Event(0, nullptr, "achievement", value, 0.0f, 0.0f, 0.0f);
    }
    EXPECT_EQ(std::memcmp(GetItemData(), &items, sizeof items), 0) << "no skill learned";
    EXPECT_FALSE(Host()->IsBusy());
    *GetItemData() = items;
}

// The script's "blur" starts the dynamic zoom blur from its own look, also
// after the low-health heartbeat has left it faster, fainter and smaller.
TEST_F(Avs3D, TheScriptBlurStartsFromItsOwnLook) {
    vor::zodiv::InitScreenEffectObjects(1.0f);
    vor::zodiv::CZoomBlur* blur = vor::zodiv::GetDynamicZoomBlur();
    ASSERT_NE(blur, nullptr);
    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    vor::zodiv::StartActionZoomBlur();
    ASSERT_EQ(blur->GetScaleX(), 0.3f);
    for (int32_t frame = 0; blur->IsActive() && frame < 120; ++frame) {
        Frame();
        blur->Step();
    }
    ASSERT_FALSE(blur->IsActive());
    Host()->PlayEffect(nullptr, "blur", nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(blur->IsActive());
    EXPECT_EQ(blur->GetSpeed(), 0.05f);
    EXPECT_EQ(blur->GetScaleX(), 0.5f);
    EXPECT_EQ(blur->GetScaleY(), 0.5f);
    EXPECT_EQ(blur->GetColor()[3], 0.3f);
    EXPECT_EQ(blur->GetLine(3)[3], 0.5f) << "the outermost line aims at the whole scale";
    vor::zodiv::TermScreenEffectObjects();
}

// A text that is given but empty is a value, not a missing one: the command
// takes its named form, whose lookups find nothing, and never the form for
// no text (removing the actor, handing the camera back, a screen keyword,
// the unnamed asset forms, the default folder).
TEST_F(Avs3D, AnEmptyTextIsGivenNotAbsent) {
    AddCameraPackage("cam");
    AddActorPackage("figure");
    AddActorPackage("other");
    AddActorPackage("loose");
    Tables();
    vor::zodiv::InitScreenEffectObjects(1.0f);
    const vor::zodiv::CZoomBlur* blur = vor::zodiv::GetDynamicZoomBlur();
    ASSERT_NE(blur, nullptr);
    ASSERT_FALSE(blur->IsActive());
    Run("Block\n  Actor asset=cam\n  Actor asset=figure\n  Actor actor=figure asset=figure\n"
        "  Actor actor=figure action=create asset=figure\n  Camera name=cam clip=pan loop=1\n  Set $menu = 1\n"
        "  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    Frame();  // the new actor joins the lookups
    TAvs3D* host = Host();
    ASSERT_NE(host, nullptr);
    const ScriptCamera* camera = host->GetScriptCamera();
    ASSERT_TRUE(camera->IsPlaying());
    auto figure = [&] { return m_actors->FindActor(CHash("figure"), 0); };
    ASSERT_NE(figure(), nullptr);

    struct Case {
        const char* m_label;
        std::function<void()> m_command;
        std::function<bool()> m_holds;
    };
    const Case cases[] = {
        {"Actor action=\"\" removes no actor",
         [&] { host->ActorSet("figure", "", 0, 0, 0, 0, 0, 0, 0, nullptr); }, [&] { return figure() != nullptr; }},
        {"Camera name=\"\" keeps the script camera",
         [&] { host->PlayCamera("", nullptr, 0, 0, 0, false, 0, nullptr, 0, 0, 0, 0); },
         [&] { return camera->IsPlaying() && camera->IsAttached() && !m_actors->GetCamera()->IsActive(); }},
        {"Effect name=\"\" takes no keyword", [&] { host->PlayEffect("", "blur", nullptr, 0, 0, 0); },
         [&] { return !blur->IsActive(); }},
        {"Actor operation=\"\" is none of the operations",
         [&] { host->ActorAsset(nullptr, "", "other", nullptr); },
         [&] { return GetSmartCatAsset()->Find("other") == -1 && !host->IsBusy(); }},
        {"Actor folder=\"\" names no file-name group", [&] { host->ActorAsset(nullptr, nullptr, "loose", ""); },
         [&] { return GetSmartCatAsset()->Find("loose") == -1 && !host->IsBusy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_label);
        c.m_command();
        Frame();
        EXPECT_TRUE(c.m_holds());
    }
    vor::zodiv::TermScreenEffectObjects();
}

// "HAT_OFF" goes to the character's head item: its hairstyle for a bare
// head is hung on the character again.
TEST_F(Avs3D, HatOffHangsTheHairstyleOnTheCharacterAgain) {
    CCharaRef chara(0);
    AccessoryEntry* hair = chara.GetAccessory(1);
    AccessoryEntry* hat = chara.GetAccessory(2);
    ASSERT_TRUE(hair != nullptr && hat != nullptr);
    const AccessoryEntry savedHair = *hair, savedHat = *hat;
    std::snprintf(hair->m_name, sizeof hair->m_name, "%s", "test_hair");
    std::snprintf(hat->m_name, sizeof hat->m_name, "%s", "test_hat");
    hat->m_kind = 2;
    ASSERT_TRUE(chara.HasHeadItem());
    const CHash body(chara.GetActorName());
    m_actors->EntryAsset(body, 3);
    m_actors->EntryAsset(CHash("test_hair"), 3);
    ASSERT_NE(m_actors->EntryActor(body, body, 1, -1), nullptr);
    const CHash hairActor(GetAccessoryActorName(1));
    ASSERT_EQ(m_actors->FindActor(hairActor, 0), nullptr);

    Run("Block\n  Wait time=100000\n");
    Frame();
    ASSERT_NE(Host(), nullptr);
    Host()->ActorSet(chara.GetActorName(), "HAT_OFF", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, nullptr);
    EXPECT_NE(m_actors->FindActor(hairActor, 0), nullptr);
    *hair = savedHair;
    *hat = savedHat;
}

}  // namespace
