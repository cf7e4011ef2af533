/*
 * Runs the settings screen as a state machine: wait for the layout, slide the window in, take
 * input, then either slide out and post 0 or go through the question and a fade to black to the
 * menus' exit flag. The values stay in the shared practice rows; the list edits them there, and
 * RefreshTexts prints them into m_texts, which the text slots show. Open has to succeed first,
 * because the later states use the layout parts it stores without checking them.
 */
#include "TPracticeSetting.h"

#include <cstdio>

#include "GameTables.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PracticeText.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr uint32_t PRACTICE_MOUSE_LEFT = 1;
constexpr uint32_t PRACTICE_MOUSE_RIGHT = 2;
constexpr int32_t PRACTICE_CURVE_LINEAR = 0;
constexpr int32_t PRACTICE_CURVE_EASE_OUT = 2;
constexpr int32_t PRACTICE_TEXT_GROUP = 9;
constexpr int32_t PRACTICE_TEXT_FIRST = 46;
constexpr int32_t PRACTICE_LABELS = 11;

// One text per row, in row order. The side cursors are placed by this text and not by the current
// value, so they hold still while the value changes: "OFF" is 62 wide and always gives x 262 and
// 388.
const char* const kWidest[TPracticeSetting::ROWS] = {"INFINITY", "100",     "OFF",  "NORMAL", "ZOMBIE SOLDIER 3",
                                                     "100",      "BERSERK", "MOVE", "OFF"};
constexpr int32_t kHelpEntries[TPracticeSetting::ROWS] = {96, 97, 105, 243, 101, 102, 103, 104, 106};
constexpr int32_t kArrowY[TPracticeSetting::ROWS] = {-224, -186, -148, -109, -12, 26, 64, 102, 140};

void SlotName(char* name, size_t size, int32_t slot) {
    std::snprintf(name, size, "item_%d", slot);
}

// The name of a value of a row with names; empty outside them.
const char* ValueName(const ParamNode& row) {
    // The value is used as an index into the names, so it is checked against the row's range
    // first; the empty string keeps the "%s" prints in RefreshTexts valid.
    if (row.m_labels == nullptr || row.m_value < row.m_min || row.m_value > row.m_max) return "";
    return row.m_labels[row.m_value];
}

}  // namespace

const char* TPracticeSetting::GetWidestText(int32_t row) {
    return row >= 0 && row < ROWS ? kWidest[row] : "";
}

int32_t TPracticeSetting::GetHelpEntry(int32_t row) {
    return row >= 0 && row < ROWS ? kHelpEntries[row] : 0;
}

CCursorMover::Position TPracticeSetting::GetArrowPoint(int32_t row) {
    return {-165, row >= 0 && row < ROWS ? kArrowY[row] : 0};
}

TPracticeSetting::TPracticeSetting() {
    char name[24];
    for (int32_t slot = 0; slot < TEXT_SLOTS; ++slot) {
        SlotName(name, sizeof(name), slot);
        // The slot is handed the address of this object's own buffer, the same address the
        // destructor looks for.
        TextSlotTable::SetText(name, m_texts[slot]);
    }
}

TPracticeSetting::~TPracticeSetting() {
    char name[24];
    for (int32_t slot = 0; slot < TEXT_SLOTS; ++slot) {
        SlotName(name, sizeof(name), slot);
        TextSlotHandle handle(name);
        // A slot that has since been given another text is left alone; one still pointing here
        // must be emptied, as the buffer goes away with this object.
        if (handle.GetText() == m_texts[slot]) handle.SetText(nullptr);
    }
}

int32_t TPracticeSetting::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "practice");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    m_list.Reset();
    m_list.Init(GetPracticeRows());
    // Input compares against these two, so they start at the list's own position; otherwise the
    // first frame could count as a change and play the cursor sound.
    m_lastRow = m_list.GetCursor(0);
    m_lastValue = m_list.GetValue(m_lastRow);
    m_state = STATE_WAIT_LAYOUT;
    return vor::TASK_RUNNING;
}

// Both x and alpha go into the target, and the mask names the one meant, so callers pass a filler
// for the other. Without an image nothing is moved.
void TPracticeSetting::Move(const char* name, float timeMs, float x, float alpha, uint32_t mask, int32_t curve) const {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    CgParams target{};
    target.m_x = x;
    target.m_alpha = alpha;
    image->Transition(int32_t(vor::CalcNameHash(name)), timeMs, target, mask, curve, 0.0f, nullptr);
}

bool TPracticeSetting::Open() {
    // All the parts are looked up before anything is changed, so a false return has no effect and
    // Update can simply try again next frame.
    for (const char* name :
         {"window_base", "cursor_dummy", "arrow", "l_cursor_base", "r_cursor_base", "item_ctrl", "black_fade"}) {
        if (m_layout.Part(name) == nullptr) return false;
    }
    m_windowBase = m_layout.Part("window_base");
    m_arrowPart = m_layout.Part("arrow");
    m_leftCursor = m_layout.Part("l_cursor_base");
    m_rightCursor = m_layout.Part("r_cursor_base");
    m_itemCtrl = m_layout.Part("item_ctrl");
    Move("window_base", 400.0f, 0.0f, 0.0f, CG_MASK_X, PRACTICE_CURVE_EASE_OUT);
    // The arrow's x and y are the first two words of its block.
    m_arrow.SetTarget(GetImage(), &m_arrowPart->m_x);
    // Points are added in row order, so a row number serves directly as the index in MoveTo.
    for (int32_t row = 0; row < ROWS; ++row) m_arrow.AddPosition(0, GetArrowPoint(row));
    m_arrow.SetPosition(GetArrowPoint(0));
    m_arrow.SetDuration(0.1f);
    Move("base_key_help", 400.0f, 0.0f, 0.0f, CG_MASK_X, PRACTICE_CURVE_EASE_OUT);
    return true;
}

void TPracticeSetting::ShowHelp(int32_t row) {
    if (m_help == nullptr) return;
    m_help->SetHelpId(GetHelpEntry(row), 2);
    m_help->Refresh();
}

void TPracticeSetting::PlaceSideCursors(int32_t row) {
    float left = 0.0f, right = 0.0f;
    PracticeSideCursors(GetWidestText(row), &left, &right);
    const float y = float(GetArrowPoint(row).m_y) + 32.0f;
    m_leftCursor->m_x = left;
    m_rightCursor->m_x = right;
    m_leftCursor->m_y = m_rightCursor->m_y = y;
}

// Slots 0 to 10 take the labels from the text bank, and slot 11 + row takes that row's value,
// which ends at slot 19 for row 8. Row 0 shows a 0 as "INFINITY", and row 4 gets its text from
// GetPracticeEntryName instead of its own names. Texts longer than 63 characters are cut.
void TPracticeSetting::RefreshTexts() {
    for (int32_t i = 0; i < PRACTICE_LABELS; ++i) {
        const char* text = GetBankText(PRACTICE_TEXT_GROUP, PRACTICE_TEXT_FIRST + i);
        std::snprintf(m_texts[i], TEXT_SIZE, "%s", text != nullptr ? text : "");
    }
    const ParamNode* rows = GetPracticeRows();
    char* out = m_texts[PRACTICE_LABELS];
    if (rows[0].m_value == 0) std::snprintf(out, TEXT_SIZE, "INFINITY");
    else std::snprintf(out, TEXT_SIZE, "%d", rows[0].m_value);
    std::snprintf(m_texts[PRACTICE_LABELS + 1], TEXT_SIZE, "%d", rows[1].m_value);
    std::snprintf(m_texts[PRACTICE_LABELS + 2], TEXT_SIZE, "%s", ValueName(rows[2]));
    std::snprintf(m_texts[PRACTICE_LABELS + 3], TEXT_SIZE, "%s", ValueName(rows[3]));
    const char* enemy = GetPracticeEntryName();
    std::snprintf(m_texts[PRACTICE_LABELS + 4], TEXT_SIZE, "%s", enemy != nullptr ? enemy : "");
    std::snprintf(m_texts[PRACTICE_LABELS + 5], TEXT_SIZE, "%d", rows[5].m_value);
    for (int32_t row = 6; row < ROWS; ++row) {
        std::snprintf(m_texts[PRACTICE_LABELS + row], TEXT_SIZE, "%s", ValueName(rows[row]));
    }
}

void TPracticeSetting::Input() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    // Decision and cancel are handled before the list is stepped, so the list does not act on
    // those presses itself and the screen decides what they mean. Decision wins when both come in
    // one frame.
    if (pad.IsPressed(vor::PAD_CROSS)) {
        PlaySystemSe("002_sys_decision1", 1.0f);
        AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, GetBankText(0, 4), 1));
        m_state = STATE_QUESTION;
        return;
    }
    if (pad.IsPressed(vor::PAD_CIRCLE)) {
        PlaySystemSe("006_sys_cancel", 1.0f);
        m_state = STATE_CLOSE;
    } else {
        m_list.Step(0);
        int32_t row = m_list.GetCursor(0);
        if (row != m_lastRow) {
            // The music row is not offered: the cursor jumps over it.
            if (row >= ROWS) {
                // Row 9 is reached either upward from row 0, which then goes on to row 8, or
                // downward from row 8, which goes on to row 0. The old row tells the two apart.
                row = m_lastRow == 0 ? ROWS - 1 : 0;
                m_list.SetCursor(0, row);
            }
            ShowHelp(row);
            PlaySystemSe("008_sys_cursor", 1.0f);
            m_lastRow = row;
            // The new row's value becomes the reference, so the test further down compares a row
            // with itself and not with the row just left.
            m_lastValue = m_list.GetValue(row);
        }
        if (mouse.IsPressed(PRACTICE_MOUSE_LEFT)) {
            if (IsMouseInSquare(m_leftCursor->m_x, m_leftCursor->m_y, 64.0)) {
                // SetValue wraps, so a click at either end of the range goes on from the other
                // end.
                m_list.SetValue(row, m_list.GetValue(row) - 1);
            } else if (IsMouseInSquare(m_rightCursor->m_x, m_rightCursor->m_y, 64.0)) {
                m_list.SetValue(row, m_list.GetValue(row) + 1);
            }
        }
        if (mouse.IsPressed(PRACTICE_MOUSE_RIGHT)) {
            PlaySystemSe("006_sys_cancel", 1.0f);
            m_state = STATE_CLOSE;
        }
        if (m_list.GetValue(row) != m_lastValue) {
            // Row 4 may be moved on from the value just chosen; going from 3 to 4 passes 4 and a
            // difference of 1. The value is then read again, so ending up back on the old one
            // plays no sound.
            if (row == 4) SkipToSeenEnemy(m_list.GetValue(row), m_list.GetValue(row) - m_lastValue);
            if (m_list.GetValue(row) != m_lastValue) {
                PlaySystemSe("008_sys_cursor", 1.0f);
                m_lastValue = m_list.GetValue(row);
            }
        }
        m_arrow.MoveTo(0, row);
        PlaceSideCursors(row);
        FitPracticeAppearances();
    }
    m_arrow.Update();
}

int32_t TPracticeSetting::Update() {
    // The layout's runner has ended: the parts held are gone, or were never
    // found, and a fade on it never ends; the screen closes as a cancel does.
    // Once the practice starts, the menus end with the screen anyway.
    if (m_layout.HasEnded() && m_state != STATE_START) {
        if (m_state == STATE_WAIT_LAYOUT) m_layout.ReportEndedEarly();
        if (GetParent() != nullptr) GetParent()->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    // The range test relies on the order of the state constants. Texts stay empty until the parts
    // are found and are no longer rewritten once the screen closes or fades.
    if (m_state >= STATE_OPEN && m_state <= STATE_QUESTION) RefreshTexts();
    switch (m_state) {
        case STATE_WAIT_LAYOUT:
            if (Open()) m_state = STATE_OPEN;
            break;
        case STATE_OPEN:
            // The rows' texts have no transition of their own; they follow the window by copying
            // its x each frame, here and while closing.
            m_itemCtrl->m_x = m_windowBase->m_x;
            if (m_windowBase->m_x <= 0.001f) {
                m_state = STATE_INPUT;
                Move("arrow", 300.0f, 0.0f, 1.0f, CG_MASK_ALPHA, PRACTICE_CURVE_LINEAR);
                m_leftCursor->m_y = m_rightCursor->m_y = float(GetArrowPoint(0).m_y) + 32.0f;
                m_rightCursor->m_x = 326.0f;
                Move("l_cursor_base", 300.0f, 0.0f, 1.0f, CG_MASK_ALPHA, PRACTICE_CURVE_LINEAR);
                Move("r_cursor_base", 300.0f, 0.0f, 1.0f, CG_MASK_ALPHA, PRACTICE_CURVE_LINEAR);
                ShowHelp(m_list.GetCursor(0));
            }
            break;
        case STATE_INPUT:
            Input();
            break;
        case STATE_CLOSE:
            for (const char* name : {"window_base", "cursor_dummy", "arrow"}) {
                Move(name, 100.0f, 1000.0f, 0.0f, CG_MASK_X, PRACTICE_CURVE_LINEAR);
            }
            m_state = STATE_WAIT_CLOSE;
            break;
        case STATE_WAIT_CLOSE:
            m_itemCtrl->m_x = m_windowBase->m_x;
            // As a float this limit is 999, so the screen ends once the window is within 1 of its
            // target of 1000.
            if (m_windowBase->m_x >= 998.999999999f) {
                if (GetParent() != nullptr) GetParent()->PostEvent(0);
                return vor::TASK_FINISHED;
            }
            break;
        case STATE_FADE:
            Move("black_fade", 1500.0f, 0.0f, 1.0f, CG_MASK_ALPHA, PRACTICE_CURVE_LINEAR);
            m_state = STATE_WAIT_FADE;
            break;
        case STATE_WAIT_FADE: {
            CgParams* fade = m_layout.Part("black_fade");
            // Both conditions must hold: the picture is practically black and the script variable
            // is back at 0. Until then the state repeats, also when the part is not found.
            if (fade != nullptr && fade->m_alpha >= 0.99f && VariableHandle("$nowsaveing").Get() == 0) {
                fade->m_alpha = 1.0f;
                TFade::StartFade(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
                VariableHandle("$menu_chr").Set(1);
                m_state = STATE_START;
            }
            break;
        }
        case STATE_START:
            // This state is not left again: the code and the flag are set every frame, and the
            // task neither posts nor finishes by itself.
            SetMenuExitCode(MENU_EXIT_PRACTICE);
            SetMenuExitFlag(1);
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}

int32_t TPracticeSetting::OnEvent(vor::TaskEventCode code) {
    // Events that arrive in other states are ignored, so a late answer cannot restart a screen
    // that is already closing. Any answer but yes resumes input with cursor and values as they
    // were.
    if (m_state != STATE_QUESTION) return vor::TASK_RUNNING;
    if (code == TMenuWindow::RESULT_YES) {
        m_state = STATE_FADE;
        if (m_help != nullptr) m_help->Clear();
    } else {
        m_state = STATE_INPUT;
    }
    return vor::TASK_RUNNING;
}
