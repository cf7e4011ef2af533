/*
 * Lets the player pick a chapter and difficulty from those with a recorded time and hands the
 * choice on through script variables and the menu exit code. The constructor copies the records
 * into tables, and Bind, Intro and then Browse take over as Update steps through the states. Five
 * windows form a carousel around m_cursor: a vertical move glides them over several frames, while
 * a change of difficulty lays them out anew through FullLayout. A confirmed chapter opens a yes/no
 * window whose answer arrives in OnEvent; yes leads through the fade to the start state, while a
 * cancel posts the code given at construction to the parent.
 */
#include "TChapterSelect.h"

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
#include "Task.h"
#include "TextBank.h"
#include "WindowTime.h"

namespace {

constexpr uint32_t SELECT_MOUSE_LEFT = 1;
constexpr uint32_t SELECT_MOUSE_RIGHT = 2;
// The share of the remaining distance covered in one call, not scaled by frame time. The 161
// between two slots shrinks to 96.6, then to about 58, and is within the 0.5 that MoveNext accepts
// after 12 calls.
constexpr float SELECT_APPROACH = 0.4f;
constexpr float SELECT_STICK = 0.5f;
constexpr const char* CROWN_LETTERS = "-bsgp";
constexpr const char* const kRankTextures[] = {"chapter_ev_not", "chapter_ev_d", "chapter_ev_c", "chapter_ev_b",
                                               "chapter_ev_a",   "chapter_ev_s", "chapter_ev_v"};

struct SlotLook {
    float m_y;
    float m_scale;
    float m_colour;
    float m_alpha;
};
// Slot 2 holds the chosen chapter, and 1 and 3 its dimmed neighbours. Slots 0 and 4 are invisible,
// so a window can be given new contents there unseen.
constexpr SlotLook kSelectSlots[TChapterSelect::SLOTS] = {
    {-353.0f, 0.0f, 0.5f, 0.0f}, {-192.0f, 0.8f, 0.5f, 1.0f}, {-31.0f, 1.0f, 1.0f, 1.0f},
    {130.0f, 0.8f, 0.5f, 1.0f},  {291.0f, 0.0f, 0.5f, 0.0f},
};

void PlaceWindow(CgParams* window, const SlotLook& look) {
    window->m_y = look.m_y;
    window->m_scaleX = window->m_scaleY = look.m_scale;
    window->m_red = window->m_green = window->m_blue = look.m_colour;
    window->m_alpha = look.m_alpha;
}

void Toward(float& value, float target) {
    value += (target - value) * SELECT_APPROACH;
}

void TowardLook(CgParams* window, const SlotLook& look) {
    Toward(window->m_y, look.m_y);
    Toward(window->m_scaleX, look.m_scale);
    window->m_scaleY = window->m_scaleX;
    Toward(window->m_red, look.m_colour);
    window->m_green = window->m_blue = window->m_red;
    Toward(window->m_alpha, look.m_alpha);
}

// Steps value between low and high, turning at either end.
void Swing(float& value, bool& rising, float step, float low, float high) {
    if (rising) {
        value += step;
        if (value >= high) {
            value = high;
            rising = false;
        }
    } else {
        value -= step;
        if (value <= low) {
            value = low;
            rising = true;
        }
    }
}

// Chapters five apart share a window: indexes 0, 5, 10 and 15 all use window 1. Any five chapters
// in a row fall on five different windows, which is what the carousel needs.
int32_t WindowOf(int32_t chapter) {
    return chapter % TChapterSelect::SLOTS + 1;
}

}  // namespace

// Loads the records and settles on a difficulty and cursor that can be shown. The chapter argument
// counts from 1, while the cursor and the tables count from 0.
TChapterSelect::TChapterSelect(int32_t code, int32_t chapter, int32_t difficulty) : m_code(code) {
    for (int32_t c = 0; c < STORY_CHAPTERS; ++c) m_stages[c] = GetChapterStageCount(c + 1);
    for (int32_t d = 0; d < STORY_DIFFICULTIES; ++d) {
        for (int32_t c = 0; c < STORY_CHAPTERS; ++c) {
            const StoryRecord* record = GetChapterRecord(d, c);
            if (record == nullptr) continue;
            m_best[d][c] = record->m_time;
            // Keeps the place of the last chapter with a time, not how many there are. Times on
            // chapters 1, 2 and 4 open four windows, and Browse then refuses to start the third.
            if (record->m_time != 0) m_openCount[d] = c + 1;
            m_crown[d][c] = record->m_rank;
            for (int32_t i = 0; i < MAX_STAGE_ICONS; ++i) m_ranks[d][c][i] = record->m_ranks[i];
        }
    }
    m_kills = GetEnemiesKilled();
    m_chain = GetMaxKillChain();
    if (difficulty < 0 || difficulty >= STORY_DIFFICULTIES) {
        m_difficulty = 1;
    } else {
        // Steps down to the nearest difficulty with an open chapter; 0 is taken even if it has
        // none.
        m_difficulty = difficulty;
        while (m_difficulty > 0 && m_openCount[m_difficulty] == 0) --m_difficulty;
    }
    if (chapter < 1 || chapter > STORY_CHAPTERS) {
        m_cursor = 0;
    } else {
        m_cursor = std::max(0, std::min(chapter - 1, m_openCount[m_difficulty] - 1));
    }
    m_mission = m_cursor;
    // A text part of the layout shows its slot's text only when the slot has
    // one as the part is made.
    for (int32_t w = 1; w <= SLOTS; ++w) ShowWindowTime(w, 0);
}

int32_t TChapterSelect::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "chapter_select");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    return vor::TASK_RUNNING;
}

int32_t TChapterSelect::GetSlotChapter(int32_t slot) const {
    return slot >= 0 && slot < SLOTS && m_slots[slot] != nullptr ? m_slotChapters[slot] : -1;
}

float TChapterSelect::GetIconScale(int32_t n) {
    return n <= 5 ? 1.0f : 6.0f / float(n);
}

// Up to five icons stand 47 apart around the middle, so three lie at -47, 0 and 47. More are
// squeezed into the row: nine stand about 31.3 apart, from -124 to about 126.7.
float TChapterSelect::GetIconX(int32_t n, int32_t i) {
    if (n > 5) return 6.0f / float(n) * 47.0f * float(i) - 124.0f;
    constexpr float kOffsets[6] = {0.0f, 0.0f, 23.5f, 47.0f, 67.5f, 94.0f};
    return 47.0f * float(i) - kOffsets[n < 0 ? 0 : n];
}

void TChapterSelect::SetAlpha(const char* format, int32_t n, float alpha) const {
    if (CgParams* part = m_layout.Part(format, n)) part->m_alpha = alpha;
}

// ---- binding and intro ----

bool TChapterSelect::Bind() {
    m_rightRoot = m_layout.Part("chapter_right_root");
    m_windowRoot = m_layout.Part("chapter_window_root");
    m_cursorPart = m_layout.Part("chapter_cursor");
    m_arrowLeft = m_layout.Part("common_cursor_left_b");
    m_arrowRight = m_layout.Part("common_cursor_right_b");
    m_arrowUp = m_layout.Part("common_cursor_up_b");
    m_arrowDown = m_layout.Part("common_cursor_down_b");
    // No part is moved until all the required ones are found, so Update can call Bind again each
    // frame until it succeeds.
    if (!m_rightRoot || !m_windowRoot || !m_cursorPart || !m_arrowLeft || !m_arrowRight || !m_arrowUp || !m_arrowDown) {
        return false;
    }
    for (int32_t w = 0; w < SLOTS; ++w) {
        if ((m_windows[w] = m_layout.Part("chapter_window_sel%d", w + 1)) == nullptr) return false;
    }
    // A first filling that starts at chapter index 0 whatever the cursor is; the first intro frame
    // replaces it through FullLayout.
    for (int32_t c = 0; c < 3 && c < m_openCount[m_difficulty]; ++c) {
        m_slots[c + 2] = m_windows[WindowOf(c) - 1];
        m_slotChapters[c + 2] = c;
        PlaceWindow(m_slots[c + 2], kSelectSlots[c + 2]);
        FillWindow(c, false);
    }
    m_homeX = m_rightRoot->m_x;
    m_rightRoot->m_x = 625.0f;
    m_rightRoot->m_alpha = 1.0f;
    m_windowRoot->m_alpha = 0.0f;
    DrawDigits(m_digits[0], m_kills, "digit_0_", GetImage(), 32, 40);
    DrawDigits(m_digits[1], m_chain, "digit_1_", GetImage(), 32, 40);
    return true;
}

void TChapterSelect::Intro() {
    bool arrived = true;
    Toward(m_rightRoot->m_x, m_homeX);
    if (std::fabs(m_rightRoot->m_x - m_homeX) <= 0.001f) m_rightRoot->m_x = m_homeX;
    else arrived = false;
    Toward(m_windowRoot->m_alpha, 1.0f);
    if (m_windowRoot->m_alpha >= 0.999f) m_windowRoot->m_alpha = 1.0f;
    else arrived = false;
    if (arrived) m_state = STATE_BROWSE;
}

// ---- window contents ----

void TChapterSelect::FillWindow(int32_t chapter, bool hideSharing) {
    const int32_t w = WindowOf(chapter);
    // Each chapter has title parts of its own, while crown, icons and time belong to the window
    // and are simply overwritten. When index 7 scrolls in, the titles of 2 and 12, which use the
    // same window, must therefore be hidden. FullLayout passes false because it has cleared the
    // titles beforehand.
    if (hideSharing) {
        for (int32_t other = chapter % SLOTS; other < STORY_CHAPTERS; other += SLOTS) {
            if (other == chapter) continue;
            SetAlpha("chapter_c%d", other + 1, 0.0f);
            SetAlpha("chapter_name%d_a", other + 1, 0.0f);
        }
    }
    SetAlpha("chapter_c%d", chapter + 1, 1.0f);
    SetAlpha("chapter_name%d_a", chapter + 1, 1.0f);
    char name[64];
    const int32_t crown = m_crown[m_difficulty][chapter];
    for (int32_t k = 0; k < 5; ++k) {
        std::snprintf(name, sizeof(name), "chapter_crown%d_%c", w, CROWN_LETTERS[k]);
        if (CgParams* part = m_layout.Part(name)) part->m_alpha = k == crown ? 1.0f : 0.0f;
    }
    const int32_t n = m_stages[chapter];
    for (int32_t i = 0; i < MAX_STAGE_ICONS; ++i) {
        std::snprintf(name, sizeof(name), "chapter_ev%d_%d_n", w, i);
        CgParams* icon = m_layout.Part(name);
        if (icon == nullptr) continue;
        if (i >= n) {
            icon->m_alpha = 0.0f;
            continue;
        }
        const int32_t rank = m_ranks[m_difficulty][chapter][i];
        // A rank outside the icons (a damaged save) shows as none.
        const char* texture = kRankTextures[rank >= 0 && rank < 7 ? rank : 0];
        if (TAvsImage* image = GetImage()) image->ChangePartTexture(int32_t(vor::CalcNameHash(name)), texture);
        icon->m_alpha = 1.0f;
        icon->m_scaleX = GetIconScale(n);
        icon->m_x = GetIconX(n, i);
    }
    ShowWindowTime(w, m_best[m_difficulty][chapter]);
}

void TChapterSelect::LightMission(int32_t chapter) {
    // MoveNext and MovePrevious call this on every frame of a scroll; only the first of those
    // calls gets past this test.
    if (chapter == m_mission) return;
    SetAlpha("chapter_mission_%02d", m_mission + 1, 0.0f);
    SetAlpha("chapter_mission_%02d", chapter + 1, 1.0f);
    m_mission = chapter;
}

// Sets the whole carousel for the current difficulty in one go, without a glide. m_laidOut names
// the difficulty last laid out, so the call can be made every frame and does nothing until that
// differs.
void TChapterSelect::FullLayout() {
    if (m_difficulty == m_laidOut) return;
    for (CgParams* window : m_windows) PlaceWindow(window, {kSelectSlots[4].m_y, 0.0f, 0.5f, 0.0f});
    const int32_t count = m_openCount[m_difficulty];
    // The difficulty being left may have more open chapters than the new one, so the larger count
    // is needed to clear every title it may have shown.
    const int32_t titles = std::max(m_laidOut >= 0 ? m_openCount[m_laidOut] : 0, count);
    for (int32_t c = 0; c < titles; ++c) {
        SetAlpha("chapter_c%d", c + 1, 0.0f);
        SetAlpha("chapter_name%d_a", c + 1, 0.0f);
    }
    m_cursor = std::max(0, std::min(m_cursor, count - 1));
    for (int32_t slot = 0; slot < SLOTS; ++slot) {
        const int32_t chapter = m_cursor - 2 + slot;
        m_slots[slot] = nullptr;
        m_slotChapters[slot] = -1;
        if (chapter < 0 || chapter >= count) continue;
        m_slots[slot] = m_windows[WindowOf(chapter) - 1];
        m_slotChapters[slot] = chapter;
        PlaceWindow(m_slots[slot], kSelectSlots[slot]);
        FillWindow(chapter, false);
    }
    // Done directly and not through LightMission: on the first layout m_mission already equals the
    // cursor, and LightMission would return with nothing lit. Off comes before on because both may
    // be the same part.
    SetAlpha("chapter_mission_%02d", m_mission + 1, 0.0f);
    SetAlpha("chapter_mission_%02d", m_cursor + 1, 1.0f);
    m_mission = m_cursor;
    m_laidOut = m_difficulty;
}

// ---- scrolling ----

bool TChapterSelect::MoveNext() {
    // Called once a frame until it returns true, which at the last chapter is at once. The windows
    // glide to the look of the slot before theirs. The slot arrays and the cursor change only
    // after all have arrived, so they stay consistent during the glide.
    const int32_t count = m_openCount[m_difficulty];
    if (m_cursor >= count - 1) return true;
    LightMission(m_cursor + 1);
    bool arrived = true;
    for (int32_t slot = 1; slot < SLOTS; ++slot) {
        CgParams* window = m_slots[slot];
        if (window == nullptr) continue;
        TowardLook(window, kSelectSlots[slot - 1]);
        if (std::fabs(window->m_y - kSelectSlots[slot - 1].m_y) > 0.5f) arrived = false;
    }
    if (!arrived) return false;
    for (int32_t slot = 1; slot < SLOTS; ++slot) {
        if (m_slots[slot] != nullptr) PlaceWindow(m_slots[slot], kSelectSlots[slot - 1]);
    }
    for (int32_t slot = 0; slot < SLOTS - 1; ++slot) {
        m_slots[slot] = m_slots[slot + 1];
        m_slotChapters[slot] = m_slotChapters[slot + 1];
    }
    m_slots[SLOTS - 1] = nullptr;
    m_slotChapters[SLOTS - 1] = -1;
    // The cursor still has its old value, so the chapter for the last slot is 3 ahead, not 2. From
    // cursor 4 that is index 7 in window 3, the window that index 2 has just given up in slot 0.
    const int32_t entering = m_cursor + 3;
    if (entering < count) {
        m_slots[SLOTS - 1] = m_windows[WindowOf(entering) - 1];
        m_slotChapters[SLOTS - 1] = entering;
        PlaceWindow(m_slots[SLOTS - 1], kSelectSlots[SLOTS - 1]);
        FillWindow(entering, true);
    }
    ++m_cursor;
    return true;
}

// The mirror of MoveNext. The slots are copied from the last one down, so that none is overwritten
// before it is read, and the chapter that enters at the front is 3 behind the old cursor.
bool TChapterSelect::MovePrevious() {
    if (m_cursor <= 0) return true;
    LightMission(m_cursor - 1);
    bool arrived = true;
    for (int32_t slot = 0; slot < SLOTS - 1; ++slot) {
        CgParams* window = m_slots[slot];
        if (window == nullptr) continue;
        TowardLook(window, kSelectSlots[slot + 1]);
        if (std::fabs(window->m_y - kSelectSlots[slot + 1].m_y) > 0.5f) arrived = false;
    }
    if (!arrived) return false;
    for (int32_t slot = 0; slot < SLOTS - 1; ++slot) {
        if (m_slots[slot] != nullptr) PlaceWindow(m_slots[slot], kSelectSlots[slot + 1]);
    }
    for (int32_t slot = SLOTS - 1; slot > 0; --slot) {
        m_slots[slot] = m_slots[slot - 1];
        m_slotChapters[slot] = m_slotChapters[slot - 1];
    }
    m_slots[0] = nullptr;
    m_slotChapters[0] = -1;
    const int32_t entering = m_cursor - 3;
    if (entering >= 0) {
        m_slots[0] = m_windows[WindowOf(entering) - 1];
        m_slotChapters[0] = entering;
        PlaceWindow(m_slots[0], kSelectSlots[0]);
        FillWindow(entering, true);
    }
    --m_cursor;
    return true;
}

// ---- input ----

bool TChapterSelect::VerticalInput() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const float stickY = pad.GetLeftStickY();
    const bool click = mouse.IsPressed(SELECT_MOUSE_LEFT) != 0;
    const int32_t wheel = mouse.GetWheel();
    const bool up = pad.IsHeld(vor::PAD_UP) || stickY < -SELECT_STICK || wheel > 0 ||
                    (click && IsMouseInSquare(m_arrowUp->m_x, m_arrowUp->m_y, 64.0));
    const bool down = pad.IsHeld(vor::PAD_DOWN) || stickY > SELECT_STICK || wheel < 0 ||
                      (click && IsMouseInSquare(m_arrowDown->m_x, m_arrowDown->m_y, 64.0));
    // Up wins when both directions are given. The state changes even at the end of the list, but
    // then no sound plays and the move ends on its first call.
    if (up) {
        m_state = STATE_PREVIOUS;
        if (m_cursor != 0) PlaySystemSe("008_sys_cursor", 1.0f);
        return true;
    }
    if (down) {
        m_state = STATE_NEXT;
        if (m_cursor < m_openCount[m_difficulty] - 1) PlaySystemSe("008_sys_cursor", 1.0f);
        return true;
    }
    // The up and down arrows were tested first, so a click on one of them does not count as a
    // confirm. Browse picks the flag up on the next frame.
    if (click && IsMouseInRectEx(m_windowRoot->m_x - 20.0f, m_windowRoot->m_y - 25.0f, 350.0f, 140.0f, false)) {
        m_mouseConfirm = true;
    }
    return false;
}

void TChapterSelect::HorizontalInput() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const float stickX = pad.GetLeftStickX();
    // The stick repeats like the pad: at once, after 0.35 s, then every 0.05 s.
    bool stickStep = false;
    if (stickX < -SELECT_STICK || stickX > SELECT_STICK) {
        if (!m_stickHeld) {
            stickStep = true;
            m_stickHeld = true;
        } else {
            m_stickClock += vor::GetFrameTime();
            if (m_stickClock >= STICK_FIRST_REPEAT) {
                stickStep = true;
                // Set to the short interval and not to 0, so that only the difference between the
                // two constants has to pass before the next step.
                m_stickClock = STICK_NEXT_REPEAT;
            }
        }
    } else {
        m_stickHeld = false;
        m_stickClock = 0.0f;
    }
    const bool click = mouse.IsPressed(SELECT_MOUSE_LEFT) != 0;
    const bool left = pad.IsRepeat(vor::PAD_LEFT) || (stickStep && stickX < 0.0f) ||
                      (click && IsMouseInSquare(m_arrowLeft->m_x, m_arrowLeft->m_y, 64.0));
    const bool right = pad.IsRepeat(vor::PAD_RIGHT) || (stickStep && stickX > 0.0f) ||
                       (click && IsMouseInSquare(m_arrowRight->m_x, m_arrowRight->m_y, 64.0));
    int32_t next = m_difficulty;
    if (left) {
        if (m_difficulty > 0 && m_openCount[m_difficulty - 1] > 0) next = m_difficulty - 1;
    } else if (right) {
        if (m_difficulty < STORY_DIFFICULTIES - 1 && m_openCount[m_difficulty + 1] > 0) next = m_difficulty + 1;
    }
    if (next == m_difficulty) return;
    m_changedDifficulty = m_difficulty;
    m_difficulty = next;
    PlaySystemSe("008_sys_cursor", 1.0f);
}

// Runs each frame while browsing or scrolling. FullLayout comes last, so a difficulty chosen in
// HorizontalInput is laid out in the same frame, and ShowDifficultyTab has to come before it
// because it stops working once m_laidOut is updated.
void TChapterSelect::Decorate() {
    const bool leftOpen = m_difficulty > 0 && m_openCount[m_difficulty - 1] > 0;
    const bool rightOpen = m_difficulty < STORY_DIFFICULTIES - 1 && m_openCount[m_difficulty + 1] > 0;
    Toward(m_arrowLeft->m_alpha, leftOpen ? 1.0f : 0.0f);
    Toward(m_arrowRight->m_alpha, rightOpen ? 1.0f : 0.0f);
    if (m_changedDifficulty >= 0) {
        if (m_difficulty > m_changedDifficulty) {
            m_rightPhase = 0.0f;
            m_rightStep = 0.3925f;
        } else {
            m_leftPhase = 0.0f;
            m_leftStep = -0.3925f;
        }
        m_changedDifficulty = -1;
    }
    // The references let the loop write back to the members. A step of 0.3925 brings the phase to
    // 3.14 in about 8 calls, half a sine wave, so the arrow moves out by up to 10 and returns. The
    // left arrow's negative step makes it go left.
    struct ArrowSwing {
        CgParams* m_arrow;
        float& m_phase;
        float& m_step;
        float m_base;
    } swings[] = {{m_arrowLeft, m_leftPhase, m_leftStep, 314.0f}, {m_arrowRight, m_rightPhase, m_rightStep, 574.0f}};
    for (ArrowSwing& s : swings) {
        s.m_phase += s.m_step;
        s.m_arrow->m_x = s.m_base + 10.0f * std::sin(s.m_phase);
        if (s.m_phase < -3.14f || s.m_phase > 3.14f) {
            s.m_phase = s.m_step = 0.0f;
            s.m_arrow->m_x = s.m_base;
        }
    }
    Toward(m_arrowUp->m_alpha, m_cursor > 0 ? 1.0f : 0.0f);
    Toward(m_arrowDown->m_alpha, m_cursor + 1 < m_openCount[m_difficulty] ? 1.0f : 0.0f);
    m_arrowUp->m_x = m_arrowDown->m_x = -27.0f;
    // One bounce of about ten calls. While a direction stays held, Browse sets the next move
    // before it calls Decorate, so the phase is not reset and the arrow does not bounce again
    // until a frame passes without a move.
    if ((m_state == STATE_NEXT || m_state == STATE_PREVIOUS) && m_bouncePhase <= 3.14f) {
        m_bouncePhase += 0.314f;
        const float bounce = 10.0f * std::sin(std::min(m_bouncePhase, 3.14f));
        if (m_state == STATE_NEXT) m_arrowDown->m_y = 57.0f + bounce;
        else m_arrowUp->m_y = -119.0f - bounce;
    } else if (m_state != STATE_NEXT && m_state != STATE_PREVIOUS) {
        m_bouncePhase = 0.0f;
        m_arrowUp->m_y = -119.0f;
        m_arrowDown->m_y = 57.0f;
    }
    if (CgParams* tab = m_layout.Part("sel_chapter_diff_base")) {
        Swing(tab->m_red, m_tabRising, 0.025f, 0.5f, 1.0f);
        tab->m_green = tab->m_blue = tab->m_red;
    }
    ShowDifficultyTab();
    Swing(m_cursorPart->m_alpha, m_cursorRising, 0.1f, 0.0f, 1.0f);
    FullLayout();
}

// The tab of the difficulty, before the carousel is laid out for it (the
// intro lays out the first one).
void TChapterSelect::ShowDifficultyTab() {
    if (m_difficulty == m_laidOut) return;
    for (int32_t d = 0; d < STORY_DIFFICULTIES; ++d) SetAlpha("sel_chapter_diff%d", d, d == m_difficulty ? 1.0f : 0.0f);
}

void TChapterSelect::Browse() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(SELECT_MOUSE_RIGHT)) {
        if (m_help != nullptr) m_help->Clear();
        PlaySystemSe("006_sys_cancel", 1.0f);
        m_state = STATE_LEAVE;
        return;
    }
    const bool confirm = m_mouseConfirm;
    m_mouseConfirm = false;
    if (pad.IsPressed(vor::PAD_CROSS) || confirm) {
        if (m_best[m_difficulty][m_cursor] != 0) {
            PlaySystemSe("002_sys_decision1", 1.0f);
            AddChild(new TMenuWindow(TMenuWindow::KIND_YES_NO, GetBankText(0, 4), 1));
            m_state = STATE_QUESTION;
        } else {
            PlaySystemSe("007_sys_ng", 1.0f);
        }
    } else {
        VerticalInput();
        // Skipped once VerticalInput has started a move, since a new difficulty would lay the
        // slots out anew just as the glide begins. The comparison rests on the order of the state
        // values, so a new state has to be placed with care.
        if (m_state <= STATE_BROWSE_AFTER_MOVE) HorizontalInput();
    }
    Decorate();
}

void TChapterSelect::Leave() {
    Toward(m_rightRoot->m_x, 500.0f);
    Toward(m_windowRoot->m_alpha, 0.0f);
    // The windows vanish at once while the root fades. Starting from 1 and losing 0.4 of its alpha
    // a call, the root falls below 0.001 after 14 calls.
    for (CgParams* window : m_windows) window->m_alpha = 0.0f;
    m_arrowUp->m_alpha = m_arrowDown->m_alpha = 0.0f;
    if (m_windowRoot->m_alpha < 0.001f) {
        m_windowRoot->m_alpha = 0.0f;
        m_state = STATE_END;
    }
}

void TChapterSelect::ShowHelp() {
    // Sends a text only when the cursor has changed. This also keeps the help empty after OnEvent
    // has cleared it for the fade, because the chapter is still the one noted.
    if (m_cursor == m_helpChapter || m_cursor < 0 || m_cursor >= STORY_CHAPTERS) return;
    if (m_help != nullptr) {
        m_help->SetHelpId(HELP_FIRST + m_cursor, HELP_GROUP);
        m_help->Refresh();
    }
    m_helpChapter = m_cursor;
}

// The way out after a cancel or when the layout has ended early; a confirmed chapter leaves
// through STATE_START.
int32_t TChapterSelect::End() {
    if (GetParent() != nullptr) GetParent()->PostEvent(m_code);
    return vor::TASK_FINISHED;
}

int32_t TChapterSelect::Update() {
    // The layout's runner has ended: the parts the screen keeps are gone, and
    // the screen leaves as a cancel does; a chosen chapter fades and starts
    // on the screen fade, without them.
    if (m_layout.HasEnded() && m_state != STATE_WAIT_FADE && m_state != STATE_START) {
        if (m_state == STATE_BIND) m_layout.ReportEndedEarly();
        return End();
    }
    switch (m_state) {
        case STATE_BIND:
            if (Bind()) m_state = STATE_INTRO;
            return vor::TASK_RUNNING;
        case STATE_INTRO:
            Intro();
            ShowDifficultyTab();
            FullLayout();
            return vor::TASK_RUNNING;
        case STATE_BROWSE:
        case STATE_BROWSE_AFTER_MOVE:
            Browse();
            break;
        case STATE_NEXT:
        case STATE_PREVIOUS:
            Decorate();
            if (m_state == STATE_NEXT ? MoveNext() : MovePrevious()) m_state = STATE_BROWSE_AFTER_MOVE;
            break;
        case STATE_QUESTION:
            break;
        case STATE_LEAVE:
            Leave();
            return vor::TASK_RUNNING;
        case STATE_WAIT_FADE:
            m_fadeWait -= vor::GetFrameTime();
            // The wait is as long as the 1.5 s fade begun in OnEvent, and a save that is still
            // running prolongs it.
            if (m_fadeWait <= 0.0f && VariableHandle("$nowsaveing").Get() == 0) {
                VariableHandle("$menu_chr").Set(1);
                m_state = STATE_START;
            }
            break;
        case STATE_START:
            // Stored in the form the constructor takes them: the chapter from 1, the difficulty
            // from 0. The task does not finish itself in this state; it stays running and sets the
            // same values again each frame.
            VariableHandle("$last_chapter_select").Set(m_cursor + 1);
            VariableHandle("$last_difficulty").Set(m_difficulty);
            SetMenuExitCode(MENU_EXIT_CHAPTER_SELECT);
            SetMenuExitFlag(1);
            SetChapterSelectStart(MENU_EXIT_CHAPTER_SELECT, 1);
            break;
        default:
            return End();
    }
    ShowHelp();
    return vor::TASK_RUNNING;
}

int32_t TChapterSelect::OnEvent(vor::TaskEventCode code) {
    // Only an answer to the question window counts. Anything other than yes returns to browsing
    // with cursor and difficulty as they were.
    if (m_state != STATE_QUESTION) return vor::TASK_RUNNING;
    if (code == TMenuWindow::RESULT_YES) {
        VariableHandle("$chapter").Set(m_cursor + 1);
        VariableHandle("$difficulty").Set(m_difficulty);
        m_fadeWait = 1.5f;
        TFade::StartFade(1.5f, 1.0f, 0.0f, 0.0f, 0.0f);
        if (m_help != nullptr) m_help->Clear();
        m_state = STATE_WAIT_FADE;
    } else {
        m_state = STATE_BROWSE_AFTER_MOVE;
    }
    return vor::TASK_RUNNING;
}
