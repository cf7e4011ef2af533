#pragma once
// The logic components (controller, action, state) and the remaining
// components an entity owns (action effect, strategy, weapon render), with
// the base answers their owners rely on. Each kind's own behaviour comes
// with its own class.
#include <cstdint>

#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCore.h"
#include "TAcrCtrl.h"
#include "TAcrCharaState.h"
#include "TAcrEnemyState.h"
#include "TAcrPlayerState.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"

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
    // The throwable weapon leaves the hand and comes back to it.
    void ShowThrowWeapon() {
        m_thrown = true;
        m_dirty = true;
    }
    void HideThrowWeapon() {
        m_thrown = false;
        m_dirty = true;
    }
    bool IsWeaponThrown() const { return m_thrown; }

    // The throwable weapon as an actor of its own; false while none is held.
    virtual bool GetThrowWeapon(TActor** out);
    virtual bool HasThrowWeapon() const { return false; }

    // Display bits 0 to 12 (others are ignored, read as clear).
    void SetPartDisplay(int32_t part, bool on);
    bool GetPartDisplay(int32_t part) const;
    // The per-frame step while the owner is shown: each display bit follows
    // the state's action mark of its number; a throw or catch of the weapon
    // applies bit 4 again.
    void Step(TAcrEntity* owner);

private:
    TActor* m_weapons[WEAPON_RENDER_SLOTS] = {};
    uint16_t m_displayBits = 0;
    bool m_thrown = false;
    bool m_dirty = false;
};
