#include "EnemySpawn.h"

#include <cstring>

#include "PlacementState.h"

void EnemySpawnRecord::Clear() {
    std::memset(m_name, 0, sizeof m_name);
    m_bossMark = m_engaged = m_held = m_targeted = m_spare = 0;
    m_state = SPAWN_FREE;
    m_spawnNumber = m_groupKey = m_value = m_number = -1;
    m_actorIndex = m_reserved = 0;
    m_maxHp = m_hp = 1.0f;
    m_yaw = 0.0f;
    for (int32_t& point : m_qtkPoints) point = -1;
    m_position[0] = m_position[1] = m_position[2] = 0.0f;
    m_param = nullptr;
}

void EnemySpawnRecord::ToSaved(EnemySavedRecord& out) const {
    std::memset(&out, 0, sizeof out);
    out.m_isBoss = m_bossMark != 0 ? 1 : 0;
    std::memcpy(out.m_name, m_name, sizeof out.m_name);
    out.m_name[sizeof out.m_name - 1] = '\0';
    out.m_state = static_cast<int32_t>(m_state);
    out.m_enemyId = m_spawnNumber;
    out.m_groupId = m_groupKey;
    out.m_aiValue = m_value;
    out.m_number = m_number;
    out.m_actorIndex = m_actorIndex;
    out.m_reserved = m_reserved;
    out.m_maxHealth = m_maxHp;
    out.m_health = m_hp;
    std::memcpy(out.m_position, m_position, sizeof out.m_position);
    out.m_yaw = m_yaw;
    out.m_secondFlag = m_held != 0 ? 1 : 0;
}

void EnemySpawnRecord::FromSaved(const EnemySavedRecord& in) {
    m_bossMark = in.m_isBoss != 0 ? 1 : 0;
    // The block is save data: the name may come without its end.
    std::memcpy(m_name, in.m_name, sizeof m_name);
    m_name[sizeof m_name - 1] = '\0';
    // A state no slot can be in comes back free.
    m_state = in.m_state >= 0 && in.m_state <= 3 ? static_cast<uint32_t>(in.m_state) : SPAWN_FREE;
    m_spawnNumber = in.m_enemyId;
    m_groupKey = in.m_groupId;
    m_value = in.m_aiValue;
    m_number = in.m_number;
    m_actorIndex = in.m_actorIndex;
    m_reserved = in.m_reserved;
    m_maxHp = in.m_maxHealth;
    m_hp = in.m_health;
    std::memcpy(m_position, in.m_position, sizeof m_position);
    m_yaw = in.m_yaw;
    m_held = in.m_secondFlag != 0 ? 1 : 0;
    m_targeted = 0;
}

void EnemySpawnRecord::OnDeath() {
    if (m_state == SPAWN_FREE) return;
    m_state = SPAWN_DIED;
}
