#include "PersonTargetSelect.h"

#include <algorithm>
#include <cmath>

#include "EntityKinds.h"
#include "TAcrEntity.h"
#include "TActor.h"

bool CPersonTargetSelect::Visit(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    if (m_chooser == nullptr || entity == nullptr || !entity->IsEnemy() || !entity->IsChara()) return false;
    auto* enemy = static_cast<TAcrCoreChara*>(entity);
    const int32_t kind = enemy->GetKindId();
    if (enemy->IsDead() || enemy->GetSpawnRecord() == nullptr || (kind >= 93 && kind <= 96)) return false;
    float aim[3], own[3] = {};
    enemy->GetAimPoint(aim);
    m_chooser->GetWorldPosition(own);
    const float dx = aim[0] - own[0], dz = aim[2] - own[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    const float bonus = d < m_nearRange && actor->IsInView() ? 0.1f : 0.0f;
    const float range = m_chooser->GetSearchRange();
    float cosine = 0.5f, distance = range, height = 10000.0f;
    const bool inCone = m_chooser->IsInFrontCone(aim, &cosine, &distance, &height);
    // Outside the cone only a near one in view counts; inside it, the line
    // of sight decides unless it is near and in view.
    const bool nearInView = bonus > 0.0f;
    if (!inCone && !nearInView) return false;
    float score = (1.0f - distance / range) * cosine + bonus;
    if (enemy->IsBoss()) score += 0.3f;
    m_pending.push_back(Pending{enemy, score, !nearInView});
    return false;
}

bool CPersonTargetSelect::WouldInsert(float score) const {
    if (m_count < CANDIDATE_SLOTS) return true;
    for (int32_t i = 0; i < m_count; ++i)
        if (score > m_slots[i].m_score) return true;
    return false;
}

void CPersonTargetSelect::Resolve() const {
    if (m_pending.empty()) return;
    bool ordered = true;
    for (const Pending& p : m_pending) ordered = ordered && !std::isnan(p.m_score);
    for (int32_t i = 0; i < m_count; ++i) ordered = ordered && !std::isnan(m_slots[i].m_score);
    if (ordered) {
        // Insert keeps the best scores, an equal one after those before it:
        // the best first, ties in visit order, is the same five, and once
        // one cannot enter, none after it can.
        std::stable_sort(m_pending.begin(), m_pending.end(),
                         [](const Pending& a, const Pending& b) { return a.m_score > b.m_score; });
        for (const Pending& p : m_pending) {
            if (!WouldInsert(p.m_score)) break;
            if (p.m_needsLine && !m_chooser->HasClearLine(p.m_enemy)) continue;
            Insert(p.m_enemy, p.m_score);
        }
    } else {
        // A score that does not compare: each in visit order.
        for (const Pending& p : m_pending) {
            if (!WouldInsert(p.m_score)) continue;
            if (p.m_needsLine && !m_chooser->HasClearLine(p.m_enemy)) continue;
            Insert(p.m_enemy, p.m_score);
        }
    }
    m_pending.clear();
}

void CPersonTargetSelect::Insert(TAcrEntity* entity, float score) const {
    for (int32_t i = 0; i < CANDIDATE_SLOTS; ++i) {
        if (i < m_count && !(score > m_slots[i].m_score)) continue;
        for (int32_t j = CANDIDATE_SLOTS - 1; j > i; --j) m_slots[j] = m_slots[j - 1];
        m_slots[i].m_entity = entity;
        m_slots[i].m_score = score;
        m_count = std::min(m_count + 1, static_cast<int32_t>(CANDIDATE_SLOTS));
        return;
    }
}

TAcrEntity* CPersonTargetSelect::GetCandidate(int32_t i) const {
    Resolve();
    if (m_count == 0) return nullptr;
    return m_slots[((i % m_count) + m_count) % m_count].m_entity;
}

float CPersonTargetSelect::GetScore(int32_t i) const {
    Resolve();
    if (m_count == 0) return 0.0f;
    return m_slots[((i % m_count) + m_count) % m_count].m_score;
}
