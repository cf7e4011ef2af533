#pragma once
// The state component: flags and status questions with their neutral
// answers.
#include <cstdint>

#include "TAcrCore.h"

class CAcnLine;
class CAcnProc;
class CDamageInfo;
class TActor;
struct AcnRunContext;
struct PlayerStatus;
struct WeaponSlot;

// The state component: every status question answered neutrally.
class TAcrState : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    virtual bool IsPushable() const { return false; }
    virtual void SetPushable(bool) {}
    virtual void SetDead() {}
    virtual bool IsDead() const { return false; }
    virtual PlayerStatus* GetPlayerStatus() const { return nullptr; }
    virtual void BindPlayerStatus(PlayerStatus*) {}
    // Practice: no damage taken while on.
    virtual void SetNoDeath(bool) {}
    // 0 normal, 1 angry, 2 berserk.
    virtual void SetEmotion(int32_t) {}

    // Status questions of the action data, neutral here.
    virtual bool IsOnGround() const { return false; }
    virtual float GetActorTimeScale() const { return 1.0f; }
    virtual bool IsActorBerserk() const { return false; }
    virtual bool IsActorWpnLvFinal() const { return false; }
    virtual bool IsActorFinalDrive() const { return false; }
    virtual float GetBerserkRate() const { return 0.0f; }
    // Reaction kind, slash kind, key, second key of the last hit taken.
    virtual void GetDamageMotion(int32_t out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }
    virtual bool HasEcstasyLevel(int32_t) const { return false; }
    virtual bool CanGuardCancel() const { return false; }
    virtual bool IsWeaponIndexChange(int32_t) const { return false; }
    virtual bool IsPartSlotBroken(int32_t) const { return false; }
    virtual bool IsTimeScaleLocked() const { return false; }
    virtual bool IsTwinIdle() const { return false; }
    virtual bool IsTwinFlagMatch() const { return false; }
    virtual void StartTwinFollow() {}
    // State flags 0 to 38; other ids read false and change nothing.
    virtual bool IsFlagRaised(int32_t id) const {
        return id >= 0 && id < STATE_FLAG_COUNT && (m_stateFlags[id >> 3] & (1u << (id & 7))) != 0;
    }
    virtual void SetFlag(int32_t id, bool raise) {
        if (id < 0 || id >= STATE_FLAG_COUNT) return;
        const uint8_t bit = static_cast<uint8_t>(1u << (id & 7));
        m_stateFlags[id >> 3] = static_cast<uint8_t>(raise ? (m_stateFlags[id >> 3] | bit) : (m_stateFlags[id >> 3] & ~bit));
    }
    bool CheckFlag(int32_t id) const { return IsFlagRaised(id); }
    static constexpr int32_t STATE_FLAG_COUNT = 39;
    virtual void SetInvincible(bool) {}
    // Pending actions are held while the state says so (and kept on release
    // when it keeps them).
    virtual bool IsHoldingPendingActions() const { return false; }
    virtual bool IsKeepingPendingActions() const { return false; }
    // The current action began; the state takes its action speed.
    virtual void OnActionStart(float /*speed*/) {}
    virtual void SetMotionRate(float) {}
    virtual void UpdateTimeScale() {}
    // Input and invincibility windows as rings widen them.
    virtual void ApplyRingModifier9(float*, float*) const {}
    virtual void ApplyRingModifier3(float*, float*) const {}
    // The state handler tables: A and B test a state id for a request,
    // C, D and E begin, run and end the state of a state-change line.
    virtual bool DispatchTableA(int32_t) { return false; }
    virtual bool DispatchTableB(int32_t, const CAcnLine*, AcnRunContext*, CAcnProc*) { return false; }
    virtual bool BeginState(const CAcnLine*, AcnRunContext*) { return false; }
    virtual bool RunState(const CAcnLine*, AcnRunContext*) { return false; }
    virtual void EndState(const CAcnLine*, AcnRunContext*) {}

    // What a hit asks of the states of its attacker and defender; neutral
    // here, the character, enemy and heroine states answer for themselves.
    virtual void StartAirFloat() {}
    virtual int32_t GetTargetGroups(int32_t defaultMask) const { return defaultMask; }
    virtual void OnFinishKind3() {}
    virtual void OnFinishKind4() {}
    virtual void OnFinishKind5() {}
    virtual bool HasActionMark(int32_t) const { return false; }
    virtual WeaponSlot* GetWeaponSlot(int32_t) const { return nullptr; }
    virtual void SetTwinBit(bool) {}
    virtual bool IsTwinBit() const { return false; }
    virtual bool IsSwitchedOut() const { return false; }
    virtual float GetDamageRate(int32_t i) const { return i >= 0 && i < 5 ? m_damageRates[i] : 0.0f; }
    void SetDamageRate(int32_t i, float rate) {
        if (i >= 0 && i < 5) m_damageRates[i] = rate;
    }
    // Emotion factors 2 and 9 of a calm actor, rings that change nothing.
    virtual float ApplyEmotionFactor2(float x) const { return x; }
    virtual float ApplyEmotionFactor9(float x) const { return x; }
    // The reach of attacks: the factor itself.
    virtual float ApplyEmotionFactor4(float) const { return 1.0f; }
    virtual bool ApplyRingModifier1(float*) const { return false; }
    virtual float GetGroupRateB() const { return 1.0f; }
    virtual float GetStateDamageTakenRate(float) const { return 1.0f; }
    // 1.0 passed through the rings, the emotion, the party and the state.
    virtual float GetDamageTakenRate(const CDamageInfo* hit) const;
    // The emotion's factor times the rate of the difficulty in "$difficulty".
    virtual float GetAttackRate(const CDamageInfo* hit) const;
    void SetDifficultyRate(int32_t i, float rate) {
        if (i >= 0 && i < 5) m_difficultyRates[i] = rate;
    }
    virtual TActor* GetCarriedActor() const { return nullptr; }

private:
    uint8_t m_stateFlags[5] = {};
    float m_damageRates[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_difficultyRates[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
