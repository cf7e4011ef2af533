/*
 * Routes the game's calls to whichever display is registered and keeps the little state that has
 * to exist without one: the boss slots and the pending score-display mode. The forwarding
 * functions test s_display first and do nothing, or answer 0 or false, without it. The boss
 * functions work on s_bosses alone, whether or not a display lives. A score mode set too early
 * waits in s_pendingScoreDisp until it is taken.
 */
#include "HudDisplay.h"

namespace {

CHudControl* s_display = nullptr;
EnemySpawnRecord* s_bosses[HUD_BOSS_SLOTS] = {};
int32_t s_pendingScoreDisp = HUD_SCORE_DISP_NONE;

}  // namespace

CHudControl* GetHudControl() {
    return s_display;
}

void SetHudControl(CHudControl* display) {
    s_display = display;
}

void SwapHudPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate) {
    if (s_display) s_display->SwapPlayer(slot, status, weapon, immediate);
}

bool CanHudSwapWeapon() {
    return s_display && s_display->IsWeaponSwapIdle();
}

void ShowHudWeaponSwap(int32_t weapon, bool immediate) {
    if (s_display) s_display->SwapWeaponIcons(weapon, immediate);
}

void RefreshHudEquipment(int32_t slot, int32_t weapon) {
    if (s_display) s_display->RefreshEquipment(slot, weapon);
}

void ShowHudExtraMembers(int32_t show) {
    if (s_display) s_display->ShowExtraMembers(show);
}

// Records are not compared with those already held, so adding one twice takes two slots.
void AddHudBossRecord(EnemySpawnRecord* record) {
    for (EnemySpawnRecord*& slot : s_bosses) {
        if (slot == nullptr) {
            slot = record;
            return;
        }
    }
}

void ClearHudBosses() {
    for (EnemySpawnRecord*& slot : s_bosses) slot = nullptr;
}

void ClearHudBossSlot(int32_t slot) {
    if (slot >= 0 && slot < HUD_BOSS_SLOTS) s_bosses[slot] = nullptr;
}

// The loop goes on after a match because one record may fill several slots; a slot left over would
// point at a record whose owner has ended.
void RemoveHudBossRecord(const EnemySpawnRecord* record) {
    for (EnemySpawnRecord*& slot : s_bosses)
        if (slot == record) slot = nullptr;
}

EnemySpawnRecord* GetHudBossRecord(int32_t slot) {
    return slot >= 0 && slot < HUD_BOSS_SLOTS ? s_bosses[slot] : nullptr;
}

// Without a display just mode 0 is kept. Mode 1 then changes nothing, so a pending 0 set before it
// stays pending.
void SetHudScoreDisp(int32_t mode) {
    if (s_display)
        s_display->SetScoreDisp(mode);
    else if (mode == 0)
        s_pendingScoreDisp = 0;
}

int32_t TakeHudScore() {
    return s_display ? s_display->TakeScore() : 0;
}

int32_t GetPendingHudScoreDisp() {
    return s_pendingScoreDisp;
}

// The reset makes a mode reach one taker: a second call answers HUD_SCORE_DISP_NONE until mode 0
// is set again without a display.
int32_t TakePendingHudScoreDisp() {
    const int32_t mode = s_pendingScoreDisp;
    s_pendingScoreDisp = HUD_SCORE_DISP_NONE;
    return mode;
}

void SetHudTimeCount(int32_t kind) {
    if (s_display) s_display->SetTimeCount(kind);
}

bool ShowHudTips(const char* text) {
    return s_display && s_display->ShowTips(text);
}

int32_t AddHudHit(int32_t flags) {
    return s_display ? s_display->AddHit(flags) : 0;
}

int32_t AddHudChain(int32_t flags) {
    return s_display ? s_display->AddChain(flags) : 0;
}

void NotifyHudResume() {
    if (s_display) s_display->KeepHitDisplay();
}

int32_t GetHudHitCount() {
    return s_display ? s_display->GetHitCount() : 0;
}

int32_t GetHudChainCount() {
    return s_display ? s_display->GetChainCount() : 0;
}

void AddHudPlate100() {
    if (s_display) s_display->AddPlate(HUD_PLATE_100, 100);
}

void AddHudPlate200() {
    if (s_display) s_display->AddPlate(HUD_PLATE_200, 200);
}

void AddHudPlateValue(int32_t value) {
    if (s_display) s_display->AddPlate(HUD_PLATE_VALUE, value);
}

void ShowHudHitBonus(int32_t value) {
    AddHudPlateValue(value);
}

void PlaceHudLockOnCursor(const float point[3]) {
    if (s_display) s_display->SetLockOnTarget(point);
}

void ShowHudQtkPrompt(const float point[3]) {
    if (s_display) s_display->ShowQtkPrompt(point);
}
