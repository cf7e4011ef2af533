/*
 * Turns the end of one menu screen into the number of the next controller. Open clears the
 * finished flag and adds the screen as a child, at once or, for the message controllers, through a
 * small state machine run by Update. The code the screen posts arrives in OnEvent, which goes
 * through Finish to store the result and raise the flag. The controllers stay running after that,
 * so the flag and result remain readable until a later Open.
 */
#include "MenuControllers.h"

#include "MenuTasks.h"
#include "ScriptVariables.h"
#include "TMainMenu.h"
#include "Mouse.h"
#include "Pad.h"
#include "SoundRequest.h"
#include "TBattleSetting.h"
#include "TCoordinate.h"
#include "TGallery.h"
#include "TChapterSelect.h"
#include "TDlcCatalog.h"
#include "TMissionSelect.h"
#include "TOption.h"
#include "TPracticeSetting.h"
#include "TQuestMode.h"
#include "TRankingMenu.h"
#include "TStory.h"

namespace {

void ShowFrame(bool visible) {
    // Without a recorded frame the call does nothing, so the screens open and close the same way.
    if (TMainMenuFrame* frame = TMainMenuFrame::GetRecorded()) frame->SetVisible(visible);
}

}  // namespace

int32_t CMenuCtrlBase::Update() {
    return vor::TASK_WAITING;
}
int32_t CMenuCtrlBase::OnEvent(vor::TaskEventCode) {
    return vor::TASK_WAITING;
}
void CMenuCtrlBase::Open() {}

// Returning TASK_RUNNING keeps the controller alive although its screen is over. m_result stays
// until the next Finish, so it only means something while m_finished is set.
int32_t CMenuCtrlBase::Finish(int32_t next) {
    m_result = next;
    m_finished = 1;
    return vor::TASK_RUNNING;
}

int32_t CPlainMenuCtrl::OnEvent(vor::TaskEventCode code) {
    // With NEXT_IS_POSTED_CODE a posted 5 gives result 5; with a fixed m_next the posted code is
    // dropped.
    return Finish(m_next == NEXT_IS_POSTED_CODE ? code : m_next);
}

int32_t CSavingMenuCtrl::Init() {
    m_saveTask = static_cast<TMenuSaveTask*>(AddChild(new TMenuSaveTask));
    return vor::TASK_RUNNING;
}

// The posted code is ignored: TCoordinate's EXIT_CODE 5, for example, does not become a controller
// number. The save is only started here; Finish does not wait for it.
int32_t CSavingMenuCtrl::OnEvent(vor::TaskEventCode) {
    if (m_saveTask != nullptr) m_saveTask->StartSave();
    return Finish(MENU_CTRL_MAIN);
}

int32_t CMessageMenuCtrl::Init() {
    m_questWindow = static_cast<TCheckQuestWindow*>(AddChild(new TCheckQuestWindow));
    m_saveTask = static_cast<TMenuSaveTask*>(AddChild(new TMenuSaveTask));
    return vor::TASK_RUNNING;
}

// Only arms the state machine; the screen is added by a later Update. SetReturned has to be called
// before the update that handles STATE_OPENED, since the path is chosen there.
void CMessageMenuCtrl::Open() {
    m_finished = 0;
    m_state = STATE_OPENED;
}

int32_t CMessageMenuCtrl::Update() {
    switch (m_state) {
        case STATE_OPENED:
            // Each state takes at least one update. When not returned, the first update leaves
            // STATE_OPENED and the second opens the screen, with no messages and no save.
            m_state = m_returned != 0 ? STATE_WAIT_WINDOW : STATE_OPEN_SCREEN;
            if (m_clearReturnedAtOnce) m_returned = 0;
            break;
        case STATE_WAIT_WINDOW:
            // Later states use m_questWindow without a null check, so this test must stay ahead of
            // them.
            if (m_questWindow != nullptr && m_questWindow->GetWindowState() > 0) m_state = STATE_START_CHECK;
            break;
        case STATE_START_CHECK:
            // A window that is not idle is left as it is; the next state then simply waits for it
            // to reach STATE_DONE.
            if (m_questWindow->GetWindowState() == TCheckQuestWindow::STATE_IDLE) {
                m_questWindow->SetWindowState(TCheckQuestWindow::STATE_CHECKING);
                m_questWindow->SetNextReward(0);
            }
            m_state = STATE_CHECKING;
            break;
        case STATE_CHECKING:
            if (m_questWindow->GetWindowState() == TCheckQuestWindow::STATE_DONE) {
                // Back to idle, otherwise STATE_START_CHECK would not start a new check the next
                // time round.
                m_questWindow->SetWindowState(TCheckQuestWindow::STATE_IDLE);
                m_saveTask->StartSave();
                m_state = STATE_OPEN_SCREEN;
            }
            break;
        case STATE_OPEN_SCREEN:
            OpenScreen();
            m_state = STATE_SCREEN;
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}

int32_t CMessageMenuCtrl::OnEvent(vor::TaskEventCode code) {
    return Finish(m_next == NEXT_IS_POSTED_CODE ? code : m_next);
}

// With last choices of 4 and difficulty 2, a returned controller starts at 4 and 2; otherwise it
// starts at 1 and 1.
void CMessageMenuCtrl::GetStart(const char* lastVariable, int32_t* entry, int32_t* difficulty) {
    *entry = 1;
    *difficulty = 1;
    if (m_returned != 0) {
        *entry = VariableHandle(lastVariable).Get();
        *difficulty = VariableHandle("$last_difficulty").Get();
    }
    // Cleared only after the test above, so the last choice is used once and the next opening
    // starts at 1 and 1 unless SetReturned is called again.
    m_returned = 0;
}

void TMainMenuCtrl::OpenScreen() {
    AddChild(new TMainMenu);
}

void TStoryStartCtrl::Open() {
    m_finished = 0;
    AddChild(new TStory);
}

void TChapterSelectCtrl::OpenScreen() {
    int32_t chapter = 0, difficulty = 0;
    GetStart("$last_chapter_select", &chapter, &difficulty);
    AddChild(new TChapterSelect(0, chapter, difficulty));
}

void TMissionSelectCtrl::OpenScreen() {
    int32_t mission = 0, difficulty = 0;
    GetStart("$last_mission_select", &mission, &difficulty);
    AddChild(new TMissionSelect(0, mission, difficulty));
}

void TPracticeSettingCtrl::Open() {
    m_finished = 0;
    AddChild(new TPracticeSetting);
}

void TCoordinateMenuCtrl::Open() {
    m_finished = 0;
    ShowFrame(false);
    AddChild(new TCoordinate);
}

// Undoes the hiding done in Open, whatever code was posted, before the base class saves and
// finishes.
int32_t TCoordinateMenuCtrl::OnEvent(vor::TaskEventCode code) {
    ShowFrame(true);
    return CSavingMenuCtrl::OnEvent(code);
}

void TGalleryMenuCtrl::Open() {
    m_finished = 0;
    ShowFrame(false);
    AddChild(new TGallery(128));
}

int32_t TGalleryMenuCtrl::OnEvent(vor::TaskEventCode code) {
    ShowFrame(true);
    return CPlainMenuCtrl::OnEvent(code);
}

void TBattleSettingCtrl::Open() {
    m_finished = 0;
    AddChild(new TBattleSetting(0));
}

void TRankingMenuCtrl::Open() {
    m_finished = 0;
    AddChild(new TRankingMenu);
}

void TOptionMenuCtrl::Open() {
    m_finished = 0;
    AddChild(new TOption(11, 0));
}

void TQuestMenuCtrl::Open() {
    m_finished = 0;
    AddChild(new TQuestMode);
}

void TDLCMenuCtrl::Open() {
    m_finished = 0;
    m_catalog = static_cast<TDlcCatalog*>(AddChild(new TDlcCatalog(DLC_CATALOG_CODE)));
}

// Polls for cancel itself and finishes without passing through OnEvent.
int32_t TDLCMenuCtrl::Update() {
    // The catalogue never ends on this platform: cancel leaves it for the
    // main menu.
    if (m_catalog == nullptr || m_finished != 0) return vor::TASK_RUNNING;
    if (!vor::GetPad(0).IsPressed(vor::PAD_CIRCLE) && !vor::GetMouse(0).IsPressed(MOUSE_RIGHT)) return vor::TASK_RUNNING;
    PlaySystemSe("006_sys_cancel", 1.0f);
    m_catalog->SetState(vor::TASK_FINISHED);
    // Dropped with the finished state, so later updates return early and do not touch the ended
    // task.
    m_catalog = nullptr;
    return Finish(MENU_CTRL_MAIN);
}

// If the catalogue does post a code, the pointer is cleared first so that Update no longer uses
// it.
int32_t TDLCMenuCtrl::OnEvent(vor::TaskEventCode code) {
    m_catalog = nullptr;
    return CPlainMenuCtrl::OnEvent(code);
}

// Only constructs the controller; its screen appears after Open. Callers must handle null for an
// unknown number.
CMenuCtrlBase* CreateMenuController(int32_t number) {
    switch (number) {
        case MENU_CTRL_MAIN:
            return new TMainMenuCtrl;
        case MENU_CTRL_STORY_SELECT:
            return new TStorySelectCtrl;
        case MENU_CTRL_STORY_START:
            return new TStoryStartCtrl;
        case MENU_CTRL_CHAPTER_SELECT:
            return new TChapterSelectCtrl;
        case MENU_CTRL_MISSION_CHARACTER:
            return new TMissionCharacterCtrl;
        case MENU_CTRL_MISSION_SELECT:
            return new TMissionSelectCtrl;
        case MENU_CTRL_PRACTICE_CHARACTER:
            return new TPracticeCharacterCtrl;
        case MENU_CTRL_PRACTICE_SETTING:
            return new TPracticeSettingCtrl;
        case MENU_CTRL_COORDINATE:
            return new TCoordinateMenuCtrl;
        case MENU_CTRL_GALLERY:
            return new TGalleryMenuCtrl;
        case MENU_CTRL_BATTLE_SETTING:
            return new TBattleSettingCtrl;
        case MENU_CTRL_RANKING:
            return new TRankingMenuCtrl;
        case MENU_CTRL_OPTION:
            return new TOptionMenuCtrl;
        case MENU_CTRL_QUEST:
            return new TQuestMenuCtrl;
        case MENU_CTRL_DLC:
            return new TDLCMenuCtrl;
        default:
            return nullptr;
    }
}
