#pragma once
// The record of one contact of an attack with a body: who hit whom with
// what, where and from which side, the damage kind (the reaction the
// defender plays) and amount, and flags. The hit pass builds it on the stack
// and hands it to the defender; the reactions ask it their questions. It owns
// none of what it points to.
#include <cstdint>

class CBullet;
class TAcrCoreChara;
class TActor;
struct WeaponSlot;

// Flag bits.
enum : uint8_t {
    DAMAGE_SOURCE_FLAG = 0x01,       // the source's flag cell is not 0
    DAMAGE_REDIRECTED = 0x02,
    DAMAGE_REACTION_ALLOWED = 0x04,
    DAMAGE_NO_SOURCE_FLAG = 0x08,
    DAMAGE_TWIN = 0x10,              // the attacker's twin bit
    DAMAGE_PARTY_MEMBER = 0x20,      // the attacker is a party member
    DAMAGE_LEGS_BROKEN = 0x40,
    DAMAGE_FROM_PARTNER = 0x80,
};

// Extra flag bits.
enum : uint8_t {
    DAMAGE_EXTRA_LAUNCH = 0x01,  // the attacker's state has flag 33 and 34 or 35
};

// Attack rows: line type 1 and 35.
enum : int32_t {
    ATTACK_ROW_LINE = 1,
    ATTACK_ROW_LINE35 = 35,
};

class CDamageInfo {
public:
    // Normal and contact point may be null (then (0, 0, 1) and the origin).
    CDamageInfo(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source, const float* normal,
                const float* contact, CBullet* bullet, TAcrCoreChara* defender);

    void ComputeDamage(TAcrCoreChara* defender);
    // The direction codes of the hit in the defender's frame; true.
    bool ComputeDirection(TAcrCoreChara* defender);
    // The i-th of the source's four damage values; 0 for other sources.
    float GetDamageValue(int32_t i) const;

    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // The reaction taken away: kind, hit-type copy and both direction codes 0.
    void ClearMotion() { m_kind = m_hitTypeCopy = m_direction = m_side = 0; }
    // With hit type 5, heavy kinds count 1.5 times and others 0.7 times.
    float GetDamage() const;
    float GetRawDamage() const { return m_damage; }
    const char* GetAttackName() const { return m_attackName; }
    bool IsRampageStartHit() const;
    bool IsHeavyKind() const;
    bool IsHeavyKindStrict() const;
    bool IsNotKind31() const { return m_kind != 31; }
    bool IsPlainHit() const;
    bool IsRefused() const;
    bool IsReactionAllowed() const { return (m_flags & DAMAGE_REACTION_ALLOWED) != 0; }
    bool IsBit3() const { return (m_flags & DAMAGE_NO_SOURCE_FLAG) != 0; }
    bool IsFromPartner() const { return (m_flags & DAMAGE_FROM_PARTNER) != 0; }
    bool IsActiveHit() const { return m_kind != 0 && (m_flags & DAMAGE_SOURCE_FLAG) == 0; }
    void MarkRedirected();
    void MarkLegsBroken() { m_flags |= DAMAGE_LEGS_BROKEN; }
    bool IsSelfHit(const TAcrCoreChara* chara) const;
    // No bullet, or a bullet less than 1400 from where its shooter stands,
    // in the ground plane.
    bool IsBulletNear() const;
    bool IsDownHit() const;
    bool IsBerserkHit() const;
    bool IsFinalWeaponHit() const;
    bool IsFlag25Hit() const;
    bool IsFlag26Hit() const;
    bool IsSpecialHit() const;
    bool IsSpecialBullet() const;
    bool IsStrongHit() const;
    bool IsKind4Flagged() const;
    bool IsExcludedHit() const;
    bool IsBerserkHitA() const;
    bool IsBerserkHitB() const;
    bool IsCountedBullet() const;
    bool IsCountedBulletEx() const;
    bool IsLineType35Flagged() const;
    // A camera shake when the source asks for one and no partner hit;
    // true when the kind is 0 (the hit ends with the shake).
    bool RequestHitShake() const;
    void NotifyAttackerDamage() const;
    void NotifyHitGiven(TAcrCoreChara* defender) const;
    void ClearTwinBit() const;
    void OnFinish(int32_t kind) const;
    bool StartThrowFloat() const;
    void PlayAttackerHitEffect() const;
    WeaponSlot* GetAttackerWeapon() const;
    bool AffectsActor(const TActor* actor) const;
    // The display's counter flags of this hit: 1 dealt from the air, 2 at
    // the final weapon level, 4 in a twin combination.
    int32_t GetHudFlags() const;
    int32_t CountHitOnHud() const;

    int32_t GetHitTypeCopy() const { return m_hitTypeCopy; }
    // An enemy whose part did not break keeps no hit type for its reaction.
    void ClearHitTypeCopy() { m_hitTypeCopy = 0; }
    int32_t GetDirectionCode() const { return m_direction; }
    int32_t GetSideCode() const { return m_side; }
    const float* GetContactPoint() const { return m_contact; }
    const float* GetNormal() const { return m_normal; }
    void SetNormal(const float normal[3]);
    const float* GetAttackerPosition() const { return m_attackerPosition; }
    const float* GetAttackerDirection() const { return m_attackerDirection; }
    TAcrCoreChara* GetAttacker() const { return m_attacker; }
    const uint8_t* GetSource() const { return m_source; }
    const uint8_t* GetShape() const { return m_shape; }
    CBullet* GetBullet() const { return m_bullet; }
    int32_t GetBulletKind() const { return m_bulletKind; }
    int32_t GetAttackerGroups() const { return m_attackerGroups; }
    int32_t GetHitType() const { return m_hitType; }
    int32_t GetSourceValue() const { return m_sourceValue; }
    uint8_t GetFlags() const { return m_flags; }
    uint8_t GetExtraFlags() const { return m_extraFlags; }

private:
    // The source's weapon value (type 1 cell 10, type 35 cell 3); -1 for
    // other sources.
    int32_t GetWeaponValue() const;
    int32_t GetAttackerKindId() const;
    bool AttackerStateFlag(int32_t id) const;
    bool BulletFlag(int32_t bit) const;
    bool IsAttackerCountedBy() const;

    int32_t m_kind = 0;
    int32_t m_hitTypeCopy = 0;
    int32_t m_direction = 0;
    int32_t m_side = 0;
    float m_contact[4] = {};
    float m_normal[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    float m_attackerPosition[4] = {};
    float m_attackerDirection[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Where the attacker stood, kept when a bullet takes the attacker
    // position: a bullet's reach is measured from it.
    float m_shooterPosition[4] = {};
    TAcrCoreChara* m_attacker = nullptr;
    const uint8_t* m_source = nullptr;
    const uint8_t* m_shape = nullptr;
    CBullet* m_bullet = nullptr;
    const char* m_attackName = nullptr;
    int32_t m_bulletKind = 0;
    int32_t m_attackerGroups = 0;
    int32_t m_hitType = 0;
    float m_damage = 0.0f;
    int32_t m_sourceValue = 0;
    uint8_t m_flags = 0;
    uint8_t m_extraFlags = 0;
};
