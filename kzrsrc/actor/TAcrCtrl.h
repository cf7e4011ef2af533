#pragma once
// The controller component with the base answers its owners rely on; each
// kind of control (pad, AI, partner) answers for itself.
#include <cstdint>

#include "TAcrCore.h"

class TAcrEntity;
struct AcnComboStep;
struct CInputCommand;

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
