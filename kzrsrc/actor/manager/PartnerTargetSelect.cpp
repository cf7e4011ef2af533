/*
 * Picks an enemy for the partner by visiting the manager's actors. Run clears the last result,
 * then Visit filters each actor and keeps the best so far in m_chosen and m_best.
 */
#include "PartnerTargetSelect.h"

#include "EntityKinds.h"
#include "TAcrManager.h"
#include "TActor.h"

bool CPartnerTargetSelect::Run() {
    m_chosen = nullptr;
    m_best = FLT_MAX;
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr && manager->SelectActor(*this);
}

bool CPartnerTargetSelect::Visit(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsEnemy() || !entity->IsChara()) return false;
    auto* enemy = static_cast<TAcrCoreChara*>(entity);
    if (enemy->IsDead()) return false;
    // Tested before position and radius, so the present target is kept at any distance while it
    // lives.
    if (actor == m_preferred) {
        m_chosen = entity;
        return true;
    }
    float at[3];
    if (!enemy->GetWorldPosition(at)) return false;
    const TAcrEntity* leader = m_leader != nullptr ? m_leader->GetEntity() : nullptr;
    float from[3];
    if (leader == nullptr || !leader->IsChara() || !static_cast<const TAcrCoreChara*>(leader)->GetWorldPosition(from))
        return false;
    const float lx = at[0] - from[0], lz = at[2] - from[2];
    // Squares are compared to save the root: with radius 500, an offset of 300 and 400 gives
    // 250000 and still counts as inside.
    if (lx * lx + lz * lz > m_radiusSquared) return false;
    const TAcrEntity* partner = m_partner != nullptr ? m_partner->GetEntity() : nullptr;
    if (partner == nullptr) return false;
    float aim[3];
    partner->GetAimPoint(aim);
    const float px = at[0] - aim[0], pz = at[2] - aim[2];
    const float d = px * px + pz * pz;
    // On equal distances the enemy visited first stays.
    if (d < m_best) {
        m_best = d;
        m_chosen = entity;
    }
    return false;
}
