#pragma once
// Pad-driven controllers: TPlayerCtrl holds what a controller reading a
// virtual pad needs (targets, turning, the sub-weapon charge, the stick
// angle) and answers the pad questions from its pad; TActorCtrlPad drives the
// player's heroine from the player's own input slot. TBoomHold turns a held
// sub-weapon button into a charge level.
#include <cstdint>

#include "ActorPad.h"
#include "AcrMark.h"
#include "TAcrCtrl.h"

class CGameCamera;
class TPlayerCtrl;

// The player's lock-on candidates around a heroine, best first: at most
// five, enemies nearer than the near range and in view counted even off
// her front cone and line of sight.
struct LockOnCandidates {
    enum : int32_t { SLOTS = 5 };
    TAcrEntity* m_entities[SLOTS] = {};
    int32_t m_count = 0;
    // Slot i modulo the count; null while there is none.
    TAcrEntity* Get(int32_t i) const { return m_count > 0 ? m_entities[((i % m_count) + m_count) % m_count] : nullptr; }
};
// The actor manager installs the selector that walks its live actors while
// it lives; without one there are no candidates.
using LockOnSelector = void (*)(TAcrCoreChara* chooser, float nearRange, LockOnCandidates* out);
void SetLockOnSelector(LockOnSelector selector);

enum : int32_t {
    CHARGE_NONE = 5,
    CHARGE_IDLE = 5,  // the charge task's phase while nothing is released
    CHARGE_HOLD_MAX = 6000,
};

// The charge level a hold of the sub-weapon button has earned, by its time
// in frames; levels 3 and 4 need the two charge skills.
int32_t ChargeLevelForHold(float frames);

class TBoomHold : public TZodivMemory {
public:
    TBoomHold(TActor* actor, TPlayerCtrl* ctrl) : m_actor(actor), m_ctrl(ctrl) {}
    int32_t Update() override;

    // The charge's glow at the hand by its level, its sound, and the
    // release phase's second glow.
    void ShowCharge();
    // A release frame of the charged throw.
    void ReleaseStep();
    void ResetCharge();
    bool IsReleasing() const { return m_phase != CHARGE_IDLE; }
    bool GetBlinkOn() const;
    bool GetBlinkOff() const;
    int32_t GetPhase() const { return m_phase; }
    float GetHoldTime() const { return m_holdTime; }
    int32_t GetReleaseCount() const { return m_releaseCount; }
    int32_t GetReleaseLimit() const { return m_releaseLimit; }

private:
    TActor* m_actor;
    TPlayerCtrl* m_ctrl;
    int32_t m_phase = CHARGE_IDLE;
    float m_holdTime = 0.0f;
    int32_t m_releaseCount = 0;
    int32_t m_releaseLimit = 0;
};

enum : uint8_t {
    PLAYER_CTRL_LEAN = 0x01,
    PLAYER_CTRL_STICK_VALID = 0x02,
};

class TPlayerCtrl : public TActorCtrlInc {
public:
    explicit TPlayerCtrl(TActor* actor);

    void EnableButtonsByMask(uint32_t mask) override;
    void DisableButtonsByMask(uint32_t mask) override;
    void EnableLean() override { m_flags |= PLAYER_CTRL_LEAN; }
    void DisableLean() override { m_flags &= static_cast<uint8_t>(~PLAYER_CTRL_LEAN); }
    float GetLeanAngle() const override { return (m_flags & PLAYER_CTRL_LEAN) != 0 ? m_leanAngle : 0.0f; }
    bool IsButtonHeldFor(float frames, int32_t button) const override {
        return GetPad()->IsHeldAtLeast(frames, button);
    }
    bool IsButtonPressed(int32_t button) const override { return GetPad()->IsPressed(button); }
    bool IsButtonHeld(int32_t button) const override { return GetPad()->IsHeld(button); }
    bool IsButtonReleased(int32_t button) const override { return GetPad()->IsReleased(button); }
    bool IsButtonPressedOrHeldLong(int32_t button) const override { return GetPad()->IsPressedOrLongHeld(button); }
    void RecordMaxHoldTime(int32_t button) override { GetPad()->TrackHeldTime(button); }
    void ClearMaxHoldTime() override { GetPad()->ResetLongestHold(); }
    float GetMaxHoldTime() const override { return GetPad()->GetLongestHold(); }
    bool WatchButton(int32_t button) override { return GetPad()->WatchButton(button); }
    bool IsWatchingButton() const override { return GetPad()->IsWatching(); }
    void ClearWatchedButton() override { GetPad()->ClearWatch(); }
    void EnableButton(int32_t button) override { GetPad()->EnableButtons(button); }
    void DisableButton(int32_t button) override { GetPad()->DisableButtons(button); }
    // Not while the effect component is busy.
    bool CanSquash() const override;
    // Held by the character registry: an enemy gone since reads null.
    void SetSquashCandidate(TAcrCore* candidate) override;
    TAcrCore* GetSquashCandidate() const override;
    void SetChargeLevel(int32_t level) override { m_chargeLevel = level; }
    int32_t GetEffectiveChargeLevel() const override;
    int32_t GetChargeLevel() const override { return m_chargeLevel; }
    void ClearChargeLevel() override { m_chargeLevel = CHARGE_NONE; }
    bool IsSubButtonHeld() const override;
    bool IsSubButtonReleased() const override;
    void InterruptCharge() override;
    bool IsChargeReleasing() const override { return m_charge != nullptr && m_charge->IsReleasing(); }
    bool GetChargeBlinkOn() const override { return m_charge != nullptr && m_charge->GetBlinkOn(); }
    bool GetChargeBlinkOff() const override { return m_charge != nullptr && m_charge->GetBlinkOff(); }
    // A request: it becomes the turn rate at the start of the next update.
    void SetTurnRate(float rate) override { m_requestedTurnRate = rate; }
    // The player's own heroine also marks her target: it pulses, and its
    // spawn record says it is targeted.
    void SetTarget(TAcrCoreChara* chara) override;
    TAcrCoreChara* GetAimTarget() const override;
    TAcrEntity* GetFrontTarget() const override;
    void ResetInput() override;
    void ClearPressMarks(bool full) override { GetPad()->EndFrame(full); }
    bool GetStickAngle(float* angle) const override;
    bool IsStickTiltBelow(float x) const override { return GetFrameTilt() < x; }
    bool IsStickTiltAtLeast(float x) const override { return GetFrameTilt() >= x; }
    bool TestStepInput(const AcnComboStep* step) override;
    bool TestInputCommand(const CInputCommand* command) override;
    bool IsCommand(int32_t bit) override { return GetPad()->TestCommandBit(bit); }
    void GetStickVector(float out[3]) const override { GetPad()->GetStickVector(out); }
    void GetStickTiltVector(float out[3]) const override;
    bool IsSubButtonHeldAlone() const override;
    void SetLockOn(bool on) override { GetPad()->SetFrameFlag(on); }
    bool IsLockOn() const override { return GetPad()->IsFrameFlagged(); }

    // The steps after the pad was read; first is set on a frame's first call.
    virtual void PostUpdate(bool /*first*/, CGameCamera* /*camera*/) {}
    // The controller's own virtual pad.
    virtual CActorPad* GetPad() const = 0;

    TBoomHold* GetChargeTask() const { return m_charge; }
    float GetRequestedTurnRate() const { return m_requestedTurnRate; }
    uint8_t GetFlags() const { return m_flags; }

protected:
    // The requested turn rate takes effect, once.
    void ApplyTurnRequest();
    // The nearest enemies in front: near (the front target) and far (the aim
    // target), among the live actors beside this one.
    void SearchTargets();
    // The lock-on target: none without lock-on, kept while locked unless a
    // new one is asked for (or a large one went out of sight); true when it
    // changed. The best candidate shows in the focus mark.
    bool UpdateTarget();
    // Turning, the camera's news and the pad's direction codes, common to
    // every pad-driven kind; first: the target changed this frame.
    void PostUpdateCore(bool first, CGameCamera* camera);
    // The lock-on cursor and the point the camera follows.
    void InformCamera(CGameCamera* camera);
    // The stick's world angle of this frame, valid when the stick is off centre.
    void UpdateStickAngle();
    bool IsStickCentred() const;
    // Each true when it took charge of the turn.
    bool TurnByStick();
    bool TurnToLockTarget();
    bool TurnToFrontTarget();
    void UpdateDirectionCodes();
    float GetFrameTilt() const;

    TBoomHold* m_charge = nullptr;
    // Weak like the aim target: the search that sets them does not run every
    // frame (a partner's only in a twin combination), the readers do.
    CCharaHandle m_squashCandidate;
    CCharaHandle m_frontTarget;
    CCharaHandle m_aimTarget;
    int32_t m_chargeLevel = CHARGE_NONE;
    float m_requestedTurnRate = 0.0f;
    float m_leanAngle = 0.0f;
    float m_stickAngle = 0.0f;
    int32_t m_targetCycle = 0;
    uint8_t m_flags = 0;
};

// The player's heroine on the player's pad (input slot 0).
class TActorCtrlPad : public TPlayerCtrl {
public:
    explicit TActorCtrlPad(TActor* actor) : TPlayerCtrl(actor), m_pad(0) {}

    int32_t UpdateNormal() override;
    void SuppressRelease(int32_t button) override { m_pad.ConsumeRelease(button); }
    bool WasPressedInInputWindow(int32_t button) const override { return m_pad.HasPressMark(button); }
    bool IsPadCtrl() const override { return true; }
    void CopyPadFrameTo(CActorPad* pad) override;
    void PostUpdate(bool first, CGameCamera* camera) override;
    CActorPad* GetPad() const override { return &m_pad; }
    CPersonPad& GetPersonPad() { return m_pad; }

private:
    mutable CPersonPad m_pad;
    TAcrCoreChara* m_previousTarget = nullptr;
};
