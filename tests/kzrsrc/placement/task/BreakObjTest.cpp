// The breakables of a placement: one slot per kind its records use, the
// loading (two frames a slot, the packages through the shared cache), break
// reports kept in the placement state, so that they are saved with it; and
// the objects on a stage: shared packages, pieces flying off under impulses,
// rewards once per difficulty, kind 25, resumed placements, hits while in
// pieces and a package that does not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../actor/collision/CollisionTestSupport.h"
#include "../../actor/HitArena.h"
#include "ActionDataCompiler.h"
#include "ActorPackageWriter.h"
#include "AttackHit.h"
#include "BreakObjCtrl.h"
#include "BreakTarget.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "PackageWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "PlacementWriter.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

namespace {

// Follows breakable objects from placement records to scattered pieces. A TBreakObjCtrl collects
// the kinds its records use into slots, loads one package per slot, posts a done code to its
// parent and creates a TBreakObj for each record whose kind has a package. Breaking an object
// swaps its intact actor for pieces, drops a reward through the item control and reports the
// object's id to the control, which notes it in the PlacementState. The first two tests run the
// control alone; the fixture adds a stage, package files, a file-name table and the shared cache,
// which must exist before the control starts.
CPlacementData BreakablePlacement() {
    placementtools::PlacementSource source;
    std::string error;
    // Kind 7 appears twice to test that it takes one slot, and 45 and 46 lie on either side of the
    // upper limit.
    EXPECT_TRUE(placementtools::ParsePlacementText("event type=700\n"
                                                   "event type=7 pos=10,0,0 id=1\n"
                                                   "event type=45 pos=20,0,0 id=2\n"
                                                   "event type=7 pos=30,0,0 id=3\n"
                                                   "event type=46 pos=40,0,0 id=4\n"
                                                   "event type=1 pos=50,0,0 id=5\n",
                                                   &source, &error))
        << error;
    const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
    CPlacementData data;
    EXPECT_TRUE(data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "breakables"));
    return data;
}

TEST(BreakObjects, KindsShareSlotsAndTheLoadingTakesTwoFramesASlot) {
    const CPlacementData data = BreakablePlacement();
    // The control is given pointers to data and state, so both are declared before the root and
    // outlive the tree deleted at the end.
    PlacementState state;
    auto* root = new testsupport::EventRecorder;
    // The last argument is the code posted to the parent once loading is over; the root records it
    // in m_events.
    auto* breakables = static_cast<TBreakObjCtrl*>(root->AddChild(new TBreakObjCtrl(&data, &state, 2)));
    // Kinds 1 to 45 in record order, each once; 46 and 700 are no breakables.
    const int32_t kinds[] = {7, 45, 1, 0};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(breakables->GetSlot(i).m_kind, kinds[i]) << i;
        // A package slot of -1 means the kind has no package; kind 0 marks a slot that no record
        // uses.
        EXPECT_EQ(breakables->GetSlot(i).m_packageSlot, -1);
    }
    EXPECT_STREQ(breakables->GetSlot(0).m_name, "break_obj_007");
    EXPECT_STREQ(breakables->GetSlot(1).m_name, "break_obj_045");
    EXPECT_STREQ(breakables->GetSlot(3).m_name, "");
    // No kind has a file-name entry here, so none has a package.
    for (int32_t frame = 0; frame < 2 * TBreakObjCtrl::ASSET_SLOTS; ++frame) {
        EXPECT_TRUE(root->m_events.empty()) << frame;
        root->RunRoot(1.0f / 60.0f);
    }
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{2}));
    EXPECT_EQ(breakables->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(breakables->GetFirstChild(), nullptr) << "no objects without packages";
    // Hiding must also work while the control has no children.
    breakables->SetVisible(false);
    delete root;
}

TEST(BreakObjects, BreakReportsAreKeptInTheStateButAFailureIsNone) {
    const CPlacementData data = BreakablePlacement();
    PlacementState state;
    auto* root = new testsupport::EventRecorder;
    auto* breakables = root->AddChild(new TBreakObjCtrl(&data, &state, 2));
    // The reports are posted once loading is done, when the control is in its running state.
    ASSERT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
    const struct {
        vor::TaskEventCode m_code;
        // A report is 0xF000 combined with the object's id, so 0xF000 | 3 marks object 3. The
        // failure code -1 has those bits set as well, so testing the bits alone would take it for
        // a report; 5 has none of them.
        int32_t m_brokenId;  // -1: nothing kept
    } cases[] = {{0xF000 | 3, 3}, {0xF000 | 40, 40}, {-1, -1}, {5, -1}};
    for (const auto& c : cases) {
        // Ids from earlier cases stay in the state, so the list is compared with its content just
        // before the post and not with an empty one.
        PlacementState before = state;
        breakables->PostEvent(c.m_code);
        root->RunRoot(1.0f / 60.0f);
        if (c.m_brokenId >= 0) EXPECT_TRUE(state.IsBroken(c.m_brokenId)) << c.m_code;
        else
            EXPECT_EQ(std::memcmp(state.m_brokenObjects, before.m_brokenObjects, sizeof state.m_brokenObjects), 0)
                << c.m_code;
    }
    EXPECT_EQ(breakables->GetState(), vor::TASK_RUNNING);
    delete root;
}

// --- objects on a stage ---------------------------------------------------------

constexpr float kBreakFrame = 1.0f / 60.0f;
// Start looks for this code in the root's event list, where other tasks post codes of their own.
constexpr vor::TaskEventCode kBreakablesDone = 5;

// Kind 7 breaks into three loose pieces, kind 9 into one; kind 12 has a
// file-name row but no package file. A floor at 0 takes the pieces.
class BreakablesOnStage : public collisiontest::CollisionTest {
protected:
    // Order matters here: the working directory is changed before the packages are written,
    // because the file-name rows hold relative paths, and the table and cache are ready before a
    // test creates the control.
    void SetUp() override {
        collisiontest::CollisionTest::SetUp();
        testsupport::StartClusterLoading();
        LoadStage({{kzrtools::StageFloor(-3000, -3000, 3000, 3000, 0), COLL_ATTR_GROUND | collisiontest::kEveryone}});
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories("break");
        // The argument is the number of pieces: three for kind 7, one for kind 9, which makes the
        // latter a single-piece object.
        ASSERT_TRUE(zodivtools::WriteBytes("break/b07.cat", WriteActorPackage(MakeSampleBreakable(3), false)));
        ASSERT_TRUE(zodivtools::WriteBytes("break/b09.cat", WriteActorPackage(MakeSampleBreakable(1), false)));
        FnameTable::Clear();
        zodivtools::FnameWriter names;
        names.add("BREAK_OBJ", "break_obj_007", "CAT", "break/b07.cat");
        names.add("BREAK_OBJ", "break_obj_009", "CAT", "break/b09.cat");
        // An empty path gives kind 12 a row without a file, which is a different case from a path
        // whose file is gone.
        names.add("BREAK_OBJ", "break_obj_012", "CAT", "");
        const std::vector<uint8_t> bytes = names.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "break.fnm"), 0);
        CreateSharedPackageCache(16);
        // Reward marks live in this global block, so it is copied whole for TearDown before the
        // marks are cleared. Marks left by other play could hold back the drop that the reward
        // test expects.
        m_savedBlock = std::make_unique<PlacementStateBlock>(*GetPlacementState(0));
        std::memset(GetPlacementState(0)->m_rewardMarks, 0, sizeof GetPlacementState(0)->m_rewardMarks);
        // A fixed seed makes the random draws the same on each run.
        platform::win32::srand(43);

        // Two of kind 7 (ids 1 and 2), one of kind 9 (id 3), one of kind 12
        // (id 4). Rewards: id 1 once per difficulty, kind 3; id 2 a random
        // kind; id 3 kind 17 with no amount written.
        placementtools::PlacementSource source;
        std::string error;
        // In these records p5 is the reward's kind, and p4=3 on the first makes its reward a once
        // per difficulty one.
        ASSERT_TRUE(placementtools::ParsePlacementText("event type=7 pos=100,0,0 rot=0.5 id=1 p4=3 p5=3\n"
                                                       "event type=7 pos=-300,0,200 id=2 p5=25\n"
                                                       "event type=9 pos=0,0,400 id=3 p5=17\n"
                                                       "event type=12 pos=0,0,-400 id=4 p5=2\n",
                                                       &source, &error))
            << error;
        const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
        ASSERT_TRUE(m_data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "breakables"));
        m_state.Reset();
        // The name is part of the reward mark: its hash is stored beside the object's id, so plays
        // under the same name share their marks.
        std::snprintf(m_state.m_name, sizeof m_state.m_name, "%s", "stage_breakables");
        m_state.m_difficulty = 2;
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        m_items = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl));
    }
    // The tree goes first, because a control gives its packages back to the shared cache when it
    // ends and needs the cache still there. The working directory is left before m_dir is
    // destroyed.
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        DestroySharedPackageCache();
        FnameTable::Free();
        *GetPlacementState(0) = *m_savedBlock;
        CGameControl::SetPracticeMode(false);
        std::filesystem::current_path(m_previous);
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        collisiontest::CollisionTest::TearDown();
    }

    // Tasks run before the stage's Step. Loops that call RunRoot directly advance the tasks
    // without that Step.
    void Frame() {
        m_root->RunRoot(kBreakFrame);
        Step();
    }
    // The control loaded and its objects shown.
    TBreakObjCtrl* Start() {
        // Codes from an earlier control would end the wait at once, so the list is emptied before
        // the new one is added.
        m_root->m_events.clear();
        auto* breakables = static_cast<TBreakObjCtrl*>(m_root->AddChild(new TBreakObjCtrl(&m_data, &m_state, kBreakablesDone)));
        // The item control reports its own loading to the same parent.
        const auto done = [&] {
            return std::find(m_root->m_events.begin(), m_root->m_events.end(), kBreakablesDone) != m_root->m_events.end();
        };
        const int32_t frames = testsupport::RunFramesUntil(m_root, done);
        // Loading can't be quicker than two frames a slot, even though just three kinds are in
        // use.
        EXPECT_GE(frames, 2 * TBreakObjCtrl::ASSET_SLOTS);
        // The done code must come once; a repeated one would tell the parent twice that loading
        // had ended.
        EXPECT_EQ(std::count(m_root->m_events.begin(), m_root->m_events.end(), kBreakablesDone), 1);
        // Two more frames let the new objects bring up their actors before a test looks at them.
        Frame();
        Frame();
        return breakables;
    }
    // The task id is checked before the cast, since static_cast itself does not verify that a
    // child is a TBreakObj.
    std::vector<TBreakObj*> Objects(TBreakObjCtrl* breakables) const {
        std::vector<TBreakObj*> out;
        for (vor::Task* child = breakables->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetId() == TBreakObj::TASK_ID) out.push_back(static_cast<TBreakObj*>(child));
        return out;
    }
    // Returns null when the record got no object or the object has since gone; the four-second
    // test waits for exactly that.
    TBreakObj* Object(TBreakObjCtrl* breakables, int32_t id) const {
        for (TBreakObj* object : Objects(breakables))
            if (object->GetObjectId() == id) return object;
        return nullptr;
    }
    TActor* Actor(const char* name) const { return m_manager->FindActor(CHash(name), 0); }
    // Items come in slot order, not in order of dropping. The tests that read Drops()[1] as the
    // second drop rely on the slots filling from the front.
    std::vector<const TItem*> Drops() const {
        std::vector<const TItem*> out;
        for (int32_t i = 0; i < ITEM_SLOT_COUNT; ++i)
            if (const TItem* item = m_items->GetItem(i)) out.push_back(item);
        return out;
    }
    // Calls Break directly, without the hit pass. The blow lands at height 50 and points along +x,
    // whichever side the point lies on.
    void BreakAt(TBreakObj* object, float x, float z) {
        const float at[3] = {x, 50.0f, z}, along[3] = {1.0f, 0.0f, 0.0f};
        object->Break(at, along);
    }

    std::vector<int32_t> m_variables;
    CGameControl m_control;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<PlacementStateBlock> m_savedBlock;
    // The control holds pointers to m_data and m_state; as members they outlive the tree, which
    // TearDown deletes.
    CPlacementData m_data;
    PlacementState m_state;
    testsupport::EventRecorder* m_root = nullptr;
    // Owned by m_root, as is m_items. Deleting the root's children leaves both pointers dangling
    // until they are set again.
    TAcrManager* m_manager = nullptr;
    TItemCtrl* m_items = nullptr;
};

TEST_F(BreakablesOnStage, KindsShareOnePackageAndEveryRecordBecomesAnIntactObject) {
    TBreakObjCtrl* breakables = Start();
    const BreakAssetSlot& seven = breakables->GetSlot(0);
    const BreakAssetSlot& nine = breakables->GetSlot(1);
    const BreakAssetSlot& twelve = breakables->GetSlot(2);
    EXPECT_EQ(seven.m_kind, 7);
    EXPECT_GE(seven.m_packageSlot, 0);
    EXPECT_EQ(seven.m_pieceCount, 3);
    EXPECT_EQ(seven.m_touchCount, 3);
    // m_single is 1 for a kind with one piece. Such objects behave differently once broken: their
    // piece stays lying instead of going after four seconds.
    EXPECT_EQ(seven.m_single, 0);
    EXPECT_EQ(nine.m_pieceCount, 1);
    EXPECT_EQ(nine.m_single, 1);
    EXPECT_EQ(twelve.m_packageSlot, -1) << "an empty path loads nothing";
    // The cache is searched by the file's base name, without folder or extension.
    EXPECT_EQ(GetSmartCatAsset()->Find("b07"), seven.m_packageSlot) << "one package for both records of kind 7";
    for (const char* asset : {"break_obj_007_obj", "break_obj_007_break_00", "break_obj_007_break_02",
                              "break_obj_009_obj", "break_obj_009_break_00"})
        EXPECT_TRUE(m_manager->HasAsset(CHash(asset))) << asset;
    // Piece assets are numbered from 00, so three pieces end at 02 and there is no 03.
    EXPECT_FALSE(m_manager->HasAsset(CHash("break_obj_007_break_03")));

    ASSERT_EQ(Objects(breakables).size(), 3u) << "kind 12 has no package, so no object";
    for (const char* name : {"break_obj_007_obj_001", "break_obj_007_obj_002", "break_obj_009_obj_003"}) {
        TActor* intact = Actor(name);
        ASSERT_NE(intact, nullptr) << name;
        EXPECT_TRUE(intact->IsShown()) << name;
        // The link from entity to object is how a hit on the actor finds what to break.
        EXPECT_NE(intact->GetEntity()->GetBreakObject(), nullptr) << "hits reach the object";
    }
    const float* at = Actor("break_obj_007_obj_001")->GetPosition();
    EXPECT_FLOAT_EQ(at[0], 100.0f);
    for (TBreakObj* object : Objects(breakables)) EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_INTACT);

    // The control passes the change on to its objects, and the actors are checked after one frame.
    breakables->SetVisible(false);
    Frame();
    EXPECT_FALSE(Actor("break_obj_007_obj_002")->IsShown());
}

TEST_F(BreakablesOnStage, ABreakThrowsThePiecesAndTheyGoAfterFourSeconds) {
    TBreakObjCtrl* breakables = Start();
    TBreakObj* object = Object(breakables, 2);
    ASSERT_NE(object, nullptr);
    // Object 2 stands at x -300 and is struck 50 units to its left, so the pieces should fly
    // towards +x.
    BreakAt(object, -350.0f, 200.0f);
    EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_BROKEN);
    Frame();
    // The report is an event to the control, so the state is checked after a frame has delivered
    // it.
    EXPECT_TRUE(m_state.IsBroken(2)) << "reported to the control, kept in the state";
    for (int32_t i = 0; i < 3; ++i) {
        char name[64];
        // Piece names carry the piece's number first and the object's id last, so two objects of
        // one kind never share an actor name.
        std::snprintf(name, sizeof name, "break_obj_007_break_%02d_002", i);
        ASSERT_NE(Actor(name), nullptr) << name;
        EXPECT_TRUE(Actor(name)->GetEntity()->IsPhysics()) << name;
    }
    EXPECT_NE(Actor("break_obj_007_obj_002"), nullptr) << "the intact model stays one more frame";
    // That makes four frames since the blow: the intact model is gone and the pieces have had
    // their push. Three more bring the object to lying.
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Actor("break_obj_007_obj_002"), nullptr);
    EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_PUSHED);
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_LYING);

    // Hit away from the side it was struck from, the pieces moved along +x.
    Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
    TAcrModel* model = Actor("break_obj_007_break_00_002")->GetEntity()->GetModel();
    ASSERT_TRUE(model->GetRigidBody(&body));
    ASSERT_NE(body, nullptr);
    // The object stood at x -300, so a piece beyond -290 has moved in the direction of the blow.
    EXPECT_GT(Actor("break_obj_007_break_00_002")->GetWorldPosition()[0], -290.0f);

    // Four seconds at 60 frames a second are 240 frames. The wait starts a little after the object
    // began to lie, so the bounds allow 238 to 244.
    const int32_t lying = testsupport::RunFramesUntil(m_root, [&] { return Object(breakables, 2) == nullptr; });
    EXPECT_GE(lying, 4 * 60 - 2);
    EXPECT_LE(lying, 4 * 60 + 4);
    // The object leaves the tree first; its piece actors are given two more frames to follow.
    Frame();
    Frame();
    EXPECT_EQ(Actor("break_obj_007_break_00_002"), nullptr) << "the pieces went with the object";
    EXPECT_NE(Actor("break_obj_007_obj_001"), nullptr) << "the other object of the kind stays";
}

TEST_F(BreakablesOnStage, HitsWhileInPiecesDoNothingAndASinglePieceStays) {
    TBreakObjCtrl* breakables = Start();
    TBreakObj* single = Object(breakables, 3);
    ASSERT_NE(single, nullptr);
    BreakAt(single, 0.0f, 380.0f);
    // The reward is dropped inside Break itself, before a frame has run.
    ASSERT_EQ(Drops().size(), 1u);
    // Eight frames span the broken and pushed states and reach lying, so a further blow is tried
    // in each state.
    for (int32_t frame = 0; frame < 8; ++frame) {
        BreakAt(single, 0.0f, 380.0f);
        Frame();
    }
    EXPECT_EQ(Drops().size(), 1u) << "broken once";
    EXPECT_EQ(single->GetBreakState(), TBreakObj::STATE_LYING);
    EXPECT_TRUE(Actor("break_obj_009_break_00_003")->GetEntity()->IsField()) << "one piece is a field entity";
    // 360 frames are well past the 240 after which an object in several pieces would have gone.
    for (int32_t i = 0; i < 6 * 60; ++i) m_root->RunRoot(kBreakFrame);
    EXPECT_EQ(Object(breakables, 3), single) << "a single piece lies on";
}

TEST_F(BreakablesOnStage, RewardsOncePerDifficultyRandomKindsAndDefaultAmounts) {
    TBreakObjCtrl* breakables = Start();
    BreakAt(Object(breakables, 3), 0.0f, 380.0f);
    ASSERT_EQ(Drops().size(), 1u);
    EXPECT_EQ(Drops()[0]->GetKind(), 17);
    // The record gives no amount, so the default for kinds 16 to 19 applies.
    EXPECT_EQ(Drops()[0]->GetAmount(), 100) << "kinds 16 to 19 without an amount drop 100";
    EXPECT_FLOAT_EQ(Drops()[0]->GetPosition()[2], 400.0f) << "dropped at the object";

    // Kind 25 is a random kind from 1 to 14, drawn from the game's rand().
    platform::win32::srand(7);
    // The remainder runs from 0 to 13, so adding 1 gives kinds 1 to 14. Seeding again with 7 makes
    // the break draw the same number, provided that the kind is the first thing it draws.
    const int32_t expected = platform::win32::rand() % 14 + 1;
    platform::win32::srand(7);
    BreakAt(Object(breakables, 2), -350.0f, 200.0f);
    ASSERT_EQ(Drops().size(), 2u);
    EXPECT_EQ(Drops()[1]->GetKind(), expected);
    // The drawn kind is at most 14, below the range that gets the default of 100, so an unwritten
    // amount stays 0.
    EXPECT_EQ(Drops()[1]->GetAmount(), 0);

    // Once per difficulty: a later play at difficulty index 1 finds its mark.
    BreakAt(Object(breakables, 1), 50.0f, 0.0f);
    EXPECT_EQ(Drops().size(), 3u);
    // This deletes the manager, the items and the control together, so the stored pointers are
    // replaced at once. The reward mark survives, because it lies in the global placement block.
    m_root->DeleteChildren();
    m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    m_items = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl));
    struct Play {
        int32_t difficulty;
        bool mission;
        size_t drops;
    };
    // Difficulty 2 was marked by the break above and drops nothing. Difficulty 4 has its own mark,
    // so it drops once and then no more. The mission at difficulty 2 drops although the mark is
    // there, since missions take no notice of it.
    for (const Play& play : {Play{2, false, 0}, Play{4, false, 1}, Play{4, false, 0}, Play{2, true, 1}}) {
        SCOPED_TRACE(play.difficulty);
        // Reset also forgets which objects were broken; otherwise the next control would leave
        // object 1 out. Name and difficulty have to be written again after it.
        m_state.Reset();
        std::snprintf(m_state.m_name, sizeof m_state.m_name, "%s", "stage_breakables");
        m_state.m_difficulty = play.difficulty;
        VariableHandle("$chapter").Set(play.mission ? 0 : 1);
        VariableHandle("$mission").Set(play.mission ? 3 : 0);
        breakables = Start();
        TBreakObj* marked = Object(breakables, 1);
        ASSERT_NE(marked, nullptr);
        // The item control lives on through the four plays, so each play is judged by the increase
        // and not by the total.
        const size_t before = Drops().size();
        BreakAt(marked, 50.0f, 0.0f);
        EXPECT_EQ(Drops().size() - before, play.drops);
        // The old control must be gone before the next Start, so that its objects and packages do
        // not overlap with the new ones.
        breakables->SetState(vor::TASK_FINISHED);
        Frame();
    }
    // The mark: the placement's name hash and the object's id, in list 1.
    int32_t mark[2];
    // Difficulty 2 uses list 1. An entry is two 32-bit values, and this one is first because SetUp
    // cleared the lists.
    std::memcpy(mark, GetPlacementState(0)->m_rewardMarks[1], sizeof mark);
    EXPECT_EQ(mark[0], static_cast<int32_t>(vor::CalcNameHash("stage_breakables")));
    EXPECT_EQ(mark[1], 1);
}

TEST_F(BreakablesOnStage, AResumedPlacementLeavesBrokenObjectsOut) {
    // The ids are added before Start because the control reads them when it creates its objects at
    // the end of loading.
    m_state.AddBrokenObject(1);
    m_state.AddBrokenObject(3);
    TBreakObjCtrl* breakables = Start();
    // Objects 1 and 3 are marked broken and object 4 has no package, which leaves object 2.
    ASSERT_EQ(Objects(breakables).size(), 1u);
    EXPECT_EQ(Objects(breakables)[0]->GetObjectId(), 2);
    EXPECT_EQ(Actor("break_obj_007_obj_001"), nullptr);
    // Passing true ignores the broken marks. Objects 1, 2 and 3 are created beside the object 2
    // already there, which makes four; kind 12 still gets none.
    breakables->CreateObjects(true);
    EXPECT_EQ(Objects(breakables).size(), 4u) << "all: every record again";
}

TEST_F(BreakablesOnStage, APackageOthersStillUseStaysWhenThePlacementGoes) {
    int32_t count = 0;
    // This stands for another user of the package, so its use count is already 1 when the control
    // asks for it.
    const int32_t held = GetSmartCatAsset()->Add("b09", &count);
    ASSERT_EQ(count, 1);
    TBreakObjCtrl* breakables = Start();
    EXPECT_EQ(breakables->GetSlot(1).m_packageSlot, -1) << "held by another user: no objects of kind 9";
    EXPECT_EQ(Object(breakables, 3), nullptr);
    const int32_t seven = breakables->GetSlot(0).m_packageSlot;
    breakables->SetState(vor::TASK_FINISHED);
    Frame();
    // The release happens when the finished control is removed, within the frame just run. The
    // assets made from the package go with it.
    EXPECT_EQ(GetSmartCatAsset()->Find("b07"), -1) << "its only user gone, the package goes";
    EXPECT_FALSE(m_manager->HasAsset(CHash("break_obj_007_obj")));
    EXPECT_FALSE(m_manager->HasAsset(CHash("break_obj_007_break_01")));
    (void)seven;
    EXPECT_EQ(GetSmartCatAsset()->Find("b09"), held);
    // One removal brings the count to 0, so the control neither left a use of its own behind nor
    // took away the other user's.
    EXPECT_EQ(GetSmartCatAsset()->Remove("b09", &count), held);
    EXPECT_EQ(count, 0) << "the other user's count is back where it was";
}

// A package that does not load is refused: the loading goes on to its done
// code, the kind keeps no package, no object and no place in the cache.
TEST_F(BreakablesOnStage, AMissingPackageIsRefusedAndTheOtherKindsStillStand) {
    // The file-name row remains, so the control does try to load this path, unlike kind 12's empty
    // one.
    ASSERT_TRUE(std::filesystem::remove("break/b09.cat"));
    TBreakObjCtrl* breakables = Start();
    EXPECT_EQ(breakables->GetSlot(1).m_kind, 9);
    EXPECT_EQ(breakables->GetSlot(1).m_packageSlot, -1);
    // The refused package must not stay in the cache, where a later search would find an entry
    // with nothing behind it.
    EXPECT_EQ(GetSmartCatAsset()->Find("b09"), -1);
    EXPECT_EQ(Object(breakables, 3), nullptr);
    EXPECT_NE(Object(breakables, 1), nullptr);
    // Ending the control also has to work for a slot that never got a package.
    breakables->SetState(vor::TASK_FINISHED);
    Frame();
}

// A package refused when it is finished is left out: its kind makes no asset
// from its files and no object; the other kinds still stand.
TEST_F(BreakablesOnStage, ARefusedPackageMakesNoAssetAndNoObject) {
    // The particle types are registered first, since the damaged cluster built below is a particle
    // cluster.
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    ActorPackageSource refused = MakeSampleBreakable(1);
    // The rest of the package is the usual one-piece sample, so the added cluster alone is the
    // reason for the refusal.
    refused.m_motions.emplace_back("spoilt", spoilt);
    ASSERT_TRUE(zodivtools::WriteBytes("break/b09.cat", WriteActorPackage(refused, false)));
    // Capturing has to begin before Start, as the message is written during loading.
    testsupport::CapturedOutput output;
    TBreakObjCtrl* breakables = Start();
    EXPECT_NE(output.take().find("break/b09.cat: cluster"), std::string::npos);
    // The kind's model files are sound, yet they make no assets either: one refused cluster
    // rejects the whole package.
    for (const char* asset : {"break_obj_009_obj", "break_obj_009_break_00"})
        EXPECT_FALSE(m_manager->HasAsset(CHash(asset))) << asset;
    EXPECT_TRUE(m_manager->HasAsset(CHash("break_obj_007_obj")));
    EXPECT_EQ(Object(breakables, 3), nullptr);
    EXPECT_NE(Object(breakables, 1), nullptr);
    breakables->SetState(vor::TASK_FINISHED);
    Frame();
}

TEST_F(BreakablesOnStage, TheHitPassBreaksAnIntactObjectOnceAndNeverItsPieces) {
    // Kind 7 with action data: its intact object is a body of hit group 3,
    // a capsule of radius 40 up 80 from its feet.
    ActorPackageSource package = MakeSampleBreakable(3);
    std::vector<uint8_t> act;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Param\nrecord Param\n" + HitArenaRow(0, {{0, "40"}, {1, "80"}, {2, "3"}}) +
                                      HitArenaRow(87, {{0, "40"}, {1, "80"}}),
                                  &act, &error))
        << error;
    package.m_blobs.emplace_back("ACT_BIN", act);
    // This replaces the file written by SetUp, so it has to come before Start, which loads it.
    ASSERT_TRUE(zodivtools::WriteBytes("break/b07.cat", WriteActorPackage(package, false)));
    ResetHitTables();
    TBreakObjCtrl* breakables = Start();
    TBreakObj* object = Object(breakables, 1);
    ASSERT_NE(object, nullptr);
    TActor* intact = Actor("break_obj_007_obj_001");
    ASSERT_NE(intact, nullptr);
    // Without an entry in the hit tables the hit pass could not find the object, and the checks
    // below would fail for another reason.
    ASSERT_NE(FindAttackTable(intact->GetEntity()), nullptr) << "the intact object is listed in its hit group";

    // An enemy beside it swings at group 3 again every frame.
    std::string text = HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord attack 1\nrow 85 0 3\n";
    text += HitArenaRow(34, {{0, "0"}, {2, "30"}, {11, "1"}});
    text += "chunk Action\nrecord swing\n" + HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {3, "1"}, {15, "2"}});
    HitArenaKind kind("stage_breaker", text);
    HitArena arena(true);
    // The attacker stands at x 60, 40 units from object 1 at x 100. Object 2, at (-300, 200), is
    // over 400 units away and serves as the untouched one.
    TAcrCoreChara* attacker = arena.Place(kind, 2, 60.0f, 0.0f, 0.0f);
    const uint8_t* swing = kind.GetData()->FindRecordByName("swing");
    ASSERT_TRUE(attacker->EntryAttack(swing, nullptr, AcnFindRecordRow(swing, 1, 0)));

    // No frame runs between entering the attack and this call, so the break comes from the hit
    // pass itself.
    UpdateAttackHits(kBreakFrame);
    EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_BROKEN);
    EXPECT_TRUE(intact->GetEntity()->WasHit());
    EXPECT_TRUE(attacker->HasLandedHit());
    ASSERT_EQ(Drops().size(), 1u) << "the record's reward";
    // Ten frames cover the removal of the intact actor and the change to lying, with the swing
    // tested against the pieces after each one.
    for (int32_t frame = 0; frame < 10; ++frame) {
        Frame();
        UpdateAttackHits(kBreakFrame);
    }
    EXPECT_EQ(Drops().size(), 1u) << "struck again in pieces, it breaks no more";
    EXPECT_EQ(Actor("break_obj_007_obj_001"), nullptr);
    EXPECT_EQ(object->GetBreakState(), TBreakObj::STATE_LYING);
    EXPECT_EQ(Object(breakables, 2)->GetBreakState(), TBreakObj::STATE_INTACT) << "out of reach, the other stays";
    // The attack is taken off the attacker before the arena that placed it goes out of scope.
    ClearAttackEntries(attacker);
}

}  // namespace
