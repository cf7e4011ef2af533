#pragma once
// The in-game heads-up display. One lives while a stage is played (the
// stage's pause task makes it). Its pictures are the parts of the layout
// script "hud", which runs as its first child; the display draws nothing
// itself: its steps and part tasks write the parts' parameter blocks and the
// script's picture host draws them. The game reaches it through the control
// operations below, which are the free functions of HudDisplay.h: they do
// nothing while no display lives.
#include <cstdint>

#include "HudDisplay.h"
#include "ZodivTask.h"

class TAvsImage;
struct WeaponSlot;

namespace vor::zodiv {
class C2DObject;
}

enum : int32_t {
    HUD_PART_NAME_COUNT = 74,
    // Entries of the part-name table.
    HUD_PART_WEAPON1 = 0,
    HUD_PART_WEAPON1_GAUGE = 2,
    HUD_PART_WEAPON1_RELOAD = 4,
    HUD_PART_PLATE_MAIN = 6,
    HUD_PART_HIGHLIGHT_MAIN = 10,
    HUD_PART_CROSS_1P = 14,
    HUD_PART_VSKILL_1P = 18,
    HUD_PART_ECSTASY_1P = 42,
    HUD_PART_FACE_1P = 70,
};

class THUD : public vor::zodiv::ZodivTask {
public:
    struct Impl;
    class THpBar;

    // Becomes the live display and starts the layout script "hud" of
    // "make_data/AvsScript/Q5/game" as its first child.
    THUD();
    // The boss slots are cleared and the pending score-display mode is none.
    ~THUD() override;
    THUD(const THUD&) = delete;
    THUD& operator=(const THUD&) = delete;

    // Adds the part tasks once the layout script runs.
    int32_t Init() override;
    // The current step: waiting for the layout, running, or hidden.
    int32_t Update() override;
    // An event from a child puts the display back into its running state.
    int32_t OnEvent(vor::TaskEventCode code) override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    static THUD* GetLive();
    Impl* GetImpl() const { return m_impl; }

    // The part-name table: name and name hash of entry 0-73.
    static const char* GetPartName(int32_t index);
    static int32_t GetPartKey(int32_t index);
    // The weapon's icon and gauge bar show its texture by its slot number and
    // weapon index; the last picture changed (null when none).
    static vor::zodiv::C2DObject* SetWeaponIcon(const WeaponSlot* weapon, TAvsImage* image);
    // The icon texture of a weapon by its slot number and weapon index
    // ("hud_weapon_NN" into name); false for a weapon without one.
    static bool GetWeaponTexture(int32_t slotNo, int32_t weaponIndex, char (&name)[32]);
    // The face texture of a party member's character id; null for ids
    // without a face.
    static const char* GetFaceTexture(int32_t charaId);

    // The control operations (HudDisplay.h).
    static void SwapPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate) {
        SwapHudPlayer(slot, status, weapon, immediate);
    }
    static void SwapWeaponIcons(int32_t weapon, bool immediate) { ShowHudWeaponSwap(weapon, immediate); }
    static bool IsWeaponSwapIdle() { return CanHudSwapWeapon(); }
    static void RefreshEquipment(int32_t slot, int32_t weapon) { RefreshHudEquipment(slot, weapon); }
    static void ShowExtraMembers(int32_t show) { ShowHudExtraMembers(show); }
    static void AddBossRecord(EnemySpawnRecord* record) { AddHudBossRecord(record); }
    static void ClearBosses() { ClearHudBosses(); }
    static void SetScoreDisp(int32_t mode) { SetHudScoreDisp(mode); }
    static int32_t TakeScore() { return TakeHudScore(); }
    static void SetTimeCount(int32_t kind) { SetHudTimeCount(kind); }
    static bool ShowTips(const char* text) { return ShowHudTips(text); }
    static int32_t AddHit(int32_t flags) { return AddHudHit(flags); }
    static int32_t AddChain(int32_t flags) { return AddHudChain(flags); }
    static void KeepHitDisplay() { NotifyHudResume(); }
    static int32_t GetHitCount() { return GetHudHitCount(); }
    static int32_t GetChainCount() { return GetHudChainCount(); }
    static void AddPlate100() { AddHudPlate100(); }
    static void AddPlate200() { AddHudPlate200(); }
    static void AddPlateValue(int32_t value) { AddHudPlateValue(value); }
    static void SetLockOnTarget(const float point[3]) { PlaceHudLockOnCursor(point); }
    static void ShowQtkPrompt(const float point[3]) { ShowHudQtkPrompt(point); }

private:
    Impl* m_impl;
};
