#include "TCursorMove.h"

#include <cstdio>

#include "NameHash.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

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
        m_startX = int32_t(m_part->m_x);
        m_startY = int32_t(m_part->m_y);
        m_clock = 0.0f;
    }
    if (int32_t(m_part->m_x) == m_targetX && int32_t(m_part->m_y) == m_targetY) return vor::TASK_RUNNING;
    const int32_t moveTime = m_moveTime.Get();
    if (moveTime > 0) {
        m_clock += vor::GetFrameTime() * 1000.0f;
        float t = m_clock / float(moveTime);
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        SetPartPosition(picture, m_part, float(m_startX) + float(m_targetX - m_startX) * t,
                        float(m_startY) + float(m_targetY - m_startY) * t);
    } else {
        SetPartPosition(picture, m_part, float(m_targetX), float(m_targetY));
    }
    return vor::TASK_RUNNING;
}
