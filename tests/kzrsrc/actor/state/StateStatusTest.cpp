// The state's status operations: every actor kind answers them, a plain
// state with its neutral answers and death check, the health and berserk
// formulas over what a kind supplies, the enemy's health on its spawn record
// and the heroine's on her status record with their clamps, the rates, the
// heroine's input lock, carried object and cool chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "../ActorsFromText.h"
#include "ActorTypes.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "OneEffect.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TActor.h"

// The game progress's skills (its header's ring count clashes with the rings').
struct ItemData;
// These declarations are written by hand, so their parameter lists must match the definitions
// exactly. A changed parameter shows up as a link error, but a changed return type would not be
// reported.
bool LearnSkill(int32_t id);
void ResetItemData(ItemData* block);
ItemData* GetItemData();

namespace {

// A heroine of kind 1 whose maximum-HP multiplier is 100 and berserk
// maximum 45; damage-taken rates 1.0, 0.5, 0.5, 1.0.
const char* const kStatusPlayerData =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\n"
    "chunk Action\nrecord idle\nrow push 0|0 1000|1000\n"
    "chunk EnParam\nint 100\nfloat 1.0\nfloat 0.5\nfloat 0.5\nfloat 1.0\nat 76\nint 45\n";

// An action start with the two input-window marks given.
void StartWithMarks(TAcrState* state, AcnActionRecord* record, uint8_t marks) {
    // The context starts zeroed and lives only for this call. The record is passed by pointer and
    // stays the caller's.
    AcnRunContext c{};
    c.m_action = record;
    // Each mark is set or cleared on its own, and other bits in marks are ignored. The pair gives
    // three useful inputs: 0 means the window is unknown, KNOWN alone means outside it, and KNOWN
    // with INSIDE means inside it.
    c.SetMark(ACN_MARK_WINDOW_KNOWN, (marks & ACN_MARK_WINDOW_KNOWN) != 0);
    c.SetMark(ACN_MARK_INSIDE_WINDOW, (marks & ACN_MARK_INSIDE_WINDOW) != 0);
    state->OnActionStart(&c);
}

// Actors of any kind from one set of action data; deleted with the fixture.
class StatusFixture : public ::testing::Test {
protected:
    // m_made keeps the actor, so a test never deletes it. It stays usable until TearDown clears
    // the set. Without a text the actor gets kind 1, the last number of the Param row.
    TActor* Make(int32_t code, const char* text = kStatusPlayerData) { return m_made.Make(code, text); }
    // The actor must have an entity, which is dereferenced unchecked. The state itself may be
    // null, as it is for ENTITY_FIELD, so callers looping over codes have to test it.
    static TAcrState* State(TActor* actor) { return actor->GetEntity()->GetState(); }
    // Script variables are global and outlive the test, so every one that a test here changes is
    // put back. Difficulty and HUD return to the values saved at construction, mission and
    // condition to 0. A test that sets a further variable has to restore it here too.
    void TearDown() override {
        m_made.Clear();
        VariableHandle("$difficulty").Set(m_difficulty);
        VariableHandle("$mission").Set(0);
        VariableHandle("$mission_condition").Set(0);
        VariableHandle("$hud").Set(m_hud);
    }

    ActorsFromText m_made{"status_asset", "status_actor"};
    // gtest builds a new fixture for each test, so these initialisers read the variables before
    // the test body can change them.
    int32_t m_difficulty = VariableHandle("$difficulty").Get();
    int32_t m_hud = VariableHandle("$hud").Get();
};

// Asks one set of questions of every kind that has a state, with nothing bound to it. The expected
// class decides which of the two self queries answers non-null, and the remaining columns hold the
// values that differ by kind. All actors share the same action data, so a difference between rows
// comes from the entity code alone.
TEST_F(StatusFixture, EveryActorKindAnswersTheStatusQuestions) {
    struct Case {
        int32_t m_code;
        const char* m_class;  // "plain", "enemy" or "player"
        float m_spawnRate;
        int32_t m_spawnGroup;
        int32_t m_kindId;
        bool m_inputFree;
        float m_groupRate;
    };
    // The player and the two enemy codes report kind 1 from the Param row, while plain states
    // answer 0 although they are given the same row. Only the heroine is not input-free here,
    // because she starts with a lock set.
    const Case cases[] = {
        {ENTITY_CAST, "plain", 1.0f, -1, 0, true, 1.0f},      {ENTITY_PLAYER, "player", 4.0f, -1, 1, false, 0.5f},
        {ENTITY_ENEMY, "enemy", 1.0f, 0, 1, true, 1.0f},      {ENTITY_MODEL, "plain", 1.0f, -1, 0, true, 1.0f},
        {ENTITY_PARTS, "plain", 1.0f, -1, 0, true, 1.0f},     {ENTITY_PHYSICS, "plain", 1.0f, -1, 0, true, 1.0f},
        {ENTITY_GIMMICK, "plain", 1.0f, -1, 0, true, 1.0f},   {ENTITY_SUB, "enemy", 1.0f, 0, 1, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code);
        TAcrState* state = State(Make(c.m_code));
        // An ASSERT rather than an EXPECT, because every line below dereferences the state.
        ASSERT_NE(state, nullptr);
        const std::string kind = c.m_class;
        EXPECT_EQ(state->GetSelfIfEnemy() != nullptr, kind == "enemy");
        EXPECT_EQ(state->GetSelfIfPlayer() != nullptr, kind == "player");
        EXPECT_EQ(state->GetSpawnRate(), c.m_spawnRate);
        EXPECT_EQ(state->GetSpawnGroup(), c.m_spawnGroup);
        EXPECT_EQ(state->GetKindId(), c.m_kindId);
        EXPECT_EQ(state->IsInputFree(), c.m_inputFree);
        EXPECT_EQ(state->GetGroupRateB(), c.m_groupRate);
        // Without a spawn or status record, health reads neutral everywhere.
        EXPECT_EQ(state->GetMaxHp(), 1.0f);
        EXPECT_EQ(state->GetHp(), 0.0f);
        EXPECT_EQ(state->GetHpRate(), 0.0f);
        EXPECT_EQ(state->GetBerserkRate(), 0.0f);
        // A character's weapon index starts at 0; others answer the base 3.
        EXPECT_EQ(state->GetWeaponIndex(), kind == "plain" ? 3 : 0);
        // The group mask comes back unchanged while no emotion or status alters it.
        EXPECT_EQ(state->GetTargetGroups(0x12), 0x12);
        EXPECT_FALSE(state->IsDead());
        EXPECT_FALSE(state->IsEmotionBerserk());
        EXPECT_FALSE(IsActorBerserk(state));
        EXPECT_FALSE(IsActorWpnLvFinal(state));
        // With no attacker given, the damage-taken rate comes out equal to the group rate: 0.5 for
        // the heroine and 1.0 for the rest.
        EXPECT_FLOAT_EQ(state->GetDamageTakenRate(nullptr), c.m_groupRate);
    }
    // The field has no state at all.
    EXPECT_EQ(State(Make(ENTITY_FIELD)), nullptr);
}

// Goes through the base answers first and the death check last, because that check takes the actor
// out. The state and the actor are still read afterwards, which works because m_made holds them
// until TearDown.
TEST_F(StatusFixture, APlainStateAnswersNeutrallyAndDiesWhenAskedWithoutHp) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrState* s = State(actor);
    // Rates are 1.0; factors 5 and 6 are 0, whatever the argument.
    const float factors[] = {s->ApplyEmotionFactor0(7.0f), s->ApplyEmotionFactor1(7.0f), s->ApplyEmotionFactor2(7.0f),
                             s->ApplyEmotionFactor3(7.0f), s->ApplyEmotionFactor4(7.0f), s->ApplyEmotionFactor5(7.0f),
                             s->ApplyEmotionFactor6(7.0f), s->ApplyEmotionFactor7(7.0f), s->ApplyEmotionFactor8(7.0f),
                             s->ApplyEmotionFactor9(7.0f)};
    // The argument 7 differs from every expected answer, so a factor that passed its argument
    // through would show up as 7 instead of 1 or 0.
    EXPECT_EQ(std::vector<float>(std::begin(factors), std::end(factors)),
              (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 1, 1, 1}));
    // The start values are ones a neutral answer would not write by chance. In particular drained
    // starts true, so a base that cleared it would be noticed.
    float v = 3.0f, w = 4.0f;
    bool drained = true;
    EXPECT_FALSE(s->ApplyRingModifier0(&v));
    EXPECT_FALSE(s->ApplyRingModifier9(&v, &w));
    EXPECT_FALSE(s->ApplyRingModifier12(&v, 10.0f, &drained));
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(w, 4.0f);
    EXPECT_TRUE(drained) << "the base leaves every value untouched";
    EXPECT_EQ(s->GetAngryTimeRate(), 1.0f);
    EXPECT_EQ(s->GetPartBreakRate(), 1.0f);
    EXPECT_EQ(s->GetAttackStatusRate(), 1.0f);
    EXPECT_EQ(s->GetFinalLevelSpeedRate(), 1.0f);
    // Unlike the emotion factors, this one hands its argument back: 2.5 in, 2.5 out. A multiplier
    // of 1 is applied to the rate instead of replacing it.
    EXPECT_EQ(s->ApplyComboAttackRate(2.5f), 2.5f);
    EXPECT_EQ(s->GetWeaponSlotIndex(2), 3);
    EXPECT_EQ(s->GetWeaponSlot(0), nullptr);
    EXPECT_EQ(s->GetCarriedObject(), nullptr);
    EXPECT_EQ(s->UseCarriedHit(), 0);
    EXPECT_EQ(s->GetDamageMotion(), nullptr);
    EXPECT_EQ(s->GetCarriedActor(), nullptr);
    // A state that carries nothing reports the release as done. The heroine's override can refuse,
    // so callers have to look at the result.
    EXPECT_TRUE(s->ReleaseCarried());
    EXPECT_FALSE(s->HasActionMark(13));
    EXPECT_FALSE(s->IsTimeScaleLocked());
    // Filled with 9 so that the comparison proves all four floats are written, the fourth
    // included.
    float point[4] = {9, 9, 9, 9};
    s->GetDamageSourcePosition(point);
    EXPECT_EQ(std::vector<float>(point, point + 4), std::vector<float>(4, 0.0f));
    bool refused = false;
    EXPECT_EQ(s->ApplyDamage(5.0f, &refused), 0.0f) << "a plain state has no HP to take";
    EXPECT_FALSE(refused);

    // HP 0: the death check kills the actor at once through its entity.
    EXPECT_TRUE(s->CheckDeath(nullptr));
    // Asked again after the check because IsDead only reports the mark. The same state answered
    // false in the test above while its HP was also 0, so it is CheckDeath that turns lack of HP
    // into death.
    EXPECT_TRUE(s->IsDead());
    EXPECT_EQ(actor->GetId(), ACTOR_DEAD_ID) << "the entity's end of life took the actor out";
}

// Supplies a maximum and a clamped add, as a kind does; everything else is
// the base's formulas.
class FormulaState : public TAcrState {
public:
    using TAcrState::TAcrState;
    // A fixed maximum turns rates into amounts: a rate of 0.5 is 100 HP, and 0.1 is 20.
    float GetMaxHp() const override { return 200.0f; }
    // The base cannot see m_hp, so this override is its only way to read or change the health. It
    // must therefore return the value after the clamp, and a delta of 0 must leave the health as
    // it is.
    float AddHp(float delta) override { return m_hp = std::clamp(m_hp + delta, 0.0f, 200.0f); }
    float GetMaxBerserk() const override { return 45.0f; }
    // The same contract as AddHp with a range of 0 to 45. The return value is the new total, not
    // the amount that was added.
    float AddBerserk(float delta) override { return m_berserk = std::clamp(m_berserk + delta, 0.0f, 45.0f); }
    // Starting at 50, away from both ends, lets a case move the health up or down before the clamp
    // acts.
    float m_hp = 50.0f;
    float m_berserk = 0.0f;
};

// Runs one operation per case on a fresh state and then reads the result both from the fields and
// through the base's getters. Starting from 50 of 200, AddHpRate(0.1) adds 20 and gives 70, while
// AddHpRate(-1) takes 200 and is stopped at 0. AddBerserkRate(2) asks for 90 and is stopped at 45.
TEST(StateStatus, HealthAndBerserkFollowFromMaximumAndAdd) {
    struct Case {
        const char* m_name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They take
        // the base type, and the calls reach the overrides by virtual dispatch.
        void (*m_do)(TAcrState*);
        float m_hp;
        float m_berserk;
    };
    const Case cases[] = {
        {"SetHp 80", [](TAcrState* s) { s->SetHp(80.0f); }, 80.0f, 0.0f},
        {"SetHp 500 clamps", [](TAcrState* s) { s->SetHp(500.0f); }, 200.0f, 0.0f},
        {"SetHpRate 0.5", [](TAcrState* s) { s->SetHpRate(0.5f); }, 100.0f, 0.0f},
        {"AddHpRate 0.1", [](TAcrState* s) { s->AddHpRate(0.1f); }, 70.0f, 0.0f},
        {"AddHpRate -1 clamps", [](TAcrState* s) { s->AddHpRate(-1.0f); }, 0.0f, 0.0f},
        {"SetBerserk 9", [](TAcrState* s) { s->SetBerserk(9.0f); }, 50.0f, 9.0f},
        {"SetBerserkRate 1", [](TAcrState* s) { s->SetBerserkRate(1.0f); }, 50.0f, 45.0f},
        {"AddBerserkRate 2 clamps", [](TAcrState* s) { s->AddBerserkRate(2.0f); }, 50.0f, 45.0f},
        {"ApplyDamage 30", [](TAcrState* s) { s->ApplyDamage(30.0f, nullptr); }, 20.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Built with a null constructor argument, so the table can hold only operations that never
        // follow that pointer.
        FormulaState state(nullptr);
        c.m_do(&state);
        EXPECT_FLOAT_EQ(state.m_hp, c.m_hp);
        EXPECT_FLOAT_EQ(state.GetHp(), c.m_hp);
        EXPECT_FLOAT_EQ(state.GetHpRate(), c.m_hp / 200.0f);
        EXPECT_FLOAT_EQ(state.GetBerserk(), c.m_berserk);
        EXPECT_FLOAT_EQ(state.GetBerserkRate(), c.m_berserk / 45.0f);
    }
}

// Here nothing clamps the health, unlike the formula state above. SetHp(260) stays at 260 of 200,
// a rate of 1.3, and AddHp(-70) from 50 leaves -20, a rate of -0.1. Code that reads an enemy's
// rate must cope with values outside 0 to 1.
TEST_F(StatusFixture, AnEnemysHealthLivesOnItsSpawnRecord) {
    struct Case {
        const char* m_name;
        void (*m_do)(TAcrState*);
        float m_hp;
        float m_max;
    };
    const Case cases[] = {
        {"SetHp 80", [](TAcrState* s) { s->SetHp(80.0f); }, 80.0f, 200.0f},
        {"SetHp 260 unclamped", [](TAcrState* s) { s->SetHp(260.0f); }, 260.0f, 200.0f},
        {"SetHpRate 0.5", [](TAcrState* s) { s->SetHpRate(0.5f); }, 100.0f, 200.0f},
        {"AddHp -70", [](TAcrState* s) { s->AddHp(-70.0f); }, -20.0f, 200.0f},
        {"AddHpRate 0.25", [](TAcrState* s) { s->AddHpRate(0.25f); }, 100.0f, 200.0f},
        {"ApplyDamage 30", [](TAcrState* s) { s->ApplyDamage(30.0f, nullptr); }, 20.0f, 200.0f},
        {"SetMaxHpAndHp 300", [](TAcrState* s) { s->SetMaxHpAndHp(300.0f); }, 300.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_ENEMY);
        EnemyParamRecord param{};
        // GetSpawnRate answers this value from the parameter record, while GetSpawnGroup answers
        // the spawn number from the spawn record. The two numbers are far apart so that a mix-up
        // would show.
        param.m_rate = 2.5f;
        EnemySpawnRecord record{};
        record.m_maxHp = 200.0f;
        record.m_hp = 50.0f;
        record.m_spawnNumber = 226;
        record.m_param = &param;
        // The actor keeps the pointer, which is why the operation's effect can be read back from
        // the local record afterwards.
        actor->SetSpawnRecord(&record);
        TAcrState* state = State(actor);
        c.m_do(state);
        EXPECT_FLOAT_EQ(record.m_hp, c.m_hp);
        EXPECT_FLOAT_EQ(record.m_maxHp, c.m_max);
        EXPECT_FLOAT_EQ(state->GetHp(), c.m_hp);
        EXPECT_FLOAT_EQ(state->GetHpRate(), c.m_hp / c.m_max);
        EXPECT_EQ(state->GetSpawnRate(), 2.5f);
        EXPECT_EQ(state->GetSpawnGroup(), 226);
        // The actor lives until TearDown, but the record and its parameters end with this
        // iteration. Detaching them here keeps the actor from holding a dangling pointer.
        actor->SetSpawnRecord(nullptr);
    }
    // Without a record nothing is written and the delta comes back.
    TAcrState* bare = State(Make(ENTITY_ENEMY));
    // With no health to add to, the result is the delta itself, -7, not a health of 0. The return
    // value is a real HP only while a record is set.
    EXPECT_EQ(bare->AddHp(-7.0f), -7.0f);
    bare->SetHpRate(0.5f);
    EXPECT_EQ(bare->GetHpRate(), 0.0f);
    // A zeroed record has a maximum of 0, and dividing by it would give NaN. The rate has to be
    // answered as 0 before the division.
    EnemySpawnRecord empty{};
    TActor* zero = Make(ENTITY_ENEMY);
    zero->SetSpawnRecord(&empty);
    EXPECT_EQ(State(zero)->GetHpRate(), 0.0f) << "no maximum, no rate";
    zero->SetSpawnRecord(nullptr);
}

// The status stores health as a fraction while the state's methods speak in points, so each case
// checks both sides. A delta of -20 is divided by the maximum of 100, takes 0.2 from the record's
// 0.5 and returns 30 points. A recovery of 60 would reach 1.1 and is stopped at the recoverable
// 0.75, not at the maximum.
TEST_F(StatusFixture, AHeroinesHealthLivesOnHerStatusWithItsClamps) {
    struct Case {
        const char* m_name;
        float m_delta;
        bool m_waiting;
        float m_hp;  // the record's, 1.0 the base life
    };
    // HP 0.5 of maximum 1.0, recoverable up to 0.75; the action data's
    // multiplier makes the maximum 100.
    const Case cases[] = {
        {"damage", -20.0f, false, 0.3f},        {"damage floors at 0", -80.0f, false, 0.0f},
        {"recovery", 10.0f, false, 0.6f},       {"recovery stops at the recoverable", 60.0f, false, 0.75f},
        {"waiting for an event", -20.0f, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        PlayerStatus status{};
        status.m_hp = 0.5f;
        status.m_maxHp = 1.0f;
        status.m_recoverableHp = 0.75f;
        TAcrState* state = State(Make(ENTITY_PLAYER));
        // The health is filled in before binding, because binding looks at it and marks the state
        // dead when none is left.
        state->BindPlayerStatus(&status);
        // While this flag is set the delta is dropped whole: the record keeps 0.5 and AddHp still
        // returns the current 50 points.
        state->SetFlag(STATE_FLAG_WAITING_EVENT, c.m_waiting);
        EXPECT_FLOAT_EQ(state->GetMaxHp(), 100.0f);
        EXPECT_FLOAT_EQ(state->AddHp(c.m_delta), c.m_hp * 100.0f);
        EXPECT_FLOAT_EQ(status.m_hp, c.m_hp);
        EXPECT_FLOAT_EQ(state->GetHpRate(), c.m_hp);
        // The two probes lie on either side of the health. The exact value is not asked for, since
        // rounding in a product such as 0.3 x 100 would decide that answer.
        EXPECT_TRUE(state->IsHpAbove(c.m_hp * 100.0f - 1.0f));
        EXPECT_FALSE(state->IsHpAbove(c.m_hp * 100.0f + 0.001f));
    }

    PlayerStatus status{};
    status.m_hp = 0.05f;
    status.m_maxHp = 1.0f;
    status.m_recoverableHp = 1.0f;
    TAcrState* state = State(Make(ENTITY_PLAYER));
    state->BindPlayerStatus(&status);
    EXPECT_FALSE(state->IsDead());
    // From 5 points a hit of 50 would go far below zero, but this call leaves 1 point, which is
    // 0.01 in the record. The lost rate is then 1 - 0.01 = 0.99.
    state->DamageNonLethal(50.0f);
    EXPECT_FLOAT_EQ(status.m_hp, 0.01f) << "never below 1.0 of 100";
    EXPECT_FLOAT_EQ(state->GetLostHpRate(), 0.99f);
    // Berserk: the gauge 0..1 of a maximum of 45.
    EXPECT_FLOAT_EQ(state->GetMaxBerserk(), 45.0f);
    // 9 points of 45 raise the gauge by 0.2. Adding 100 more would take it past 2, so it stops at
    // 1 and the call returns the full 45.
    EXPECT_FLOAT_EQ(state->AddBerserk(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(status.m_berserkGauge, 0.2f);
    EXPECT_FLOAT_EQ(state->AddBerserk(100.0f), 45.0f) << "the gauge is full at 1";
    EXPECT_FLOAT_EQ(static_cast<TAcrPlayerState*>(state)->GetBerserkGauge(), 1.0f);
    // Sets the gauge outright, also downwards: it goes from 1.0 to 0.5 instead of being added to.
    state->SetBerserkRate(0.5f);
    EXPECT_FLOAT_EQ(status.m_berserkGauge, 0.5f);

    // A status bound with no HP left marks the state dead; revival refills.
    PlayerStatus down{};
    // m_hp is left at the zero from the initialiser, which is what makes the bind below mark her
    // dead.
    down.m_maxHp = 1.0f;
    down.m_recoverableHp = 1.0f;
    TAcrState* fallen = State(Make(ENTITY_PLAYER));
    fallen->BindPlayerStatus(&down);
    EXPECT_TRUE(fallen->IsDead());
    fallen->Revive();
    EXPECT_FALSE(fallen->IsDead());
    EXPECT_FLOAT_EQ(down.m_hp, 1.0f);
}

// The first half shows the attack rate being picked by difficulty, the second the damage rates
// being filtered by a mission's condition. Both variables are read when a getter is called, so
// changing one takes effect on a state that already exists.
TEST_F(StatusFixture, RatesAreSetByIndexAndTheAttackRateReadsTheDifficulty) {
    struct Case {
        int32_t m_difficulty;
        float m_rate;
    };
    // Five rates are stored, and a difficulty outside 0 to 4 is brought to the nearest end: 7
    // reads entry 4, which is 3.0, and -1 reads entry 0, which is 0.5.
    const Case cases[] = {{0, 0.5f}, {2, 1.5f}, {4, 3.0f}, {7, 3.0f}, {-1, 0.5f}};
    TAcrState* state = State(Make(ENTITY_MODEL));
    const float rates[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
    for (int32_t i = 0; i < 5; ++i) state->SetDifficultyRate(i, rates[i]);
    for (const Case& c : cases) {
        VariableHandle("$difficulty").Set(c.m_difficulty);
        EXPECT_EQ(state->GetAttackRate(nullptr), c.m_rate) << "difficulty " << c.m_difficulty;
        EXPECT_EQ(GetActorAttackRate(state, nullptr), c.m_rate) << "through the strategy";
    }

    // An enemy in a mission whose condition lets one damage component count.
    struct MissionCase {
        int32_t m_mission;
        int32_t m_condition;
        std::vector<float> m_rates;
    };
    // A condition filters only while a mission is on: mission 0 with condition 13 changes nothing.
    // In a mission, 13 lets through component 0 and 14 component 1, and condition 0 lets through
    // all five.
    const MissionCase missions[] = {{0, 13, {2, 3, 4, 5, 6}}, {1, 0, {2, 3, 4, 5, 6}},
                                    {1, 13, {2, 0, 0, 0, 0}}, {1, 14, {0, 3, 0, 0, 0}}};
    TAcrState* enemy = State(Make(ENTITY_ENEMY));
    TAcrState* plain = State(Make(ENTITY_MODEL));
    // Each component gets its own value, 2 to 6, so a wrong index would be visible. The rates are
    // stored once before the mission cases. Component 1 reads 0 under condition 13 and 3 again
    // under 14, so the filter acts on the answer and leaves the stored rates alone.
    for (int32_t i = 0; i < 5; ++i) {
        enemy->SetDamageRate(i, 2.0f + static_cast<float>(i));
        plain->SetDamageRate(i, 2.0f + static_cast<float>(i));
    }
    for (const MissionCase& m : missions) {
        VariableHandle("$mission").Set(m.m_mission);
        VariableHandle("$mission_condition").Set(m.m_condition);
        std::vector<float> got, plainGot;
        for (int32_t i = 0; i < 5; ++i) {
            got.push_back(enemy->GetDamageRate(i));
            plainGot.push_back(plain->GetDamageRate(i));
        }
        EXPECT_EQ(got, m.m_rates) << m.m_mission << "/" << m.m_condition;
        EXPECT_EQ(plainGot, (std::vector<float>{2, 3, 4, 5, 6})) << "only enemies follow mission conditions";
    }
}

TEST_F(StatusFixture, AHeroineKeepsHerInputLockAndCarriedObject) {
    // The cast is unchecked and relies on ENTITY_PLAYER getting a player state, which the first
    // test confirms through GetSelfIfPlayer.
    TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(Make(ENTITY_PLAYER)));
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    state->BindPlayerStatus(&status);
    EXPECT_EQ(state->GetInputLock(), INPUT_LOCK_AIRBORNE) << "locked as airborne until her first update";
    EXPECT_FALSE(state->IsInputFree());
    // Copies the outcome to the status: the byte becomes 0 while any lock bit is set and 1 once
    // none is.
    state->RefreshInputLock();
    EXPECT_EQ(status.m_qtkReady, 0);
    state->ClearInputLock(INPUT_LOCK_AIRBORNE);
    // Locks are bits that add up. HasInputLock asks whether any of the given bits is set, so MUTED
    // with BUSY answers true although BUSY is clear.
    state->SetInputLock(INPUT_LOCK_DEAD | INPUT_LOCK_MUTED);
    EXPECT_TRUE(state->HasInputLock(INPUT_LOCK_MUTED | INPUT_LOCK_BUSY));
    EXPECT_FALSE(state->HasInputLock(INPUT_LOCK_BUSY));
    // Both bits have to go before she is free, since a single remaining one keeps the input
    // locked.
    state->ClearInputLock(INPUT_LOCK_DEAD | INPUT_LOCK_MUTED);
    EXPECT_TRUE(state->IsInputFree());
    state->RefreshInputLock();
    EXPECT_EQ(status.m_qtkReady, 1) << "the record's input-free byte";

    // A transformation holds its lock bit.
    state->SetTransforming(true);
    EXPECT_TRUE(state->HasInputLock(INPUT_LOCK_TRANSFORM));
    // The byte has changed with no RefreshInputLock call in between, so SetTransforming brings the
    // record up to date itself.
    EXPECT_EQ(status.m_qtkReady, 0);
    state->SetTransforming(false);
    EXPECT_TRUE(state->IsInputFree());

    // Only the address is used, as the identity of the carried thing. The value is never looked
    // at.
    const int32_t shape = 0;
    EXPECT_EQ(state->GetCarriedObject(), nullptr);
    state->CarryObject(&shape);
    // Picking something up grants one hit until SetCarriedHits says otherwise.
    EXPECT_EQ(state->GetCarriedHits(), 1);
    EXPECT_EQ(state->GetCarriedObject(), &shape);
    EXPECT_TRUE(state->IsCarriedObject(&shape));
    state->SetCarriedHits(3);
    // Spends a hit and returns how many are left, so the three hits give 2, 1 and 0.
    EXPECT_EQ(state->UseCarriedHit(), 2);
    EXPECT_EQ(state->UseCarriedHit(), 1);
    EXPECT_EQ(state->UseCarriedHit(), 0);
    EXPECT_EQ(state->UseCarriedHit(), 0) << "not below 0";
    EXPECT_EQ(state->GetCarriedObject(), nullptr) << "no hits left, nothing carried";
    EXPECT_TRUE(state->IsCarriedObject(&shape)) << "though still remembered";
    state->DropCarriedObject();
    // Only dropping forgets the address. Running out of hits merely hides the object from
    // GetCarriedObject.
    EXPECT_FALSE(state->IsCarriedObject(&shape));
}

// Drives one heroine through a sequence of action starts, each building on the chain left by the
// one before, so the order of the steps is part of the test. The window marks decide what a start
// does: inside continues the chain, outside breaks it, and unknown resets it to idle.
TEST_F(StatusFixture, ChainedActionsInsideTheirWindowsReachTheFinalLevel) {
    TActor* actor = Make(ENTITY_PLAYER);
    TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    state->BindPlayerStatus(&status);
    VariableHandle("$hud").Set(1);
    actor->GetEntity()->SetControlPhase(CONTROL_PAD);
    // The final level counts only in game control, which here takes both the HUD variable and the
    // pad phase. Checking it first keeps a failed setup from looking like a broken chain.
    ASSERT_TRUE(actor->GetEntity()->IsInGameControl());

    AcnActionRecord chained, plain;
    // This bit is what makes an action a chained one. The other record has it clear and serves for
    // a start with no chained action.
    chained.m_flagsA = ACN_A_BIT0;
    plain.m_flagsA = 0;
    auto start = [&](AcnActionRecord* record, uint8_t marks) { StartWithMarks(state, record, marks); };
    const uint8_t inside = ACN_MARK_WINDOW_KNOWN | ACN_MARK_INSIDE_WINDOW;
    EXPECT_FALSE(IsActorWpnLvFinal(state));
    // The first start inside its window already gives the final level, and further ones keep it.
    for (int32_t i = 0; i < 3; ++i) {
        start(&chained, inside);
        EXPECT_TRUE(IsActorWpnLvFinal(state)) << "after " << i + 1;
    }
    // The final level speeds her up by this factor, where a plain state answers 1.0.
    EXPECT_FLOAT_EQ(state->GetFinalLevelSpeedRate(), 1.35f);
    start(&chained, ACN_MARK_WINDOW_KNOWN);
    EXPECT_FALSE(IsActorWpnLvFinal(state)) << "one chained action outside its window breaks the chain";
    start(&chained, 0);
    EXPECT_TRUE(state->IsTwinIdle()) << "an unknown window resets the chain";
    start(&plain, inside);
    EXPECT_FALSE(state->IsTwinIdle()) << "an idle chain starts as the twin lead";
    EXPECT_TRUE(IsActorWpnLvFinal(state));

    // Out of game control the final level does not count.
    actor->GetEntity()->SetControlPhase(CONTROL_ANIM);
    // The chain itself has not been touched since the line above it answered true. Only the
    // control phase differs, so control is checked at the time of the question.
    EXPECT_FALSE(IsActorWpnLvFinal(state));
}

// Follows one chain through two outputs that react at different moments. The action start itself
// switches the score record's timer, while the hand effect is brought into line by the state's
// Update, which is why an Update stands before each look at the light.
TEST_F(StatusFixture, TheFinalLevelLightsHerHandsAndRunsTheScoreRecordsActionTimer) {
    TActor* actor = Make(ENTITY_PLAYER);
    TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
    TAcrAcnEffect* effect = actor->GetEntity()->GetEffect();
    ASSERT_NE(effect, nullptr);
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    state->BindPlayerStatus(&status);
    // A new heroine starts switched out, so she has to be brought into play for the light to be
    // handled.
    state->SetSwitchedOut(false);
    VariableHandle("$hud").Set(1);
    actor->GetEntity()->SetControlPhase(CONTROL_PAD);
    // The state is not handed this object. The timer calls are static and find the live score
    // record themselves, so it must be constructed before the first action start.
    TScoreManager score(0);
    AcnActionRecord chained;
    chained.m_flagsA = ACN_A_BIT0;
    // Looks at the slot afresh on each call, so the same lambda serves before and after every
    // change.
    const auto handLit = [effect] { return effect->GetSlot(ONE_EFFECT_COOL_HAND)->IsLive(); };

    StartWithMarks(state, &chained, ACN_MARK_WINDOW_KNOWN | ACN_MARK_INSIDE_WINDOW);
    EXPECT_TRUE(score.IsActionTimerRunning()) << "a start at the final level";
    state->Update();
    EXPECT_TRUE(handLit());
    state->Update();
    EXPECT_TRUE(handLit()) << "the light goes on";
    // Waiting for an event, the effect component puts it out and it stays out.
    state->SetFlag(STATE_FLAG_WAITING_EVENT, true);
    // The order matters: the effect component puts the light out first, and then the state's
    // Update must not switch it on again while she waits.
    effect->Update();
    state->Update();
    EXPECT_FALSE(handLit());
    state->SetFlag(STATE_FLAG_WAITING_EVENT, false);
    // No new action is started here. The chain still stands at the final level, and that alone
    // brings the light back once the wait ends.
    state->Update();
    EXPECT_TRUE(handLit());

    // A start known to be outside its window breaks the chain. The timer stops at once and the
    // light goes out with the next Update.
    StartWithMarks(state, &chained, ACN_MARK_WINDOW_KNOWN);
    EXPECT_FALSE(score.IsActionTimerRunning()) << "any other start stops it";
    state->Update();
    EXPECT_FALSE(handLit());

    // A start that is not a heroine's own (no status bound) is not reported.
    TAcrPlayerState* unbound = static_cast<TAcrPlayerState*>(State(Make(ENTITY_PLAYER)));
    // Started by hand so that there is something to stop. The start that follows is of the sort
    // that stopped the timer above, and the timer keeps running because this heroine has no
    // status.
    TScoreManager::StartActionTimer();
    StartWithMarks(unbound, &chained, ACN_MARK_WINDOW_KNOWN);
    EXPECT_TRUE(score.IsActionTimerRunning());
}

// Steps 1 to 4 stand for states 283 to 286, and a step can be entered only with its state's skill.
// When the next one cannot be entered, or step 4 is passed, the step returns to 0. With skill 90
// alone the sequence is 1, 0, 1, and with 90 to 92 it is 1, 2, 3, 0, 1.
TEST_F(StatusFixture, KindFoursComboStepsCycleThroughTheStepsSheCanEnter) {
    struct Case {
        const char* m_name;
        std::vector<int32_t> m_skills;  // the skills of states 283 to 286 are 90 to 93
        std::vector<int32_t> m_steps;
    };
    const Case cases[] = {
        {"all four", {90, 91, 92, 93}, {1, 2, 3, 4, 0, 1}},
        {"only 283", {90}, {1, 0, 1}},
        {"283 to 285", {90, 91, 92}, {1, 2, 3, 0, 1}},
    };
    // The last number of the Param row makes her kind 4. There is no EnParam chunk, as combo steps
    // do not need one.
    const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 4\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Learned skills are global, so each case starts from a cleared block. Otherwise the
        // skills of the case before would open further steps.
        ResetItemData(GetItemData());
        for (int32_t skill : c.m_skills) LearnSkill(skill);
        TActor* actor = Make(ENTITY_PLAYER, text.c_str());
        TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
        TAcrAcnEffect* effect = actor->GetEntity()->GetEffect();
        ASSERT_NE(effect, nullptr);
        for (int32_t step : c.m_steps) {
            state->AdvanceComboStep();
            EXPECT_EQ(state->GetComboStep(), step);
            EXPECT_EQ(effect->GetShownComboStep(), step) << "shown from 1; 0 is the reset";
        }
        // Every list of steps ends on 1. A step of 0 here would make the take-off check below fail
        // for the wrong reason.
        ASSERT_NE(state->GetComboStep(), 0);
        // Kind 4 differs from the other kinds in this: a kind 1 heroine loses her step on the same
        // call.
        state->SetAirborne();
        EXPECT_NE(state->GetComboStep(), 0) << "kind 4 keeps her step on take-off";
        state->ResetComboStep();
        EXPECT_EQ(state->GetComboStep(), 0);
        EXPECT_EQ(effect->GetShownComboStep(), 0);
    }
    // Clears the skills of the last case so that tests running later do not inherit them.
    ResetItemData(GetItemData());
}

// The two actions differ in the number after the rate pair, 1 for the looping one and 0 for the
// other. With no action running, the release is refused as well.
TEST_F(StatusFixture, AHeroineLetsGoOfWhatSheCarriesOnlyInALoopingMotion) {
    const char* const text =
        "chunk Param\nrecord Param\nrow 0 40 170 1 1\n"
        "chunk Action\nrecord loop\nrow anime loop - 1.0|1.0 1 0\nrecord once\nrow anime once - 1.0|1.0 0 0\n";
    struct Case {
        const char* m_action;  // null: none runs
        bool m_released;
    };
    const Case cases[] = {{nullptr, false}, {"once", false}, {"loop", true}};
    const int32_t object = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_action != nullptr ? c.m_action : "none");
        TActor* actor = Make(ENTITY_PLAYER, text);
        TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
        if (c.m_action != nullptr) {
            TAcrAction* action = actor->GetEntity()->GetAction();
            action->RequestByName(vor::CalcNameHash(c.m_action), false);
            // The request takes effect at once, so the action is current with no update in
            // between. A misspelt name would otherwise pass for a refusal.
            ASSERT_NE(action->GetCurrent(), nullptr);
        }
        // Four things are prepared, and a release takes all of them: the object, its one hit, the
        // held item and flag 6. A refusal leaves each as it was, so nothing is half released.
        state->CarryObject(&object);
        state->SetHeldItem(3);
        state->SetFlag(6, true);
        EXPECT_EQ(state->ReleaseCarried(), c.m_released);
        EXPECT_EQ(state->IsCarriedObject(&object), !c.m_released);
        EXPECT_EQ(state->CheckFlag(6), !c.m_released);
        EXPECT_EQ(state->GetHeldItem(), c.m_released ? 0 : 3);
        EXPECT_EQ(state->GetCarriedHits(), c.m_released ? 0 : 1);
    }
}

// The tabled points fit a rate of 1.3 up to 20 final hits, then 0.2 more for each hit, and a cap
// from 30 on. For 25 hits that is 1.3 + 5 x 0.2 = 2.3, and for 30 it is 3.3, which 40 hits do not
// exceed.
TEST_F(StatusFixture, TheComboAttackRateGrowsWithFinalHitsUpToItsCap) {
    struct Case {
        int32_t m_hits;
        float m_rate;
    };
    // Every start of a chained attack inside its window counts, the first too.
    const Case cases[] = {{1, 1.3f}, {20, 1.3f}, {25, 2.3f}, {30, 3.3f}, {40, 3.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_hits);
        TActor* actor = Make(ENTITY_PLAYER);
        TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
        PlayerStatus status{};
        status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
        state->BindPlayerStatus(&status);
        VariableHandle("$hud").Set(1);
        actor->GetEntity()->SetControlPhase(CONTROL_PAD);
        AcnActionRecord attack;
        // The first bit makes the action chained and the second makes it an attack. Both matter,
        // since it is chained attacks that are counted.
        attack.m_flagsA = ACN_A_BIT0 | ACN_A_FIRES_BULLETS;
        AcnRunContext c0{};
        c0.m_action = &attack;
        c0.SetMark(ACN_MARK_WINDOW_KNOWN, true);
        c0.SetMark(ACN_MARK_INSIDE_WINDOW, true);
        // The same context is started again and again with no Update in between, so the count
        // depends on the starts alone and not on time.
        for (int32_t i = 0; i < c.m_hits; ++i) state->OnActionStart(&c0);
        EXPECT_EQ(state->GetFinalHits(), c.m_hits);
        // An argument of 1.0 makes the result the rate itself. The tolerance absorbs the rounding
        // of the 0.2 steps.
        EXPECT_NEAR(state->ApplyComboAttackRate(1.0f), c.m_rate, 1e-5f);
    }
    // Without a chain she gets neither the growth nor the 1.3 it starts from.
    TAcrPlayerState* idle = static_cast<TAcrPlayerState*>(State(Make(ENTITY_PLAYER)));
    EXPECT_EQ(idle->ApplyComboAttackRate(1.0f), 1.0f) << "below the final level nothing changes";
}

// Init copies the four floats after the leading int of EnParam into damage rates 0 to 3. The kind
// comes from the Param row and sets how many air actions she may take before landing. Each case
// starts from its own actor, so counters do not carry over.
TEST_F(StatusFixture, AHeroinesInitReadsHerActionDataAndHerKind) {
    struct Case {
        int32_t m_kind;
        int32_t m_airActions;
    };
    // Kind 1 has the two-air-actions flag, kind 3 has not.
    const Case cases[] = {{1, 2}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        // The four floats differ except where the default would do, so a shifted offset would show
        // in one of the rates.
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(c.m_kind) +
                                 "\nchunk EnParam\nint 100\nfloat 1.0\nfloat 0.5\nfloat 0.25\nfloat 2.0\n";
        TAcrState* state = State(Make(ENTITY_PLAYER, text.c_str()));
        EXPECT_EQ(state->Init(), vor::TASK_RUNNING);
        EXPECT_EQ(state->GetDamageRate(0), 1.0f);
        EXPECT_EQ(state->GetDamageRate(1), 0.5f);
        EXPECT_EQ(state->GetDamageRate(2), 0.25f);
        EXPECT_EQ(state->GetDamageRate(3), 2.0f);
        EXPECT_EQ(state->GetDamageRate(4), 1.0f) << "the special-hit rate is not in the data";
        // The permission is asked before each count, as CountAirAction only counts. Kind 1 passes
        // twice and is refused the third time, kind 3 is refused the second time.
        for (int32_t i = 0; i < c.m_airActions; ++i) {
            EXPECT_TRUE(state->CanAirAction()) << i;
            state->CountAirAction();
        }
        EXPECT_FALSE(state->CanAirAction());
        state->ResetAirActionCount();
        EXPECT_TRUE(state->CanAirAction());
    }
    // A short EnParam chunk is not read past its end.
    TAcrState* shortData =
        State(Make(ENTITY_PLAYER, "chunk Param\nrecord Param\nrow 0 40 170 1 1\nchunk EnParam\nint 100\n"));
    EXPECT_EQ(shortData->Init(), vor::TASK_RUNNING);
    // The chunk ends after its int, so the rate keeps its default of 1.0.
    EXPECT_EQ(shortData->GetDamageRate(1), 1.0f);
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    // The maximum depends on the status as well as on the data: without one bound it would read
    // 1.0. The int is within the short chunk, so the multiplier of 100 still applies.
    shortData->BindPlayerStatus(&status);
    EXPECT_EQ(shortData->GetMaxHp(), 100.0f);
    EXPECT_EQ(shortData->GetMaxBerserk(), 1.0f) << "no berserk maximum at byte 76";
}

// Works on one status throughout, so the gauge left by each step is the starting point of the
// next. The slots returned are the status's own, compared by address, and a gauge changed through
// the state is read back directly from the record.
TEST_F(StatusFixture, AHeroinesWeaponSlotsComeFromHerStatus) {
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    for (int32_t i = 0; i < 3; ++i) {
        status.m_weapons[i].m_slotNo = i;
        // A gain rate of 1.0 lets the gain arrive unscaled, so the expected gauge below needs only
        // the emotion factor.
        status.m_weapons[i].m_gainRate = 1.0f;
    }
    status.m_weapons[0].m_gauge = 0.25f;
    // The current weapon is 1 while only slot 0 has a gauge, so reading 0.25 later proves that the
    // gauge did not come from the current slot.
    status.m_currentWeapon = 1;
    TAcrState* state = State(Make(ENTITY_PLAYER));
    EXPECT_EQ(state->GetWeaponSlot(0), nullptr);
    state->BindPlayerStatus(&status);
    EXPECT_EQ(state->GetWeaponSlot(0), &status.m_weapons[0]);
    EXPECT_EQ(state->GetWeaponSlot(1), &status.m_weapons[1]);
    EXPECT_EQ(state->GetWeaponSlot(2), &status.m_weapons[2]);
    EXPECT_EQ(state->GetWeaponSlot(7), &status.m_weapons[0]) << "outside 0..2: slot 0";
    // The gauge of the slot of index 18: the base's previous weapon index is
    // 3, which reads slot 0 until the character state tracks its weapons.
    EXPECT_EQ(state->GetWeaponGauge(), 0.25f);
    // The gain passes through the emotion's factor 7 (an amount of its own
    // until the character state keeps an emotion).
    const float gain = state->ApplyEmotionFactor7(0.5f);
    // The expected value repeats the clamp: 0.25 plus the gain, but no more than 1.
    state->AddWeaponGauge(0.5f);
    EXPECT_FLOAT_EQ(status.m_weapons[0].m_gauge, std::min(1.0f, 0.25f + gain));
    state->AddWeaponGauge(1.0f);
    EXPECT_FLOAT_EQ(state->GetWeaponGauge(), 1.0f) << "the slot keeps its gauge within 0..1";

    // The weapon sounds spend the gauge: a whole one or a third.
    status.m_weapons[0].m_gauge = 0.5f;
    state->PlayWeaponSoundB();
    // Sound B costs a third: 0.5 - 0.3333 = 0.1667. Sound A then costs a whole gauge, takes what
    // is left and stops at 0.
    EXPECT_NEAR(status.m_weapons[0].m_gauge, 0.1667f, 1e-4f);
    state->PlayWeaponSoundA();
    EXPECT_EQ(status.m_weapons[0].m_gauge, 0.0f);
    state->PlayWeaponSoundA();
    EXPECT_EQ(status.m_weapons[0].m_gauge, 0.0f) << "an empty gauge only swishes";
    ResetSeRequests();
    // Filled again because the sounds above have emptied it, and the blend below uses the gauge as
    // its weight.
    status.m_weapons[0].m_gauge = 1.0f;

    // A full gauge blends the attack's hit stop all the way to its second record.
    state->BlendHitStopByWeaponGauge(CHitStopData(0.5f, 2.0f), CHitStopData(0.1f, 8.0f));
    // At weight 1 nothing of the first record, 0.5 for 2, remains: both the scale and the duration
    // are the second's.
    EXPECT_FLOAT_EQ(state->GetHitStopScale(), 0.1f);
    EXPECT_FLOAT_EQ(state->GetHitStop().GetRemaining(), 8.0f);
}

// One heroine is updated in three conditions in turn: with no status, out of game control and in
// it. Each keeps the hit stop and motion rate set before. The lock cases then use fresh heroines.
TEST_F(StatusFixture, AHeroinesUpdateKeepsHerInputLockAndTimeScale) {
    TActor* actor = Make(ENTITY_PLAYER);
    TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
    vor::Task clock;
    // Sets the frame time that the updates below work with. The clock is not tied to the actor, so
    // the frame time is shared, and it has to be set before the first timed Update.
    clock.RunRoot(1.0f / 60.0f);
    EXPECT_EQ(state->Update(), vor::TASK_RUNNING);
    EXPECT_EQ(state->GetInputLock(), INPUT_LOCK_AIRBORNE) << "no status bound: nothing runs";

    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    status.m_rings[0] = 1;  // the power ring
    state->BindPlayerStatus(&status);
    // A scale of 0.5 lasting 10, next to a motion rate of 0.8. The two differ, so the time scale
    // shows which of them took part.
    state->SetHitStop(0.5f, 10.0f);
    state->SetMotionRate(0.8f);
    // Switched out (as every heroine starts) and out of game control.
    state->Update();
    EXPECT_FLOAT_EQ(state->GetTimeScale(), 0.8f) << "out of game control only the motion rate counts";
    // The hit stop runs down even while its scale is ignored. It is counted in sixtieths of a
    // second, so one frame of 1/60 takes 1 from 10.
    EXPECT_NEAR(state->GetHitStop().GetRemaining(), 9.0f, 1e-4f);
    EXPECT_EQ(state->GetRings().GetRingNo(0), 1);
    float power = 1.0f;
    // The ring number reached the state from the status, and its modifier changes the value in
    // place and returns true, where a plain state returns false.
    EXPECT_TRUE(state->ApplyRingModifier0(&power));
    EXPECT_FLOAT_EQ(power, 1.2f);

    // In game control a switched-out heroine recovers slowly.
    VariableHandle("$hud").Set(1);
    actor->GetEntity()->SetControlPhase(CONTROL_PAD);
    // Lowered from full so that there is room to recover; at 1.0 the clamp would hide the gain.
    status.m_hp = 0.5f;
    state->Update();
    // She regains a sixth of a point per second. One frame gives 1/60 x 1/6 points, divided by 100
    // to get the record's fraction.
    EXPECT_FLOAT_EQ(status.m_hp, 0.5f + 1.0f / 60.0f / 6.0f / 100.0f);
    EXPECT_FLOAT_EQ(state->GetTimeScale(), 0.8f * 0.5f) << "in game control the hit stop counts";

    // Her input-lock bits follow her condition once she is in play.
    struct Case {
        const char* m_name;
        void (*m_set)(TAcrPlayerState*);
        uint64_t m_lock;
    };
    // The dead case keeps full health and sets only the mark, so the lock follows the mark and not
    // the HP.
    const Case cases[] = {
        {"free", [](TAcrPlayerState*) {}, 0},
        {"airborne", [](TAcrPlayerState* s) { s->SetFlag(STATE_FLAG_AIRBORNE, true); }, INPUT_LOCK_AIRBORNE},
        {"dead", [](TAcrPlayerState* s) { s->SetDead(true); }, INPUT_LOCK_DEAD},
        {"muted", [](TAcrPlayerState* s) { s->SetFlag(STATE_FLAG_SOUND_MUTED, true); }, INPUT_LOCK_MUTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // A new actor for each case, since a condition set by one would otherwise still hold in
        // the next.
        TActor* other = Make(ENTITY_PLAYER);
        auto* s = static_cast<TAcrPlayerState*>(State(other));
        PlayerStatus own{};
        own.m_hp = own.m_maxHp = own.m_recoverableHp = 1.0f;
        s->BindPlayerStatus(&own);
        s->SetSwitchedOut(false);
        ASSERT_FALSE(s->IsSwitchedOut());
        c.m_set(s);
        s->Update();
        // She begins with the airborne lock, so the free case ending at 0 shows that Update also
        // clears bits whose condition does not hold.
        EXPECT_EQ(s->GetInputLock(), c.m_lock);
        EXPECT_EQ(own.m_qtkReady, c.m_lock == 0 ? 1 : 0);
    }
}

// Goes through independent little features on one bound heroine of kind 1. Health starts at half
// so that the regeneration at the end has room to act.
TEST_F(StatusFixture, AHeroinesSmallCountersAndBits) {
    TActor* actor = Make(ENTITY_PLAYER);
    TAcrPlayerState* state = static_cast<TAcrPlayerState*>(State(actor));
    PlayerStatus status{};
    status.m_hp = 0.5f;
    status.m_maxHp = status.m_recoverableHp = 1.0f;
    state->BindPlayerStatus(&status);

    // Combo step: kinds other than 4 count up and reset on take-off.
    state->AdvanceComboStep();
    state->AdvanceComboStep();
    // No skills are learned here, and the steps still go up. The skill check belongs to kind 4.
    EXPECT_EQ(state->GetComboStep(), 2);
    state->SetAirborne();
    EXPECT_EQ(state->GetComboStep(), 0) << "taking off resets it";

    state->SetFlag(STATE_FLAG_COUNTER_READY, true);
    state->ClearCounterReady();
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_COUNTER_READY));
    state->SetPendingHitBonus(7);
    EXPECT_EQ(state->GetPendingHitBonus(), 7);
    state->ClearPendingHitBonus();
    EXPECT_EQ(state->GetPendingHitBonus(), 0);
    // This bonus is kept apart from the attack rate: GetAttackRate(nullptr) further down gives
    // 0.75 with the 0.3 still set.
    state->SetAttackBonus(0.3f);
    EXPECT_EQ(state->GetAttackBonus(), 0.3f);

    // Player bits, each on its own.
    state->SetTwinBit(true);
    state->SetPlayerBit3(true);
    EXPECT_TRUE(state->IsTwinBit());
    EXPECT_TRUE(state->IsPlayerBit3());
    EXPECT_FALSE(state->IsFinalDrive());
    // The bit is set and the answer is still false, so the bit alone is not enough.
    state->SetPlayerBit2(true);
    EXPECT_FALSE(state->CanCounterSlow()) << "only the heroine the player controls";
    state->SetTwinBit(false);
    EXPECT_FALSE(state->IsTwinBit());
    // Clearing one bit must leave its neighbours, so bit 3 is asked for again after the twin bit
    // is gone.
    EXPECT_TRUE(state->IsPlayerBit3());

    // The status's item multipliers are her attack and move rates.
    status.m_itemEffect.m_multiplierA = 1.5f;
    status.m_itemEffect.m_multiplierB = 0.75f;
    EXPECT_EQ(state->GetAttackStatusRate(), 1.5f);
    EXPECT_EQ(state->GetMoveStatusRate(), 0.75f);
    // A partner's attack is halved: 1.5 x 0.5.
    EXPECT_FLOAT_EQ(state->GetAttackRate(nullptr), 0.75f);

    // Regeneration without the buttons held gives its tick and stops.
    vor::Task clock;
    // One long frame of 0.6 seconds is enough for a tick to fall due in a single update.
    clock.RunRoot(0.6f);
    state->StartRegeneration();
    EXPECT_TRUE(state->IsRegenerating());
    state->UpdateRegeneration();
    // The tick is worth 1 point of 100, so the record goes from 0.5 to 0.51. The same update ends
    // the regeneration.
    EXPECT_FLOAT_EQ(status.m_hp, 0.51f);
    EXPECT_FALSE(state->IsRegenerating());
}

// A hit of 30 is 0.3 of the maximum and takes the HP from 0.8 to 0.5 in both cases. Normally a
// third of it, 0.1, also comes off the recoverable 1.0, leaving 0.9. While regenerating, the
// recoverable drops to the 0.8 she had before the hit.
TEST_F(StatusFixture, AHeroinesDamageLowersHerRecoverableHpFirst) {
    struct Case {
        const char* m_name;
        bool m_regenerating;
        float m_recoverable;  // the record's, after 30 of 100 damage from HP 0.8
    };
    const Case cases[] = {{"a third of the hit", false, 0.9f},
                          {"regenerating: down to the HP before the hit", true, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_PLAYER);
        auto* state = static_cast<TAcrPlayerState*>(State(actor));
        PlayerStatus status{};
        status.m_hp = 0.8f;
        status.m_maxHp = 1.0f;
        status.m_recoverableHp = 1.0f;
        state->BindPlayerStatus(&status);
        // What counts is the regeneration look that runs.
        if (c.m_regenerating) {
            TAcrAcnEffect* effect = actor->GetEntity()->GetEffect();
            effect->StartRecovery();
            // Starting the recovery is not enough on its own here. The slot is initialised by hand
            // so that the effect counts as running without a frame being played.
            effect->GetSlot(ONE_EFFECT_RECOVERY)->Init();
            ASSERT_TRUE(effect->IsRecovering());
        }
        bool refused = false;
        EXPECT_FLOAT_EQ(state->ApplyDamage(30.0f, &refused), 50.0f);
        EXPECT_FLOAT_EQ(status.m_hp, 0.5f);
        EXPECT_FLOAT_EQ(status.m_recoverableHp, c.m_recoverable);
        EXPECT_FALSE(refused);
    }
    TAcrState* unbound = State(Make(ENTITY_PLAYER));
    EXPECT_EQ(unbound->ApplyDamage(30.0f, nullptr), 0.0f) << "no status: nothing happens";
}

// Counts the messages posted by one request. The fixed mark posts one even at a gauge of 0.2,
// while without it the gauge has to be full, so 0.99 posts nothing.
TEST_F(StatusFixture, AHeroineAsksForBerserkWhenHerGaugeIsFixedOrFull) {
    struct Case {
        const char* m_name;
        bool m_fixed;
        float m_gauge;
        int32_t m_posted;
    };
    // Without a drive form (the entity's berserk lock), a full gauge is enough.
    const Case cases[] = {{"fixed", true, 0.2f, 1}, {"full", false, 1.0f, 1}, {"neither", false, 0.99f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_PLAYER);
        TAcrState* state = State(actor);
        PlayerStatus status{};
        status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
        status.m_berserkFixed = c.m_fixed;
        status.m_berserkGauge = c.m_gauge;
        state->BindPlayerStatus(&status);
        // States the condition the table depends on, since the expected counts hold for a locked
        // berserk mode.
        ASSERT_TRUE(actor->GetEntity()->IsBerserkModeLocked());
        // The queue may already hold messages from the setup, so only the difference across the
        // request is compared.
        const int32_t before = actor->GetQueuedCount();
        state->RequestBerserkAction();
        EXPECT_EQ(actor->GetQueuedCount() - before, c.m_posted);
    }
}

// Each hit starts from 60 of 100. With 20 damage the result would be 40: a floor of 0.5 holds it
// at 50 and reports a refusal, a floor of 0.3 lets it through. With 80 damage the result would be
// -20, which a negative floor turns into 0 without a refusal and an enemy that is not fixed keeps.
TEST_F(StatusFixture, AFixedEnemyStopsAtTheHpFloorOfItsPhase) {
    struct Case {
        const char* m_name;
        uint8_t m_fixed;
        float m_floor;
        float m_damage;  // share of the maximum
        float m_rate;    // HP rate after the hit
        bool m_refused;
    };
    const Case cases[] = {
        {"stops at the floor", 1, 0.5f, 0.2f, 0.5f, true},
        {"above the floor", 1, 0.3f, 0.2f, 0.4f, false},
        {"a negative floor ends the table: 0", 1, -1.0f, 0.8f, 0.0f, false},
        {"not fixed: plain damage", 0, 0.5f, 0.2f, 0.4f, false},
        {"not fixed: below zero", 0, 0.5f, 0.8f, -0.2f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TActor* actor = Make(ENTITY_ENEMY);
        // The floor is looked up by the controller's phase. Switching to AI gives phase 0, which
        // is the row filled in below.
        actor->GetEntity()->GetCtrl()->SwitchToAI();
        ASSERT_EQ(actor->GetEntity()->GetCtrl()->GetPhaseIndex(), 0);
        EnemyParamRecord param{};
        param.m_phases[0][0] = c.m_floor;
        EnemySpawnRecord record{};
        // This mark is what makes the enemy fixed. With it at 0 the floor in the parameter record
        // is ignored.
        record.m_bossMark = c.m_fixed;
        record.m_maxHp = 100.0f;
        record.m_hp = 60.0f;
        record.m_param = &param;
        actor->SetSpawnRecord(&record);
        bool refused = false;
        const float hp = State(actor)->ApplyDamage(c.m_damage * 100.0f, &refused);
        EXPECT_NEAR(record.m_hp, c.m_rate * 100.0f, 1e-3f);
        // The returned health is the one after the floor was applied, not what the damage alone
        // would have left.
        EXPECT_NEAR(hp, record.m_hp, 1e-3f);
        EXPECT_EQ(refused, c.m_refused);
        // Both records are locals of this iteration, so the actor must let go of them before they
        // end.
        actor->SetSpawnRecord(nullptr);
    }
}

// Covers three separate things: the break rate chosen by kind, the broken parts held as a bit mask
// with slot n at bit n, and the light-hit counter cleared by Update. The later steps share one
// enemy, so flags are put back before the next question.
TEST_F(StatusFixture, AnEnemysPartsLightHitsAndBreakRate) {
    struct Case {
        int32_t m_kind;
        float m_breakRate;
    };
    const Case kinds[] = {{1, 1.0f}, {12, 3.0f}, {17, 0.0f}};
    for (const Case& c : kinds) {
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(c.m_kind) + "\n";
        EXPECT_EQ(State(Make(ENTITY_ENEMY, text.c_str()))->GetPartBreakRate(), c.m_breakRate) << c.m_kind;
    }
    auto* enemy = static_cast<TAcrEnemyState*>(State(Make(ENTITY_ENEMY)));
    // Breaks slots 1 and 6. Slot 32 lies outside a 32-bit mask and is answered false.
    enemy->SetBrokenParts(0x2 | 0x40);
    EXPECT_TRUE(enemy->IsPartSlotBroken(1));
    EXPECT_TRUE(enemy->IsPartSlotBroken(6));
    EXPECT_FALSE(enemy->IsPartSlotBroken(0));
    EXPECT_FALSE(enemy->IsPartSlotBroken(32));
    // All the given parts must be broken: 0x42 matches exactly, while 0x43 also asks for slot 0
    // and fails.
    EXPECT_TRUE(enemy->ArePartsBroken(0x42));
    EXPECT_FALSE(enemy->ArePartsBroken(0x43));
    EXPECT_FALSE(enemy->IsLegBroken());
    enemy->SetFlag(23, true);
    EXPECT_TRUE(enemy->IsLegBroken()) << "limping counts as broken legs";
    // Cleared so that the next answer comes from the mask: 0x8 is slot 3, which counts as a leg.
    enemy->SetFlag(23, false);
    enemy->SetBrokenParts(0x8);
    EXPECT_TRUE(enemy->IsLegBroken());

    // Light hits in a row are forgotten by an update on the ground.
    vor::Task clock;
    clock.RunRoot(1.0f / 60.0f);
    enemy->CountLightHit();
    enemy->CountLightHit();
    enemy->SetFlag(STATE_FLAG_AIRBORNE, true);
    // The same Update that forgets the hits on the ground must keep them here, so the airborne
    // flag is the only thing that differs between the two calls.
    enemy->Update();
    EXPECT_EQ(enemy->GetLightHitCount(), 2) << "kept in the air";
    enemy->SetFlag(STATE_FLAG_AIRBORNE, false);
    enemy->Update();
    EXPECT_EQ(enemy->GetLightHitCount(), 0);

    // The practice's no-death switch.
    enemy->ZeroDamageTakenRate();
    // A rate of 0 cancels the damage as a factor, leaving the health alone. The reset returns it
    // to 1.0, the value an enemy starts with.
    EXPECT_EQ(enemy->GetDamageTakenRate(nullptr), 0.0f);
    enemy->ResetDamageTakenRate();
    EXPECT_EQ(enemy->GetDamageTakenRate(nullptr), 1.0f);
}

}  // namespace
