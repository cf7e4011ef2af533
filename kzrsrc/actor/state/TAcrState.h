#pragma once
// The state component: what an actor is at this moment. Its 39 state flags,
// status bits, hit stop, time scale, damage and difficulty rates and death
// clock, and the status operations through which the rest of the game asks
// any actor about its condition. Every operation answers neutrally here
// (nothing, false, none, 0, or 1.0 for rates); the character, enemy and
// player states replace what applies to them. The virtual operations keep
// one fixed order, grouped as below.
#include <atomic>
#include <cstdint>

#include "HitStop.h"
#include "TAcrCore.h"

class CAcnLine;
class CAcnProc;
class CDamageInfo;
class CHash;
class TAcrCoreChara;
class TAcrEnemyState;
class TAcrPlayerState;
struct AcnActionRecord;
struct AcnRunContext;
struct PlayerStatus;
struct WeaponSlot;

enum : int32_t {
    STATE_FLAG_COUNT = 39,
    STATE_RATE_COUNT = 5,  // damage components 0..3 and the special-hit rate; difficulties 0..4
};

// The state flags by number; the ones other components raise or read.
enum : int32_t {
    STATE_FLAG_AIRBORNE = 0,
    STATE_FLAG_HOP_ACTIVE = 4,
    STATE_FLAG_NO_BERSERK_LOCK = 7,
    STATE_FLAG_AIR_FLOAT = 8,
    STATE_FLAG_SOUND_MUTED = 9,
    STATE_FLAG_STATE139 = 11,
    STATE_FLAG_ATTACK_WINDOW = 12,
    STATE_FLAG_TWIN_ACTIVE = 13,
    STATE_FLAG_WAITING_EVENT = 17,
    STATE_FLAG_COUNTER_READY = 21,
    STATE_FLAG_STATE288 = 26,
    STATE_FLAG_STATE308_PENDING = 36,
    STATE_FLAG_ALT_GRAVITY = 38,
};

// Status bits 0..5; bits 6 and 7 are not the state's.
enum : uint8_t {
    STATUS_DEAD = 0x01,
    STATUS_LOCK_ON_HOLD = 0x02,
    STATUS_PARTNER_COMMAND = 0x04,
    STATUS_GUARD_HELD = 0x08,
    STATUS_TURN_LOCK = 0x10,
    STATUS_TRANSFORMING = 0x20,
    STATUS_STATE_BITS = 0x3f,
};

// The input-lock bit that a transformation holds.
constexpr uint64_t INPUT_LOCK_TRANSFORM = 16;

class TAcrState : public TAcrCore {
public:
    explicit TAcrState(TActor* actor);
    ~TAcrState() override;

    // A plain state recomputes its time scale and runs on.
    int32_t Update() override;

    // Pending actions, armour and carried objects.
    virtual void HoldPendingActions() {}
    virtual void ReleasePendingActions() {}
    virtual bool IsHoldingPendingActions() const { return false; }
    virtual void KeepPendingActions() {}
    virtual void DropPendingActions() {}
    virtual bool IsKeepingPendingActions() const { return false; }
    virtual void AdjustDamageKind(CDamageInfo*) {}
    virtual void CountLightHit() {}
    virtual void ResetLightHitCount() {}
    virtual void BreakArmor() {}
    virtual void ApplyArmor(CDamageInfo*) {}
    virtual void SetStateArmor(bool) {}
    virtual bool HasArmor(const CDamageInfo*) const { return false; }
    virtual bool HasStateArmor() const { return false; }
    virtual void CreateArmorGauge() {}
    virtual void SetCarriedHits(int32_t) {}
    virtual int32_t GetCarriedHits() const { return 0; }
    // The carried object is an attack shape of the actor's attack table.
    virtual void CarryObject(const void*) {}
    virtual const void* GetCarriedObject() const { return nullptr; }
    virtual int32_t UseCarriedHit() { return 0; }
    virtual void DropCarriedObject() {}
    virtual bool IsCarriedObject(const void*) const { return false; }

    // Damage source, attacker, target groups.
    virtual void SetDamageSourceChara(TAcrCoreChara*) {}
    virtual TAcrCoreChara* GetDamageSourceChara() const { return nullptr; }
    virtual void SetDamageSourcePoint(const float[3]) {}
    virtual void GetDamageSourcePosition(float out[4]) const { out[0] = out[1] = out[2] = out[3] = 0.0f; }
    virtual bool HasDamageSource() const { return false; }
    virtual void StartAirFloat() {}
    virtual void SetLastAttacker(TAcrCoreChara*) {}
    virtual TAcrCoreChara* GetLastAttacker() const { return nullptr; }
    virtual void EnableTargetGroupOverride(bool) {}
    virtual bool IsTargetGroupOverridden() const { return false; }
    virtual void SetTargetGroupOverride(int32_t) {}
    // The target groups of the actor's attacks.
    virtual int32_t GetTargetGroups(int32_t groups) const { return groups; }
    virtual void ZeroDamageTakenRate() {}
    virtual void ResetDamageTakenRate() {}

    // Player status, input lock, points.
    virtual void BindPlayerStatus(PlayerStatus*) {}
    virtual PlayerStatus* GetPlayerStatus() const { return nullptr; }
    virtual float GetSpawnRate() const { return 1.0f; }
    virtual void SetPushable(bool) {}
    virtual bool IsPushable() const { return false; }
    virtual void SetInputLock(uint64_t) {}
    virtual void ClearInputLock(uint64_t) {}
    virtual bool HasInputLock(uint64_t) const { return false; }
    virtual void RefreshInputLock() {}
    virtual bool IsInputFree() const { return true; }
    virtual bool ConsumeStaggerCount() { return false; }
    virtual bool IsStaggerCountOut() const { return false; }
    virtual void AddScore(float) {}
    virtual void OnHitGivenScore(const CDamageInfo*) {}
    virtual void OnFinishKind3() {}
    virtual void OnFinishKind4() {}
    virtual void OnFinishKind5() {}
    virtual void OnDamagedScore() {}
    virtual void OnKilledScore() {}
    virtual bool HasEcstasyLevel(int32_t) const { return false; }
    virtual void PaySkill(int32_t) {}
    virtual bool IsHpAbove(float) { return false; }
    virtual void DamageNonLethal(float) {}
    virtual void ClearEcstasy() {}
    // Every action start, before the action's speed rate is handed over.
    virtual void OnActionStart(AcnRunContext*) {}
    virtual void SwapWeapon() {}

    // Action marks and weapons.
    virtual void SetActionMark(int32_t) {}
    virtual void ClearActionMarks() {}
    virtual void ClearActionMark(int32_t) {}
    virtual bool HasActionMark(int32_t) const { return false; }
    virtual bool CanGuardCancel() const { return false; }
    virtual void SetWeaponIndex(int32_t) {}
    virtual int32_t GetWeaponIndex() const { return 3; }
    virtual bool IsWeaponIndexChange(int32_t) const { return false; }
    virtual void ResetWeaponPair() {}
    virtual int32_t GetWeaponSlotIndex(int32_t) const { return 3; }
    virtual WeaponSlot* GetWeaponSlot(int32_t) const { return nullptr; }
    virtual void AddWeaponGauge(float) {}
    virtual float GetWeaponGauge() const { return 0.0f; }
    virtual void PlayWeaponSoundA() {}
    virtual void PlayWeaponSoundB() {}
    virtual void SetAttackBonus(float) {}
    virtual float GetAttackBonus() const { return 0.0f; }

    // Health and berserk gauge. A subclass supplies GetMaxHp and AddHp (and
    // GetMaxBerserk and AddBerserk); the rest follow from them.
    virtual void SetMaxHpAndHp(float) {}
    virtual float GetMaxHp() const { return 1.0f; }
    // Adds a signed amount; the new HP.
    virtual float AddHp(float) { return 0.0f; }
    virtual void SetHp(float value) { AddHp(value - GetHp()); }
    virtual float GetHp() { return AddHp(0.0f); }
    virtual void SetHpRate(float rate) { AddHpRate(rate - GetHpRate()); }
    virtual float GetHpRate() { return AddHpRate(0.0f); }
    virtual float AddHpRate(float delta);
    virtual float GetLostHpRate() { return 0.0f; }
    virtual float GetMaxBerserk() const { return 1.0f; }
    virtual float AddBerserk(float) { return 0.0f; }
    virtual void SetBerserk(float value) { AddBerserk(value - GetBerserk()); }
    virtual float GetBerserk() { return AddBerserk(0.0f); }
    virtual void SetBerserkRate(float rate) { AddBerserkRate(rate - GetBerserkRate()); }
    virtual float GetBerserkRate() { return AddBerserkRate(0.0f); }
    virtual float AddBerserkRate(float delta);
    virtual float GetPartBreakRate() const { return 1.0f; }
    virtual TAcrPlayerState* GetSelfIfPlayer() { return nullptr; }
    virtual TAcrEnemyState* GetSelfIfEnemy() { return nullptr; }
    virtual int32_t GetKindId() const { return 0; }
    virtual void SetHeldItem(int32_t) {}
    virtual int32_t GetHeldItem() const { return 0; }
    virtual int32_t GetSpawnGroup() const { return -1; }
    // Kills the actor when its HP is gone, unless the hit spares it (flag
    // bit 0); true when it died.
    virtual bool CheckDeath(CDamageInfo* hit);
    // The entity's end of life; instant asks for the shortest death.
    virtual bool Die(CDamageInfo* hit, bool instant);
    virtual void Revive() {}
    virtual void HoldDeathClock() {}
    virtual float GetAttackStatusRate() const { return 1.0f; }
    virtual float GetMoveStatusRate() const { return 1.0f; }
    virtual void SetInvincible(bool) {}
    virtual bool IsInvincible() const { return false; }
    virtual bool RefuseHit(const CDamageInfo*) { return false; }
    virtual void SetPlayerBit2(bool) {}
    virtual bool CanCounterSlow() const { return false; }
    virtual void SetPlayerBit3(bool) {}
    virtual bool IsPlayerBit3() const { return false; }

    // Emotions.
    virtual void SetEmotionNormal() {}
    virtual void SetEmotionAngry() {}
    virtual void SetEmotionBerserk() {}
    virtual bool IsEmotionNormal() const { return false; }
    virtual bool IsEmotionAngry() const { return false; }
    virtual bool IsEmotionBerserk() const { return false; }
    virtual bool IsEmotionLocked() const { return false; }
    virtual bool IsEmotionFree() const { return false; }
    virtual void ClearEmotionLock() {}
    virtual void RequestBerserkAction() {}
    virtual void SetDodgeBit(bool) {}
    virtual bool IsDodgeBit() const { return false; }
    // The emotion's ten factors, whatever the argument here.
    virtual float ApplyEmotionFactor0(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor1(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor2(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor3(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor4(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor5(float) const { return 0.0f; }
    virtual float ApplyEmotionFactor6(float) const { return 0.0f; }
    virtual float ApplyEmotionFactor7(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor8(float) const { return 1.0f; }
    virtual float ApplyEmotionFactor9(float) const { return 1.0f; }
    virtual void SetAngryTimeRate(float) {}
    virtual float GetAngryTimeRate() const { return 1.0f; }

    // Time scale, player modes, kind flags, part breaks.
    virtual float GetTimeScale() const { return m_timeScale; }
    // Motion speed x hit stop x action speed x motion rate; the new scale.
    virtual float UpdateTimeScale();
    virtual float GetFinalLevelSpeedRate() const { return 1.0f; }
    virtual float ApplyComboAttackRate(float x) const { return x; }
    virtual bool IsWpnLvFinal() { return false; }
    virtual bool IsFinalDrive() const { return false; }
    virtual bool IsTwinIdle() const { return false; }
    virtual void StartTwinLead() {}
    virtual void StartTwinFollow() {}
    virtual void SetTwinBit(bool) {}
    virtual bool IsTwinBit() const { return false; }
    virtual bool HasKindFlag0x8000() const { return HasKindFlag(0x8000u); }
    virtual bool HasKindFlag0x4000000() const { return HasKindFlag(0x4000000u); }
    virtual bool HasKindFlag0x8000000() const { return HasKindFlag(0x8000000u); }
    virtual bool HasKindFlag0x10000000() const { return HasKindFlag(0x10000000u); }
    virtual bool IsPartSlotBroken(int32_t) const { return false; }
    virtual bool ArePartsBroken(uint32_t) const { return false; }
    virtual bool CanBeGrabbed(TAcrCoreChara*) const { return false; }
    virtual bool IsLegBroken() const { return false; }
    // The effect looks' questions: a hold that ends the heroine's looks, the
    // health ratio (0..1) the heartbeat follows, and the value (0..1) that
    // chooses the recovery look's group.
    virtual bool IsHoldFlag() const { return false; }
    // A heroine may ask to be told when a hit of hers shows its effect: the
    // struck actor's hit effect answers by lowering the bit.
    virtual bool GetAttackerNotice() const { return false; }
    virtual void SetAttackerNotice(bool) {}
    virtual float GetHealthRatio() { return GetHpRate(); }
    virtual float GetRecoveryValue() { return 0.0f; }

    // The five handler groups of the state ids 0..309 (StateHandlers.h):
    // mode test, wait test, and begin, per frame and end of a state change.
    // Each calls its group's table; a state that replaces ids overrides the
    // group and defers here for the others. Ids out of range answer false.
    virtual bool DispatchTableA(int32_t id);
    virtual bool DispatchTableB(int32_t id, const CAcnLine* line, AcnRunContext* context, CAcnProc* extra);
    virtual bool DispatchTableC(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);
    virtual bool DispatchTableD(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);
    virtual bool DispatchTableE(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);

    // Ring hooks: each answers whether a ring applied; values change in place.
    virtual bool ApplyRingModifier0(float*) const { return false; }
    virtual bool ApplyRingModifier1(float*) const { return false; }
    virtual bool ApplyRingModifier2(float*) const { return false; }
    virtual bool ApplyRingModifier3(float*, float*) const { return false; }
    virtual bool ApplyRingModifier4(float*) const { return false; }
    virtual bool ApplyRingModifier5(float*) const { return false; }
    virtual bool ApplyRingModifier6(float*) const { return false; }
    virtual bool ApplyRingModifier7(float*) const { return false; }
    virtual bool ApplyRingModifier8(float*) const { return false; }
    virtual bool ApplyRingModifier9(float*, float*) const { return false; }
    virtual bool ApplyRingModifier10(float*) const { return false; }
    virtual bool ApplyRingModifier11(float*) const { return false; }
    virtual bool ApplyRingModifier12(float*, float, bool*) const { return false; }
    virtual void SetSwitchedOut(bool) {}
    virtual bool IsSwitchedOut() const { return false; }
    virtual void StartRegeneration() {}
    virtual void UpdateRegeneration() {}
    virtual void StopRegeneration() {}
    virtual float GetDamageRate(int32_t i) const { return IsRateIndex(i) ? m_damageRates[i] : 0.0f; }
    // Emotion factor 2 x the rate of the difficulty in "$difficulty".
    virtual float GetAttackRate(const CDamageInfo* hit) const;
    virtual float GetTargetAttackRate(const CDamageInfo*, PlayerStatus*) const { return 1.0f; }
    // What every hit taken is multiplied by: rings, emotion, group, state.
    virtual float GetDamageTakenRate(const CDamageInfo* hit) const;
    virtual float GetStateDamageTakenRate(float) const { return 1.0f; }
    // Takes the amount from the HP; the new HP. refused is left alone here.
    virtual float ApplyDamage(float amount, bool* refused);
    virtual TActor* GetCarriedActor() const { return nullptr; }
    virtual void OnCarriedHitsUsed() {}
    virtual bool IsTimeScaleLocked() const { return false; }
    virtual bool ReleaseCarried() { return true; }
    virtual void OnDamage(CDamageInfo*) {}
    virtual void SetPartDisplayByName(const CHash*, bool) {}
    virtual void SpawnLostPart(int32_t, const float[3], const float[3]) {}
    virtual void SpawnLostPartRandom(int32_t, const float[3]) {}
    virtual void BreakPartSlot() {}
    virtual bool CanSpawnLostParts() const { return false; }
    virtual void SetDamageMotion(CDamageInfo*) {}
    // Kind, hit-type copy, direction and side code of the last hit kept;
    // null when the state keeps none.
    virtual const int32_t* GetDamageMotion() const { return nullptr; }
    // Called by SetAirborne before the actor leaves the ground.
    virtual void OnTakeOff() {}
    virtual void ResetComboStep() {}
    virtual int32_t GetComboStep() const { return 0; }
    virtual void AdvanceComboStep() {}
    virtual void ClearCounterReady() {}
    virtual void ResetAirActionCount() {}
    virtual void CountAirAction() {}
    virtual bool CanAirAction() const { return false; }
    virtual void SetPendingHitBonus(int32_t) {}
    virtual void ClearPendingHitBonus() {}
    virtual void ShowPendingHitBonus() {}
    virtual float GetGroupRateA() const { return 1.0f; }
    virtual float GetGroupRateB() const { return 1.0f; }

    // The character movement step's questions: the factor on velocity and
    // gravity (a hit stop holds the body too), the weight that shares pushes
    // and the landing hook.
    virtual float GetMoveFactor() const { return GetHitStopScale(); }
    virtual float GetWeight() const { return 1.0f; }
    virtual void OnLand() {}

    // State flags 0..38; other ids read lowered and are not written.
    bool CheckFlag(int32_t id) const;
    void SetFlag(int32_t id, bool raise);
    // Flag n is bit (n mod 8) of byte (n div 8), bytes 0..4.
    uint8_t GetFlagByte(int32_t i) const { return i >= 0 && i < 5 ? m_stateFlags[i] : 0; }
    // Neither airborne (flag 0) nor hopping (flag 4).
    bool IsOnGround() const { return !CheckFlag(STATE_FLAG_AIRBORNE) && !CheckFlag(STATE_FLAG_HOP_ACTIVE); }
    // The take-off hook runs only when the actor was on the ground.
    void SetAirborne();

    bool IsDead() const { return (m_statusBits & STATUS_DEAD) != 0; }
    void SetDead(bool dead) { SetStatusBit(STATUS_DEAD, dead); }
    bool IsLockOnHold() const { return (m_statusBits & STATUS_LOCK_ON_HOLD) != 0; }
    void SetLockOnHold(bool on) { SetStatusBit(STATUS_LOCK_ON_HOLD, on); }
    bool IsPartnerCommandBit() const { return (m_statusBits & STATUS_PARTNER_COMMAND) != 0; }
    void SetPartnerCommandBit(bool on) { SetStatusBit(STATUS_PARTNER_COMMAND, on); }
    bool IsGuardHeld() const { return (m_statusBits & STATUS_GUARD_HELD) != 0; }
    void SetGuardHeld(bool on) { SetStatusBit(STATUS_GUARD_HELD, on); }
    bool IsTurnLocked() const { return (m_statusBits & STATUS_TURN_LOCK) != 0; }
    void SetTurnLock(bool on) { SetStatusBit(STATUS_TURN_LOCK, on); }
    // Also holds (or frees) input-lock bit 16 while transforming.
    void SetTransforming(bool on);
    // Locked in berserk as kind 5, else status bit 5.
    bool IsTransforming() const;
    uint8_t GetStatusBits() const { return m_statusBits; }
    bool IsGuardOrCounterState() const { return CheckFlag(STATE_FLAG_STATE139) || CheckFlag(STATE_FLAG_STATE288); }
    // Flag 13, turned over while the actor is in its final drive.
    bool IsTwinFlagMatch();

    // Hit stop.
    float GetHitStopScale() const { return m_hitStop.GetScale(); }
    const CHitStop& GetHitStop() const { return m_hitStop; }
    void SetHitStop(float scale, float frames) { m_hitStop.Set(scale, frames); }
    void TickHitStop(float dt) { m_hitStop.Update(dt); }
    // Between a (gauge 0.4) and b (gauge 1.0) by the gauge of the weapon slot
    // of index 18; nothing without a slot or below 0.4.
    void BlendHitStopByWeaponGauge(const CHitStopData& a, const CHitStopData& b);

    // Rates, written from outside; an index outside 0..4 reads 0 and writes nothing.
    void SetDamageRate(int32_t i, float rate) {
        if (IsRateIndex(i)) m_damageRates[i] = rate;
    }
    void SetDifficultyRate(int32_t i, float rate) {
        if (IsRateIndex(i)) m_difficultyRates[i] = rate;
    }
    float GetDifficultyRate(int32_t i) const { return IsRateIndex(i) ? m_difficultyRates[i] : 0.0f; }
    void SetMotionRate(float rate) { m_motionRate = rate; }
    float GetMotionRate() const { return m_motionRate; }
    // The action component hands over its pending speed at every action start.
    void SetActionSpeedRate(float rate) { m_actionSpeedRate = rate; }
    float GetActionSpeedRate() const { return m_actionSpeedRate; }
    // Seconds since death, -1 until a death sequence starts it.
    float GetDeathTime() const { return m_deathTime; }
    void SetDeathTime(float seconds) { m_deathTime = seconds; }

    // The scale GetTimeScale answers until the next update; returned.
    float StoreTimeScale(float scale) { return m_timeScale = scale; }

    // Convenience kills through Die.
    bool KillByHit(CDamageInfo* hit) { return Die(hit, false); }
    bool KillNow() { return Die(nullptr, false); }
    bool KillInstant(bool instant) { return Die(nullptr, instant); }

    // The actor's kind flags (from its action data) contain mask.
    bool HasKindFlag(uint32_t mask) const;
    // The hit's four damage values weighed by the damage rates, and by the
    // special-hit rate when the hit is special.
    float WeighDamageComponents(const CDamageInfo* hit) const;

private:
    static bool IsRateIndex(int32_t i) { return i >= 0 && i < STATE_RATE_COUNT; }
    void SetStatusBit(uint8_t bit, bool on) {
        if (on)
            m_statusBits.fetch_or(bit, std::memory_order_relaxed);
        else
            m_statusBits.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_relaxed);
    }

    uint8_t m_stateFlags[5] = {};
    CHitStop m_hitStop;
    float m_damageRates[STATE_RATE_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_difficultyRates[STATE_RATE_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_motionRate = 1.0f;
    float m_timeScale = 1.0f;
    float m_deathTime = -1.0f;
    float m_actionSpeedRate = 1.0f;
    // The collision worker asks whether the actor is dead while the logic
    // sequence of the same frame sets the other bits of this byte.
    std::atomic<uint8_t> m_statusBits{0};
};

// The reaction to a hit the state took, at the end of the character
// states' damage intake: the damage source and last attacker, the turn to
// the attacker, light hits, a launch follow and the target-group override.
void ReactToDamage(TAcrState* state, CDamageInfo* hit);
// Turns the actor (through its controller) towards the hit's attacker
// position; nothing when the attacker stands straight above or below.
void FaceHitSource(TAcrState* state, const CDamageInfo* hit);
// The same, unless the actor's kind never turns to a hit.
void FaceHitSourceUnlessFixed(TAcrState* state, const CDamageInfo* hit);

// Actor-level questions, asked of the actor's strategy so that a mirage
// clone answers for itself; an ordinary actor's strategy asks its state.
// Each answers neutrally for a component without an actor or strategy.
float GetActorTimeScale(const TAcrCore* component);
float GetActorAttackRate(const TAcrCore* component, const CDamageInfo* hit);
float GetActorEmotionFactor4(const TAcrCore* component);
bool IsActorWpnLvFinal(const TAcrCore* state);
bool IsActorFinalDrive(const TAcrCore* state);
bool IsActorBerserk(const TAcrCore* state);
void MakeActorBerserk(const TAcrCore* component);
// False while the entity cannot go berserk at all, else IsActorBerserk.
bool IsActorInBerserkMode(const TAcrCore* component);
