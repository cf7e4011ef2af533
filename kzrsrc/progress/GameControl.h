#pragma once
// The state of a running game that every gameplay system consults: pause
// bits and whether the pause menu may open, practice and game-over flags,
// the game time scale, the quick-time kill in progress, points, and the
// party of four slots with each member's status record.
#include <cstdint>

struct WeaponSlot {
    float m_gauge;     // 0..1
    float m_gainRate;
    int32_t m_kind;    // within its weapon group
    float m_parameter; // the weapon row's value
    int32_t m_slotNo;  // 0..2
    int32_t m_weapon;  // weapon item index, 35 none
};

struct ItemEffectState {
    float m_multiplierA = 1.0f;
    float m_multiplierB = 1.0f;
    bool m_active = false;
};

struct PlayerStatus {
    float m_hp;             // 1.0 is the base life
    float m_maxHp;          // 1 + HP-ups / 20
    float m_recoverableHp;  // between HP and max HP
    float m_berserkGauge;   // 0..1
    int32_t m_rings[3];     // 1-based, 0 none
    bool m_berserkFixed;
    WeaponSlot m_weapons[3];
    ItemEffectState m_itemEffect;
    int32_t m_currentWeapon;  // 0 or 1
    uint8_t m_qtkReady;
    bool m_berserkLook;
    uint8_t m_mainModelReplaced;
    bool m_joined;
    int32_t m_reserved;
    int32_t m_vampSkill;  // 1-based, 0 none
    float m_ecstasyGauge;
    float m_crossGauge;  // 0..1
};

struct GameControlData {
    float m_missionCountdown;
    void* m_qtkTarget;
    void* m_qtkSecond;
    float m_qtkPlacement[4];
    float m_points;  // 0..9999
    bool m_pauseAllowed;
    void* m_barrierResult;
    bool m_practice;
    bool m_gameOver;
};

enum : int32_t {
    PARTY_SLOTS = 4,
    PAUSE_QTK_CRACK = 2,
    PAUSE_ANIMATION = 4,
    PAUSE_EFFECTS = 8,
    PAUSE_FULL = 10,
};

// The kind of a weapon within its weapon group.
int32_t GetWeaponKindInGroup(int32_t weapon);
// Gauge gain rate of a character's weapon slot.
float GetWeaponGainRate(int32_t character, int32_t slot);

// A status record; every accessor is safe on null (getters read 0).
class CPlayerStatusRef {
public:
    explicit CPlayerStatusRef(PlayerStatus* status) : m_status(status) {}
    PlayerStatus* Get() const { return m_status; }
    float GetHp() const { return m_status ? m_status->m_hp : 0.0f; }
    float GetMaxHp() const { return m_status ? m_status->m_maxHp : 0.0f; }
    float GetRecoverableHp() const { return m_status ? m_status->m_recoverableHp : 0.0f; }
    float GetBerserkGauge() const { return m_status ? m_status->m_berserkGauge : 0.0f; }
    float GetEcstasyGauge() const { return m_status ? m_status->m_ecstasyGauge : 0.0f; }
    float GetCrossGauge() const { return m_status ? m_status->m_crossGauge : 0.0f; }
    void SetEcstasyGauge(float value);
    void SetHpUpLevel(int32_t count);
    void SetRecoverableHp(float value);
    void Heal(float amount);
    void Regenerate(float amount);
    // A hit's loss: counted as a hit taken (the no-hit quests).
    void Damage(float amount);
    // The same loss without a hit taken (a mission's steady drain).
    void Drain(float amount);
    void AddBerserkGauge(float amount);
    void AddCrossGauge(float amount);
    bool IsBerserkFixed() const { return m_status && m_status->m_berserkFixed; }
    bool IsBerserk() const { return m_status && m_status->m_berserkLook; }
    bool IsInParty() const { return m_status && m_status->m_joined; }
    void SetQtkReady(uint8_t ready);
    int32_t GetEquippedVampSkill() const { return m_status ? m_status->m_vampSkill : 0; }
    void SetEquippedVampSkill(int32_t skill);
    int32_t GetRingNo(int32_t i) const;
    WeaponSlot* GetWeapon(int32_t i) const;
    WeaponSlot* GetCurrentWeapon() const;
    WeaponSlot* GetOtherWeapon() const;
    // Without animation the current weapon flips at once; with it (the
    // controlled member) only when the display allows, which then shows it.
    bool ToggleWeapon(bool animate);
    ItemEffectState* GetItemEffect() const { return m_status ? &m_status->m_itemEffect : nullptr; }
    float GetItemMultiplierA() const;
    float GetItemMultiplierB() const;
    float GetAttackFactor() const;

private:
    PlayerStatus* m_status;
};

// A weapon slot; null stands for a default slot.
class CWeaponSlotRef {
public:
    explicit CWeaponSlotRef(WeaponSlot* slot);
    float GetGauge() const { return m_slot->m_gauge; }
    int32_t GetSlotNo() const { return m_slot->m_slotNo; }
    int32_t GetWeaponIndex() const { return m_slot->m_weapon; }
    // The base power less two thirds of it at a full gauge.
    float GetPowerRate() const { return (1.0f - m_slot->m_gauge * 0.6666666f) * m_slot->m_parameter; }
    void AddGauge(float amount);

private:
    WeaponSlot* m_slot;
};

// An item effect; null stands for a default record.
class CItemEffectRef {
public:
    explicit CItemEffectRef(ItemEffectState* effect);
    void SetActive(bool active) { m_effect->m_active = active; }
    void Clear() { m_effect->m_active = false; }
    void SetMultiplierA(float value) { m_effect->m_multiplierA = value; }
    void SetMultiplierB(float value) { m_effect->m_multiplierB = value; }
    void ResetMultiplierA() { m_effect->m_multiplierA = 1.0f; }
    void ResetMultiplierB() { m_effect->m_multiplierB = 1.0f; }
    bool IsActive() const { return m_effect->m_active; }

private:
    ItemEffectState* m_effect;
};

class TActor;

// Module state with free operations; the record exists between
// construction and destruction of a CGameControl.
class CGameControl {
public:
    CGameControl();
    ~CGameControl();
    CGameControl(const CGameControl&) = delete;
    CGameControl& operator=(const CGameControl&) = delete;

    static GameControlData* GetData();
    static void SetPauseFlags(int32_t flags);
    static int32_t GetPauseFlags();
    static bool IsPauseFlag(int32_t mask);
    static void SetEnablePause(bool allowed);
    static bool IsEnablePause();
    static void SetPracticeMode(bool practice);
    static bool IsPracticeMode();
    static void SetGameOver();
    static void ClearGameOver();
    static bool IsGameOver();
    static void SetBarrierResult(void* task);
    static void* GetBarrierResult();
    static void SetQtkActive(bool active);
    static bool IsQtkActive();
    static void SetTimeScale(float scale);
    static float GetTimeScale();
    static void SetQtkTarget(void* second, void* target, const float placement[4]);
    static void* GetQtkTarget();
    static void* GetQtkSecond();
    static void GetQtkPlacement(float out[4]);
    static void AddPoints(float points);
    static float GetPoints();
    // Puts the option block into effect: sound volumes, text language, key
    // guide and both key tables.
    static void ApplyOptions();

    static void InitParty();
    static void RefreshParty();
    static int32_t GetPlayerSlot();
    static int32_t GetPartyCharaId(int32_t slot);
    static PlayerStatus* GetPartyStatus(int32_t slot);
    static PlayerStatus* GetPlayerStatus();
    // The display shows the controlled member's plate and weapons at once.
    static void ShowCurrentWeapon();
    static PlayerStatus* GetNextPlayerStatus();
    static PlayerStatus* GetPrevPlayerStatus();
    static PlayerStatus* GetOppositePlayerStatus();
    // The actor of that slot's character, found by its actor name among the
    // live actors; null when the slot is empty. The first is also null while
    // no actor manager lives. (With the actor manager.)
    static TActor* GetPlayerActor();
    static TActor* GetNextPlayerActor();
    static TActor* GetPrevPlayerActor();
    static TActor* GetOppositePlayerActor();
    static float GetCurrentCrossGauge();
    static bool IsCurrentQtkReady();
    static bool CanChangePlayer();
    static bool ChangePlayer(int32_t step);
    static bool SelectPlayer(int32_t charaId);
    static void UpdatePartnerVariable();
    static void StorePartyVariables();
    static void EnterFullParty();
    static void EnterPairParty();
    static void SetJoined(int32_t charaId, bool joined);
    static void SetMainModelReplaced(int32_t charaId, uint8_t replaced);
    // The look changes through the changer the boot installs (none: only the slot's mark).
    static void SetBerserk(int32_t charaId, bool on, bool keep);
    using BerserkLookChanger = void (*)(int32_t charaId, bool on);
    static void SetBerserkLookChanger(BerserkLookChanger changer);
    // Whether a twin combination runs, asked through the query the boot
    // installs (none: never). Meanwhile members not joined in it can be
    // neither switched to nor taken as the partner.
    using TwinCombinationQuery = bool (*)();
    static void SetTwinCombinationQuery(TwinCombinationQuery query);
    static void ResetCrossGauges();
    // Another party member than the current one has HP above 0.
    static bool IsOtherPartyMemberAlive();
    // Fills every member's cross gauge; returns how many members other than
    // the current one became full (the cue to sound), 0 for none.
    static int32_t AddCrossGauges(float dt);
    static void DecayCrossGauges(float dt);
};

// The player's deaths: the record block's player-state event count.
void AddDeathCount(int32_t n);

class CSmartCatAsset;

// The shared package cache of a game or menu scene: made with n slots by
// whoever sets the scene up and destroyed with it; null while none exists.
void CreateSharedPackageCache(int32_t slots);
void DestroySharedPackageCache();
CSmartCatAsset* GetSmartCatAsset();
// Counts the caches made: what was noted about an earlier cache (a new one
// may sit at the same address) is told apart by it.
uint32_t GetSharedPackageCacheSerial();
