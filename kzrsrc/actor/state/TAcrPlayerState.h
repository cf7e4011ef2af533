#pragma once
// The state of a playable heroine, bound to her party member's status
// record while she is in the party: health, berserk and weapon gauges live
// in the record; the state keeps her rings, input lock, carried object,
// cool chain, combo step and air-action count.
#include <cstdint>

#include "PlayerRings.h"
#include "PlayerSkills.h"
#include "TAcrCharaState.h"

struct PlayerStatus;
struct WeaponSlot;

// Input-lock bits the heroine's own update keeps.
enum : uint64_t {
    INPUT_LOCK_AIRBORNE = 2,
    INPUT_LOCK_BUSY = 4,
    INPUT_LOCK_DEAD = 8,
    INPUT_LOCK_TIME_SCALE = 32,
    INPUT_LOCK_MUTED = 64,
};

// Player bits.
enum : uint8_t {
    PLAYER_FINAL_DRIVE = 0x01,
    PLAYER_SWITCHED_OUT = 0x02,
    PLAYER_COUNTER_SLOW = 0x04,
    PLAYER_BIT3 = 0x08,
    PLAYER_TWIN = 0x10,
    PLAYER_REGENERATING = 0x20,
    PLAYER_ATTACKER_NOTICE = 0x40,
};

class TAcrPlayerState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    ~TAcrPlayerState() override;
    // The ecstasy gauge, damage-taken rates from the action data, the air
    // actions her kind allows, the armour gauge.
    int32_t Init() override;
    // Her armour gauge, both thresholds by her kind (none for others).
    void CreateArmorGauge() override;
    // Nothing until a status is bound; then hit stop, input lock, the
    // ecstasy gauge's drift, the death check in game control, rings and
    // time scale, and a switched-out heroine's slow recovery.
    int32_t Update() override;

    // Status, rates.
    void BindPlayerStatus(PlayerStatus* status) override;
    PlayerStatus* GetPlayerStatus() const override { return m_status; }
    float GetSpawnRate() const override { return 4.0f; }
    float GetAttackStatusRate() const override;
    float GetMoveStatusRate() const override;
    void SetAttackBonus(float value) override { m_attackBonus = value; }
    float GetAttackBonus() const override { return m_attackBonus; }
    // 1.0 for the heroine the player controls, 0.5 for a partner.
    float GetGroupRateA() const override;
    float GetGroupRateB() const override { return GetGroupRateA(); }
    TAcrPlayerState* GetSelfIfPlayer() override { return this; }

    // Health and berserk gauge on the status record (HP 1.0 is the base
    // life, scaled by the action data's maximum-HP multiplier).
    float GetMaxHp() const override;
    // Damage floors at 0, recovery stops at the recoverable HP; nothing
    // changes while the heroine waits for an event.
    float AddHp(float delta) override;
    float GetLostHpRate() override;
    // Held while she waits for an event (state flag 17).
    bool IsHoldFlag() const override { return CheckFlag(STATE_FLAG_WAITING_EVENT); }
    // How much of her recoverable HP is still missing.
    float GetRecoveryValue() override { return GetLostHpRate(); }
    float GetMaxBerserk() const override;
    float AddBerserk(float delta) override;
    bool IsHpAbove(float value) override { return GetHp() - value > 0.0f; }
    // Never while switched out or for a mirage clone; else as a character.
    bool IsPushable() const override;
    // Never below 1.0.
    void DamageNonLethal(float value) override;
    void Revive() override;
    // The recoverable HP drops first (a quarter of the hit in berserk, a
    // third otherwise; to the HP itself while regenerating), then the HP.
    // Nothing without a status.
    float ApplyDamage(float amount, bool* refused) override;
    // In game control with no HP left (and no carried actor, and the
    // controlled heroine not muted): a revival item brings the controlled
    // member back, else she dies.
    bool CheckDeath(CDamageInfo* hit) override;
    // Marks her dead, ends the game when the whole party is down, hands her
    // controller to its death mode and ends the twin combination when no
    // partner can go on. Dead already: only the control modes follow.
    bool Die(CDamageInfo* hit, bool instant) override;
    // Refused: a counter-slow or invincible moment (not for pulls), her
    // player bit 3, or while she waits for an event.
    bool RefuseHit(const CDamageInfo* hit) override;
    // Armour, damage motion and reaction, the score; the pad vibrates.
    void OnDamage(CDamageInfo* hit) override;

    // Battle points and the score record.
    void AddScore(float x) override;
    // Ecstasy points for a hit she gave; at the final level also 4 points.
    void OnHitGivenScore(const CDamageInfo* hit) override;
    void OnFinishKind3() override { AddScore(100.0f); }
    void OnFinishKind4() override { AddScore(100.0f); }
    void OnFinishKind5() override { AddScore(100.0f); }
    void OnDamagedScore() override;
    void OnKilledScore() override;
    bool HasEcstasyLevel(int32_t n) const override;
    // The cost of skill n.
    void PaySkill(int32_t n) override;
    CPlayerSkills& GetSkills() { return m_skills; }
    // The twelve skill states (166 to 171, 295 to 300) are hers: the mode
    // test asks slot 0's skill, the frame at 0 uses it; others go on to the
    // character state.
    bool DispatchTableA(int32_t id) override;
    bool DispatchTableC(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) override;
    bool DispatchTableD(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) override;
    bool DispatchTableE(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) override;
    void ClearEcstasy() override;
    CEcstasyGauge* GetEcstasyGauge() const { return m_ecstasy; }
    // "ATN_EMO_BERSERK" when her berserk is fixed, or when she has no drive
    // form and her gauge is full; else as the character state decides.
    void RequestBerserkAction() override;
    // The record's berserk gauge, 0..1.
    virtual float GetBerserkGauge() const;

    // Input lock.
    void SetInputLock(uint64_t bits) override { m_inputLock |= bits; }
    void ClearInputLock(uint64_t bits) override { m_inputLock &= ~bits; }
    bool HasInputLock(uint64_t bits) const override { return (m_inputLock & bits) != 0; }
    void RefreshInputLock() override;
    bool IsInputFree() const override { return m_inputLock == 0; }
    uint64_t GetInputLock() const { return m_inputLock; }

    // The carried object and its hits.
    void SetCarriedHits(int32_t hits) override { m_carriedHits = hits; }
    int32_t GetCarriedHits() const override { return m_carriedHits; }
    void CarryObject(const void* object) override;
    const void* GetCarriedObject() const override { return m_carriedHits > 0 ? m_carried : nullptr; }
    int32_t UseCarriedHit() override;
    void DropCarriedObject() override;
    bool IsCarriedObject(const void* object) const override { return object == m_carried; }
    void OnCarriedHitsUsed() override;
    // Only while the running action's motion loops and time is not locked.
    bool ReleaseCarried() override;

    // Weapons.
    WeaponSlot* GetWeaponSlot(int32_t index) const override;
    float GetWeaponGauge() const override;
    void AddWeaponGauge(float amount) override;
    // A reload (a whole or a third of the gauge spent) while the gauge is
    // not empty, else a swish.
    void PlayWeaponSoundA() override;
    void PlayWeaponSoundB() override;

    // The pair of weapons in slots 0 and 1 change places; the controlled
    // heroine's swap animates the display's icons.
    void SwapWeapon() override;

    // Cool chain, final level, twin combination.
    void OnActionStart(AcnRunContext* context) override;
    bool IsWpnLvFinal() override;
    bool IsFinalDrive() const override { return (m_playerBits & PLAYER_FINAL_DRIVE) != 0; }
    float GetFinalLevelSpeedRate() const override;
    float ApplyComboAttackRate(float x) const override;
    bool IsTwinIdle() const override { return m_coolChain == 0; }
    void StartTwinLead() override;
    void StartTwinFollow() override;
    void SetTwinBit(bool on) override { SetPlayerBit(PLAYER_TWIN, on); }
    bool IsTwinBit() const override { return (m_playerBits & PLAYER_TWIN) != 0; }
    bool GetAttackerNotice() const override { return (m_playerBits & PLAYER_ATTACKER_NOTICE) != 0; }
    void SetAttackerNotice(bool on) override { SetPlayerBit(PLAYER_ATTACKER_NOTICE, on); }
    void SetPlayerBit2(bool on) override { SetPlayerBit(PLAYER_COUNTER_SLOW, on); }
    bool CanCounterSlow() const override;
    void SetPlayerBit3(bool on) override { SetPlayerBit(PLAYER_BIT3, on); }
    bool IsPlayerBit3() const override { return (m_playerBits & PLAYER_BIT3) != 0; }
    int32_t GetFinalHits() const { return m_finalHits; }

    // In game control: hit stop x motion rate, with the final level's speed
    // unless the time scale is locked, in the final drive or twinned;
    // otherwise the motion rate alone. Then x the action's speed rate.
    float UpdateTimeScale() override;
    // Ring modifier 0, emotion factor 2, the status's attack rate, the combo
    // rate, the target rate and the group rate.
    float GetAttackRate(const CDamageInfo* hit) const override;
    // The weapon's part of a hit: its power rate (weapon slot 2 for an
    // excluded hit, else the current one), times the shot ring for a bullet.
    float GetTargetAttackRate(const CDamageInfo* hit, PlayerStatus* status) const override;

    // The worn rings, in the order of their queries.
    bool ApplyRingModifier0(float* v) const override { return m_rings.ApplyPowerRate(v); }
    bool ApplyRingModifier1(float* v) const override { return m_rings.ApplyDiffenceRate(v); }
    bool ApplyRingModifier2(float* v) const override { return m_rings.ApplySpeedRate(v); }
    bool ApplyRingModifier3(float* start, float* end) const override { return m_rings.ApplyAvoidRange(start, end); }
    bool ApplyRingModifier4(float* v) const override { return m_rings.ApplyBloodDownRate(v); }
    bool ApplyRingModifier5(float* v) const override { return m_rings.ApplyRunawayRate(v); }
    bool ApplyRingModifier6(float* v) const override { return m_rings.GetRunawayLevel(v); }
    bool ApplyRingModifier7(float* v) const override { return m_rings.ApplyShotPowerRate(v); }
    bool ApplyRingModifier8(float* v) const override { return m_rings.ApplyDropItemRate(v); }
    bool ApplyRingModifier9(float* start, float* end) const override { return m_rings.ApplyCoolRange(start, end); }
    bool ApplyRingModifier10(float* v) const override { return m_rings.ApplyYorbExpRate(v); }
    bool ApplyRingModifier11(float* v) const override { return m_rings.ApplyRorbDropRate(v); }
    bool ApplyRingModifier12(float* v, float amount, bool* drained) const override {
        return m_rings.ApplyDrainUp(v, amount, drained);
    }
    CPlayerRings& GetRings() { return m_rings; }

    // Switching out, regeneration, air actions, combo step, hit bonus.
    // Out of play: her controllers stop leaning; flag 36 is lowered either way.
    void SetSwitchedOut(bool on) override;
    bool IsSwitchedOut() const override { return (m_playerBits & PLAYER_SWITCHED_OUT) != 0; }
    void StartRegeneration() override;
    // One HP unit every half second while pad buttons 0 and 1 stay held in
    // game control; otherwise it stops.
    void UpdateRegeneration() override;
    void StopRegeneration() override { SetPlayerBit(PLAYER_REGENERATING, false); }
    bool IsRegenerating() const { return (m_playerBits & PLAYER_REGENERATING) != 0; }
    void OnTakeOff() override;
    void ResetComboStep() override;
    int32_t GetComboStep() const override { return m_comboStep; }
    void AdvanceComboStep() override;
    void ClearCounterReady() override { SetFlag(STATE_FLAG_COUNTER_READY, false); }
    void ResetAirActionCount() override { m_airActions = 0; }
    void CountAirAction() override;
    bool CanAirAction() const override { return m_airActions < m_maxAirActions; }
    void SetPendingHitBonus(int32_t value) override { m_pendingHitBonus = value; }
    // The held value goes to the display's hit counter.
    void ShowPendingHitBonus() override;
    void ClearPendingHitBonus() override { m_pendingHitBonus = 0; }
    int32_t GetPendingHitBonus() const { return m_pendingHitBonus; }

private:
    void SetPlayerBit(uint8_t bit, bool on) {
        m_playerBits = static_cast<uint8_t>(on ? (m_playerBits | bit) : (m_playerBits & ~bit));
    }
    void WriteInputLock(uint64_t bit, bool on);
    // The 32-bit integer at that byte of the "EnParam" chunk; false without.
    bool ReadEnParamInt(int32_t offset, int32_t* out) const;

    WeaponSlot* m_weaponSlots[3] = {};
    CPlayerSkills m_skills;
    CPlayerRings m_rings;
    PlayerStatus* m_status = nullptr;
    CEcstasyGauge* m_ecstasy = nullptr;
    const void* m_carried = nullptr;
    int64_t m_coolChain = 0;
    int64_t m_coolInputChain = 0;
    uint64_t m_inputLock = INPUT_LOCK_AIRBORNE;
    int32_t m_carriedHits = 0;
    int32_t m_finalHits = 0;
    int32_t m_comboStep = 0;
    int32_t m_pendingHitBonus = 0;
    float m_regenTimer = 0.0f;
    float m_attackBonus = 0.0f;
    uint8_t m_airActions = 0;
    uint8_t m_maxAirActions = 1;
    uint8_t m_playerBits = PLAYER_SWITCHED_OUT;
};
