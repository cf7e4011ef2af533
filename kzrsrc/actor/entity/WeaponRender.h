#pragma once
// A heroine's weapons: separate actors hung on bones of her model. The
// weapon render keeps up to twenty of them, shows each by thirteen display
// bits that follow the state's action marks, colours their blood from the
// weapon gauges, makes the throwable weapon's flying copy ("throw_boom") and
// keeps the engine sound of the weapon that has one.
#include <cstdint>

#include "TAcrCore.h"

class CHash;
class TAcrState;

enum : int32_t {
    WEAPON_RENDER_SLOTS = 20,
    WEAPON_DISPLAY_BITS = 13,
    // The throwable weapon hangs with part 4, mode 1; the engine weapon with
    // part 7, mode 0.
    WEAPON_THROW_PART = 4,
    WEAPON_ENGINE_PART = 7,
};

// How a weapon's display bit shows it.
enum : int32_t {
    WEAPON_SHOWN_WHILE_ON = 0,
    WEAPON_SHOWN_WHILE_OFF = 1,
    WEAPON_ALWAYS_SHOWN = 2,
    WEAPON_NEVER_SHOWN = 3,
};

// What ConnectWeapon asks for: the weapon actor, the bone of the holder's
// model to hang it on, the display bit that controls it and its mode.
struct CWeaponConnect {
    TActor* m_actor = nullptr;
    const CHash* m_bone = nullptr;
    int32_t m_kind = 3;
    int32_t m_part = -1;
    int32_t m_mode = WEAPON_NEVER_SHOWN;
};

// One connected weapon; free while it has no entity.
struct CWeaponRecord {
    TActor* m_actor = nullptr;
    TAcrEntity* m_entity = nullptr;
    int32_t m_kind = 3;
    int32_t m_part = -1;
    int32_t m_mode = WEAPON_NEVER_SHOWN;
    bool m_inHand = true;  // cleared while the throwable weapon is thrown
};

class TAcrWeaponRender : public TAcrCore {
public:
    explicit TAcrWeaponRender(TActor* actor) : TAcrCore(actor) {}
    // Frees every weapon it holds and stops the engine sound.
    ~TAcrWeaponRender() override;
    TAcrWeaponRender(const TAcrWeaponRender&) = delete;
    TAcrWeaponRender& operator=(const TAcrWeaponRender&) = delete;

    // Hangs the weapon on the bone and shows it as its mode and bit say;
    // false when all slots are used, the weapon is held already or its model
    // cannot hang on that bone.
    bool Connect(const CWeaponConnect& request);
    // Every record holding the weapon entity lets it go; true when a model
    // left its bone.
    bool Release(TAcrEntity* weapon);

    // Writes display bit 0..12 and shows or hides the weapons of that part
    // (any part number) by their modes; a weapon out of the hand stays
    // hidden. A mode-0 weapon of parts 9..12 plays the weapon change.
    void SetPartDisplay(int32_t part, bool on);
    bool GetPartDisplay(int32_t part) const;
    // Bits 0..12 once more through the owner entity (after a proxy switch).
    void ReapplyPartDisplay();
    // The throwable weapon leaves the hand (its flying copy shown) and comes
    // back (the copy hidden); nothing without one.
    void ShowThrowWeapon();
    void HideThrowWeapon();
    bool IsWeaponThrown() const { return m_throwWeapon != nullptr && !m_throwWeapon->m_inHand; }
    // Stops the engine sound.
    void StopEffect();

    // The throwable weapon's flying copy, made through the actor manager on
    // first ask; false without a throwable weapon.
    virtual bool GetThrowWeapon(TActor** out);
    virtual bool HasThrowWeapon() const { return m_throwWeapon != nullptr; }

    // Each weapon's blood from the weapon gauge its part shows.
    void ShowGauges(const TAcrState* state);
    // The per-frame step while the owner is shown: bits follow the action
    // marks, a throw or catch applies bit 4 again, the engine sound follows
    // its weapon while bit 7 is on.
    void Step(TAcrEntity* owner);

    int32_t GetWeaponCount() const;
    const CWeaponRecord& GetRecord(int32_t i) const { return m_weapons[i]; }
    // The record's weapon actor, null for a free one.
    TActor* GetWeapon(int32_t i) const { return m_weapons[i].m_actor; }
    TActor* GetThrownActor() const;
    int32_t GetEngineWeapon() const { return m_engineWeapon; }
    int32_t GetEngineSound() const { return m_engineSound; }

private:
    void ApplyRecordDisplay(CWeaponRecord& record, bool wish);
    void PlaySwitchEffect(const CWeaponRecord& record);
    void StepEngineSound(TAcrEntity* owner);
    void SendToThrown(const char* action);

    CWeaponRecord m_weapons[WEAPON_RENDER_SLOTS];
    CWeaponRecord* m_throwWeapon = nullptr;
    TActor* m_thrownActor = nullptr;
    int32_t m_engineWeapon = -1;
    int32_t m_engineSound = -1;
    uint16_t m_displayBits = 0;
    bool m_dirty = false;
};
