/*
 * Implements the shared arithmetic and bookkeeping of an actor's state: packed flags, time scale,
 * health and berserk ratios, death, and attack and damage rates. Most results are built from
 * virtual calls, so a subclass that replaces AddHp or an emotion factor changes them without
 * touching this code. Update stores the time scale, which GetTimeScale then answers until the next
 * update. The free functions at the end take another route, through the actor's strategy, and fall
 * back to 1.0, false or no action when there is none.
 */
#include "TAcrState.h"

#include "AcnManager.h"
#include "DamageInfo.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrStrategy.h"

TAcrState::TAcrState(TActor* actor) : TAcrCore(actor) {}

TAcrState::~TAcrState() = default;

int32_t TAcrState::Update() {
    UpdateTimeScale();
    return vor::TASK_RUNNING;
}

bool TAcrState::CheckFlag(int32_t id) const {
    if (id < 0 || id >= STATE_FLAG_COUNT) return false;
    // Flag 13, for example, is byte 1 (13 >> 3), bit 5 (13 & 7), mask 0x20.
    return (m_stateFlags[id >> 3] & (1u << (id & 7))) != 0;
}

void TAcrState::SetFlag(int32_t id, bool raise) {
    if (id < 0 || id >= STATE_FLAG_COUNT) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (id & 7));
    uint8_t& byte = m_stateFlags[id >> 3];
    byte = static_cast<uint8_t>(raise ? (byte | bit) : (byte & ~bit));
}

void TAcrState::SetAirborne() {
    if (CheckFlag(STATE_FLAG_AIRBORNE)) return;
    // The hook runs before the flag is raised, so code inside it still reads the actor as not
    // airborne. Repeated calls stop above until the flag is lowered.
    OnTakeOff();
    SetFlag(STATE_FLAG_AIRBORNE, true);
}

void TAcrState::SetTransforming(bool on) {
    SetStatusBit(STATUS_TRANSFORMING, on);
    if (on) {
        SetInputLock(INPUT_LOCK_TRANSFORM);
        RefreshInputLock();
    } else {
        ClearInputLock(INPUT_LOCK_TRANSFORM);
    }
}

bool TAcrState::IsTransforming() const {
    if (IsEmotionLocked() && GetKindId() == 5) return true;
    return (m_statusBits & STATUS_TRANSFORMING) != 0;
}

bool TAcrState::IsTwinFlagMatch() {
    const bool twin = CheckFlag(STATE_FLAG_TWIN_ACTIVE);
    // True when exactly one of the two holds: flag 13 or final drive.
    return IsActorFinalDrive(this) ? !twin : twin;
}

void TAcrState::BlendHitStopByWeaponGauge(const CHitStopData& a, const CHitStopData& b) {
    WeaponSlot* slot = GetWeaponSlot(GetWeaponSlotIndex(18));
    if (slot == nullptr) return;
    const float gauge = CWeaponSlotRef(slot).GetGauge();
    if (gauge < 0.4f) return;
    // Maps gauge 0.4..1.0 to 0..1: a gauge of 0.7 gives 0.5, so scales 0.2 and 0.6 blend to 0.4.
    const float t = (gauge - 0.4f) / 0.6f;
    m_hitStop.Set(a.GetScale() + (b.GetScale() - a.GetScale()) * t,
                  a.GetRemaining() + (b.GetRemaining() - a.GetRemaining()) * t);
}

// The model's playback speed is not a factor here: the motion line sets it
// from this very scale every frame, so reading it back would compound each
// frame's hit stop into the next and never recover.
float TAcrState::UpdateTimeScale() {
    return StoreTimeScale(m_hitStop.GetScale() * m_actionSpeedRate * m_motionRate);
}

float TAcrState::AddHpRate(float delta) {
    const float max = GetMaxHp();
    // AddHp returns the new HP, so a delta of 0 just reads the ratio, as GetHpRate does. With max
    // 200 and HP 120, a delta of -0.25 takes 50 and returns 70 / 200 = 0.35. The maximum must not
    // be zero.
    return AddHp(delta * max) / max;
}

float TAcrState::AddBerserkRate(float delta) {
    const float max = GetMaxBerserk();
    return AddBerserk(delta * max) / max;
}

bool TAcrState::CheckDeath(CDamageInfo* hit) {
    // A hit whose source is flagged never kills.
    if (hit != nullptr && (hit->GetFlags() & DAMAGE_SOURCE_FLAG) != 0) return false;
    if (GetHp() > 0.0f) return false;
    Die(hit, false);
    return true;
}

bool TAcrState::Die(CDamageInfo*, bool) {
    TAcrEntity* entity = GetEntity();
    const bool result = entity != nullptr && entity->Disappear();
    // The actor counts as dead even without an entity or when Disappear fails; the result reports
    // only Disappear. IsDead is not yet raised by this call while Disappear runs.
    SetDead(true);
    return result;
}

float TAcrState::GetAttackRate(const CDamageInfo*) const {
    // The handle is built once, on the first call, and shared by all states; the value is read
    // anew each call.
    static const VariableHandle difficulty("$difficulty");
    int32_t d = difficulty.Get();
    // The variable holds 0..4; anything else reads the nearest difficulty.
    if (d < 0) d = 0;
    if (d >= STATE_RATE_COUNT) d = STATE_RATE_COUNT - 1;
    return ApplyEmotionFactor2(1.0f) * m_difficultyRates[d];
}

float TAcrState::GetDamageTakenRate(const CDamageInfo*) const {
    float v = 1.0f;
    ApplyRingModifier1(&v);
    v = ApplyEmotionFactor9(v);
    v = v * GetGroupRateB();
    // The running rate is both argument and factor: 0.8 with an answer of 0.5 gives 0.4.
    return GetStateDamageTakenRate(v) * v;
}

float TAcrState::ApplyDamage(float amount, bool*) {
    return AddHp(-amount);
}

float TAcrState::WeighDamageComponents(const CDamageInfo* hit) const {
    if (hit == nullptr) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < 4; ++i) sum += GetDamageRate(i) * hit->GetDamageValue(i);
    // Rate 4 scales the whole sum, not a fifth component: values 10, 20, 0, 0 at rates 1, 0.5, 1,
    // 1 give 20, and a special rate of 1.5 makes it 30.
    if (hit->IsSpecialHit()) sum *= GetDamageRate(4);
    return sum;
}

bool TAcrState::HasKindFlag(uint32_t mask) const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return false;
    return CheckKindFlag(data->GetKindFlags(), mask);
}

namespace {

// Gathers the null checks, so the questions below accept a null component.
TAcrStrategy* ActorStrategy(const TAcrCore* component) {
    return component != nullptr ? component->GetStrategy() : nullptr;
}

}  // namespace

float GetActorTimeScale(const TAcrCore* component) {
    TAcrStrategy* strategy = ActorStrategy(component);
    return strategy != nullptr ? strategy->GetTimeScale() : 1.0f;
}

float GetActorAttackRate(const TAcrCore* component, const CDamageInfo* hit) {
    TAcrStrategy* strategy = ActorStrategy(component);
    return strategy != nullptr ? strategy->GetAttackRate(hit) : 1.0f;
}

float GetActorEmotionFactor4(const TAcrCore* component) {
    TAcrStrategy* strategy = ActorStrategy(component);
    return strategy != nullptr ? strategy->GetEmotionFactor4() : 1.0f;
}

bool IsActorWpnLvFinal(const TAcrCore* state) {
    TAcrStrategy* strategy = ActorStrategy(state);
    return strategy != nullptr && strategy->IsWpnLvFinal();
}

bool IsActorFinalDrive(const TAcrCore* state) {
    TAcrStrategy* strategy = ActorStrategy(state);
    return strategy != nullptr && strategy->IsFinalDrive();
}

bool IsActorBerserk(const TAcrCore* state) {
    TAcrStrategy* strategy = ActorStrategy(state);
    return strategy != nullptr && strategy->IsBerserk();
}

void MakeActorBerserk(const TAcrCore* component) {
    if (TAcrStrategy* strategy = ActorStrategy(component)) strategy->MakeBerserk();
}

bool IsActorInBerserkMode(const TAcrCore* component) {
    TAcrEntity* entity = component != nullptr ? component->GetEntity() : nullptr;
    // The entity's lock is tested first and overrides whatever the strategy would answer.
    if (entity == nullptr || entity->IsBerserkModeLocked()) return false;
    return IsActorBerserk(component);
}
