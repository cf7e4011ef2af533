#include "EnemySpawn.h"

void EnemySpawnRecord::OnDeath() {
    if (m_state == SPAWN_FREE) return;
    m_state = SPAWN_DIED;
}
