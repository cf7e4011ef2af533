#pragma once
// The state of enemies and sub actors. An enemy's health lives in the spawn
// record its spawner attached to the entity; without one the health
// operations change nothing and answer neutrally. Hits wear its body parts
// down and break them (head, arms, legs, lower body, left side, whole body),
// throwing severed pieces; one kind grows its parts back. Its death runs a
// clock of sound, fade, hide and removal.
#include <cstdint>

#include "TAcrCharaState.h"

struct EnemySpawnRecord;

enum : int32_t {
    ENEMY_PARTS = 7,
    ENEMY_LOST_PART_SLOTS = 16,
    LOST_PART_SLOT_FREE = 13,
    ENEMY_REGROWTH_JOINTS = 10,
};

// Parts an enemy wears down and breaks.
enum : int32_t {
    ENEMY_PART_HEAD = 0,
    ENEMY_PART_ARM_L = 1,
    ENEMY_PART_ARM_R = 2,
    ENEMY_PART_LEGS = 3,
    ENEMY_PART_LOWER = 4,
    ENEMY_PART_SIDE = 5,
    ENEMY_PART_BODY = 6,
};

// Bits of the broken parts.
enum : uint32_t {
    BROKEN_HEAD = 0x1,
    BROKEN_ARM_L = 0x2,
    BROKEN_ARM_R = 0x4,
    BROKEN_LEGS = 0x8,
    BROKEN_LOWER = 0x10,
    BROKEN_SIDE = 0x20,
    BROKEN_ARM_L2 = 0x40,
    BROKEN_ARM_R2 = 0x80,
    BROKEN_BODY = 0x100,
    BROKEN_WINGS = 0x1E00,
};

// Enemy bits.
enum : uint8_t {
    ENEMY_PIECES_ALLOWED = 0x01,
    ENEMY_SHORT_PIECES = 0x02,
    ENEMY_ONE_SKIN = 0x04,
};

// A severed part waiting to be hidden and thrown.
struct LostPartSlot {
    enum : uint8_t {
        PIECES = 0x01,
        THROW_UP = 0x02,
    };
    float m_direction[3] = {0.0f, 0.0f, 1.0f};
    int32_t m_part = LOST_PART_SLOT_FREE;
    int32_t m_hitType = 0;
    float m_strength = 1.0f;
    uint8_t m_flags = PIECES;
};

class TAcrEnemyState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    // Durability by difficulty, the model's hidden parts and one skin, the
    // armour gauge.
    int32_t Init() override;
    // Regrowth, the berserk request, hit stop, the death clock, anger after
    // a stagger, light hits and the time scale.
    int32_t Update() override;
    TAcrEnemyState* GetSelfIfEnemy() override { return this; }

    // More than one light hit in a row makes a heavy kind a knock-back (41
    // for a boss, 3 otherwise) and starts the count again.
    void AdjustDamageKind(CDamageInfo* hit) override;
    // Light hits in a row.
    void CountLightHit() override { ++m_lightHitCount; }
    void ResetLightHitCount() override { m_lightHitCount = 0; }
    int32_t GetLightHitCount() const { return m_lightHitCount; }
    // The practice's no-death switch.
    void ZeroDamageTakenRate() override { m_damageTakenRate = 0.0f; }
    void ResetDamageTakenRate() override { m_damageTakenRate = 1.0f; }
    float GetStateDamageTakenRate(float) const override { return m_damageTakenRate; }
    // Armoured kinds take only strong hits; kind flag 0x80000000 takes more
    // up close and less from afar.
    float GetDamageTakenRate(const CDamageInfo* hit) const override;
    void CreateArmorGauge() override;

    // Health on the spawn record.
    float GetSpawnRate() const override;
    int32_t GetSpawnGroup() const override;
    void SetMaxHpAndHp(float value) override;
    float GetMaxHp() const override;
    // HP + delta, unclamped; the delta itself without a record.
    float AddHp(float delta) override;
    void SetHp(float value) override;
    // HP / maximum; 0 without a record or maximum.
    float GetHpRate() override;
    void SetHpRate(float rate) override;

    // Broken parts: bit n of the part bits.
    bool IsPartSlotBroken(int32_t n) const override;
    bool ArePartsBroken(uint32_t mask) const override { return (m_brokenParts & mask) == mask; }
    // Flag 23 (limping) or the legs' bit.
    bool IsLegBroken() const override;
    // Never a fixed enemy; always kinds 13 and 77; others when the grabber
    // could grab it now. A question only: the stagger count is not spent.
    bool CanBeGrabbed(TAcrCoreChara* grabber) const override;
    void SetBrokenParts(uint32_t bits) { m_brokenParts = bits; }
    uint32_t GetBrokenParts() const { return m_brokenParts; }
    // 0 for kinds whose parts never break, 3.0 for the armoured kinds.
    float GetPartBreakRate() const override;
    // During a mission, conditions 13 and 14 let one damage component count.
    float GetDamageRate(int32_t i) const override;
    bool RefuseHit(const CDamageInfo*) override { return IsInvincible(); }
    // A fixed enemy does not fall below the HP floor of its AI's phase (and
    // then refuses the reaction); every other one takes the plain damage.
    float ApplyDamage(float amount, bool* refused) override;
    // Wears and breaks a part, then the reaction.
    void OnDamage(CDamageInfo* hit) override;

    // Severed parts.
    // The loss line shows or hides a part of the part-flag table.
    void SetPartDisplayByName(const CHash* name, bool broken) override;
    // A piece of the kind's set at the position, thrown with the velocity;
    // nothing while pieces are not allowed.
    void SpawnLostPart(int32_t index, const float position[3], const float velocity[3]) override;
    void SpawnLostPartRandom(int32_t index, const float position[3]) override;
    // The first pending slot: its model parts hidden, its pieces thrown.
    void BreakPartSlot() override;
    bool CanSpawnLostParts() const override { return (m_enemyBits & ENEMY_PIECES_ALLOWED) != 0; }
    bool HasPendingPartSlot() const;
    const LostPartSlot& GetLostPartSlot(int32_t i) const { return m_lostPartSlots[i]; }
    float GetPartDurability(int32_t part) const { return m_partDurability[part]; }
    void SetPartDurability(int32_t part, float value) { m_partDurability[part] = value; }
    int32_t GetChosenPart() const { return m_chosenPart; }
    uint8_t GetEnemyBits() const { return m_enemyBits; }
    float GetRegrowth(int32_t joint) const { return m_regrowth[joint]; }

    // The death: score, counters, the spawn record told, the clock set.
    bool Die(CDamageInfo* hit, bool instant) override;
    void HoldDeathClock() override;
    float GetDeathTotalTime() const { return m_deathTotalTime; }
    float GetDeathSoundTime() const { return m_deathSoundTime; }
    float GetDeathHideTime() const { return m_deathHideTime; }
    // The effect component's death fire, once (kind 1: a berserk break).
    void StartDeadEffect(int32_t kind);
    bool HasDeadEffect() const { return m_deadEffectStarted; }

    EnemySpawnRecord* GetSpawnRecord() const;

private:
    bool IsFixed() const;
    bool IsBoss() const;
    TAcrCoreChara* Chara() const;
    void ChooseAndWearPart(CDamageInfo* hit);
    bool TryBreakPart(CDamageInfo* hit);
    bool BreakPart(int32_t part, CDamageInfo* hit);
    bool BreakHead(CDamageInfo* hit);
    bool BreakArmL(CDamageInfo* hit);
    bool BreakArmR(CDamageInfo* hit);
    bool BreakLegs(CDamageInfo* hit);
    bool BreakLower(CDamageInfo* hit);
    bool BreakSide(CDamageInfo* hit);
    bool BreakBody(CDamageInfo* hit);
    void AddLostPartSlot(int32_t part, const CDamageInfo* hit);
    void ThrowPieces(const LostPartSlot& slot, const int32_t* pieces, int32_t count, const char* bone);
    void ShowModelPart(const char* name, bool show);
    void UseOneSkin();
    // Back to the full skin; true when the one skin was on.
    bool RestoreFullSkin();
    void StepRegrowth();
    bool GrowLimb(uint32_t bits, const char* part, int32_t first, int32_t count);
    void StepDeathClock(float dt);

    LostPartSlot m_lostPartSlots[ENEMY_LOST_PART_SLOTS];
    float m_partDurability[ENEMY_PARTS] = {};
    float m_damageTakenRate = 1.0f;
    float m_deathTotalTime = 0.0f;
    float m_deathSoundTime = 0.0f;
    float m_deathHideTime = 0.0f;
    uint32_t m_brokenParts = 0;
    int32_t m_chosenPart = -1;
    int32_t m_lightHitCount = 0;
    uint8_t m_enemyBits = ENEMY_PIECES_ALLOWED;
    float m_regrowth[ENEMY_REGROWTH_JOINTS] = {};
    bool m_armorGaugeMade = false;
    bool m_deadEffectStarted = false;
};
