/*
 * Drives the menus as a two-phase task. Update first waits for the background frame, then creates
 * all controllers as children, opens the one that matches the entry mode and starts the fade. From
 * then on it watches the current controller: when that one finishes, its result names the next to
 * open. The menus end by the exit flag or by an event that reaches this task, and both ways post
 * the exit code to the parent.
 */
#include "TMenuCtrl.h"

#include "MenuState.h"
#include "MenuTasks.h"
#include "TAvsRun.h"
#include "TFade.h"

namespace {

// Kept outside the object, so GetEntryMode still answers after the menus have ended.
int32_t g_entryMode = 0;

enum : int32_t { PHASE_WAIT_FRAME = 0, PHASE_RUNNING = 1 };

// The menu kind of the controllers that have one; -1 for the others.
int32_t EntryKindOf(int32_t controller) {
    switch (controller) {
        case MENU_CTRL_MAIN:
            return MENU_ENTRY_MAIN;
        case MENU_CTRL_STORY_START:
            return MENU_ENTRY_STORY;
        case MENU_CTRL_CHAPTER_SELECT:
            return MENU_ENTRY_CHAPTER_SELECT;
        case MENU_CTRL_MISSION_SELECT:
            return MENU_ENTRY_MISSION_SELECT;
        case MENU_CTRL_PRACTICE_SETTING:
            return MENU_ENTRY_PRACTICE;
        default:
            return -1;
    }
}

int32_t EntryController(int32_t entryMode) {
    switch (entryMode) {
        case 1:
            return MENU_CTRL_STORY_START;
        case 2:
            return MENU_CTRL_CHAPTER_SELECT;
        case 3:
            return MENU_CTRL_MISSION_SELECT;
        case 4:
            return MENU_CTRL_PRACTICE_SETTING;
        default:
            return MENU_CTRL_MAIN;
    }
}

}  // namespace

TMenuCtrl::TMenuCtrl(int32_t entryMode) {
    g_entryMode = entryMode;
    m_isMainMenu.Set(1);
}

TMenuCtrl::~TMenuCtrl() {
    m_isMainMenu.Set(0);
}

int32_t TMenuCtrl::GetEntryMode() {
    return g_entryMode;
}

CMenuCtrlBase* TMenuCtrl::GetController(int32_t number) const {
    return number >= 0 && number < MENU_CTRL_COUNT ? m_controllers[number] : nullptr;
}

int32_t TMenuCtrl::Init() {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "menu_ctrl", &m_run));
    // A flag left at 1 by earlier menus would end these on their first running update.
    SetMenuExitFlag(0);
    SetMenuExitCode(0);
    m_frame = static_cast<TMainMenuFrame*>(AddChild(new TMainMenuFrame));
    TMainMenuFrame::Record(m_frame);
    VariableHandle("$is_chapter_select_start").Set(0);
    VariableHandle("$is_open_item_menu").Set(0);
    return vor::TASK_RUNNING;
}

void TMenuCtrl::OpenController(int32_t number) {
    m_current = number;
    m_controllers[number]->Open();
    const int32_t kind = EntryKindOf(number);
    // Controllers without a kind leave the last one standing: options opened from the main menu
    // still count as MENU_ENTRY_MAIN.
    if (kind >= 0) SetMenuEntryKind(kind);
}

void TMenuCtrl::CreateControllers() {
    for (int32_t n = 0; n < MENU_CTRL_COUNT; ++n)
        m_controllers[n] = static_cast<CMenuCtrlBase*>(AddChild(CreateMenuController(n)));
    const int32_t entry = EntryController(g_entryMode);
    // An unlisted mode such as 9 also opens the main menu and is stored as 0 from here on.
    if (entry == MENU_CTRL_MAIN) g_entryMode = 0;
    OpenController(entry);
    m_controllers[entry]->SetReturned(true);
}

int32_t TMenuCtrl::Update() {
    if (m_phase == PHASE_WAIT_FRAME) {
        if (m_frame == nullptr || m_frame->GetFrameState() <= TMainMenuFrame::STATE_WAITING) return vor::TASK_RUNNING;
        m_frame->FadeIn();
        CreateControllers();
        TFade::StartFade(0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
        m_phase = PHASE_RUNNING;
        return vor::TASK_RUNNING;
    }
    CMenuCtrlBase* current = m_controllers[m_current];
    if (current->IsFinished()) {
        const int32_t next = current->GetResult();
        // A result outside 0 to 14 opens nothing, and the finished controller stays current.
        if (next >= 0 && next < MENU_CTRL_COUNT) OpenController(next);
    }
    if (GetMenuExitFlag() == 1) return PostExitCode();
    return vor::TASK_RUNNING;
}

int32_t TMenuCtrl::OnEvent(vor::TaskEventCode) {
    return PostExitCode();
}

int32_t TMenuCtrl::PostExitCode() {
    // The callers return this result as their own, so the task finishes right after posting.
    if (vor::Task* parent = GetParent()) parent->PostEvent(GetMenuExitCode());
    return vor::TASK_FINISHED;
}
