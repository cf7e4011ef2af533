/*
 * Runs the main menu as a state machine over m_status. While active, it turns clicks into a menu
 * position or a question, and a result into a chosen, title or quit status. A question opens a
 * yes/no window whose answer arrives in OnEvent: yes leads through a fade to closing the program
 * or posting 0 to the parent, no makes the menu active again. Statuses without a case in Update,
 * such as STATUS_CHOSEN, leave it idle until m_status changes.
 */
#include "TMainMenu.h"

#include <cstdio>
#include <iterator>

#include "Framework/ZodivFrameworkWindow.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TextBank.h"

namespace {

constexpr int32_t HELP_TEXT_GROUP = 2;
// Indexed by the cursor: position 3 shows entry 33.
constexpr int32_t kHelpEntries[TMainMenu::FRAME_COUNT] = {1, 2, 3, 33, 130, 4, 5, 36, 6, 7};
constexpr int32_t QUESTION_TEXT_GROUP = 0;
constexpr int32_t QUESTION_TITLE = 6;
constexpr int32_t QUESTION_QUIT = 12;
constexpr int32_t QUIT_FRAME = 9;
constexpr float FADE_OUT_SECONDS = 0.8f;
constexpr uint32_t MOUSE_LEFT = 1, MOUSE_RIGHT = 2;

// Hashes a frame name once and keeps the key; 0 marks a key not yet worked out. i must lie within
// 0 to FRAME_COUNT - 1, as it is not checked.
int32_t FrameKey(int32_t i) {
    static int32_t keys[TMainMenu::FRAME_COUNT] = {};
    if (keys[i] == 0) {
        char name[24];
        std::snprintf(name, sizeof name, "frame_%d", i);
        keys[i] = int32_t(vor::CalcNameHash(name));
    }
    return keys[i];
}

}  // namespace

TMainMenu::TMainMenu() {
    m_status.Set(STATUS_CONSTRUCTED);
    // Cleared so that a result left from before is not taken as a choice.
    m_result.Set(0);
    m_isGallery.Set(0);
    m_returnFlag.Set(0);
}

TMainMenu::~TMainMenu() = default;

// Results are positions in this table: 1 gives MENU_CTRL_STORY_START and 11 MENU_CTRL_DLC. Entries
// 0 and 10, and values outside the table, give MENU_CTRL_MAIN.
int32_t TMainMenu::MenuIdForResult(int32_t result) {
    static const int32_t kMenus[] = {
        MENU_CTRL_MAIN,       MENU_CTRL_STORY_START,    MENU_CTRL_MISSION_SELECT, MENU_CTRL_PRACTICE_SETTING,
        MENU_CTRL_COORDINATE, MENU_CTRL_BATTLE_SETTING, MENU_CTRL_OPTION,         MENU_CTRL_QUEST,
        MENU_CTRL_RANKING,    MENU_CTRL_GALLERY,        MENU_CTRL_MAIN,           MENU_CTRL_DLC};
    return result >= 0 && result < int32_t(std::size(kMenus)) ? kMenus[result] : MENU_CTRL_MAIN;
}

int32_t TMainMenu::Init() {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "mainmenu", &m_run));
    // m_run was handed to TAvsRun by address above, so it is read only after that construction.
    m_image = TAvsRun::GetAvsImage(m_run);
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    m_status.Set(STATUS_STARTING);
    m_isGallery.Set(IsStoryFinished() ? 1 : 0);
    m_quit = 0;
    return vor::TASK_RUNNING;
}

void TMainMenu::ReadMouse() {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(MOUSE_LEFT)) {
        TAvsImage* image = GetImage();
        for (int32_t i = 0; i < FRAME_COUNT; ++i) {
            CgParams* frame = nullptr;
            if (image != nullptr) image->FindPart(FrameKey(i), &frame);
            if (frame == nullptr || !IsMouseInRectEx(frame->m_x, frame->m_y + 5.0f, 418.0f, 40.0f, false)) continue;
            if (i == QUIT_FRAME) {
                m_status.Set(STATUS_ASK_QUIT);
                m_mouseOnExit.Set(1);
            } else {
                // Positions count from 1 here: frame 3 is stored as 4.
                m_mousePos.Set(i + 1);
            }
        }
    } else if (mouse.IsPressed(MOUSE_RIGHT)) {
        m_status.Set(STATUS_ASK_TITLE);
        m_returnFlag.Set(1);
    }
}

void TMainMenu::ShowHelp() {
    const int32_t cursor = m_cursor.Get();
    // m_shownHelp skips the refresh while the cursor rests; setting it to -1 forces the help to be
    // filled again.
    if (cursor == m_shownHelp || cursor < 0 || cursor >= FRAME_COUNT || m_help == nullptr) return;
    m_help->SetHelpId(kHelpEntries[cursor], HELP_TEXT_GROUP);
    m_help->Refresh();
    m_shownHelp = cursor;
}

void TMainMenu::Ask(int32_t textEntry) {
    if (m_help != nullptr) m_help->Clear();
    AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, GetBankText(QUESTION_TEXT_GROUP, textEntry), 0));
    // Leaving the ask status at once keeps Update from opening a second window on the next frame.
    m_status.Set(STATUS_ASKING);
}

int32_t TMainMenu::Update() {
    if (m_closeTimer > 0.0f) m_closeTimer -= vor::GetFrameTime();
    // A copy from before ReadMouse: a click that asks a question is acted on in the next frame,
    // and a result found in this one still overwrites it.
    const int32_t status = m_status.Get();
    if (status == STATUS_ACTIVE) ReadMouse();
    switch (status) {
        case STATUS_ACTIVE: {
            const int32_t result = m_result.Get();
            if (result >= 1 && result <= 11)
                m_status.Set(STATUS_CHOSEN);
            else if (result == RESULT_TITLE)
                m_status.Set(STATUS_ASK_TITLE);
            else if (result == RESULT_QUIT)
                m_status.Set(STATUS_ASK_QUIT);
            ShowHelp();
            break;
        }
        case STATUS_POST_CHOICE:
            if (m_help != nullptr) m_help->Clear();
            m_shownHelp = -1;
            if (vor::Task* parent = GetParent()) parent->PostEvent(MenuIdForResult(m_result.Get()));
            return vor::TASK_FINISHED;
        case STATUS_POST_TITLE:
            if (vor::Task* parent = GetParent()) parent->PostEvent(0);
            return vor::TASK_FINISHED;
        case STATUS_ASK_TITLE:
            Ask(QUESTION_TITLE);
            break;
        case STATUS_ASK_QUIT:
            Ask(QUESTION_QUIT);
            // Remembers which question was asked, for the choice made in STATUS_CLOSING; a no
            // clears it.
            m_quit = 1;
            break;
        case STATUS_FADE_OUT:
            // The timer runs as long as the fade, so the closing step waits until the fade time is
            // over.
            m_closeTimer = FADE_OUT_SECONDS;
            TFade::StartFade(FADE_OUT_SECONDS, 1.0f, 0.0f, 0.0f, 0.0f);
            m_status.Set(STATUS_CLOSING);
            if (m_help != nullptr) m_help->Clear();
            break;
        case STATUS_CLOSING:
            if (m_closeTimer > 0.0f || VariableHandle("$nowsaveing").Get() != 0) break;
            if (m_quit != 0) {
                // The player has already said yes: no exit question.
                Zodiv::PFramework::QuitConfirmed = true;
                Zodiv::PFramework::PostCloseRequest();
            } else {
                // Exit code and flag are in place before the parent hears of it: the 0 is posted
                // on a later update, under STATUS_POST_TITLE.
                SetMenuExitCode(MENU_EXIT_TITLE);
                SetMenuExitFlag(1);
                m_status.Set(STATUS_POST_TITLE);
            }
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}

int32_t TMainMenu::OnEvent(vor::TaskEventCode code) {
    // Events that arrive while no question is open are ignored.
    if (m_status.Get() != STATUS_ASKING) return vor::TASK_RUNNING;
    // Any code other than RESULT_YES counts as no.
    if (code == TMenuWindow::RESULT_YES) {
        m_status.Set(STATUS_FADE_OUT);
    } else {
        m_status.Set(STATUS_ACTIVE);
        // Without this, a RESULT_TITLE or RESULT_QUIT still standing would open the same question
        // again on the next active frame.
        m_result.Set(0);
        // Ask cleared the help, so it has to be filled again even if the cursor has not moved.
        m_shownHelp = -1;
        m_quit = 0;
    }
    return vor::TASK_RUNNING;
}
