/*
 * Runs three helper tasks for the menus: a background picture with a part that fades in and out, a
 * parent for save tasks, and a sequence of unlock and reward windows. The frame waits until its
 * layout has the part, then reports ready; a recorded pointer lets other code reach it. The window
 * task alternates between checking and showing: Update opens one window, and the event that
 * follows sends OnEvent back to checking until no message or reward is left.
 */
#include "MenuTasks.h"

#include "MenuState.h"
#include "NameHash.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TGameSave.h"
#include "TMenuWindow.h"
#include "TextBank.h"

namespace {

constexpr int32_t UNLOCK_TEXT_GROUP = 6;
// Reward i shows text i + 45 of the unlock group.
constexpr int32_t REWARD_FIRST_TEXT = 45;
constexpr int32_t LEVELS_PER_QUEST = 3;
constexpr int32_t CURVE_LINEAR = 0;

int32_t FrameBaseKey() {
    static const int32_t key = int32_t(vor::CalcNameHash("frame_base"));
    return key;
}

void FadeFrameBase(TAvsImage* image, float alpha, float timeMs) {
    CgParams target{};
    target.m_alpha = alpha;
    image->Transition(FrameBaseKey(), timeMs, target, CG_MASK_ALPHA, CURVE_LINEAR, 0.0f, nullptr);
}

TMainMenuFrame* g_recordedFrame = nullptr;

}  // namespace

TMainMenuFrame::~TMainMenuFrame() {
    // A newer frame may have been recorded before this one is destroyed, and that pointer must
    // survive.
    if (g_recordedFrame == this) g_recordedFrame = nullptr;
}

TMainMenuFrame* TMainMenuFrame::GetRecorded() {
    return g_recordedFrame;
}
void TMainMenuFrame::Record(TMainMenuFrame* frame) {
    g_recordedFrame = frame;
}

int32_t TMainMenuFrame::Init() {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "mainmenu_frame", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
    return vor::TASK_RUNNING;
}

int32_t TMainMenuFrame::Update() {
    TAvsImage* image = GetImage();
    if (image == nullptr) return vor::TASK_RUNNING;
    CgParams* base = nullptr;
    image->FindPart(FrameBaseKey(), &base);
    // While base is null the state stays STATE_WAITING, which holds TMenuCtrl in its first phase;
    // its FadeIn call then starts the second branch.
    if (m_state == STATE_WAITING) {
        if (base != nullptr) m_state = STATE_READY;
    } else if (m_state == STATE_FADING_IN && base != nullptr && base->m_alpha >= 0.99f) {
        base->m_alpha = 1.0f;
        m_state = STATE_READY;
    }
    return vor::TASK_RUNNING;
}

void TMainMenuFrame::FadeIn() {
    if (TAvsImage* image = GetImage()) FadeFrameBase(image, 1.0f, 300.0f);
    m_state = STATE_FADING_IN;
}

void TMainMenuFrame::SetVisible(bool visible) {
    if (TAvsImage* image = GetImage()) FadeFrameBase(image, visible ? 1.0f : 0.0f, 200.0f);
}

int32_t TMenuSaveTask::Init() {
    return vor::TASK_RUNNING;
}
int32_t TMenuSaveTask::Update() {
    return vor::TASK_RUNNING;
}
int32_t TMenuSaveTask::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

void TMenuSaveTask::StartSave() {
    AddChild(new TGameSave(TGameSave::KIND_SAVE, 0));
}

int32_t TCheckQuestWindow::Init() {
    m_state = STATE_IDLE;
    return vor::TASK_RUNNING;
}

int32_t TCheckQuestWindow::Update() {
    if (m_state != STATE_CHECKING) return vor::TASK_RUNNING;
    // The pending message goes first. OnEvent resets it to -1, so the next check moves on to the
    // rewards.
    if (GetPendingUnlockMessage() == -1) {
        m_next = ShowNextReward(m_next);
        m_state = m_next < 0 ? STATE_DONE : STATE_SHOWING;
    } else {
        ShowMessage(GetPendingUnlockMessage());
        m_state = STATE_SHOWING;
    }
    return vor::TASK_RUNNING;
}

int32_t TCheckQuestWindow::OnEvent(vor::TaskEventCode) {
    if (m_state != STATE_SHOWING) return vor::TASK_RUNNING;
    // Showing reward 90 leaves m_next at 91, so without a pending message there is nothing more to
    // check.
    if (m_next > LAST_REWARD && GetPendingUnlockMessage() == -1) {
        m_state = STATE_DONE;
    } else {
        m_state = STATE_CHECKING;
        SetPendingUnlockMessage(-1);
    }
    return vor::TASK_RUNNING;
}

void TCheckQuestWindow::ShowMessage(int32_t id) {
    AddChild(new TMenuWindow(TMenuWindow::KIND_OK, GetBankText(UNLOCK_TEXT_GROUP, id), 0));
}

int32_t TCheckQuestWindow::ShowNextReward(int32_t from) {
    for (int32_t i = from; i <= LAST_REWARD; ++i) {
        // Rewards that cannot be claimed are passed over. Index 7 is quest 2, level 1: it shows
        // text 52 and returns 8 as the next start.
        if (!ClaimQuestPrize(i / LEVELS_PER_QUEST, i % LEVELS_PER_QUEST)) continue;
        ShowMessage(i + REWARD_FIRST_TEXT);
        return i + 1;
    }
    return -1;
}
