// A partner's target: the enemy she targets already while it lives, however
// far; else the alive enemy nearest to her among those within the radius of
// the heroine she follows.
#include <gtest/gtest.h>

#include "CastTestSupport.h"
#include "PartnerTargetSelect.h"

namespace casttest {
namespace {

class PartnerTarget : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        LoadStage({{kzrtools::StageFloor(-5000, -5000, 5000, 5000, 0), COLL_ATTR_GROUND}});
        m_leader = m_set->Place(m_set->AddKind(CastParam(1)), 1, 0, 0, 0);
        m_partner = m_set->Place(m_set->AddKind(CastParam(2)), 1, 600, 0, 0);
    }
    TAcrCoreChara* Enemy(float x, float z) { return m_set->Place(m_set->AddKind(CastParam(40)), 2, x, 0, z); }
    // The walk over the given actors in order; the chosen one.
    TAcrEntity* Choose(const std::vector<TAcrCoreChara*>& actors, TAcrCoreChara* preferred, float radius = 800.0f) {
        CPartnerTargetSelect select(m_partner->GetActor(), m_leader->GetActor(),
                                    preferred != nullptr ? preferred->GetActor() : nullptr, radius);
        for (TAcrCoreChara* actor : actors)
            if (select.Visit(actor->GetActor())) break;
        return select.GetChosen();
    }

    TAcrCoreChara* m_leader = nullptr;
    TAcrCoreChara* m_partner = nullptr;
};

TEST_F(PartnerTarget, TheNearestToHerWithinTheLeadersRadius) {
    TAcrCoreChara* nearLeader = Enemy(-500, 0);   // 500 from the leader, 1100 from her
    TAcrCoreChara* nearHer = Enemy(700, 0);       // 700 from the leader, 100 from her
    TAcrCoreChara* beyond = Enemy(650, 600);      // 884 from the leader
    EXPECT_EQ(Choose({nearLeader, beyond, nearHer}, nullptr), nearHer);
    EXPECT_EQ(Choose({nearLeader, beyond}, nullptr), nearLeader);
    EXPECT_EQ(Choose({beyond}, nullptr), nullptr) << "outside the leader's radius";
    EXPECT_EQ(Choose({beyond}, nullptr, 900.0f), beyond);
    // Not enemies: the heroines themselves.
    EXPECT_EQ(Choose({m_leader, m_partner}, nullptr), nullptr);
}

TEST_F(PartnerTarget, ThePreferredOneIsKeptWhileItLives) {
    TAcrCoreChara* nearHer = Enemy(700, 0);
    TAcrCoreChara* far = Enemy(0, 4000);
    EXPECT_EQ(Choose({nearHer, far}, far), far) << "however far";
    far->GetState()->SetDead(true);
    EXPECT_EQ(Choose({nearHer, far}, far), nearHer) << "a dead one is no target";
    nearHer->GetState()->SetDead(true);
    EXPECT_EQ(Choose({nearHer, far}, far), nullptr);
}

}  // namespace
}  // namespace casttest
