/*
 * Runs the pause beside a stage as a small state machine: one member pointer is called each frame,
 * the other takes the code of the menu or script opened as a child. PauseWatch is the resting step
 * and tests its cases in a fixed order: game over, fence result, crack overlay, then statues and
 * buttons. Menus opened there freeze the stage through HoldGame, and the way back to play must go
 * through ReleaseGame. Restart, give-up and the game-over choice post a stage code to the mode and
 * end this task instead.
 */
#include "GamePause.h"

#include "GameCamera.h"
#include "GameControl.h"
#include "GameInit.h"
#include "MegamiCtrl.h"
#include "NameHash.h"
#include "Pad.h"
#include "PadSlot.h"
#include "RecordData.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "StageCodes.h"
#include "TAcrCamManager.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "THUD.h"
#include "TAvsRun.h"
#include "TBattleSetting.h"
#include "TItemMenu.h"
#include "TOption.h"
#include "TPauseMenu.h"
#include "TQuestMode.h"

namespace {

constexpr uint32_t PAD_L1 = 0x10;
constexpr uint32_t PAD_R1 = 0x20;
constexpr uint32_t PAD_START = 0x200;

// The values of "$pause_result" that PauseMenuResult acts on; with any other value the game
// resumes.
enum : int32_t {
    PAUSE_ITEMS = 1,
    PAUSE_BATTLE_SETTING = 2,
    PAUSE_QUESTS = 3,
    PAUSE_OPTIONS = 4,
    PAUSE_RESTART = 5,
    PAUSE_GIVE_UP = 6,
    PAUSE_PHOTO = 7,
};

}  // namespace

// The stage is borrowed, not owned, and may be null: each use tests it. Key configuration stays on
// for the life of this task, apart from the spells in which the stage is suspended.
TGamePause::TGamePause(TGameInit* stage) : m_stage(stage) {
    vor::SetKeyConfigEnabled(true);
    AddChild(new THUD);
}

TGamePause::~TGamePause() { vor::SetKeyConfigEnabled(false); }

void TGamePause::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_updateStep = update;
    m_eventStep = event;
}

int32_t TGamePause::Init() {
    // If the game is already over, pausing is not enabled and the first PauseWatch runs at once.
    if (CGameControl::IsGameOver()) return Update();
    CGameControl::SetEnablePause(true);
    return vor::TASK_RUNNING;
}

int32_t TGamePause::Update() { return (this->*m_updateStep)(); }

int32_t TGamePause::OnEvent(vor::TaskEventCode code) { return (this->*m_eventStep)(code); }

int32_t TGamePause::Ignore(vor::TaskEventCode) { return vor::TASK_RUNNING; }

// For steps that have nothing to do until a child's code arrives.
int32_t TGamePause::Wait() { return vor::TASK_WAITING; }

void TGamePause::PostToMode(vor::TaskEventCode code) {
    if (vor::Task* mode = GetParent()) mode->PostEvent(code);
}

// The stage stands still under a menu: sounds but the music held, the
// full pause, real-time menus.
void TGamePause::HoldGame() {
    ReleaseTrackedSlots();
    PauseAllButBgm();
    CGameControl::SetPauseFlags(PAUSE_FULL);
    if (m_stage != nullptr) m_stage->Suspend();
    // The scale is read before it is overwritten. HoldGame must not run twice without a
    // ReleaseGame between, or the saved value would become 1.0. Moving between the pause menu and
    // its screens therefore does not call it again.
    m_savedTimeScale = CGameControl::GetTimeScale();
    CGameControl::SetTimeScale(1.0f);
}

void TGamePause::ReleaseGame() {
    if (m_stage != nullptr) m_stage->Resume();
    ResumeAllButBgm();
    CGameControl::SetPauseFlags(0);
    CGameControl::SetTimeScale(m_savedTimeScale);
}

// The statue state is cleared first and looked up again each frame, so an early return below
// leaves no statue in reach.
int32_t TGamePause::PauseWatch() {
    m_megami.Set(0);
    m_statue = 0;
    // In practice mode a game over opens no screen, and the tests below go on as usual.
    if (CGameControl::IsGameOver() && !CGameControl::IsPracticeMode()) {
        // The game-over screen opens over the quick-time white-out once it
        // has risen, not under it.
        if (vor::zodiv::IsQtkFailFlashRising()) return vor::TASK_RUNNING;
        CSound::StopAll();
        AddChild(new TAvsRun(MENU_FOLDER, "gameover", nullptr));
        Go(Step::GameOver, &TGamePause::Wait, &TGamePause::GameOverChoice);
        return vor::TASK_WAITING;
    }
    // While a fence result exists this branch returns whether or not the pause was asked for, so
    // neither the start button nor a statue is looked at.
    if (CGameControl::GetBarrierResult() != nullptr) {
        if (m_barrierPause.Get() == 1) {
            ReleaseTrackedSlots();
            PauseAllButBgm();
            CGameControl::SetPauseFlags(PAUSE_FULL);
            if (m_stage != nullptr) m_stage->Suspend();
            m_savedTimeScale = CGameControl::GetTimeScale();
            CGameControl::SetTimeScale(1.0f);
            Go(Step::BarrierPause, &TGamePause::BarrierPauseWait, &TGamePause::Ignore);
        }
        return vor::TASK_RUNNING;
    }
    if (vor::zodiv::IsQtkFailFlashRunning()) {
        // The time scale is not touched and PauseAllButBgm is not called, so CrackWait has only
        // the flags and the stage to undo.
        CGameControl::SetPauseFlags(PAUSE_QTK_CRACK);
        if (m_stage != nullptr) m_stage->Suspend();
        Go(Step::Crack, &TGamePause::CrackWait, &TGamePause::Ignore);
        return vor::TASK_RUNNING;
    }
    // With pausing disabled the statue search is skipped too, so purify is not possible either.
    if (!CGameControl::IsEnablePause()) return vor::TASK_RUNNING;
    if (TMegamiCtrl* statues = TMegamiCtrl::GetCurrentMegamiCtrl()) {
        int32_t id = 0;
        if (statues->FindStatueInReach(&id)) {
            m_megami.Set(1);
            m_statue = id;
        }
    }
    if (vor::GetUnmappedPad(0).IsPressed(PAD_START)) {
        HoldGame();
        vor::zodiv::ClearScreenBlood();
        if (m_megami.Get() == 1) {
            // Opening the statue menu counts as a visit, just as Purify does.
            AddQuestProgress(STATUE_QUEST, m_statue);
            AddChild(new TBattleSetting(STATUE_MENU_MODE));
            Go(Step::StatueMenu, &TGamePause::Wait, &TGamePause::StatueMenuDone);
            return vor::TASK_WAITING;
        } else {
            // The cursor is reset only on this path. ReopenPause leaves it alone, so it keeps its
            // value on return from a screen.
            VariableHandle("$pause_cursor").Set(0);
            OpenPauseMenu(1);
        }
        return vor::TASK_WAITING;
    }
    vor::Pad pad = vor::GetPad(0);
    // L1 must already be held when R1 is pressed, and a statue must be in reach.
    if (pad.IsHeld(PAD_L1) && pad.IsPressed(PAD_R1) && m_megami.Get() == 1) Purify();
    return vor::TASK_RUNNING;
}

// At a statue: the living members get back what they may recover and both
// weapons cool off; the player kneels and the visit counts.
void TGamePause::Purify() {
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
        CPlayerStatusRef member(CGameControl::GetPartyStatus(slot));
        if (!member.IsInParty() || member.GetHp() <= 0.0f) continue;
        // With HP 0.4 and 0.7 recoverable the member is healed by 0.3; if the recoverable amount
        // is not above HP, nothing happens.
        if (member.GetRecoverableHp() > member.GetHp()) member.Heal(member.GetRecoverableHp() - member.GetHp());
        for (int32_t weapon = 0; weapon < 2; ++weapon) {
            if (WeaponSlot* slotRecord = member.GetWeapon(weapon)) CWeaponSlotRef(slotRecord).AddGauge(-1.0f);
        }
    }
    // If the player's own character is down, the others have still been healed, but nobody kneels
    // and the visit does not count. A missing player actor only skips the action.
    if (CPlayerStatusRef(CGameControl::GetPlayerStatus()).GetHp() <= 0.0f) return;
    if (TActor* player = CGameControl::GetPlayerActor()) {
        const CHash purify("ATN_PURIFY");
        player->PostAction(&purify, false, false, 1.0f);
    }
    AddQuestProgress(STATUE_QUEST, m_statue);
}

void TGamePause::OpenPauseMenu(int32_t playSound) {
    AddChild(new TPauseMenu(playSound));
    Go(Step::PauseMenu, &TGamePause::Wait, &TGamePause::PauseMenuResult);
}

void TGamePause::OpenSubScreen(vor::Task* screen) {
    // The step is set before the screen is added, so ReopenPause is already bound when the screen
    // closes. With no screen it is called directly, and the pause menu returns at once.
    Go(Step::SubScreen, &TGamePause::Wait, &TGamePause::ReopenPause);
    if (screen != nullptr) AddChild(screen);
    else ReopenPause(0);
}

// The event code is not used: the choice is read from "$pause_result". The screens open with the
// game still held from HoldGame.
int32_t TGamePause::PauseMenuResult(vor::TaskEventCode) {
    switch (m_pauseResult.Get()) {
    case PAUSE_ITEMS: OpenSubScreen(new TItemMenu); return vor::TASK_WAITING;
    case PAUSE_BATTLE_SETTING: OpenSubScreen(new TBattleSetting(PAUSE_MENU_MODE)); return vor::TASK_WAITING;
    case PAUSE_QUESTS: OpenSubScreen(new TQuestMode); return vor::TASK_WAITING;
    case PAUSE_OPTIONS: OpenSubScreen(new TOption(0, 1)); return vor::TASK_WAITING;
    case PAUSE_RESTART:
    case PAUSE_GIVE_UP:
        // No ReleaseGame here: the task ends with the stage still held, and the mode that gets the
        // code decides what becomes of it.
        StopBgm();
        CSound::StopAll();
        PostToMode(m_pauseResult.Get() == PAUSE_RESTART ? STAGE_RESTART : STAGE_GIVE_UP);
        return vor::TASK_FINISHED;
    case PAUSE_PHOTO:
        VariableHandle("$hud").Set(0);
        SetPauseCameraMode(true);
        // Without an actor manager there is no camera to take over, and m_photoCamera stays null,
        // which PhotoModeDone allows for.
        if (IsActorManagerAlive() && GetActorManager() != nullptr)
            m_photoCamera = static_cast<TAcrCamManager*>(AddChild(new TAcrCamManager(GetActorManager()->GetCamera())));
        AddChild(new TAvsRun(MENU_FOLDER, "pause_menu_no2d", nullptr));
        Go(Step::PhotoMode, &TGamePause::Idle, &TGamePause::PhotoModeDone);
        return vor::TASK_RUNNING;
    default:
        ReleaseGame();
        Go(Step::Watch, &TGamePause::PauseWatch, &TGamePause::Ignore);
        return vor::TASK_RUNNING;
    }
}

// Returns TASK_RUNNING where Wait returns TASK_WAITING; photo mode uses it as its frame step.
int32_t TGamePause::Idle() { return vor::TASK_RUNNING; }

int32_t TGamePause::ReopenPause(vor::TaskEventCode) {
    OpenPauseMenu(0);
    return vor::TASK_WAITING;
}

int32_t TGamePause::PhotoModeDone(vor::TaskEventCode) {
    VariableHandle("$hud").Set(1);
    SetPauseCameraMode(false);
    if (m_photoCamera != nullptr) {
        // One last update runs with the pause camera mode already off. The camera is a child in
        // the task tree, so it is marked finished and not deleted, and the pointer is dropped.
        m_photoCamera->Update();
        m_photoCamera->SetState(vor::TASK_FINISHED);
        m_photoCamera = nullptr;
    }
    OpenPauseMenu(0);
    return vor::TASK_WAITING;
}

int32_t TGamePause::StatueMenuDone(vor::TaskEventCode) {
    // The party is refreshed while the stage is still held, so play goes on only after the menu's
    // changes are taken in.
    CGameControl::RefreshParty();
    ReleaseGame();
    Go(Step::Watch, &TGamePause::PauseWatch, &TGamePause::Ignore);
    return vor::TASK_RUNNING;
}

// Unlike the menus, the fence result's pause neither restores the time scale
// nor resumes the held cues: the result screen does both.
int32_t TGamePause::BarrierPauseWait() {
    if (m_barrierPause.Get() != 0) return vor::TASK_RUNNING;
    if (m_stage != nullptr) m_stage->Resume();
    CGameControl::SetPauseFlags(0);
    Go(Step::Watch, &TGamePause::PauseWatch, &TGamePause::Ignore);
    return vor::TASK_RUNNING;
}

int32_t TGamePause::CrackWait() {
    if (vor::zodiv::IsQtkFailFlashRunning()) return vor::TASK_RUNNING;
    CGameControl::SetPauseFlags(0);
    if (m_stage != nullptr) m_stage->Resume();
    Go(Step::Watch, &TGamePause::PauseWatch, &TGamePause::Ignore);
    return vor::TASK_RUNNING;
}

int32_t TGamePause::GameOverChoice(vor::TaskEventCode) {
    CSound::StopAll();
    // Only 1 restarts; any other value gives up.
    PostToMode(VariableHandle("$restart_or_giveup").Get() == 1 ? STAGE_RESTART : STAGE_GIVE_UP);
    return vor::TASK_FINISHED;
}
