// How a state reacts to a hit: the damage source point (beside the actor
// for a kind-22 throw), light hits counted, the target groups a knock-back
// hands the actor's own attacks, a boss's fall cut short, the death check
// that a hit may spare, and the damage components weighed by the rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "../ActorsFromText.h"
#include "ActorTypes.h"
#include "Bullet.h"
#include "DamageInfo.h"
#include "EntityKinds.h"
#include "TAcrCtrl.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// Records what the reaction asks of a state of the actor it is built for.
class ReactionState : public TAcrState {
public:
    using TAcrState::TAcrState;
    void SetDamageSourcePoint(const float point[3]) override {
        m_points.push_back({point[0], point[1], point[2]});
    }
    void SetDamageSourceChara(TAcrCoreChara* chara) override { m_sources.push_back(chara); }
    void SetLastAttacker(TAcrCoreChara* chara) override { m_lastAttacker = chara; ++m_lastAttackerCalls; }
    void SetTargetGroupOverride(int32_t mask) override { m_override = mask; }
    void CountLightHit() override { ++m_lightHits; }
    void ResetLightHitCount() override { m_lightHits = 0; }
    std::vector<std::vector<float>> m_points;
    std::vector<TAcrCoreChara*> m_sources;
    TAcrCoreChara* m_lastAttacker = nullptr;
    int32_t m_lastAttackerCalls = 0;
    int32_t m_override = -1;
    int32_t m_lightHits = 0;
};

class ReactionFixture : public ::testing::Test {
protected:
    TActor* Make(int32_t code, int32_t kind) {
        return m_made.Make(code, "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(kind) + "\n");
    }
    void TearDown() override {
        m_made.Clear();
    }
    ActorsFromText m_made{"reaction_asset", "reaction_actor"};
};

// A hit of that kind from a bullet at position p flying along d.
struct BulletHit {
    BulletHit(int32_t kind, const float p[3], const float d[3]) {
        for (int32_t i = 0; i < 3; ++i) {
            m_bullet.m_position[i] = p[i];
            m_bullet.m_direction[i] = d[i];
        }
        m_hit = new CDamageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &m_bullet, nullptr);
        m_hit->SetKind(kind);
    }
    ~BulletHit() { delete m_hit; }
    CBullet m_bullet;
    CDamageInfo* m_hit;
};

TEST_F(ReactionFixture, AKind22HitPutsTheSourceBesideTheActorAlongTheAttackersHeading) {
    struct Case {
        float m_direction[3];
        float m_expected[3];
    };
    // The actor stands at (100, 50, -20); only the heading's ground part counts.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f}, {100.0f, 50.0f, 280.0f}},
        {{0.6f, 0.8f, 0.0f}, {400.0f, 50.0f, -20.0f}},
        {{-3.0f, -5.0f, 4.0f}, {-80.0f, 50.0f, 220.0f}},
    };
    for (const Case& c : cases) {
        TActor* actor = Make(ENTITY_ENEMY, 1);
        actor->GetEntity()->GetPhysics()->SetPosition(100.0f, 50.0f, -20.0f);
        actor->GetEntity()->ApplyTransform();  // the world matrix the position is read from
        ReactionState state(actor);
        const float at[3] = {7.0f, 8.0f, 9.0f};
        BulletHit hit(22, at, c.m_direction);
        ReactToDamage(&state, hit.m_hit);
        ASSERT_EQ(state.m_points.size(), 2u);
        EXPECT_EQ(state.m_points[0], (std::vector<float>{7.0f, 8.0f, 9.0f})) << "first the attacker's position";
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(state.m_points[1][i], c.m_expected[i], 1e-3f) << i;
        EXPECT_EQ(state.m_sources, std::vector<TAcrCoreChara*>{nullptr});
        EXPECT_EQ(state.m_lastAttackerCalls, 1);
        EXPECT_EQ(state.m_override, 0);
    }
}

TEST_F(ReactionFixture, KindsCountLightHitsAndSetTheTargetGroupOverride) {
    struct Case {
        int32_t m_kind;
        int32_t m_lightHits;  // from 5
        bool m_keepsGroups;
    };
    const Case cases[] = {{2, 6, false},  {12, 6, false}, {36, 6, false}, {42, 6, false}, {8, 0, false},
                          {30, 0, false}, {3, 5, true},   {35, 5, true},  {40, 5, true},  {41, 5, true},
                          {7, 5, false},  {0, 5, false},  {43, 5, false}};
    TActor* attacker = Make(ENTITY_ENEMY, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        TActor* actor = Make(ENTITY_ENEMY, 1);
        ReactionState state(actor);
        state.m_lightHits = 5;
        auto* chara = static_cast<TAcrCoreChara*>(attacker->GetEntity());
        CDamageInfo hit(nullptr, chara, nullptr, nullptr, nullptr, nullptr, nullptr);
        hit.SetKind(c.m_kind);
        ReactToDamage(&state, &hit);
        EXPECT_EQ(state.m_lightHits, c.m_lightHits);
        EXPECT_EQ(state.m_override, c.m_keepsGroups ? hit.GetAttackerGroups() : 0);
        EXPECT_EQ(state.m_lastAttacker, chara);
        const bool sourceIsAttacker = c.m_kind == 8 || c.m_kind == 30;
        ASSERT_EQ(state.m_sources.size(), sourceIsAttacker ? 2u : 1u);
        EXPECT_EQ(state.m_sources.back(), sourceIsAttacker ? chara : nullptr);
    }
}

TEST_F(ReactionFixture, ABossHitInTheAirFallsAgainSoon) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        bool m_air;
        int32_t m_damageKind;
        float m_fall;
    };
    // Kind id 24 is a boss kind (flag 0x1000), kind id 1 is not.
    const Case cases[] = {
        {"boss in the air", 24, true, 7, 0.85f},   {"not a boss", 1, true, 7, 1.2f},
        {"boss on the ground", 24, false, 7, 1.2f}, {"boss, a listed kind", 24, true, 3, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_ENEMY, c.m_kindId);
        TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
        physics->SetFallTime(1.2f);
        ReactionState state(actor);
        state.SetFlag(STATE_FLAG_AIRBORNE, c.m_air);
        CDamageInfo hit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        hit.SetKind(c.m_damageKind);
        ReactToDamage(&state, &hit);
        EXPECT_FLOAT_EQ(physics->GetFallTime(), c.m_fall);
    }
}

// An attack line (type 1) whose damage values (cells 11 to 14) and flag
// cell 26 are given, read from compiled action data.
class AttackRow {
public:
    AttackRow(const float damage[4], int32_t flag) {
        // The damage values are written with a point, so they keep their float bits.
        std::string row = "chunk Action\nrecord a\nrow 1";
        for (int32_t cell = 0; cell < 27; ++cell) {
            if (cell >= 11 && cell <= 14)
                row += " " + std::to_string(damage[cell - 11]);
            else
                row += cell == 26 ? " " + std::to_string(flag) : " 0";
        }
        std::string error;
        EXPECT_TRUE(CompileActionData(row + "\n", &m_bytes, &error)) << error;
        EXPECT_TRUE(m_data.Load(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
    }
    const uint8_t* Row() const { return AcnGetRecordRow(m_data.FindRecordByName("a"), 0); }

private:
    std::vector<uint8_t> m_bytes;
    CAcnManager m_data;
};

TEST_F(ReactionFixture, AHitWithAFlaggedSourceNeverKills) {
    const float damage[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const AttackRow flagged(damage, 1), plain(damage, 0);
    TActor* actor = Make(ENTITY_MODEL, 1);
    TAcrState* state = actor->GetEntity()->GetState();
    CDamageInfo spared(nullptr, nullptr, flagged.Row(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(state->CheckDeath(&spared)) << "HP 0, yet the hit spares the actor";
    EXPECT_FALSE(state->IsDead());
    CDamageInfo fatal(nullptr, nullptr, plain.Row(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(state->CheckDeath(&fatal));
    EXPECT_TRUE(state->IsDead());
}

TEST_F(ReactionFixture, TheDamageComponentsAreWeighedByTheRates) {
    const float damage[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    const AttackRow row(damage, 0);
    TAcrState state(nullptr);
    const float rates[5] = {1.0f, 0.5f, 2.0f, 0.0f, 3.0f};
    for (int32_t i = 0; i < 5; ++i) state.SetDamageRate(i, rates[i]);
    CDamageInfo hit(nullptr, nullptr, row.Row(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_FALSE(hit.IsSpecialHit());
    EXPECT_FLOAT_EQ(state.WeighDamageComponents(&hit), 10.0f + 10.0f + 60.0f);
    // A special hit (here a bullet whose shooter was a mirage) takes the fifth rate too.
    CBullet bullet;
    bullet.m_shooterFlags = BULLET_SHOOTER_MIRAGE;
    CDamageInfo special(nullptr, nullptr, row.Row(), nullptr, nullptr, &bullet, nullptr);
    ASSERT_TRUE(special.IsSpecialHit());
    EXPECT_FLOAT_EQ(state.WeighDamageComponents(&special), 80.0f * 3.0f);
    EXPECT_EQ(state.WeighDamageComponents(nullptr), 0.0f);
}

TEST_F(ReactionFixture, LightHitsInARowBecomeAKnockBack) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        int32_t m_third;
    };
    // Kind id 24 is a boss kind, kind id 1 is not.
    const Case cases[] = {{"enemy", 1, 3}, {"boss", 24, 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_ENEMY, c.m_kindId);
        TAcrState* state = actor->GetEntity()->GetState();
        std::vector<int32_t> kinds;
        for (int32_t i = 0; i < 4; ++i) {
            CDamageInfo hit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            hit.SetKind(2);
            state->AdjustDamageKind(&hit);
            ReactToDamage(state, &hit);
            kinds.push_back(hit.GetKind());
        }
        EXPECT_EQ(kinds, (std::vector<int32_t>{2, 2, c.m_third, 2})) << "the third resets the count";
    }
    // A state without light-hit counting leaves every kind alone.
    TAcrState plain(nullptr);
    CDamageInfo hit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    hit.SetKind(2);
    for (int32_t i = 0; i < 3; ++i) plain.AdjustDamageKind(&hit);
    EXPECT_EQ(hit.GetKind(), 2);
}

}  // namespace
