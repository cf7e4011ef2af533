#pragma once
// The state shared by everything that fights: characters, enemies and
// heroines. Never made on its own. It keeps the damage source and last
// attacker that reactions refer to, the armour gauge and guard rules that
// decide whether a hit makes the character flinch, the action marks, the
// weapon indices, the stagger count and the current emotion.
#include <cstdint>

#include "AcrMark.h"
#include "TAcrState.h"

class TEmotion;

// Two stagger accumulators against their thresholds: broken once either
// reaches its own.
class CArmorGauge {
public:
    CArmorGauge(float thresholdA, float thresholdB) : m_thresholdA(thresholdA), m_thresholdB(thresholdB) {}
    bool IsBroken() const { return m_valueA >= m_thresholdA || m_valueB >= m_thresholdB; }
    // An accumulator that reached its threshold restarts at 0 first.
    void Add(float x);
    void Break() {
        m_valueA = m_thresholdA;
        m_valueB = m_thresholdB;
    }
    float GetValueA() const { return m_valueA; }
    float GetValueB() const { return m_valueB; }

private:
    float m_valueA = 0.0f;
    float m_valueB = 0.0f;
    float m_thresholdA;
    float m_thresholdB;
};

// A heroine's ecstasy gauge in points (100 a level, at most 300), kept as a
// level in her status record, with the timer a full gauge restarts.
class CEcstasyGauge {
public:
    void SetOwner(TAcrCoreChara* owner) { m_owner = owner; }
    void AddPoints(float x);
    void SetPoints(float x);
    void Clear() { SetPoints(0.0f); }
    void Empty() { AddPoints(-9999.0f); }
    int32_t GetLevel() const;
    void RestartTimer() { m_timer = 1.0f; }
    bool IsTimerRunning() const { return m_timer >= 0.0f; }
    void TickTimer(float dt) {
        if (m_timer >= 0.0f) m_timer -= dt;
    }
    float GetTimer() const { return m_timer; }
    // Points for a hit dealt: 0.1 by a bullet, else 4 at the final weapon
    // level and 3 below it; nothing for the counted bullets.
    void OnHitGivenFinal(const CDamageInfo* hit) { GivePoints(hit, 4.0f); }
    void OnHitGiven(const CDamageInfo* hit) { GivePoints(hit, 3.0f); }

private:
    PlayerStatus* GetStatus() const;
    void GivePoints(const CDamageInfo* hit, float points);

    TAcrCoreChara* m_owner = nullptr;
    float m_timer = -1.0f;
};

class TAcrCharaState : public TAcrState {
public:
    explicit TAcrCharaState(TActor* actor);
    ~TAcrCharaState() override;
    virtual const char* GetClassName() const { return "TAcrCharaState"; }

    // Pending actions.
    void HoldPendingActions() override { m_charaBits |= CHARA_HOLD_PENDING; }
    void ReleasePendingActions() override { m_charaBits &= static_cast<uint8_t>(~CHARA_HOLD_PENDING); }
    bool IsHoldingPendingActions() const override { return (m_charaBits & CHARA_HOLD_PENDING) != 0; }
    void KeepPendingActions() override { m_charaBits |= CHARA_KEEP_PENDING; }
    // The action component frees its held requests first.
    void DropPendingActions() override;
    bool IsKeepingPendingActions() const override { return (m_charaBits & CHARA_KEEP_PENDING) != 0; }

    // Armour: a gauge of stagger against thresholds, or the state's own bit.
    // A hit without reaction gets kind 0.
    void BreakArmor() override;
    void ApplyArmor(CDamageInfo* hit) override;
    void SetStateArmor(bool on) override { SetCharaBit(CHARA_STATE_ARMOR, on); }
    bool HasArmor(const CDamageInfo* hit) const override;
    bool HasStateArmor() const override { return (m_charaBits & CHARA_STATE_ARMOR) != 0; }
    // The gauge the enemy and heroine states make once, with its thresholds.
    void MakeArmorGauge(float thresholdA, float thresholdB);
    const CArmorGauge* GetArmorGauge() const { return m_armorGauge; }
    // Kind 0 while armoured; true when the reaction went.
    bool CancelReactionIfArmored(CDamageInfo* hit) const;
    void BreakArmorInAir(const CDamageInfo* hit);

    // The source that reactions refer to: a character or a point.
    void SetDamageSourceChara(TAcrCoreChara* chara) override;
    TAcrCoreChara* GetDamageSourceChara() const override { return m_damageSourceChara.Get(); }
    void SetDamageSourcePoint(const float point[3]) override;
    void GetDamageSourcePosition(float out[4]) const override;
    bool HasDamageSource() const override { return (m_charaBits & CHARA_DAMAGE_SOURCE) != 0; }
    // Airborne after a throw: a small hop and low gravity until landing.
    void StartAirFloat() override;
    void EndAirFloatOnLanding();
    void SetLastAttacker(TAcrCoreChara* chara) override { m_lastAttacker.Set(chara); }
    // Null once the attacker has gone.
    TAcrCoreChara* GetLastAttacker() const override { return m_lastAttacker.Get(); }
    void EnableTargetGroupOverride(bool on) override { SetCharaBit(CHARA_TARGET_OVERRIDE, on); }
    bool IsTargetGroupOverridden() const override { return (m_charaBits & CHARA_TARGET_OVERRIDE) != 0; }
    void SetTargetGroupOverride(int32_t mask) override { m_targetGroupOverride = mask; }
    int32_t GetTargetGroups(int32_t groups) const override {
        return IsTargetGroupOverridden() ? m_targetGroupOverride : groups;
    }

    // Shown (or standing in a proxy), alive and not lowered by a push line.
    void SetPushable(bool on) override { SetCharaBit(CHARA_PUSHABLE, on); }
    bool IsPushable() const override;
    // Kinds flagged 0x4000 count down one a grab; true once run out.
    bool ConsumeStaggerCount() override;
    bool IsStaggerCountOut() const override { return m_staggerCount <= 0.0f; }
    void SetStaggerCount(float count) { m_staggerCount = count; }
    float GetStaggerCount() const { return m_staggerCount; }
    // No damage motion, the weapon index remembered, marks lowered.
    void OnActionStart(AcnRunContext* context) override;

    // Action marks 0 to 12; others are ignored and read lowered.
    void SetActionMark(int32_t n) override;
    void ClearActionMarks() override { m_actionMarks = 0; }
    void ClearActionMark(int32_t n) override;
    bool HasActionMark(int32_t n) const override {
        return n >= 0 && n <= 12 && (m_actionMarks & (1u << n)) != 0;
    }
    bool CanGuardCancel() const override;

    // Weapons.
    void SetWeaponIndex(int32_t n) override;
    int32_t GetWeaponIndex() const override { return m_weaponIndex; }
    bool IsWeaponIndexChange(int32_t n) const override;
    void ResetWeaponPair() override { m_weaponPairLatest = m_weaponPairPrevious = 3; }
    int32_t GetWeaponSlotIndex(int32_t n) const override { return n == 2 ? 2 : m_actionWeaponIndex; }
    int32_t GetWeaponPairLatest() const { return m_weaponPairLatest; }
    int32_t GetWeaponPairPrevious() const { return m_weaponPairPrevious; }
    void TrackWeaponPair();
    void RememberWeaponIndex() { m_actionWeaponIndex = m_weaponIndex; }
    static void AddWeaponSlotGauge(WeaponSlot* slot, float amount);
    static float GetWeaponSlotGauge(const WeaponSlot* slot);

    // Param record 0, row 0, cell 3; 0 without action data.
    int32_t GetKindId() const override;
    void SetHeldItem(int32_t id) override { m_heldItem = id; }
    int32_t GetHeldItem() const override { return m_heldItem; }
    void SetInvincible(bool on) override { SetCharaBit(CHARA_INVINCIBLE, on); }
    bool IsInvincible() const override { return (m_charaBits & CHARA_INVINCIBLE) != 0; }

    // Emotions: each switch ends the old emotion task.
    void SetEmotionNormal() override;
    void SetEmotionAngry() override;
    void SetEmotionBerserk() override;
    bool IsEmotionNormal() const override;
    bool IsEmotionAngry() const override;
    bool IsEmotionBerserk() const override;
    // The berserk look waits for the actor tree while locked (2) or free (0).
    bool IsEmotionLocked() const override { return m_emotionLock == EMOTION_LOCKED; }
    bool IsEmotionFree() const override { return m_emotionLock == EMOTION_FREE; }
    void ClearEmotionLock() override { m_emotionLock = EMOTION_CLEARED; }
    // "ATN_EMO_BERSERK" for the actor when berserk was asked for.
    void RequestBerserkAction() override;
    void SetDodgeBit(bool on) override { SetCharaBit(CHARA_DODGE, on); }
    bool IsDodgeBit() const override { return (m_charaBits & CHARA_DODGE) != 0; }
    // Factors 4 and 5 as the emotion gives them, the others times x.
    float ApplyEmotionFactor0(float x) const override { return EmotionFactor(0, x); }
    float ApplyEmotionFactor1(float x) const override { return EmotionFactor(1, x); }
    float ApplyEmotionFactor2(float x) const override { return EmotionFactor(2, x); }
    float ApplyEmotionFactor3(float x) const override { return EmotionFactor(3, x); }
    float ApplyEmotionFactor4(float x) const override { return EmotionFactor(4, x); }
    float ApplyEmotionFactor5(float x) const override { return EmotionFactor(5, x); }
    float ApplyEmotionFactor6(float x) const override { return EmotionFactor(6, x); }
    float ApplyEmotionFactor7(float x) const override { return EmotionFactor(7, x); }
    float ApplyEmotionFactor8(float x) const override { return EmotionFactor(8, x); }
    float ApplyEmotionFactor9(float x) const override { return EmotionFactor(9, x); }
    void SetAngryTimeRate(float rate) override { m_angryTimeRate = rate; }
    float GetAngryTimeRate() const override { return m_angryTimeRate; }
    TEmotion* GetEmotion() const { return m_emotion; }

    // The reaction of an accepted hit; a ground-only hit that finds one
    // already playing (or the actor busy) loses its own.
    void SetDamageMotion(CDamageInfo* hit) override;
    const int32_t* GetDamageMotion() const override { return m_damageMotion; }

protected:
    enum : uint8_t {
        CHARA_DAMAGE_SOURCE = 0x01,
        CHARA_INVINCIBLE = 0x02,
        CHARA_DODGE = 0x04,
        CHARA_TARGET_OVERRIDE = 0x08,
        CHARA_PUSHABLE = 0x10,
        CHARA_STATE_ARMOR = 0x20,
        CHARA_HOLD_PENDING = 0x40,
        CHARA_KEEP_PENDING = 0x80,
    };
    enum : int32_t {
        EMOTION_FREE = 0,
        EMOTION_LOCKED = 2,
        EMOTION_CLEARED = 3,
    };

private:
    void SetCharaBit(uint8_t bit, bool on) {
        m_charaBits = static_cast<uint8_t>(on ? (m_charaBits | bit) : (m_charaBits & ~bit));
    }
    float EmotionFactor(int32_t n, float x) const;
    void ReplaceEmotion(TEmotion* emotion, bool child);
    bool IsBoss() const;

    int32_t m_damageMotion[4] = {};
    uint16_t m_actionMarks = 0;
    TEmotion* m_emotion;
    // Read through the registry: the source may be deleted while a reaction waits on it.
    CCharaHandle m_damageSourceChara;
    CCharaHandle m_lastAttacker;
    float m_damageSourcePoint[4] = {};
    CArmorGauge* m_armorGauge = nullptr;
    int32_t m_weaponIndex = 0;
    int32_t m_actionWeaponIndex = 0;
    int32_t m_weaponPairLatest = 3;
    int32_t m_weaponPairPrevious = 3;
    int32_t m_heldItem = 0;
    int32_t m_emotionLock = EMOTION_CLEARED;
    float m_angryTimeRate = 1.0f;
    float m_staggerCount = 1.0f;
    int32_t m_targetGroupOverride = 0;
    uint8_t m_charaBits = CHARA_PUSHABLE;
    uint8_t m_emotionBits = 0;  // bit 0: berserk asked for
};
