// The traps: one package and asset per trap type, one actor per record, the
// start condition (with the player in the hit lists) and the stop condition,
// what the control's end releases, and a package that does not load.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "AttackHit.h"
#include "CSmartCatAsset.h"
#include "EventPlaceCtrl.h"
#include "GimmickWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "PlacementState.h"
#include "StageActorsFixture.h"
#include "TAcrEntity.h"
#include "TrapCtrl.h"
#include "ZodivParticleSamples.h"

namespace {

// The control gets this code at construction, and the tests look for it among the root's events to
// know that loading has ended.
constexpr vor::TaskEventCode kTrapsDone = 2;

// The control under test gets plain pointers to the events, the placement data and the state held
// here, so a test calls End on it before any of them is released or replaced.
class Traps : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        // The tables are emptied before Party adds the player, whose presence in the collision
        // lists is asserted below and decides whether a trap may start.
        ResetHitTables();
        // Types 1100 and 1101 get a row and a package. Type 1102 gets neither, which a later test
        // relies on.
        zodivtools::FnameWriter table;
        gimmicktools::AddTrapRow(table, 1100, "trap/trap_1100.cat");
        gimmicktools::AddTrapRow(table, 1101, "trap/trap_1101.cat");
        UseTable(table);
        WritePackage("trap/trap_1100.cat", gimmicktools::MakeSampleTrap());
        WritePackage("trap/trap_1101.cat", gimmicktools::MakeSampleTrap());
        m_player = Party({0}, {true})[0];
        ASSERT_NE(m_player, nullptr);
        ASSERT_TRUE(m_player->GetEntity()->IsInCollisionLists());
    }
    void TearDown() override {
        // The events control is not added to the root, so the fixture has to delete it itself.
        delete m_events;
        m_events = nullptr;
        stagetest::StageActors::TearDown();
        ResetHitTables();
    }
    // Replaces m_data and overwrites m_events without deleting the old one. A test that loads
    // twice first deletes the earlier events or moves both aside.
    TTrapCtrl* Load(const std::string& text) {
        m_data = Placement(text);
        m_events = new TEventPlaceCtrl(m_data.get(), &m_state);
        // The root's events pile up during a test, so the wait is for one more than before: a
        // second Load starts with one recorded and waits for the second.
        const size_t posted = m_root->m_events.size();
        auto* ctrl = static_cast<TTrapCtrl*>(m_root->AddChild(new TTrapCtrl(m_events, m_data.get(), &m_state, kTrapsDone)));
        EXPECT_GE(RunUntil([&] { return m_root->m_events.size() > posted; }), 0);
        return ctrl;
    }
    // The control is taken out of the root's children before it is deleted, so that the next frame
    // does not run it. The pointer is dead afterwards.
    static void End(TTrapCtrl* ctrl) {
        ctrl->Unlink();
        delete ctrl;
    }
    TActor* Actor(const char* name) const { return m_manager->FindActor(CHash(name), 0); }

    TActor* m_player = nullptr;
    PlacementState m_state;
    std::unique_ptr<CPlacementData> m_data;
    TEventPlaceCtrl* m_events = nullptr;
};

// A trap record: type, action number, start and stop conditions.
std::string Trap(int32_t type, int32_t action, int32_t startKind, int32_t startParam, int32_t stopKind, int32_t stopParam,
                 const char* where = "pos=0,0,0 rot=0") {
    char line[200];
    // The start condition goes into cond and the stop condition into p4 and p5. Trap(1100, 1, 2,
    // 0, 4, 10) gives "event type=1100 pos=0,0,0 rot=0 size=100,100,100 p1=1 cond=2,0 p4=4 p5=10".
    std::snprintf(line, sizeof(line), "event type=%d %s size=100,100,100 p1=%d cond=%d,%d p4=%d p5=%d\n", type, where,
                  action, startKind, startParam, stopKind, stopParam);
    return line;
}

// The first record, of type 1000, is no trap but still takes index 0. The actors are therefore
// numbered 001 to 003, while GetTrap counts the traps alone, from 0 to 2.
TEST_F(Traps, TrapsOfOneTypeShareAPackageAndTheirActorsTakeTheirRecordIndex) {
    TTrapCtrl* ctrl = Load("event type=1000 pos=0,0,0 size=10,10,10\n" + Trap(1101, 1, 0, 0, 0, 0, "pos=100,0,50 rot=0.5") +
                           Trap(1100, 1, 0, 0, 0, 0) + Trap(1101, 1, 0, 0, 0, 0));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kTrapsDone});
    // Asset slots follow the order in which types first appear: 1101, then 1100. The third
    // record's 1101 reuses slot 0, so slot 2 stays unused.
    EXPECT_EQ(ctrl->GetAssetSlot(0).m_type, 1101);
    EXPECT_STREQ(ctrl->GetAssetSlot(0).m_name, "trap_1101");
    EXPECT_EQ(ctrl->GetAssetSlot(1).m_type, 1100);
    EXPECT_EQ(ctrl->GetAssetSlot(2).m_type, 0);
    EXPECT_EQ(ctrl->GetAssetSlot(2).m_packageSlot, -1);
    CSmartCatAsset* cache = GetSmartCatAsset();
    EXPECT_EQ(ctrl->GetAssetSlot(0).m_packageSlot, cache->Find("trap_1101"));
    EXPECT_TRUE(m_manager->HasAsset(CHash("trap_1101")));
    EXPECT_TRUE(m_manager->HasAsset(CHash("trap_1100")));

    TActor* first = Actor("trap_1101_001");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Actor("trap_1100_002"), nullptr);
    ASSERT_NE(Actor("trap_1101_003"), nullptr);
    EXPECT_EQ(first->GetAsset(), Actor("trap_1101_003")->GetAsset()) << "one asset per type";
    EXPECT_FLOAT_EQ(first->GetPosition()[0], 100.0f);
    EXPECT_FLOAT_EQ(first->GetPosition()[2], 50.0f);
    EXPECT_FLOAT_EQ(first->GetRotation()[1], 0.5f);
    EXPECT_STREQ(ctrl->GetTrap(0).m_actorName, "trap_1101_001");
    EXPECT_EQ(ctrl->GetTrap(0).m_state, TTrapCtrl::ARMED);
    EXPECT_EQ(ctrl->GetTrap(3).m_state, TTrapCtrl::FREE);

    // Three frames run after the end so that the actors have time to leave the manager before they
    // are counted.
    End(ctrl);
    Frames(3);
    EXPECT_EQ(m_manager->CountActors(CHash("trap_1101_001")), 0) << "\"ATN_DISAPPEAR\"";
    EXPECT_FALSE(m_manager->HasAsset(CHash("trap_1101")));
    EXPECT_EQ(cache->Find("trap_1101"), -1);
}

TEST_F(Traps, StartAndStopConditions) {
    // The pairs in done are the two arguments of AddDone. Start kind 4 with parameter 10 is met by
    // {1, 10} but not by {0, 10}, so the first number matters as well as the second.
    struct Case {
        const char* what;
        int32_t startKind, startParam, stopKind, stopParam;
        std::vector<std::pair<int32_t, int32_t>> done;  // before the first update
        int32_t state;                                   // after it
    };
    const Case cases[] = {
        {"start kind 0 never holds", 0, 0, 0, 0, {}, TTrapCtrl::ARMED},
        {"kind 2 always: on for good with stop kind 0", 2, 0, 0, 0, {}, TTrapCtrl::ON},
        {"kind 1 needs the player inside: never for a trap", 1, 0, 0, 0, {}, TTrapCtrl::ARMED},
        {"kind 6 needs the player inside too", 6, 10, 0, 0, {{1, 10}}, TTrapCtrl::ARMED},
        {"kind 4 after the defeat", 4, 10, 0, 0, {{1, 10}}, TTrapCtrl::ON},
        {"kind 4 before it", 4, 10, 0, 0, {{0, 10}}, TTrapCtrl::ARMED},
        {"on and off in one frame", 2, 0, 4, 10, {{1, 10}}, TTrapCtrl::FINISHED},
        {"a stop needing the player inside never holds", 2, 0, 9, 0, {}, TTrapCtrl::ON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the {1, 10} of one case would still be there for the next and would
        // start the "before it" case.
        m_state.Reset();
        for (const auto& d : c.done) m_state.AddDone(d.first, d.second);
        TTrapCtrl* ctrl = Load(Trap(1100, 1, c.startKind, c.startParam, c.stopKind, c.stopParam));
        Frames(2);
        EXPECT_EQ(ctrl->GetTrap(0).m_state, c.state);
        End(ctrl);
        delete m_events;
        m_events = nullptr;
        // Each case names its actor trap_1100_000 again, so the old one gets some frames to go
        // before the next Load.
        Frames(3);
    }
}

TEST_F(Traps, ATrapWaitsForThePlayerInTheHitListsAndAFinishedTrapStaysOff) {
    TTrapCtrl* ctrl = Load(Trap(1100, 1, 2, 0, 4, 10));
    ASSERT_NE(Actor("trap_1100_000"), nullptr);
    // This has to come before the next frame. Start kind 2 holds at once, so a single update with
    // the player in the lists would switch the trap on.
    m_player->GetEntity()->ExitCollision();
    Frames(3);
    EXPECT_EQ(ctrl->GetTrap(0).m_state, TTrapCtrl::ARMED) << "the start holds, the player is not in play";
    m_player->GetEntity()->EntryCollision();
    Frames(2);
    EXPECT_EQ(ctrl->GetTrap(0).m_state, TTrapCtrl::ON);
    m_state.AddDone(DONE_ENEMY_DEAD, 10);
    Frames(2);
    EXPECT_EQ(ctrl->GetTrap(0).m_state, TTrapCtrl::FINISHED);
    // With the state cleared the stop condition no longer holds, while the start condition does
    // and the player is in the lists. Only the finished state itself keeps the trap off.
    m_state.Reset();
    Frames(3);
    EXPECT_EQ(ctrl->GetTrap(0).m_state, TTrapCtrl::FINISHED) << "never armed again";
    End(ctrl);
}

TEST_F(Traps, ATypeWithoutARowStillGetsActorsAndTheFiftyFirstRecordNone) {
    std::string text;
    // Traps have room for 50 records, indices 0 to 49. The record with index 50 is dropped, and
    // the done code is still posted.
    for (int32_t i = 0; i < 51; ++i) text += Trap(1102, 1, 0, 0, 0, 0);
    TTrapCtrl* ctrl = Load(text);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kTrapsDone});
    EXPECT_EQ(ctrl->GetAssetSlot(0).m_type, 1102);
    EXPECT_EQ(ctrl->GetAssetSlot(0).m_packageSlot, -1) << "no \"TRAP\" row: nothing loaded";
    EXPECT_EQ(ctrl->GetTrap(49).m_state, TTrapCtrl::ARMED);
    EXPECT_STREQ(ctrl->GetTrap(49).m_actorName, "trap_1102_049");
    EXPECT_EQ(m_manager->CountActors(CHash("trap_1102_050")), 0);
    End(ctrl);
}

TEST_F(Traps, APackageAnotherControlLoadedStaysUntilTheLastEnds) {
    TTrapCtrl* first = Load(Trap(1100, 1, 0, 0, 0, 0));
    // The first control still points at its events and data, so both are moved out of the fixture
    // before the second Load replaces them.
    TEventPlaceCtrl* firstEvents = m_events;
    m_events = nullptr;
    auto firstData = std::move(m_data);
    TTrapCtrl* second = Load(Trap(1100, 1, 0, 0, 0, 0));
    // A slot of -1 means that this control did not load the package itself. It does not say
    // whether the package is in the cache, and a type without a row gives the same value.
    EXPECT_EQ(second->GetAssetSlot(0).m_packageSlot, -1) << "cached: neither loaded nor registered here";
    ASSERT_NE(Actor("trap_1100_000"), nullptr);
    End(first);
    delete firstEvents;
    EXPECT_TRUE(m_manager->HasAsset(CHash("trap_1100"))) << "the second control still holds the package";
    EXPECT_GE(GetSmartCatAsset()->Find("trap_1100"), 0);
    End(second);
    // No frame runs between the end and these checks: the asset and the cache entry are gone as
    // soon as the last control is deleted.
    EXPECT_FALSE(m_manager->HasAsset(CHash("trap_1100")));
    EXPECT_EQ(GetSmartCatAsset()->Find("trap_1100"), -1);
}

// A package that does not load is refused: the done code still comes, the
// type keeps no package and the cache forgets it; the other type loads.
TEST_F(Traps, AMissingPackageIsRefusedAndTheOtherTypesStillLoad) {
    // SetUp wrote this file and the table still has its row, so the load is attempted and fails,
    // unlike that of a type without a row.
    ASSERT_TRUE(std::filesystem::remove("trap/trap_1100.cat"));
    TTrapCtrl* ctrl = Load(Trap(1100, 1, 0, 0, 0, 0) + Trap(1101, 1, 0, 0, 0, 0));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kTrapsDone});
    EXPECT_EQ(ctrl->GetAssetSlot(0).m_packageSlot, -1);
    EXPECT_EQ(GetSmartCatAsset()->Find("trap_1100"), -1);
    EXPECT_FALSE(m_manager->HasAsset(CHash("trap_1100")));
    EXPECT_TRUE(m_manager->HasAsset(CHash("trap_1101")));
    End(ctrl);
}

// A package refused when it is finished is left out: its type makes no asset
// from its files; the other type's asset is made.
TEST_F(Traps, ARefusedPackageMakesNoAsset) {
    // Registration comes before the cluster is written and is asserted, so that a failure here is
    // not mistaken for the refusal under test.
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    // One damaged motion is added to an otherwise normal sample, which shows that a single bad
    // cluster is enough to refuse the whole package.
    ActorPackageSource refused = gimmicktools::MakeSampleTrap();
    refused.m_motions.emplace_back("spoilt", spoilt);
    WritePackage("trap/trap_1100.cat", refused);
    // The capture has to start before Load, because the refusal is reported while the package is
    // loading.
    testsupport::CapturedOutput output;
    TTrapCtrl* ctrl = Load(Trap(1100, 1, 0, 0, 0, 0) + Trap(1101, 1, 0, 0, 0, 0));
    EXPECT_NE(output.take().find("trap/trap_1100.cat: cluster"), std::string::npos);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kTrapsDone});
    EXPECT_FALSE(m_manager->HasAsset(CHash("trap_1100")));
    EXPECT_TRUE(m_manager->HasAsset(CHash("trap_1101")));
    End(ctrl);
}

}  // namespace
