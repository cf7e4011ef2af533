// The stage task: the scene it builds, its steps from the display's pictures
// to play, the codes it hands to the mode, the demo pause; and the pause
// beside it: the pause menu holding everything but the music, its closing
// resuming them, restart stopping the music as well (heard on the loopback).
#include <memory>
#include <string>
#include <vector>

#include "../../duzidorodir/Physics/PhysicsTestSupport.h"
#include "../../support/SampleFieldStage.h"
#include "../actor/bullet/GroundProgram.h"
#include "ActionEffect.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Bullet.h"
#include "FieldManager.h"
#include "FieldStageWriter.h"
#include "GamePause.h"
#include "GameWorld.h"
#include "HierarchyObject.h"
#include "ModeFixture.h"
#include "ScoreManager.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "StageCodes.h"
#include "TAcrManager.h"
#include "TBattleSetting.h"
#include "TEquip.h"
#include "TItemMenu.h"
#include "TPauseMenu.h"
#include "TraceCtrl.h"

namespace {

using modetest::ModeStage;

class StageTask : public ModeStage {
protected:
    // A mode (a recorder) with a stage playing this script (none: the stage
    // reports readiness itself), run until it plays; the steps it went through.
    std::vector<TGameInit::Step> Play(const char* script) {
        m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        m_score = new TScoreManager(SCORE_KIND_STORY);
        m_stage = static_cast<TGameInit*>(m_mode->AddChild(new TGameInit(TGameInit::GAME_FOLDER, script, m_score, false)));
        std::vector<TGameInit::Step> steps{m_stage->GetStep()};
        EXPECT_TRUE(StepUntil([&] {
            if (steps.back() != m_stage->GetStep()) steps.push_back(m_stage->GetStep());
            return m_stage->GetStep() == TGameInit::Step::Playing;
        }));
        return steps;
    }
    static bool Suspended(vor::Task* task) { return (task->GetState() & vor::TASK_SUSPENDED) != 0; }

    testsupport::EventRecorder* m_mode = nullptr;
    TGameInit* m_stage = nullptr;
    TScoreManager* m_score = nullptr;
};

TEST_F(StageTask, BuildsTheSceneThenHandsEveryCodeToTheMode) {
    EXPECT_EQ(GetSmartCatAsset(), nullptr);
    using S = TGameInit::Step;
    const std::vector<S> steps = Play(nullptr);
    const std::vector<S> expected = {S::LoadHud, S::LoadParty, S::WaitParty, S::ItemSetup, S::WaitItems, S::Playing};
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(int(steps[i]), int(expected[i])) << "step " << i;
    // The scene: shared package cache, game control, fields, actors, the
    // party rebuilt from "$player1".."$player4".
    EXPECT_NE(GetSmartCatAsset(), nullptr);
    EXPECT_NE(CGameControl::GetData(), nullptr);
    EXPECT_NE(TFieldManager::GetInstance(), nullptr);
    EXPECT_TRUE(IsActorManagerAlive());
    EXPECT_EQ(CGameControl::GetPartyCharaId(0), 0);
    EXPECT_EQ(CGameControl::GetPartyCharaId(1), 2);
    EXPECT_EQ(m_score->GetParent(), m_stage);
    // Without a stage script the stage itself says it is ready.
    ASSERT_EQ(m_mode->m_events.size(), 1u);
    EXPECT_EQ(m_mode->m_events[0], 0);

    // From now on every code below the stage reaches the mode as it is.
    const std::vector<int32_t> codes = {STAGE_RESTART,     STAGE_GIVE_UP, STAGE_MISSION_CLEARED, STAGE_MISSION_FAILED,
                                        int32_t(0xFFFF03FFu), 0x7F000000,  5};
    for (int32_t code : codes) {
        m_stage->GetAgent()->PostEvent(code);
        Step();
        Step();
    }
    ASSERT_EQ(m_mode->m_events.size(), 1 + codes.size());
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(m_mode->m_events[1 + i], codes[i]) << i;

    // The scene goes with the stage.
    m_mode->DeleteChildren();
    EXPECT_EQ(GetSmartCatAsset(), nullptr);
    EXPECT_EQ(CGameControl::GetData(), nullptr);
    EXPECT_EQ(GameSoundsHeldFlag, 0);
}

// A stage script may post before the field items are ready: its code waits
// and reaches the mode after the stage's own readiness, in order, while the
// item control's code is still taken as the items being ready.
TEST_F(StageTask, ScriptCodesPostedBeforeTheItemsAreReadyReachTheModeInOrder) {
    m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    m_score = new TScoreManager(SCORE_KIND_STORY);
    m_stage = static_cast<TGameInit*>(m_mode->AddChild(new TGameInit(TGameInit::GAME_FOLDER, nullptr, m_score, false)));
    ASSERT_TRUE(StepUntil([&] {
        return m_stage->GetStep() == TGameInit::Step::WaitItems || m_stage->GetStep() == TGameInit::Step::Playing;
    }));
    ASSERT_EQ(int(m_stage->GetStep()), int(TGameInit::Step::WaitItems)) << "the items loaded at once";
    m_stage->GetAgent()->PostEvent(int32_t(0xFFFF03FFu));
    Step();
    m_stage->GetAgent()->PostEvent(5);
    Step();
    EXPECT_NE(int(m_stage->GetStep()), int(TGameInit::Step::Playing)) << "a script's code is not the items' readiness";
    ASSERT_TRUE(StepUntil([&] { return m_mode->m_events.size() >= 3; }));
    for (int32_t i = 0; i < 3; ++i) Step();
    EXPECT_EQ(int(m_stage->GetStep()), int(TGameInit::Step::Playing));
    // The stage's own "ready" (no script), then the two codes as posted.
    EXPECT_EQ(m_mode->m_events, (std::vector<int32_t>{0, int32_t(0xFFFF03FFu), 5}));
}

TEST_F(StageTask, RunsTheModesScriptInItsSlot) {
    Play("game_playerload");
    // The slot holds the runner until it ends; its end reaches the mode.
    EXPECT_TRUE(StepUntil([&] { return m_stage->GetScript() == nullptr && !m_mode->m_events.empty(); }));
    EXPECT_EQ(m_mode->m_events.front(), 0);
}

TEST_F(StageTask, TheDemoPauseHoldsTheSceneButNotItsSounds) {
    Play(nullptr);
    CGameControl::SetTimeScale(0.5f);
    vor::zodiv::SetBloodVignette(0.1f);
    VariableHandle("$demopause").Set(1);
    Step();
    EXPECT_EQ(int(m_stage->GetStep()), int(TGameInit::Step::DemoPause));
    EXPECT_FALSE(vor::zodiv::GetBloodVignette().m_shown) << "no low-health blood over a demo";
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_TRUE(Suspended(m_score));
    EXPECT_TRUE(Suspended(GetActorManager()));
    // A demo's sounds keep playing when the window comes back.
    EXPECT_EQ(GameSoundsHeldFlag, 0);
    Step();
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);

    VariableHandle("$demopause").Set(0);
    Step();
    EXPECT_EQ(int(m_stage->GetStep()), int(TGameInit::Step::Playing));
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
    EXPECT_FALSE(Suspended(m_score));
    EXPECT_FALSE(Suspended(GetActorManager()));
}

// The stage gives the bullets the game's physics world as it starts: over
// the sample field, a bullet flown at the wall stops there and one that
// follows the ground keeps a unit above it, moved by the stage's own update.
class StageBullets : public StageTask {
protected:
    void SetUp() override {
        StageTask::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(physicstest::StartBackEnd(), Zodiv::PE_NOERR);
        m_backEnd = true;
        m_game = std::make_unique<CGameWorld>();
        m_field = std::make_unique<SampleFieldStage>();
        ASSERT_EQ(m_field->GetResult(), Zodiv::PE_NOERR);
    }
    void TearDown() override {
        // The stage's scene first, then the field and the world it lies in.
        delete m_root;
        m_root = nullptr;
        ResetBulletPools();
        m_field.reset();
        m_game.reset();
        if (m_backEnd) {
            EXPECT_EQ(physicstest::StopBackEnd(), Zodiv::PE_NOERR);
        }
        StageTask::TearDown();
    }

    bool m_backEnd = false;
    std::unique_ptr<CGameWorld> m_game;
    std::unique_ptr<SampleFieldStage> m_field;
};

TEST_F(StageBullets, BulletsMeetTheFieldsWallAndFollowItsGround) {
    SetBulletRayWorld(nullptr);
    Play(nullptr);
    EXPECT_EQ(GetBulletRayWorld(), &m_game->m_physicsWorld);
    // 50 a frame from z 410 toward the wall's face at z 600: meeting it ends its only move.
    const float atWall[3] = {0.0f, 100.0f, 410.0f};
    const GroundProgram wallShot("cmd straight 0.0 0.0 1.0 11=1000.0 12=50.0 27=2", atWall, 0.0f, 0.0f, 1);
    // From 50 over the plateau, following the ground.
    const float overGround[3] = {0.0f, 50.0f, 0.0f};
    const GroundProgram groundShot("cmd chase 12=10.0 25=1", overGround, 1.5707964f, 0.0f, 0);
    CBullet* wall = wallShot.Fire();
    CBullet* ground = groundShot.Fire();
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(ground, nullptr);
    int32_t frames = 0;
    for (; frames < 20 && IsBulletActive(wall); ++frames) Step();
    EXPECT_FALSE(IsBulletActive(wall)) << "it flew through the wall";
    EXPECT_LT(frames, 6);
    EXPECT_NEAR(wall->m_position[2], kzrtools::SAMPLE_FIELD_WALL_Z - 1.0f, 1e-3f);
    ASSERT_TRUE(IsBulletActive(ground));
    EXPECT_NEAR(ground->m_position[1], 1.0f, 0.05f) << "one above the plateau";
}

// A stage's end leaves neither its low-health blood on the screen nor the
// game sounds held for the screens that follow.
TEST_F(StageTask, AStagesEndLeavesNoBloodOnTheScreenNorItsSoundsHeld) {
    auto* stage = new TGameInit(TGameInit::GAME_FOLDER, nullptr, nullptr, false);
    vor::zodiv::SetBloodVignette(0.1f);
    GameSoundsHeldFlag = 1;
    delete stage;
    EXPECT_FALSE(vor::zodiv::GetBloodVignette().m_shown);
    EXPECT_EQ(vor::zodiv::GetBloodVignette().m_intensity, 0.0f);
    EXPECT_EQ(GameSoundsHeldFlag, 0);
}

// The stage's children go before the package cache they hold, however the
// stage itself is deleted.
TEST_F(StageTask, TheSharedPackageCacheOutlivesTheStagesChildren) {
    auto* stage = new TGameInit(TGameInit::GAME_FOLDER, nullptr, nullptr, false);
    bool cacheAlive = false;
    stage->AddChild(new testsupport::OnDelete([&] { cacheAlive = GetSmartCatAsset() != nullptr; }));
    ASSERT_NE(GetSmartCatAsset(), nullptr);
    delete stage;
    EXPECT_TRUE(cacheAlive);
    EXPECT_EQ(GetSmartCatAsset(), nullptr);
}

TEST_F(StageTask, TheStageStartsTheAnimationClockFromZero) {
    using Zodiv::PAnimation::PTimeController;
    ASSERT_EQ(PTimeController::AdvanceGlobalTime(5.0f), Zodiv::PE_NOERR);
    auto* stage = new TGameInit(TGameInit::GAME_FOLDER, nullptr, nullptr, false);
    EXPECT_EQ(PTimeController::GetGlobalTime(), 0.0f);
    delete stage;
}

// A stage's end gives back every trail taken in it: a bullet whose trail
// was alive at a restart, a give-up or a chapter's end leaves none taken, so
// the hundred-and-first stage still draws one.
TEST_F(StageTask, TrailsAliveAtAStagesEndAreGivenBack) {
    using vor::zodiv::CTraceCtrl;
    const bool ownPool = CTraceCtrl::GetCount() == 0;
    if (ownPool) CTraceCtrl::Init(100);
    ASSERT_EQ(CTraceCtrl::GetCount(), 100);
    const float at[3] = {0.0f, 100.0f, 0.0f};
    const GroundProgram tracer(
        "row trace 3=5.0 4=0.0 5=0.0 7=0.0 8=0.0 9=20.0 10=1 11=8 12=4 13=0 14=1 15=2 16=3 17=0.1 18=1.0 19=1.0 "
        "20=1.0 21=1.0 22=1.0 23=1.0 24=1.0 25=1.0 26=0.0 27=0.0 28=1.0 29=1.0\n"
        "cmd trace 26=0\ncmd follow 11=100.0",
        at, 0.0f, 0.0f, 0);
    for (int32_t stage = 0; stage <= 100; ++stage) {
        auto* game = new TGameInit(TGameInit::GAME_FOLDER, nullptr, nullptr, false);
        ResetBulletPools();  // as the stage's start does
        CBullet* bullet = tracer.Fire();
        ASSERT_NE(bullet, nullptr) << stage;
        UpdateBullets(1.0f / 60.0f);
        ASSERT_NE(bullet->Traces().m_head, nullptr) << "stage " << stage << " drew no trail";
        const int32_t id = static_cast<const CActionTrace*>(bullet->Traces().m_head->m_object)->GetTraceId();
        EXPECT_EQ(CTraceCtrl::GetOwner(id), 0) << stage;
        delete game;  // the bullet still flies
        EXPECT_EQ(CTraceCtrl::GetOwner(id), -1) << stage;
    }
    ResetBulletPools();
    for (int32_t id = 0; id < CTraceCtrl::GetCount(); ++id) EXPECT_EQ(CTraceCtrl::GetOwner(id), -1) << id;
    if (ownPool) CTraceCtrl::Term();
}

class GamePause : public StageTask {
protected:
    static constexpr uint32_t PAD_START = 0x200;

    TGamePause* StartPause() {
        Play(nullptr);
        auto* pause = static_cast<TGamePause*>(m_mode->AddChild(new TGamePause(m_stage)));
        Step();
        EXPECT_TRUE(CGameControl::IsEnablePause());
        return pause;
    }
    TPauseMenu* Menu(TGamePause* pause) {
        for (vor::Task* t = pause->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* menu = dynamic_cast<TPauseMenu*>(t)) return menu;
        return nullptr;
    }
    template <class T>
    static T* Child(vor::Task* parent) {
        for (vor::Task* t = parent->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* found = dynamic_cast<T*>(t)) return found;
        return nullptr;
    }
    // The pause menu's layout ends with this choice.
    void ChooseInMenu(TGamePause* pause, int32_t result) {
        if (TPauseMenu* menu = Menu(pause)) {
            menu->Unlink();
            delete menu;
        }
        Choose(pause, result);
    }
    // The pause menu closes with this choice.
    void Choose(TGamePause* pause, int32_t result) {
        VariableHandle("$pause_result").Set(result);
        pause->PostEvent(0);
        Step();
    }
};

TEST_F(GamePause, TheMenuHoldsAllButTheMusicAndClosingResumesThem) {
    TGamePause* pause = StartPause();
    ASSERT_GE(PlayMusic("bgm_stage", 1.0f), 0);
    ASSERT_GE(PlaySheetSe(SHEET_EFFECT, "se_stage", 1.0f, nullptr, nullptr), 0);
    const auto playing = Listen();
    EXPECT_GT(playing.music, kAudible);
    EXPECT_GT(playing.effect, kAudible);

    CGameControl::SetTimeScale(0.25f);
    Step(PAD_START);
    ASSERT_NE(Menu(pause), nullptr);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_TRUE(Suspended(m_score));
    EXPECT_EQ(GameSoundsHeldFlag, 1);
    const auto paused = Listen();
    EXPECT_GT(paused.music, kAudible);
    EXPECT_LT(paused.effect, kAudible / 10);

    Choose(pause, 0);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.25f);
    EXPECT_FALSE(Suspended(m_score));
    EXPECT_EQ(GameSoundsHeldFlag, 0);
    const auto resumed = Listen();
    EXPECT_GT(resumed.music, kAudible);
    EXPECT_GT(resumed.effect, kAudible);
}

// The pause menu opens over a clean screen: the low-health blood the display
// keeps showing starts again from nothing.
TEST_F(GamePause, OpeningThePauseMenuTakesTheLowHealthBloodAway) {
    TGamePause* pause = StartPause();
    PlayerStatus* player = CGameControl::GetPlayerStatus();
    ASSERT_NE(player, nullptr);
    // Wounds that would heal on their own are not what shows the blood.
    player->m_hp = player->m_recoverableHp = 0.1f * player->m_maxHp;
    // The display shows the blood once its layout has loaded, nearly full after a few frames.
    VariableHandle("$hud").Set(1);
    vor::zodiv::ClearScreenBlood();
    for (int32_t frame = 0; frame < kWaitFrames && vor::zodiv::GetBloodVignette().m_intensity < 0.8f; ++frame) Step();
    const float before = vor::zodiv::GetBloodVignette().m_intensity;
    ASSERT_TRUE(vor::zodiv::GetBloodVignette().m_shown) << "a tenth of the health shows the blood";
    ASSERT_GT(before, 0.8f);

    Step(PAD_START);
    ASSERT_NE(Menu(pause), nullptr);
    EXPECT_LT(vor::zodiv::GetBloodVignette().m_intensity, 0.25f * before);
    Choose(pause, 0);
    VariableHandle("$hud").Set(0);
    vor::zodiv::ClearScreenBlood();
}

TEST_F(GamePause, TheItemsAndTheBattleSettingOpenOverTheHeldStageAndThePauseMenuComesBack) {
    for (const char* package : {"item_menu", "battlesetting", "status", "skill_list", "shop_menu"})
        m_packages.push_back(package);
    TGamePause* pause = StartPause();
    Step(PAD_START);
    ASSERT_NE(Menu(pause), nullptr);

    ChooseInMenu(pause, 1);
    TItemMenu* items = Child<TItemMenu>(pause);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::SubScreen));
    EXPECT_EQ(Menu(pause), nullptr);
    EXPECT_EQ(VariableHandle("$is_open_item_menu").Get(), 1);
    ASSERT_TRUE(StepUntil([&] { return items->GetState() == TItemMenu::STATE_OPEN; }));
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    EXPECT_TRUE(Suspended(m_score));
    Step(0x4);  // cancel slides the panel out
    ASSERT_TRUE(StepUntil([&] { return Menu(pause) != nullptr; }));
    EXPECT_EQ(Child<TItemMenu>(pause), nullptr);
    EXPECT_EQ(VariableHandle("$is_open_item_menu").Get(), 0);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL) << "still paused under the menu";

    ChooseInMenu(pause, 2);
    TBattleSetting* setting = Child<TBattleSetting>(pause);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::SubScreen));
    EXPECT_EQ(VariableHandle("$battlesetting_mode").Get(), TGamePause::PAUSE_MENU_MODE);
    ASSERT_TRUE(StepUntil([&] { return setting->GetState() == TBattleSetting::STATE_EQUIP; }));
    EXPECT_TRUE(setting->IsCompact()) << "no shop from the pause menu";
    // The stage's pair, as it plays.
    EXPECT_EQ(setting->GetMemberCount(), 2);
    EXPECT_EQ(setting->GetFace(0), 0);
    EXPECT_EQ(setting->GetFace(1), 1);
    EXPECT_EQ(VariableHandle("$player3").Get(), -1);
    ASSERT_TRUE(StepUntil([&] { return setting->GetEquip() != nullptr && setting->GetEquip()->IsBrowsing(); }));
    Step(0x4);
    ASSERT_TRUE(StepUntil([&] { return Menu(pause) != nullptr; }));
    EXPECT_EQ(Child<TBattleSetting>(pause), nullptr);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));

    // Resuming from the menu that came back lets the stage go on.
    ChooseInMenu(pause, 0);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_FALSE(Suspended(m_score));
}

TEST_F(GamePause, RestartAndGiveUpStopTheMusicTooAndReachTheMode) {
    for (const auto& [choice, code] : {std::pair{5, int32_t(STAGE_RESTART)}, std::pair{6, int32_t(STAGE_GIVE_UP)}}) {
        SCOPED_TRACE(choice);
        TGamePause* pause =
            m_stage == nullptr ? StartPause() : static_cast<TGamePause*>(m_mode->AddChild(new TGamePause(m_stage)));
        Step();
        ASSERT_GE(PlayMusic("bgm_stage", 1.0f), 0);
        ASSERT_GE(PlaySheetSe(SHEET_EFFECT, "se_stage", 1.0f, nullptr, nullptr), 0);
        Step(PAD_START);
        ASSERT_NE(Menu(pause), nullptr);
        m_mode->m_events.clear();
        Choose(pause, choice);
        const auto heard = Listen();
        EXPECT_LT(heard.music, kAudible / 10);
        EXPECT_LT(heard.effect, kAudible / 10);
        ASSERT_EQ(m_mode->m_events.size(), 1u);
        EXPECT_EQ(m_mode->m_events[0], code);
        // The pause has ended; the mode decides what follows.
        for (vor::Task* t = m_mode->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            EXPECT_EQ(dynamic_cast<TGamePause*>(t), nullptr);
        m_stage->Resume();
        CGameControl::SetPauseFlags(0);
    }
}

TEST_F(GamePause, GameOverOpensItsScreenOutsidePracticeOnly) {
    TGamePause* pause = StartPause();
    CGameControl::SetPracticeMode(true);
    CGameControl::SetGameOver();
    Step();
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));

    CGameControl::SetPracticeMode(false);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::GameOver));
    // The decision on "gameover" tries again.
    m_mode->m_events.clear();
    for (int32_t frame = 0; m_mode->m_events.empty() && frame < kWaitFrames; ++frame) {
        Step(frame % 2 == 0 ? 0x2u : 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(VariableHandle("$restart_or_giveup").Get(), 1);
    ASSERT_EQ(m_mode->m_events.size(), 1u);
    EXPECT_EQ(m_mode->m_events[0], STAGE_RESTART);
}

// A game over during the quick-time white-out waits until the white has
// risen (the flash past its states 1 and 2), then opens its screen over it.
TEST_F(GamePause, GameOverWaitsForTheQuickTimeWhiteOutToRise) {
    TGamePause* pause = StartPause();
    const bool made = vor::zodiv::GetQtkFailFlash() == nullptr;
    if (made) vor::zodiv::InitScreenEffectObjects(1.0f);
    vor::zodiv::CQtkFailFlash* flash = vor::zodiv::GetQtkFailFlash();
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(vor::zodiv::StartQtkFailFlash());
    CGameControl::SetGameOver();
    int32_t rising = 0;
    for (; rising < 120 && vor::zodiv::IsQtkFailFlashRising(); ++rising) {
        Step();
        EXPECT_NE(int(pause->GetStep()), int(TGamePause::Step::GameOver));
        flash->Step(1.0f / 60.0f);
    }
    EXPECT_GT(rising, 30) << "0.67 s of rising white";
    ASSERT_EQ(flash->GetState(), 3);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::GameOver));
    while (flash->GetState() != 0) flash->Step(1.0f / 60.0f);
    CGameControl::ClearGameOver();
    CGameControl::SetPauseFlags(0);
    if (made) vor::zodiv::TermScreenEffectObjects();
}

// The quick-time crack overlay holds the stage while it runs, then lets go.
TEST_F(GamePause, TheCrackOverlayHoldsTheStageUntilItEnds) {
    TGamePause* pause = StartPause();
    const bool made = vor::zodiv::GetQtkFailFlash() == nullptr;
    if (made) vor::zodiv::InitScreenEffectObjects(1.0f);
    vor::zodiv::CQtkFailFlash* flash = vor::zodiv::GetQtkFailFlash();
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(vor::zodiv::StartQtkFailFlash());
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Crack));
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_QTK_CRACK);
    EXPECT_TRUE(Suspended(m_score));
    EXPECT_TRUE(Suspended(GetActorManager()));
    // Its whitening ends the game's pause bit; the stage waits for its end.
    for (int32_t i = 0; i < 120 && flash->GetState() != 0; ++i) {
        flash->Step(1.0f / 60.0f);
        if (flash->GetState() != 0) {
            Step();
            EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Crack));
            EXPECT_TRUE(Suspended(m_score));
        }
    }
    ASSERT_EQ(flash->GetState(), 0);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_FALSE(Suspended(m_score));
    EXPECT_FALSE(Suspended(GetActorManager()));
    if (made) vor::zodiv::TermScreenEffectObjects();
}

TEST_F(GamePause, TheFenceResultPausesUntilItsScreenLetsGo) {
    TGamePause* pause = StartPause();
    int32_t result = 0;
    CGameControl::SetTimeScale(0.5f);
    CGameControl::SetBarrierResult(&result);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));  // not yet asked to pause
    VariableHandle("$barrier_result_pause").Set(1);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::BarrierPause));
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    EXPECT_TRUE(Suspended(m_score));
    VariableHandle("$barrier_result_pause").Set(0);
    CGameControl::SetBarrierResult(nullptr);
    Step();
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_FALSE(Suspended(m_score));
    // The result screen, not this step, gives the time scale back.
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
}

}  // namespace
