/*
 * Runs the save slot list as a per-frame exchange with a layout script, mostly through named
 * script variables. Init prepares the texts of all slots and places the cursor on the slot in use.
 * After that, Update sends each frame either to the list or to the confirmation window, depending
 * on $save_select_winflg. The list part changes the cursor and first row and publishes them when
 * the cursor moves; the window part answers the script's requests to delete or choose. Both rely
 * on the texts and empty marks that FillSlot keeps for each slot.
 */
#include "SaveSlotSelect.h"

#include <cstdio>

#include "Framework/ZodivFrameworkSystemData.h"
#include "MouseHit.h"
#include "Mouse.h"
#include "Pad.h"
#include "SaveDataUtil.h"
#include "SaveState.h"
#include "ScreenLayout.h"
#include "ScrollBar.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr uint32_t PAD_TRIANGLE = 0x8;
constexpr uint32_t PAD_RIGHT = 0x2000;
constexpr uint32_t PAD_LEFT = 0x8000;
constexpr uint32_t MOUSE_LEFT = 1;
constexpr uint32_t MOUSE_RIGHT = 2;
constexpr float HIGHLIGHT_MS = 400.0f;
constexpr float BLINK_MS = 500.0f;
constexpr int32_t CURVE_LINEAR = 0;
constexpr int32_t CURVE_SWING = 1;  // swings to the target and back, forever
constexpr float SCROLL_TRACK = 246.0f;  // the scroll bar's track, in layout units

// Indexed by the summary's difficulty; FillSlot's range test has to match the number of names
// here.
const char* const kDifficulties[] = {"CASUAL", "MEDIUM", "HARD", "VIOLENT", "BERSERK"};
// Each name serves twice: as the text slot ShowTexts fills and as the picture part UpdateList
// tests for clicks.
const char* const kRowParts[CSaveSlotSelect::VISIBLE_ROWS] = {"save_0", "save_1", "save_2", "save_3",
                                                              "save_4", "save_5", "save_6", "save_7"};

const char* Text(int32_t n) { return GetBankText(0, n); }

VariableHandle Var(const char* name) { return VariableHandle(name); }

}  // namespace

CSaveSlotSelect::CRangeSelector::CRangeSelector()
    : vor::RangeSelector(0, 1, SLOT_COUNT, MODE_WRAP, 1, VISIBLE_ROWS) {}

// Covers moves made by the selector. Wheel steps change m_cursor outside it, so UpdateList plays
// the same sound for them itself.
void CSaveSlotSelect::CRangeSelector::OnMove(int32_t, int32_t) { PlaySystemSe("008_sys_cursor", 1.0f); }

CgParams* CSaveSlotSelect::Part(const char* name) const {
    return FindLayoutPart(m_image, name);
}

// Writes the complete look of an empty slot first and replaces it only when a summary exists. The
// early return therefore leaves every line valid, and a second call after a deletion turns the row
// back into an empty one.
void CSaveSlotSelect::FillSlot(int32_t slot) {
    const int32_t number = slot + 1;
    std::snprintf(m_label[slot], TEXT_SIZE, "%s  %02d   **** / ** / **", Text(13), number);
    std::snprintf(m_time[slot], TEXT_SIZE, "%s", Text(21));
    m_chapter[slot][0] = m_difficulty[slot][0] = m_missions[slot][0] = '\0';
    m_empty[slot] = 1;
    const Zodiv::PFramework::SaveSlotSummary* summary = Zodiv::PFramework::GetSaveSlotSummary(slot);
    // A year below 1 counts as a slot without data.
    if (summary == nullptr || summary->m_year < 1) return;
    std::snprintf(m_label[slot], TEXT_SIZE, "%s  %02d   %04d/%02d/%02d", Text(13), number, summary->m_year,
                  summary->m_month, summary->m_day);
    // A negative time shows as zero. 3725 seconds gives 001:02:05: 3725 / 3600 is 1, 62 % 60 is 2
    // and 3725 % 60 is 5.
    const int32_t seconds = summary->m_playTime < 0 ? 0 : summary->m_playTime;
    std::snprintf(m_time[slot], TEXT_SIZE, "%s : %03d:%02d:%02d", Text(17), seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    std::snprintf(m_chapter[slot], TEXT_SIZE, "%s : %02d", Text(18), summary->m_scenario);
    const int32_t difficulty = summary->m_difficulty;
    std::snprintf(m_difficulty[slot], TEXT_SIZE, "%s : %s", Text(19),
                  difficulty >= 0 && difficulty < 5 ? kDifficulties[difficulty] : "MEDIUM");
    std::snprintf(m_missions[slot], TEXT_SIZE, "%s : %02d", Text(20), summary->m_clearCount);
    // UpdateList reads this mark to decide whether the delete window may open.
    m_empty[slot] = 0;
}

void CSaveSlotSelect::ShowTexts() {
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) {
        // With m_firstRow at 5, save_0 shows slot 5, labelled 06, and save_7 shows slot 12. The
        // bound below keeps the index inside the twenty labels.
        const int32_t row = m_firstRow + i;
        TextSlotTable::SetText(kRowParts[i], row < SLOT_COUNT ? m_label[row] : "");
    }
    // These four lines describe only the slot under the cursor, so they change with each move even
    // when the rows don't scroll.
    TextSlotTable::SetText("save_time", m_time[m_cursor]);
    TextSlotTable::SetText("save_scenario", m_chapter[m_cursor]);
    TextSlotTable::SetText("save_lv", m_difficulty[m_cursor]);
    TextSlotTable::SetText("save_clear", m_missions[m_cursor]);
}

// Makes the cursor fully opaque at once, then optionally starts the swing. Setting alpha to 1
// first lets the blink run between 1.0 and 0.3; without blink the cursor stays solid.
void CSaveSlotSelect::ShowCursor(bool blink) {
    if (m_image == nullptr) return;
    CgParams target{};
    target.m_alpha = 1.0f;
    // A new transition replaces the running ones: none clears them first.
    m_image->Transition(int32_t(m_cursorPart), 0.0f, target, 0, CURVE_LINEAR, 0.0f, nullptr);
    m_image->Transition(int32_t(m_cursorPart), 0.0f, target, CG_MASK_ALPHA, CURVE_LINEAR, 0.0f, nullptr);
    if (blink) {
        target.m_alpha = 0.3f;
        m_image->Transition(int32_t(m_cursorPart), BLINK_MS, target, CG_MASK_ALPHA, CURVE_SWING, 0.0f, nullptr);
    }
}

// highlighted: 0 yes, 1 no, anything else neither.
void CSaveSlotSelect::ShowButtons(int32_t highlighted) {
    if (m_image == nullptr) return;
    const NameHash parts[2] = {m_yesPart, m_noPart};
    for (int32_t i = 0; i < 2; ++i) {
        CgParams target{};
        // For 0 the yes part fades in and the no part fades out. For -1, as Init passes, neither
        // index matches and both fade out.
        target.m_alpha = i == highlighted ? 1.0f : 0.0f;
        m_image->Transition(int32_t(parts[i]), HIGHLIGHT_MS, target, CG_MASK_ALPHA, CURVE_LINEAR, 0.0f, nullptr);
    }
}

void CSaveSlotSelect::CursorChanged() {
    ShowCursor(false);
    // UpdateWindow reads this variable back when the slot is chosen, so it must follow every
    // cursor change.
    Var("$save_select_y").Set(m_cursor);
    Var("$save_select_top").Set(m_firstRow);
    Var("$save_select_cslflg").Set(1);
    ShowTexts();
}

void CSaveSlotSelect::Init(TAvsImage* image) {
    m_image = image;
    m_cursor = 0;
    m_firstRow = 0;
    m_chosen = GetSaveSlot();
    // The hashes have to be set before ShowButtons and CursorChanged, which address the parts by
    // them.
    m_cursorPart = vor::CalcNameHash("slot_select_cursor");
    m_yesPart = vor::CalcNameHash("common_yes_b");
    m_noPart = vor::CalcNameHash("common_no_b");
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) FillSlot(slot);
    TextSlotTable::SetText("save_delwin_1", Text(Var("$save_select_to_option_flg").Get() != 0 ? 16 : 14));
    TextSlotTable::SetText("save_delwin_3", Text(15));
    ShowButtons(-1);
    CRangeSelector selector;
    // A slot in use outside 0 to 19 starts the cursor on the first row, while m_chosen keeps the
    // value it was given.
    const int32_t inUse = m_chosen >= 0 && m_chosen < SLOT_COUNT ? m_chosen : 0;
    m_cursor = selector.StepIndex(inUse, nullptr, &m_firstRow);
    CursorChanged();
}

void CSaveSlotSelect::Update() {
    // While the window is up, UpdateList doesn't run, so m_cursor keeps pointing at the slot the
    // window is about.
    if (Var("$save_select_winflg").Get() != 0) {
        UpdateWindow();
    } else {
        UpdateList();
    }
}

void CSaveSlotSelect::UpdateWindow() {
    VariableHandle window = Var("$save_select_winflg");
    VariableHandle yesNo = Var("$save_select_yesnoflg");
    // The value 2 is answered once: the window gets its slot label and button highlight, and 3
    // stops this from repeating each frame.
    if (window.Get() == 2) {
        TextSlotTable::SetText("save_delwin_2", m_label[m_cursor]);
        TextSlotTable::SetText("save_delwin_0", m_label[m_cursor]);
        ShowButtons(yesNo.Get());
        window.Set(3);
    }
    VariableHandle blink = Var("$save_select_blinkflg");
    // 2 means UpdateList has started the blink. The cursor is made solid, and going back to 1 asks
    // the list to start blinking again when it next runs.
    if (blink.Get() == 2) {
        ShowCursor(false);
        blink.Set(1);
    }
    // With two buttons, left and right do the same thing: 0 (yes) becomes 1 (no), and any other
    // value becomes 0.
    if (vor::GetPad(0).IsPressed(PAD_LEFT | PAD_RIGHT)) {
        PlaySystemSe("008_sys_cursor", 1.0f);
        yesNo.Set(yesNo.Get() == 0 ? 1 : 0);
        ShowButtons(yesNo.Get());
    }
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(MOUSE_LEFT)) {
        const CgParams* yes = Part("common_yes");
        const CgParams* no = Part("common_no");
        // A click only reports which button was hit, 1 for yes and 2 for no. The deletion itself
        // waits for $save_select_del_flag below.
        if (yes != nullptr && IsMouseInRect(yes->m_x, yes->m_y, 100.0, 100.0)) {
            Var("$savewin_mouse_l_on").Set(1);
        } else if (no != nullptr && IsMouseInRect(no->m_x, no->m_y, 100.0, 100.0)) {
            Var("$savewin_mouse_l_on").Set(2);
        }
    } else if (mouse.IsPressed(MOUSE_RIGHT)) {
        Var("$savewin_mouse_r_on").Set(1);
    }
    VariableHandle del = Var("$save_select_del_flag");
    if (del.Get() == 1) {
        // Cleared first so that one request deletes once. FillSlot reads the slot's summary again,
        // so it must come after the deletion, and ShowTexts after FillSlot.
        del.Set(0);
        DeleteSaveSlot(m_cursor);
        SetSlotDeletedFlag(1);
        FillSlot(m_cursor);
        ShowTexts();
    }
    if (Var("$save_select_chois").Get() == 3) {
        m_chosen = Var("$save_select_y").Get();
        // This makes it the slot TGameSave gets from GetSaveSlot when it next saves or loads.
        SetSaveSlot(m_chosen);
    }
}

void CSaveSlotSelect::UpdateList() {
    VariableHandle blink = Var("$save_select_blinkflg");
    // 1 asks for the blink and 2 marks it as running, so the swing isn't restarted every frame.
    // While the value is 3, the cursor is held solid.
    if (blink.Get() == 1) {
        ShowCursor(true);
        blink.Set(2);
    } else if (blink.Get() == 3) {
        ShowCursor(false);
    }
    // Mouse, wheel and selector may all move the cursor in one frame; comparing with this value at
    // the end publishes the result once.
    const int32_t before = m_cursor;
    bool mouseHit = false;
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(MOUSE_LEFT)) {
        const CgParams* base = Part("window_base");
        for (int32_t i = 0; i < VISIBLE_ROWS && base != nullptr; ++i) {
            const CgParams* row = Part(kRowParts[i]);
            // Row positions are relative to window_base, so both heights are added. With
            // m_firstRow at 5, a click on save_2 selects slot 7.
            if (row != nullptr && IsMouseInRect(0.0, row->m_y + base->m_y + 5.0, 830.0, 35.0)) {
                m_cursor = m_firstRow + i;
                mouseHit = true;
            }
        }
        const CgParams* bar = Part("scroll_bar_base");
        const CgParams* up = Part("scroll_bar_c");
        const CgParams* down = Part("scroll_bar_a");
        // The two scroll bar ends step the cursor by one slot and stop at 0 and 19. The click
        // still counts as a mouse hit when there is nowhere left to go.
        if (bar != nullptr && up != nullptr && IsMouseInRect(bar->m_x + up->m_x + 6.0, bar->m_y + up->m_y, 20.0, 35.0)) {
            if (m_cursor > 0) --m_cursor;
            mouseHit = true;
        } else if (bar != nullptr && down != nullptr &&
                   IsMouseInRect(bar->m_x + down->m_x + 6.0, bar->m_y + down->m_y, 20.0, 30.0)) {
            if (m_cursor < SLOT_COUNT - 1) ++m_cursor;
            mouseHit = true;
        }
    } else {
        const int32_t wheel = mouse.GetWheel();
        // One slot per frame however far the wheel turned: a value of 3 still moves by one. The
        // bounds keep it from wrapping.
        if (wheel >= 1 && m_cursor > 0) {
            --m_cursor;
            PlaySystemSe("008_sys_cursor", 1.0f);
        } else if (wheel <= -1 && m_cursor < SLOT_COUNT - 1) {
            ++m_cursor;
            PlaySystemSe("008_sys_cursor", 1.0f);
        }
        if (vor::GetPad(0).IsPressed(PAD_TRIANGLE)) {
            // Only a slot with data may open the window; on an empty one the button just sounds a
            // refusal.
            if (m_empty[m_cursor] == 0) {
                Var("$save_select_winflg").Set(1);
            } else {
                PlaySystemSe("007_sys_ng", 1.0f);
            }
        } else if (mouse.IsPressed(MOUSE_RIGHT)) {
            Var("$savewin_mouse_r_on").Set(1);
        }
    }
    CRangeSelector selector;
    // Runs after the mouse and wheel so that it starts from the cursor they left. It is handed
    // m_firstRow to update, so it must also come before CursorChanged and the scroll bar, which
    // use that row.
    m_cursor = selector.StepIndex(m_cursor, nullptr, &m_firstRow);
    if (m_cursor != before) CursorChanged();
    // Set even when the clicked row already held the cursor, a case in which CursorChanged doesn't
    // run.
    if (mouseHit) Var("$save_select_mouse_on").Set(1);
    UpdateScrollBar(m_firstRow, SLOT_COUNT, VISIBLE_ROWS, SCROLL_TRACK, m_image);
}
