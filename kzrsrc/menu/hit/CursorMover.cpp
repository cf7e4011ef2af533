/*
 * Glides a cursor between stored positions by interpolating from a start point to an end point on
 * the global animation time. MoveTo and MoveToIndex only record the glide; Update computes the
 * position and copies it to the owner's block.
 */
#include "CursorMover.h"

#include "Animation/ZodivAnimationTimeController.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

namespace {

const CCursorMover::Position NO_POSITION = {0, 0};

float GlobalTime() {
    return Zodiv::PAnimation::PTimeController::GetGlobalTime();
}

}  // namespace

void CCursorMover::AddPosition(int32_t list, const Position& position) {
    if (list < 0 || list >= LISTS || m_counts[list] >= LIST_SIZE) return;
    m_positions[list][m_counts[list]++] = position;
}

int32_t CCursorMover::AddPositions(int32_t list, const Position* positions, int32_t n) {
    for (int32_t i = 0; i < n; ++i) AddPosition(list, positions[i]);
    return n;
}

const CCursorMover::Position& CCursorMover::GetPosition(int32_t list, int32_t index) const {
    if (list < 0 || list >= LISTS || index < 0 || index >= m_counts[list]) return NO_POSITION;
    return m_positions[list][index];
}

void CCursorMover::MoveTo(int32_t list, int32_t index) {
    // A fresh mover counts entry 0 of list 0 as current, so MoveTo(0, 0) does nothing until
    // another entry has been chosen.
    if (list == m_list && index == m_index) return;
    if (list < 0 || list >= LISTS || index < 0 || index >= m_counts[list]) return;
    m_list = list;
    // Without this, the same index in a different list would be taken for the current entry and
    // ignored.
    m_index = -1;
    MoveToIndex(index);
}

void CCursorMover::MoveToIndex(int32_t index) {
    if (index == m_index || index < 0 || m_counts[m_list] == 0 || index >= m_counts[m_list]) return;
    const Position& to = m_positions[m_list][index];
    // Starts from where the cursor stands now, so a glide redirected halfway does not jump.
    m_fromX = m_x;
    m_fromY = m_y;
    m_toX = to.m_x;
    m_toY = to.m_y;
    m_index = index;
    m_startTime = GlobalTime();
    m_moving = true;
}

void CCursorMover::Update() {
    if (m_moving) {
        const float elapsed = GlobalTime() - m_startTime;
        // Tested before the division, so a duration of 0 lands at once; the end point is assigned
        // exactly, free of rounding.
        if (elapsed >= m_duration) {
            m_moving = false;
            m_x = m_toX;
            m_y = m_toY;
        } else {
            const float t = elapsed / m_duration;
            // From 100 to 200 over 1 second, 0.25 seconds in gives 125; fractions are cut towards
            // the start point.
            m_x = m_fromX + int32_t(float(m_toX - m_fromX) * t);
            m_y = m_fromY + int32_t(float(m_toY - m_fromY) * t);
        }
    }
    // Written whether or not a glide is running, so a position set by a jump gets out too.
    if (m_out != nullptr) {
        m_out[0] = float(m_x);
        m_out[1] = float(m_y);
    }
}

void CCursorMover::SetTarget(TAvsImage* host, float* out) {
    m_host = host;
    m_out = out;
}

void CCursorMover::SetPosition(const Position& position) {
    m_x = position.m_x;
    m_y = position.m_y;
}

void CCursorMover::FadeInPart(int32_t nameHash, float durationMs) {
    if (m_host == nullptr) return;
    CgParams target{};
    target.m_alpha = 1.0f;
    m_host->Transition(nameHash, durationMs, target, CG_MASK_ALPHA, 0, 0.0f, nullptr);
}
