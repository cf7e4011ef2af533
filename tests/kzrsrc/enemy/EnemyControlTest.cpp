// The enemy control over a loaded catalogue and the actor manager: requests
// admitted one per frame up to 53 in waiting-slot order, groups past the
// limit, no actor made for a request or group member that finds no free
// active slot, the run's first
// difficulty rates, defeats with their drops and kill counts (a trace goes to
// the build's tests/enemy folder), the quick-time kills of a boss with their
// scripts, and the facade's current control.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "AvsScriptCompiler.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "EnemyCatalogueWriter.h"
#include "EntityKinds.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "HudRecorder.h"
#include "ItemCtrl.h"
#include "PackageWriter.h"
#include "Pad.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrManager.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TEnemyAssetCtrl.h"
#include "TEnemyCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

#ifndef KZR_ENEMY_OUT_DIR
// This fallback is a relative path. SetUp makes the temporary directory current before any test
// body runs, so with it the trace folder lands inside that directory.
#define KZR_ENEMY_OUT_DIR "enemy"
#endif

namespace {

using Row = placementtools::CatalogueRowSource;
constexpr float kEnemyFrame = 1.0f / 60.0f;
// The code the enemy control sends its parent when its packages are in. SetUp runs frames until
// the root has recorded it.
constexpr vor::TaskEventCode kEnemiesLoaded = 1;
// Ids: 1 and 3 share a plain kind, 2 is the boss, 4 always drops item 3.
constexpr int32_t kPlain = 1;
constexpr int32_t kBoss = 2;
constexpr int32_t kStrong = 3;
constexpr int32_t kDropper = 4;

// The variables these tests set, put back afterwards.
class EnemyVariables {
public:
    // Members are built before SetUp runs, so the values read here are those from before the
    // fixture changes any variable.
    EnemyVariables() {
        for (const char* name : kNames) m_values.push_back(VariableHandle(name).Get());
    }
    // Values go back by index, which works because the constructor pushed exactly one value for
    // each name in the order of kNames.
    ~EnemyVariables() {
        for (size_t i = 0; i < m_values.size(); ++i) VariableHandle(kNames[i]).Set(m_values[i]);
    }

private:
    static constexpr const char* kNames[] = {"$difficulty", "$qtk_result", "$player1", "$player2",
                                             "$player3",    "$player4",    "$hud"};
    // Parallel to kNames: m_values[i] belongs to kNames[i].
    std::vector<int32_t> m_values;
};

// Uses EXPECT because a function that returns a value cannot hold a fatal assertion. After a
// compile error the test is marked failed but goes on with whatever bytes the compiler left.
std::vector<uint8_t> CompileEnemyScript(const char* text) {
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_TRUE(avstools::CompileScript(text, script, &error)) << error;
    return script;
}

class EnemyControl : public ::testing::Test {
protected:
    // Builds the whole world in order: global state, package files, the name table, the script
    // packages, then the tasks. Each stage needs the one before it, since the tasks load by names
    // and paths that must already exist. A fatal assertion here keeps the test body from running.
    void SetUp() override {
        testsupport::StartClusterLoading();
        // The old directory is saved before the switch so that TearDown can return to it. Every
        // relative path below, such as enemy/e1.cat, then resolves inside the temporary directory.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        // A fixed seed makes this generator give the same sequence in each test.
        platform::win32::srand(11);
        // The rates outlive an enemy control: the first scaled enemy sets them for the whole run.
        // Without this call the expected health values would depend on which test ran before.
        ForgetEnemyDifficultyRates();
        ClearHudBosses();
        CGameControl::SetPracticeMode(false);
        CGameControl::SetPauseFlags(0);
        VariableHandle("$difficulty").Set(1);
        VariableHandle("$qtk_result").Set(0);
        // One handle stepped by i reaches the four player variables in turn. The first gets 0 and
        // the others -1, so the party has a single member, character 0, who is also the leader
        // looked up further down.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(i == 0 ? 0 : -1);
        }
        ResetCustomData();
        CGameControl::InitParty();
        // The quick-time check gives no prompt while this is 0, so the boss tests need it set from
        // the start.
        CPlayerStatusRef(CGameControl::GetPlayerStatus()).SetQtkReady(1);

        // The packages: the sample enemy for every kind, the parameter table.
        std::filesystem::create_directories("enemy");
        ASSERT_TRUE(zodivtools::WriteBytes("enemy/e1.cat", WriteActorPackage(MakeSampleEnemy(), false)));
        EnemyParamRecord strong = placementtools::MakeSampleEnemyParam();
        // Twice the plain enemy's rate on every difficulty, so that a test can tell whose rates
        // the run has kept: 390 health at rate 1, 780 at rate 2.
        for (float& rate : strong.m_difficultyRates) rate = 2.0f;
        strong.m_flags |= 0x1000;  // the alternate look
        EnemyParamRecord plain = placementtools::MakeSampleEnemyParam();
        plain.m_flags &= ~0x1000u;  // frozen under the AI
        EnemyParamRecord dropper = placementtools::MakeSampleEnemyParam();
        // Item 3 at 100 percent, so the drop test does not hang on a random draw.
        dropper.m_itemDrops[0] = {3, 100};
        // The position in this list is the enemy id: a blank record for 0, then plain 1, boss 2,
        // strong 3 and dropper 4. Reordering the entries would give the ids each other's
        // parameters.
        const std::vector<uint8_t> table = placementtools::WriteEnemyParamTable(
            {EnemyParamRecord{}, plain, placementtools::MakeSampleBossParam(), strong, dropper});
        ASSERT_TRUE(zodivtools::WriteBytes("enemy/common.cat", placementtools::WriteEnemyCommonPackage(table)));
        FnameTable::Clear();
        zodivtools::FnameWriter names;
        // The key 1,3-4 covers ids 1, 3 and 4 with one row, and the same text is hashed below as
        // the kind of the player's actor. Id 2 has rows of its own because only it carries the
        // BOSS, QTK_NAME and HD_NAME entries.
        placementtools::AddCatalogueRows(names, {{"1,3-4", "BASE", "enemy/e1.cat"},
                                                 {"1,3-4", "ACT", "enemy/e1.cat"},
                                                 {"2", "BASE", "enemy/e1.cat"},
                                                 {"2", "ACT", "enemy/e1.cat"},
                                                 {"2", "BOSS", "x"},
                                                 {"2", "QTK_NAME", "#qtk_boss"},
                                                 {"2", "HD_NAME", "#hd_boss"},
                                                 {"COMMON", "TABLE", "enemy/common.cat"}});
        const std::vector<uint8_t> bytes = names.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "enemy.fnm"), 0);
        // The quick-time scripts report their outcomes.
        zodivtools::PackageWriter scripts;
        // The names end in 00 and 01, the two point ids the sample boss carries. The wait keeps a
        // script running for several frames, so a test can look at the control while a kill is
        // under way.
        scripts.addFile(9, CompileEnemyScript("Block\n  Wait time=50\n  Set $qtk_result = 1\n"), "qtk_boss00");
        scripts.addFile(9, CompileEnemyScript("Block\n  Wait time=50\n  Set $qtk_result = 2\n"), "qtk_boss01");
        // This one never sets $qtk_result, so the variable keeps the 0 from SetUp. The HD kill
        // test relies on that outcome.
        scripts.addFile(9, CompileEnemyScript("Block\n  Wait time=50\n"), "hd_boss");
        ASSERT_TRUE(scripts.writeFile("System/AvsScript.cat", {}));
        zodivtools::PackageWriter japanese;
        // Declares the type without adding a file, so the second script package exists and can be
        // loaded although it holds no scripts.
        japanese.addType(9);
        ASSERT_TRUE(japanese.writeFile("System/AvsScriptJp.cat", {}));

        // Made before the first loader task is added and destroyed in TearDown only after the task
        // tree is gone.
        CreateSharedPackageCache(16);
        // The root of the task tree. It records the events its children send, and the tasks made
        // below hang under it, so TearDown deletes this one pointer.
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(LoadScriptPackage());
        m_root->AddChild(LoadScriptPackageJp());
        // Two events, one for each script package. They are cleared afterwards so that the wait
        // for the enemy packages starts from an empty list.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() == 2; }), 0);
        m_root->m_events.clear();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_score = static_cast<TScoreManager*>(m_root->AddChild(new TScoreManager(SCORE_KIND_STORY)));
        // The item control reports its package load to a parent of its own.
        m_items = static_cast<TItemCtrl*>(m_root->AddChild(new testsupport::EventRecorder)->AddChild(new TItemCtrl));
        // With true as its second argument the control becomes the one TEnemyCtrl::GetCurrent
        // returns. The ids must be added before BuildCatalogue, which works from them.
        m_ctrl = static_cast<TEnemyCtrl*>(m_root->AddChild(new TEnemyCtrl(kEnemiesLoaded, true)));
        for (int32_t id : {kPlain, kBoss, kStrong, kDropper}) m_ctrl->AddEnemyId(id);
        m_ctrl->BuildCatalogue();
        // The packages load on the loader's thread: frames until they are in.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        // Compares the whole list, so an extra event fails as well. This is why the item control,
        // which also reports a load, was put under a separate recorder.
        ASSERT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{kEnemiesLoaded}));
        ASSERT_NE(m_ctrl->GetAssetCtrl()->GetParamTable(), nullptr);
        // The player: a plain actor under the party leader's name.
        m_player = m_manager->EntryActor(CHash(CCharaRef(0).GetActorName()), CHash("1,3-4"), 1, -1);
        ASSERT_NE(m_player, nullptr);
        ASSERT_EQ(CGameControl::GetPlayerActor(), m_player);
        // Far from the origin, where the requests place enemies by default. The quick-time tests
        // move the player close when they need to.
        m_player->SetPosition(5000.0f, 0.0f, 5000.0f);
        // The registered pad is a fixture member, so a test presses buttons simply by writing
        // m_pad.m_held.
        vor::RegisterPadSlot(0, &m_pad, &m_pad, nullptr);
    }
    // The order matters. The pad slot lets go of m_pad first. The tree is deleted while the
    // package cache and the name table still exist. The display's boss list holds pointers to
    // records in the control's active table, so it is emptied once those records are gone.
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        delete m_root;
        ClearHudBosses();
        DestroySharedPackageCache();
        FnameTable::Free();
        CGameControl::SetPracticeMode(false);
        CGameControl::SetPauseFlags(0);
        // Leaves the temporary directory before m_dir is destroyed, which happens after TearDown.
        std::filesystem::current_path(m_previous);
    }

    void Frame() { m_root->RunRoot(kEnemyFrame); }
    // Started: the control's next step leaves its init step.
    void Start() {
        m_ctrl->Start();
        Frame();
        ASSERT_EQ(Actors()->GetState(), vor::TASK_RUNNING);
    }
    TEnemyActorCtrl* Actors() { return m_ctrl->GetActorCtrl(); }
    // The name is made of id, group and number, so requests that differ in one of them get
    // different actor names and ActorOf can find each one. Reusing all three would make two actors
    // share a name.
    static EnemySpawnRecord Request(int32_t enemyId, int32_t group, int32_t number, float x = 0.0f) {
        char name[64];
        std::snprintf(name, sizeof name, "Enemy:%d:Group:%d:No:%d", enemyId, group, number);
        const float at[3] = {x, 0.0f, 0.0f};
        return EnemySpawnRecord::FromPlacement(name, enemyId, group, 7, number, 0.0f, at);
    }
    // n picks among actors that share a name, as the members of a group do. For a single request 0
    // is enough.
    TActor* ActorOf(const EnemySpawnRecord& record, int32_t n = 0) {
        return m_manager->FindActor(CHash(record.m_name), n);
    }
    TAcrCoreChara* CharaOf(const EnemySpawnRecord& record) {
        TActor* actor = ActorOf(record);
        return actor != nullptr ? static_cast<TAcrCoreChara*>(actor->GetEntity()) : nullptr;
    }
    // A fatal assertion in here leaves only this helper. The calling test carries on, and its next
    // expectation about the record then fails too.
    void Defeat(const EnemySpawnRecord& record) {
        TAcrCoreChara* chara = CharaOf(record);
        ASSERT_NE(chara, nullptr);
        ASSERT_TRUE(chara->GetState()->KillNow());
    }
    // Counts from the table itself rather than through GetAliveCount, so it is right between
    // frames as well. Each comparison adds 0 or 1.
    int32_t Alive() {
        int32_t alive = 0;
        for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) alive += Actors()->GetActive(i)->m_state == SPAWN_ALIVE;
        return alive;
    }
    int32_t Items() const {
        int32_t count = 0;
        for (int32_t i = 0; i < ITEM_SLOT_COUNT; ++i) count += m_items->GetItem(i) != nullptr;
        return count;
    }
    // The boss, appeared at the origin with the player at a distance.
    EnemySpawnRecord& Boss(float playerDistance) {
        // Appears in active slot 5, which is used because the table is far below the limit. The
        // result refers to the table's own record and is no copy, so a test sees what later steps
        // change in it.
        EnemySpawnRecord request = Request(kBoss, 9, 0);
        Start();
        m_ctrl->Appear(request, 5);
        Frame();
        m_player->SetPosition(playerDistance, 0.0f, 0.0f);
        m_player->ApplyTransform();
        return *Actors()->GetActive(5);
    }
    // Returns null after a failed expectation, so callers assert on the pointer before using it.
    TActorCtrlAI* AiOf(const EnemySpawnRecord& record) {
        TAcrCoreChara* chara = CharaOf(record);
        TActorCtrlAI* ai = nullptr;
        EXPECT_TRUE(chara != nullptr && chara->GetCtrl()->GetAICtrl(&ai));
        return ai;
    }

    // Declared first on purpose of order: it is built before the other members and destroyed after
    // them, so the variables are put back once nothing else in the fixture can change them.
    EnemyVariables m_variables;
    CGameControl m_control;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TScoreManager* m_score = nullptr;
    TItemCtrl* m_items = nullptr;
    TEnemyCtrl* m_ctrl = nullptr;
    TActor* m_player = nullptr;
    vor::PadState m_pad{};
    // Records what is sent to the display. Its m_qtk list keeps growing, so tests clear it before
    // a check and then read a non-empty list as a new prompt.
    testsupport::HudRecorder m_hud;
};

TEST_F(EnemyControl, SixtyRequestsEnterOnePerFrameInSlotOrderUntil53AreAlive) {
    Start();
    for (int32_t n = 0; n < 60; ++n) {
        // Apart by more than two bodies: shown enemies push each other.
        EnemySpawnRecord request = Request(kPlain, 1, n, static_cast<float>(n) * 200.0f);
        m_ctrl->Queue(request);
        EXPECT_EQ(request.m_state, SPAWN_FREE) << "the caller's request is cleared";
    }
    EXPECT_TRUE(IsEventFlag(kPlain)) << "the id's event flag";
    EXPECT_FALSE(Actors()->IsAllDefeated()) << "nothing has appeared yet";
    // One request is admitted per frame: 1 alive after frame 1, 53 after frame 53, and still 53
    // after frame 60 because of the limit.
    for (int32_t frame = 1; frame <= 60; ++frame) {
        Frame();
        ASSERT_EQ(Alive(), std::min(frame, 53)) << frame;
    }
    // All slots of both tables were free at the start, so request n sat in waiting slot n and was
    // admitted into active slot n.
    for (int32_t n = 0; n < 53; ++n) {
        const EnemySpawnRecord& record = *Actors()->GetActive(n);
        EXPECT_EQ(record.m_number, n) << "slot order";
        ASSERT_NE(ActorOf(record), nullptr);
        // The tolerance of 60 is under half the spacing of 200, so neighbours cannot be mixed up:
        // number 2 may stand from 340 to 460, number 3 from 540 to 660.
        EXPECT_NEAR(ActorOf(record)->GetPosition()[0], static_cast<float>(n) * 200.0f, 60.0f) << "placed (it walks since)";
        EXPECT_NE(record.m_param, nullptr);
    }
    // The requests 53 to 59 were never admitted and have not moved: a waiting record keeps its
    // slot and does not shift forward.
    for (int32_t n = 0; n < 7; ++n) EXPECT_EQ(Actors()->GetWaiting(53 + n)->m_number, 53 + n) << "still waiting";

    // One down: the next frame lets the first waiting one in.
    Defeat(*Actors()->GetActive(10));
    // A defeated record still occupies its slot until its actor is removed. The count falls to 52,
    // which opens the limit, but slot 10 cannot be reused yet, so the newcomer goes to slot 53.
    EXPECT_EQ(Actors()->GetActive(10)->m_state, SPAWN_DIED);
    Frame();
    EXPECT_EQ(Alive(), 53);
    EXPECT_EQ(Actors()->GetWaiting(53)->m_state, SPAWN_FREE);
    EXPECT_EQ(Actors()->GetWaiting(54)->m_number, 54);
    EXPECT_EQ(Actors()->GetActive(53)->m_number, 53) << "into the first free slot";
}

TEST_F(EnemyControl, AtTheLimitAnAppearanceWaitsAndAGroupIgnoresIt) {
    Start();
    for (int32_t n = 0; n < 53; ++n) {
        // Appear places an enemy at once, with no frame in between, and -1 leaves the choice of
        // slot to the control. These 53 fill slots 0 to 52.
        EnemySpawnRecord request = Request(kPlain, 2, n);
        m_ctrl->Appear(request, -1);
    }
    EXPECT_EQ(Alive(), 53);
    // The limit is reached, so this request goes to the waiting table even though active slot 150
    // is free and was asked for.
    EnemySpawnRecord late = Request(kPlain, 2, 99);
    m_ctrl->Appear(late, 150);
    EXPECT_EQ(Actors()->GetActive(150)->m_state, SPAWN_FREE) << "the slot passed in is not used";
    EXPECT_EQ(Actors()->GetWaiting(0)->m_number, 99);

    // The three members share one name and are told apart by their actor index, 0 to 2. They take
    // the next free slots, 53 to 55, which brings the count to 53 + 3 = 56.
    m_ctrl->AppearGroup(kPlain, "enemy1", 3);
    for (int32_t i = 0; i < 3; ++i) {
        const EnemySpawnRecord& member = *Actors()->GetActive(53 + i);
        EXPECT_STREQ(member.m_name, "enemy1");
        EXPECT_EQ(member.m_state, SPAWN_ALIVE);
        EXPECT_EQ(member.m_actorIndex, i);
        EXPECT_EQ(member.m_groupKey, -1);
        ASSERT_NE(ActorOf(member, i), nullptr);
    }
    EXPECT_EQ(Alive(), 56) << "the group went past the limit and did not wait";
    Frame();
    EXPECT_EQ(Actors()->GetAliveCount(), 56);
    EXPECT_EQ(Actors()->GetWaiting(0)->m_number, 99) << "waits while 53 or more are alive";
}

// With every active slot taken an appearance is refused before its actor
// is made: no actor is left over without a record.
TEST_F(EnemyControl, WithEveryActiveSlotTakenAnAppearanceMakesNoActor) {
    Start();
    // SPAWN_DIED makes a slot taken but not alive. The alive count stays 0, so the limit of 53
    // plays no part and only the lack of a free slot can turn the request down.
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) Actors()->GetActive(i)->m_state = SPAWN_DIED;
    EnemySpawnRecord request = Request(kPlain, 5, 0);
    // Copied out first because the request itself is handed to Appear, and the name is needed for
    // the checks afterwards.
    const std::string name = request.m_name;
    m_ctrl->Appear(request, -1);
    EXPECT_EQ(m_manager->CountActors(CHash(name.c_str())), 0);
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) EXPECT_STRNE(Actors()->GetActive(i)->m_name, name.c_str()) << i;
    // A slot set free takes the next one, actor and record.
    Actors()->GetActive(7)->Clear();
    EnemySpawnRecord again = Request(kPlain, 5, 0);
    m_ctrl->Appear(again, -1);
    EXPECT_EQ(m_manager->CountActors(CHash(name.c_str())), 1);
    EXPECT_STREQ(Actors()->GetActive(7)->m_name, name.c_str());
    // Only slot 7 has an actor behind it. The other records were merely marked by hand and are
    // freed again.
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i)
        if (i != 7) Actors()->GetActive(i)->Clear();
}

// A group gets as many actors as it gets active slots: the members past the
// last free slot are dropped before any actor is made for them.
TEST_F(EnemyControl, AGroupMakesActorsOnlyForTheMembersThatGetASlot) {
    Start();
    // Free slots against members asked for: none for 3, too few with 2 for 4, and exactly enough
    // with 3 for 3. The number placed is the smaller of the two: 0, 2 and 3.
    const struct {
        int32_t m_free;
        int32_t m_count;
    } cases[] = {{0, 3}, {2, 4}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_free);
        for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) Actors()->GetActive(i)->m_state = SPAWN_DIED;
        // Frees slots 40, 50 and 60 as needed, so the free slots are not next to each other. With
        // 2 free and 4 asked for, member 0 must land in slot 40 and member 1 in slot 50.
        for (int32_t i = 0; i < c.m_free; ++i) Actors()->GetActive(40 + 10 * i)->Clear();
        m_ctrl->AppearGroup(kPlain, "enemy1", c.m_count);
        const int32_t placed = c.m_free < c.m_count ? c.m_free : c.m_count;
        EXPECT_EQ(m_manager->CountActors(CHash("enemy1")), placed);
        for (int32_t i = 0; i < placed; ++i) {
            const EnemySpawnRecord& member = *Actors()->GetActive(40 + 10 * i);
            EXPECT_STREQ(member.m_name, "enemy1") << i;
            EXPECT_EQ(member.m_actorIndex, i);
            TActor* actor = ActorOf(member, i);
            ASSERT_NE(actor, nullptr) << i;
            void* record = nullptr;
            // Compares addresses: the actor must point to the very record in the active table,
            // since a copy would miss later changes of state.
            ASSERT_TRUE(actor->GetSpawnRecord(&record));
            EXPECT_EQ(record, &member) << i;
        }
        // The actors are sent away while their records still name them, and only then are the
        // records cleared. After two frames none may be left, or the next case would count them as
        // its own.
        m_ctrl->DisappearActive();
        for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) Actors()->GetActive(i)->Clear();
        Frame();
        Frame();
        ASSERT_EQ(m_manager->CountActors(CHash("enemy1")), 0);
    }
}

TEST_F(EnemyControl, AdmissionTakesTheWaitingSlotsInSlotOrderNotArrival) {
    Start();
    for (int32_t n : {0, 1, 2}) {
        EnemySpawnRecord request = Request(kPlain, 3, n);
        m_ctrl->Queue(request);
    }
    Frame();
    EXPECT_EQ(Actors()->GetActive(0)->m_number, 0);
    // Admitting number 0 freed waiting slot 0, and number 3 takes it. The search for the next one
    // starts from slot 0 again, so the order of entry is 0, 3, 1, with number 2 still waiting.
    EnemySpawnRecord later = Request(kPlain, 3, 3);
    m_ctrl->Queue(later);
    EXPECT_EQ(Actors()->GetWaiting(0)->m_number, 3) << "the freed first slot";
    Frame();
    EXPECT_EQ(Actors()->GetActive(1)->m_number, 3) << "the latest, from slot 0, before the earlier ones";
    Frame();
    EXPECT_EQ(Actors()->GetActive(2)->m_number, 1);
}

TEST_F(EnemyControl, TheRunKeepsTheFirstScaledEnemysDifficultyRates) {
    Start();
    EnemySpawnRecord plain = Request(kPlain, 4, 0);
    EnemySpawnRecord strong = Request(kStrong, 4, 1);
    // The plain one has to appear first: its rate of 1 is then kept and also applied to the strong
    // one.
    m_ctrl->Appear(plain, 0);
    m_ctrl->Appear(strong, 1);
    // 0.65 x (6 x 100) at rate 1 for both, although the second's own rate is 2.
    EXPECT_EQ(Actors()->GetActive(0)->m_maxHp, 390.0f);
    EXPECT_EQ(Actors()->GetActive(1)->m_maxHp, 390.0f);
    EXPECT_EQ(Actors()->GetActive(1)->m_hp, 390.0f);
    // The scale is a random value between 0.9 and 1.1, so the test checks the range and then that
    // the actor received exactly the number stored in the record.
    const float scale = Actors()->GetActive(0)->m_pieceScale;
    EXPECT_GE(scale, 0.9f);
    EXPECT_LE(scale, 1.1f);
    EXPECT_EQ(ActorOf(*Actors()->GetActive(0))->GetScale()[1], scale);

    // The record's flag 0x1000 chooses the model's look.
    EXPECT_FALSE(CharaOf(*Actors()->GetActive(0))->IsAlternateLook());
    EXPECT_TRUE(CharaOf(*Actors()->GetActive(1))->IsAlternateLook());

    ForgetEnemyDifficultyRates();  // a new run: the strong one comes first
    EnemySpawnRecord again = Request(kStrong, 4, 2);
    m_ctrl->Appear(again, 2);
    // The same formula with the strong enemy's own rate: 0.65 x 600 x 2 = 780.
    EXPECT_EQ(Actors()->GetActive(2)->m_maxHp, 780.0f);
}

TEST_F(EnemyControl, ADefeatDropsAndCountsOutOfPracticeAndOnlyCountsInIt) {
    Start();
    std::filesystem::create_directories(KZR_ENEMY_OUT_DIR);
    std::ofstream trace(std::string(KZR_ENEMY_OUT_DIR) + "/enemy_defeats.txt");
    // Writes one line for each defeat to the trace. Nothing here reads it back, so the checks do
    // not depend on it.
    auto report = [&](const char* what, const EnemySpawnRecord& record) {
        const ScoreBarrierRecord& counts = m_score->GetBlock().m_current;
        trace << what << " " << record.m_name << " state " << record.m_state << " items " << Items() << " kills "
              << counts.m_kills << " boss kills " << counts.m_bossKills << "\n";
    };
    EnemySpawnRecord request = Request(kDropper, 5, 0, 300.0f);
    m_ctrl->Appear(request, 0);
    // A reference into the active table, because the state after the defeat is written there and
    // not to the request.
    const EnemySpawnRecord& dropper = *Actors()->GetActive(0);
    Defeat(dropper);
    report("defeated", dropper);
    EXPECT_EQ(dropper.m_state, SPAWN_DIED);
    ASSERT_EQ(Items(), 1);
    EXPECT_EQ(m_items->GetItem(0)->GetKind(), 3) << "its 100 percent pair";
    EXPECT_EQ(m_items->GetItem(0)->GetPosition()[0], 300.0f) << "where its actor stands";
    EXPECT_EQ(m_score->GetBlock().m_current.m_kills, 1);

    EnemySpawnRecord boss = Request(kBoss, 5, 1);
    m_ctrl->Appear(boss, 1);
    EXPECT_EQ(Actors()->GetActive(1)->m_bossMark, 1) << "a boss by its catalogue row";
    EXPECT_EQ(GetHudBossRecord(0), Actors()->GetActive(1)) << "on the display's boss list";
    Defeat(*Actors()->GetActive(1));
    report("defeated", *Actors()->GetActive(1));
    // A boss has its own counter: boss kills go to 1 while the ordinary kills stay at the
    // dropper's 1.
    EXPECT_EQ(m_score->GetBlock().m_current.m_bossKills, 1);
    EXPECT_EQ(m_score->GetBlock().m_current.m_kills, 1);
    EXPECT_EQ(Items(), 2) << "the boss's orb chance is 100 percent";

    // The same dropper with the same 100 percent pair, so practice mode is the only difference
    // that can hold back its item.
    CGameControl::SetPracticeMode(true);
    EnemySpawnRecord practice = Request(kDropper, 5, 2);
    m_ctrl->Appear(practice, 2);
    Defeat(*Actors()->GetActive(2));
    report("defeated in practice", *Actors()->GetActive(2));
    EXPECT_EQ(Items(), 2) << "no drop in practice";
    EXPECT_EQ(m_score->GetBlock().m_current.m_kills, 2) << "counted all the same";

    // The active table alone decides: all defeated, none gone until they leave.
    EXPECT_TRUE(Actors()->IsAllDefeated());
    EXPECT_FALSE(Actors()->IsAllGone());
    // OnRemoved stands in for the three actors leaving. The slots then count as gone at once, but
    // are only set free in the frame that follows.
    for (int32_t slot : {0, 1, 2}) Actors()->GetActive(slot)->OnRemoved();
    EXPECT_TRUE(Actors()->IsAllGone());
    Frame();
    EXPECT_EQ(Actors()->GetActive(0)->m_state, SPAWN_FREE) << "removed slots are cleared by the next update";
}

TEST_F(EnemyControl, GroupQueriesReadAliveRecordsOfBothTables) {
    Start();
    EnemySpawnRecord a = Request(kPlain, 21, 0);
    EnemySpawnRecord b = Request(kStrong, 22, 0);
    EnemySpawnRecord waiting = Request(kPlain, 23, 0);
    m_ctrl->Appear(a, 0);
    m_ctrl->Appear(b, 1);
    // Put straight into the waiting table. A request already carries SPAWN_ALIVE while it waits,
    // which is why its group is collected along with those of the active enemies.
    Actors()->AddWaiting(waiting);
    int32_t groups[ENEMY_GROUP_LIST];
    // -1 marks an empty cell. With 22 placed in cell 3 beforehand, group 21 goes to cell 0, 22 is
    // skipped as already listed, and 23 takes the next empty cell, 1.
    for (int32_t& g : groups) g = -1;
    groups[3] = 22;
    m_ctrl->CollectAliveGroups(groups);
    EXPECT_EQ(groups[0], 21);
    EXPECT_EQ(groups[1], 23) << "22 was listed already";
    EXPECT_EQ(groups[3], 22);
    EXPECT_FALSE(m_ctrl->IsGroupGone(21, kPlain));
    EXPECT_TRUE(m_ctrl->IsGroupGone(21, kStrong)) << "group and id both";
    // Only the request is made here. The frames after it give the actor time to leave before it is
    // looked up.
    m_ctrl->DisappearGroup(21);
    Frame();
    Frame();
    EXPECT_EQ(ActorOf(*Actors()->GetActive(0)), nullptr) << "its actor left";
}

TEST_F(EnemyControl, EveryActorOfANameDisappearsAndTheDefeatedOnesGo) {
    Start();
    m_ctrl->AppearGroup(kPlain, "enemy1", 3);
    EnemySpawnRecord single = Request(kPlain, 24, 0);
    m_ctrl->Appear(single, 10);
    ASSERT_EQ(m_manager->CountActors(CHash("enemy1")), 3);
    // Only slot 10 is defeated, so DisappearDefeated has one record to act on among four. The
    // actor can no longer be found right after the call, with no frame run.
    Defeat(*Actors()->GetActive(10));
    Actors()->DisappearDefeated();
    EXPECT_EQ(ActorOf(*Actors()->GetActive(10)), nullptr) << "the defeated one went";
    EXPECT_EQ(m_manager->CountActors(CHash("enemy1")), 3) << "the living stay";
    m_ctrl->DisappearActive();
    EXPECT_EQ(m_manager->CountActors(CHash("enemy1")), 0) << "all three actors sharing the name";
}

TEST_F(EnemyControl, QuickTimeCandidatesArePromptedWithinTheRadiusAndNotWhilePaused) {
    EnemySpawnRecord& boss = Boss(250.0f);
    ASSERT_EQ(boss.m_bossMark, 1);
    // The list of point ids this boss still has, with -1 for an unused cell. The sample boss
    // starts with the points 0 and 1.
    EXPECT_EQ(boss.m_qtkPoints[0], 0);
    EXPECT_EQ(boss.m_qtkPoints[1], 1);
    EXPECT_EQ(boss.m_qtkPoints[2], -1);
    TActorCtrlAI* ai = AiOf(boss);
    ASSERT_NE(ai, nullptr);
    // The boss is within reach here, so only the event that has not been set yet can hold the
    // prompt back.
    EXPECT_EQ(Actors()->CheckQtk(), vor::TASK_RUNNING);
    EXPECT_TRUE(m_hud.m_qtk.empty()) << "not ready: no prompt";

    ai->SetEvent(1, 1);  // the phase interrupt waits: a stage's kill may be offered
    m_hud.m_qtk.clear();
    EXPECT_EQ(Actors()->CheckQtk(), vor::TASK_RUNNING);
    ASSERT_EQ(m_hud.m_qtk.size(), 3u) << "prompted";

    struct Case {
        const char* m_why;
        float m_distance;
        int32_t m_pause;
        uint8_t m_partyReady;
        bool m_prompt;
    };
    // 299 and 301 stand on either side of a radius of 300. The last two cases use 100, well inside
    // it, so that only the pause or the party slot can be the reason for no prompt.
    const Case cases[] = {{"within the radius", 299.0f, 0, 1, true},
                          {"beyond the radius", 301.0f, 0, 1, false},
                          {"paused for actors", 100.0f, PAUSE_FULL, 1, false},
                          {"the party slot not ready", 100.0f, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_why);
        m_player->SetPosition(0.0f, 0.0f, c.m_distance);
        CGameControl::SetPauseFlags(c.m_pause);
        CPlayerStatusRef(CGameControl::GetPlayerStatus()).SetQtkReady(c.m_partyReady);
        m_hud.m_qtk.clear();
        EXPECT_EQ(Actors()->CheckQtk(), vor::TASK_RUNNING);
        EXPECT_EQ(!m_hud.m_qtk.empty(), c.m_prompt);
    }
    // The last case left the party slot not ready, which would block the prompts expected below.
    CGameControl::SetPauseFlags(0);
    CPlayerStatusRef(CGameControl::GetPlayerStatus()).SetQtkReady(1);

    // One button alone prompts every frame and never starts the kill.
    m_player->SetPosition(0.0f, 0.0f, 100.0f);
    m_pad.m_held = 0x1;
    for (int32_t i = 0; i < 3; ++i) {
        m_hud.m_qtk.clear();
        EXPECT_EQ(Actors()->CheckQtk(), vor::TASK_RUNNING);
        EXPECT_FALSE(m_hud.m_qtk.empty());
    }
    EXPECT_EQ(Actors()->GetFirstChild(), nullptr) << "no script";
}

TEST_F(EnemyControl, BothButtonsStartTheNearestKillAndItsScriptsOutcomeEndsIt) {
    EnemySpawnRecord& boss = Boss(120.0f);
    TActorCtrlAI* ai = AiOf(boss);
    ASSERT_NE(ai, nullptr);
    // Both points and the HD point lie at the body: the first point wins the tie.
    ai->SetEvent(1, 1);
    // Makes the HD kill a candidate too, so the choice is between three candidates at the same
    // distance.
    ai->SetEvent(4, 1);
    m_pad.m_held = 0x1 | 0x2;
    // TASK_WAITING means a kill has started: the script now hangs under the control as a child.
    // The test calls the check directly, so it also has to put the returned state into the task
    // itself.
    EXPECT_EQ(Actors()->CheckQtk(), vor::TASK_WAITING);
    EXPECT_EQ(Actors()->GetQtkKind(), QTK_KIND_POINT);
    EXPECT_EQ(Actors()->GetQtkPointId(), 0);
    EXPECT_EQ(CGameControl::GetQtkTarget(), ActorOf(boss));
    ASSERT_NE(dynamic_cast<TAvsRun*>(Actors()->GetFirstChild()), nullptr) << "the kill's script";
    // Released so that a check in a later frame does not start a second kill.
    m_pad.m_held = 0;

    // The task waits (nobody is admitted) until the script ends with 1.
    Actors()->SetState(vor::TASK_WAITING);
    // A probe: far below the limit this request would be admitted in the next running frame, so
    // finding it still in waiting slot 0 shows that the control did not run its normal step.
    EnemySpawnRecord queued = Request(kPlain, 9, 1);
    m_ctrl->Queue(queued);
    int32_t frames = 0;
    // The cap of 200 frames turns a kill that never ends into a failed expectation instead of an
    // endless loop. The loop stops in the very frame the state changes, before anyone can be
    // admitted.
    while (Actors()->GetState() == vor::TASK_WAITING && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_GT(frames, 2) << "the script waits before it reports";
    EXPECT_EQ(Actors()->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(Actors()->GetWaiting(0)->m_state, SPAWN_ALIVE) << "nothing admitted while the kill ran";
    EXPECT_EQ(VariableHandle("$qtk_result").Get(), 0);
    EXPECT_EQ(Actors()->GetQtkPointId(), 0);
    // The points were 0, 1, -1, -1. Using point 0 moves the rest forward, which leaves 1 in the
    // first cell and -1 after it.
    EXPECT_EQ(boss.m_qtkPoints[0], 1) << "the point used is gone";
    EXPECT_EQ(boss.m_qtkPoints[1], -1);
}

TEST_F(EnemyControl, ABossGoneBeforeItsKillsScriptEndsIsNotTold) {
    EnemySpawnRecord& boss = Boss(120.0f);
    TActorCtrlAI* ai = AiOf(boss);
    ASSERT_NE(ai, nullptr);
    ai->SetEvent(1, 1);
    m_pad.m_held = 0x1 | 0x2;
    ASSERT_EQ(Actors()->CheckQtk(), vor::TASK_WAITING);
    m_pad.m_held = 0;
    Actors()->SetState(vor::TASK_WAITING);
    // The boss leaves while the script is still running. The script goes on to report 1, and the
    // control must find out that there is no boss left to take it.
    m_ctrl->DisappearActive();
    int32_t frames = 0;
    while (Actors()->GetState() == vor::TASK_WAITING && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Actors()->GetState(), vor::TASK_RUNNING) << "the kill ends all the same";
    EXPECT_EQ(VariableHandle("$qtk_result").Get(), 0);
    // With the boss still there, the same outcome would have put point 1 in this cell.
    EXPECT_EQ(boss.m_qtkPoints[0], 0) << "no point taken from a boss that is gone";
}

TEST_F(EnemyControl, AnOutcomeOfZeroIsTheHdKill) {
    EnemySpawnRecord& boss = Boss(80.0f);
    TActorCtrlAI* ai = AiOf(boss);
    ASSERT_NE(ai, nullptr);
    ai->SetEvent(4, 1);  // the last phase: only the HD kill
    // Read before the kill so that the reward can be measured as a difference. The later check
    // asks for at least 50 more.
    const float points = CGameControl::GetPoints();
    m_pad.m_held = 0x1 | 0x2;
    ASSERT_EQ(Actors()->CheckQtk(), vor::TASK_WAITING);
    m_pad.m_held = 0;
    EXPECT_EQ(Actors()->GetQtkKind(), QTK_KIND_HD);
    Actors()->SetState(vor::TASK_WAITING);
    int32_t frames = 0;
    while (Actors()->GetState() == vor::TASK_WAITING && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Actors()->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(boss.m_state, SPAWN_DIED) << "killed";
    EXPECT_GE(CGameControl::GetPoints(), points + 50.0f);
    EXPECT_EQ(m_score->GetBlock().m_current.m_bossKills, 1);
}

TEST(EnemyQtkPoints, RemovingAPointMovesTheLaterOnesForward) {
    struct Case {
        int32_t m_points[4];
        int32_t m_id;
        int32_t m_after[4];
    };
    // Ids after the removed one are copied one cell forward and the last cell keeps its value, so
    // taking 0 from 0, 1, 2, 3 gives 1, 2, 3, 3. An id that is not in the list, such as 5, changes
    // nothing.
    const Case cases[] = {
        {{0, 1, 2, 3}, 0, {1, 2, 3, 3}},    {{0, 1, 2, 3}, 2, {0, 1, 3, 3}},
        {{0, 1, -1, -1}, 1, {0, -1, -1, -1}}, {{0, 1, 2, 3}, 3, {0, 1, 2, 3}},  // the last cell stays
        {{0, 1, -1, -1}, 5, {0, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        // RemoveQtkPoint edits the array in place, so it gets a copy and the constant case stays
        // as it was for comparison.
        int32_t points[4] = {c.m_points[0], c.m_points[1], c.m_points[2], c.m_points[3]};
        TEnemyActorCtrl::RemoveQtkPoint(points, c.m_id);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(points[i], c.m_after[i]) << c.m_id << " cell " << i;
    }
}

TEST(EnemyQtkStagePoints, TheNearestSetPointWinsALaterOneOnATie) {
    TEnemyActorCtrl ctrl(nullptr);
    TActor actor;
    actor.SetPosition(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ctrl.GetNearestQtkStagePoint(&actor).m_set, 0) << "none set: all zero";
    QtkStagePoint far;
    far.m_set = 1;
    far.m_x = 500.0f;
    // A copy of the first point mirrored to x = -500, so both are exactly 500 from the actor. The
    // rotation of 1.5 lets the test see that the whole record of the later point came back, not
    // just its position.
    QtkStagePoint tie = far;
    tie.m_x = -500.0f;
    tie.m_rotation = 1.5f;
    QtkStagePoint away = far;
    // Farther than the limit of 100000, so this point must not be chosen even when it is the only
    // one left.
    away.m_x = 200000.0f;
    ctrl.SetQtkStagePoint(far, 0);
    ctrl.SetQtkStagePoint(tie, 1);
    ctrl.SetQtkStagePoint(away, 2);
    const QtkStagePoint nearest = ctrl.GetNearestQtkStagePoint(&actor);
    EXPECT_EQ(nearest.m_x, -500.0f);
    EXPECT_EQ(nearest.m_rotation, 1.5f);
    // Storing a default point unsets that index. With 0 and 1 gone only the one at 200000 remains,
    // and the answer is again the empty point.
    ctrl.SetQtkStagePoint(QtkStagePoint{}, 0);
    ctrl.SetQtkStagePoint(QtkStagePoint{}, 1);
    EXPECT_EQ(ctrl.GetNearestQtkStagePoint(&actor).m_set, 0) << "beyond 100000";
}

TEST(EnemyFacade, TheCurrentControlAndTheMotionReload) {
    // Without a current control the free operations do nothing.
    TEnemyCtrl::SetCurrent(nullptr);
    TEnemyCtrl::ActiveEnemyHide();
    TEnemyCtrl::ActiveAllMotRemove();
    TEnemyCtrl::RestartAssetLoad();
    ShowCurrentActive();
    DisappearCurrentActive();
    DisappearCurrentDefeated();
    testsupport::EventRecorder root;
    // With no current control the reload task has nothing to load. Within two frames it must send
    // its code, 42, to the parent exactly once and remove itself.
    root.AddChild(new TEnemyReLoadMot(42));
    root.RunRoot(kEnemyFrame);
    root.RunRoot(kEnemyFrame);
    EXPECT_EQ(root.m_events, (std::vector<vor::TaskEventCode>{42})) << "nothing to wait for";
    EXPECT_EQ(root.GetFirstChild(), nullptr);

    auto* current = new TEnemyCtrl(2, true);
    EXPECT_EQ(TEnemyCtrl::GetCurrent(), current);
    // Made with false, this one never becomes current, so deleting it must not reset the pointer
    // that belongs to the other control.
    auto* other = new TEnemyCtrl(1, false);
    delete other;
    EXPECT_EQ(TEnemyCtrl::GetCurrent(), current) << "a control that is not current leaves the pointer";
    // A full waiting table drops the request but the id's flag is set.
    for (int32_t i = 0; i < ENEMY_WAITING_SLOTS; ++i) {
        // Fills each waiting slot. No frame is run, so nothing is admitted and no slot opens up.
        EnemySpawnRecord request = EnemySpawnRecord::ForGroupMember("w", 1, i);
        current->Queue(request);
    }
    // Uses an id that none of the earlier requests had, so its event flag can only come from this
    // Queue call.
    EnemySpawnRecord dropped = EnemySpawnRecord::ForGroupMember("w", 77, 0);
    current->Queue(dropped);
    EXPECT_TRUE(IsEventFlag(77));
    // Deleting the current control resets the pointer, so later callers get null and not a control
    // that no longer exists.
    delete current;
    EXPECT_EQ(TEnemyCtrl::GetCurrent(), nullptr);
}

}  // namespace
