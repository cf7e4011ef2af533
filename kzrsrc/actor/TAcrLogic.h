#pragma once
// The logic components (controller, action, state) and the remaining
// components an entity owns (action effect, strategy, weapon render), with
// the base answers their owners rely on. Each kind's own behaviour comes
// with its own class.
#include <cstdint>

#include "PlayerRings.h"
#include "TAcrAction.h"
#include "TAcrCore.h"

class CHash;
class CAcnLine;
class CAcnProc;
struct AcnComboStep;
struct AcnRunContext;
struct CActionRequest;
struct CInputCommand;
struct PlayerStatus;

class TAcrCtrl : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    // Busy: the actor is doing something the controller does not let go of.
    virtual bool IsBusy() const { return false; }
    virtual bool IsHeld() const { return false; }
    virtual int32_t GetMode() const { return 4; }
    // The angle about z by which a character's world matrix is turned.
    float GetAngle() const { return m_angle; }
    void SetAngle(float angle) { m_angle = angle; }
    virtual bool TestMode(int32_t) const { return false; }
    // What the action component and the action data ask of the controller;
    // controllers without a pad answer false.
    virtual bool TestInputCommand(const CInputCommand*) { return false; }
    virtual bool TestStepInput(const AcnComboStep*) { return false; }
    // The stick angle in radians; false when the controller has none.
    virtual bool GetStickAngle(float* angle) const {
        *angle = 0.0f;
        return false;
    }
    // After a switch of actions, told whether the new one attacks.
    virtual void ClearPressMarks(bool /*attacking*/) {}
    virtual bool IsSubButtonHeld() const { return false; }
    virtual bool IsSubButtonReleased() const { return false; }
    virtual bool CanSquash() const { return true; }
    virtual TAcrEntity* GetTarget() const { return nullptr; }
    virtual bool IsStickTiltBelow(float) const { return false; }
    virtual bool IsStickTiltAtLeast(float) const { return false; }
    virtual bool IsLockOn() const { return false; }
    virtual void SuppressRelease(int32_t) {}
    virtual bool WasPressedInInputWindow(int32_t) const { return false; }
    virtual void SetTurnRate(float) {}
    virtual void EnableButton(int32_t) {}
    virtual void DisableButton(int32_t) {}
    // The AI stops deciding while held.
    virtual void SetThinkingHeld(bool held) { m_thinkingHeld = held; }
    bool IsThinkingHeld() const { return m_thinkingHeld; }

private:
    float m_angle = 0.0f;
    bool m_thinkingHeld = false;
};

// Drives nothing: what a cast without action data gets.
class TActorCtrlInc : public TAcrCtrl {
public:
    using TAcrCtrl::TAcrCtrl;
};

// A heroine's or an enemy's controller; it forwards to its active controller.
class TActorCtrlPlayer : public TAcrCtrl {
public:
    using TAcrCtrl::TAcrCtrl;
};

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

private:
    uint8_t m_stateFlags[5] = {};
};

// A character's state: pushable while shown and alive, unless a push line
// lowered it.
class TAcrCharaState : public TAcrState {
public:
    using TAcrState::TAcrState;
    bool IsPushable() const override;
    void SetPushable(bool on) override { m_pushable = on; }
    void SetDead() override { m_dead = true; }
    bool IsDead() const override { return m_dead; }

private:
    bool m_pushable = true;
    bool m_dead = false;
};

class TAcrEnemyState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
};

class TAcrPlayerState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    PlayerStatus* GetPlayerStatus() const override { return m_status; }
    void BindPlayerStatus(PlayerStatus* status) override { m_status = status; }
    // The cool and invincibility windows pass through the worn rings.
    void ApplyRingModifier9(float* start, float* end) const override { m_rings.ApplyCoolRange(start, end); }
    void ApplyRingModifier3(float* start, float* end) const override { m_rings.ApplyAvoidRange(start, end); }
    CPlayerRings& GetRings() { return m_rings; }

private:
    PlayerStatus* m_status = nullptr;
    CPlayerRings m_rings;
};

class TAcrAcnEffect : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
};

// Actor-level queries go through the current strategy, so that a mirage
// clone answers for itself.
class TAcrStrategy : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    virtual bool IsMirage() const { return false; }
};

enum : int32_t {
    WEAPON_RENDER_SLOTS = 20,
};

// The weapons an actor holds, each an actor connected below it.
class TAcrWeaponRender : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    // False when all slots are taken or the weapon is already held.
    bool AddWeapon(TActor* weapon);
    // Frees the weapon's slot; false when it held none.
    bool RemoveWeapon(TActor* weapon);
    TActor* GetWeapon(int32_t slot) const { return m_weapons[slot]; }
    int32_t GetWeaponCount() const;

private:
    TActor* m_weapons[WEAPON_RENDER_SLOTS] = {};
};
