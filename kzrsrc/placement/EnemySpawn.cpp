/*
 * Follows one enemy record through its life: it is cleared, filled for a living enemy, written to
 * and read back from save data, marked when its actor goes, and asked for its drops and boss bar
 * fill. Both factories start from the same cleared living record and leave m_param null, so the
 * drop rolls yield nothing until a parameter record is attached. The rolls combine that record
 * with the rings of the current player status and draw from rand(), so an added or dropped draw
 * shifts the results of later ones.
 */
#include "EnemySpawn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GameControl.h"
#include "PlacementState.h"
#include "ScriptVariables.h"
#include "win32/Win32Crt.h"

void EnemySpawnRecord::Clear() {
    std::memset(m_name, 0, sizeof m_name);
    m_bossMark = m_engaged = m_killCounted = m_targeted = m_respawned = 0;
    m_state = SPAWN_FREE;
    m_spawnNumber = m_groupKey = m_value = m_number = -1;
    m_actorIndex = m_reserved = 0;
    // Health 1 of 1 rather than 0, so the maximum is a usable divisor before real health is set.
    m_maxHp = m_hp = 1.0f;
    m_yaw = 0.0f;
    for (int32_t& point : m_qtkPoints) point = -1;
    m_position[0] = m_position[1] = m_position[2] = 0.0f;
    m_param = nullptr;
}

void EnemySpawnRecord::ToSaved(EnemySavedRecord& out) const {
    // Zeroing first keeps leftover memory out of the save in whatever the lines below do not fill.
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
    out.m_secondFlag = m_killCounted != 0 ? 1 : 0;
}

void EnemySpawnRecord::FromSaved(const EnemySavedRecord& in) {
    m_bossMark = in.m_isBoss != 0 ? 1 : 0;
    // The block is save data: the name may come without its end.
    std::memcpy(m_name, in.m_name, sizeof m_name);
    // Later readers treat the name as a C string, so the last byte is forced to zero even if that
    // cuts a character.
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
    m_killCounted = in.m_secondFlag != 0 ? 1 : 0;
    m_targeted = 0;
}

namespace {

// A cleared record of a living enemy of this name and id, at full piece scale.
EnemySpawnRecord LivingRecord(const char* name, int32_t enemyId) {
    EnemySpawnRecord record;
    record.Clear();
    // Clear leaves the scale alone, so without this line the new local record would carry an
    // indeterminate value.
    record.m_pieceScale = 1.0f;
    // A name longer than 63 characters is cut and still ended; a null one stays empty from Clear.
    if (name != nullptr) std::snprintf(record.m_name, sizeof record.m_name, "%s", name);
    record.m_state = SPAWN_ALIVE;
    record.m_spawnNumber = enemyId;
    return record;
}

}  // namespace

EnemySpawnRecord EnemySpawnRecord::FromPlacement(const char* name, int32_t enemyId, int32_t groupId, int32_t aiValue,
                                                 int32_t number, float yaw, const float position[3]) {
    EnemySpawnRecord record = LivingRecord(name, enemyId);
    record.m_groupKey = groupId;
    record.m_value = aiValue;
    record.m_number = number;
    record.m_yaw = yaw;
    if (position != nullptr) std::memcpy(record.m_position, position, sizeof record.m_position);
    return record;
}

EnemySpawnRecord EnemySpawnRecord::ForGroupMember(const char* name, int32_t enemyId, int32_t index) {
    EnemySpawnRecord record = LivingRecord(name, enemyId);
    record.m_number = index;
    // Members made at once share one name, so the index also selects which actor of that name the
    // record drives.
    record.m_actorIndex = index;
    return record;
}

namespace {

enum : int32_t {
    RING_CELLS = 14,
    RING_MORE_ITEMS = 7,
    RING_MORE_ORBS = 9,
    RING_ORB_CHANCE = 10,
    ORB_ITEM_KIND = 15,
};

bool HasRing(int32_t ring) {
    const CPlayerStatusRef member(CGameControl::GetPlayerStatus());
    for (int32_t i = 0; i < RING_CELLS; ++i)
        if (member.GetRingNo(i) == ring) return true;
    return false;
}

}  // namespace

// Each valid pair makes its own draw, and a later pair is reached only if the earlier ones lose.
// With chances 30 and 50 the second wins 0.7 x 0.5 = 35 % of the time; doubled to 60 and 100 it
// wins the remaining 40 %.
int32_t EnemySpawnRecord::RollItemDrop() const {
    if (m_param == nullptr) return 0;
    const bool doubled = HasRing(RING_MORE_ITEMS);
    for (const EnemyParamRecord::ItemDrop& pair : m_param->m_itemDrops) {
        if (pair.m_itemKind < 1 || pair.m_itemKind > 19) continue;
        const int32_t r = platform::win32::rand() % 100;
        const int64_t percent = doubled ? int64_t(pair.m_percent) * 2 : pair.m_percent;
        if (r < percent) return pair.m_itemKind;
    }
    return 0;
}

bool EnemySpawnRecord::RollOrbDrop(int32_t* kind, int32_t* amount) const {
    *kind = 0;
    *amount = 0;
    if (m_param == nullptr) return false;
    const float more = HasRing(RING_MORE_ORBS) ? 1.1f : 1.0f;
    const bool likelier = HasRing(RING_ORB_CHANCE);
    static const VariableHandle difficulty("$difficulty");
    const int32_t level = difficulty.Get();
    const int32_t r = platform::win32::rand() % 100;
    // A difficulty outside 0 to 4 gives no chance here but still goes on to the points tiers.
    int64_t chance = level >= 0 && level < 5 ? m_param->m_orbChances[level] : 0;
    if (likelier) chance *= 2;
    if (r < chance) {
        *kind = ORB_ITEM_KIND;
        return true;
    }
    const int32_t points = static_cast<int32_t>(CGameControl::GetPoints());
    // Table order decides, so higher thresholds must come first to matter. With 500 points and
    // thresholds 1000, 300, 0 the second tier is taken; its amount 15 becomes 16 with the ring,
    // the fraction being dropped.
    for (const EnemyParamRecord::OrbTier& tier : m_param->m_orbTiers) {
        if (points < tier.m_threshold) continue;
        *kind = tier.m_itemKind;
        // The table refuses amounts below 0; the ring's tenth more stays an int32.
        *amount = static_cast<int32_t>(std::min(static_cast<float>(tier.m_amount) * more, 2147483520.0f));
        return *kind != 0;
    }
    return false;
}

// A free slot must stay free, or a late removal would make an empty slot look used.
void EnemySpawnRecord::OnRemoved() {
    if (m_state != SPAWN_FREE) m_state = SPAWN_RELEASED;
}

float EnemySpawnRecord::GetBossHealthRatio() const {
    // The maximum is tested before the division, so a zero one gives an empty bar. Otherwise 150
    // of 200 gives 0.75.
    if (!m_bossMark || m_state != SPAWN_ALIVE || m_maxHp <= 0.0f) return 0.0f;
    const float ratio = m_hp / m_maxHp;
    return ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
}
