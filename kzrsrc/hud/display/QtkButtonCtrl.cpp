#include "QtkButtonCtrl.h"

#include "BisManager.h"
#include "GameControl.h"
#include "Pad.h"
#include "SoundRequest.h"

namespace {

constexpr float kSlowScale = 0.016666668f;
constexpr float kWindowSeconds = 0.05f;
// A press also counts on this button, whatever the row asks for.
constexpr uint32_t kAnyRowButton = 0x100;
constexpr float kStickReach = 0.5f;

enum : int32_t {
    GESTURE_UP = 1,
    GESTURE_DOWN = 2,
    GESTURE_RIGHT = 4,
    GESTURE_LEFT = 8,
    GESTURE_PINCH_IN = 16,
    GESTURE_PINCH_OUT = 32,
};

const float* RowMatrix(const TouchPromptRow& row) { return &row.m_matrix[0][0]; }

}  // namespace

TQtkButtonCtrl::TQtkButtonCtrl(NameHash key) : TQtkButtonCtrl(key, GetTouchPromptTable(), TOUCH_PROMPTS) {}

TQtkButtonCtrl::TQtkButtonCtrl(NameHash key, const TouchPromptRow* rows, int32_t rowCount) : m_rows(rows) {
    m_result.Set(0);
    if (rows == nullptr || rowCount < 0) rowCount = 0;
    while (m_row < rowCount && rows[m_row].m_nameHash != key) ++m_row;
    if (m_row < rowCount) m_effect = CBisManager::Play(rows[m_row].m_sprite, RowMatrix(rows[m_row]));
    // Requests play at the end of the frame, after the stop of a prompt
    // without an effect, so such a prompt asks for no slow-motion sound.
    if (m_effect != 0) RequestSe("QTK_slowmotion", 1.0f, nullptr, nullptr, 0.0f, nullptr);
    CGameControl::SetTimeScale(kSlowScale);
    CGameControl::SetQtkActive(true);
    m_window = kWindowSeconds;
}

TQtkButtonCtrl::~TQtkButtonCtrl() {
    // Taken away before its outcome (its parent ended): the prompt leaves
    // the screen and the slow-motion sound with it.
    if (m_effect != 0) {
        CBisManager::Stop(m_effect);
        StopSe("QTK_slowmotion");
    }
    CGameControl::SetTimeScale(1.0f);
    CGameControl::SetQtkActive(false);
}

int32_t TQtkButtonCtrl::Init() {
    if (m_effect == 0) {
        // Nothing to show: the prompt counts as answered.
        StopSe("QTK_slowmotion");
        m_result.Set(1);
        return vor::TASK_FINISHED;
    }
    return vor::TASK_RUNNING;
}

bool TQtkButtonCtrl::CheckInput() {
    const TouchPromptRow& row = m_rows[m_row];
    const vor::Pad pad = vor::GetUnmappedPad(0);
    if (row.m_inputMode != 0) {
        if (pad.IsReleased(uint32_t(row.m_inputMode)) || pad.IsPressed(kAnyRowButton)) ++m_presses;
        if (m_presses < row.m_bits) return false;
        RequestSe("QTK_button2", 1.0f, nullptr, nullptr, 0.0f, nullptr);
        m_presses = 0;
        return true;
    }
    const float lx = pad.GetLeftStickX();
    const float ly = pad.GetLeftStickY();
    const float rx = pad.GetRightStickX();
    const int32_t flags = row.m_bits;
    bool met = true;
    if (flags == GESTURE_PINCH_IN) {
        met = lx >= kStickReach && rx <= -kStickReach;
    } else if (flags == GESTURE_PINCH_OUT) {
        met = lx <= -kStickReach && rx >= kStickReach;
    } else {
        if (flags & GESTURE_UP) met = met && ly <= -kStickReach;
        if (flags & GESTURE_DOWN) met = met && ly >= kStickReach;
        if (flags & GESTURE_LEFT) met = met && lx <= -kStickReach;
        if (flags & GESTURE_RIGHT) met = met && lx >= kStickReach;
    }
    if (!met) return false;
    RequestSe("QTK_button2", 1.0f, nullptr, nullptr, 0.0f, nullptr);
    return true;
}

void TQtkButtonCtrl::Finish(int32_t result, const char* cue) {
    CBisManager::Stop(m_effect);
    m_effect = 0;
    if (result == 1) CBisManager::Play(m_rows[m_row].m_completedSprite, RowMatrix(m_rows[m_row]));
    m_result.Set(result);
    StopSe("QTK_slowmotion");
    RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, nullptr);
}

int32_t TQtkButtonCtrl::Update() {
    if (CheckInput()) {
        Finish(1, "QTK_button3");
        return vor::TASK_FINISHED;
    }
    // The frame time carries the slow motion, so the window is three
    // seconds of real time.
    m_window -= vor::GetFrameTime();
    if (m_window > 0.0f) return vor::TASK_RUNNING;
    Finish(2, "219_break_glass3");
    return vor::TASK_FINISHED;
}
