#pragma once
// The logic components (controller, action, state) and the remaining
// components an entity owns (action effect, strategy, weapon render), with
// the base answers their owners rely on. Each kind's own behaviour comes
// with its own class.
#include <cstdint>

#include "TAcrCore.h"

class CHash;
struct CActionRequest;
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

class TAcrAction : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    // Starts the named action; false when the catalogue has none of that name.
    virtual bool RequestAction(const CActionRequest&) { return false; }
    virtual bool IsAction(const CHash&) const { return false; }
    void SetRate(float rate) { m_rate = rate; }

private:
    float m_rate = 1.0f;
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

    // State flags 0 to 38; other ids read false and change nothing.
    bool CheckFlag(int32_t id) const {
        return id >= 0 && id < STATE_FLAG_COUNT && (m_stateFlags[id >> 3] & (1u << (id & 7))) != 0;
    }
    void SetFlag(int32_t id, bool raise) {
        if (id < 0 || id >= STATE_FLAG_COUNT) return;
        const uint8_t bit = static_cast<uint8_t>(1u << (id & 7));
        m_stateFlags[id >> 3] = static_cast<uint8_t>(raise ? (m_stateFlags[id >> 3] | bit) : (m_stateFlags[id >> 3] & ~bit));
    }
    static constexpr int32_t STATE_FLAG_COUNT = 39;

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

private:
    PlayerStatus* m_status = nullptr;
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
