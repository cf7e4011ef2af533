/*
 * Runs the quest list as a state machine: set up the layout, slide in, take input, slide out, then
 * post the exit code to the parent. Quests are numbered down the columns, so m_cursor / ROWS is
 * the column and m_cursor % ROWS the row. Three columns from m_offset on count as visible, and
 * Input keeps cursor and offset in step whichever of them moved. The layout parts are stored by
 * SetUp and used unchecked afterwards, which is why Update leaves as soon as the layout has ended.
 */
#include "TQuestMode.h"

#include <cstdio>

#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"

namespace {

constexpr uint32_t QUEST_MOUSE_LEFT = 1, QUEST_MOUSE_RIGHT = 2;
constexpr int32_t QUEST_HELP_GROUP = 2, QUEST_HELP_FIRST = 203;
// Applied once per call and not scaled by time: the remaining distance shrinks to 85 % each frame
// and would not reach the target by itself, hence the snapping in the slides.
constexpr float QUEST_EASE = 0.15f;
constexpr float QUEST_OUT_X = 1500.0f;

// 15 % of the way; "in" toward a smaller target ends within 0.001 above it.
void QuestEase(float* value, float target) {
    *value += (target - *value) * QUEST_EASE;
}

}  // namespace

TQuestMode::TQuestMode() {
    for (int32_t q = 0; q < QUESTS; ++q) {
        // Level 3 fills the bar and level 2 gives 0.667; anything outside 0 to 3 is clamped so a
        // bar neither overshoots nor turns negative.
        const float ratio = GetQuestLevel(q) / 3.0f;
        m_ratios[q] = ratio < 0.0f ? 0.0f : ratio > 1.0f ? 1.0f : ratio;
    }
}

TQuestMode::~TQuestMode() {
    TAvsRun::UnloadAsset("questmode");
}

int32_t TQuestMode::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "questmode");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    return vor::TASK_RUNNING;
}

bool TQuestMode::SetUp() {
    m_cursorPart = m_layout.Part("quest_cursor");
    m_root = m_layout.Part("quest_window_root");
    m_leftArrow = m_layout.Part("common_cursor_l1_root");
    m_rightArrow = m_layout.Part("common_cursor_r1_root");
    m_fade = m_layout.Part("alpha_ctrl");
    m_keyHelp = m_layout.Part("base_key_help");
    // Every part, the bars included, must be found before the first change below. Update calls
    // this again after a false, and the relative shifts would otherwise add up.
    if (!m_cursorPart || !m_root || !m_leftArrow || !m_rightArrow || !m_fade || !m_keyHelp) return false;
    CgParams* bars[QUESTS];
    for (int32_t q = 0; q < QUESTS; ++q) {
        char name[32];
        std::snprintf(name, sizeof(name), "quest_bar_%d", q);
        bars[q] = m_layout.Part(name);
        if (bars[q] == nullptr) return false;
    }
    // The script's own x is kept as the target of SlideIn before the window is moved 1280 to the
    // right.
    m_rootX = m_root->m_x;
    m_root->m_x = m_rootX + 1280.0f;
    m_root->m_alpha = 1.0f;
    m_leftArrow->m_alpha = m_rightArrow->m_alpha = m_fade->m_alpha = 0.0f;
    // A bar 252 long shrinks toward its left end.
    for (int32_t q = 0; q < QUESTS; ++q) {
        bars[q]->m_scaleX = m_ratios[q];
        // Scaling works around the bar's middle, so x moves by half the lost length to hold the
        // left end: at 0.667 the bar is 168 long and moves 42 to the left.
        bars[q]->m_x -= (1.0f - m_ratios[q]) * 126.0f;
    }
    // No quest has the number -1, so PlaceCursor is sure to write the position this first time.
    m_shownCursor = -1;
    PlaceCursor();
    return true;
}

bool TQuestMode::SlideIn() {
    QuestEase(&m_leftArrow->m_alpha, 1.0f);
    QuestEase(&m_rightArrow->m_alpha, 1.0f);
    QuestEase(&m_keyHelp->m_x, m_keyHelpX);
    QuestEase(&m_root->m_x, m_rootX);
    for (CgParams* arrow : {m_leftArrow, m_rightArrow}) {
        if (arrow->m_alpha >= 0.999f) arrow->m_alpha = 1.0f;
    }
    if (m_keyHelp->m_x < m_keyHelpX + 0.001f) m_keyHelp->m_x = m_keyHelpX;
    if (m_root->m_x < m_rootX + 0.001f) m_root->m_x = m_rootX;
    m_fade->m_alpha = m_rightArrow->m_alpha;
    // The left arrow's alpha alone decides the end. From 0 it takes 43 frames, when the window is
    // still about 1.2 away from its place; the scrolling in the input state carries it on from
    // there.
    return m_leftArrow->m_alpha >= 1.0f;
}

bool TQuestMode::SlideOut() {
    QuestEase(&m_leftArrow->m_alpha, 0.0f);
    QuestEase(&m_rightArrow->m_alpha, 0.0f);
    QuestEase(&m_keyHelp->m_x, QUEST_OUT_X);
    QuestEase(&m_root->m_x, QUEST_OUT_X);
    // The slide ends early, at about a tenth of the alpha: 15 frames from full, with a window that
    // started at 0 then near 1369 of the 1500.
    const bool done = m_leftArrow->m_alpha < 0.101f;
    if (done) m_leftArrow->m_alpha = 0.0f;
    if (m_rightArrow->m_alpha < 0.001f) m_rightArrow->m_alpha = 0.0f;
    if (m_keyHelp->m_x > QUEST_OUT_X - 0.001f) m_keyHelp->m_x = QUEST_OUT_X;
    if (m_root->m_x > QUEST_OUT_X - 0.001f) m_root->m_x = QUEST_OUT_X;
    m_fade->m_alpha = m_rightArrow->m_alpha;
    return done;
}

bool TQuestMode::Cancelled() const {
    return vor::GetMouse(0).IsPressed(QUEST_MOUSE_RIGHT) || vor::GetPad(0).IsPressed(vor::PAD_CIRCLE);
}

// The caller checks the range. Clearing the flash-back mark sends an arrow that is already
// returning outward again.
void TQuestMode::MoveOffset(int32_t direction) {
    m_offset += direction;
    PlaySystemSe("008_sys_cursor", 1.0f);
    if (direction < 0) {
        m_leftFlash = 1;
        m_flashBack[0] = 0;
    } else {
        m_rightFlash = 1;
        m_flashBack[1] = 0;
    }
}

void TQuestMode::Input() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const int32_t offsetBefore = m_offset;
    if (pad.IsPressed(vor::PAD_L1) && m_offset >= 1) {
        MoveOffset(-1);
    } else if (pad.IsPressed(vor::PAD_R1) && m_offset < LAST_OFFSET) {
        MoveOffset(1);
    }
    if (mouse.IsPressed(QUEST_MOUSE_LEFT)) {
        const CgParams* left = m_layout.Part("common_cursor_l1_b");
        const CgParams* right = m_layout.Part("common_cursor_r1_b");
        if (left != nullptr && IsMouseInRect(left->m_x, left->m_y, 80.0, 60.0) && m_offset >= 1) MoveOffset(-1);
        if (right != nullptr && IsMouseInRect(right->m_x, right->m_y, 80.0, 60.0) && m_offset < LAST_OFFSET)
            MoveOffset(1);
        for (int32_t q = 0; q < QUESTS; ++q) {
            char name[32];
            std::snprintf(name, sizeof(name), "quest_window_%d", q);
            const CgParams* window = m_layout.Part(name);
            if (window == nullptr) continue;
            // A quest window's x is relative to the scrolled root, so the root's current x is
            // added to hit what is on the screen.
            if (IsMouseInRectEx(m_root->m_x + window->m_x + 5.0f, window->m_y + 10.0f, 285.0f, 75.0f, false)) {
                m_cursor = q;
                PlaySystemSe("008_sys_cursor", 1.0f);
            }
        }
    }
    // The offset was moved directly, so the cursor is pulled to the nearest visible column and
    // keeps its row: with the offset going from 0 to 1, a cursor in column 0 moves to column 1.
    if (m_offset != offsetBefore) {
        const int32_t row = m_cursor % ROWS;
        const int32_t column = m_cursor / ROWS;
        if (column < m_offset) m_cursor = m_offset * ROWS + row;
        if (column > m_offset + 2) m_cursor = (m_offset + 2) * ROWS + row;
    }

    // The left stick steps at once, then while held on its timer.
    float x = 0.0f, y = 0.0f;
    pad.GetLeftStick(&x, &y);
    uint32_t stick = 0;
    if (x > 0.5f) stick |= vor::PAD_RIGHT;
    if (x < -0.5f) stick |= vor::PAD_LEFT;
    if (y < -0.5f) stick |= vor::PAD_UP;
    if (y > 0.5f) stick |= vor::PAD_DOWN;
    uint32_t step = 0;
    if (stick != 0) {
        if (m_stickHeld == 0) {
            m_stickHeld = 1;
            step = stick;
        } else if (m_stickTimer >= STICK_FIRST) {
            // Setting the timer back to STICK_AGAIN and not to 0 makes later steps come after
            // STICK_FIRST - STICK_AGAIN, shorter than the first wait. Swinging to another
            // direction without letting go keeps the same timer.
            m_stickTimer = STICK_AGAIN;
            step = stick;
        }
        m_stickTimer += vor::GetFrameTime();
    } else {
        m_stickTimer = 0.0f;
        m_stickHeld = 0;
    }
    // Pad and stick are merged, so using both in one frame still gives a single step.
    const uint32_t directions = pad.GetRepeat() | step;
    if ((directions & vor::PAD_LEFT) && m_cursor > 4) {
        m_cursor -= ROWS;
        PlaySystemSe("008_sys_cursor", 1.0f);
    } else if ((directions & vor::PAD_RIGHT) && m_cursor < QUESTS - ROWS) {
        m_cursor += ROWS;
        PlaySystemSe("008_sys_cursor", 1.0f);
    }
    if (directions & vor::PAD_UP) {
        PlaySystemSe("008_sys_cursor", 1.0f);
        // Rows wrap inside their column, while left and right stop at the ends. This needs full
        // columns, or the last one could lead past QUESTS.
        m_cursor = m_cursor % ROWS == 0 ? m_cursor + ROWS - 1 : m_cursor - 1;
    } else if (directions & vor::PAD_DOWN) {
        PlaySystemSe("008_sys_cursor", 1.0f);
        m_cursor = m_cursor % ROWS == ROWS - 1 ? m_cursor - (ROWS - 1) : m_cursor + 1;
    }
    const int32_t column = m_cursor / ROWS;
    // The opposite case to the one above: the cursor has left the visible columns, so the offset
    // follows it. The arrow flashes without a further sound, as the cursor step has played one.
    if (column < m_offset) {
        m_offset = column;
        m_leftFlash = 1;
        m_flashBack[0] = 0;
    } else if (column > m_offset + 2) {
        m_offset = column - 2;
        m_rightFlash = 1;
        m_flashBack[1] = 0;
    }
}

void TQuestMode::PlaceCursor() {
    if (m_cursor == m_shownCursor || m_cursorPart == nullptr) return;
    // Columns are 310 apart and rows 90, so column 1, row 2 lies at -83, -4.
    m_cursorPart->m_x = float(m_cursor / ROWS) * 310.0f - 393.0f;
    m_cursorPart->m_y = float(m_cursor % ROWS) * 90.0f - 184.0f;
    m_shownCursor = m_cursor;
}

// A flashing arrow moves 2.5 a frame out to 20 and back to 0.
void TQuestMode::Flash() {
    // From x 0 an arrow takes 8 frames out and 8 back, the left one toward negative x. Its flag is
    // cleared at 0, which lets it rest until the next scroll.
    CgParams* arrows[2] = {m_leftArrow, m_rightArrow};
    uint8_t* flashes[2] = {&m_leftFlash, &m_rightFlash};
    for (int32_t i = 0; i < 2; ++i) {
        if (*flashes[i] == 0) continue;
        const float out = i == 0 ? -20.0f : 20.0f;
        const float stepOut = i == 0 ? -2.5f : 2.5f;
        CgParams* arrow = arrows[i];
        if (m_flashBack[i] == 0) {
            arrow->m_x += stepOut;
            if ((i == 0 && arrow->m_x <= out) || (i == 1 && arrow->m_x >= out)) {
                arrow->m_x = out;
                m_flashBack[i] = 1;
            }
        } else {
            arrow->m_x -= stepOut;
            if ((i == 0 && arrow->m_x >= 0.0f) || (i == 1 && arrow->m_x <= 0.0f)) {
                arrow->m_x = 0.0f;
                m_flashBack[i] = 0;
                *flashes[i] = 0;
            }
        }
    }
}

void TQuestMode::UpdateHelp() {
    // The quest last shown is remembered, so the help is refreshed on a change and not every
    // frame.
    if (m_cursor == m_helpQuest || m_cursor < 0 || m_cursor >= QUESTS || m_help == nullptr) return;
    m_help->SetHelpId(m_cursor + QUEST_HELP_FIRST, QUEST_HELP_GROUP);
    m_help->Refresh();
    m_helpQuest = m_cursor;
}

int32_t TQuestMode::Update() {
    // The layout's runner has ended: the parts held are gone, or were never
    // found; the screen leaves.
    if (m_layout.HasEnded() && m_state != STATE_LEAVE) {
        if (m_state == STATE_SETUP) m_layout.ReportEndedEarly();
        // This comes before the switch, so the same frame already takes the leaving branch and
        // touches none of the stored parts.
        m_state = STATE_LEAVE;
    }
    switch (m_state) {
        case STATE_SETUP:
            if (SetUp()) m_state = STATE_SLIDE_IN;
            break;
        case STATE_SLIDE_IN:
            // Cancel works during the slide in as well; the slide out then starts from wherever
            // the parts are.
            if (Cancelled()) {
                PlaySystemSe("006_sys_cancel", 1.0f);
                m_state = STATE_SLIDE_OUT;
            } else if (SlideIn()) {
                m_state = STATE_INPUT;
            }
            break;
        case STATE_INPUT:
            if (Cancelled()) {
                PlaySystemSe("006_sys_cancel", 1.0f);
                m_state = STATE_SLIDE_OUT;
                break;
            }
            Input();
            PlaceCursor();
            // The window closes a quarter of the remaining distance each frame; for an offset of 2
            // the target is -454.
            m_root->m_x += (-float(m_offset) * 227.0f - m_root->m_x) * 0.25f;
            Flash();
            break;
        case STATE_SLIDE_OUT:
            if (SlideOut()) m_state = STATE_LEAVE;
            break;
        default:
            if (vor::Task* parent = GetParent()) parent->PostEvent(EXIT_CODE);
            return vor::TASK_FINISHED;
    }
    UpdateHelp();
    return vor::TASK_RUNNING;
}
