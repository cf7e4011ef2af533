/*
 * Carries a yes-or-no question between the shell's close state and a script. While the shell is
 * asking, Update polls the script's end variable: idle starts the question, declined or confirmed
 * writes the answer into the close state and sets the variable back to idle. ReadInput turns
 * mouse, pad and keyboard presses into values of the other variables, which are the only way input
 * reaches the script from here.
 */
#include "TExitWin.h"

#include "Framework/ZodivFrameworkWindow.h"
#include "Keyboard.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "ScriptOverlays.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

enum : int32_t {
    END_IDLE = 0,
    END_SHOWING = 1,
    END_DECLINED = 2,
    END_CONFIRMED = 3,
};

enum : int32_t {
    CLOSE_RUNNING = 0,
    CLOSE_ASKING = 1,
    CLOSE_CONFIRMED = 2,
};

// Keys of the keyboard's system half.
enum : int32_t {
    KEY_DECIDE = 11,
    KEY_CANCEL = 12,
    KEY_LEFT = 64,
    KEY_RIGHT = 65,
};

struct ExitVariables {
    VariableHandle m_end{"$exit_win_end_stit"};
    VariableHandle m_button{"$exit_win_button_on"};
    VariableHandle m_cursor{"$exit_win_cursor_stit"};
    VariableHandle m_push{"$exit_keyboard_push"};
    VariableHandle m_cancel{"$exit_cancel_mouse_on"};
};

// Built on the first call and shared from then on, so no handle is made during static
// initialisation.
const ExitVariables& Variables() {
    static const ExitVariables variables;
    return variables;
}

void SetQuestion() {
    TextSlotTable::SetText("exit_win", GetBankText(overlay::EXIT_TEXT_GROUP, overlay::EXIT_TEXT_NUMBER));
}

// The button under the cursor: 0 the confirming one, 1 the declining one.
void Decide() {
    const ExitVariables& v = Variables();
    // Writes the same button values as the clicks in ReadInput, 1 to confirm and 4 to decline; any
    // other cursor value chooses nothing.
    if (v.m_cursor.Get() == 0) v.m_button.Set(1);
    else if (v.m_cursor.Get() == 1) v.m_button.Set(4);
}

}  // namespace

TExitWin::~TExitWin() = default;

// The image pointer is not cleared when the script ends, so the runner pointer decides whether it
// may still be used.
TAvsImage* TExitWin::GetImage() const {
    return m_run != nullptr ? m_image : nullptr;
}

int32_t TExitWin::Init() {
    AddChild(new TAvsRun(overlay::SCRIPT_FOLDER, "exit_window", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
    SetQuestion();
    return vor::TASK_RUNNING;
}

int32_t TExitWin::Update() {
    namespace fw = Zodiv::PFramework;
    // Unless the shell is asking, neither the script variables nor the input are touched.
    if (fw::CloseState != CLOSE_ASKING) return vor::TASK_RUNNING;
    const ExitVariables& v = Variables();
    switch (v.m_end.Get()) {
        case END_IDLE:
            // The language may have changed since the last question.
            SetQuestion();
            v.m_end.Set(END_SHOWING);
            break;
        case END_DECLINED:
            fw::CloseState = CLOSE_RUNNING;
            v.m_end.Set(END_IDLE);
            break;
        case END_CONFIRMED:
            // The state is set before the request is posted, so it already reads confirmed when
            // the request is handled.
            fw::CloseState = CLOSE_CONFIRMED;
            v.m_end.Set(END_IDLE);
            fw::PostCloseRequest();
            break;
        default:
            break;
    }
    // A button value other than 0 means a choice has been made, and further input is ignored while
    // it stands.
    if (v.m_button.Get() == 0) ReadInput();
    return vor::TASK_RUNNING;
}

// A part at (100, 200) is tested with a rectangle given as (105, 205), 120 by 60. With the script
// ended or the part not found, params stays null and nothing is hit.
bool TExitWin::IsClickOn(const char* part) const {
    TAvsImage* image = GetImage();
    CgParams* params = nullptr;
    if (image != nullptr) image->FindPart(int32_t(vor::CalcNameHash(part)), &params);
    return params != nullptr && IsMouseInRectEx(params->m_x + 5.0f, params->m_y + 5.0f, 120.0f, 60.0f, true);
}

// One branch runs per update, in the order of the chain. A press of mouse button 1 that misses
// both parts still takes the turn, so pad and keyboard are not looked at in that update.
void TExitWin::ReadInput() {
    const ExitVariables& v = Variables();
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    int32_t key = 0;
    if (mouse.IsSystemPressed(1)) {
        if (IsClickOn("common_yes")) {
            v.m_button.Set(1);
            // The cursor follows the click, so that it agrees with the button chosen.
            v.m_cursor.Set(0);
        } else if (IsClickOn("common_no")) {
            v.m_button.Set(4);
            v.m_cursor.Set(1);
        }
    } else if (pad.IsSystemPressed(vor::PAD_LEFT)) {
        v.m_push.Set(1);
    } else if (pad.IsSystemPressed(vor::PAD_RIGHT)) {
        v.m_push.Set(2);
    } else if (pad.IsSystemPressed(vor::PAD_CIRCLE)) {
        v.m_cancel.Set(1);
    } else if (pad.IsSystemPressed(vor::PAD_CROSS)) {
        Decide();
    } else if (vor::GetKeyboard(0).GetFirstSystemPressed(&key)) {
        if (key == KEY_DECIDE) Decide();
        else if (key == KEY_CANCEL) v.m_cancel.Set(1);
        else if (key == KEY_LEFT) v.m_push.Set(1);
        else if (key == KEY_RIGHT) v.m_push.Set(2);
    } else if (mouse.IsSystemPressed(2)) {
        v.m_cancel.Set(1);
    }
}
