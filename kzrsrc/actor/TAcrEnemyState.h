#pragma once
// The state of enemies and sub actors. An enemy's health lives in the spawn
// record its spawner attached to the entity; without one the health
// operations change nothing and answer neutrally.
#include <cstdint>

#include "TAcrCharaState.h"

struct EnemySpawnRecord;

class TAcrEnemyState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    // Counts the hit stop down, forgets light hits on the ground and
    // recomputes the time scale.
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

    EnemySpawnRecord* GetSpawnRecord() const;

private:
    uint32_t m_brokenParts = 0;
    int32_t m_lightHitCount = 0;
    float m_damageTakenRate = 1.0f;
};
