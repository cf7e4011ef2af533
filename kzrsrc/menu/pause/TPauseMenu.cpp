/*
 * Runs the pause screen alongside its layout script, with script variables as the link between
 * them. The script moves the cursor and raises "$window_wait" to 1 when a choice needs confirming;
 * Update then opens a yes/no window, and OnEvent writes the answer back as 2 or 0. Mouse clicks go
 * the other way, from ReadMouse into variables for the script. The state passes from waiting for
 * the layout to active, asking and confirmed, and a refusal returns it to active.
 */
#include "TPauseMenu.h"

#include "Framework/ZodivFrameworkWindow.h"
#include "GameControl.h"
#include "ItemData.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TextBank.h"

namespace {

constexpr uint32_t PAUSE_MOUSE_LEFT = 1, PAUSE_MOUSE_RIGHT = 2;
constexpr int32_t PAUSE_HELP_GROUP = 2, PAUSE_HELP_FIRST = 129;
constexpr int32_t PAUSE_QUESTION_GROUP = 0;
constexpr int32_t PAUSE_CURSOR_QUIT = 6;
// "$is_enable_quest_on_practice".
constexpr int32_t PAUSE_PRACTICE = 1, PAUSE_NO_ITEMS = 2;

// Mouse position n (1..7) is the part at index n - 1.
const char* const kPausePositions[TPauseMenu::MOUSE_POSITIONS] = {
    "pause_frame_a5", "pause_frame_a0", "pause_frame_a1", "pause_frame_a2",
    "pause_frame_a3", "pause_frame_a4", "pause_frame_a6"};

}  // namespace

TPauseMenu::TPauseMenu(int32_t playSound) {
    if (playSound != 0) PlaySystemSe("019_sys_pause", 1.0f);
}

TPauseMenu::~TPauseMenu() = default;

// Picks the question by cursor, and for cursor 5 also by how play was entered. -1 means no
// question, and Update then opens no window.
int32_t TPauseMenu::QuestionFor(int32_t cursor) {
    switch (cursor) {
        case 4:
            return 1;
        case 5:
            switch (GetMenuEntryKind()) {
                case MENU_ENTRY_CHAPTER_SELECT: return 2;
                case MENU_ENTRY_MISSION_SELECT: return 7;
                case MENU_ENTRY_PRACTICE: return 5;
                default: return 0;
            }
        case PAUSE_CURSOR_QUIT:
            return 12;
        default:
            return -1;
    }
}

int32_t TPauseMenu::Init() {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "pause_menu", &m_run));
    // GetImage returns this pointer only while m_run is set, so other methods should go through it
    // and not read m_image directly.
    m_image = TAvsRun::GetAvsImage(m_run);
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    m_windowWait.Set(0);
    // Items forbidden wins over practice.
    m_enable.Set(!IsItemUseAllowed() ? PAUSE_NO_ITEMS : CGameControl::IsPracticeMode() ? PAUSE_PRACTICE : 0);
    m_fadeSeen = 0;
    return vor::TASK_RUNNING;
}

void TPauseMenu::ReadMouse() {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(PAUSE_MOUSE_LEFT)) {
        TAvsImage* image = GetImage();
        const int32_t enable = m_enable.Get();
        for (int32_t n = 1; n <= MOUSE_POSITIONS; ++n) {
            CgParams* part = nullptr;
            if (image != nullptr) image->FindPart(int32_t(vor::CalcNameHash(kPausePositions[n - 1])), &part);
            // The clickable area is 470 by 50, set in from the part's position by 90 and 4. A part
            // that is not found is skipped, so clicks do nothing before the layout exists.
            if (part == nullptr || !IsMouseInRect(part->m_x + 90.0f, part->m_y + 4.0f, 470.0, 50.0)) continue;
            // n is a mouse position, not a cursor value: practice refuses positions 1 and 3, and a
            // run without items refuses position 1.
            const bool refused = (enable == PAUSE_PRACTICE && (n == 1 || n == 3)) || (enable == PAUSE_NO_ITEMS && n == 1);
            if (refused) {
                PlaySystemSe("007_sys_ng", 1.0f);
            } else {
                VariableHandle("$pausemenu_mouse_l_on").Set(n);
            }
        }
    } else if (mouse.IsPressed(PAUSE_MOUSE_RIGHT)) {
        VariableHandle("$pausemenu_mouse_r_on").Set(1);
    }
}

int32_t TPauseMenu::Update() {
    // While a question is open the clicks belong to its window and must not reach the menu
    // underneath.
    if (m_state != STATE_ASKING) ReadMouse();
    switch (m_state) {
        case STATE_LAYOUT: {
            TAvsImage* image = GetImage();
            // A group part has no picture: its block tells that it exists.
            CgParams* frame = nullptr;
            if (image != nullptr) image->FindPart(int32_t(vor::CalcNameHash("pause_frame_a1")), &frame);
            if (frame != nullptr) m_state = STATE_ACTIVE;
            break;
        }
        case STATE_ACTIVE:
            // Without a question the variable stays at 1 and the state does not change.
            if (m_windowWait.Get() == 1) {
                const int32_t entry = QuestionFor(m_cursor.Get());
                if (entry >= 0) {
                    AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, GetBankText(PAUSE_QUESTION_GROUP, entry), 0));
                    m_state = STATE_ASKING;
                }
            }
            break;
        case STATE_CONFIRMED:
            if (m_cursor.Get() == PAUSE_CURSOR_QUIT) {
                // The fade is idle before it starts as well as after it ends. It must therefore be
                // seen busy once before idle counts as finished, or the program would close
                // without its fade.
                if (!TFade::IsIdle()) {
                    m_fadeSeen = 1;
                } else if (m_fadeSeen != 0) {
                    Zodiv::PFramework::QuitConfirmed = true;
                    Zodiv::PFramework::PostCloseRequest();
                    // Cleared so that the close request is posted once for this fade and not on
                    // every later update.
                    m_fadeSeen = 0;
                }
            }
            break;
        default:
            break;
    }
    const int32_t cursor = m_cursor.Get();
    // Help changes only with the cursor: cursor 6 shows text 135. After a confirmed question has
    // cleared the line, it therefore stays empty while the cursor rests.
    if (cursor != m_shownHelp && cursor >= 0 && cursor <= 6 && m_help != nullptr) {
        m_help->SetHelpId(PAUSE_HELP_FIRST + cursor, PAUSE_HELP_GROUP);
        m_help->Refresh();
        m_shownHelp = cursor;
    }
    return vor::TASK_RUNNING;
}

int32_t TPauseMenu::OnEvent(vor::TaskEventCode code) {
    // While a question is open an event is its answer, and anything but yes counts as no.
    if (m_state == STATE_ASKING) {
        if (code == TMenuWindow::RESULT_YES) {
            m_windowWait.Set(2);
            m_state = STATE_CONFIRMED;
            if (m_help != nullptr) m_help->Clear();
            VariableHandle("$quilla_window").Set(0);
        } else {
            m_windowWait.Set(0);
            m_state = STATE_ACTIVE;
        }
        return vor::TASK_RUNNING;
    }
    // In the other states an event ends the screen: the parent is sent 0 and this task finishes.
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}
