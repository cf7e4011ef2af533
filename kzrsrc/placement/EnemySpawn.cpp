#include "EnemySpawn.h"

void EnemySpawnRecord::OnDeath() {
    if (m_state == SPAWN_FREE) return;
    m_state = SPAWN_DIED;
}

float EnemySpawnRecord::GetBossHealthRatio() const {
    // State 1: the slot's enemy is in play.
    if (!m_bossMark || m_state != 1 || m_maxHp <= 0.0f) return 0.0f;
    const float ratio = m_hp / m_maxHp;
    return ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
}
