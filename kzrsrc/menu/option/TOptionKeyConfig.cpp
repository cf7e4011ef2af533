// Page 4 of the options screen: a keyboard key and a pad input for each of
// the 23 game functions, swaps when an input is taken, and the defaults.
#include <cstdio>

#include "Keyboard.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TOption.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr int32_t KEYCFG_TEXT_GROUP = 4;
constexpr int32_t KEYCFG_ENTRY_NAMES = 291, KEYCFG_KEY_NAMES = 314, KEYCFG_PAD_NAMES = 411;
constexpr int32_t KEYCFG_RESET_QUESTION = 437;
constexpr int32_t KEYCFG_CONFLICT_GROUP = 0, KEYCFG_CONFLICT_QUESTION = 22;
constexpr int32_t KEYCFG_HELP_GROUP = 2, KEYCFG_HELP_FIRST = 449;
// 23 entries less 6 visible rows give 17, where the rows show entries 17 to 22.
constexpr int32_t KEYCFG_LAST_SCROLL = TOption::KEY_ENTRIES - TOption::KEY_ROWS;
// The one key code that KeyConfigAssign does not accept as a new binding.
constexpr int32_t KEYCFG_GRAVE_ACCENT = 96;
constexpr int32_t KEYCFG_CURVE_LINEAR = 0, KEYCFG_CURVE_COS = 1;
constexpr uint32_t KEYCFG_MOUSE_LEFT = 1, KEYCFG_MOUSE_RIGHT = 2;

const char* KeyCfgText(int32_t id) {
    const char* text = GetBankText(KEYCFG_TEXT_GROUP, id);
    return text != nullptr ? text : "";
}

}  // namespace

// Builds each visible row from three texts: the function's name, its key and its pad input. The
// stored codes are offsets from the first name of their kind, so entry 5 takes text 296 and key
// code 10 takes text 324. top must lie between 0 and KEYCFG_LAST_SCROLL, or the last rows would
// ask for entries past the table.
void TOption::FillKeyConfigRows(int32_t top) {
    static const char* const kFormats[3] = {"r4_option_win_%d", "r4_option_text_l%d", "r4_option_text_r%d"};
    for (int32_t i = 0; i < KEY_ROWS; ++i) {
        const int32_t entry = top + i;
        const int32_t key = GetKeyConfig(entry, 0);
        const int32_t pad = GetKeyConfig(entry, 1);
        std::snprintf(m_keyTexts[0][i], KEY_TEXT_SIZE, "%s", KeyCfgText(KEYCFG_ENTRY_NAMES + entry));
        std::snprintf(m_keyTexts[1][i], KEY_TEXT_SIZE, "%s", KeyCfgText(KEYCFG_KEY_NAMES + key));
        std::snprintf(m_keyTexts[2][i], KEY_TEXT_SIZE, "%s", KeyCfgText(KEYCFG_PAD_NAMES + pad));
        for (int32_t column = 0; column < 3; ++column) {
            char name[32];
            std::snprintf(name, sizeof(name), kFormats[column], i);
            // The strings are kept in m_keyTexts, so the pointers passed here stay valid after
            // this method returns.
            TextSlotTable::SetText(name, m_keyTexts[column][i]);
        }
    }
}

void TOption::ShowKeyHelp() {
    if (m_help == nullptr) return;
    // The help texts follow the entry order: scroll 3 and row 2 mean entry 5 and help text 454.
    m_help->SetHelpId(KEYCFG_HELP_FIRST + m_keyScroll + m_keyRow, KEYCFG_HELP_GROUP);
    m_help->Refresh();
}

void TOption::DrawKeyConfigCursor() {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    CgParams target{};
    for (int32_t column = 0; column < 2; ++column) {
        for (int32_t row = 0; row < KEY_ROWS; ++row) {
            char name[32];
            std::snprintf(name, sizeof(name), column == 0 ? "r4_option_rwindow_l%d_b" : "r4_option_rwindow_r%d_b", row);
            const int32_t key = int32_t(vor::CalcNameHash(name));
            image->Transition(key, 0.0f, target, 0, KEYCFG_CURVE_LINEAR, 0.0f, nullptr);
            // Just the focused box of the twelve gets alpha 1. Writing the others too clears the
            // highlight of the previous position, wherever that was.
            target.m_alpha = column == m_keyDevice && row == m_keyRow ? 1.0f : 0.0f;
            image->Transition(key, 0.0f, target, CG_MASK_ALPHA, KEYCFG_CURVE_LINEAR, 0.0f, nullptr);
        }
    }
    char frame[32];
    std::snprintf(frame, sizeof(frame), m_keyDevice == 0 ? "r4_option_rwindow_l%d" : "r4_option_rwindow_r%d", m_keyRow);
    if (const CgParams* focused = m_layout.Part(frame)) {
        target.m_x = focused->m_x - 170.0f;
        target.m_y = focused->m_y - 35.0f;
        // The mask limits this move to x and y, so the alpha left in target by the loop does not
        // reach the cursor.
        image->Transition(int32_t(vor::CalcNameHash("r4_cursor_base")), 160.0f, target, CG_MASK_X | CG_MASK_Y,
                          KEYCFG_CURVE_LINEAR, 0.0f, nullptr);
    }
    // Spreads the 17 scroll steps over the mark's travel of 296, from -148 to 148: scroll 5 gives
    // about -60.9. The clamp below also absorbs the rounding at the ends.
    float markY = float(m_keyScroll) * 17.411764f - 148.0f;
    markY = markY < -148.0f ? -148.0f : markY > 148.0f ? 148.0f : markY;
    if (CgParams* mark = m_layout.Part("scroll_bar_redc")) mark->m_y = markY;
    ShowKeyHelp();
}

// Starts the blink of one box when blink is true, and brings the box back to full alpha when it is
// false. KeyConfigList makes the first call on entering the assignment, and KeyConfigAssign makes
// the second once an input is captured, so the two must stay paired.
void TOption::BlinkKeyConfigRow(bool blink, int32_t row, int32_t device) {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    char name[32];
    std::snprintf(name, sizeof(name), device == 0 ? "r4_option_rwindow_l%d_b" : "r4_option_rwindow_r%d_b", row);
    const int32_t key = int32_t(vor::CalcNameHash(name));
    CgParams target{};
    image->Transition(key, 0.0f, target, 0, KEYCFG_CURVE_LINEAR, 0.0f, nullptr);
    target.m_alpha = blink ? 0.0f : 1.0f;
    image->Transition(key, 200.0f, target, CG_MASK_ALPHA, blink ? KEYCFG_CURVE_COS : KEYCFG_CURVE_LINEAR, 0.0f,
                      nullptr);
}

// Runs one mode for each update. KEY_ENTER redraws the page and passes to KEY_LIST, which starts
// KEY_ASSIGN or KEY_RESET; both of these return to KEY_LIST when done. Turning the page with L1 or
// R1 puts the mode back to KEY_ENTER, so the rows are filled afresh on the next visit.
void TOption::UpdateKeyConfig() {
    switch (m_keyMode) {
        case KEY_ENTER: EnterKeyConfig(); break;
        case KEY_LIST: KeyConfigList(); break;
        case KEY_ASSIGN: KeyConfigAssign(); break;
        case KEY_RESET: KeyConfigReset(); break;
        default: break;
    }
}

void TOption::EnterKeyConfig() {
    // The rows name the entries from the scroll on, whatever changed them
    // while the page was away.
    FillKeyConfigRows(m_keyScroll);
    DrawKeyConfigCursor();
    // Clears the value 1, 2 or 3 that KeyConfigList may have left on the way out.
    m_keyConfigMode.Set(0);
    ShowKeyHelp();
    m_keyMode = KEY_LIST;
}

// One row up (-1) or down (1), scrolling at the edges; true when it moved.
bool TOption::MoveKeyCursor(int32_t rowStep) {
    const int32_t row = m_keyRow + rowStep;
    if (row >= 0 && row < KEY_ROWS) {
        m_keyRow = row;
        return true;
    }
    // At an edge the row stays and the entries move under it: down from row 5 at scroll 4 gives
    // scroll 5, still on row 5. At scroll 17 the same step returns false, so the list does not
    // wrap.
    const int32_t scroll = m_keyScroll + rowStep;
    if (scroll < 0 || scroll > KEYCFG_LAST_SCROLL) return false;
    m_keyScroll = scroll;
    return true;
}

void TOption::KeyConfigList() {
    // The script switches the pages, so input is ignored until its page variable says 4.
    if (m_page.Get() != 4) return;
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    bool changed = false;
    if (pad.IsRepeat(vor::PAD_UP)) {
        changed = MoveKeyCursor(-1);
    } else if (pad.IsRepeat(vor::PAD_DOWN)) {
        changed = MoveKeyCursor(1);
    } else if (pad.IsPressed(vor::PAD_LEFT)) {
        // Compared before the assignment, so pressing towards the column already in focus causes
        // no sound and no redraw.
        changed = m_keyDevice != 0;
        m_keyDevice = 0;
    } else if (pad.IsPressed(vor::PAD_RIGHT)) {
        changed = m_keyDevice != 1;
        m_keyDevice = 1;
    }
    if (changed) PlaySystemSe("008_sys_cursor", 1.0f);

    const bool leftClick = mouse.IsPressed(KEYCFG_MOUSE_LEFT) != 0;
    if (leftClick) {
        // The scroll buttons' positions are added to that of the bar's base. The scroll changes
        // while the focused row stays, so the focus passes to another entry.
        if (const CgParams* base = m_layout.Part("scroll_bar_base")) {
            const CgParams* up = m_layout.Part("scroll_bar_c");
            const CgParams* down = m_layout.Part("scroll_bar_a");
            if (up != nullptr && IsMouseInRectEx(base->m_x + up->m_x + 6.0f, base->m_y + up->m_y, 20.0f, 35.0f, false) &&
                m_keyScroll > 0) {
                --m_keyScroll;
                changed = true;
                PlaySystemSe("008_sys_cursor", 1.0f);
            }
            if (down != nullptr &&
                IsMouseInRectEx(base->m_x + down->m_x + 6.0f, base->m_y + down->m_y, 20.0f, 30.0f, false) &&
                m_keyScroll < KEYCFG_LAST_SCROLL) {
                ++m_keyScroll;
                changed = true;
                PlaySystemSe("008_sys_cursor", 1.0f);
            }
        }
        // Counts through both columns, keys first and pad inputs after: i = 8 is device 1, row 2.
        for (int32_t i = 0; i < 2 * KEY_ROWS; ++i) {
            char frameName[32], textName[32];
            std::snprintf(frameName, sizeof(frameName), i < KEY_ROWS ? "r4_option_rwindow_l%d" : "r4_option_rwindow_r%d",
                          i % KEY_ROWS);
            std::snprintf(textName, sizeof(textName), i < KEY_ROWS ? "r4_option_text_l%d" : "r4_option_text_r%d",
                          i % KEY_ROWS);
            const CgParams* frame = m_layout.Part(frameName);
            const CgParams* text = m_layout.Part(textName);
            if (frame == nullptr || text == nullptr) continue;
            if (!IsMouseInRectEx(frame->m_x + text->m_x + 2.0f, frame->m_y + text->m_y, 305.0f, 45.0f, false)) continue;
            changed = changed || m_keyDevice != i / KEY_ROWS || m_keyRow != i % KEY_ROWS;
            m_keyDevice = i / KEY_ROWS;
            m_keyRow = i % KEY_ROWS;
            // A click on a box also chooses it, but one update later. The check further down
            // raises this 1 to 2 in the same update, after the cursor has been redrawn, and the
            // next update treats 2 like the decision button.
            m_configMouseWait.Set(1);
        }
    } else if (const int32_t wheel = mouse.GetWheel(); wheel != 0) {
        // A wheel movement scrolls by one row whatever its size; only the sign counts.
        const int32_t scroll = m_keyScroll + (wheel > 0 ? -1 : 1);
        if (scroll >= 0 && scroll <= KEYCFG_LAST_SCROLL) {
            m_keyScroll = scroll;
            changed = true;
        }
    }
    // Rows before cursor: both depend on the final scroll and focus, so they are redrawn once
    // after all input has been read.
    if (changed) {
        FillKeyConfigRows(m_keyScroll);
        DrawKeyConfigCursor();
    }

    if (m_configMouseWait.Get() == 1) {
        m_configMouseWait.Set(2);
    } else if (pad.IsPressed(vor::PAD_CROSS) || m_configMouseWait.Get() == 2) {
        m_configMouseWait.Set(0);
        PlaySystemSe("002_sys_decision1", 1.0f);
        m_assignState = 0;
        BlinkKeyConfigRow(true, m_keyRow, m_keyDevice);
        m_keyMode = KEY_ASSIGN;
    } else if (pad.IsPressed(vor::PAD_TRIANGLE)) {
        PlaySystemSe("002_sys_decision1", 1.0f);
        m_resetState = 0;
        m_keyMode = KEY_RESET;
    }

    // Tells the script how the page is left: 1 for going back, 2 for L1 and 3 for R1.
    if (mouse.IsPressed(KEYCFG_MOUSE_RIGHT) || pad.IsPressed(vor::PAD_CIRCLE)) {
        m_keyConfigMode.Set(1);
    } else if (leftClick) {
        HandleTabClick();
    } else if (pad.IsPressed(vor::PAD_L1)) {
        m_keyConfigMode.Set(2);
        m_keyMode = KEY_ENTER;
    } else if (pad.IsPressed(vor::PAD_R1)) {
        m_keyConfigMode.Set(3);
        m_keyMode = KEY_ENTER;
    }
}

// Takes a new input for the focused entry in steps, one per update: 0 waits, 1 captures, 2 looks
// for a conflict, 3 waits for the answer, 4 writes and 5 returns to the list. State 3 does nothing
// here, so the window's answer has to move m_assignState on. The scroll, row and device must not
// change meanwhile, because the entry is worked out again on each call.
void TOption::KeyConfigAssign() {
    const int32_t entry = m_keyScroll + m_keyRow;
    switch (m_assignState) {
        case 0:
            // One frame passes: the press that started the assignment is not taken.
            m_assignState = 1;
            break;
        case 1: {
            if (m_keyDevice == 1) {
                const vor::Pad pad = vor::GetPad(0);
                uint32_t mask = 0;
                int32_t code = -1;
                if (pad.GetFirstPressed(&mask)) {
                    for (int32_t bit = 0; bit < 18; ++bit) {
                        // Accepts a mask with exactly one of the 18 bits set and stores the bit's
                        // number, so 0x10 becomes 4. Several bits together match nothing and leave
                        // the code at -1.
                        if (mask == (1u << bit)) code = bit;
                    }
                }
                int32_t stick = 0;
                // A stick direction replaces a button found in the same update.
                if (pad.GetStickDirection(&stick)) code = stick;
                if (code >= 0) {
                    m_captured = code;
                    m_assignState = 2;
                }
            } else {
                int32_t key = 0;
                if (vor::GetKeyboard(0).GetFirstPressed(&key) && key != KEYCFG_GRAVE_ACCENT) {
                    m_captured = key;
                    m_assignState = 2;
                }
            }
            break;
        }
        case 2:
            PlaySystemSe("002_sys_decision1", 1.0f);
            BlinkKeyConfigRow(false, m_keyRow, m_keyDevice);
            m_conflict = -1;
            // Stops at the first entry that holds the input on this device; keys and pad inputs
            // are compared separately.
            for (int32_t c = 0; c < KEY_ENTRIES; ++c) {
                if (GetKeyConfig(c, m_keyDevice) == m_captured) {
                    m_conflict = c;
                    break;
                }
            }
            // Choosing the input the entry already has is no conflict and needs no question.
            if (m_conflict >= 0 && m_conflict != entry) {
                AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO,
                                         GetBankText(KEYCFG_CONFLICT_GROUP, KEYCFG_CONFLICT_QUESTION), 0));
                m_conflictOpen = true;
                m_assignState = 3;
            } else {
                m_assignState = 4;
            }
            break;
        case 3:
            break;
        case 4:
            // Swaps the two inputs, so the other function is not left without one. If the entry
            // holds 4 and the conflicting one holds 7, capturing 7 leaves them with 7 and 4. When
            // both are the same entry the swap changes nothing.
            if (m_conflict >= 0) {
                const int32_t old = GetKeyConfig(entry, m_keyDevice);
                SetKeyConfig(entry, m_keyDevice, GetKeyConfig(m_conflict, m_keyDevice));
                SetKeyConfig(m_conflict, m_keyDevice, old);
            } else {
                SetKeyConfig(entry, m_keyDevice, m_captured);
            }
            // The new codes are in the table by now, so both apply calls work from the finished
            // swap.
            ApplyPadConfig();
            ApplyKeyboardConfig();
            m_assignState = 5;
            break;
        default:
            // A swap can change a second visible row, so all six are filled again.
            FillKeyConfigRows(m_keyScroll);
            m_keyMode = KEY_LIST;
            break;
    }
}

// Asks before restoring the defaults. State 1 waits for the window's answer, which has to move
// m_resetState on from outside this method; state 2 writes the defaults and state 3 returns to the
// list. KeyConfigList sets the state to 0 before each entry.
void TOption::KeyConfigReset() {
    switch (m_resetState) {
        case 0:
            AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, KeyCfgText(KEYCFG_RESET_QUESTION), 0));
            m_resetOpen = true;
            m_resetState = 1;
            break;
        case 1:
            break;
        case 2:
            // All 23 entries get their defaults on both devices before either table is applied, so
            // no mixture of old and new bindings is put into effect.
            for (int32_t e = 0; e < KEY_ENTRIES; ++e) {
                SetPadButton(e, GetDefaultPadButton(e));
                SetKeyboardKey(e, GetDefaultKeyboardKey(e));
            }
            ApplyPadConfig();
            ApplyKeyboardConfig();
            FillKeyConfigRows(m_keyScroll);
            DrawKeyConfigCursor();
            m_resetState = 3;
            break;
        default:
            m_keyMode = KEY_LIST;
            break;
    }
}
