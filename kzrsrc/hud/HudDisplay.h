#pragma once
// The in-game heads-up display as the gameplay code reaches it: the one
// live display, its weapon-swap part and the hit counter's notices. Every
// operation does nothing (false, 0) while no display lives.
#include <cstdint>

#include "ZodivTask.h"

enum : int32_t {
    // The child id of the display's member-change task.
    HUD_PLAYER_SWAP_WEAPON_ID = 0x12345,
};

class THUD : public vor::zodiv::ZodivTask {
public:
    // Becomes the live display.
    THUD();
    ~THUD() override;
    THUD(const THUD&) = delete;
    THUD& operator=(const THUD&) = delete;

    static THUD* GetLive();
    // A display lives and no member change is being shown.
    static bool IsWeaponSwapIdle();
    // The icons of weapon 0 and 1 change places: w is the new current one.
    static void SwapWeaponIcons(int32_t weapon, bool immediate);

    // The weapon whose icon shows as the current one (0 or 1).
    int32_t GetShownWeapon() const { return m_shownWeapon; }
    // The last bonus notice on the hit counter: kind and value (0, 0: none).
    int32_t GetBonusKind() const { return m_bonusKind; }
    int32_t GetBonusValue() const { return m_bonusValue; }
    void ShowBonus(int32_t kind, int32_t value) {
        m_bonusKind = kind;
        m_bonusValue = value;
    }

private:
    int32_t m_shownWeapon = 0;
    int32_t m_bonusKind = 0;
    int32_t m_bonusValue = 0;
};

// Whether the display allows a weapon swap now.
bool CanHudSwapWeapon();
// The weapon-swap part shows the new current weapon.
void ShowHudWeaponSwap(int32_t weapon, bool immediate);
// Bonus notice 12 with the value on the hit counter.
void ShowHudHitBonus(int32_t value);
