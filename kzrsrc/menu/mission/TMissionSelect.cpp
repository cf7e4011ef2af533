/*
 * Runs the mission choice as a state machine stepped by Update, over layout parts that it finds by
 * name. The constructor turns saved records into open counts, ranks, times and scores; Update then
 * waits for the parts, slides them in and reads input. Five row parts are reused in a ring as the
 * list scrolls, with slot 2 as the centre. A new difficulty shows as m_difficulty differing from
 * m_previousDifficulty until LayoutStep makes them equal, so arrows and tab must react before it
 * runs. A yes to the question leads through a fade to the mission exit.
 */
#include "TMissionSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "RecordData.h"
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

constexpr uint32_t MOUSE_LEFT = 1;
constexpr uint32_t MOUSE_RIGHT = 2;
constexpr int32_t CURVE_LINEAR = 0;
constexpr float APPROACH = 0.4f;  // of the distance, per frame
constexpr float STICK_PUSHED = 0.5f;
constexpr float STICK_FIRST_REPEAT = 0.35f;
// The timer goes back to this value after a repeat, which leaves 0.05 s until it reaches
// STICK_FIRST_REPEAT again.
constexpr float STICK_NEXT_REPEAT = 0.3f;
constexpr int32_t HELP_GROUP = 2;
constexpr int32_t HELP_FIRST = 149;       // difficulty indexes 1 and 2
constexpr int32_t HELP_FIRST_EASY = 169;  // difficulty index 0
constexpr int32_t QUESTION_GROUP = 0;
constexpr int32_t QUESTION_TEXT = 4;
// A rank is an index into this string: 0 is the dash for none, 1 is d and 6 is v.
constexpr const char* RANK_LETTERS = "-dcbasv";
constexpr int32_t RANK_COUNT = 7;
constexpr int32_t NAME_SIZE = 64;

// How each row slot shows its mission.
struct SlotLook {
    float m_y;
    float m_scale;
    float m_colour;
    float m_alpha;
};
// Slot 2 is the centre and neighbouring slots lie 161 apart. Slots 0 and 4 have scale and alpha 0,
// so a row can take a new mission there unseen.
constexpr SlotLook kSlots[TMissionSelect::SLOT_COUNT] = {
    {-353.0f, 0.0f, 0.5f, 0.0f}, {-192.0f, 0.8f, 0.5f, 1.0f}, {-31.0f, 1.0f, 1.0f, 1.0f},
    {130.0f, 0.8f, 0.5f, 1.0f},  {291.0f, 0.0f, 0.5f, 0.0f},
};

// The arrows' bounces, shared by every mission select.
float g_upDownPhase = 0.0f;
float g_upDownStep = 0.3925f;
float g_leftPhase = 0.0f;
// A step of 0 leaves the arrow at rest; LeftRightArrows sets it for one bounce and clears it at
// the end.
float g_leftStep = 0.0f;
float g_rightPhase = 0.0f;
float g_rightStep = 0.0f;

void Place(CgParams* row, const SlotLook& look) {
    row->m_y = look.m_y;
    row->m_scaleX = row->m_scaleY = look.m_scale;
    row->m_red = row->m_green = row->m_blue = look.m_colour;
    row->m_alpha = look.m_alpha;
}

// Steps value up to high while rising, down to low otherwise, turning at
// either end.
void Pulse(float& value, uint8_t& rising, float step, float low, float high) {
    if (rising != 0) {
        value += step;
        if (value >= high) {
            value = high;
            rising = 0;
        }
    } else {
        value -= step;
        if (value <= low) {
            value = low;
            rising = 1;
        }
    }
}

// Covers 40% of what is left, so 0 towards 1 goes 0.4, 0.64, 0.784. It slows down as it gets near,
// so callers that wait for the arrival test a tolerance and then set the exact value.
void Approach(float& value, float target) {
    value += (target - value) * APPROACH;
}

// Only the x scale and red are eased; the y scale, green and blue copy them, which keeps a row in
// proportion and grey.
void Approach(CgParams* row, const SlotLook& look) {
    Approach(row->m_y, look.m_y);
    Approach(row->m_scaleX, look.m_scale);
    row->m_scaleY = row->m_scaleX;
    Approach(row->m_red, look.m_colour);
    row->m_green = row->m_blue = row->m_red;
    Approach(row->m_alpha, look.m_alpha);
}

// The row part that draws mission m: "chapter_window_sel" 1 to 5.
int32_t RowPart(int32_t mission) {
    // Five neighbouring missions give five different parts, so two slots never need the same one.
    // Missions 2 and 7 both give part 3, so a part's number, rank and texts must be filled again
    // when its mission changes.
    return mission % TMissionSelect::SLOT_COUNT + 1;
}

VariableHandle Var(const char* name) {
    return VariableHandle(name);
}

// Writes into the caller's buffer, which must hold NAME_SIZE characters, and returns it for use in
// the same call: "time" and 3 give "time3".
const char* SlotName(const char* kind, int32_t rowPart, char* name) {
    std::snprintf(name, NAME_SIZE, "%s%d", kind, rowPart);
    return name;
}

}  // namespace

TMissionSelect::TMissionSelect(int32_t code, int32_t mission, int32_t difficulty) : m_code(code) {
    for (int32_t i = 0; i < DIFFICULTY_COUNT; ++i) {
        // The first mission of a difficulty opens with the first mission of
        // the one before; every cleared mission but the last opens the next.
        const MissionRecord* first = i > 0 ? GetMissionRecord(i, 0) : nullptr;
        // Records number the difficulties from 1, so index i is stored under i + 1 and
        // GetMissionRecord(i, 0) belongs to the difficulty before. A time other than 0 marks a
        // cleared mission. With that first one cleared and two cleared here, three are open.
        int32_t count = i == 0 || (first != nullptr && first->m_time != 0) ? 1 : 0;
        for (int32_t j = 0; j < MISSION_COUNT - 1; ++j) {
            const MissionRecord* record = GetMissionRecord(i + 1, j);
            if (record != nullptr && record->m_time != 0) ++count;
        }
        m_count[i] = count;
        for (int32_t m = 0; m < MISSION_COUNT; ++m) {
            const MissionRecord* record = GetMissionRecord(i + 1, m);
            if (record == nullptr) continue;
            // A rank outside the letters (a damaged save) shows as none.
            m_rank[i][m] = record->m_rank >= 0 && record->m_rank < RANK_COUNT ? record->m_rank : 0;
            m_time[i][m] = record->m_time;
            // The -1 marks a mission without a time, which FormatScore turns into an empty text
            // instead of a 0.
            m_score[i][m] = record->m_time != 0 ? record->m_score : -1;
        }
    }
    m_kills = GetEnemiesKilled();
    m_chain = GetMaxKillChain();

    // The entry comes back from script variables, any int32: it is checked
    // before the step down to an index.
    if (difficulty < 1 || difficulty > DIFFICULTY_COUNT) {
        m_difficulty = 0;
    } else {
        // Falls back to an easier difficulty until one has an open mission. Index 0 has at least
        // one, so the loop ends with a count of 1 or more and m_current below cannot become
        // negative. Mission 7 with four open gives index 3.
        m_difficulty = difficulty - 1;
        while (m_difficulty > 0 && m_count[m_difficulty] < 1) --m_difficulty;
    }
    if (mission < 1 || mission > MISSION_COUNT) m_current = 0;
    else m_current = std::min(mission - 1, m_count[m_difficulty] - 1);
    // One behind m_current where possible, so that ShowBanner in the first LayoutStep finds a
    // difference and turns the banner on.
    m_banner = std::max(m_current - 1, 0);
    // Unlike the difficulty, so that the first layout step builds the rows.
    m_previousDifficulty = m_difficulty - 1 < 0 ? 1 : m_difficulty - 1;

    // A text part of the layout gets a text only when its slot has one as
    // the part is made.
    char name[NAME_SIZE];
    for (int32_t k = 1; k <= SLOT_COUNT; ++k) {
        TextSlotTable::SetText(SlotName("time", k, name), m_timeText[k - 1]);
        TextSlotTable::SetText(SlotName("score", k, name), m_scoreText[k - 1]);
    }
}

TMissionSelect::~TMissionSelect() {
    char name[NAME_SIZE];
    for (int32_t k = 1; k <= SLOT_COUNT; ++k) {
        TextSlotHandle time(SlotName("time", k, name));
        // The slots outlive this screen but the buffers don't. A slot is cleared only while it
        // still gives this object's own buffer, compared by address, so a text set by someone else
        // since then stays.
        if (time.GetText() == m_timeText[k - 1]) time.SetText(nullptr);
        TextSlotHandle score(SlotName("score", k, name));
        if (score.GetText() == m_scoreText[k - 1]) score.SetText(nullptr);
    }
}

int32_t TMissionSelect::Init() {
    // The parts may not exist yet after this call, so no part is looked up here; Update does that
    // once they can be found.
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "mission_select");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    return vor::TASK_RUNNING;
}

int32_t TMissionSelect::GetSlotMission(int32_t slot) const {
    // Counts from the centre: with m_current 5, slot 0 holds mission 3 and slot 4 mission 7. An
    // empty slot gives -1. The slot must be 0 to 4.
    return m_rows[slot] != nullptr ? m_current - 2 + slot : -1;
}

void TMissionSelect::SetAlpha(const char* format, int32_t n, float alpha) const {
    // A part that isn't found is skipped, so callers may name numbers for which the layout has no
    // part.
    if (CgParams* part = m_layout.Part(format, n)) part->m_alpha = alpha;
}

void TMissionSelect::ShowRank(int32_t rowPart, int32_t letter, float alpha) const {
    char name[NAME_SIZE];
    // Row part 3 and letter 2 give "hud_rank3_c". The letter must be below RANK_COUNT, which the
    // constructor ensures for stored ranks.
    std::snprintf(name, sizeof(name), "hud_rank%d_%c", rowPart, RANK_LETTERS[letter]);
    if (CgParams* part = m_layout.Part(name)) part->m_alpha = alpha;
}

void TMissionSelect::FormatTime(int32_t time, char* text, size_t size) {
    if (time <= 0) {
        std::snprintf(text, size, "--:--:--");
        return;
    }
    // Times are in hundredths of a second, 6000 to the minute. The cap gives "59:59:99", which
    // keeps the minutes at two digits; 12345 gives "02:03:45".
    time = std::min(time, 359999);
    const int32_t minutes = time / 6000;
    std::snprintf(text, size, "%02d:%02d:%02d", minutes, time / 100 - minutes * 60, time % 100);
}

void TMissionSelect::FormatScore(int32_t score, char* text, size_t size) {
    if (score < 0) {
        if (size > 0) text[0] = '\0';
    } else if (score >= 1000000) {
        // Groups after the first are padded with zeros, or 5007 would lose its place value; it
        // must read "5,007".
        std::snprintf(text, size, "%d,%03d,%03d", score / 1000000, score / 1000 % 1000, score % 1000);
    } else if (score >= 1000) {
        std::snprintf(text, size, "%d,%03d", score / 1000, score % 1000);
    } else {
        std::snprintf(text, size, "%d", score);
    }
}

void TMissionSelect::SetTexts(int32_t mission) {
    // The buffers belong to row parts and not to slots, so a text travels with its row while the
    // row glides from slot to slot.
    const int32_t k = RowPart(mission);
    FormatTime(m_time[m_difficulty][mission], m_timeText[k - 1], TEXT_SIZE);
    FormatScore(m_score[m_difficulty][mission], m_scoreText[k - 1], TEXT_SIZE);
    char name[NAME_SIZE];
    TextSlotTable::SetText(SlotName("time", k, name), m_timeText[k - 1]);
    TextSlotTable::SetText(SlotName("score", k, name), m_scoreText[k - 1]);
}

// ---- the first layout ----

bool TMissionSelect::PartsReady() const {
    // ShowLayout stores all of these but the last and uses them without a null check, as do the
    // arrows and pulses later. A part added there must be added here too.
    for (const char* name : {"chapter_right_root", "chapter_window_root", "chapter_cursor", "common_cursor_left_b",
                             "common_cursor_right_b", "common_cursor_up_b", "common_cursor_down_b", "black_fade"}) {
        if (m_layout.Part(name) == nullptr) return false;
    }
    return true;
}

// Missions 0, 1 and 2 in slots 2, 3 and 4, as far as they are open.
bool TMissionSelect::BuildInitialRows() {
    // Takes no notice of m_current; the first LayoutStep rebuilds the rows around it. When a part
    // is missing, Update calls this again on the next frame from mission 0, and rows already done
    // just get the same values again.
    for (int32_t mission = 0; mission < 3 && mission < m_count[m_difficulty]; ++mission) {
        CgParams* row = m_layout.Part("chapter_window_sel%d", RowPart(mission));
        CgParams* number = m_layout.Part("chapter_c%d", mission + 1);
        if (row == nullptr || number == nullptr) return false;
        m_rows[mission + 2] = row;
        Place(row, kSlots[mission + 2]);
        number->m_alpha = 1.0f;
        ShowRank(RowPart(mission), m_rank[m_difficulty][mission], 1.0f);
        SetTexts(mission);
    }
    return true;
}

void TMissionSelect::ShowLayout() {
    m_rightPanel = m_layout.Part("chapter_right_root");
    m_windowRoot = m_layout.Part("chapter_window_root");
    m_cursor = m_layout.Part("chapter_cursor");
    m_arrowLeft = m_layout.Part("common_cursor_left_b");
    m_arrowRight = m_layout.Part("common_cursor_right_b");
    m_arrowUp = m_layout.Part("common_cursor_up_b");
    m_arrowDown = m_layout.Part("common_cursor_down_b");
    // The layout's own position is the target of the slide, so it must be read before the panel is
    // moved out to 625.
    m_rightPanelX = m_rightPanel->m_x;
    m_rightPanel->m_x = 625.0f;
    m_rightPanel->m_alpha = 1.0f;
    m_windowRoot->m_alpha = 0.0f;
    DrawDigits(m_digits[0], m_kills, "digit_0_", GetImage(), 32, 40);
    DrawDigits(m_digits[1], m_chain, "digit_1_", GetImage(), 32, 40);
    ShowClearMarks();
    m_state = STATE_SLIDE_IN;
}

void TMissionSelect::SlideIn() {
    // Panel and window ease in side by side and input opens only when both have arrived. The alpha
    // leaves 0.6 of its distance each frame and passes 0.999 on the fourteenth, where it is set to
    // exactly 1.
    bool arrived = true;
    if (m_rightPanel->m_x > m_rightPanelX + 0.001f) {
        Approach(m_rightPanel->m_x, m_rightPanelX);
        if (m_rightPanel->m_x <= m_rightPanelX + 0.001f) m_rightPanel->m_x = m_rightPanelX;
        else arrived = false;
    }
    if (m_windowRoot->m_alpha < 0.999f) {
        Approach(m_windowRoot->m_alpha, 1.0f);
        if (m_windowRoot->m_alpha >= 0.999f) m_windowRoot->m_alpha = 1.0f;
        else arrived = false;
    }
    if (arrived) m_state = STATE_INPUT;
}

// ---- input ----

void TMissionSelect::TakeInput() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    // Cancel is tested first and returns, so it wins over a confirm or a move in the same frame.
    if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(MOUSE_RIGHT)) {
        PlaySystemSe("006_sys_cancel", 1.0f);
        m_state = STATE_SLIDE_OUT;
        return;
    }
    const CgParams* centre = m_rows[2];
    // Only the centre row can be clicked to confirm. With no row there the click is ignored, while
    // the cross button still works.
    const bool clicked = mouse.IsPressed(MOUSE_LEFT) && centre != nullptr &&
                         IsMouseInRectEx(centre->m_x, centre->m_y, 350.0f, 140.0f, false);
    if (pad.IsPressed(vor::PAD_CROSS) || clicked) {
        StartQuestion();
    } else {
        // Both steps run, so one frame can start a scroll and change the difficulty. LayoutStep
        // then rebuilds the rows below before the scroll moves them on the next frame.
        MissionStep();
        DifficultyStep();
    }
    // The arrows and the tab compare m_difficulty with m_previousDifficulty, and LayoutStep makes
    // the two equal. Called after it, they would miss the change.
    LeftRightArrows();
    UpDownArrows();
    DifficultyTab();
    LayoutStep();
    CursorPulse();
}

void TMissionSelect::StartQuestion() {
    PlaySystemSe("002_sys_decision1", 1.0f);
    AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, GetBankText(QUESTION_GROUP, QUESTION_TEXT), 1));
    // Update reads no input in this state; the window's answer arrives through OnEvent, which
    // takes it only in this state.
    m_state = STATE_QUESTION;
}

bool TMissionSelect::MissionStep() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    float stickX = 0.0f, stickY = 0.0f;
    pad.GetLeftStick(&stickX, &stickY);
    const bool click = mouse.IsPressed(MOUSE_LEFT) != 0;
    const int32_t wheel = mouse.GetWheel();
    // Held and not pressed: while the button stays down, a new step starts on the first input
    // frame after each glide. Up wins when both directions are given.
    const bool up = pad.IsHeld(vor::PAD_UP) || stickY < -STICK_PUSHED ||
                    (click && IsMouseInSquare(m_arrowUp->m_x, m_arrowUp->m_y, 64.0)) || wheel > 0;
    const bool down = pad.IsHeld(vor::PAD_DOWN) || stickY > STICK_PUSHED ||
                      (click && IsMouseInSquare(m_arrowDown->m_x, m_arrowDown->m_y, 64.0)) || wheel < 0;
    if (up) {
        // The state changes even at the end of the list, where MoveUp returns true at once; only
        // the sound is left out.
        m_state = STATE_MOVE_UP;
        if (m_current > 0) PlaySystemSe("008_sys_cursor", 1.0f);
        return true;
    }
    if (down) {
        m_state = STATE_MOVE_DOWN;
        if (m_current < m_count[m_difficulty] - 1) PlaySystemSe("008_sys_cursor", 1.0f);
        return true;
    }
    return false;
}

void TMissionSelect::DifficultyStep() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    float stickX = 0.0f, stickY = 0.0f;
    pad.GetLeftStick(&stickX, &stickY);
    // The stick repeats like the pad: at once, after 0.35 s, then every 0.05 s.
    bool stickStep = false;
    if (stickX < -STICK_PUSHED || stickX > STICK_PUSHED) {
        // The first push steps at once, and m_stickHeld then makes later steps wait for the timer.
        // Letting the stick return to the middle resets both.
        if (m_stickHeld == 0) {
            stickStep = true;
            m_stickHeld = 1;
        } else {
            m_stickTimer += vor::GetFrameTime();
            if (m_stickTimer >= STICK_FIRST_REPEAT) {
                stickStep = true;
                m_stickTimer = STICK_NEXT_REPEAT;
            }
        }
    } else {
        m_stickHeld = 0;
        m_stickTimer = 0.0f;
    }
    const bool click = mouse.IsPressed(MOUSE_LEFT) != 0;
    const bool left = pad.IsRepeat(vor::PAD_LEFT) || (stickStep && stickX < 0.0f) ||
                      (click && IsMouseInSquare(m_arrowLeft->m_x, m_arrowLeft->m_y, 64.0));
    const bool right = pad.IsRepeat(vor::PAD_RIGHT) || (stickStep && stickX > 0.0f) ||
                       (click && IsMouseInSquare(m_arrowRight->m_x, m_arrowRight->m_y, 64.0));
    int32_t next = m_difficulty;
    if (left) {
        // A difficulty without an open mission blocks the way and isn't skipped. LayoutStep relies
        // on this, as it needs a count of at least 1.
        if (m_difficulty >= 1 && m_count[m_difficulty - 1] >= 1) next = m_difficulty - 1;
    } else if (right) {
        if (m_difficulty <= 1 && m_count[m_difficulty + 1] >= 1) next = m_difficulty + 1;
    }
    if (next == m_difficulty) return;
    m_difficulty = next;
    PlaySystemSe("008_sys_cursor", 1.0f);
    ShowClearMarks();
}

void TMissionSelect::ShowClearMarks() const {
    for (int32_t n = 1; n <= MISSION_COUNT; ++n) {
        // Only index 0 uses the easy marks; the other difficulties share the hard ones.
        SetAlpha("chapter_clear_%d_easy", n, m_difficulty == 0 ? 1.0f : 0.0f);
        SetAlpha("chapter_clear_%d_hard", n, m_difficulty == 0 ? 0.0f : 1.0f);
    }
}

// ---- the carousel ----

// Builds the rows around the current mission after a change of difficulty.
void TMissionSelect::LayoutStep() {
    if (m_difficulty == m_previousDifficulty) return;
    // Hides the old rows first, since the new list may be shorter and leave some of their parts
    // unused.
    for (CgParams* row : m_rows) {
        if (row != nullptr) Place(row, {kSlots[4].m_y, 0.0f, 0.5f, 0.0f});
    }
    const int32_t count = m_count[m_difficulty];
    // Takes the larger of both counts so that numbers of the old list go dark too: from eight open
    // missions to three, 4 to 8 must still be cleared.
    const int32_t numbers = std::max(m_count[m_previousDifficulty], count);
    for (int32_t n = 1; n <= numbers; ++n) {
        if (CgParams* number = m_layout.Part("chapter_c%d", n)) {
            number->m_alpha = 0.0f;
            SetAlpha("chapter_add_%d", n, 0.0f);
        }
    }
    m_current = std::min(m_current, count - 1);
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        // With m_current 0, slots 0 and 1 would hold missions -2 and -1 and stay null, which the
        // move methods skip.
        const int32_t mission = m_current - 2 + slot;
        m_rows[slot] = nullptr;
        if (mission < 0 || mission >= count) continue;
        CgParams* row = m_layout.Part("chapter_window_sel%d", RowPart(mission));
        m_rows[slot] = row;
        if (row != nullptr) Place(row, kSlots[slot]);
        const int32_t n = mission + 1;
        SetAlpha("chapter_c%d", n, 1.0f);
        SetAlpha("chapter_add_%dn", n, m_difficulty == 0 ? 1.0f : 0.0f);
        SetAlpha("chapter_add_%d", n, m_difficulty == 0 ? 0.0f : 1.0f);
        for (int32_t letter = 1; letter < RANK_COUNT; ++letter) {
            ShowRank(RowPart(mission), letter, letter == m_rank[m_difficulty][mission] ? 1.0f : 0.0f);
        }
        SetTexts(mission);
    }
    if (m_current < MISSION_COUNT) ShowHelp();
    ShowBanner(m_current);
    m_previousDifficulty = m_difficulty;
}

// A row part taking a new mission: its number, extras, rank and texts.
void TMissionSelect::FillRow(int32_t mission) {
    const int32_t count = m_count[m_difficulty];
    // Turns off the numbers of missions that share this row part. Mission 7 with 13 open visits 2,
    // 7 and 12: "chapter_c8" is lit, "chapter_c3" and "chapter_c13" go dark.
    for (int32_t other = mission % SLOT_COUNT; other < count; other += SLOT_COUNT) {
        SetAlpha("chapter_c%d", other + 1, other == mission ? 1.0f : 0.0f);
    }
    SetAlpha("chapter_add_%dn", mission + 1, m_difficulty == 0 ? 1.0f : 0.0f);
    SetAlpha("chapter_add_%d", mission + 1, m_difficulty == 0 ? 0.0f : 1.0f);
    for (int32_t letter = 0; letter < RANK_COUNT; ++letter) ShowRank(RowPart(mission), letter, 0.0f);
    ShowRank(RowPart(mission), m_rank[m_difficulty][mission], 1.0f);
    SetTexts(mission);
}

void TMissionSelect::ShowBanner(int32_t mission) {
    // MoveDown and MoveUp call this on each frame of a glide; after the first, this test ends it
    // early. m_banner changes only when the new part is found, so a missing one is looked for
    // again.
    if (mission == m_banner) return;
    SetAlpha("chapter_mission_%02d", m_banner + 1, 0.0f);
    if (CgParams* banner = m_layout.Part("chapter_mission_%02d", mission + 1)) {
        banner->m_alpha = 1.0f;
        m_banner = mission;
    }
}

void TMissionSelect::ShowHelp() {
    const int32_t first = m_difficulty == 0 ? HELP_FIRST_EASY : HELP_FIRST;
    if (m_help != nullptr) {
        // Mission index 3 gives text 172 on difficulty index 0 and 152 on the others.
        m_help->SetHelpId(first + m_current, HELP_GROUP);
        m_help->Refresh();
    }
    m_shownHelp = m_current;
}

// Each row glides one slot up; true once all are there and the list moved on.
bool TMissionSelect::MoveDown() {
    const int32_t count = m_count[m_difficulty];
    if (m_current >= count - 1) return true;
    ShowBanner(m_current + 1);
    bool arrived = true;
    // Slot 0 is left out because its row is already invisible and is dropped at the end.
    for (int32_t slot = 1; slot < SLOT_COUNT; ++slot) {
        CgParams* row = m_rows[slot];
        if (row == nullptr) continue;
        const SlotLook& target = kSlots[slot - 1];
        Approach(row, target);
        // Rows start 161 away and keep 0.6 of the distance each frame, so they come within 0.5 on
        // the twelfth. Place then sets the exact look, so small errors don't add up over many
        // moves.
        if (row->m_y <= target.m_y + 0.5f) Place(row, target);
        else arrived = false;
    }
    if (!arrived) return false;
    for (int32_t slot = 0; slot < SLOT_COUNT - 1; ++slot) m_rows[slot] = m_rows[slot + 1];
    m_rows[SLOT_COUNT - 1] = nullptr;
    // m_current is still the old centre here, so the new slot 4 is three ahead. With m_current 4,
    // mission 7 enters in part 3, which mission 2 has just left in slot 0; filling it before the
    // glide ended would be too early.
    const int32_t entering = m_current + 3;
    if (entering < count) {
        if (CgParams* row = m_layout.Part("chapter_window_sel%d", RowPart(entering))) {
            m_rows[SLOT_COUNT - 1] = row;
            Place(row, kSlots[SLOT_COUNT - 1]);
            FillRow(entering);
        }
    }
    ++m_current;
    return true;
}

bool TMissionSelect::MoveUp() {
    if (m_current == 0) return true;
    ShowBanner(m_current - 1);
    bool arrived = true;
    for (int32_t slot = 0; slot < SLOT_COUNT - 1; ++slot) {
        CgParams* row = m_rows[slot];
        if (row == nullptr) continue;
        const SlotLook& target = kSlots[slot + 1];
        Approach(row, target);
        if (row->m_y >= target.m_y - 0.5f) Place(row, target);
        else arrived = false;
    }
    if (!arrived) return false;
    // Runs from the end so that each row is copied before its slot is overwritten.
    for (int32_t slot = SLOT_COUNT - 1; slot > 0; --slot) m_rows[slot] = m_rows[slot - 1];
    m_rows[0] = nullptr;
    // The mirror of MoveDown: with m_current 5, mission 2 enters at the top in part 3, freed by
    // mission 7 at the bottom.
    const int32_t entering = m_current - 3;
    if (entering >= 0) {
        if (CgParams* row = m_layout.Part("chapter_window_sel%d", RowPart(entering))) {
            m_rows[0] = row;
            Place(row, kSlots[0]);
            FillRow(entering);
        }
    }
    --m_current;
    return true;
}

// ---- pulses and arrows ----

void TMissionSelect::CursorPulse() {
    Pulse(m_cursor->m_alpha, m_cursorRising, 0.1f, 0.0f, 1.0f);
}

void TMissionSelect::DifficultyTab() {
    if (CgParams* tab = m_layout.Part("sel_chapter_diff_base")) {
        // Red is the value that pulses, and green and blue follow it. The pulse runs on each call,
        // but the labels below change only with the difficulty.
        Pulse(tab->m_red, m_tabRising, 0.025f, 0.5f, 1.0f);
        tab->m_green = tab->m_blue = tab->m_red;
    }
    if (m_difficulty == m_previousDifficulty) return;
    for (int32_t i = 0; i < DIFFICULTY_COUNT; ++i) SetAlpha("sel_chapter_diff%d", i, i == m_difficulty ? 1.0f : 0.0f);
}

void TMissionSelect::UpDownArrows() {
    Approach(m_arrowUp->m_alpha, m_current - 1 >= 0 ? 1.0f : 0.0f);
    Approach(m_arrowDown->m_alpha, m_current + 1 < m_count[m_difficulty] ? 1.0f : 0.0f);
    if (m_state == STATE_MOVE_DOWN || m_state == STATE_MOVE_UP) {
        // Phase runs from 0 to about pi, so the sine makes one push of up to 10 away from the rest
        // position and back.
        g_upDownPhase += g_upDownStep;
        if (m_state == STATE_MOVE_DOWN) m_arrowDown->m_y = 57.0f + 10.0f * std::sin(g_upDownPhase);
        else m_arrowUp->m_y = -119.0f - 10.0f * std::sin(g_upDownPhase);
        // With both at 0 the arrow rests while a held button keeps the list moving. Only a call
        // without a move sets the step again for the next bounce.
        if (g_upDownPhase > 3.14f) g_upDownPhase = g_upDownStep = 0.0f;
    } else {
        g_upDownPhase = 0.0f;
        g_upDownStep = 0.314f;
        m_arrowUp->m_x = m_arrowDown->m_x = -27.0f;
        m_arrowUp->m_y = -119.0f;
        m_arrowDown->m_y = 57.0f;
    }
}

void TMissionSelect::LeftRightArrows() {
    const bool leftOpen = m_difficulty - 1 >= 0 && m_count[m_difficulty - 1] > 0;
    const bool rightOpen = m_difficulty + 1 < DIFFICULTY_COUNT && m_count[m_difficulty + 1] > 0;
    Approach(m_arrowLeft->m_alpha, leftOpen ? 1.0f : 0.0f);
    Approach(m_arrowRight->m_alpha, rightOpen ? 1.0f : 0.0f);
    // True only in the frame of the change, because LayoutStep follows in TakeInput, so each
    // change starts one bounce.
    if (m_difficulty > m_previousDifficulty) {
        g_rightPhase = 0.0f;
        g_rightStep = 0.3925f;
    } else if (m_difficulty < m_previousDifficulty) {
        g_leftPhase = 0.0f;
        g_leftStep = -0.3925f;
    }
    // Phase and step are references, so the loop below changes the shared values themselves.
    struct Bounce {
        CgParams* m_arrow;
        float& m_phase;
        float& m_step;
        float m_base;
    } bounces[] = {{m_arrowLeft, g_leftPhase, g_leftStep, 314.0f}, {m_arrowRight, g_rightPhase, g_rightStep, 574.0f}};
    for (Bounce& b : bounces) {
        b.m_phase += b.m_step;
        b.m_arrow->m_x = b.m_base + 10.0f * std::sin(b.m_phase);
        // The left arrow's step is negative, which pushes it from 314 towards 304; the right one
        // goes from 574 towards 584. Each phase therefore needs its own end test.
        if (b.m_phase < -3.14f || b.m_phase > 3.14f) {
            b.m_phase = b.m_step = 0.0f;
            b.m_arrow->m_x = b.m_base;
        }
    }
}

// ---- the states ----

int32_t TMissionSelect::Update() {
    // The layout's runner has ended: the parts the screen keeps are gone, and
    // the screen leaves as a cancel does.
    if (m_layout.HasEnded()) {
        if (m_state == STATE_WAIT_LAYOUT) m_layout.ReportEndedEarly();
        return End();
    }
    switch (m_state) {
    case STATE_WAIT_LAYOUT:
        if (PartsReady() && BuildInitialRows()) ShowLayout();
        break;
    case STATE_SLIDE_IN:
        SlideIn();
        // Must come before LayoutStep, or the first difficulty label would not be set.
        DifficultyTab();
        LayoutStep();
        break;
    case STATE_INPUT:
    case STATE_INPUT_AFTER_MOVE:
        TakeInput();
        break;
    case STATE_MOVE_DOWN:
    case STATE_MOVE_UP:
        UpDownArrows();
        CursorPulse();
        DifficultyTab();
        // Goes back to input only when the list has moved on, so m_current and m_rows always agree
        // when input is read.
        if (m_state == STATE_MOVE_DOWN ? MoveDown() : MoveUp()) m_state = STATE_INPUT_AFTER_MOVE;
        break;
    case STATE_QUESTION:
        DifficultyTab();
        break;
    case STATE_SLIDE_OUT: {
        TAvsImage* image = GetImage();
        if (image == nullptr) return End();
        CgParams target{};
        target.m_x = 1000.0f;
        image->Transition(int32_t(vor::CalcNameHash("chapter_right_root")), 100.0f, target, CG_MASK_X, CURVE_LINEAR,
                            0.0f, nullptr);
        // The same target serves both calls, and the mask picks x for the first and alpha for the
        // second.
        target.m_alpha = 0.0f;
        image->Transition(int32_t(vor::CalcNameHash("chapter_window_root")), 100.0f, target, CG_MASK_ALPHA,
                            CURVE_LINEAR, 0.0f, nullptr);
        m_state = STATE_WAIT_SLIDE_OUT;
        break;
    }
    case STATE_WAIT_SLIDE_OUT:
        // The layout's transition changes the alpha; this only watches it. The next Update then
        // reaches the default case and ends the screen.
        if (m_windowRoot->m_alpha < 0.01f) {
            m_windowRoot->m_alpha = 0.0f;
            m_state = STATE_END;
        }
        break;
    case STATE_FADE_OUT: {
        TAvsImage* image = GetImage();
        if (image == nullptr) return End();
        CgParams target{};
        target.m_alpha = 1.0f;
        image->Transition(int32_t(vor::CalcNameHash("black_fade")), 1500.0f, target, CG_MASK_ALPHA, CURVE_LINEAR,
                            0.0f, nullptr);
        m_state = STATE_WAIT_FADE_OUT;
        break;
    }
    case STATE_WAIT_FADE_OUT: {
        const CgParams* fade = m_layout.Part("black_fade");
        // Black alone isn't enough: the screen also stays until the save flag is 0.
        if (fade != nullptr && fade->m_alpha >= 0.99f && Var("$nowsaveing").Get() == 0) {
            Var("$menu_chr").Set(1);
            TFade::StartFade(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            m_state = STATE_START;
        }
        break;
    }
    case STATE_START:
        // Stored from 1, the way the constructor takes mission and difficulty, so the next visit
        // can open on the same entry.
        Var("$last_mission_select").Set(m_current + 1);
        Var("$last_difficulty").Set(m_difficulty + 1);
        // End posts the same m_code after a cancel, so this code and the flag are what tell a
        // mission start apart.
        SetMenuExitCode(MENU_EXIT_MISSION);
        SetMenuExitFlag(1);
        return End();
    default:
        return End();
    }
    // Catches a move of the list, which changes m_current without calling ShowHelp itself.
    if (m_current < MISSION_COUNT && (m_current != m_shownHelp || m_difficulty != m_previousDifficulty)) ShowHelp();
    return vor::TASK_RUNNING;
}

int32_t TMissionSelect::End() {
    m_state = STATE_END;
    // The code goes out before the task reports itself finished; without a parent the screen just
    // ends.
    if (GetParent() != nullptr) GetParent()->PostEvent(m_code);
    return vor::TASK_FINISHED;
}

int32_t TMissionSelect::OnEvent(vor::TaskEventCode code) {
    if (m_state != STATE_QUESTION) return vor::TASK_RUNNING;
    if (code == TMenuWindow::RESULT_YES) {
        // Set on the yes and not at the end of the fade, so both variables already hold the choice
        // while the screen darkens.
        Var("$mission").Set(m_current + 1);
        Var("$difficulty").Set(m_difficulty + 1);
        // The line stays empty during the fade, since m_shownHelp still equals m_current and
        // Update sees no reason to show it again.
        if (m_help != nullptr) m_help->Clear();
        m_state = STATE_FADE_OUT;
    } else {
        // Any answer but yes returns to the list with mission and difficulty unchanged.
        m_state = STATE_INPUT;
    }
    return vor::TASK_RUNNING;
}
