// The character's effect component: a hit taken shows the attack's spark
// and the blood where it landed, as often as the request areas let them
// through; line, prop and trace effects end with their lines; tracked lines
// come back; a mirage shows and says nothing; sound lines keep their ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResidentEffects.h"
#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "../../HitArena.h"
#include "AllocationCounter.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorPackageWriter.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "DamageInfo.h"
#include "EffectKitWriter.h"
#include "EffectModel.h"
#include "EffectRequest.h"
#include "Engine/ZodivEngine.h"
#include "FieldManager.h"
#include "FieldParam.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Scene/ZodivCamera.h"
#include "ScriptVariables.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrStrategy.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"


namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace kit = platform::effectkit;

// Builds an effect of one node, with both times counted in frames. The pair of numbers decides how
// an effect ends in these tests: 600 emit frames outlast the few frames a test runs, so such an
// effect goes only when something ends it, while 1 and 2 let "bg_sandstorm" run out by itself
// within a few frames, which the sandstorm test needs.
kit::EffectDescription ComponentEffect(const char* name, int32_t emit, int32_t life) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

// A live instance of the effect manager as a test sees it.
struct SeenEffect {
    // The name is a copy, but the instance is borrowed from the effect manager. Read it before the
    // frames that follow a KillAll, since those may drop the instance.
    std::string m_name;
    const CBisInstance* m_instance;
};

// Collects the running instances by trying each id from 1 to 2047, so the result is in the order
// the effects were started and element 0 is the oldest. An effect started after id 2047 would not
// be seen. Without a name it returns all running effects, which lets a test prove that nothing at
// all was shown.
std::vector<SeenEffect> LiveEffects(const char* name = nullptr) {
    std::vector<SeenEffect> seen;
    const CBisManager* manager = CBisManager::GetInstance();
    // Ids count up from 1 for each manager.
    for (int64_t id = 1; id < 2048; ++id) {
        const CBisInstance* instance = manager->FindInstance(id);
        // A killed instance can still be found by its id for a while, but with state -1, so the
        // state has to be checked as well as the pointer. A stopped effect that is still fading
        // keeps state 1 and is counted here; CountRunning leaves those out.
        if (instance == nullptr || instance->m_state != 1) continue;
        const char* effect = instance->m_kit.description != nullptr ? instance->m_kit.description->name.c_str() : "";
        if (name == nullptr || std::strcmp(name, effect) == 0) seen.push_back({effect, instance});
    }
    return seen;
}

// The heap blocks made on this thread while the work runs.
template <typename Work>
int32_t CountBlocks(Work&& work) {
    // The result is the difference of two readings of a running count, so setup done before the
    // call costs nothing. Whatever happens inside the work is counted, including anything the
    // EXPECT macros in it would allocate.
    const int64_t before = testsupport::CountAllocations();
    work();
    return static_cast<int32_t>(testsupport::CountAllocations() - before);
}

// A type-35 attack row: the spark's name in cell 22, damage in cell 4,
// reaction code in cell 8.
std::string SparkAttackRow(const char* spark, const char* damage = "5.0") {
    return HitArenaRow(35, {{4, damage}, {8, "2"}, {22, spark}});
}

// Param record 0 with the body row and, when given, the row 87 whose cell 3
// is the body kind.
std::string EffectKindText(int32_t bodyKind, const std::string& actions) {
    // A negative body kind leaves row 87 out altogether, which is a different case from kind 0,
    // where the row is present. The action text must bring its own "record" line, because only the
    // "chunk Action" line is put in front of it here.
    std::string text = "chunk Param\nrecord Param\nrow 0 40 170 2 5\n";
    // Row 87: cell 3 the body kind, cell 4 the entity type (an enemy).
    if (bodyKind >= 0) text += "row 87 0 0 0 " + std::to_string(bodyKind) + " 2\n";
    return text + "record Param2\nchunk Action\n" + actions;
}

// The engine, the window and the published effect packages are made once for the suite; the effect
// manager, the request throttle and the arena with its characters are made anew for each test.
// State that belongs to the whole process, such as the blood counter, the blood colour and the
// "$hud" variable, is therefore set again in SetUp.
class ActorEffects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_description.m_window = renderingtest::OpenTestWindow("ActorEffects", 64, 36);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&s_description), PE_NOERR);
        s_dir = new testsupport::TempDir;
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(
            s_dir->path(),
            {ComponentEffect("fx_loop", 600, 30), ComponentEffect("fx_short", 1, 2), ComponentEffect("hit_spark", 1, 20),
             ComponentEffect("hit_hibana", 1, 20), ComponentEffect("blood_hit00_red", 1, 20),
             ComponentEffect("kekkai", 600, 30), ComponentEffect("bg_sandstorm", 1, 2),
             ComponentEffect("com_spin00", 600, 30), ComponentEffect("quilla_bousou_start_02", 1, 20),
             ComponentEffect("fx_whole", 600, 30), ComponentEffect("enemy_dead_fire_lp", 600, 30),
             ComponentEffect("enemy_dead_fire2_lp", 600, 30)}));
    }
    // Undoes the suite's setup in reverse: the name table goes before the directory whose packages
    // it lists, the render interface before its window, and the engine last.
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        TerminateEngine();
    }

    void SetUp() override {
        // The variable outlives the test, so its old value is kept here and put back in TearDown;
        // otherwise the 1 set below would leak into later tests.
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        SetOptionBloodColor(0);
        // The counter runs over the whole game and would carry on from the test before. Starting
        // from 0 makes the first blood hit read 1, the second 2 and the third 0 again.
        ResetHitBloodCounter();
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
        m_root = new testsupport::EventRecorder;
        NewRequestManager();
    }
    // A fresh throttle, past its first run (which only starts it).
    void NewRequestManager() {
        // Dropping the old children first lets a test call this again between its cases: the old
        // throttle goes together with the areas it had claimed, and the new one starts with none.
        m_root->DeleteChildren();
        m_root->AddChild(new TEffectReqManager);
        m_root->RunRoot(0.0f);
    }
    void TearDown() override {
        // The order matters: the characters go first, while the effect manager that their effect
        // handles refer to still exists. The throttle follows, and the manager is destroyed last.
        m_arena.reset();
        delete m_root;
        CBisManager::Destroy();
        // Checked after each test, once the manager is gone, so an effect instance that nobody
        // gave back fails the very test that left it behind.
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        m_hud.Set(m_savedHud);
    }

    // One frame of the game: the request areas age, the effects step.
    void Frame(float dt = 1.0f / 60.0f) {
        // The throttle is run by the root task and not by the effect manager, so both have to be
        // stepped by the same time. At the default step of 1/60 s, five frames make up the 1/12 s
        // for which an area stays closed.
        m_root->RunRoot(dt);
        CBisManager::SetTimeStep(dt, dt);
        CBisManager::Update(dt);
        CBisManager::Draw(nullptr);
    }
    TAcrCoreChara* Fighter(const HitArenaKind& kind, float x, float y, float z) {
        return m_arena->Place(kind, 2, x, y, z);
    }
    // The attack row of the action lands on the defender at the point.
    bool Hit(TAcrCoreChara* attacker, TAcrCoreChara* defender, const HitArenaKind& kind, const float point[3],
             const char* action = "swing") {
        // Takes the whole path of a hit, in which the throttle is asked on the way, unlike the
        // tests that call PlayHitEffect with a request of their own. The result says that the hit
        // was taken, not that anything was shown: a hit in a closed area still returns true.
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        return defender->ReceiveHit(nullptr, attacker, kind.FindRow(action, 35), normal, point, nullptr);
    }

    static inline PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
    testsupport::EventRecorder* m_root = nullptr;
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST_F(ActorEffects, AHitShowsItsSparkAndBloodAtTheContactAsOftenAsItsAreaLetsThemThrough) {
    HitArenaKind kind("spark_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* attacker = Fighter(kind, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = Fighter(kind, 0.0f, 0.0f, 0.0f);
    const float point[3] = {10.0f, 120.0f, -20.0f};
    ASSERT_TRUE(Hit(attacker, defender, kind, point));

    std::vector<SeenEffect> sparks = LiveEffects("hit_spark");
    std::vector<SeenEffect> blood = LiveEffects("blood_hit00_red");
    ASSERT_EQ(sparks.size(), 1u);
    ASSERT_EQ(blood.size(), 1u);
    // A lone area scales its effects by 0.8; both sit at the contact.
    const float* spark = sparks[0].m_instance->m_matrix;
    // In the instance matrix, elements 0 to 2, 4 to 6 and 8 to 10 are the x, y and z axes and 12
    // to 14 the position. An unturned effect scaled by 0.8 thus has 0.8 in elements 0 and 5, and
    // the contact point can be compared directly with elements 12 to 14.
    EXPECT_FLOAT_EQ(spark[0], 0.8f);
    EXPECT_FLOAT_EQ(spark[5], 0.8f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(spark[12 + i], point[i]) << i;
    // The blood's y axis is turned onto the hit direction (0, 0, -1).
    const float* splash = blood[0].m_instance->m_matrix;
    EXPECT_NEAR(splash[4], 0.0f, 1e-5f);
    EXPECT_NEAR(splash[5], 0.0f, 1e-5f);
    // The y axis carries the scale too: the unit direction (0, 0, -1) times 0.8 gives (0, 0,
    // -0.8).
    EXPECT_NEAR(splash[6], -0.8f, 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(splash[12 + i], point[i]) << i;

    // A second hit in the same frame and area passes too.
    ASSERT_TRUE(Hit(attacker, defender, kind, point));
    EXPECT_EQ(LiveEffects("hit_spark").size(), 2u);
    EXPECT_EQ(LiveEffects("blood_hit00_red").size(), 2u);
    // The next frame closes the area for 1/12 s: hits there show nothing.
    Frame();
    // From here on the counts are compared with what is live at that moment. The effects of the
    // earlier hits are still running, so a fixed number would depend on how long they last. A hit
    // that is let through adds exactly two: its spark and its blood.
    const size_t shown = LiveEffects().size();
    ASSERT_TRUE(Hit(attacker, defender, kind, point));
    EXPECT_EQ(LiveEffects().size(), shown) << "refused by the closed area";
    // A hit outside the area's radius of 30 claims an area of its own.
    const float far[3] = {point[0] + 40.0f, point[1], point[2]};
    ASSERT_TRUE(Hit(attacker, defender, kind, far));
    EXPECT_EQ(LiveEffects().size(), shown + 2);
    // Once the cool-down passed the first area lets effects through again.
    for (int i = 0; i < 6; ++i) Frame();
    const size_t later = LiveEffects().size();
    ASSERT_TRUE(Hit(attacker, defender, kind, point));
    EXPECT_EQ(LiveEffects().size(), later + 2);
}

TEST_F(ActorEffects, TheSparkFollowsTheBodyKindAndTheRampageStartAndBloodNeedsDamage) {
    const float point[3] = {310.0f, 100.0f, -30.0f};
    // The contact point and the struck actor's position differ in all three coordinates, so the
    // position of a spark shows which of the two it was placed at.
    const float struck[3] = {300.0f, 0.0f, 0.0f};
    struct Case {
        const char* m_name;
        int32_t m_bodyKind;
        const char* m_spark;
        const char* m_damage;
        const char* m_sparkSeen;  // null: none
        const float* m_at;
        bool m_blood;
    };
    // Together the cases fix which choice wins. The rampage start keeps its own name even on a
    // hard body; otherwise the kinds 18 and 23 replace the row's spark by "hit_hibana", also when
    // the row names none; otherwise the row's own name is used. Blood follows the damage alone and
    // appears on hard bodies as well.
    const Case cases[] = {
        {"plain body", 0, "hit_spark", "5.0", "hit_spark", point, true},
        {"hard body 18", 18, "hit_spark", "5.0", "hit_hibana", point, true},
        {"hard body 23", 23, "hit_spark", "5.0", "hit_hibana", point, true},
        {"rampage start, even on a hard body, at the struck actor", 18, "quilla_bousou_start_02", "5.0",
         "quilla_bousou_start_02", struck, true},
        {"attack without spark", 0, "", "5.0", nullptr, point, true},
        {"attack without spark on a hard body", 23, "", "5.0", "hit_hibana", point, true},
        {"no damage: no blood", 0, "hit_spark", "0.0", "hit_spark", point, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        HitArenaKind kind("body_kind", EffectKindText(c.m_bodyKind, "record swing\n" + SparkAttackRow(c.m_spark, c.m_damage)));
        TAcrCoreChara* attacker = Fighter(kind, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(kind, struck[0], struck[1], struck[2]);
        CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 35), nullptr, point, nullptr, defender);
        const float at[4] = {point[0], point[1], point[2], 1.0f};
        // The request is claimed by hand at the contact, as PlayHitEffect expects one from its
        // caller. It has to be valid here, or the case would test the throttle instead of the
        // choice of spark.
        CEffectReqCtrl request(defender, at);
        ASSERT_TRUE(request.IsValid());
        EXPECT_TRUE(defender->GetEffect()->PlayHitEffect(&hit, request));
        size_t sparks = 0;
        for (const char* name : {"hit_spark", "hit_hibana", "quilla_bousou_start_02"}) {
            const std::vector<SeenEffect> seen = LiveEffects(name);
            // All three possible sparks are added up, so a case fails when a wrong spark appears
            // beside the right one, and not only when the right one is missing. With no spark
            // expected, the sum must be 0.
            sparks += seen.size();
            if (c.m_sparkSeen == nullptr || std::strcmp(name, c.m_sparkSeen) != 0) continue;
            ASSERT_EQ(seen.size(), 1u);
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(seen[0].m_instance->m_matrix[12 + i], c.m_at[i]) << i;
        }
        EXPECT_EQ(sparks, c.m_sparkSeen != nullptr ? 1u : 0u);
        EXPECT_EQ(LiveEffects("blood_hit00_red").size(), c.m_blood ? 1u : 0u);
        // KillAll marks the instances as killed but does not remove them at once. The two frames
        // let the manager drop them, so that the next case counts only its own effects.
        CBisManager::KillAll();
        Frame();
        Frame();
        m_arena = std::make_unique<HitArena>(true);
        // Each case hits the same point. The area claimed there would still be closed after the
        // two frames above, as 2/60 s is less than 1/12 s, so without a new throttle the next
        // request would be refused.
        NewRequestManager();
    }
}

// A blade's blood (the attack's cell 3 is 1 and its collision row names the
// blade's two bones) sprays along the swing: its +y along the motion of the
// blade's tip since the attacker's last pose, set back 30 along it, a
// quarter larger. A plain hit's, and a blade's that stood still, sprays
// along the hit direction from the contact.
TEST_F(ActorEffects, ABladesBloodSpraysAlongItsSwingAndAPlainHitsAlongTheHit) {
    CCatAssetManager packages;
    ASSERT_EQ(packages.Resize(1), PE_NOERR);
    // The figure's package is built in memory. The steps below depend on each other: a slot is
    // acquired under the name, the image is opened, the slot is tied to the image's data, and only
    // then is it finished and can be found by FindAsset. The image is handed on by pointer, so the
    // vector is kept for the whole test.
    std::vector<uint8_t> image = WriteActorPackage(MakeSampleFigure(), false);
    CCatAsset* slot = packages.AcquireAsset("heroine");
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "heroine"), PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "heroine"), PE_NOERR);
    ASSERT_EQ(CCatAssetManager::FinishAsset(slot), PE_NOERR);
    // The figure's strip, from its "Root" to its "Tip", is the blade.
    const std::string shape = HitArenaRow(34, {{1, "1|Root"}, {2, "10"}, {6, "1|Tip"}});
    struct Case {
        const char* m_name;
        const char* m_bladeKind;
        float m_swing;  // how far the attacker moves along x between its poses
        bool m_alongSwing;
    };
    // The second and third cases each take away one condition of the first: the attack is no blade
    // although it moves by 20, or it is a blade that has not moved. Either one alone must bring
    // back the spray along the hit.
    const Case cases[] = {{"a blade swung along +x", "1", 20.0f, true},
                          {"not a blade", "0", 20.0f, false},
                          {"a blade that stood still", "1", 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string attack = HitArenaRow(35, {{3, c.m_bladeKind}, {4, "5.0"}, {8, "2"}});
        HitArenaKind kind("blade_kind", EffectKindText(-1, "record swing\n" + attack + shape), &packages,
                          packages.FindAsset("heroine"));
        TAcrCoreChara* attacker = Fighter(kind, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(kind, 0.0f, 0.0f, 0.0f);
        TAcrModel* model = attacker->GetModel();
        ASSERT_NE(model, nullptr);
        // The last pose, then the attacker moved on: the pose of the hit.
        model->UpdateTransformHierarchy();
        model->EvaluatePose();
        // Between the two poses only this move changes the figure, so the motion of the blade's
        // tip is (20, 0, 0), or zero in the last case. Moving the attacker before the first pose
        // was evaluated would leave no motion to measure.
        HitArena::Move(attacker, c.m_swing, 0.0f, -100.0f);
        model->UpdateTransformHierarchy();
        const float point[3] = {10.0f, 120.0f, -20.0f};
        // The collision row 34 is passed here, unlike in the other tests, because it names the two
        // bones of the blade. The attack row alone says only that the attack is a blade's.
        CDamageInfo hit(kind.FindRow("swing", 34), attacker, kind.FindRow("swing", 35), nullptr, point, nullptr, defender);
        const float at[4] = {point[0], point[1], point[2], 1.0f};
        CEffectReqCtrl request(defender, at);
        ASSERT_TRUE(request.IsValid());
        EXPECT_TRUE(defender->GetEffect()->PlayHitEffect(&hit, request));
        const std::vector<SeenEffect> blood = LiveEffects("blood_hit00_red");
        ASSERT_EQ(blood.size(), 1u);
        const float* splash = blood[0].m_instance->m_matrix;
        // A lone area scales by 0.8; the hit direction is (0, 0, 1).
        const float y[3] = {c.m_alongSwing ? 1.0f : 0.0f, 0.0f, c.m_alongSwing ? 0.0f : 0.8f};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(splash[4 + i], y[i], 2e-3f) << i;
        // Setting the blood back by 30 along the swing moves it from x = 10 to x = -20; y and z
        // stay those of the contact.
        const float from[3] = {point[0] - (c.m_alongSwing ? 30.0f : 0.0f), point[1], point[2]};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(splash[12 + i], from[i], 1e-3f) << i;
        CBisManager::KillAll();
        Frame();
        Frame();
        m_arena = std::make_unique<HitArena>(true);
        NewRequestManager();
    }
}

TEST_F(ActorEffects, EveryThirdBloodHitOfTheGameSpillsDropsButAHardBodyNeverCounts) {
    HitArenaKind soft("soft_kind", EffectKindText(0, "record swing\n" + SparkAttackRow("hit_spark")));
    HitArenaKind hard("hard_kind", EffectKindText(18, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* attacker = Fighter(soft, 0.0f, 0.0f, -1000.0f);
    TAcrCoreChara* first = Fighter(soft, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* second = Fighter(soft, 500.0f, 0.0f, 0.0f);
    TAcrCoreChara* armoured = Fighter(hard, -500.0f, 0.0f, 0.0f);
    struct Step {
        TAcrCoreChara* m_defender;
        const HitArenaKind* m_kind;
        int32_t m_counter;
    };
    // The counter runs over all actors; the hard body leaves it as it is.
    const Step steps[] = {{first, &soft, 1},     {second, &soft, 2}, {armoured, &hard, 2},
                          {first, &soft, 0},     {armoured, &hard, 0}, {second, &soft, 1}};
    float x = 0.0f;
    for (const Step& step : steps) {
        float point[3];
        step.m_defender->GetWorldPosition(point);
        // The offset grows by 100 a step, which puts the six hits at x = 0, 600, -300, 300, -100
        // and 1000. No two are closer than 100, well beyond an area's radius of 30.
        point[0] += x;
        x += 100.0f;  // a new area for every hit
        point[1] = 100.0f;
        ASSERT_TRUE(Hit(attacker, step.m_defender, *step.m_kind, point));
        EXPECT_EQ(GetHitBloodCounter(), step.m_counter);
    }
}

// A heroine that asked to be told of her hit's effect is told (her notice
// bit lowered) when the struck actor shows it; a plain state never asks.
TEST_F(ActorEffects, TheHitEffectTellsAnAttackerThatAskedForIt) {
    HitArenaKind kind("notice_kind", EffectKindText(0, "record swing\n" + SparkAttackRow("hit_spark")));
    // The heroine is placed with 1 where Fighter passes 2. Only with this kind of character does
    // the state keep the notice bit.
    TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, -1000.0f, 0.0f, false);
    TAcrCoreChara* defender = Fighter(kind, 0.0f, 0.0f, 0.0f);
    TAcrState* state = heroine->GetState();
    state->SetAttackerNotice(true);
    // Makes sure the bit was really raised; without this the check after the hit would also pass
    // for a state that had ignored the request.
    ASSERT_TRUE(state->GetAttackerNotice());
    const float point[3] = {0.0f, 100.0f, 0.0f};
    CDamageInfo hit(nullptr, heroine, kind.FindRow("swing", 35), nullptr, point, nullptr, defender);
    const float at[4] = {point[0], point[1], point[2], 1.0f};
    CEffectReqCtrl request(defender, at);
    EXPECT_TRUE(defender->GetEffect()->PlayHitEffect(&hit, request));
    EXPECT_FALSE(state->GetAttackerNotice());
    defender->GetState()->SetAttackerNotice(true);
    EXPECT_FALSE(defender->GetState()->GetAttackerNotice()) << "only a heroine keeps the bit";
    CBisManager::KillAll();
}

TEST_F(ActorEffects, LineEffectsStartOnFreeHandlesAndEndWithTheirLines) {
    HitArenaKind kind("line_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* owner = Fighter(kind, 50.0f, 0.0f, 60.0f);
    TAcrAcnEffect* effect = owner->GetEffect();
    ASSERT_NE(effect, nullptr);
    // The three lines differ only in their flags, which decide what the end of a line does to its
    // effect. With both flags the instance is killed at once, with EFFECT_LINE_ENDS_EFFECT alone
    // it is stopped and fades out, and with none it is let go and runs on.
    CAcnLineEffect killed(nullptr, "fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    CAcnLineEffect stopped(nullptr, "fx_loop", EFFECT_LINE_ENDS_EFFECT);
    CAcnLineEffect left(nullptr, "fx_loop", 0);

    ASSERT_TRUE(effect->RequestLineEffectGated(&killed));
    EXPECT_FALSE(effect->RequestLineEffectGated(&killed)) << "already playing for that line";
    ASSERT_TRUE(effect->RequestLineEffect(&stopped));
    ASSERT_TRUE(effect->RequestLineEffect(&left));
    // Handles are given out from the lowest free index. The refused second start of the first line
    // took none, so the next line sits at index 1.
    EXPECT_EQ(effect->GetLineHandle(0).GetLine(), &killed);
    EXPECT_EQ(effect->GetLineHandle(1).GetLine(), &stopped);
    EXPECT_EQ(effect->GetLineHandle(2).GetLine(), &left);
    EXPECT_EQ(effect->GetLineHandle(0).GetFlags() & EFFBIS_AUTO_RELEASE, 0) << "a gated start stays with its line";
    const std::vector<SeenEffect> live = LiveEffects("fx_loop");
    ASSERT_EQ(live.size(), 3u);
    // At the owner's root.
    EXPECT_FLOAT_EQ(live[0].m_instance->m_matrix[12], 50.0f);
    EXPECT_FLOAT_EQ(live[0].m_instance->m_matrix[14], 60.0f);
    // The ids are noted now because the handles are released when their lines end, and the
    // instances must still be looked up after that.
    const int64_t ids[3] = {effect->GetLineHandle(0).GetInstanceId(), effect->GetLineHandle(1).GetInstanceId(),
                            effect->GetLineHandle(2).GetInstanceId()};

    // The effects follow the owner.
    HitArena::Move(owner, -70.0f, 0.0f, 60.0f);
    Frame();
    // The effects do not follow by themselves: the component's Update carries the owner's new
    // position to them. Stepping the effect manager alone would leave them where they started.
    effect->Update();
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(ids[1])->m_matrix[12], -70.0f);

    EXPECT_TRUE(effect->EndLineEffect(&killed));
    EXPECT_TRUE(effect->EndLineEffect(&stopped));
    // Ending this line succeeds although its effect runs on: the result says that a handle was
    // bound to the line and has been released. That is why the second call returns false.
    EXPECT_TRUE(effect->EndLineEffect(&left));
    EXPECT_FALSE(effect->EndLineEffect(&left)) << "nothing bound any more";
    // Looked up before another frame runs. The killed instance can still be found at this point,
    // with its state at -1; after more frames the manager may have dropped it and the pointer
    // would be null.
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(ids[0])->m_state, -1) << "killed";
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(ids[1])->m_state, 1) << "stopped, fading";
    EXPECT_EQ(CBisManager::GetInstance()->FindInstance(ids[2])->m_state, 1) << "left to run";
    for (int32_t i = 0; i < ACN_EFFECT_LINE_HANDLES; ++i) EXPECT_FALSE(effect->GetLineHandle(i).IsPlaying()) << i;

    // Sources end by a stop, only their own.
    CAcnLineBlood source(nullptr, "fx_loop");
    ASSERT_TRUE(effect->RequestSourceEffect(&source));
    EXPECT_FALSE(effect->EndLineEffect(&source)) << "a source is not a line";
    EXPECT_TRUE(effect->EndSourceEffect(&source));
    CBisManager::KillAll();
    Frame();
    Frame();
}

TEST_F(ActorEffects, FiftyHandlesTakeFiftyLinesAndTheNextOneShowsNothing) {
    HitArenaKind kind("pool_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrAcnEffect* effect = Fighter(kind, 0.0f, 0.0f, 0.0f)->GetEffect();
    std::vector<std::unique_ptr<CAcnLineEffect>> lines;
    // The loop runs up to and including the handle count, so there is one line more than there are
    // handles. Each line is an object of its own because a handle is bound to the address of its
    // line.
    for (int i = 0; i <= ACN_EFFECT_LINE_HANDLES; ++i)
        lines.push_back(std::make_unique<CAcnLineEffect>(nullptr, "fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS));
    for (int i = 0; i < ACN_EFFECT_LINE_HANDLES; ++i) ASSERT_TRUE(effect->StartLineEffect(lines[size_t(i)].get())) << i;
    EXPECT_FALSE(effect->StartLineEffect(lines.back().get()));
    EXPECT_EQ(LiveEffects("fx_loop").size(), size_t(ACN_EFFECT_LINE_HANDLES));
    // Any index would do. A handle from the middle shows that the search finds the one gap, rather
    // than just continuing after the last handle used.
    EXPECT_TRUE(effect->EndLineEffect(lines[7].get()));
    EXPECT_TRUE(effect->StartLineEffect(lines.back().get())) << "the freed handle takes the next line";
    EXPECT_EQ(effect->GetLineHandle(7).GetLine(), lines.back().get());
    CBisManager::KillAll();
    Frame();
    Frame();
}

TEST_F(ActorEffects, AMirageShowsNoLineEffectsAndSaysNothingButStillShowsItsHits) {
    HitArenaKind kind("mirage_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* attacker = Fighter(kind, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* clone = Fighter(kind, 0.0f, 0.0f, 0.0f);
    auto* mirage = new TAcrStrategyMirage(clone->GetActor());
    clone->SetStrategy(mirage);
    // Confirms that the mirage is in place. The refusals below would otherwise have to be blamed
    // on the component, since the strategy is what stands between a request and the effect.
    ASSERT_EQ(clone->GetStrategy(), mirage);
    TAcrAcnEffect* effect = clone->GetEffect();
    CAcnLineEffect line(nullptr, "fx_loop", EFFECT_LINE_ENDS_EFFECT);
    CAcnLineBlood source(nullptr, "fx_loop");
    const char* const names[] = {"v_one", "v_two"};
    EXPECT_FALSE(effect->RequestLineEffect(&line));
    EXPECT_FALSE(effect->RequestLineEffectGated(&line));
    EXPECT_FALSE(effect->RequestSourceEffect(&source));
    EXPECT_EQ(mirage->PlayVoice(clone, 1000.0f, names, 2), 0);
    EXPECT_STREQ(effect->GetLastVoice(), "");
    // Asked without a name, so that no effect of any kind may be running. It has to come before
    // the hit below, which does show its spark and blood.
    EXPECT_TRUE(LiveEffects().empty());
    // Hits do not go through the strategy.
    const float point[3] = {0.0f, 100.0f, 0.0f};
    ASSERT_TRUE(Hit(attacker, clone, kind, point));
    EXPECT_EQ(LiveEffects("hit_spark").size(), 1u);
    // The ordinary strategy forwards all four.
    clone->RestoreDefaultStrategy();
    EXPECT_TRUE(effect->RequestLineEffect(&line));
    EXPECT_TRUE(effect->RequestSourceEffect(&source));
    EXPECT_EQ(clone->GetStrategy()->PlayVoice(nullptr, 0.0f, names, 2), 1);
    // Which of the names is said is left to chance, so both are accepted. The point is that a
    // voice was recorded at all, where the mirage had left the text empty.
    EXPECT_TRUE(std::strcmp(effect->GetLastVoice(), "v_one") == 0 || std::strcmp(effect->GetLastVoice(), "v_two") == 0);
    CBisManager::KillAll();
    Frame();
    Frame();
}

TEST_F(ActorEffects, ATrackedSandstormComesBackTheFrameAfterItEndsOnlyWhileTracked) {
    HitArenaKind kind("sand_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    for (const bool tracked : {true, false}) {
        SCOPED_TRACE(tracked ? "tracked" : "not tracked");
        TAcrAcnEffect* effect = Fighter(kind, 0.0f, 0.0f, 0.0f)->GetEffect();
        // The name marks the line (bit 4) as an action row does.
        CAcnLineEffect sand(nullptr, "bg_sandstorm", EFFECT_LINE_ENDS_EFFECT | (1u << 4));
        // Tracking is switched on before the line starts. The Update after the start then finds
        // the marked line on its handle and remembers it, so that it can be started again later.
        if (tracked) effect->TrackSandstorm();
        ASSERT_TRUE(effect->RequestLineEffectGated(&sand));
        const int64_t first = effect->GetLineHandle(0).GetInstanceId();
        effect->Update();
        EXPECT_EQ(effect->GetSandstormLine(), tracked ? &sand : nullptr) << "remembered from the handle";
        // The short effect ends by itself; the next update starts it again.
        int64_t latest = first;
        int32_t restarts = 0;
        for (int frame = 0; frame < 40; ++frame) {
            Frame();
            effect->Update();
            // A restarted sandstorm may sit on the second handle, as the gated start keeps the
            // first one bound to its line even after the effect has ended. Ids only count up, so
            // an id above the latest one must be a new instance, and an old id cannot be taken for
            // a restart.
            for (int32_t i = 0; i < 2; ++i) {
                const int64_t id = effect->GetLineHandle(i).GetInstanceId();
                if (id > latest) {
                    latest = id;
                    ++restarts;
                }
            }
        }
        if (tracked) {
            // The effect emits for one frame and its particles live for two, so 40 frames leave
            // room for many rounds. The test asks for just three, which keeps it independent of
            // the exact frame on which the manager notices the end.
            EXPECT_GE(restarts, 3) << "back every time it ended";
            EXPECT_EQ(LiveEffects("bg_sandstorm").size(), 1u) << "one at a time";
        } else {
            EXPECT_EQ(restarts, 0);
            EXPECT_TRUE(LiveEffects("bg_sandstorm").empty());
        }
        EXPECT_EQ(effect->GetLineHandle(0).GetLine(), &sand) << "the gated start stays with its line";
        EXPECT_TRUE(effect->EndLineEffect(&sand));
        CBisManager::KillAll();
        Frame();
        Frame();
        // A new arena gives the second pass a component that tracks nothing. The throttle need not
        // be renewed here, because this test lands no hits and so claims no areas.
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(ActorEffects, TenSoundLinesKeepTheirIdsAndAnEleventhGetsNone) {
    HitArenaKind kind("se_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrAcnEffect* effect = Fighter(kind, 0.0f, 0.0f, 0.0f)->GetEffect();
    // Only the addresses of these integers matter: each stands for one sound line, and their
    // values are never read. The pointers returned lead into the component's own slots, so writing
    // through one sets the id that the next call for the same key finds.
    int keys[11];
    int32_t* ids[11];
    for (int i = 0; i < 10; ++i) {
        ids[i] = effect->GetSeHandle(&keys[i]);
        ASSERT_NE(ids[i], nullptr) << i;
        EXPECT_EQ(*ids[i], -1) << "a new handle plays nothing";
        *ids[i] = 100 + i;
    }
    EXPECT_EQ(effect->GetSeHandle(&keys[10]), nullptr) << "all ten taken";
    EXPECT_EQ(effect->GetSeHandle(&keys[3]), ids[3]) << "the same line finds its own id";
    EXPECT_EQ(*effect->GetSeHandle(&keys[3]), 103);
    effect->ReleaseSeHandle(&keys[3]);
    EXPECT_EQ(*ids[3], -1);
    int32_t* reused = effect->GetSeHandle(&keys[10]);
    // With the other nine slots taken, the released one is the only place left, so the pointer
    // must be the same as before. The neighbouring key 4 is read next to show that its id was not
    // disturbed.
    EXPECT_EQ(reused, ids[3]) << "the released slot takes the next line";
    EXPECT_EQ(*effect->GetSeHandle(&keys[4]), 104);
    effect->ReleaseSeHandle(&keys[9]);
    // The second release finds no slot for the key. After it a slot is free, so the null result
    // for a null key below cannot come from a full table.
    effect->ReleaseSeHandle(&keys[9]);
    EXPECT_EQ(effect->GetSeHandle(nullptr), nullptr);
}

TEST_F(ActorEffects, StartingAndEndingEffectsInAFightMakesNothingOnTheHeapBeyondTheKitsOwnInstances) {
    HitArenaKind kind("heap_kind", EffectKindText(0, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* attacker = Fighter(kind, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = Fighter(kind, 0.0f, 0.0f, 0.0f);
    TAcrAcnEffect* effect = defender->GetEffect();
    CAcnLineEffect line(nullptr, "fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    CAcnLineBlood source(nullptr, "fx_loop");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The kit's own lists grow now and then as instances come and go, so
    // each count is the least of a few tries: what a start always makes.
    auto fewestCounted = [this](auto&& counted) {
        // Starts from a number far above any real count, so the first try always replaces it.
        // After each try the effects are killed and stepped away, which gives the next try the
        // same starting point.
        int32_t least = 1 << 30;
        for (int32_t i = 0; i < 4; ++i) {
            least = std::min(least, counted());
            CBisManager::KillAll();
            Frame();
            Frame();
        }
        return least;
    };
    auto fewest = [&](auto&& work) { return fewestCounted([&] { return CountBlocks(work); }); };
    // What the kit itself makes for one instance (after a first start of
    // each effect made what the kit shares between instances).
    for (const char* name : {"fx_loop", "hit_spark", "blood_hit00_red"}) CBisManager::Kill(RequestEffect(name, identity));
    Frame();
    Frame();
    const int32_t kitStart = fewest([&] { RequestEffect("fx_loop", identity); });
    EXPECT_GT(kitStart, 0) << "the watch sees the kit's instance";

    // Compared with the cost of a bare RequestEffect: equal counts mean that the component itself
    // adds no heap block, since binding a line only fills a handle it already has.
    EXPECT_EQ(fewest([&] { EXPECT_TRUE(effect->StartLineEffect(&line)); }), kitStart);
    EXPECT_EQ(fewest([&] { EXPECT_TRUE(effect->StartSourceEffect(&source)); }), kitStart);
    // The tries above ended with KillAll, so both effects are started once more. Update and the
    // two ends are then measured with something really running.
    EXPECT_TRUE(effect->StartLineEffect(&line));
    EXPECT_TRUE(effect->StartSourceEffect(&source));
    EXPECT_EQ(CountBlocks([&] { effect->Update(); }), 0);
    EXPECT_EQ(CountBlocks([&] {
                  EXPECT_TRUE(effect->EndLineEffect(&line));
                  EXPECT_TRUE(effect->EndSourceEffect(&source));
              }),
              0);
    int key = 0;
    EXPECT_EQ(CountBlocks([&] {
                  EXPECT_NE(effect->GetSeHandle(&key), nullptr);
                  effect->ReleaseSeHandle(&key);
              }),
              0);
    // A hit: its spark and its blood and nothing more, also every third one
    // that spills its drops.
    for (const bool drops : {false, true}) {
        SCOPED_TRACE(drops ? "with drops" : "without drops");
        float x = 0.0f;
        const int32_t blocks = fewestCounted([&] {
            // Plays hits outside the count until the next one is of the wanted sort. With drops
            // wanted and the counter at 0, two hits are played, the counter reaches 2 and the loop
            // stops, as the next hit is the third. With no drops wanted and the counter at 2, one
            // hit is played and the counter returns to 0.
            while ((GetHitBloodCounter() + 1) % 3 == 0 ? !drops : drops) {
                const float point[3] = {x += 100.0f, 100.0f, 0.0f};
                CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 35), nullptr, point, nullptr, defender);
                const float at[4] = {point[0], point[1], point[2], 1.0f};
                CEffectReqCtrl request(defender, at);
                effect->PlayHitEffect(&hit, request);
            }
            // Each hit lies 100 further along x than the last, so none falls into an area that an
            // earlier one has closed. The hit and its request are made before the count starts,
            // which leaves only PlayHitEffect inside it.
            const float point[3] = {x += 100.0f, 100.0f, 0.0f};
            CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 35), nullptr, point, nullptr, defender);
            const float at[4] = {point[0], point[1], point[2], 1.0f};
            CEffectReqCtrl request(defender, at);
            return CountBlocks([&] { EXPECT_TRUE(effect->PlayHitEffect(&hit, request)); });
        });
        // One instance for the spark and one for the blood, each at the price measured for
        // "fx_loop". The drops of every third hit must therefore come without an instance of their
        // own.
        EXPECT_EQ(blocks, 2 * kitStart);
    }
    CBisManager::KillAll();
    Frame();
    Frame();
}

// The effect rows of an action, run frame by frame on a character.
struct LineRun {
    // Points into the action data of the kind, so the kind must outlive the run. Setting the end
    // frame changes that shared record, and a later run of the same action sees the new value
    // until it sets its own.
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};

    LineRun(const HitArenaKind& kind, const char* action, TAcrCoreChara* chara, float endFrame) {
        // An expectation, since a constructor cannot use the ASSERT macros. If the action is
        // missing the record stays null, which is why tests check it before calling To or End.
        EXPECT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash(action), &m_record));
        m_context.Clear();
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        if (m_record != nullptr) m_record->SetEndFrame(endFrame);
    }
    // From the previous frame to this one.
    void To(float frame) {
        // The old frame must be saved before the new one is written in the next statement. The
        // lines react to the step between the two, so a run may jump: going from 11 to 20 is a
        // single step for them, not nine.
        m_context.m_prevFrame = m_context.m_prevTotal = m_context.m_frame;
        m_context.m_frame = m_context.m_total = frame;
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) line->OnFrame(m_record, &m_context);
    }
    void End() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_END]) line->OnEnd(m_record, &m_context);
    }
};

int32_t CountRunning(const char* name) {
    int32_t count = 0;
    // A negative stop age means that the effect was never told to stop. Effects that were stopped
    // and are only fading still count as live in LiveEffects, but not here.
    for (const SeenEffect& seen : LiveEffects(name)) count += seen.m_instance->m_kit.stopAge < 0.0f ? 1 : 0;
    return count;
}

TEST_F(ActorEffects, AnActionsEffectAndBloodRowsStartAndEndTheirEffectsFrameByFrame) {
    // An effect in [10, 20] that its end stops; blood from 10 to 40 again
    // every 10 frames; an effect over the whole action.
    // Effect rows carry their cells up to 21 (19: no ground probe).
    const std::string rows = "record fx_action\n"
                             "row 10 10 20 0 - - - - - - - - - fx_loop - - - - - 1 0 - 0\n"
                             "row 38 10 40 0 - - - - - - - - - com_spin00 - - - 10.0\n"
                             "row 10 0 -1 0 - - - - - - - - - fx_whole - - - - - 1 0 - 0\n";
    HitArenaKind kind("row_kind", EffectKindText(-1, rows));
    struct Step {
        float m_frame;
        int32_t m_effect, m_blood, m_whole;
    };
    // Frame f runs the step from f - 1 to f.
    const Step steps[] = {{0, 0, 0, 1},  {5, 0, 0, 1},  {10, 0, 0, 1}, {11, 1, 1, 1}, {20, 1, 1, 1},
                          {21, 0, 2, 1}, {30, 0, 2, 1}, {31, 0, 3, 1}, {40, 0, 3, 1}, {41, 0, 0, 1}};
    for (const bool mirage : {false, true}) {
        SCOPED_TRACE(mirage ? "mirage" : "ordinary");
        TAcrCoreChara* chara = Fighter(kind, 0.0f, 0.0f, 0.0f);
        if (mirage) chara->SetStrategy(new TAcrStrategyMirage(chara->GetActor()));
        LineRun run(kind, "fx_action", chara, 60.0f);
        ASSERT_NE(run.m_record, nullptr);
        ASSERT_EQ(run.m_record->m_lists[ACN_LIST_FRAME].size(), 3u);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.m_frame);
            // Nothing steps the effect manager inside this loop, so no effect can run out by
            // itself. Each change in the counts comes from a row that started or stopped
            // something.
            run.To(step.m_frame);
            EXPECT_EQ(CountRunning("fx_loop"), mirage ? 0 : step.m_effect);
            EXPECT_EQ(CountRunning("com_spin00"), mirage ? 0 : step.m_blood);
            EXPECT_EQ(CountRunning("fx_whole"), mirage ? 0 : step.m_whole);
        }
        // Records a hit first, so that the null record after the end shows a real reset and not a
        // value that was never set.
        chara->GetEffect()->OnActionHit();
        run.End();
        EXPECT_EQ(CountRunning("fx_whole"), 0) << "ended with the action";
        EXPECT_EQ(chara->GetEffect()->GetHitAction(), nullptr) << "the end of an effect line resets the hit record";
        CBisManager::KillAll();
        Frame();
        Frame();
    }
}

TEST_F(ActorEffects, RowsWithAnOpenEndAreReadAsWritten) {
    // The effect over the whole action plays on the action's first frame even
    // while its end frame is not known yet, and only then; the blood row whose
    // end is written as -1 is one-shot: it spawns on every step that meets
    // its window and is never stopped by a crossed end.
    const std::string rows = "record open_rows\n"
                             "row 10 0 -1 0 - - - - - - - - - fx_whole - - - - - 1 0 - 0\n"
                             "row 38 10 -1 0 - - - - - - - - - com_spin00 - - - 0\n";
    HitArenaKind kind("open_kind", EffectKindText(-1, rows));
    TAcrCoreChara* chara = Fighter(kind, 0.0f, 0.0f, 0.0f);
    LineRun run(kind, "open_rows", chara, -1.0f);
    ASSERT_NE(run.m_record, nullptr);
    // To does not set this mark itself, so the test raises it for the first step and lowers it
    // again. With the end frame still at -1, the mark is all that tells the row it may play.
    run.m_context.SetMark(ACN_MARK_FIRST_FRAME, true);
    run.To(0.0f);
    run.m_context.SetMark(ACN_MARK_FIRST_FRAME, false);
    EXPECT_EQ(CountRunning("fx_whole"), 1) << "the first frame";
    run.To(5.0f);
    EXPECT_EQ(CountRunning("fx_whole"), 0) << "an unknown end: not the first frame any more";

    run.m_record->SetEndFrame(60.0f);
    const struct {
        float m_frame;
        int32_t m_blood;
    } steps[] = {{9, 0}, {11, 1}, {21, 2}, {61, 3}, {70, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_frame);
        run.To(step.m_frame);
        EXPECT_EQ(CountRunning("com_spin00"), step.m_blood);
    }
    run.End();
    EXPECT_EQ(CountRunning("com_spin00"), 0) << "ended with the action";
    CBisManager::KillAll();
    Frame();
    Frame();
}

TEST_F(ActorEffects, ADyingFireRowBurnsAsTheWindFireWhileTheStageWindBlows) {
    const std::string rows = "record burn\n"
                             "row 10 0 -1 0 - - - - - - - - - enemy_dead_fire_lp - - - - - 1 0 - 0\n";
    HitArenaKind kind("fire_kind", EffectKindText(-1, rows));
    for (const bool windy : {false, true}) {
        SCOPED_TRACE(windy ? "windy" : "calm");
        // The wind belongs to the stage and not to a character, so it is set in both passes and
        // reset at the end of the test. Left as it is, it would change the fire rows of later
        // tests.
        TFieldManager::SetWind(windy ? 0.3f : 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* chara = Fighter(kind, 0.0f, 0.0f, 0.0f);
        LineRun run(kind, "burn", chara, 60.0f);
        run.To(1.0f);
        // Both names are counted in each pass: the wind fire must take the place of the ordinary
        // one and not burn beside it.
        EXPECT_EQ(CountRunning("enemy_dead_fire2_lp"), windy ? 1 : 0);
        EXPECT_EQ(CountRunning("enemy_dead_fire_lp"), windy ? 0 : 1);
        run.End();
        CBisManager::KillAll();
        Frame();
        Frame();
    }
    ResetStageFieldParams();
}

TEST_F(ActorEffects, AVoiceRowSaysOneOfItsNamesAtItsMarkUnlessTheActorIsAMirage) {
    // Mark 5; names in cells 1 to 11 ("-" is none); distance 100 x 3.
    const std::string rows = "record talk\nrow 6 5 v_one - v_two - - - - - - - - 100\n";
    HitArenaKind kind("voice_kind", EffectKindText(0, rows));
    for (const bool mirage : {false, true}) {
        SCOPED_TRACE(mirage ? "mirage" : "ordinary");
        TAcrCoreChara* chara = Fighter(kind, 0.0f, 0.0f, 0.0f);
        if (mirage) chara->SetStrategy(new TAcrStrategyMirage(chara->GetActor()));
        LineRun run(kind, "talk", chara, 30.0f);
        ASSERT_NE(run.m_record, nullptr);
        // Stops short of the mark at 5. The next step, from 3 to 6, crosses it, and that is when
        // the voice is said.
        run.To(3.0f);
        EXPECT_STREQ(chara->GetEffect()->GetLastVoice(), "") << "before the mark";
        run.To(6.0f);
        const std::string said = chara->GetEffect()->GetLastVoice();
        if (mirage) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(said == "v_one" || said == "v_two") << said;
        }
    }
}

// --- props and trails ------------------------------------------------------------

// A character under the actor manager beside two live "grenade" props.
class ActorEffectProps : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool gets four trails, the number that the trace test runs up against with its fifth
        // line.
        vor::zodiv::CTraceCtrl::Init(4);
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const CHash asset("fx_prop_asset");
        m_manager->EntryAsset(asset, 3);
        // Two copies of the prop are entered, which the model test finds under the indices 0 and
        // 1.
        ASSERT_NE(m_manager->EntryModel(CHash("grenade"), asset, 2, -1), nullptr);
        const CHash ownerName("fx_prop_owner");
        CActorEntryParam param;
        param.m_actorName = &ownerName;
        param.m_assetName = &asset;
        param.m_typeCode = ENTITY_ENEMY;
        param.m_typeFromData = 0;
        TActor* actor = m_manager->EntryActorParam(param);
        ASSERT_NE(actor, nullptr);
        m_owner = dynamic_cast<TAcrCoreChara*>(actor->GetEntity());
        ASSERT_NE(m_owner, nullptr);
        ASSERT_NE(m_owner->GetEffect(), nullptr);
    }
    void TearDown() override {
        // The root takes the actor manager and its characters with it. This comes before the trace
        // pool is closed, because a character that goes hands its trails back to the pool.
        delete m_root;
        vor::zodiv::CTraceCtrl::Term();
    }
    static vor::zodiv::TraceDescription Trail() {
        vor::zodiv::TraceDescription description{};
        description.m_param = vor::zodiv::GetDefaultTraceParam();
        description.m_boneA = "tip";
        description.m_boneB = "hilt";
        description.m_lastFrame = -1.0f;
        return description;
    }

    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TAcrCoreChara* m_owner = nullptr;
};

TEST_F(ActorEffectProps, ModelLinesShowPropsOnTwoHandlesUntilTheirLinesEnd) {
    TAcrAcnEffect* effect = m_owner->GetEffect();
    CAcnLineModel first(nullptr, "grenade"), second(nullptr, "grenade"), third(nullptr, "grenade");
    ASSERT_TRUE(effect->StartModelEffect(&first));
    ASSERT_TRUE(effect->StartModelEffect(&second));
    TActor* a = effect->GetModelHandle(0).GetActor();
    TActor* b = effect->GetModelHandle(1).GetActor();
    EXPECT_EQ(a, m_manager->FindActor(CHash("grenade"), 0));
    EXPECT_EQ(b, m_manager->FindActor(CHash("grenade"), 1));
    // Showing and hiding are commands queued on the prop. This test never runs the manager, so the
    // queue is not worked off and its length counts the commands: 1 once shown, 2 once hidden
    // again.
    EXPECT_EQ(a->GetQueuedCount(), 1) << "shown";
    EXPECT_FALSE(effect->StartModelEffect(&third)) << "two handles";
    EXPECT_FALSE(effect->EndModelEffect(&third));
    ASSERT_TRUE(effect->EndModelEffect(&first));
    EXPECT_EQ(effect->GetModelHandle(0).GetActor(), nullptr);
    EXPECT_EQ(a->GetQueuedCount(), 2) << "hidden with its line";
    EXPECT_FALSE(effect->EndModelEffect(&first));
    ASSERT_TRUE(effect->StartModelEffect(&third)) << "the freed handle and prop take the next line";
    EXPECT_EQ(effect->GetModelHandle(0).GetActor(), a);
    // The character going takes its props back.
    const int32_t queued = b->GetQueuedCount();
    m_owner->GetActor()->Destroy();
    EXPECT_EQ(b->GetQueuedCount(), queued + 1);
}

TEST_F(ActorEffectProps, TraceLinesDrawTrailsUntilTheirLinesEnd) {
    TAcrAcnEffect* effect = m_owner->GetEffect();
    std::vector<std::unique_ptr<CAcnLineTrace>> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(std::make_unique<CAcnLineTrace>(Trail()));
    // Four trails in the pool: the fifth line draws none.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(effect->StartTraceEffect(lines[size_t(i)].get())) << i;
    EXPECT_FALSE(effect->StartTraceEffect(lines[4].get()));
    // The id is kept because the handle forgets it when the line ends, and the pool has to be
    // asked about that same trail afterwards.
    const int32_t id = effect->GetTraceHandle(1).GetTraceId();
    ASSERT_GE(id, 0);
    EXPECT_EQ(vor::zodiv::CTraceCtrl::GetWeaponCharacter(id), m_owner);
    EXPECT_FALSE(effect->EndTraceEffect(lines[4].get()));
    ASSERT_TRUE(effect->EndTraceEffect(lines[1].get()));
    EXPECT_EQ(effect->GetTraceHandle(1).GetTraceId(), -1);
    EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(id), -1) << "back in the pool";
    EXPECT_TRUE(effect->StartTraceEffect(lines[4].get()));
    // The character going releases its trails.
    m_owner->GetActor()->Destroy();
    for (int32_t trail = 0; trail < 4; ++trail) EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(trail), -1) << trail;
}

TEST_F(ActorEffectProps, AModelRowShowsItsPropFromItsStartToItsEndAndATrailRowIsAHeroinesOnly) {
    const std::string text = "chunk Action\nrecord props\n"
                             "row 47 grenade - 5.0 15.0 0\n"
                             "row 8 0 -1 tip 0 0 0 hilt 0 0 0 0 4 2 1 0 0 0 0\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(text, &bytes, &error)) << error;
    CAcnManager catalogue;
    ASSERT_TRUE(catalogue.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    // The text holds a single record, so it is action 0. The catalogue is loaded by hand here
    // because this character comes from the actor manager and not from the arena.
    AcnActionRecord* record = catalogue.GetAction(0);
    record->SetEndFrame(30.0f);
    AcnRunContext context{};
    context.Clear();
    context.m_action = record;
    context.m_entity = m_owner;
    TAcrAcnEffect* effect = m_owner->GetEffect();
    // An enemy draws no trail even from a row that asks for one.
    for (CAcnLine* line : record->m_lists[ACN_LIST_BEGIN]) line->OnBegin(record, &context);
    EXPECT_EQ(effect->GetTraceHandle(0).GetTraceId(), -1);
    const struct {
        float m_frame;
        bool m_shown;
    } steps[] = {{3, false}, {5, false}, {6, true}, {15, true}, {16, false}, {20, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_frame);
        context.m_prevFrame = context.m_frame;
        context.m_frame = step.m_frame;
        for (CAcnLine* line : record->m_lists[ACN_LIST_FRAME]) line->OnFrame(record, &context);
        EXPECT_EQ(effect->GetModelHandle(0).GetActor() != nullptr, step.m_shown);
    }
    // Started again and cut short: the action's end hides it.
    context.m_prevFrame = 5.0f;
    context.m_frame = 6.0f;
    for (CAcnLine* line : record->m_lists[ACN_LIST_FRAME]) line->OnFrame(record, &context);
    TActor* prop = effect->GetModelHandle(0).GetActor();
    ASSERT_NE(prop, nullptr);
    const int32_t queued = prop->GetQueuedCount();
    for (CAcnLine* line : record->m_lists[ACN_LIST_END]) line->OnEnd(record, &context);
    EXPECT_EQ(effect->GetModelHandle(0).GetActor(), nullptr);
    EXPECT_EQ(prop->GetQueuedCount(), queued + 1) << "hidden";
}

// --- on the screen -----------------------------------------------------------------

constexpr int kFxWidth = 128;
constexpr int kFxHeight = 72;

kit::NodeDescription FxDot(float size, float r, float g, float b) {
    kit::NodeDescription node;
    node.emitFrames = 0;
    node.particleFrames = 600;
    // Size and colour are the same at the start and at the end of the particle's life, so the
    // pixels read back do not depend on how many frames were drawn before.
    node.startSize = node.endSize = size;
    const float colour[4] = {r, g, b, 1.0f};
    for (int i = 0; i < 4; ++i) node.startColour[i] = node.endColour[i] = colour[i];
    node.flags = kit::NODE_TWO_SIDED;
    return node;
}

// The hits drawn by the render thread through the camera at the origin
// looking down -z, read back as a capture reads them.
class ActorEffectPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_dir = new testsupport::TempDir;
        // This suite writes its own name table with two packages, the effects and the shader
        // programs, because here the effects are really drawn. The table replaces the one in use:
        // it is cleared first and then parsed from the bytes just written.
        zodivtools::FnameWriter table;
        auto add = [&](const zodivtools::PackageWriter& package, const char* file, const char* type) {
            const std::string path = (s_dir->path() / file).string();
            ASSERT_TRUE(zodivtools::WriteBytes(path, package.write({})));
            table.add("SYSTEM", "Bishamon", type, path);
        };
        // A wide red spark under a small green splash.
        zodivtools::PackageWriter resident;
        kit::EffectDescription spark, blood;
        spark.name = "hit_spark";
        spark.nodes = {FxDot(60.0f, 1.0f, 0.0f, 0.0f)};
        blood.name = "blood_hit00_red";
        blood.nodes = {FxDot(20.0f, 0.0f, 1.0f, 0.0f)};
        for (const kit::EffectDescription& effect : {spark, blood})
            resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
        add(resident, "resident.cat", "resident");
        zodivtools::PackageWriter shader;
        tools::effectkit::AddKitPrograms(
            [&shader](int32_t type, const std::vector<uint8_t>& bytes) { shader.addFile(type, bytes); });
        add(shader, "shader.cat", "shader");
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "effect.fnm"), PE_NOERR);
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        TerminateEngine();
    }

    void SetUp() override {
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        ResetHitBloodCounter();
        m_description.m_window = renderingtest::OpenTestWindow("ActorEffectPixels", kFxWidth, kFxHeight);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        // One block serves both rings of the renderer: 1048576 + 524288 = 1572864 bytes. A change
        // to either ring size must be made in the sum as well.
        m_storage = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
        m_camera.m_aspect = float(kFxWidth) / float(kFxHeight);
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        SetOptionBloodColor(0);
        CBisManager::Create();
        ASSERT_NE(CBisManager::GetInstance(), nullptr);
        auto* loading = new testsupport::EventRecorder;
        // Both packages must have arrived before the first draw. Each loading task reports with an
        // event code, negative on failure, and FinishPackage is called with that code once both
        // are in.
        for (int32_t kind : {0, 4}) loading->AddChild(CBisManager::LoadPackage(kind, kind));
        ASSERT_GE(testsupport::RunFramesUntil(loading, [&] { return loading->m_events.size() == 2; }), 0);
        for (vor::TaskEventCode code : loading->m_events) {
            ASSERT_GE(code, 0);
            CBisManager::FinishPackage(code);
        }
        delete loading;
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(new TEffectReqManager);
        m_root->RunRoot(0.0f);
    }
    void TearDown() override {
        // Waits for the render thread before anything is taken down, as it may still be working on
        // the last frame. The storage is freed only after the renderer that uses it has been
        // terminated, and the render interface goes after the thread.
        m_renderer.waitForRenderThread();
        m_arena.reset();
        delete m_root;
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        m_renderer.terminate();
        FreeMemory(m_storage);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        m_hud.Set(m_savedHud);
    }

    void DrawFrame() {
        CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
        ASSERT_EQ(m_renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(m_renderer.insertCallback(CBisManager::RenderCallback, &m_camera), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
        // The effects are drawn by a callback on the render thread, so the picture is complete
        // only after this wait. The lock then guards the context while this thread reads the back
        // buffer.
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        m_pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        ASSERT_EQ(m_pixels.size() % size_t(kFxHeight), 0u);
        // The row length is worked out from the size of the data instead of from the width, since
        // rows may be padded: 128 pixels need 512 bytes, but a row can be longer. The check above
        // makes sure the division leaves no remainder.
        m_pitch = m_pixels.size() / size_t(kFxHeight);
    }
    const uint8_t* Pixel(int x, int y) const { return &m_pixels[size_t(y) * m_pitch + size_t(x) * 4]; }
    ::testing::AssertionResult Near(int x, int y, int r, int g, int b) const {
        const uint8_t* p = Pixel(x, y);
        if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                                             << ", " << int(p[2]) << ", not " << r << ", " << g << ", " << b;
    }
    bool Hit(TAcrCoreChara* attacker, TAcrCoreChara* defender, const HitArenaKind& kind, const float point[3]) {
        // The normal points up here, unlike in the other fixture. Blood turns its y axis onto the
        // hit direction, so with this one the splash stays upright and faces the camera.
        const float normal[3] = {0.0f, 1.0f, 0.0f};
        return defender->ReceiveHit(nullptr, attacker, kind.FindRow("swing", 35), normal, point, nullptr);
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    PRenderWindowDescription m_description;
    void* m_storage = nullptr;
    PRenderer m_renderer;
    PCameraPerspective m_camera;
    std::vector<uint8_t> m_pixels;
    size_t m_pitch = 0;
    testsupport::EventRecorder* m_root = nullptr;
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST_F(ActorEffectPixels, AHitIsSeenWhereItLandedAndAThrottledOneIsNot) {
    HitArenaKind kind("pixel_kind", EffectKindText(-1, "record swing\n" + SparkAttackRow("hit_spark")));
    TAcrCoreChara* attacker = m_arena->Place(kind, 2, 0.0f, 0.0f, 100.0f);
    TAcrCoreChara* defender = m_arena->Place(kind, 2, 0.0f, 0.0f, -200.0f);
    // 200 units ahead, 60 units aside is about 25 pixels on the screen.
    const int left = kFxWidth / 2 - 25, right = kFxWidth / 2 + 25, middle = kFxHeight / 2;
    const float a[3] = {-60.0f, 0.0f, -200.0f};
    const float b[3] = {60.0f, 0.0f, -200.0f};
    ASSERT_TRUE(Hit(attacker, defender, kind, a));
    DrawFrame();
    EXPECT_TRUE(Near(left, middle, 0, 255, 0)) << "the splash over the spark's middle";
    EXPECT_TRUE(Near(left + 7, middle, 255, 0, 0)) << "the spark around it";
    EXPECT_TRUE(Near(right, middle, 0, 0, 0));
    EXPECT_TRUE(Near(2, 2, 0, 0, 0));

    // The next step of the game closes the area: a second hit there shows
    // nothing, one beyond its radius shows both.
    m_root->RunRoot(1.0f / 60.0f);
    CBisManager::KillAll();
    DrawFrame();
    DrawFrame();
    // With no instance left, whatever the next picture shows must come from the two hits that
    // follow.
    ASSERT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
    ASSERT_TRUE(Hit(attacker, defender, kind, a));
    // This point lies 120 units from the first, far beyond the radius of 30, so the hit claims an
    // area of its own. Landing both hits before one draw shows in a single picture that the
    // throttle works by place.
    ASSERT_TRUE(Hit(attacker, defender, kind, b));
    DrawFrame();
    EXPECT_TRUE(Near(left, middle, 0, 0, 0));
    EXPECT_TRUE(Near(left + 7, middle, 0, 0, 0));
    EXPECT_TRUE(Near(right, middle, 0, 255, 0));
    EXPECT_TRUE(Near(right + 7, middle, 255, 0, 0));
    CBisManager::KillAll();
    DrawFrame();
    DrawFrame();
}

}  // namespace
