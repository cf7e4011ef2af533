#pragma once
// The heads-up display as the game below it reaches it. The display task
// (THUD, hud/display) draws through the script hosts, which sit above the
// actors, the party bookkeeping and the stage; so it registers itself here
// while it lives, and every operation below forwards to it and does nothing
// (answers 0, false or null) while no display lives. THUD's own operations
// (THUD::AddBossRecord, THUD::AddHit, ...) are these same calls.
#include <cstdint>

#include "HudHit.h"
#include "HudLockOn.h"

struct EnemySpawnRecord;
struct PlayerStatus;

enum : int32_t {
    // The child id of the display's member-change task.
    HUD_PLAYER_SWAP_WEAPON_ID = 0x12345,
    HUD_BOSS_SLOTS = 3,
    // The pending score-display mode when none is pending.
    HUD_SCORE_DISP_NONE = 4,
    // Plate kinds the hit counter's record awards on request.
    HUD_PLATE_100 = 3,
    HUD_PLATE_200 = 2,
    HUD_PLATE_VALUE = 12,
};

// What the live display does for the control operations; the display task
// implements it and registers itself with SetHudControl.
class CHudControl {
public:
    virtual void SwapPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate) = 0;
    virtual void SwapWeaponIcons(int32_t weapon, bool immediate) = 0;
    virtual bool IsWeaponSwapIdle() = 0;
    virtual void RefreshEquipment(int32_t slot, int32_t weapon) = 0;
    virtual void ShowExtraMembers(int32_t show) = 0;
    virtual void SetScoreDisp(int32_t mode) = 0;
    virtual int32_t TakeScore() = 0;
    virtual void SetTimeCount(int32_t kind) = 0;
    virtual bool ShowTips(const char* text) = 0;
    virtual int32_t AddHit(int32_t flags) = 0;
    virtual int32_t AddChain(int32_t flags) = 0;
    virtual void KeepHitDisplay() = 0;
    virtual int32_t GetHitCount() = 0;
    virtual int32_t GetChainCount() = 0;
    virtual void AddPlate(int32_t kind, int32_t value) = 0;
    virtual void SetLockOnTarget(const float point[3]) = 0;
    virtual void ShowQtkPrompt(const float point[3]) = 0;

protected:
    ~CHudControl() = default;
};

// The live display; null when there is none. A display registers itself at
// construction and clears the registration (only its own) at destruction.
CHudControl* GetHudControl();
void SetHudControl(CHudControl* display);

// The controlled member changed (slot 0-3, its status, its current weapon);
// immediate: no animation.
void SwapHudPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate);
// Whether the display allows a weapon swap now: a display lives and shows no
// member change.
bool CanHudSwapWeapon();
// The weapon icons change places: weapon (0 or 1) is the new current one.
void ShowHudWeaponSwap(int32_t weapon, bool immediate);
// After the equipment changed: the skill gauges re-read their members and the
// current member's icons come in again.
void RefreshHudEquipment(int32_t slot, int32_t weapon);
// The plates of party slots 2 and 3: show 1 shows them, 0 hides them.
void ShowHudExtraMembers(int32_t show);

// The boss bars' slots (kept without a display too): the first empty slot
// takes the record, a fourth boss is ignored.
void AddHudBossRecord(EnemySpawnRecord* record);
void ClearHudBosses();
// The boss bar of a slot whose boss has faded out empties the slot.
void ClearHudBossSlot(int32_t slot);
// A record whose owner ends (its enemy control) leaves every slot holding it.
void RemoveHudBossRecord(const EnemySpawnRecord* record);
// Slot 0-2; null when empty or outside.
EnemySpawnRecord* GetHudBossRecord(int32_t slot);

// The score display: mode 0 creates one (without a display: remembered until
// one is made), 1 tells it to finish. TakeHudScore hands its score over once
// and forgets it (0 without one).
void SetHudScoreDisp(int32_t mode);
int32_t TakeHudScore();
// The pending score-display mode (HUD_SCORE_DISP_NONE when none); a new
// display takes it with TakePendingHudScoreDisp, which resets it.
int32_t GetPendingHudScoreDisp();
int32_t TakePendingHudScoreDisp();
// The stage timer: 0 resume or count up from 0, 1 suspend, 2 end, 3 count
// down from the game control's time.
void SetHudTimeCount(int32_t kind);
// The tips line shows the text (null hides it); false without a display or
// tips line, except that hiding on a display whose layout has ended (no tip
// can show) answers true.
bool ShowHudTips(const char* text);
// Chain counter: one step more; returns the new count (0 without a counter).
int32_t AddHudChain(int32_t flags);
// The hit counter's run goes on: while it shows a count, its time restarts
// and its frame is fully shown again.
void NotifyHudResume();
int32_t GetHudHitCount();
int32_t GetHudChainCount();
// Score plates through the hit counter's record (only while a score display
// exists): 100 points, 200 points, or kind 12 with the value.
void AddHudPlate100();
void AddHudPlate200();
void AddHudPlateValue(int32_t value);
// Bonus notice 12 with the value on the hit counter (AddHudPlateValue).
void ShowHudHitBonus(int32_t value);
// The quick-time button prompt at the world point for this frame; asked
// every frame while the prompt is wanted.
void ShowHudQtkPrompt(const float point[3]);
