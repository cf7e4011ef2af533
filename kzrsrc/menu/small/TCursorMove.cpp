#include "TCursorMove.h"

#include <cstdint>
#include <cstdio>

#include "NameHash.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

namespace {

// A part's position as a whole number, truncated. A script may aim the part
// anywhere in int32, and a float there may lie just past its ends.
int32_t Whole(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

TCursorMove::TCursorMove()
    : m_cursorX("$cursor_x"), m_cursorY("$cursor_y"), m_moveTime("$cursor_move_time") {}

void TCursorMove::SetPart(TAvsImage* host, const char* name) {
    std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
    m_host = host;
}

int32_t TCursorMove::Update() {
    if (m_host == nullptr) return vor::TASK_RUNNING;
    vor::zodiv::C2DObject* picture = m_host->FindPart(int32_t(vor::CalcNameHash(m_name)), &m_part);
    if (m_part == nullptr) return vor::TASK_RUNNING;
    if (m_cursorX.Get() != m_targetX || m_cursorY.Get() != m_targetY) {
        m_targetX = m_cursorX.Get();
        m_targetY = m_cursorY.Get();
        m_startX = Whole(m_part->m_x);
        m_startY = Whole(m_part->m_y);
        m_clock = 0.0f;
    }
    if (Whole(m_part->m_x) == m_targetX && Whole(m_part->m_y) == m_targetY) return vor::TASK_RUNNING;
    const int32_t moveTime = m_moveTime.Get();
    float t = 1.0f;
    if (moveTime > 0) {
        m_clock += vor::GetFrameTime() * 1000.0f;
        t = m_clock / float(moveTime);
        t = t < 0.0f ? 0.0f : t;
    }
    // Taken wide: start and target may lie at opposite ends of int32. The
    // end is the target itself, which a float sum that far out would miss.
    if (t < 1.0f) {
        SetPartPosition(picture, m_part, float(m_startX) + float(int64_t(m_targetX) - m_startX) * t,
                        float(m_startY) + float(int64_t(m_targetY) - m_startY) * t);
    } else {
        SetPartPosition(picture, m_part, float(m_targetX), float(m_targetY));
    }
    return vor::TASK_RUNNING;
}
