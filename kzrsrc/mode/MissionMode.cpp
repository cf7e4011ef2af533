/*
 * Runs mission mode from the party choice to the result screen and judges whether the mission is
 * won. TMissionMode opens the party choice when the stage script asks for it, starts the script
 * again with the chosen party, and once m_hud is set adds the pause and a TMissionClearCheck. The
 * check tests the clear type and the extra condition each frame, posts a single verdict to the
 * mode and ends. MissionEvent takes that verdict as well as the restart and give-up codes. A
 * restart deletes all children and builds a new stage, while a give-up ends the mode through
 * Leave.
 */
#include "MissionMode.h"

#include <cstdio>

#include "ChapterCtrl.h"
#include "GameControl.h"
#include "GameInit.h"
#include "GamePause.h"
#include "MissionTarget.h"
#include "PlacementState.h"
#include "RankingTasks.h"
#include "SaveImage.h"
#include "ScoreManager.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "StageCodes.h"
#include "TDefeatCount.h"
#include "TEnemyCtrl.h"
#include "THUD.h"
#include "TLoadingTips.h"
#include "TMissionResult.h"

namespace {

constexpr const char* MISSION_SCRIPT = "mission/missionmode";
// The drain of condition 8 per frame of 1/60 s, while HP is above one step.
constexpr float HP_DRAIN = 0.00025f;

}  // namespace

TMissionMode::TMissionMode() {
    VariableHandle("$hide_elder").Set(0);
    VariableHandle("$chapter").Set(0);
    VariableHandle("$player1").Set(-1);
    // WaitHud takes a nonzero value as the sign that the stage is up, so an old one must not
    // remain.
    m_hud.Set(0);
    m_stage = new TGameInit(TGameInit::GAME_FOLDER, MISSION_SCRIPT, new TScoreManager(SCORE_KIND_MISSION), false);
    VariableHandle("$mission_setting").Set(0);
    VariableHandle("$mission_clear_target").Set(0);
}

TMissionMode::~TMissionMode() {
    // The first stage joins the tree in Init; a mode that never ran owns it.
    if (!m_initialised) delete m_stage;
}

void TMissionMode::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_update = update;
    m_event = event;
}

int32_t TMissionMode::Init() {
    // From here on the task tree owns the stage, and the destructor must leave it alone.
    m_initialised = true;
    AddChild(m_stage);
    AddChild(TChapterCtrl::Create());
    return vor::TASK_RUNNING;
}

int32_t TMissionMode::Update() { return (this->*m_update)(); }

namespace {

// The codes that steer the mode; PostEvent lets these, and no others, take the place of one
// another.
bool IsModeCode(vor::TaskEventCode code) {
    return code == STAGE_RESTART || code == STAGE_GIVE_UP || code == STAGE_MISSION_CLEARED ||
           code == STAGE_MISSION_FAILED;
}

}  // namespace

// One code waits per task: a script's or the upload's end posted in the same
// frame must not overwrite a verdict, a retry or a leave.
void TMissionMode::PostEvent(vor::TaskEventCode code) {
    // With STAGE_MISSION_CLEARED pending, a script's code is dropped, but STAGE_RESTART still goes
    // through.
    if (IsEventPending() && IsModeCode(GetEventCode()) && !IsModeCode(code)) return;
    ZodivTask::PostEvent(code);
}

int32_t TMissionMode::OnEvent(vor::TaskEventCode code) { return (this->*m_event)(code); }

int32_t TMissionMode::Wait() { return vor::TASK_WAITING; }

int32_t TMissionMode::WaitSelect() {
    if (!OpenPartyChoice(this)) return vor::TASK_RUNNING;
    Go(Step::WaitSelect, &TMissionMode::Wait, &TMissionMode::SelectDone);
    return vor::TASK_WAITING;
}

// Closing the choice lets the script go on, and the next code after that begins the stage. The
// step keeps the name WaitSelect throughout; only the bound event method tells these phases apart.
int32_t TMissionMode::SelectDone(vor::TaskEventCode) {
    ClosePartyChoice();
    Go(Step::WaitSelect, &TMissionMode::Wait, &TMissionMode::BeginStage);
    return vor::TASK_WAITING;
}

int32_t TMissionMode::BeginStage(vor::TaskEventCode) {
    VariableHandle("$loadingtips").Set(1);
    AddChild(new TLoadingTips(0, 0));
    // The records are rebuilt and linked before the script runs again, so it starts with the
    // chosen party. The stage itself is the one made in the constructor.
    TakeChosenParty();
    m_stage->RunScript(TGameInit::GAME_FOLDER, MISSION_SCRIPT);
    Go(Step::WaitHud, &TMissionMode::WaitHud, &TMissionMode::MissionEvent);
    return vor::TASK_RUNNING;
}

// Only the step and the frame method change at the end, so MissionEvent stays bound for the codes
// of the pause and the check.
int32_t TMissionMode::WaitHud() {
    if (m_hud.Get() == 0) return vor::TASK_RUNNING;
    AddChild(new TGamePause(m_stage));
    AddChild(new TMissionClearCheck);
    m_step = Step::Playing;
    m_update = &TMissionMode::Wait;
    return vor::TASK_RUNNING;
}

void TMissionMode::SuspendStage() {
    // Suspends the whole stage task, unlike TGameInit::Suspend, which stops three of its children.
    if (m_stage != nullptr) m_stage->SetState(m_stage->GetState() | vor::TASK_SUSPENDED);
}

int32_t TMissionMode::MissionEvent(vor::TaskEventCode code) {
    switch (code) {
    case STAGE_RESTART: {
        // The old stage has to be gone before the new one is made: its destructor destroys the
        // shared package cache, which the new constructor creates. The pause, the check and any
        // result screen go with it, so m_stage is cleared at once.
        DeleteChildren();
        m_stage = nullptr;
        CGameControl::StorePartyVariables();
        RestoreSaveImage();
        char script[64];
        // Mission 7 gives "mission/mission07". The mission's own script is started directly, so a
        // restart skips the party choice and goes straight to WaitHud.
        std::snprintf(script, sizeof(script), "mission/mission%02d", m_mission.Get());
        m_stage = new TGameInit(TGameInit::GAME_FOLDER, script, new TScoreManager(SCORE_KIND_MISSION), false);
        AddChild(m_stage);
        AddChild(TChapterCtrl::Create());
        // Without this reset WaitHud would pass on the old stage's value in its first frame.
        m_hud.Set(0);
        Go(Step::WaitHud, &TMissionMode::WaitHud, &TMissionMode::MissionEvent);
        return vor::TASK_RUNNING;
    }
    case STAGE_GIVE_UP:
        DisappearCurrentActive();
        // Nothing is bound to post again once the pause or the result has
        // ended: the mode leaves with the next code or the next frame.
        Go(Step::Leaving, &TMissionMode::LeaveNextFrame, &TMissionMode::Leave);
        return vor::TASK_RUNNING;
    case STAGE_MISSION_CLEARED:
        // A win does not stop the stage yet: ResultWait does so once the fence result is there.
        CGameControl::SetTimeScale(1.0f);
        AddChild(new TMissionResult(0));
        Go(Step::Result, &TMissionMode::ResultWait, &TMissionMode::MissionEvent);
        return vor::TASK_RUNNING;
    case STAGE_MISSION_FAILED:
        CGameControl::SetTimeScale(1.0f);
        AddChild(new TMissionResult(1));
        // A loss stops the stage at once and uploads no ranking. Only m_step changes, since
        // MissionEvent is already bound for the retry or leave that follows.
        PauseAllButBgm();
        CGameControl::SetPauseFlags(PAUSE_FULL);
        SuspendStage();
        m_step = Step::Result;
        return GetState();
    // Other codes, such as a script's, leave the mode in the state it has.
    default: return GetState();
    }
}

int32_t TMissionMode::ResultWait() {
    // Waits for both the fence result and the pause being enabled. The step then changes to Wait,
    // so the freeze and the upload happen once.
    if (CGameControl::GetBarrierResult() == nullptr || !CGameControl::IsEnablePause()) return vor::TASK_RUNNING;
    PauseAllButBgm();
    CGameControl::SetPauseFlags(PAUSE_FULL);
    SuspendStage();
    AddChild(new TRankingUpload(m_mission.Get()));
    // The result screen's retry or leave may come before the upload's
    // answer, which is no stage code and changes nothing.
    Go(Step::Result, &TMissionMode::Wait, &TMissionMode::MissionEvent);
    return vor::TASK_WAITING;
}

int32_t TMissionMode::LeaveNextFrame() { return Leave(0); }

int32_t TMissionMode::Leave(vor::TaskEventCode) {
    CSound::StopAll();
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    m_step = Step::Ended;
    return vor::TASK_FINISHED;
}

// --- the clear check ---------------------------------------------------------------

TMissionClearCheck::TMissionClearCheck() { m_counts.Set(0); }

int32_t TMissionClearCheck::Init() {
    // Stays in the created state until the tips call succeeds and m_setting is nonzero, so nothing
    // is judged before then. The setting is cleared after Start, so it is used once.
    if (!THUD::ShowTips(nullptr) || m_setting.Get() == 0) return vor::TASK_CREATED;
    THUD::SetScoreDisp(0);
    Start();
    m_setting.Set(0);
    return vor::TASK_RUNNING;
}

void TMissionClearCheck::StartCountdown(int32_t seconds) {
    if (GameControlData* data = CGameControl::GetData()) data->m_missionCountdown = float(seconds);
    THUD::SetTimeCount(3);
}

// Picks the display by clear type: type 4 with value 20 adds a counter for 20, type 9 with 60
// starts a 60 second countdown. Type 1 has neither. The play time restarts at zero, so that
// ShowResult measures from here.
void TMissionClearCheck::Start() {
    const int32_t type = m_clearType.Get();
    if ((type >= 2 && type <= 8) || type == 10)
        AddChild(new TDefeatCount(m_clearValue.Get()), DEFEAT_COUNT_ID);
    else if (type == 9)
        StartCountdown(m_clearValue.Get());
    if (m_condition.Get() == 3) StartCountdown(m_param.Get());
    m_started = 1;
    if (ScoreBlock* score = GetScoreBlock()) score->m_chapter.m_playTime = 0.0f;
    TScoreManager::StartBarrier(0);
}

bool TMissionClearCheck::AnyGroupActive() const {
    const PlacementState* target = GetMissionTarget();
    return target != nullptr && target->AnyEnemyGroupRunning();
}

// Returns 1 for cleared, -1 for failed and 0 for undecided. The type sets the goal, then the
// condition may tighten it or add a way to fail.
int32_t TMissionClearCheck::Evaluate() {
    const int32_t type = m_clearType.Get(), condition = m_condition.Get();
    const int32_t value = m_clearValue.Get(), param = m_param.Get();
    const PlacementState* target = GetMissionTarget();
    // Only type 2 takes its count from the target's kills; for the other types m_counts is just
    // read here.
    if (type == 2 && target != nullptr) m_counts.Set(target->m_killCount);
    // The tests below compare with exactly 0, so -1 keeps missing data from looking like a
    // countdown that has run out.
    const float countdown = CGameControl::GetData() != nullptr ? CGameControl::GetData()->m_missionCountdown : -1.0f;
    // Without a target no group test can fail or clear.
    const bool groupsGone = target != nullptr && !target->AnyEnemyGroupRunning();

    bool cleared = false, failed = false;
    switch (type) {
    case 1: cleared = groupsGone; break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 8: cleared = m_counts.Get() >= value; break;
    case 6:
    case 7:
    case 10:
        // With value 10, a tenth count in the frame the last group ends still clears, while 9 at
        // that moment fails.
        cleared = m_counts.Get() >= value;
        failed = groupsGone;
        break;
    case 9: cleared = countdown == 0.0f; break;
    default: break;
    }
    switch (condition) {
    case 1:
        if (const ScoreBlock* score = GetScoreBlock()) failed = failed || score->m_current.m_hitsTaken > 0;
        break;
    case 3: failed = failed || countdown == 0.0f; break;
    case 4:
        // For type 1 with param 5, a chain of 5 when the groups are gone clears the mission and a
        // chain of 4 fails it. Condition 5 does the same with the hit count.
        cleared = cleared && THUD::GetChainCount() >= param;
        failed = failed || groupsGone;
        break;
    case 5:
        cleared = cleared && THUD::GetHitCount() >= param;
        failed = failed || groupsGone;
        break;
    case 7:
        for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
            if (const PlayerStatus* member = CGameControl::GetPartyStatus(slot)) failed = failed || member->m_berserkGauge >= 1.0f;
        break;
    default: break;
    }
    // Cleared is tested first, so it wins when both hold in one frame.
    if (cleared) return 1;
    return failed ? -1 : 0;
}

int32_t TMissionClearCheck::Update() {
    // Types 1 and 9 have no counter, so finding none is normal. The cast relies on DEFEAT_COUNT_ID
    // being given only to a TDefeatCount among these children.
    if (vor::Task* counter = vor::Task::FindById(DEFEAT_COUNT_ID, GetFirstChild()))
        static_cast<TDefeatCount*>(counter)->SetCount(m_counts.Get());
    if (m_condition.Get() == 8 && m_started != 0 && !CGameControl::IsPauseFlag(PAUSE_FULL)) {
        CPlayerStatusRef player(CGameControl::GetPlayerStatus());
        // Scaled by frame time: 0.00025 for a frame of 1/60 s, 0.0005 for 1/30 s, so 0.015 per
        // second at either rate. The test below keeps the drain alone from bringing HP to zero.
        const float drain = vor::GetFrameTime() * 60.0f * HP_DRAIN;
        if (player.GetHp() > drain) player.Drain(drain);
    }
    const int32_t verdict = Evaluate();
    if (verdict == 0) return vor::TASK_RUNNING;
    if (verdict > 0) {
        // The time is handed to the score manager before the mode hears of the win and opens its
        // result screen.
        ShowResult();
        if (vor::Task* parent = GetParent()) parent->PostEvent(STAGE_MISSION_CLEARED);
        return vor::TASK_FINISHED;
    }
    // A loss only puts the displays back; no time is recorded, as EndBarrier is called from
    // ShowResult alone.
    if (m_clearType.Get() == 9 || m_condition.Get() == 3) THUD::SetTimeCount(1);
    THUD::SetScoreDisp(1);
    if (vor::Task* parent = GetParent()) parent->PostEvent(STAGE_MISSION_FAILED);
    return vor::TASK_FINISHED;
}

// The time is the play time by default and the whole clear value for type 9. Condition 3 is
// applied last and overrides both with the time used: param 90 with 30 left gives 60.
void TMissionClearCheck::ShowResult() {
    float time = 0.0f;
    if (const ScoreBlock* score = GetScoreBlock()) time = score->m_chapter.m_playTime;
    if (m_clearType.Get() == 9) time = float(m_clearValue.Get());
    if (m_condition.Get() == 3 && CGameControl::GetData() != nullptr)
        time = float(m_param.Get()) - CGameControl::GetData()->m_missionCountdown;
    TScoreManager::EndBarrier(time);
    if (m_clearType.Get() == 9 || m_condition.Get() == 3) THUD::SetTimeCount(1);
    THUD::SetScoreDisp(1);
}
