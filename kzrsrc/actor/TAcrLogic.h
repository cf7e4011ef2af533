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
    void ShowThrowWeapon() { m_thrown = true; }
    void HideThrowWeapon() { m_thrown = false; }
    bool IsWeaponThrown() const { return m_thrown; }

private:
    TActor* m_weapons[WEAPON_RENDER_SLOTS] = {};
    bool m_thrown = false;
};
