/*
 * Runs the option menu as a state machine around a scripted layout, with script variables carrying
 * the selected item, the page and whether a row is open. The constructor turns stored options into
 * entry numbers in m_values; once Update has bound the layout's parts, HandleInput sends an open
 * row to HandleEdit. Changes pass through ApplyItem, which stores them and refreshes the row,
 * while the screen mode waits for a confirmation and ApplyScreenMode. Sub-screens come back to the
 * list through OnEvent with code 0, and the same code in the list, or the end of the layout, leads
 * to STATE_LEAVE, which posts the exit code to the parent.
 */
#include "TOption.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "GameControl.h"
#include "HudKeyGuide.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "SaveState.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TMenuHelp.h"
#include "TMenuWindow.h"
#include "TVideo.h"
#include "TextBank.h"

namespace {

constexpr uint32_t OPTION_MOUSE_LEFT = 1, OPTION_MOUSE_RIGHT = 2;
constexpr int32_t OPTION_HELP_GROUP = 2;
// Indexed by item number in UpdateHelp, so the order here has to follow the item numbering.
constexpr int32_t kOptionHelpIds[TOption::ITEM_COUNT] = {111, 113, 112, 118, 472, 125, 120, 121, 116, 117,
                                                         119, 114, 122, 110, 115, 473, 446, 447, 448};
// Highest entry of each row, counted from 0: 9 gives a slider ten steps, 1 a choice two entries.
// For a choice row it must stay below the row's m_count in kOptionRows, or ShowChoice would light
// no entry at the top value.
constexpr int32_t kOptionMaxValues[TOption::ROW_ITEMS] = {9, 9, 9, 1, 0, 0, 2, 1, 1, 1, 1, 1, 9,
                                                          1, 2, 1, 7, 2, 1, 1, 1, 1, 1, 1, 1};
// Distance in x between two slider steps, shared by knob, cursor and click areas, so the three
// stay aligned; step 9 lies 441 to the right of step 0.
constexpr float kSliderStep = 49.0f;

// These rows have a single part whose position shows the value; the other rows have one part per
// entry and show the value by alpha.
bool IsSliderItem(int32_t item) {
    return item == 0 || item == 1 || item == 2 || item == 12;
}

NameHash OptionHash(const char* name) {
    return vor::CalcNameHash(name);
}

// Each row's highlight parts and the cursor x of each entry.
struct OptionRowPart {
    const char* m_name;
    // For a slider this is the x at value 0, to which MoveCursor adds the steps.
    float m_cursorX;
};
struct OptionRow {
    OptionRowPart m_parts[8];
    // Entries in use. The rest of m_parts has null names, so loops must stop here.
    int32_t m_count;
};
// Indexed by item number. The eight window sizes share x 160, so the cursor stands still while the
// size changes.
const OptionRow kOptionRows[TOption::ROW_ITEMS] = {
    {{{"l_vol_cursor_01", 36}}, 1},
    {{{"l_vol_cursor_02", 36}}, 1},
    {{{"l_vol_cursor_03", 36}}, 1},
    {{{"l_option_window_00a_4_on_b", 28}, {"l_option_window_00a_4_off_b", 286}}, 2},
    {{{"l_option_window_00b_5", 0}}, 1},
    {{{"l_option_window_00b_6", 0}}, 1},
    {{{"r_option_window_00a_1_near_b", 28},
      {"r_option_window_00a_1_default_b", 198},
      {"r_option_window_00a_1_far_b", 368}},
     3},
    {{{"r_option_window_00a_2_on_b", 28}, {"r_option_window_00a_2_off_b", 286}}, 2},
    {{{"r_option_window_00a_3_on_b", 28}, {"r_option_window_00a_3_off_b", 286}}, 2},
    {{{"r_option_window_00a_4_on_b", 28}, {"r_option_window_00a_4_off_b", 286}}, 2},
    {{{"r_option_window_00a_5_on_b", 28}, {"r_option_window_00a_5_off_b", 286}}, 2},
    {{{"r_option_window_00a_6_on_b", 28}, {"r_option_window_00a_6_off_b", 286}}, 2},
    {{{"r2_vol_cursor_01", 36}}, 1},
    {{{"r2_option_window_00a_2_on_b", 28}, {"r2_option_window_00a_2_off_b", 286}}, 2},
    {{{"r2_option_window_00a_3_near_b", 28},
      {"r2_option_window_00a_3_default_b", 198},
      {"r2_option_window_00a_3_far_b", 368}},
     3},
    {{{"r2_option_window_00a_4_on_b", 28}, {"r2_option_window_00a_4_off_b", 286}}, 2},
    {{{"r3_option_window_00a_1_on_b_0", 160},
      {"r3_option_window_00a_1_on_b_1", 160},
      {"r3_option_window_00a_1_on_b_2", 160},
      {"r3_option_window_00a_1_on_b_3", 160},
      {"r3_option_window_00a_1_on_b_4", 160},
      {"r3_option_window_00a_1_on_b_5", 160},
      {"r3_option_window_00a_1_on_b_6", 160},
      {"r3_option_window_00a_1_on_b_7", 160}},
     8},
    {{{"r3_option_window_00a_2_near_b", 88},
      {"r3_option_window_00a_2_default_b", 198},
      {"r3_option_window_00a_2_far_b", 308}},
     3},
    {{{"r3_option_window_00a_3_on_b", 28}, {"r3_option_window_00a_3_off_b", 286}}, 2},
    {{{"r4_option_rwindow_l0_b", 28}, {"r4_option_rwindow_r0_b", 286}}, 2},
    {{{"r4_option_rwindow_l1_b", 28}, {"r4_option_rwindow_r1_b", 286}}, 2},
    {{{"r4_option_rwindow_l2_b", 28}, {"r4_option_rwindow_r2_b", 286}}, 2},
    {{{"r4_option_rwindow_l3_b", 28}, {"r4_option_rwindow_r3_b", 286}}, 2},
    {{{"r4_option_rwindow_l4_b", 28}, {"r4_option_rwindow_r4_b", 286}}, 2},
    {{{"r4_option_rwindow_l5_b", 28}, {"r4_option_rwindow_r5_b", 286}}, 2},
};

// The choice rows' click parts from left to right; empty where the row has none.
struct OptionClickRow {
    int32_t m_item;
    // Unfilled places are null, which ends the loop in HandleEditClick early.
    const char* m_parts[3];
};
// Rows are found by m_item, so the order is free. Sliders and the window size are absent and fall
// through to their own tests in HandleEditClick. Row 17 lists two parts although its values run to
// 2, because the middle value cannot be clicked.
const OptionClickRow kOptionClickRows[] = {
    {3, {"l_option_window_00a_4_on", "l_option_window_00a_4_off"}},
    {6, {"r_option_window_00a_1_near_a", "r_option_window_00a_1_default_a", "r_option_window_00a_1_far_a"}},
    {7, {"r_option_window_00a_2_on", "r_option_window_00a_2_off"}},
    {8, {"r_option_window_00a_3_on", "r_option_window_00a_3_off"}},
    {9, {"r_option_window_00a_4_on", "r_option_window_00a_4_off"}},
    {10, {"r_option_window_00a_5_on", "r_option_window_00a_5_off"}},
    {11, {"r_option_window_00a_6_on", "r_option_window_00a_6_off"}},
    {13, {"r2_option_window_00a_2_on", "r2_option_window_00a_2_off"}},
    {14, {"r2_option_window_00a_3_near_a", "r2_option_window_00a_3_default_a", "r2_option_window_00a_3_far_a"}},
    {15, {"r2_option_window_00a_4_on", "r2_option_window_00a_4_off"}},
    {17, {"r3_option_window_00a_2_near_a", "r3_option_window_00a_2_far_a"}},
    {18, {"r3_option_window_00a_3_on", "r3_option_window_00a_3_off"}},
};

const char* SliderTrack(int32_t item) {
    // The null result also tells HandleEditClick that the item is no slider.
    switch (item) {
        case 0: return "l_vol_window_01";
        case 1: return "l_vol_window_02";
        case 2: return "l_vol_window_03";
        case 12: return "r2_vol_window_01";
        default: return nullptr;
    }
}

const char* CursorPartOf(int32_t item) {
    // Rows 4 and 5 have no cursor part; for them MoveCursor gets null and moves nothing.
    if (item >= 0 && item <= 3) return "l_cursor_base";
    if (item >= 6 && item <= 11) return "r_cursor_base";
    if (item >= 12 && item <= 15) return "r2_cursor_base";
    if (item >= 16 && item <= 18) return "r3_cursor_base";
    if (item >= 19 && item <= 24) return "r4_cursor_base";
    return nullptr;
}

// Entry 0 stores 1, entry 1 stores 0, entry 2 stores 2 (and back).
int32_t SwapFirstTwo(int32_t v) {
    // The mapping is its own inverse, so the constructor uses it for loading and ApplyItem for
    // storing. Anything besides 0 and 1 comes out as 2, which keeps the entry inside a three-entry
    // row.
    return v == 0 ? 1 : v == 1 ? 0 : 2;
}

}  // namespace

TOption::TOption(int32_t exitCode, int32_t entryKind) : m_exitCode(exitCode) {
    // A volume of 0 to 1 becomes a step of 0 to 9 with the fraction dropped: 0.5 gives 4.5 and so
    // step 4.
    m_values[0] = int32_t(GetOptionVolume0() * 9.0f);
    m_values[1] = int32_t(GetOptionVolume1() * 9.0f);
    m_values[2] = int32_t(GetOptionVolume2() * 9.0f);
    m_values[3] = GetOptionVoiceLanguage() == 1 ? 1 : 0;
    m_values[6] = SwapFirstTwo(GetOptionCameraDistance());
    m_values[7] = GetOptionControlMode() != 0 ? 1 : 0;
    m_values[8] = GetOptionCameraReverseY() != 0 ? 1 : 0;
    m_values[9] = GetOptionCameraReverseX() != 0 ? 1 : 0;
    m_values[10] = IsOptionImpactEffectOff() ? 1 : 0;
    // Entry 0 is the "on" part in this row, so an enabled setting becomes 0; ApplyVibration turns
    // it back the same way.
    m_values[11] = GetOptionVibration() ? 0 : 1;
    m_values[12] = int32_t(GetOptionBrightness() * 9.0f);
    m_values[13] = GetOptionSubtitles() == 1 ? 0 : 1;
    m_values[14] = SwapFirstTwo(GetOptionBloodColor());
    m_values[15] = GetOptionTextLanguage() == 1 ? 1 : 0;
    m_values[16] = GetOptionWindowSize();
    // Taken over unchanged, so it can be 1, the value between the two entries that can be clicked.
    m_values[17] = GetOptionScreenMode();
    m_values[18] = GetOptionKeyGuide();
    FillKeyConfigRows(0);
    // Kind 0 is handed to the script as 2; other kinds pass unchanged.
    VariableHandle("$option_from").Set(entryKind == 0 ? 2 : entryKind);
    std::strcpy(m_blankLine, " ");
    m_screenModeGuard = true;
}

TOption::~TOption() = default;

int32_t TOption::GetMaxValue(int32_t item) const {
    // An item outside the rows gets 0, so its range holds the single value 0.
    return item >= 0 && item < ROW_ITEMS ? kOptionMaxValues[item] : 0;
}

const char* TOption::GetKeyText(int32_t column, int32_t row) const {
    // Bad indices yield an empty text rather than null, so a caller can use the result as a string
    // directly.
    if (column < 0 || column > 2 || row < 0 || row >= KEY_ROWS) return "";
    return m_keyTexts[column][row];
}

int32_t TOption::Init() {
    // Cleared before the layout starts, so that its script finds zeros and not what the variables
    // held before.
    for (VariableHandle* v : {&m_mouseL, &m_mouseR, &m_page, &m_tab, &m_sizeArrow, &m_select}) v->Set(0);
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "option");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    return vor::TASK_RUNNING;
}

// ---------------------------------------------------------------------------
// Showing values

void TOption::ShowChoice(int32_t item) {
    // Lights the part whose index equals the value and hides the others. A null part is skipped,
    // which matters after LeaveIfLayoutEnded has cleared the pointers.
    for (int32_t i = 0; i < kOptionRows[item].m_count; ++i) {
        if (CgParams* part = m_rowParams[item][i]) part->m_alpha = i == m_values[item] ? 1.0f : 0.0f;
    }
}

void TOption::ShowSlider(int32_t item) {
    // Value 0 puts the knob at 70 and value 9 at 70 + 9 * 49 = 511.
    if (CgParams* knob = m_rowParams[item][0]) knob->m_x = float(m_values[item]) * kSliderStep + 70.0f;
}

void TOption::ShowItem(int32_t item) {
    // These two open a sub-screen and hold no value to show, so their parts keep the alpha they
    // have.
    if (item < 0 || item >= ROW_ITEMS || item == ITEM_SAVE_SLOT || item == ITEM_AWARDS) return;
    if (IsSliderItem(item)) {
        ShowSlider(item);
    } else {
        ShowChoice(item);
    }
}

bool TOption::BindParts() {
    // Update repeats this in STATE_BIND until every part is found. A missing part ends the attempt
    // before anything is shown, and the next attempt looks them all up again.
    for (int32_t item = 0; item < ROW_ITEMS; ++item) {
        for (int32_t i = 0; i < kOptionRows[item].m_count; ++i) {
            m_rowParams[item][i] = m_layout.Part(kOptionRows[item].m_parts[i].m_name);
            if (m_rowParams[item][i] == nullptr) return false;
        }
    }
    for (int32_t item = 0; item < ROW_ITEMS; ++item) ShowItem(item);
    return true;
}

void TOption::MoveCursor() {
    // A positive m_arrow means a row is open for editing; in the plain list the cursor is left
    // alone.
    if (m_arrow.Get() <= 0) return;
    CgParams* cursors[5];
    const char* names[5] = {"l_cursor_base", "r_cursor_base", "r2_cursor_base", "r3_cursor_base", "r4_cursor_base"};
    // All five cursors must exist before one is moved, which also makes the unchecked lookup by
    // name further down valid.
    for (int32_t i = 0; i < 5; ++i) {
        cursors[i] = m_layout.Part(names[i]);
        if (cursors[i] == nullptr) return;
    }
    const int32_t item = m_select.Get();
    const char* name = CursorPartOf(item);
    if (name == nullptr || item >= ROW_ITEMS) return;
    CgParams* cursor = m_layout.Part(name);
    const OptionRow& row = kOptionRows[item];
    float target;
    if (IsSliderItem(item)) {
        // Value 5 on a slider gives 36 + 5 * 49 = 281.
        target = row.m_parts[0].m_cursorX + float(m_values[item]) * kSliderStep;
    } else {
        // Limits the table index to the row's last entry in case the value is larger than the row
        // has parts.
        const int32_t entry = m_values[item] < row.m_count ? m_values[item] : row.m_count - 1;
        target = row.m_parts[entry].m_cursorX;
    }
    // Covers a fifth of the remaining way per call, so the cursor slows as it arrives: from 28
    // towards 286 the first step is 51.6.
    cursor->m_x = cursor->m_x + (target - cursor->m_x) / 5.0f;
}

// ---------------------------------------------------------------------------
// Input

bool TOption::HandleTabClick() {
    // A nonzero m_tab is a request still standing, so further clicks are refused until it is back
    // at 0.
    if (m_tab.Get() != 0) return false;
    static const char* const kTabs[5] = {"option_tab_gen1_a", "option_tab_gen2_a", "option_tab_gra1_a",
                                         "option_tab_gra2_a", "option_tab_key_a"};
    const int32_t page = m_page.Get();
    if (const CgParams* base = m_layout.Part("option_tab_base")) {
        for (int32_t i = 0; i < 5; ++i) {
            const CgParams* tab = m_layout.Part(kTabs[i]);
            if (tab == nullptr || i == page) continue;
            // A tab's position is relative to option_tab_base, so both are added; the arrows
            // further down use their own position alone.
            if (IsMouseInRect(base->m_x + tab->m_x, base->m_y + tab->m_y, 160.0, 45.0)) {
                // Requests 1 to 5 name a tab directly; 6 and 7 stand for the left and right arrow.
                m_tab.Set(i + 1);
                // The fifth tab opens the key page, whose input mode has to start from KEY_ENTER.
                // The arrows set it as well, whichever page they lead to.
                if (i == 4) m_keyMode = KEY_ENTER;
                return true;
            }
        }
    }
    const char* const kArrows[2] = {"common_cursor_l1_b", "common_cursor_r1_b"};
    for (int32_t i = 0; i < 2; ++i) {
        const CgParams* arrow = m_layout.Part(kArrows[i]);
        if (arrow != nullptr && IsMouseInRect(arrow->m_x + 5.0f, arrow->m_y, 70.0, 45.0)) {
            m_tab.Set(6 + i);
            m_keyMode = KEY_ENTER;
            return true;
        }
    }
    return false;
}

void TOption::HandleListMouse() {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(OPTION_MOUSE_LEFT)) {
        const int32_t page = m_page.Get();
        // The result is not used: the row test below runs whether or not a tab was hit.
        if (page >= 0 && page <= 3) HandleTabClick();
        static const char* const kPrefixes[4] = {"l_option_window_00a_%d", "r_option_window_00a_%d",
                                                 "r2_option_window_00a_%d", "r3_option_window_00a_%d"};
        // Number of row labels tested per page; the label names count from 1.
        static const int32_t kRowCounts[4] = {6, 6, 4, 3};
        if (page < 0 || page > 3) return;
        for (int32_t row = 1; row <= kRowCounts[page]; ++row) {
            char name[48];
            std::snprintf(name, sizeof(name), kPrefixes[page], row);
            const CgParams* label = m_layout.Part(name);
            // Hands the script the row number counted from 1, leaving 0 free for no click. The
            // area starts 15 left of the label, and a later row that is also hit replaces an
            // earlier one.
            if (label != nullptr && IsMouseInRect(label->m_x - 15.0f, label->m_y, 435.0, 45.0)) m_mouseL.Set(row);
        }
    } else if (mouse.IsPressed(OPTION_MOUSE_RIGHT)) {
        m_mouseR.Set(1);
    } else {
        const vor::Pad pad = vor::GetPad(0);
        if (pad.IsPressed(vor::PAD_L1)) {
            // 2 stands for L1 and 3 for R1. HandleInput sets the variable back to 0 on its next
            // call, so the request is short-lived.
            m_keyConfigMode.Set(2);
            m_keyMode = KEY_ENTER;
        } else if (pad.IsPressed(vor::PAD_R1)) {
            m_keyConfigMode.Set(3);
            m_keyMode = KEY_ENTER;
        }
    }
}

void TOption::HandleInput() {
    const int32_t item = m_select.Get();
    m_keyConfigMode.Set(0);
    // ApplyScreenMode can lower this flag; raising it here lets the next call accept a mode change
    // again.
    m_screenModeGuard = true;
    // Tested before m_arrow, because the key rows handle their own input whether or not a row is
    // open.
    if (item >= ITEM_FIRST_KEY && item <= ITEM_LAST_KEY) {
        UpdateKeyConfig();
        return;
    }
    // With no row open, just clicks and the shoulder buttons count. Everything below relies on
    // m_arrow being positive, that is, on an item having been chosen.
    if (m_arrow.Get() <= 0) {
        HandleListMouse();
        return;
    }
    if (item == ITEM_AWARDS) {
        StartAwardList();
        // Setup has its own state because Update repeats SetUpAwardList until it reports success.
        m_state = STATE_AWARD_SETUP;
        return;
    }
    if (item == ITEM_CREDITS) {
        StartCredits();
        m_state = STATE_CREDITS;
        return;
    }
    if (item == ITEM_SAVE_SLOT) {
        // Only the state changes here; Update starts the save layout over the following calls.
        m_state = STATE_SAVE_CHOICE;
        return;
    }
    if (item >= 0 && item < ROW_ITEMS) HandleEdit(item);
}

void TOption::StepItem(int32_t item, int32_t direction) {
    if (item == ITEM_VOICE_VOLUME) {
        // A step made too soon is dropped, so a held direction does not restart the voice sample
        // at the full repeat rate. HandleEdit advances the counter.
        if (m_frameCounter <= VOICE_STEP_FRAMES) return;
        m_frameCounter = 0.0f;
    }
    // The screen mode moves between 0 and 2 in one step. From a stored 1, left gives -1 and right
    // gives 3, which the clamp turns into 0 and 2.
    const int32_t next = m_values[item] + direction * (item == ITEM_SCREEN_MODE ? 2 : 1);
    if (next < 0 || next > GetMaxValue(item)) {
        // Clamped, so a value between the steps (a stored full screen)
        // still reaches an edge.
        m_values[item] = std::clamp(next, 0, GetMaxValue(item));
        return;
    }
    m_values[item] = next;
    // Takes effect while the row is still open, which is why CancelEdit has to apply the old value
    // again. For the screen mode this merely moves the highlight.
    ApplyItem(item);
    PlaySystemSe(item == ITEM_VOICE_VOLUME ? "voice_vol" : "008_sys_cursor", 1.0f);
    // Tells the script which arrow was used: 1 for left, 2 for right.
    if (item == ITEM_WINDOW_SIZE) m_sizeArrow.Set(direction < 0 ? 1 : 2);
}

void TOption::CommitItem(int32_t item) {
    // Needed for clicks, which set m_values directly without going through StepItem. Setting
    // m_arrow to 0 afterwards closes the row.
    ApplyItem(item);
    PlaySystemSe("002_sys_decision1", 1.0f);
    m_arrow.Set(0);
}

void TOption::CancelEdit(int32_t item) {
    // Relies on HandleEdit having filled m_remembered. Dropping the flag makes the next edit
    // remember its own starting value.
    m_rememberedTaken = false;
    m_arrow.Set(0);
    // Steps have already been stored and put into effect, so the old value must be applied again
    // and not just shown.
    m_values[item] = m_remembered;
    ApplyItem(item);
    PlaySystemSe("006_sys_cancel", 1.0f);
}

bool TOption::HandleEditClick(int32_t item) {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (!mouse.IsPressed(OPTION_MOUSE_LEFT)) return false;
    // Choice entries: every one is tested, the later of two hits stays.
    for (const OptionClickRow& row : kOptionClickRows) {
        if (row.m_item != item) continue;
        // These rows use a narrower click area, 150 instead of 225; the screen mode shares it
        // although it has two click parts.
        const bool three = item == 6 || item == 14 || item == 17;
        int32_t hit = -1;
        for (int32_t i = 0; i < 3 && row.m_parts[i] != nullptr; ++i) {
            const CgParams* part = m_layout.Part(row.m_parts[i]);
            if (part == nullptr) continue;
            if (!IsMouseInRectEx(part->m_x + 4.0f, part->m_y + 2.0f, three ? 150.0f : 225.0f, 43.0f, false)) continue;
            // The screen mode's two entries are 0 and 2.
            const int32_t value = item == ITEM_SCREEN_MODE ? i * 2 : i;
            if (item == ITEM_SCREEN_MODE && !m_screenModeGuard) continue;
            hit = value;
        }
        // A click beside the entries changes nothing and leaves the row open.
        if (hit < 0) return true;
        m_values[item] = hit;
        // Without this a later cancel in this row would go back to the value from before this
        // click.
        m_rememberedTaken = false;
        CommitItem(item);
        // CommitItem has just moved the highlight for this row; the actual switch happens here.
        if (item == ITEM_SCREEN_MODE) ApplyScreenMode();
        return true;
    }
    if (const char* track = SliderTrack(item)) {
        const CgParams* part = m_layout.Part(track);
        if (part == nullptr) return true;
        const float width = item == 12 ? 20.0f : 30.0f;
        int32_t hit = -1;
        for (int32_t k = 0; k <= 9; ++k) {
            // Step k is tested at the track's x - 225 + 49k, so k = 3 lies at x - 78, and a hit
            // there sets the value to 3.
            if (IsMouseInRectEx(part->m_x - 225.0f + kSliderStep * float(k), part->m_y, width, 45.0f, false)) hit = k;
        }
        if (hit < 0) return true;
        m_values[item] = hit;
        m_rememberedTaken = false;
        // Does what CommitItem does, but with the voice sample in place of the decision sound, so
        // the new volume can be heard.
        if (item == ITEM_VOICE_VOLUME) {
            ApplyItem(item);
            PlaySystemSe("voice_vol", 1.0f);
            m_arrow.Set(0);
        } else {
            CommitItem(item);
        }
        return true;
    }
    if (item == ITEM_WINDOW_SIZE) {
        const CgParams* on = m_layout.Part("r3_option_window_00a_1_on");
        if (on == nullptr) return true;
        // A click on the size itself confirms it and closes the row; the arrows below change the
        // size and keep the row open.
        if (IsMouseInRectEx(on->m_x, on->m_y, 225.0f, 43.0f, false)) {
            m_rememberedTaken = false;
            CommitItem(item);
            return true;
        }
        const char* const kArrows[2] = {"common_cursor_left_b", "common_cursor_right_b"};
        for (int32_t i = 0; i < 2; ++i) {
            const CgParams* arrow = m_layout.Part(kArrows[i]);
            // The arrow parts are placed relative to the "on" part, hence the sum.
            if (arrow == nullptr || !IsMouseInRectEx(on->m_x + arrow->m_x, on->m_y + arrow->m_y, 30.0f, 45.0f, false))
                continue;
            const int32_t next = m_values[item] + (i == 0 ? -1 : 1);
            // No wrap-around: at size 0 the left arrow does nothing, and at 7 the right one.
            // m_rememberedTaken stays set, so a cancel can still go back past several clicks.
            if (next < 0 || next > GetMaxValue(item)) continue;
            m_values[item] = next;
            ApplyItem(item);
            PlaySystemSe("008_sys_cursor", 1.0f);
            m_sizeArrow.Set(i + 1);
        }
    }
    return true;
}

void TOption::HandleEdit(int32_t item) {
    // Runs on the first call after a row opens. Later calls must not overwrite the value, or a
    // cancel would return to the latest step.
    if (!m_rememberedTaken) {
        m_remembered = m_values[item];
        m_rememberedTaken = true;
    }
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    // One input is handled per call, in this order, so a held direction wins over a confirm or
    // cancel in the same frame.
    if (pad.IsRepeat(vor::PAD_LEFT)) {
        StepItem(item, -1);
    } else if (pad.IsRepeat(vor::PAD_RIGHT)) {
        StepItem(item, 1);
    } else if (mouse.IsPressed(OPTION_MOUSE_LEFT)) {
        HandleEditClick(item);
    } else if (mouse.IsPressed(OPTION_MOUSE_RIGHT)) {
        CancelEdit(item);
    } else if (pad.IsPressed(vor::PAD_CROSS)) {
        m_rememberedTaken = false;
        m_arrow.Set(0);
        // The other rows were applied step by step and just need closing. The screen mode has been
        // a preview until now and is switched here.
        if (item == ITEM_SCREEN_MODE) {
            if (m_screenModeGuard) {
                PlaySystemSe("002_sys_decision1", 1.0f);
                ApplyScreenMode();
            }
        } else {
            PlaySystemSe("002_sys_decision1", 1.0f);
        }
    } else if (pad.IsPressed(vor::PAD_CIRCLE)) {
        CancelEdit(item);
    }
    // Counts in sixtieths whatever the frame rate: a frame time of 1/30 adds 2. StepItem compares
    // it with VOICE_STEP_FRAMES.
    m_frameCounter += vor::GetFrameTime() * 60.0f;
}

// ---------------------------------------------------------------------------
// Applying values

void TOption::ApplyItem(int32_t item) {
    // Translates the entry back into the stored form, undoing the constructor's mapping. The
    // screen mode has no case, so it just gets its highlight refreshed and waits for
    // ApplyScreenMode.
    const int32_t v = m_values[item];
    switch (item) {
        case 0:
        case 1:
        case 2: {
            // The reverse of the constructor's scaling: step 3 becomes 0.333. It goes both to the
            // sound groups, to be heard at once, and to the stored option.
            const float volume = float(v) / 9.0f;
            SetVolumeGroup(item, volume);
            if (item == 0) SetOptionVolume0(volume);
            if (item == 1) SetOptionVolume1(volume);
            if (item == 2) SetOptionVolume2(volume);
            break;
        }
        case 3: SetOptionVoiceLanguage(v); break;
        case 6: SetOptionCameraDistance(SwapFirstTwo(v)); break;
        case 7: SetOptionControlMode(v); break;
        case 8: SetOptionCameraReverseY(v); break;
        case 9: SetOptionCameraReverseX(v); break;
        case 10: SetOptionImpactEffectOff(v == 1 ? 1 : 0); break;
        case 11: ApplyVibration(); break;
        case 12: SetOptionBrightness(float(v) / 9.0f); break;
        // Entry 0 is "on" and stores 1; entry 1 stores 0.
        case 13: SetOptionSubtitles(v == 0 ? 1 : 0); break;
        case 14: SetOptionBloodColor(SwapFirstTwo(v)); break;
        case 15: ApplyTextLanguage(); break;
        case 16: ApplyWindowSize(); break;
        case 18: ApplyKeyGuideTextures(); break;
        default: break;
    }
    ShowItem(item);
}

void TOption::ApplyVibration() {
    vor::Pad pad = vor::GetPad(0);
    // Entry 1 is off and stops a vibration that is still running; entry 0 starts one so that the
    // player feels the choice.
    if (m_values[11] == 1) {
        pad.StopVibration();
    } else {
        pad.SetVibration(1.0f, 1.0f, 0.1f);
    }
    SetOptionVibration(m_values[11] == 0);
}

void TOption::ApplyTextLanguage() {
    const int32_t value = m_values[15];
    // Pictures, texts, the script variable and the stored option must change together. The key
    // rows are refilled last, once the new language is set.
    TAvsImage::SetPictureLanguage(value == 1 ? 1 : 0);
    SetTextLanguage(value);
    VariableHandle("$language_setting").Set(value);
    SetOptionTextLanguage(value == 1 ? 1 : 0);
    // The key rows' texts follow the language; they keep showing the
    // entries the scroll stands on.
    FillKeyConfigRows(m_keyScroll);
}

void TOption::ApplyWindowSize() {
    namespace fw = Zodiv::PFramework;
    const int32_t value = m_values[ITEM_WINDOW_SIZE];
    // The window is resized only in screen mode 0; in the other modes the choice is just stored,
    // and ApplyScreenMode passes it on with the next mode change.
    if (value >= 0 && value <= 7 && m_values[ITEM_SCREEN_MODE] == 0) {
        int32_t width = 0, height = 0;
        // The framework counts sizes from 1, so entry 0 asks for index 1 and entry 7 for index 8.
        fw::GetWindowSizeForIndex(value + 1, &width, &height);
        fw::SetWindowedSize(width, height);
        fw::SetWindowSizeIndex(value + 1);
    }
    SetOptionWindowSize(value);
}

void TOption::ApplyScreenMode() {
    namespace fw = Zodiv::PFramework;
    const int32_t current = fw::GetScreenMode();
    const int32_t next = m_values[ITEM_SCREEN_MODE];
    // Lowered when the change leads into or out of mode 1, which blocks another switch until
    // HandleInput raises the flag again.
    if (current != next && (current == 1 || next == 1)) m_screenModeGuard = false;
    // Mode and size index are set first, because ApplyScreenModeSize further down takes no
    // arguments.
    fw::SetScreenMode(next);
    fw::SetWindowSizeIndex(m_values[ITEM_WINDOW_SIZE] + 1);
    fw::PApplication* application = fw::PApplication::GetApplication();
    // Read before the request and again after it; the comparison decides how the change is
    // completed.
    const bool wasFull = application != nullptr && application->isFullScreen();
    if (application != nullptr) {
        if (next == 1) {
            application->setFullScreen(true);
        } else if (wasFull) {
            application->setFullScreen(false);
        }
    }
    const bool isFull = application != nullptr && application->isFullScreen();
    // From mode 0 to 2 in a window the state stays the same, so just the size is applied. A real
    // change goes through RequestFullScreenState instead. Without an application both flags are
    // false, which also takes the size path.
    if (wasFull == isFull) {
        fw::ApplyScreenModeSize();
    } else {
        fw::RequestFullScreenState(isFull);
    }
    SetOptionScreenMode(next);
}

void TOption::ApplyKeyGuideTextures() {
    const int32_t value = m_values[ITEM_KEY_GUIDE];
    // Part name, then its texture for values other than 1, then its texture for value 1.
    static const char* const kGuideParts[7][3] = {
        {"common_circle", "common00_031", "common_button03"},
        {"common_cross", "common00_032", "common_button02"},
        {"common_cursor_r1", "common_cursor_r", "common_cursor_r1"},
        {"common_cursor_r1_b", "common_cursor_r_b", "common_cursor_r1_b"},
        {"common_cursor_l1", "common_cursor_q", "common_cursor_l1"},
        {"common_cursor_l1_b", "common_cursor_q_b", "common_cursor_l1_b"},
        {"keyconfig_com_y", "common00_030", "common_button01"},
    };
    // With no image the textures are skipped, but the setting below is still stored and applied.
    if (TAvsImage* image = GetImage()) {
        for (const auto& row : kGuideParts) image->ChangePartTexture(int32_t(OptionHash(row[0])), row[value == 1 ? 2 : 1]);
    }
    ApplyKeyGuide(value);
}

void TOption::ApplyKeyGuide(int32_t value) {
    // Uses no layout part, so ApplyAllOptions can share it for the stored value.
    TAvsImage::SetPromptVariant(value == 1 ? 1 : 0);
    SetOptionKeyGuide(value);
    ApplyKeyGuideOption(value);
}

void TOption::ApplyAllOptions() {
    // Works from the stored options, not from this screen's m_values.
    CGameControl::ApplyOptions();
    // The script layer's pictures follow the language and the key guide too.
    TAvsImage::SetPictureLanguage(GetOptionTextLanguage() != 0 ? 1 : 0);
    ApplyKeyGuide(GetOptionKeyGuide());
}

void TOption::UpdateHelp() {
    const int32_t item = m_select.Get();
    // Refreshes the help just when the item changes. Key rows leave m_shownHelp as it is, so
    // returning to the same item does not trigger another refresh.
    if ((item >= ITEM_FIRST_KEY && item <= ITEM_LAST_KEY) || item == m_shownHelp || item > ITEM_CREDITS || item < 0)
        return;
    if (m_help != nullptr) {
        m_help->SetHelpId(kOptionHelpIds[item], OPTION_HELP_GROUP);
        m_help->Refresh();
    }
    m_shownHelp = item;
}

// ---------------------------------------------------------------------------
// Staff roll

void TOption::StartCredits() {
    PlayMusic(nullptr, 1.0f);
    TFade::StartFade(0.3f, 1.0f, 0.0f, 0.0f, 0.0f);
    // The id lets UpdateCredits find the video again, so no pointer is kept that could outlive it.
    AddChild(new TVideo("credit"), CREDITS_TASK_ID);
    VariableHandle("$staff_roll_in").Set(1);
}

void TOption::UpdateCredits() {
    if (!vor::GetPad(0).IsPressed(vor::PAD_CIRCLE)) return;
    // The video may already be gone, in which case the lookup gives null. The return to the list
    // follows either way, on the same path as an event with code 0.
    if (vor::Task* video = vor::Task::FindById(CREDITS_TASK_ID, this)) video->SetState(vor::TASK_FINISHED);
    OnEvent(0);
}

// ---------------------------------------------------------------------------
// States

int32_t TOption::Update() {
    // Comes before the states, so that none of them uses parts of an ended layout. If it sets
    // STATE_LEAVE, the switch handles that in the same call.
    LeaveIfLayoutEnded();
    switch (m_state) {
        case STATE_BIND:
            if (BindParts()) m_state = STATE_LIST;
            break;
        case STATE_LIST:
            MoveCursor();
            HandleInput();
            break;
        case STATE_AWARD_SETUP:
            if (SetUpAwardList()) m_state = STATE_AWARDS;
            break;
        case STATE_AWARDS:
            UpdateAwardList();
            break;
        case STATE_CREDITS:
            UpdateCredits();
            break;
        case STATE_SAVE_CHOICE:
        case STATE_SAVE_CHOICE + 1:
            m_state = STATE_SAVE_START;
            break;
        case STATE_SAVE_START:
            // Starting the layout and reading its image are separate states, so at least one
            // update lies between them.
            m_saveLayout.Start(this, MENU_SCRIPT_FOLDER, "savechois_option");
            m_state = STATE_SAVE_INIT;
            break;
        case STATE_SAVE_INIT:
            m_saveSlots.Init(m_saveLayout.GetImage());
            // From here on STATE_LEAVE takes the slot from the list; before that the list holds no
            // choice.
            m_saveListShown = true;
            m_state = STATE_SAVE_LIST;
            break;
        case STATE_SAVE_LIST:
            // No way out is given here: the state ends through OnEvent or with the end of the
            // option layout.
            m_saveSlots.Update();
            break;
        case STATE_LEAVE:
            // The list starts at the slot in use: unopened, it keeps it.
            SetSaveSlot(m_saveListShown ? m_saveSlots.GetChosenSlot() : GetSaveSlot());
            // Posted once, since the task finishes in the same call.
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_exitCode);
            return vor::TASK_FINISHED;
        default:
            break;
    }
    UpdateHelp();
    return vor::TASK_RUNNING;
}

// The option layout has ended (its code may have come while a window or a
// sub-screen was open, or have been overwritten in its frame): its parts are
// gone, and the screen leaves as that end in the list would have it.
bool TOption::LeaveIfLayoutEnded() {
    // STATE_LEAVE is excluded so that the clean-up runs once, even though both Update and OnEvent
    // call this.
    if (!m_layout.HasEnded() || m_state == STATE_LEAVE) return false;
    if (m_state == STATE_BIND) m_layout.ReportEndedEarly();
    // The pointers would dangle otherwise; the show methods skip null parts.
    for (auto& row : m_rowParams)
        for (CgParams*& part : row) part = nullptr;
    m_state = STATE_LEAVE;
    return true;
}

int32_t TOption::OnEvent(vor::TaskEventCode code) {
    // First: the option layout's own end is no answer of an open window.
    if (LeaveIfLayoutEnded()) return vor::TASK_RUNNING;
    // An open window gets the event before the test for code 0, so its answer is not taken for the
    // end of a sub-screen. Any answer but yes counts as no: 4 goes on with the assignment step for
    // yes, 5 with the one for no.
    if (m_conflictOpen) {
        m_conflictOpen = false;
        m_assignState = code == TMenuWindow::RESULT_YES ? 4 : 5;
        return vor::TASK_RUNNING;
    }
    if (m_resetOpen) {
        m_resetOpen = false;
        m_resetState = code == TMenuWindow::RESULT_YES ? 2 : 3;
        return vor::TASK_RUNNING;
    }
    if (code != 0) return vor::TASK_RUNNING;
    // In the list code 0 closes the menu; in a sub-screen it leads back to the list.
    if (m_state == STATE_LIST) {
        m_state = STATE_LEAVE;
        return vor::TASK_RUNNING;
    }
    if (m_state == STATE_CREDITS) PlayMusic("menu010", 1.0f);
    // Without this the chosen item would still count as open, and the next HandleInput would start
    // the same sub-screen again.
    m_arrow.Set(0);
    m_state = STATE_LIST;
    return vor::TASK_RUNNING;
}
