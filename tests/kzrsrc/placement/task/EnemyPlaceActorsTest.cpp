// The enemy placement with its enemy control started over the actor manager
// and a loaded enemy catalogue: the placement registers its enemy ids and
// reports when their packages are in, a zone's group enters as actors one a
// frame, a defeat is counted and brings back a member, and a group that ends
// by its clock makes its remaining members disappear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "EnemyCatalogueWriter.h"
#include "EnemyPlaceCtrl.h"
#include "EntityKinds.h"
#include "EventPlaceCtrl.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "PackageWriter.h"
#include "PlacementWriter.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TEnemyCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

namespace {

// One frame at 60 per second, which is also the unit for the clock arithmetic in the test.
constexpr float kPlaceFrame = 1.0f / 60.0f;
// Given to the enemy placement at construction and expected back at the root once the enemy
// packages are in.
constexpr vor::TaskEventCode kPlaceLoaded = 2;

// Builds the tasks on real files: packages and a name table are written to a temporary directory
// and loaded through the shared cache. The player's actor decides when a zone is entered.
class EnemyPlacementActors : public ::testing::Test {
protected:
    void SetUp() override {
        // The table ends at the entry without a name. Values are kept in table order, and TearDown
        // relies on that order to put them back.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        // The packages are written and listed under relative paths such as "enemy/e1.cat", so the
        // working directory must be the temporary one before any file is written.
        std::filesystem::current_path(m_dir.path());
        platform::win32::srand(72);
        ForgetEnemyDifficultyRates();
        CGameControl::SetPracticeMode(false);
        CGameControl::SetPauseFlags(0);
        VariableHandle("$difficulty").Set(1);
        VariableHandle party("$player1");
        // Advance moves the handle to the following variable, so character 0 goes into the first
        // party place and -1 into the next three. This is done before InitParty.
        for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i == 0 ? 0 : -1);
        ResetCustomData();
        CGameControl::InitParty();

        std::filesystem::create_directories("enemy");
        ASSERT_TRUE(zodivtools::WriteBytes("enemy/e1.cat", WriteActorPackage(MakeSampleEnemy(), false)));
        // The first record is blank, so the sample parameters sit at indexes 1 and 2, the enemy
        // ids the two groups use.
        const std::vector<uint8_t> table = placementtools::WriteEnemyParamTable(
            {EnemyParamRecord{}, placementtools::MakeSampleEnemyParam(), placementtools::MakeSampleEnemyParam()});
        ASSERT_TRUE(zodivtools::WriteBytes("enemy/common.cat", placementtools::WriteEnemyCommonPackage(table)));
        FnameTable::Clear();
        zodivtools::FnameWriter names;
        // The key "1-2" appears for both the base and the action package. The player's actor is
        // entered with the same key further down.
        placementtools::AddCatalogueRows(names, {{"1-2", "BASE", "enemy/e1.cat"},
                                                 {"1-2", "ACT", "enemy/e1.cat"},
                                                 {"COMMON", "TABLE", "enemy/common.cat"}});
        const std::vector<uint8_t> bytes = names.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "enemy.fnm"), 0);
        CreateSharedPackageCache(16);

        // Group 10: two of id 1 at a spot, a respawn count of 1 from its zone,
        // cleared after 60 s; group 11: one of id 2, filtered out at this
        // difficulty (so its id is not loaded).
        placementtools::PlacementSource source;
        std::string error;
        ASSERT_TRUE(placementtools::ParsePlacementText(
            "event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0 p4=1\n"
            "group type=3 cast=10 pos=300,0,300 rot=0.5 respawn=5 end=5,1 members=1:2\n"
            "group type=3 cast=11 pos=0,0,0 difficulty=45 members=2:1\n",
            &source, &error))
            << error;
        const std::vector<uint8_t> enm = placementtools::WriteEnmBlob(source);
        const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
        ASSERT_TRUE(m_data.LoadEnm(enm.data(), static_cast<uint32_t>(enm.size()), "test"));
        ASSERT_TRUE(m_data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "test"));
        m_state.Reset();
        // Difficulty 2 lies outside the "45" of group 11, which is what filters that group out.
        m_state.m_difficulty = 2;
        m_state.m_running = 1;

        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_root->AddChild(new TScoreManager(SCORE_KIND_STORY));
        // The item control reports its package load to a parent of its own.
        m_root->AddChild(new testsupport::EventRecorder)->AddChild(new TItemCtrl);
        m_place = static_cast<TEnemyPlaceCtrl*>(m_root->AddChild(new TEnemyPlaceCtrl(&m_data, &m_state, kPlaceLoaded)));
        m_events = static_cast<TEventPlaceCtrl*>(m_root->AddChild(new TEventPlaceCtrl(&m_data, &m_state)));
        m_place->RegisterEnemyIds();
        // Loading takes a varying number of frames, so the loop waits for the first event at the
        // root. The exact comparison after it then proves that this event is the loaded code and
        // that it came alone.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        ASSERT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{kPlaceLoaded}));
        m_player = m_manager->EntryActor(CHash(CCharaRef(0).GetActorName()), CHash("1-2"), 1, -1);
        ASSERT_NE(m_player, nullptr);
        // Far outside the 10-unit zone at the origin, so the group is not requested until the test
        // moves the player.
        m_player->SetPosition(5000.0f, 0.0f, 5000.0f);
    }
    void TearDown() override {
        // The tasks are deleted before the package cache and the name table they were started
        // over.
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        CGameControl::SetPracticeMode(false);
        // The test must leave the temporary directory here, because m_dir is destroyed only later,
        // together with the fixture.
        std::filesystem::current_path(m_previous);
        size_t i = 0;
        // InitParty runs once more after the loop, so that the party is set up from the restored
        // variables and not from the test's.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        CGameControl::InitParty();
    }

    void Frame() { m_root->RunRoot(kPlaceFrame); }
    // The placement starts: events reset, the enemy placement and control run.
    void Start() {
        // The event placement is reset and given the enemy control before the two enemy tasks
        // start, so the first frame already runs with everything connected.
        m_events->Reset();
        m_events->SetEnemyCtrl(m_place->GetEnemyCtrl());
        m_place->Start();
        m_place->GetEnemyCtrl()->Start();
        Frame();
    }
    // Finds a member of group 10 by the actor name the placement builds. Numbers count from 0 for
    // the first members, and a respawned one gets 1000 plus the respawns left before it. The
    // result is null while no such actor exists.
    TActor* Member(int32_t enemyId, int32_t number) {
        char name[64];
        std::snprintf(name, sizeof name, "Enemy:%d:Group:10:No:%d", enemyId, number);
        return m_manager->FindActor(CHash(name), 0);
    }

    std::vector<int32_t> m_variables;
    CGameControl m_control;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    CPlacementData m_data;
    PlacementState m_state;
    TEnemyPlaceCtrl* m_place = nullptr;
    TEventPlaceCtrl* m_events = nullptr;
    TActor* m_player = nullptr;
};

TEST_F(EnemyPlacementActors, AGroupEntersDefeatsRespawnAndItsClockMakesTheRestDisappear) {
    Start();
    // The player enters the zone.
    m_player->SetPosition(0.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_APPEAR, 10)) << "requested this frame, started the next";
    Frame();
    EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_APPEAR, 10));
    // Members enter one a frame, so three further frames are enough for the two of them.
    for (int32_t i = 0; i < 3; ++i) Frame();
    TActor* first = Member(1, 0);
    TActor* second = Member(1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The tolerance of 30 leaves the actor room to move in the frames since it entered.
    EXPECT_NEAR(first->GetPosition()[0], 300.0f, 30.0f) << "at the group's spot";
    EXPECT_EQ(m_place->GetEnemyCtrl()->GetActive(0)->m_yaw, 0.5f) << "facing the record's rotation";

    // A defeat: counted once, one member back as number 1001.
    auto* chara = static_cast<TAcrCoreChara*>(first->GetEntity());
    ASSERT_NE(chara, nullptr);
    ASSERT_TRUE(chara->GetState()->KillNow());
    // The zone allows one respawn, so the new member is 1000 + 1 = 1001 and the count falls to 0.
    // The group is not over, because its end is set by the clock and not by defeats.
    for (int32_t i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(m_state.m_killCount, 1);
    EXPECT_EQ(m_state.m_groups[0].m_kills, 1);
    EXPECT_NE(Member(1, 1001), nullptr) << "the respawned member entered";
    EXPECT_EQ(m_state.m_groups[0].m_respawnsLeft, 0);
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10));

    // The clock: just short of 60 s, then past it.
    m_state.m_groups[0].m_seconds = 60.0f - 2.5f * kPlaceFrame;
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
    Frame();
    Frame();
    ASSERT_TRUE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
    EXPECT_EQ(m_state.m_groups.size(), 1u) << "finished the frame after";
    Frame();
    // The end is recorded in one frame, and in the next the group state is removed and its zone
    // marked done.
    EXPECT_TRUE(m_state.m_groups.empty());
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_DONE);
    // Leaves the loop as soon as both members are gone. The limit of 30 frames keeps a member that
    // stays from hanging the test, and the checks below then fail instead.
    for (int32_t i = 0; i < 30 && (Member(1, 1) != nullptr || Member(1, 1001) != nullptr); ++i) Frame();
    EXPECT_EQ(Member(1, 1), nullptr) << "the members alive at the end disappeared";
    EXPECT_EQ(Member(1, 1001), nullptr);
}

}  // namespace
