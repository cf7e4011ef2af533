// Characters pushing each other apart: the share of a push by body weight,
// who may be pushed by whom, the body capsules of a kind, and two
// overlapping characters separating over a few frames.
#include <gtest/gtest.h>

#include <cmath>

#include "CastTestSupport.h"
#include "SegmentTests.h"

namespace casttest {
namespace {

// A model that weighs what it is told.
class CastWeighed : public TActorAnim {
public:
    explicit CastWeighed(float weight) : TActorAnim(nullptr), m_weight(weight) {}
    float GetBodyWeight() const override { return m_weight; }

private:
    float m_weight;
};

TEST(CastPushShare, SharesAPushByTheWeightsOfTheTwo) {
    struct Case {
        float m_a, m_b, m_share;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.5f}, {2.0f, 1.0f, 0.8f}, {1.0f, 2.0f, 0.2f}, {3.0f, 1.0f, 0.9f},
        {0.0f, 1.0f, 1.0f}, {1.0f, -2.0f, 1.0f},  // a weight of 0 or less takes the whole push
    };
    for (const Case& c : cases) {
        CastWeighed m(c.m_a), x(c.m_b);
        EXPECT_NEAR(TActorCast::PushShare(&m, &x), c.m_share, 1e-6f) << c.m_a << " " << c.m_b;
    }
}

class CastPush : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND | kEveryone}});
    }

    static float PushX(TAcrCoreChara* chara) {
        float push[3];
        chara->GetModel()->GetPush(push);
        EXPECT_EQ(push[1], 0.0f);
        EXPECT_EQ(push[2], 0.0f);
        return push[0];
    }
};

// A kind without a capsule table stands in one capsule of the push radius
// (1.2 x the radius) from that height above its feet to the centre height
// above that; indices of no entry and missing joints give none.
TEST_F(CastPush, BodyCapsulesByKind) {
    TAcrCoreChara* chara = m_set->Place(m_set->AddKind(CastParam(40)), 2, 10, 20, 30);
    CCapsule capsule;
    ASSERT_TRUE(chara->GetModel()->GetBodyCapsule(0, &capsule));
    const float r = kRadius * 1.2f;
    EXPECT_FLOAT_EQ(capsule.m_radius, r);
    EXPECT_FLOAT_EQ(capsule.m_start.getX(), 10.0f);
    EXPECT_FLOAT_EQ(capsule.m_start.getY(), 20.0f + r);
    EXPECT_FLOAT_EQ(capsule.m_end.getY(), 20.0f + kCentre + r);
    EXPECT_FLOAT_EQ(capsule.m_end.getZ(), 30.0f);
    EXPECT_FALSE(chara->GetModel()->GetBodyCapsule(1, &capsule));

    struct Case {
        int32_t m_kind;
        bool m_slots[8];  // without a mesh only the standing capsule exists
    };
    const Case cases[] = {
        {11, {false, false, false, false, false, false, false, false}},
        {24, {true, false, false, false, false, false, false, false}},
        {31, {true, false, false, false, false, false, false, false}},
        {80, {false, false, false, false, false, false, false, false}},
        {5, {true, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        TAcrCoreChara* other = m_set->Place(m_set->AddKind(CastParam(c.m_kind)), 2, 0, 0, 0);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(other->GetModel()->GetBodyCapsule(i, &capsule), c.m_slots[i]) << c.m_kind << " " << i;
    }
}

// Who pushes whom: the push-immune and the kinds that are never pushed by a
// non-boss (kind flag 32) answer 0; both bosses push each other.
TEST_F(CastPush, PushStrengthOfOneToward) {
    const CastKind& plain = m_set->AddKind(CastParam(40));
    const CastKind& heavy = m_set->AddKind(CastParam(93));
    const CastKind& boss = m_set->AddKind(CastParam(91));
    TAcrCoreChara* a = m_set->Place(plain, 2, 0, 0, 0);
    TAcrCoreChara* h = m_set->Place(heavy, 2, 500, 0, 0);
    TAcrCoreChara* b1 = m_set->Place(boss, 2, 1000, 0, 0);
    TAcrCoreChara* b2 = m_set->Place(boss, 2, 1500, 0, 0);
    EXPECT_EQ(a->GetModel()->GetPushStrength(h), 1.0f);
    EXPECT_EQ(h->GetModel()->GetPushStrength(a), 0.0f);
    EXPECT_EQ(h->GetModel()->GetPushStrength(nullptr), 1.0f) << "no other: the strength";
    EXPECT_EQ(b1->GetModel()->GetPushStrength(a), 0.0f);
    EXPECT_EQ(b1->GetModel()->GetPushStrength(b2), 1.0f);
    a->GetModel()->SetPushStrength(0.25f);
    EXPECT_EQ(a->GetModel()->GetPushStrength(h), 0.25f);
    a->GetModel()->SetPushImmune();
    EXPECT_EQ(a->GetModel()->GetPushStrength(nullptr), 0.0f);
    a->GetModel()->ClearPushImmune();
    EXPECT_EQ(a->GetModel()->GetPushStrength(nullptr), 0.25f);
}

// Two standing capsules of push radius 48 whose axes are 60 apart overlap
// by 36: each is pushed a quarter of it (half the overlap, shared by equal
// weights) away from the other.
TEST_F(CastPush, OverlappingCharactersPushEachOtherApart) {
    struct Case {
        const char* m_name;
        int32_t m_kindA, m_kindB;
        bool m_immuneA;
        float m_apart;
        float m_pushA, m_pushB;
    };
    const Case cases[] = {
        {"equal", 40, 40, false, 60.0f, -9.0f, 9.0f},
        {"not touching", 40, 40, false, 100.0f, 0.0f, 0.0f},
        {"both never pair-pushed", 90, 90, false, 60.0f, 0.0f, 0.0f},
        {"one never pushed by a non-boss", 93, 40, false, 60.0f, 0.0f, 9.0f},
        {"one push-immune", 40, 40, true, 60.0f, 0.0f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const CastKind& kindA = m_set->AddKind(CastParam(c.m_kindA));
        const CastKind& kindB = m_set->AddKind(CastParam(c.m_kindB));
        TAcrCoreChara* a = m_set->Place(kindA, 2, 0, 0, 0);
        TAcrCoreChara* b = m_set->Place(kindB, 2, c.m_apart, 0, 0);
        if (c.m_immuneA) a->GetModel()->SetPushImmune();
        const float zero[3] = {};
        a->GetModel()->PushApart(b, zero, zero);
        EXPECT_NEAR(PushX(a), c.m_pushA, 1e-3f);
        EXPECT_NEAR(PushX(b), c.m_pushB, 1e-3f);
        a->GetModel()->ClearPush();
        b->GetModel()->ClearPush();
        a->RequestHide();
        b->RequestHide();
        CastSet::Move(a, 0, -100000, 0);
        CastSet::Move(b, 0, -100000, 0);
    }
}

// The collision pass's pair test pushes two overlapping bodies apart by
// halves of the overlap, unless both kinds never push each other.
TEST_F(CastPush, TheCollisionPassPushesPairsApartByHalves) {
    struct Case {
        int32_t m_kindA, m_kindB;
        float m_push;  // of the first, along x
    };
    for (const Case& c : {Case{40, 40, 10.0f}, Case{90, 90, 0.0f}, Case{90, 40, 10.0f}}) {
        SCOPED_TRACE(testing::Message() << c.m_kindA << " " << c.m_kindB);
        TAcrCoreChara* a = m_set->Place(m_set->AddKind(CastParam(c.m_kindA)), 2, 60, 0, 0);
        TAcrCoreChara* b = m_set->Place(m_set->AddKind(CastParam(c.m_kindB)), 2, 0, 0, 0);
        const float at[2] = {60.0f, 0.0f}, other[2] = {0.0f, 0.0f};
        a->GetModel()->CollideChara(b, at, other);  // radii 40 and 40, 60 apart: 20 overlap
        EXPECT_FLOAT_EQ(a->GetModel()->GetCollisionPush()[0], c.m_push);
        EXPECT_FLOAT_EQ(b->GetModel()->GetCollisionPush()[0], -c.m_push);
        a->GetModel()->FinalStep();
        b->GetModel()->FinalStep();
        EXPECT_FLOAT_EQ(PositionOf(a).getX(), 60.0f + c.m_push);
        a->RequestHide();
        b->RequestHide();
        CastSet::Move(a, 0, -100000, 0);
        CastSet::Move(b, 0, -100000, 0);
    }
}

// Pushed each frame, the two part until their capsules no longer overlap;
// while neither stands within the other's radius each moves as far.
TEST_F(CastPush, TwoCharactersSeparateOverFrames) {
    const CastKind& plain = m_set->AddKind(CastParam(40));
    TAcrCoreChara* a = m_set->Place(plain, 2, 0, 0, 0);
    TAcrCoreChara* b = m_set->Place(plain, 2, 54, 0, 18);
    const float zero[3] = {};
    for (int32_t i = 0; i < 40; ++i) {
        SetFrameTime(kDt);
        a->GetModel()->PushApart(b, zero, zero);
        Frame({a, b});
    }
    const Vector3 pa = PositionOf(a), pb = PositionOf(b);
    const float dx = pb.getX() - pa.getX(), dz = pb.getZ() - pa.getZ();
    const float apart = std::sqrt(dx * dx + dz * dz);
    EXPECT_GT(apart, 2.0f * kRadius * 1.2f - 1.0f);
    // Along the line between them: they started 54 and 18 apart on x and z.
    EXPECT_NEAR(dz / dx, 18.0f / 54.0f, 0.05f);
    const Vector3 mid = (pa + pb) * 0.5f;
    EXPECT_NEAR(mid.getX(), 27.0f, 2.0f) << "each moved as far";
    EXPECT_NEAR(mid.getZ(), 9.0f, 2.0f);
    EXPECT_TRUE(a->GetState()->IsOnGround());
    EXPECT_TRUE(b->GetState()->IsOnGround());
}

}  // namespace
}  // namespace casttest
