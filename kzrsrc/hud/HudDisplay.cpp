#include "HudDisplay.h"

namespace {

THUD* s_liveHud = nullptr;

// The hit counter's notice of a bonus the heroine's state held back.
constexpr int32_t kHitBonusNotice = 12;

}  // namespace

THUD::THUD() {
    s_liveHud = this;
}

THUD::~THUD() {
    if (s_liveHud == this) s_liveHud = nullptr;
}

THUD* THUD::GetLive() {
    return s_liveHud;
}

bool THUD::IsWeaponSwapIdle() {
    THUD* hud = s_liveHud;
    if (hud == nullptr) return false;
    for (vor::Task* child = hud->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->GetId() == HUD_PLAYER_SWAP_WEAPON_ID && (child->GetState() & 0xF) != vor::TASK_FINISHED) return false;
    return true;
}

void THUD::SwapWeaponIcons(int32_t weapon, bool) {
    if (s_liveHud != nullptr) s_liveHud->m_shownWeapon = weapon & 1;
}

bool CanHudSwapWeapon() {
    return THUD::IsWeaponSwapIdle();
}

void ShowHudWeaponSwap(int32_t weapon, bool immediate) {
    THUD::SwapWeaponIcons(weapon, immediate);
}

void ShowHudHitBonus(int32_t value) {
    if (THUD* hud = THUD::GetLive()) hud->ShowBonus(kHitBonusNotice, value);
}
