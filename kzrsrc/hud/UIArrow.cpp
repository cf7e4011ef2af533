/*
 * Steps the arrow's fade and normalises its direction each frame. SetDirection has to come before
 * each Update, since the w of 1 left by the last one would count in the new length.
 */
#include "UIArrow.h"

#include <cmath>

int32_t TUIArrow::Update() {
    // A step can pass either limit by less than one step; the next update then sets the limit
    // itself.
    if (m_visible != 0) m_appear = m_appear < APPEAR_FULL ? m_appear + APPEAR_STEP : APPEAR_FULL;
    else m_appear = m_appear > 0.0f ? m_appear - APPEAR_STEP : 0.0f;
    float length = 0.0f;
    for (float v : m_orientation) length += v * v;
    length = std::sqrt(length);
    // A zero direction (standing on the guide point) keeps its zeros.
    if (length > 0.0f)
        for (float& v : m_orientation) v /= length;
    m_orientation[3] = 1.0f;
    return vor::TASK_RUNNING;
}

void TUIArrow::SetDirection(float x, float y, float z, float w) {
    m_orientation[0] = x;
    m_orientation[1] = y;
    m_orientation[2] = z;
    m_orientation[3] = w;
}
