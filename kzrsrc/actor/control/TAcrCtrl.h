#pragma once
// The controller component: what a character wants to do. TAcrCtrl is the
// interface every other component talks to, and answers each question with
// its neutral default; TActorCtrlInc is the base of the real controllers (pad,
// AI, partner); a heroine's TActorCtrlPlayer owns one of each and forwards to
// the active one, so that she can be handed between them without rebuilding.
#include <cstdint>

#include "TAcrCore.h"

class CActorPad;
class TAcrCoreChara;
class TActorCtrlAI;
class TActorCtrlPad;
class TPlayerPartner;
struct AcnComboStep;
struct CInputCommand;

class TAcrCtrl : public TAcrCore {
public:
    using TAcrCore::TAcrCore;

    virtual TAcrCtrl* GetActiveCtrl() const { return nullptr; }
    // Per-frame steps: free, or attached to another character.
    virtual int32_t UpdateNormal() { return 1; }
    virtual int32_t UpdateAttached() { return 1; }
    // Each of bits 0-17 of the mask names a pad button.
    virtual void EnableButtonsByMask(uint32_t) {}
    virtual void DisableButtonsByMask(uint32_t) {}
    virtual void RequestPartnerRejoin() {}
    virtual void EnableLean() {}
    virtual void DisableLean() {}
    virtual float GetLeanAngle() const { return 0.0f; }
    virtual bool IsButtonHeldFor(float /*frames*/, int32_t /*button*/) const { return false; }
    virtual bool IsButtonPressed(int32_t) const { return false; }
    virtual bool IsButtonHeld(int32_t) const { return false; }
    virtual bool IsButtonReleased(int32_t) const { return false; }
    virtual bool IsButtonPressedOrHeldLong(int32_t) const { return false; }
    virtual void RecordMaxHoldTime(int32_t) {}
    virtual void ClearMaxHoldTime() {}
    virtual float GetMaxHoldTime() const { return 0.0f; }
    virtual bool WatchButton(int32_t) { return false; }
    virtual bool IsWatchingButton() const { return false; }
    virtual void ClearWatchedButton() {}
    // Button 18 stands for the twelve action buttons 0-7 and 12-15.
    virtual void EnableButton(int32_t) {}
    virtual void DisableButton(int32_t) {}
    virtual void SuppressRelease(int32_t) {}
    virtual bool WasPressedInInputWindow(int32_t) const { return false; }
    // Control modes: 4 none; 0, 2 and 3 come from action lines, conditions
    // and the enemy entity.
    virtual bool SetMode(int32_t) { return false; }
    virtual void ClearMode() {}
    virtual bool TestMode(int32_t) const { return false; }
    virtual int32_t GetMode() const { return 4; }
    virtual bool CanSquash() const { return true; }
    virtual void SetSquashCandidate(TAcrCore*) {}
    virtual TAcrCore* GetSquashCandidate() const { return nullptr; }
    // The AI stops deciding while held.
    virtual void HoldThinking() {}
    virtual void ReleaseThinking() {}
    virtual void ResumeActive() {}
    virtual void SuspendAll() {}
    virtual void SwitchToPadFacing() {}
    virtual void SwitchToAI() {}
    virtual void SwitchToPartner() {}
    virtual void SwitchToPad() {}
    virtual bool IsPadCtrl() const { return false; }
    // Charge of the sub-weapon button: levels 0-4, 5 none.
    virtual void SetChargeLevel(int32_t) {}
    virtual int32_t GetEffectiveChargeLevel() const { return 5; }
    virtual int32_t GetChargeLevel() const { return 5; }
    virtual void ClearChargeLevel() {}
    virtual bool IsSubButtonHeld() const { return false; }
    virtual bool IsSubButtonReleased() const { return false; }
    virtual void InterruptCharge() {}
    virtual bool IsChargeReleasing() const { return false; }
    virtual bool GetChargeBlinkOn() const { return false; }
    virtual bool GetChargeBlinkOff() const { return false; }
    // Angles in radians: where the character wants to go, and where it faces.
    virtual void SetTargetAngle(float) {}
    virtual float GetTargetAngle() const { return 0.0f; }
    virtual void SetFacingAngle(float) {}
    virtual float GetFacingAngle() const { return 0.0f; }
    virtual void FaceTo(float) {}
    virtual void FaceAllTo(float) {}
    virtual void SetTurnRate(float) {}
    virtual void SetTurnLimit(float) {}
    // One frame's turn from `from` towards `to`.
    virtual float TurnStep(float /*to*/, float /*from*/) const { return 0.0f; }
    // The cell through which other components reach this controller's actor.
    virtual TActor** GetHandle() const { return nullptr; }
    virtual void SetTarget(TAcrCoreChara*) {}
    virtual TAcrCoreChara* GetTarget() const { return nullptr; }
    virtual TAcrCoreChara* GetAimTarget() const { return nullptr; }
    virtual TAcrEntity* GetFrontTarget() const { return nullptr; }
    virtual void ResetInput() {}
    // After a switch of actions; full also forgets the stick history.
    virtual void ClearPressMarks(bool /*full*/) {}
    virtual bool GetAICtrl(TActorCtrlAI** /*out*/) const { return false; }
    // The stick's world angle; false when it is not valid this frame.
    virtual bool GetStickAngle(float* angle) const {
        *angle = 0.0f;
        return false;
    }
    virtual bool IsStickTiltBelow(float) const { return false; }
    virtual bool IsStickTiltAtLeast(float) const { return false; }
    virtual bool IsTargetable(const TAcrEntity*) const { return false; }
    // The AI's phases of a fight.
    virtual int32_t GetPhaseIndex() const { return -1; }
    virtual bool IsLastPhase() const { return false; }
    // What the action component and the action data ask of the controller's
    // pad; controllers without a pad answer false.
    virtual bool TestStepInput(const AcnComboStep*) { return false; }
    virtual bool TestInputCommand(const CInputCommand*) { return false; }
    virtual bool IsCommand(int32_t /*bit*/) { return false; }
    virtual void CopyPadFrameTo(CActorPad*) {}
    virtual void GetStickVector(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual void GetStickTiltVector(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual bool IsSubButtonHeldAlone() const { return false; }
    virtual void SetLockOn(bool) {}
    virtual bool IsLockOn() const { return false; }
    virtual bool IsPartnerFree() const { return false; }

    // Busy: in control mode 0; held: the entity is in control phase 6.
    bool IsBusy() const { return TestMode(0); }
    bool IsHeld() const;
    // The angle about z by which a character's world matrix is turned.
    float GetAngle() const { return m_angle; }
    void SetAngle(float angle) { m_angle = angle; }

private:
    float m_angle = 0.0f;
};

// The base of the real controllers: angles, turning, control mode, target
// and the handle cell. A cast without action data gets one of its own.
class TActorCtrlInc : public TAcrCtrl {
public:
    explicit TActorCtrlInc(TActor* actor);
    ~TActorCtrlInc() override;

    // The free step, or the attached one (the character hangs on a link).
    int32_t Update() override;

    bool SetMode(int32_t mode) override;
    void ClearMode() override { m_mode = 4; }
    bool TestMode(int32_t mode) const override;
    int32_t GetMode() const override { return m_mode; }
    void SetTargetAngle(float angle) override { m_targetAngle = angle; }
    float GetTargetAngle() const override { return m_targetAngle; }
    void SetFacingAngle(float angle) override { m_facingAngle = angle; }
    float GetFacingAngle() const override { return m_facingAngle; }
    void FaceTo(float angle) override {
        m_targetAngle = angle;
        m_facingAngle = angle;
    }
    void SetTurnRate(float rate) override { m_turnRate = rate; }
    void SetTurnLimit(float angle) override { m_turnLimit = angle; }
    float TurnStep(float to, float from) const override;
    TActor** GetHandle() const override { return m_handle; }
    void SetTarget(TAcrCoreChara* chara) override;
    TAcrCoreChara* GetTarget() const override;
    bool IsTargetable(const TAcrEntity* entity) const override;

    virtual const char* GetClassName() const { return "TActorCtrlInc"; }
    // Nothing asks it; every kind answers 88.
    virtual int32_t GetReservedValue() const { return 88; }

    // The target by the handle cell of its actor; true when the new target
    // lives and has a controller of its own.
    bool SetTargetByHandle(TActor** handle);
    float GetTurnRate() const { return m_turnRate; }
    float GetTurnLimit() const { return m_turnLimit; }

private:
    TActor** m_handle;
    float m_targetAngle = 0.0f;
    float m_facingAngle = 0.0f;
    float m_turnRate = 1.0f;
    float m_turnLimit = 3.14f;
    int32_t m_mode = 4;
};

// A heroine's (and an enemy's) controller: owns a pad, an AI and a partner
// controller as child tasks; only the active one runs, and every question
// goes to it. Until the entity switches it, the null controller answers.
class TActorCtrlPlayer : public TAcrCtrl {
public:
    explicit TActorCtrlPlayer(TActor* actor);

    TAcrCtrl* GetActiveCtrl() const override { return m_active; }
    int32_t UpdateNormal() override { return m_active->UpdateNormal(); }
    int32_t UpdateAttached() override { return m_active->UpdateAttached(); }
    void EnableButtonsByMask(uint32_t mask) override;
    void DisableButtonsByMask(uint32_t mask) override;
    void RequestPartnerRejoin() override { m_active->RequestPartnerRejoin(); }
    void EnableLean() override { m_active->EnableLean(); }
    void DisableLean() override;
    float GetLeanAngle() const override { return m_active->GetLeanAngle(); }
    bool IsButtonHeldFor(float frames, int32_t button) const override {
        return m_active->IsButtonHeldFor(frames, button);
    }
    bool IsButtonPressed(int32_t button) const override { return m_active->IsButtonPressed(button); }
    bool IsButtonHeld(int32_t button) const override { return m_active->IsButtonHeld(button); }
    bool IsButtonReleased(int32_t button) const override { return m_active->IsButtonReleased(button); }
    bool IsButtonPressedOrHeldLong(int32_t button) const override {
        return m_active->IsButtonPressedOrHeldLong(button);
    }
    void RecordMaxHoldTime(int32_t button) override { m_active->RecordMaxHoldTime(button); }
    void ClearMaxHoldTime() override { m_active->ClearMaxHoldTime(); }
    float GetMaxHoldTime() const override { return m_active->GetMaxHoldTime(); }
    bool WatchButton(int32_t button) override { return m_active->WatchButton(button); }
    bool IsWatchingButton() const override { return m_active->IsWatchingButton(); }
    void ClearWatchedButton() override { m_active->ClearWatchedButton(); }
    void EnableButton(int32_t button) override { m_active->EnableButton(button); }
    void DisableButton(int32_t button) override { m_active->DisableButton(button); }
    void SuppressRelease(int32_t button) override { m_active->SuppressRelease(button); }
    bool WasPressedInInputWindow(int32_t button) const override { return m_active->WasPressedInInputWindow(button); }
    bool SetMode(int32_t mode) override { return m_active->SetMode(mode); }
    void ClearMode() override { m_active->ClearMode(); }
    bool TestMode(int32_t mode) const override { return m_active->TestMode(mode); }
    int32_t GetMode() const override { return m_active->GetMode(); }
    bool CanSquash() const override { return m_active->CanSquash(); }
    void SetSquashCandidate(TAcrCore* candidate) override { m_active->SetSquashCandidate(candidate); }
    TAcrCore* GetSquashCandidate() const override { return m_active->GetSquashCandidate(); }
    void HoldThinking() override { m_active->HoldThinking(); }
    void ReleaseThinking() override { m_active->ReleaseThinking(); }
    void ResumeActive() override;
    void SuspendAll() override;
    void SwitchToPadFacing() override;
    void SwitchToAI() override;
    void SwitchToPartner() override;
    void SwitchToPad() override;
    bool IsPadCtrl() const override { return m_active->IsPadCtrl(); }
    void SetChargeLevel(int32_t level) override { m_active->SetChargeLevel(level); }
    int32_t GetEffectiveChargeLevel() const override { return m_active->GetEffectiveChargeLevel(); }
    int32_t GetChargeLevel() const override { return m_active->GetChargeLevel(); }
    void ClearChargeLevel() override;
    bool IsSubButtonHeld() const override { return m_active->IsSubButtonHeld(); }
    bool IsSubButtonReleased() const override { return m_active->IsSubButtonReleased(); }
    void InterruptCharge() override { m_active->InterruptCharge(); }
    bool IsChargeReleasing() const override { return m_active->IsChargeReleasing(); }
    bool GetChargeBlinkOn() const override { return m_active->GetChargeBlinkOn(); }
    bool GetChargeBlinkOff() const override { return m_active->GetChargeBlinkOff(); }
    void SetTargetAngle(float angle) override { m_active->SetTargetAngle(angle); }
    float GetTargetAngle() const override { return m_active->GetTargetAngle(); }
    void SetFacingAngle(float angle) override { m_active->SetFacingAngle(angle); }
    float GetFacingAngle() const override { return m_active->GetFacingAngle(); }
    void FaceTo(float angle) override { m_active->FaceTo(angle); }
    void FaceAllTo(float angle) override;
    void SetTurnRate(float rate) override { m_active->SetTurnRate(rate); }
    void SetTurnLimit(float angle) override { m_active->SetTurnLimit(angle); }
    float TurnStep(float to, float from) const override { return m_active->TurnStep(to, from); }
    TActor** GetHandle() const override { return m_active->GetHandle(); }
    void SetTarget(TAcrCoreChara* chara) override { m_active->SetTarget(chara); }
    TAcrCoreChara* GetTarget() const override { return m_active->GetTarget(); }
    TAcrCoreChara* GetAimTarget() const override { return m_active->GetAimTarget(); }
    TAcrEntity* GetFrontTarget() const override { return m_active->GetFrontTarget(); }
    void ResetInput() override;
    void ClearPressMarks(bool full) override { m_active->ClearPressMarks(full); }
    bool GetAICtrl(TActorCtrlAI** out) const override;
    bool GetStickAngle(float* angle) const override { return m_active->GetStickAngle(angle); }
    bool IsStickTiltBelow(float x) const override { return m_active->IsStickTiltBelow(x); }
    bool IsStickTiltAtLeast(float x) const override { return m_active->IsStickTiltAtLeast(x); }
    bool IsTargetable(const TAcrEntity* entity) const override { return m_active->IsTargetable(entity); }
    int32_t GetPhaseIndex() const override { return m_active->GetPhaseIndex(); }
    bool IsLastPhase() const override { return m_active->IsLastPhase(); }
    bool TestStepInput(const AcnComboStep* step) override { return m_active->TestStepInput(step); }
    bool TestInputCommand(const CInputCommand* command) override { return m_active->TestInputCommand(command); }
    bool IsCommand(int32_t bit) override { return m_active->IsCommand(bit); }
    void CopyPadFrameTo(CActorPad* pad) override { m_active->CopyPadFrameTo(pad); }
    void GetStickVector(float out[3]) const override { m_active->GetStickVector(out); }
    void GetStickTiltVector(float out[3]) const override { m_active->GetStickTiltVector(out); }
    bool IsSubButtonHeldAlone() const override { return m_active->IsSubButtonHeldAlone(); }
    void SetLockOn(bool on) override { m_active->SetLockOn(on); }
    bool IsLockOn() const override { return m_active->IsLockOn(); }
    bool IsPartnerFree() const override { return m_active->IsPartnerFree(); }

    TActorCtrlPad* GetPadCtrl() const { return m_pad; }
    TActorCtrlAI* GetAI() const { return m_ai; }
    TPlayerPartner* GetPartner() const { return m_partner; }
    // The one controller that answers for a heroine nobody switched yet.
    static TAcrCtrl* GetNullCtrl();

private:
    // The three controllers in their order, skipping any that failed to build.
    template <typename F>
    void ForAll(F&& f);
    void SwitchTo(TAcrCtrl* ctrl, bool keepFacing);

    TAcrCtrl* m_active;
    TActorCtrlPad* m_pad = nullptr;
    TActorCtrlAI* m_ai = nullptr;
    TPlayerPartner* m_partner = nullptr;
};
