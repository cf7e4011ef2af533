/*
 * Plays the story as a task that swaps its update and event functions from step to step. The
 * constructor picks the first stage by story kind and Init puts it into the task tree with its
 * chapter control. While a stage plays, its codes reach StageEvent, which restarts, gives up,
 * changes stage or ends the chapter. ChapterEnd freezes the stage and shows the result, and
 * ResultDone then chooses the next chapter, the chapter hub, the finale or the end. Each change of
 * chapter deletes the children first, then makes and adds a new stage. Script variables such as
 * "$hud" and "$chapter" are shared with the stage scripts.
 */
#include "StoryMode.h"

#include <cstdint>
#include <cstdio>

#include "ChapterCtrl.h"
#include "GameControl.h"
#include "GameInit.h"
#include "GamePause.h"
#include "OptionSettings.h"
#include "PlacementState.h"
#include "RankingTasks.h"
#include "SaveImage.h"
#include "ScoreManager.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "StageCodes.h"
#include "StoryBarrierResult.h"
#include "TChapterResult.h"
#include "THUD.h"
#include "TLoadingTips.h"
#include "TMenuInit.h"
#include "TVideo.h"
#include "ZodivPrint.h"

namespace {

TStoryMode* s_running = nullptr;

// The bounds of the chapters played in any order; each has a mark "$chapter6" to "$chapter10" that
// is 1 once its result is done.
constexpr int32_t FIRST_FREE_CHAPTER = 6;
constexpr int32_t LAST_FREE_CHAPTER = 10;
constexpr int32_t LAST_CHAPTER = 16;

void SetParty(int32_t a, int32_t b, int32_t c, int32_t d) {
    VariableHandle("$player1").Set(a);
    VariableHandle("$player2").Set(b);
    VariableHandle("$player3").Set(c);
    VariableHandle("$player4").Set(d);
}

VariableHandle FreeChapterMark(int32_t chapter) {
    char name[16];
    std::snprintf(name, sizeof(name), "$chapter%d", chapter);
    return VariableHandle(name);
}

}  // namespace

void SetStoryParty(int32_t kind) {
    // Read from the script variable, so "$chapter" must already hold the new chapter when this is
    // called.
    const int32_t chapter = VariableHandle("$chapter").Get();
    // Chapter-select play chooses its party itself after the first chapter.
    if (kind == 3 && chapter != 1) return SetParty(-1, -1, -1, -1);
    switch (chapter) {
    case 1: return SetParty(0, 2, -1, -1);
    case 2: return SetParty(0, 4, -1, -1);
    case 3:
    case 4: return SetParty(6, 2, -1, -1);
    case 5:
        // Makes Playing call EnterPairParty once the HUD comes on.
        VariableHandle("$hide_elder").Set(1);
        return SetParty(6, 2, 0, 4);
    case 12: return SetParty(4, 6, 0, 2);
    // The four variables stay as they are, so moving on from chapter 12 to 13 keeps 4, 6, 0, 2.
    // Chapter 14 is not listed and falls to the default, which empties the slots and so leads to
    // the party choice.
    case 13:
    case 15:
    case 16: return;
    default: return SetParty(-1, -1, -1, -1);
    }
}

// Only makes the first stage; it joins the tree in Init. A kind outside 0 to 3 makes none, which
// StartStage accepts.
TStoryMode::TStoryMode(int32_t kind) : m_kind(kind) {
    VariableHandle("$mission").Set(0);
    m_hud.Set(0);
    m_demoSkip.Set(0);
    s_running = this;
    SetStoryModeTask(this);
    VariableHandle("$hide_elder").Set(0);
    VariableHandle("$storymode_type").Set(kind);
    switch (kind) {
    case 0:
        // Set again here because the reset above cleared it and this kind does not call
        // SetStoryParty, which would set it for chapter 5.
        if (m_chapter.Get() == 5) VariableHandle("$hide_elder").Set(1);
        MakeStage("story/storymode", SCORE_KIND_STORY_SELECT, false);
        break;
    case 1:
        m_chapter.Set(1);
        // A new story forgets which free chapters were played, or FreeChapters could go on to
        // chapter 11 too early.
        for (int32_t c = FIRST_FREE_CHAPTER; c <= LAST_FREE_CHAPTER; ++c) FreeChapterMark(c).Set(0);
        SetStoryParty(kind);
        MakeStage("story/storymode", SCORE_KIND_STORY, false);
        break;
    case 2: {
        // Comes before the stage is made, so the story variables are back when the continue or
        // restore script runs.
        RestorePlacementVariables();
        const PlacementStateBlock* saved = GetPlacementState(0);
        if (saved != nullptr && saved->m_zeroWord != 0) {
            // Saved on a chapter's result: the result comes again first.
            MakeStage("story/restore", SCORE_KIND_STORY, false);
            Go(Step::Wait, &TStoryMode::Wait, &TStoryMode::ResultAfterRestore);
        } else {
            MakeStage("story/continue", SCORE_KIND_STORY, false);
        }
        break;
    }
    case 3:
        SetStoryParty(kind);
        MakeStage("story/storymode", SCORE_KIND_STORY_SELECT, false);
        break;
    default: break;
    }
}

TStoryMode::~TStoryMode() {
    // Both registrations are dropped only if they still point here, so destroying an old story
    // does not unregister a newer one.
    if (s_running == this) s_running = nullptr;
    if (GetStoryModeTask() == this) SetStoryModeTask(nullptr);
    // The first stage joins the tree in Init; a mode that never ran owns it.
    if (!m_initialised) delete m_stage;
}

TStoryMode* TStoryMode::GetRunning() { return s_running; }

void TStoryMode::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_update = update;
    m_event = event;
}

// Overwrites m_stage without deleting the old stage. Later callers therefore run DeleteChildren
// first, which removes the old stage with the other children.
void TStoryMode::MakeStage(const char* script, int32_t scoreKind, bool keepParty) {
    m_stage = new TGameInit(TGameInit::GAME_FOLDER, script, new TScoreManager(scoreKind), keepParty);
}

void TStoryMode::StartStage() {
    if (m_stage == nullptr) return;
    AddChild(m_stage);
    AddChild(TChapterCtrl::Create());
}

void TStoryMode::RunStageScript(const char* name) {
    if (m_stage != nullptr) m_stage->RunScript(TGameInit::GAME_FOLDER, name);
}

int32_t TStoryMode::Init() {
    m_initialised = true;
    StartStage();
    return vor::TASK_RUNNING;
}

int32_t TStoryMode::Update() { return (this->*m_update)(); }

int32_t TStoryMode::OnEvent(vor::TaskEventCode code) {
    // Every code the story gets (its stage's, its screens'), for the run's trace.
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "story mode: code 0x%08X in step %d, chapter %d\n", uint32_t(code), int(m_step),
                    m_chapter.Get());
    return (this->*m_event)(code);
}

// Polls the script's progress. A negative "$player1" means no party is fixed and sends the story
// to the party choice; a raised "$hud" means play has begun, so the pause task is added and
// polling stops.
int32_t TStoryMode::Playing() {
    if (VariableHandle("$player1").Get() < 0) Go(Step::WaitSelect, &TStoryMode::WaitSelect, &TStoryMode::BeginStage);
    if (m_hud.Get() != 0) {
        if (VariableHandle("$hide_elder").Get() != 0) CGameControl::EnterPairParty();
        AddChild(new TGamePause(m_stage));
        // The event handler is passed on unchanged, as just the polling ends here.
        Go(Step::Wait, &TStoryMode::Wait, m_event);
    }
    return vor::TASK_RUNNING;
}

// Tries again on each update until the choice opens. Then one event closes it in SelectDone and
// the next one starts the stage in BeginStage.
int32_t TStoryMode::WaitSelect() {
    if (!OpenPartyChoice(this)) return vor::TASK_RUNNING;
    Go(Step::WaitSelect, &TStoryMode::Wait, &TStoryMode::SelectDone);
    return vor::TASK_WAITING;
}

// Does the HUD half of Playing for a stage whose party was just chosen. StageEvent is already the
// handler, so only step and update change.
int32_t TStoryMode::WaitHud() {
    if (m_hud.Get() != 0) {
        AddChild(new TGamePause(m_stage));
        m_step = Step::Wait;
        m_update = &TStoryMode::Wait;
    }
    return vor::TASK_RUNNING;
}

int32_t TStoryMode::Wait() { return vor::TASK_WAITING; }

int32_t TStoryMode::Idle() { return vor::TASK_RUNNING; }

int32_t TStoryMode::SelectDone(vor::TaskEventCode) {
    ClosePartyChoice();
    Go(Step::WaitSelect, &TStoryMode::Wait, &TStoryMode::BeginStage);
    return vor::TASK_WAITING;
}

// The chosen party is taken before the story script is started, so the script runs with the party
// settled.
int32_t TStoryMode::BeginStage(vor::TaskEventCode) {
    VariableHandle("$loadingtips").Set(1);
    AddChild(new TLoadingTips(0, 0));
    TakeChosenParty();
    RunStageScript("story/storymode");
    Go(Step::WaitHud, &TStoryMode::WaitHud, &TStoryMode::StageEvent);
    return vor::TASK_RUNNING;
}

// The order of the tests matters: restart and give-up are exact values, negative codes are stage
// changes, then come chapter clears, and what remains counts as a script that has finished.
int32_t TStoryMode::StageEvent(vor::TaskEventCode code) {
    if (code == STAGE_RESTART) {
        DeleteChildren();
        m_stage = nullptr;
        RestoreSaveImage();
        RestorePlacementVariables();
        MakeStage("story/continue", SCORE_KIND_STORY, false);
        StartStage();
        // Back to 0 so that Playing waits for the new stage; a value left from the old one would
        // add the pause task at once.
        m_hud.Set(0);
        m_demoSkip.Set(0);
        Go(Step::Playing, &TStoryMode::Playing, &TStoryMode::StageEvent);
        return vor::TASK_RUNNING;
    }
    if (code == STAGE_GIVE_UP) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        m_step = Step::Ended;
        return vor::TASK_FINISHED;
    }
    if (code < 0) {
        CGameControl::SetEnablePause(false);
        THUD::ShowTips(nullptr);
        m_hud.Set(0);
        RunStageScript("story/unload");
        // The start script has to wait until the unload script reports back. Code 0x80000300, for
        // example, stores 3, and the next plain code runs "story/start/start_3". A stored 0 means
        // there is nothing to start.
        m_pendingStart = GetStageChangeStart(code);
        return GetState();
    }
    if (IsChapterClearCode(code)) {
        ChapterEnd();
        return vor::TASK_RUNNING;
    }
    if (m_pendingStart != 0) {
        char name[64];
        std::snprintf(name, sizeof(name), "story/start/start_%d", m_pendingStart);
        RunStageScript(name);
        m_pendingStart = 0;
    }
    return GetState();
}

// The restore stage's first event brings the saved chapter's result back, whatever its code.
int32_t TStoryMode::ResultAfterRestore(vor::TaskEventCode) {
    ChapterEnd();
    m_update = &TStoryMode::Wait;
    return vor::TASK_WAITING;
}

void TStoryMode::ChapterEnd() {
    CGameControl::SetEnablePause(false);
    THUD::ShowTips(nullptr);
    m_hud.Set(0);
    // Kept apart from "$chapter", which scripts can change, because the steps after the result
    // decide by the chapter that ended.
    m_endedChapter = m_chapter.Get();
    m_pendingStart = 0;
    // After chapters 3 and 4 the music plays on through the result, except in chapter-select play;
    // elsewhere all sound stops.
    if ((m_endedChapter == 3 || m_endedChapter == 4) && m_kind != 3) StopAllButBgm();
    else CSound::StopAll();
    CGameControl::SetPauseFlags(PAUSE_FULL);
    // The stage is suspended, not deleted, and stays in the tree behind the result until the next
    // DeleteChildren.
    if (m_stage != nullptr) m_stage->Suspend();
    CGameControl::SetTimeScale(1.0f);
    AddChild(new TChapterResult(m_endedChapter, m_kind == 3));
    Go(Step::ChapterResult, &TStoryMode::Wait, &TStoryMode::ResultDone);
}

// Missing data is checked first: a dialog is shown and its answer ends the mode through DataWait.
// Otherwise chapter-select play ends, chapters 5 to 10 lead to the hub logic, 16 to the finale,
// and others go up by one, such as 11 to 12.
int32_t TStoryMode::ResultDone(vor::TaskEventCode) {
    if (VariableHandle("$install_chunk").Get() <= 0) {
        AddChild(new TMsgDialog(1));
        m_event = &TStoryMode::DataWait;
        return vor::TASK_WAITING;
    }
    if (m_kind == 3) return EndMode(0);
    if (m_endedChapter >= 5 && m_endedChapter <= LAST_FREE_CHAPTER) return FreeChapters();
    if (m_endedChapter == LAST_CHAPTER) return Finale();
    return NextChapter();
}

int32_t TStoryMode::DataWait(vor::TaskEventCode code) { return EndMode(code); }

int32_t TStoryMode::NextChapter() {
    DeleteChildren();
    m_stage = nullptr;
    // The chapter is a script variable: at int32's top there is no next one.
    const int32_t chapter = m_chapter.Get();
    m_chapter.Set(chapter < INT32_MAX ? chapter + 1 : chapter);
    // Follows the change of "$chapter", as the party is looked up by it.
    SetStoryParty(m_kind);
    MakeStage("story/storymode", SCORE_KIND_STORY, false);
    StartStage();
    m_hud.Set(0);
    m_demoSkip.Set(0);
    Go(Step::Playing, &TStoryMode::Playing, &TStoryMode::StageEvent);
    return vor::TASK_RUNNING;
}

// Chapter 5 sets no mark and just opens the hub. If 6 to 9 are marked and 10 ends, all five marks
// are set and chapter 11 starts; until then the chapter-select script runs and "$chapter" is not
// changed here.
int32_t TStoryMode::FreeChapters() {
    if (m_endedChapter >= FIRST_FREE_CHAPTER && m_endedChapter <= LAST_FREE_CHAPTER)
        FreeChapterMark(m_endedChapter).Set(1);
    SetParty(-1, -1, -1, -1);
    DeleteChildren();
    m_stage = nullptr;
    bool allPlayed = true;
    for (int32_t c = FIRST_FREE_CHAPTER; c <= LAST_FREE_CHAPTER; ++c) allPlayed = allPlayed && FreeChapterMark(c).Get() != 0;
    if (allPlayed) {
        m_chapter.Set(11);
        MakeStage("story/storymode", SCORE_KIND_STORY, true);
    } else {
        MakeStage("story_chapter_select", SCORE_KIND_STORY, true);
    }
    StartStage();
    m_hud.Set(0);
    m_demoSkip.Set(0);
    // Goes straight to the party choice, as the slots were emptied above.
    Go(Step::WaitSelect, &TStoryMode::WaitSelect, &TStoryMode::BeginStage);
    return vor::TASK_RUNNING;
}

int32_t TStoryMode::Finale() {
    AddChild(new TRankingUpload(0));
    Go(Step::Wait, &TStoryMode::Wait, &TStoryMode::UploadDone);
    return vor::TASK_WAITING;
}

// The upload reports 0 or 1 (failed); either way the staff roll follows.
int32_t TStoryMode::UploadDone(vor::TaskEventCode) {
    Go(Step::StaffRoll, &TStoryMode::StaffRoll, &TStoryMode::EndMode);
    return vor::TASK_RUNNING;
}

// A "$movie" above 6 skips the roll and ends the mode. Otherwise the video is added once, and Idle
// replaces this function so that the next update does not add another; the next event then goes to
// EndMode.
int32_t TStoryMode::StaffRoll() {
    if (VariableHandle("$movie").Get() > 6) return EndMode(0);
    AddChild(new TVideo(GetOptionVoiceLanguage() == 1 ? "credit" : "credit_en"));
    m_update = &TStoryMode::Idle;
    return vor::TASK_RUNNING;
}

// The parent gets 0 whatever code came in. Besides being the staff roll's handler, it is called
// directly for chapter-select play and by DataWait.
int32_t TStoryMode::EndMode(vor::TaskEventCode) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    m_step = Step::Ended;
    return vor::TASK_FINISHED;
}
