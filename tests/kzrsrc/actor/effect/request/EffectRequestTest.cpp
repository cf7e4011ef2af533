// The hit-effect throttle: areas grow, live longer and shrink their effects
// as more are alive; an area lets a burst through, then refuses for 1/12 s;
// another owner's area refuses outright.
#include <gtest/gtest.h>

#include "EffectRequest.h"
#include "TaskTestSupport.h"

namespace {

// Steps an effect request manager by hand and checks how requests open, share and lose areas.
// Restart hangs a new manager under a recorder root and uses up its starting frame; At then makes
// a request from an owner pointer and an x position, and Frame is what moves time forward. The
// tests read results through the request, the Allow calls or the manager's own area table. Tests
// that need a clean table call Restart again, because areas stay alive between requests.
class EffectRequests : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    void TearDown() override {
        delete m_root;
        EXPECT_EQ(GetEffectReqManager(), nullptr);
    }
    void Frame(float dt = 1.0f / 60.0f) { m_root->RunRoot(dt); }
    // A manager past its first frame (which only starts it).
    void Restart() {
        // The old tree goes before the new manager is made, so two managers do not exist at once.
        // On the first call m_root is null and the delete does nothing.
        delete m_root;
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TEffectReqManager*>(m_root->AddChild(new TEffectReqManager));
        Frame(0.0f);
    }
    static CEffectReqCtrl At(const void* owner, float x) {
        const float position[4] = {x, 0.0f, 0.0f, 1.0f};
        return CEffectReqCtrl(owner, position);
    }

    testsupport::EventRecorder* m_root = nullptr;
    TEffectReqManager* m_manager = nullptr;
    // Only the addresses matter: each element is a distinct owner.
    int m_owners[50] = {};
};

TEST_F(EffectRequests, NewAreasGrowWithTheNumberAlive) {
    EXPECT_EQ(GetEffectReqManager(), m_manager);
    // The values run between 10 and 40 alive and are held flat outside that range. At 25, halfway,
    // they are the means: (900 + 90000) / 2 = 45450, (0.5 + 5) / 2 = 2.75 and (0.8 + 0.3) / 2 =
    // 0.55.
    struct Case {
        int alive;
        float radiusSquared, lifetime, scale;
    };
    // Radius 30 to 300, interpolated on its square.
    for (const Case& c : {Case{0, 900.0f, 0.5f, 0.8f}, Case{10, 900.0f, 0.5f, 0.8f}, Case{25, 45450.0f, 2.75f, 0.55f},
                          Case{40, 90000.0f, 5.0f, 0.3f}, Case{45, 90000.0f, 5.0f, 0.3f}}) {
        SCOPED_TRACE(c.alive);
        Restart();
        // Spaced 10000 apart, far beyond the largest radius of 300, so every request opens an area
        // of its own.
        for (int i = 0; i < c.alive; ++i) ASSERT_TRUE(At(&m_owners[i % 50], 10000.0f * (i + 1)).IsValid());
        CEffectReqCtrl request = At(this, 0.0f);
        ASSERT_TRUE(request.IsValid());
        const CEffectReqArea& area = m_manager->GetArea(request.GetAreaIndex());
        EXPECT_NEAR(area.m_radiusSquared, c.radiusSquared, 0.1f);
        EXPECT_NEAR(area.m_lifetime, c.lifetime, 1e-4f);
        EXPECT_NEAR(area.m_effectScale, c.scale, 1e-5f);
        float matrix[16];
        GetEffectAreaMatrix(request, matrix);
        EXPECT_FLOAT_EQ(matrix[0], area.m_effectScale);
        EXPECT_FLOAT_EQ(matrix[10], area.m_effectScale);
        EXPECT_FLOAT_EQ(matrix[15], 1.0f);
        EXPECT_FLOAT_EQ(matrix[12], 0.0f);
    }
}

TEST_F(EffectRequests, AnAreaLetsABurstThroughThenRefusesForATwelfthOfASecond) {
    EXPECT_TRUE(AllowHitSpark(At(this, 0.0f)));
    EXPECT_TRUE(AllowHitBlood(At(this, 5.0f))) << "the same frame: every request passes";
    Frame(0.02f);  // closes the area for 1/12 s
    EXPECT_FALSE(AllowHitSpark(At(this, 0.0f)));
    EXPECT_FALSE(AllowDeathEffect(At(this, 0.0f))) << "all kinds share one gate";
    for (int i = 0; i < 4; ++i) Frame(0.02f);  // 0.08 s later
    EXPECT_FALSE(AllowHitSpark(At(this, 0.0f)));
    // Four frames made 0.08 s, just short of 1/12 s (about 0.083); the fifth makes 0.10 s. The
    // refused requests in between did not lengthen the wait.
    Frame(0.02f);
    EXPECT_TRUE(AllowHitSpark(At(this, 0.0f)));
}

TEST_F(EffectRequests, AnotherOwnersAreaAndAFullTableRefuse) {
    EXPECT_TRUE(AllowHitSpark(At(this, 0.0f)));
    // 10 units away is inside the first area, whose radius is 30.
    CEffectReqCtrl other = At(&m_owners[0], 10.0f);
    EXPECT_FALSE(other.IsValid());
    EXPECT_FALSE(AllowHitSpark(other));
    float matrix[16];
    GetEffectAreaMatrix(other, matrix);
    EXPECT_FLOAT_EQ(matrix[0], 1.0f) << "identity for an invalid request";
    // Starts at 1 because the area opened above already takes one place.
    for (int i = 1; i < EFFECT_AREAS; ++i) ASSERT_TRUE(At(&m_owners[i % 50], 1000.0f * i).IsValid());
    EXPECT_FALSE(At(this, -5000.0f).IsValid());
}

TEST_F(EffectRequests, AreasAreFreedWhenTheirLifetimeRunsOut) {
    ASSERT_TRUE(At(this, 0.0f).IsValid());
    Frame(0.25f);
    EXPECT_EQ(m_manager->GetActiveCount(), 1);
    EXPECT_FALSE(At(&m_owners[0], 0.0f).IsValid());
    Frame(0.25f);  // 0.5 s: freed, still counted in this update
    EXPECT_EQ(m_manager->GetActiveCount(), 1);
    EXPECT_TRUE(At(&m_owners[0], 0.0f).IsValid()) << "the place is free for another owner";
    // The count is renewed by the update, so it now stands for the new owner's area.
    Frame(0.0f);
    EXPECT_EQ(m_manager->GetActiveCount(), 1);
}

}  // namespace
