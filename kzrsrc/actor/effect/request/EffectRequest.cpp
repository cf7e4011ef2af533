/*
 * Decides which hit effects may show and at what size. Building a CEffectReqCtrl claims an area
 * from the manager at once; AllowEffect then checks that area's cooldown and counts the grant,
 * while GetEffectAreaMatrix reads the area's scale. The manager's Update turns counted grants into
 * a cooldown and frees areas whose time is up, so requests between two updates pass together and
 * the gate closes at the next one. Everything reaches the manager through s_manager, set by its
 * constructor and cleared by its destructor; with no manager, requests are invalid and effects are
 * refused.
 */
#include "EffectRequest.h"

#include <algorithm>

namespace {

TEffectReqManager* s_manager = nullptr;

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

TEffectReqManager* GetEffectReqManager() {
    return s_manager;
}

TEffectReqManager::TEffectReqManager() {
    s_manager = this;
}

TEffectReqManager::~TEffectReqManager() {
    if (s_manager == this) s_manager = nullptr;
}

int32_t TEffectReqManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TEffectReqManager::Update() {
    const float dt = vor::GetFrameTime();
    m_activeCount = 0;
    for (CEffectReqArea& area : m_areas) {
        if (area.m_owner == nullptr) continue;
        // A running cooldown shuts out new grants in AllowEffect, so the count is still zero when
        // it ends and when the area expires.
        if (area.m_cooldown > 0.0f) {
            area.m_cooldown -= dt;
        } else if (area.m_requestCount > 0) {
            area.m_requestCount = 0;
            area.m_cooldown = 0.0833333f;
        }
        area.m_lifetime -= dt;
        if (area.m_lifetime <= 0.0f) {
            area.m_owner = nullptr;
            area.m_lifetime = 0.0f;
            area.m_cooldown = 0.0f;
        }
        ++m_activeCount;  // an area freed this frame still counts until the next update
    }
    return vor::TASK_RUNNING;
}

// Joining a live area of the same owner does not renew its lifetime; such an area ends on time
// however often it is hit.
int32_t TEffectReqManager::ClaimArea(const CEffectArea& request) {
    int32_t result = -1;
    for (int32_t i = 0; i < EFFECT_AREAS; ++i) {
        const CEffectReqArea& area = m_areas[i];
        if (area.m_owner == nullptr) {
            if (result < 0) result = i;
            continue;
        }
        const float dx = request.m_position[0] - area.m_position[0];
        const float dy = request.m_position[1] - area.m_position[1];
        const float dz = request.m_position[2] - area.m_position[2];
        // The first area that holds the position decides, even when a later
        // one belongs to the same owner.
        if (dx * dx + dy * dy + dz * dz < area.m_radiusSquared) return area.m_owner == request.m_owner ? i : -1;
    }
    if (result < 0) return -1;
    // Crowding factor from the areas alive before this claim: 10 or fewer give 0, 40 or more give
    // 1. With 25, t is 0.5, so the lifetime is 2.75 seconds and the scale 0.55; the squared radius
    // is blended, giving 45450, a radius of about 213.
    const float t = std::clamp(static_cast<float>(m_activeCount - 10) / 30.0f, 0.0f, 1.0f);
    CEffectReqArea& area = m_areas[result];
    std::copy(request.m_position, request.m_position + 4, area.m_position);
    area.m_owner = request.m_owner;
    area.m_lifetime = Lerp(0.5f, 5.0f, t);
    area.m_radiusSquared = Lerp(30.0f * 30.0f, 300.0f * 300.0f, t);
    area.m_effectScale = Lerp(0.8f, 0.3f, t);
    ++m_activeCount;
    return result;
}

CEffectReqCtrl::CEffectReqCtrl(const void* owner, const float position[4]) {
    m_owner = owner;
    std::copy(position, position + 4, m_position);
    m_areaIndex = s_manager != nullptr ? s_manager->ClaimArea(*this) : -1;
}

void GetEffectAreaMatrix(const CEffectReqCtrl& request, float matrix[16]) {
    const float scale = request.IsValid() && s_manager != nullptr
                            ? s_manager->GetArea(request.GetAreaIndex()).m_effectScale
                            : 1.0f;
    std::fill(matrix, matrix + 16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = scale;
    matrix[15] = 1.0f;
}

bool AllowEffect(const CEffectReqCtrl& request, int32_t) {
    if (!request.IsValid() || s_manager == nullptr) return false;
    CEffectReqArea& area = s_manager->GetArea(request.GetAreaIndex());
    if (area.m_cooldown > 0.0f) return false;
    ++area.m_requestCount;
    return true;
}
