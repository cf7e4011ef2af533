/*
 * Keeps an enemy's fighting state, with its health held in the spawn record of its entity rather
 * than here. The health methods fetch that record at each call, so they cope with an entity that
 * has none. ApplyDamage is the one place that limits a loss, by the phase of the controller; it
 * ends in AddHp or SetHpRate, which write the record unclamped.
 */
#include "TAcrEnemyState.h"

#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"

namespace {

constexpr uint32_t kPartLegs = 0x8;
constexpr uint32_t kKindNoPartBreak = 16;
constexpr uint32_t kEnemyKindArmoured = 0x8000;

}  // namespace

int32_t TAcrEnemyState::Update() {
    TickHitStop(vor::GetFrameTime());
    if (IsOnGround()) ResetLightHitCount();
    UpdateTimeScale();
    return vor::TASK_RUNNING;
}

// Two light hits are enough for the change. The count starts again only when a kind was replaced,
// so other hits leave it standing.
void TAcrEnemyState::AdjustDamageKind(CDamageInfo* hit) {
    if (hit == nullptr || m_lightHitCount <= 1 || !hit->IsHeavyKindStrict()) return;
    TAcrEntity* entity = GetEntity();
    const bool boss = entity != nullptr && entity->IsChara() && static_cast<TAcrCoreChara*>(entity)->IsBoss();
    hit->SetKind(boss ? 41 : 3);
    ResetLightHitCount();
}

EnemySpawnRecord* TAcrEnemyState::GetSpawnRecord() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? static_cast<EnemySpawnRecord*>(entity->GetSpawnRecord()) : nullptr;
}

float TAcrEnemyState::GetSpawnRate() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr && record->m_param != nullptr ? record->m_param->m_rate : 1.0f;
}

int32_t TAcrEnemyState::GetSpawnGroup() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr ? record->m_spawnNumber : 0;
}

void TAcrEnemyState::SetMaxHpAndHp(float value) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_maxHp = record->m_hp = value;
}

float TAcrEnemyState::GetMaxHp() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr ? record->m_maxHp : 1.0f;
}

float TAcrEnemyState::AddHp(float delta) {
    EnemySpawnRecord* record = GetSpawnRecord();
    if (record == nullptr) return delta;
    record->m_hp += delta;
    return record->m_hp;
}

void TAcrEnemyState::SetHp(float value) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_hp = value;
}

float TAcrEnemyState::GetHpRate() {
    const EnemySpawnRecord* record = GetSpawnRecord();
    if (record == nullptr || record->m_maxHp == 0.0f) return 0.0f;
    return record->m_hp / record->m_maxHp;
}

void TAcrEnemyState::SetHpRate(float rate) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_hp = rate * record->m_maxHp;
}

float TAcrEnemyState::ApplyDamage(float amount, bool* refused) {
    const EnemySpawnRecord* record = GetSpawnRecord();
    TAcrCtrl* ctrl = GetCtrl();
    if (record == nullptr || record->m_bossMark == 0 || ctrl == nullptr) return AddHp(-amount);
    const int32_t kind = GetKindId();
    // In their last phase kinds 19 to 21 skip the floor, so the damage can take them below it.
    if (kind >= 19 && kind <= 21 && ctrl->IsLastPhase()) return AddHp(-amount);
    const int32_t phase = ctrl->GetPhaseIndex();
    // The phase indexes a table of four rows, so it must be checked before the threshold is read.
    if (phase < 0 || phase >= 4) return AddHp(-amount);
    const float threshold = record->m_param != nullptr ? record->m_param->m_phases[phase][0] : 0.0f;
    // A missing or negative threshold gives a floor of 0, where HP stops at exactly 0 and the hit
    // is not refused.
    const float floor = threshold > 0.0f ? threshold : 0.0f;
    const float max = GetMaxHp();
    // With maximum 1000, HP 600, damage 200 and floor 0.5, the rate would be 0.4, so HP becomes
    // 500 and the hit is marked refused. A maximum of 0 skips the division and takes plain damage.
    if (max != 0.0f && GetHpRate() - amount / max < floor) {
        SetHpRate(floor);
        if (floor > 0.0f && refused != nullptr) *refused = true;
        return GetHp();
    }
    return AddHp(-amount);
}

bool TAcrEnemyState::IsPartSlotBroken(int32_t n) const {
    // The range test also keeps the shift below the 32 bits of the word.
    return n >= 0 && n < 32 && ((m_brokenParts >> n) & 1u) != 0;
}

bool TAcrEnemyState::IsLegBroken() const {
    return CheckFlag(23) || (m_brokenParts & kPartLegs) != 0;
}

float TAcrEnemyState::GetPartBreakRate() const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return 1.0f;
    // Tested before the armoured flag, so a kind with both flags gets 0.
    if (HasKindFlag(kKindNoPartBreak)) return 0.0f;
    return HasKindFlag(kEnemyKindArmoured) ? 3.0f : 1.0f;
}

float TAcrEnemyState::GetDamageRate(int32_t i) const {
    static const VariableHandle mission("$mission");
    static const VariableHandle condition("$mission_condition");
    if (mission.Get() != 0) {
        if (condition.Get() == 13) return i == 0 ? TAcrState::GetDamageRate(i) : 0.0f;
        if (condition.Get() == 14) return i == 1 ? TAcrState::GetDamageRate(i) : 0.0f;
    }
    return TAcrState::GetDamageRate(i);
}
