// The enemy state: light hits in a row becoming a knock-back, mission rules
// on damage components, HP floors of a fixed enemy's AI phases, parts chosen,
// worn and broken by hit type (and by HP rate for the kind that regrows),
// severed pieces requested from the kind's set, and death with its spawn
// record told and its clock of hide and removal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../ActorsFromText.h"
#include "GameControl.h"
#include "HudDisplay.h"
#include "HudRecorder.h"
#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "EnemyFixture.h"
#include "EnemyLostParts.h"
#include "LostPartsSet.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TAcrCtrl.h"
#include "TAcrAssetManager.h"
#include "TAcrModel.h"
#include "Serialization/ZodivCluster.h"

namespace {

// One frame at 60 frames a second; the tests that count frames, such as the regrowth one, rely on
// this default step.
constexpr float kEnemyFrame = 1.0f / 60.0f;

// The enemy state's fixtures: the guard is off so that every hit arrives.
struct EnemyStateFixture : EnemyFixture {
    // The two mission variables live outside the fixture and the tests overwrite them, so their
    // values are kept here for TearDown to put back.
    void SetUp() override {
        EnemyFixture::SetUp();
        m_param.m_flags = 0;
        m_missionSaved = m_mission.Get();
        m_conditionSaved = m_condition.Get();
    }
    // Runs even when a failed ASSERT leaves a test early, so the mission variables and the entry
    // hook are undone here rather than at the end of each test.
    void TearDown() override {
        m_mission.Set(m_missionSaved);
        m_condition.Set(m_conditionSaved);
        SetActorEntryHook(nullptr);
        EnemyFixture::TearDown();
    }
    TAcrCoreEnemy* ReadyEnemy() {
        TAcrCoreEnemy* enemy = Enemy();
        StateOf(enemy)->Init();
        return enemy;
    }
    // An enemy of another kind id (from the guarding enemy's text).
    TAcrCoreEnemy* EnemyOfKind(int32_t kindId) {
        // The kind id is the last number of the collision row, so another kind is made by
        // rewriting that row. The row must occur in the sample text exactly as spelled here:
        // otherwise find gives npos and replace throws.
        std::string text = SampleActionDataSource("guard_enemy");
        const std::string body = "row 0 40 170 2 40";
        text.replace(text.find(body), body.size(), "row 0 40 170 2 " + std::to_string(kindId));
        // The fixture owns each kind until the test is over, because the placed enemy is built
        // from it. Holding them by unique_ptr keeps their addresses fixed while the vector grows.
        m_kinds.push_back(std::make_unique<HitArenaKind>("enemy_kind", text));
        auto* enemy = static_cast<TAcrCoreEnemy*>(m_arena.Place(*m_kinds.back(), 2, 0.0f, 0.0f, 0.0f));
        // The one record is shared by every enemy of a test, so HP and state are filled again
        // here. A test that wants another record state has to set it after this call.
        m_record.m_maxHp = m_record.m_hp = 100.0f;
        m_record.m_state = 1;
        m_record.m_param = &m_param;
        enemy->SetSpawnRecord(&m_record);
        enemy->Init();
        StateOf(enemy)->Init();
        return enemy;
    }
    // Sets the frame time first, since both updates run on it, then updates the entity before its
    // state.
    static void Frame(TAcrCoreChara* enemy, float dt = kEnemyFrame) {
        EnemyFrameTime(dt);
        enemy->Update();
        enemy->GetState()->Update();
    }

    VariableHandle m_mission{"$mission"};
    VariableHandle m_condition{"$mission_condition"};
    int32_t m_missionSaved = 0;
    int32_t m_conditionSaved = 0;
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
};

// Apply returns the hit kind that the enemy finally takes, so each case lists the kinds expected
// for three equal swings. Two light hits stay kind 2; the third turns into 3 for an enemy and 41
// for a boss.
TEST_F(EnemyStateFixture, TheThirdLightHitInARowBecomesAKnockBack) {
    struct Case {
        const char* m_name;
        bool m_boss;
        bool m_frames;  // a frame on the ground between hits
        int32_t m_kinds[3];
    };
    const Case cases[] = {
        {"an enemy", false, false, {2, 2, 3}},
        {"a boss", true, false, {2, 2, 41}},
        {"the ground forgets the count", false, true, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_record.m_bossMark = c.m_boss ? 1 : 0;
        TAcrCoreEnemy* enemy = ReadyEnemy();
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        for (int32_t kind : c.m_kinds) {
            EXPECT_EQ(Apply(attacker, enemy, "swing"), kind);
            // A frame between the swings clears the count, so the third swing is again a first one
            // and stays kind 2.
            if (c.m_frames) Frame(enemy);
        }
        EXPECT_EQ(StateOf(enemy)->GetLightHitCount(), 0) << "the knock-back, or the ground, starts the count again";
        // A heavy kind neither counts nor changes.
        EXPECT_EQ(Apply(attacker, enemy, "heavy"), 3);
    }
}

// The "mixed" hit carries components of 5 and 7. Without a mission both count, 12 in all, even
// though condition 13 is set; in a mission condition 13 leaves the 5, condition 14 the 7, and
// condition 2 lets both through.
TEST_F(EnemyStateFixture, MissionConditionsLetOneDamageComponentCount) {
    struct Case {
        int32_t m_mission;
        int32_t m_condition;
        float m_damage;  // of components 5 and 7, before the heroine's attack rate
    };
    const Case cases[] = {{0, 13, 12.0f}, {1, 13, 5.0f}, {1, 14, 7.0f}, {1, 2, 12.0f}};
    float rate = 0.0f;  // the heroine's attack rate, from the case without a mission
    for (const Case& c : cases) {
        // The trace number joins both values: mission 1 with condition 13 shows as 113.
        SCOPED_TRACE(c.m_condition + 100 * c.m_mission);
        m_mission.Set(c.m_mission);
        m_condition.Set(c.m_condition);
        TAcrCoreEnemy* enemy = ReadyEnemy();
        TAcrCoreChara* heroine = m_arena.Place(m_attackerKind, 1, 0.0f, 0.0f, 300.0f);
        Apply(heroine, enemy, "mixed");
        const float loss = 100.0f - Hp(enemy);
        // The first case has to be the one that takes the full 12, as it sets the yardstick for
        // the rest: with a rate r, the later losses must be 5r, 7r and 12r.
        if (rate == 0.0f) rate = loss / 12.0f;
        EXPECT_GT(rate, 0.0f);
        EXPECT_FLOAT_EQ(loss, c.m_damage * rate);
    }
}

TEST_F(EnemyStateFixture, DuringAMissionEnemiesSpareEachOtherAndHitsMustMeetItsCondition) {
    // Declared outside the loop because the heroine is bound to it by pointer, and it must stay
    // alive for as long as she is.
    PlayerStatus status{};
    enum Hitter { ENEMY, HEROINE, HEROINE_AIRBORNE, HEROINE_WEAPON };
    struct Case {
        const char* m_name;
        int32_t m_mission;
        int32_t m_condition;
        Hitter m_attacker;
        float m_gauge;
        bool m_hurts;
    };
    const Case cases[] = {
        {"no mission: enemies hurt each other", 0, 0, ENEMY, 0.0f, true},
        {"a mission: enemies spare each other", 1, 0, ENEMY, 0.0f, false},
        {"a mission without condition", 1, 0, HEROINE, 0.0f, true},
        {"condition 6 from the ground", 1, 6, HEROINE, 0.0f, false},
        {"condition 6 from the air", 1, 6, HEROINE_AIRBORNE, 0.0f, true},
        {"condition 17 with a gauge of 0.6", 1, 17, HEROINE_WEAPON, 0.6f, false},
        {"condition 17 with a gauge of 0.5", 1, 17, HEROINE_WEAPON, 0.5f, true},
        {"condition 10 without berserk", 1, 10, HEROINE, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_mission.Set(c.m_mission);
        m_condition.Set(c.m_condition);
        TAcrCoreEnemy* enemy = ReadyEnemy();
        // Both hitters come from the same kind and stand at the same distance; the heroine differs
        // by being placed with 1 as second argument, where the enemies of this file get 2.
        TAcrCoreChara* attacker = c.m_attacker == ENEMY ? Attacker(0.0f, 300.0f)
                                                        : m_arena.Place(m_attackerKind, 1, 0.0f, 0.0f, 300.0f);
        if (c.m_attacker == HEROINE_AIRBORNE) attacker->GetState()->SetAirborne();
        // Condition 17 looks at the weapon's gauge, so this hitter alone needs a player status.
        // The two cases enclose the limit: 0.5 still hurts, 0.6 no longer does.
        if (c.m_attacker == HEROINE_WEAPON) {
            status = PlayerStatus{};
            status.m_hp = status.m_maxHp = 1.0f;
            status.m_weapons[0].m_gauge = c.m_gauge;
            status.m_weapons[0].m_parameter = 1.0f;  // the weapon's base power
            attacker->BindPlayerStatus(&status);
        }
        Apply(attacker, enemy, "swing");
        EXPECT_EQ(Hp(enemy) < 100.0f, c.m_hurts);
        // The status is a local of this test while the arena's actors outlast the test body, so no
        // actor may keep the pointer.
        attacker->BindPlayerStatus(nullptr);
    }
}

// The hit takes 0.2 of the HP rate. From 0.6 it would reach 0.4, below the floor of 0.5, so the
// rate stops at 0.5; from 0.9 it ends at 0.7, clear of the floor. Without phases 0.1 - 0.2 ends at
// 0. An enemy that is not fixed, or kind 19 in its last phase, goes through the floor to 0.4.
TEST_F(EnemyStateFixture, AFixedEnemyStopsAtTheHpFloorOfItsAiPhase) {
    struct Case {
        const char* m_name;
        uint8_t m_fixed;
        int32_t m_kindId;
        float m_floor;  // of phase 0; negative: no phases
        float m_startRate;
        float m_rate;
        bool m_reacts;
    };
    // A hit of 20 on a maximum of 100.
    const Case cases[] = {
        {"stops at the floor and does not react", 1, 40, 0.5f, 0.6f, 0.5f, false},
        {"above the floor the hit is plain", 1, 40, 0.5f, 0.9f, 0.7f, true},
        {"no phases: floor 0", 1, 40, -1.0f, 0.1f, 0.0f, true},
        {"not fixed: no floor", 0, 40, 0.5f, 0.6f, 0.4f, true},
        {"kinds 19 to 21 in their last phase", 1, 19, 0.5f, 0.6f, 0.4f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // The phase row goes into the shared parameters before the enemy is made and its AI
        // initialised, so that both start from this case's floor. A negative floor stands for
        // having no phase at all.
        m_param.m_phases[0][0] = c.m_floor;
        m_param.m_phases[0][1] = 0.8f;
        m_record.m_bossMark = c.m_fixed;
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        TActorCtrlAI* ai = nullptr;
        ASSERT_TRUE(enemy->GetCtrl()->GetAICtrl(&ai));
        ai->Init();
        EXPECT_EQ(ai->IsLastPhase(), c.m_floor >= 0.0f) << "one phase is the last";
        StateOf(enemy)->SetHpRate(c.m_startRate);
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        Apply(attacker, enemy, "big");
        EXPECT_NEAR(StateOf(enemy)->GetHpRate(), c.m_rate, 1e-5f);
        // The last attacker serves as the sign of a reaction: a hit stopped by the floor still
        // lowers the HP but does not record who dealt it.
        EXPECT_EQ(StateOf(enemy)->GetLastAttacker() == attacker, c.m_reacts);
    }
}

// Hit types 1 to 5 each name a fixed part, types 6 to 8 roll for an arm, and type 0 chooses none
// (-1) and wears nothing. The chosen part takes a share of 0.5 of the wear, each other part 0.072.
TEST_F(EnemyStateFixture, TheHitTypeChoosesThePartAndWearsItAndTheOthers) {
    struct Case {
        int32_t m_hitType;
        int32_t m_part;  // -2: one of the arms by the seeded roll
        float m_amount;  // hit type 5 weighs a heavy kind 1.5 times
    };
    const Case cases[] = {{0, -1, 5.0f}, {1, 3, 5.0f},  {2, 4, 5.0f},  {3, 5, 5.0f}, {4, 0, 5.0f},
                          {5, 6, 7.5f},  {6, -2, 5.0f}, {7, -2, 5.0f}, {8, -2, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_hitType);
        TAcrCoreEnemy* enemy = ReadyEnemy();
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        TAcrEnemyState* state = StateOf(enemy);
        state->SetPartDurability(0, -1.0f);  // a part already negative is not worn
        // The rolls: the arm from bit 8 of the first, an arm's rate from the second.
        platform::win32::srand(11);
        const int32_t first = platform::win32::rand();
        const float armRate = 0.1f + 0.4f * static_cast<float>(platform::win32::rand()) / 32767.0f;
        const int32_t arm = (first & 0x100) != 0 ? 2 : 1;
        platform::win32::srand(11);
        Apply(attacker, enemy, ("type" + std::to_string(c.m_hitType)).c_str());
        const int32_t part = c.m_part == -2 ? arm : c.m_part;
        EXPECT_EQ(state->GetChosenPart(), part);
        // An arm uses its rolled rate, from 0.1 to 0.5; the other parts have a fixed 2.0. The
        // factor follows the chosen part and applies to the wear of all parts, not just its own.
        const float a = part == 1 || part == 2 ? armRate : 2.0f;
        for (int32_t i = 0; i < ENEMY_PARTS; ++i) {
            if (i == 0) {
                EXPECT_FLOAT_EQ(state->GetPartDurability(0), -1.0f);
                continue;
            }
            // Type 1 wears the legs by 5 x 2 x 0.5 = 5, leaving 95, and each other part by 5 x 2 x
            // 0.072 = 0.72, leaving 99.28. Type 5 gives 7.5 x 2 x 0.5 = 7.5 for its own part and
            // 1.08 for the others.
            const float worn = part < 0 ? 0.0f : c.m_amount * a * (i == part ? 0.5f : 0.072f);
            EXPECT_NEAR(state->GetPartDurability(i), 100.0f - worn, 1e-4f) << "part " << i;
        }
    }
}

// Broken parts are a bit set: 0x1 is the head, 0x8 the legs, and the lower body sets 0x10 together
// with 0x8. Each arm has two bits, 0x2 with 0x40 and 0x4 with 0x80. Once 0x10 is set, a hit on the
// legs breaks nothing, and slot 0 then reads part 13.
TEST_F(EnemyStateFixture, APartBreaksWhenWornOutAndArmsAndLegsTogetherEndTheEnemy) {
    struct Case {
        const char* m_name;
        int32_t m_hitType;
        uint32_t m_before;
        uint32_t m_after;
        int32_t m_kind;  // the hit's kind after the break
        bool m_dead;     // killed by the break itself
        int32_t m_slotPart;
        std::vector<int32_t> m_plates;  // the display's break notices
    };
    const Case cases[] = {
        {"head", 4, 0, 0x1, 2, true, 0, {HUD_PLATE_200}},
        {"legs", 1, 0, 0x8, 33, false, 3, {HUD_PLATE_100}},
        {"lower body", 2, 0, 0x18, 33, false, 4, {}},
        {"legs after the lower body: nothing", 1, 0x10, 0x10, 2, false, 13, {}},
        {"whole body: the parts break without their reactions or notices", 5, 0, 0xFFFFFFFFu, 2, true, 0,
         {HUD_PLATE_200}},
        {"legs of an armless enemy", 1, 0x2 | 0x4 | 0x40 | 0x80, 0x2 | 0x4 | 0x40 | 0x80 | 0x8, 33, false, 3,
         {HUD_PLATE_100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // A fresh recorder for each case, so that its notices and kill count belong to this case
        // alone.
        testsupport::HudRecorder hud;
        TAcrCoreEnemy* enemy = ReadyEnemy();
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        TAcrEnemyState* state = StateOf(enemy);
        state->SetBrokenParts(c.m_before);
        // With 1 left on every part, a hit of 5 takes 5 from the chosen part and breaks it, while
        // the others lose 0.72 and hold at 0.28. So one part breaks at a time, except for the
        // whole-body hit.
        for (int32_t i = 0; i < ENEMY_PARTS; ++i) state->SetPartDurability(i, 1.0f);
        EXPECT_EQ(Apply(attacker, enemy, ("type" + std::to_string(c.m_hitType)).c_str()), c.m_kind);
        EXPECT_EQ(state->GetBrokenParts(), c.m_after);
        EXPECT_EQ(state->IsDead(), c.m_dead);
        EXPECT_EQ(state->GetLostPartSlot(0).m_part, c.m_slotPart);
        std::vector<int32_t> plates;
        for (const auto& plate : hud.m_plates) plates.push_back(plate.m_kind);
        EXPECT_EQ(plates, c.m_plates);
        EXPECT_EQ(hud.m_chain, c.m_dead ? 1 : 0) << "a kill counts on the display";
        if (c.m_slotPart == 3) {
            EXPECT_EQ(state->GetLostPartSlot(0).m_flags & LostPartSlot::PIECES, LostPartSlot::PIECES);
        }
        // 0xE joins 0x2, 0x4 and 0x8, one bit for each arm and one for the legs. The whole-body
        // case has these bits too but is already dead, so just the armless case comes in: its HP
        // is 0 at once, yet it counts as dead only after the next frame.
        if ((c.m_after & 0xE) == 0xE && !c.m_dead) {
            EXPECT_FLOAT_EQ(Hp(enemy), 0.0f) << "both arms and the legs: no HP left";
            Frame(enemy);
            EXPECT_TRUE(state->IsDead()) << "the death clock ends it";
        }
    }
}

TEST_F(EnemyStateFixture, ARegrowingKindLosesItsLimbsByHpRateAndGrowsThemBack) {
    TAcrCoreEnemy* enemy = EnemyOfKind(73);
    TAcrEnemyState* state = StateOf(enemy);
    // With 1000 HP a "tap" costs 0.001 of the rate, so the rate set before each hit decides the
    // band and the hit itself hardly moves it.
    state->SetMaxHpAndHp(1000.0f);
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    // HP rate 0.25 (after the tap 0.249): the left arm, whatever the hit chose.
    state->SetHpRate(0.25f);
    Apply(attacker, enemy, "tap");
    // 0x42 is the pair of bits of the left arm; 0x84 below is the pair of the right arm.
    EXPECT_EQ(state->GetBrokenParts(), 0x42u);
    EXPECT_FALSE(state->IsDead());
    // At 0.05 with the right arm gone, only worn-out legs chosen by the hit break.
    state->SetBrokenParts(0x84);
    state->SetHpRate(0.05f);
    state->SetPartDurability(ENEMY_PART_LEGS, 0.0f);
    Apply(attacker, enemy, "type2");
    EXPECT_EQ(state->GetBrokenParts(), 0x84u) << "the lower body is not the legs";
    Apply(attacker, enemy, "type1");
    EXPECT_EQ(state->GetBrokenParts(), 0x84u | 0x8u);
    // The head band: lost, but the kind lives on.
    state->SetBrokenParts(0);
    state->SetHpRate(0.5f);
    Apply(attacker, enemy, "tap");
    EXPECT_EQ(state->GetBrokenParts(), 0x1u);
    EXPECT_FALSE(state->IsDead());

    // The left arm grows back once the HP rate, rising 0.001 a frame, passes
    // 0.3: three joints of 100 frames each, one after the other.
    state->SetBrokenParts(0x42);
    state->SetHpRate(0.25f);
    // The rate starts at 0.25 and passes 0.3 after about 50 frames. By frame 150 it stands at 0.4,
    // and the shoulder has had about 100 frames, nearly its full growth, with the elbow still at
    // 0.
    for (int32_t f = 0; f < 150; ++f) Frame(enemy);
    EXPECT_NEAR(state->GetHpRate(), 0.4f, 1e-3f);
    EXPECT_GT(state->GetRegrowth(1), 0.9f) << "the shoulder grows first";
    EXPECT_FLOAT_EQ(state->GetRegrowth(2), 0.0f) << "the elbow waits";
    // Frame 340 in all, about 290 of them growing: the third joint is not finished, and both bits
    // of the arm stay set until it is. The 20 frames that follow pass the 300 needed, and both
    // bits go together.
    for (int32_t f = 0; f < 190; ++f) Frame(enemy);
    EXPECT_EQ(state->GetBrokenParts() & 0x42u, 0x42u);
    for (int32_t f = 0; f < 20; ++f) Frame(enemy);
    EXPECT_EQ(state->GetBrokenParts() & 0x42u, 0u);
}

// Every piece the enemy asks its kind's set for reaches the actor manager as
// a physics actor of the piece's asset; the hook stands in for the manager.
struct PieceRequest {
    CAcrAsset* m_asset;
    TActor* m_actor;
};
std::vector<PieceRequest> g_pieceRequests;
// While this is null the hook records the requested asset and returns no actor, so the first half
// of the test sees requests without any piece coming to life.
ActorsFromText* g_pieceActors = nullptr;

// Plays the manager's part: notes each request in order of arrival and hands back the actor, or
// null, as the answer to the enemy.
TActor* RecordPiece(CActorEntryParam& param) {
    EXPECT_EQ(param.m_typeCode, ENTITY_PHYSICS);
    TActor* actor = g_pieceActors != nullptr ? g_pieceActors->Make(5, HitArenaParam(10, 10, 5, 40)) : nullptr;
    g_pieceRequests.push_back({param.m_asset, actor});
    return actor;
}

TEST_F(EnemyStateFixture, ABrokenPartIsHiddenAndItsSeveredPiecesAreRequested) {
    g_pieceRequests.clear();
    g_pieceActors = nullptr;
    // Static because the hook is registered by address and stays so until TearDown, after the test
    // body has gone; a plain local would be left dangling.
    static const ActorEntryHook kHook = {RecordPiece, [](const CHash&, int32_t) -> TActor* { return nullptr; }};
    SetActorEntryHook(&kHook);
    TAcrCoreEnemy* enemy = ReadyEnemy();
    m_record.m_pieceScale = 1.5f;
    CLostPartsSet* set = enemy->GetAsset()->GetLostParts();
    // The legs throw pieces 4 and 9 at the left knee, 5 and 11 at the right;
    // the set has pieces for 4, 5 and 9.
    auto* table = new TAcrAssetManager;
    Zodiv::PCluster model;
    for (int32_t index : {4, 5, 9}) {
        const std::string name = "leg_piece_" + std::to_string(index);
        // The set numbers its pieces in order of adding, so indices 4, 5 and 9 get positions 0, 1
        // and 2. The list position links the index that a part asks for to that place.
        set->SetListPosition(index, set->Add(name.c_str(), &model, nullptr));
    }
    ASSERT_EQ(set->GetCount(), 3);
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    TAcrEnemyState* state = StateOf(enemy);
    state->SetPartDurability(ENEMY_PART_LEGS, 1.0f);
    Apply(attacker, enemy, "type1");
    ASSERT_TRUE(state->HasPendingPartSlot());
    EXPECT_TRUE(g_pieceRequests.empty()) << "thrown when the slot is processed";
    // The hit just fills a slot; the next state update empties it and sends the requests, those of
    // the left knee (4, 9) before that of the right (5).
    Frame(enemy);
    EXPECT_FALSE(state->HasPendingPartSlot());
    ASSERT_EQ(g_pieceRequests.size(), 3u) << "index 11 has no piece in the set";
    const int32_t positions[] = {0, 2, 1};  // pieces 4, 9, 5
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(g_pieceRequests[i].m_asset, set->GetAsset(positions[i]));

    // A piece that the manager makes flies off as a task under the entity,
    // placed at the body (no knee bones) at the record's scale, with the
    // velocity of a hit of damage 5: 100 to 200 x 5.
    ActorsFromText pieces("piece_asset", "piece");
    g_pieceActors = &pieces;
    g_pieceRequests.clear();
    // The legs are already broken from the first half, so the bits are cleared and the durability
    // set low again; otherwise the second hit would have nothing left to break.
    state->SetBrokenParts(0);
    state->SetPartDurability(ENEMY_PART_LEGS, 1.0f);
    Apply(attacker, enemy, "type1");
    Frame(enemy);
    std::vector<TEnemyLostParts*> tasks;
    // The enemy may have children of other types, so the cast picks out the pieces. They are
    // gathered in a list first, because unlinking them later would upset a walk along the
    // siblings.
    for (vor::Task* t = enemy->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        if (auto* piece = dynamic_cast<TEnemyLostParts*>(t)) tasks.push_back(piece);
    ASSERT_EQ(tasks.size(), 3u);
    ASSERT_EQ(g_pieceRequests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        TEnemyLostParts* task = tasks[i];
        EXPECT_EQ(task->GetId(), 1);
        EXPECT_EQ(task->GetPiece(), g_pieceRequests[i].m_actor);
        EXPECT_EQ(task->GetSourceEnemy(), enemy);
        EXPECT_FLOAT_EQ(task->GetPiece()->GetScale()[0], 1.5f);
        EXPECT_FLOAT_EQ(task->GetPiece()->GetPosition()[2], 0.0f);
        EXPECT_FLOAT_EQ(task->GetStartPosition()[2], 0.0f);
        // Only the length of the velocity is checked, since the throw is random: 5 x 100 = 500 to
        // 5 x 200 = 1000, with a small margin for rounding.
        const float* v = task->GetImpulse();
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_GE(speed, 500.0f - 1e-2f);
        EXPECT_LE(speed, 1000.0f + 1e-2f);
        EXPECT_GE(task->GetLife(), 60.0f);
        EXPECT_LE(task->GetLife(), 240.0f);
    }
    // The tasks go with the enemy before their pieces do.
    for (TEnemyLostParts* task : tasks) {
        task->Unlink();
        delete task;
    }
    // The global points at the local piece actors, so it is cleared before they go out of scope.
    g_pieceActors = nullptr;
    delete table;
}

// True sets the bits of the named entry among the broken parts and false clears them. Bit 0x20 is
// set beforehand to show that other parts are left alone, and a name that is not in the table
// changes nothing.
TEST_F(EnemyStateFixture, ThePartFlagTableShowsAndHidesByName) {
    TAcrCoreEnemy* enemy = ReadyEnemy();
    TAcrEnemyState* state = StateOf(enemy);
    struct Case {
        const char* m_name;
        uint32_t m_bit;
    };
    const Case cases[] = {{"PARTS_HEAD", 1}, {"PARAM_FOOT", 8}, {"PARTS_TOPS", 256}, {"PARTS_WINGL2", 4096},
                          {"PARTS_NONE", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const CHash name(c.m_name);
        const LostPartEntry* entry = FindLostPartEntry(&name);
        EXPECT_EQ(entry != nullptr ? entry->m_bit : 0u, c.m_bit);
        state->SetBrokenParts(0x20);
        state->SetPartDisplayByName(&name, true);
        EXPECT_EQ(state->GetBrokenParts(), 0x20u | c.m_bit);
        state->SetPartDisplayByName(&name, false);
        EXPECT_EQ(state->GetBrokenParts(), 0x20u);
    }
}

TEST_F(EnemyStateFixture, DeathTellsTheSpawnRecordAndRunsItsClock) {
    TAcrCoreEnemy* enemy = ReadyEnemy();
    TAcrEnemyState* state = StateOf(enemy);
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    state->SetHp(5.0f);
    bool taken = false;
    Apply(attacker, enemy, "swing", &taken);
    EXPECT_TRUE(taken);
    ASSERT_TRUE(state->IsDead());
    EXPECT_EQ(m_record.m_state, uint32_t{SPAWN_DIED});
    EXPECT_FLOAT_EQ(state->GetDeathTime(), 0.0f);
    EXPECT_EQ(enemy->GetCtrl()->GetMode(), 2);
    EXPECT_FLOAT_EQ(state->GetDeathTotalTime(), 2.5f);
    EXPECT_FLOAT_EQ(state->GetDeathSoundTime(), 2.0166667f);
    EXPECT_FLOAT_EQ(state->GetDeathHideTime(), 2.35f);
    EXPECT_FALSE(enemy->Kill(nullptr)) << "a second death does nothing";

    // Frames of 0.05 s: hidden after 2.35 s, removed after 2.5 s; the colour
    // fades to 0.675 within half a second.
    TActor* actor = enemy->GetActor();
    // Points at the model's own colour, so each later read shows the value after the latest frame.
    const float* colour = enemy->GetModel()->GetMaterialColour();
    Frame(enemy, 0.125f);
    // 0.125 s is a quarter of the half-second fade, so a quarter of the way from 1 to 0.675 is
    // done: 0.675 + 0.325 x 0.75 = 0.91875.
    EXPECT_NEAR(colour[0], 0.675f + 0.325f * 0.75f, 1e-5f);
    EXPECT_FALSE(state->HasDeadEffect());
    float clock = 0.125f;
    // Stops on the last frame before hiding: from 0.125 in steps of 0.05 the clock reaches 2.325,
    // and one more step would pass 2.35. By then the sound time of 2.0166667 is over, so the fire
    // is burning.
    while (clock + 0.05f < 2.35f) {
        Frame(enemy, 0.05f);
        clock += 0.05f;
    }
    EXPECT_NEAR(colour[0], 0.675f, 1e-5f);
    EXPECT_EQ(actor->GetQueuedCount(), 0) << "not hidden before 2.35 s";
    EXPECT_TRUE(state->HasDeadEffect()) << "the death fire starts with the down sound";
    Frame(enemy, 0.05f);
    EXPECT_EQ(actor->GetQueuedCount(), 1) << "the hide request";
    EXPECT_NE(m_record.m_state, uint32_t{SPAWN_RELEASED});
    // The hiding frame brought the clock to 2.375; these three bring it to 2.425, 2.475 and 2.525,
    // and the last one passes the 2.5 s at which the entity is removed.
    Frame(enemy, 0.05f);
    Frame(enemy, 0.05f);
    Frame(enemy, 0.05f);
    EXPECT_EQ(m_record.m_state, uint32_t{SPAWN_RELEASED}) << "the entity's end of life releases the slot";
    EXPECT_FALSE(enemy->IsInCollisionLists());
}

TEST_F(EnemyStateFixture, AKillScoresByKindAndAngerAndCountsForTheMission) {
    CGameControl game;
    VariableHandle difficulty("$difficulty");
    VariableHandle target("$mission_clear_target");
    VariableHandle counts("$mission_counts");
    // These variables are restored at the end of the body and not by TearDown, so the checks in
    // this test must stay EXPECT: a failing ASSERT would leave early and skip the restoring.
    const int32_t saved[3] = {difficulty.Get(), target.Get(), counts.Get()};
    difficulty.Set(0);
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        bool m_angry;
        uint32_t m_recordState;
        float m_points;
        uint32_t m_stateAfter;
    };
    const Case cases[] = {
        {"an ordinary kind", 40, false, 1, 20.0f, SPAWN_DIED},
        {"angry: double", 40, true, 1, 40.0f, SPAWN_DIED},
        {"kind flag 0x800", 19, false, 1, 1000.0f, SPAWN_DIED},
        {"kind flag 0x1000", 24, false, 1, 3000.0f, SPAWN_DIED},
        {"a free record stays free", 40, false, SPAWN_FREE, 20.0f, SPAWN_FREE},
    };
    testsupport::HudRecorder hud;
    int32_t kills = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        target.Set(c.m_kindId);
        counts.Set(3);
        // Points do not go below 0, so a large subtraction starts each case from nothing and the
        // total afterwards is the score of this kill.
        CGameControl::AddPoints(-100000.0f);
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        // Has to follow EnemyOfKind, which sets the state to 1. A record that is already free must
        // not be turned into a died one by the kill.
        m_record.m_state = c.m_recordState;
        if (c.m_angry) enemy->GetState()->SetEmotionAngry();
        EXPECT_TRUE(enemy->Kill(nullptr));
        // The recorder lives across all cases, so the expected count grows by one for each kill
        // instead of starting again.
        EXPECT_EQ(hud.m_chain, ++kills) << "the display's kill counter";
        EXPECT_FLOAT_EQ(CGameControl::GetPoints(), c.m_points);
        EXPECT_EQ(counts.Get(), 4) << "the mission's target kind";
        EXPECT_EQ(m_record.m_state, c.m_stateAfter);
    }
    // An enemy outside the hit groups (no collision candidate) scores nothing.
    CGameControl::AddPoints(-100000.0f);
    m_kinds.push_back(std::make_unique<HitArenaKind>("ghost_kind", HitArenaParam(40, 170, 5, 40)));
    auto* ghost = static_cast<TAcrCoreEnemy*>(m_arena.Place(*m_kinds.back(), 2, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(ghost->Kill(nullptr));
    EXPECT_FLOAT_EQ(CGameControl::GetPoints(), 0.0f);
    EXPECT_EQ(hud.m_chain, kills) << "nor counts";
    difficulty.Set(saved[0]);
    target.Set(saved[1]);
    counts.Set(saved[2]);
}

TEST_F(EnemyStateFixture, DeathTimingsFollowHowTheEnemyDied) {
    struct Case {
        const char* m_name;
        bool m_instant;
        int32_t m_kindId;
        float m_total, m_sound, m_hide;
    };
    const Case cases[] = {
        {"instant", true, 40, 0.1f, 0.0f, 0.05f},
        {"ordinary", false, 40, 2.5f, 2.0166667f, 2.35f},
        {"kind flag 8", false, 19, 14.0f, 7.0f, 10.5f},
        {"kind 18 hides with its sound", false, 18, 2.5f, 2.0166667f, 2.0166667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        TAcrEnemyState* state = StateOf(enemy);
        EXPECT_TRUE(state->KillInstant(c.m_instant));
        EXPECT_FLOAT_EQ(state->GetDeathTotalTime(), c.m_total);
        EXPECT_FLOAT_EQ(state->GetDeathSoundTime(), c.m_sound);
        EXPECT_FLOAT_EQ(state->GetDeathHideTime(), c.m_hide);
        // On the ground the hold brings the clock up to the sound time.
        state->HoldDeathClock();
        EXPECT_FLOAT_EQ(state->GetDeathTime(), c.m_sound);
        // The death has marked the shared record, so it is emptied before the next case;
        // EnemyOfKind fills in just the HP, state and parameters.
        m_record = EnemySpawnRecord{};
    }
}

TEST_F(EnemyStateFixture, WithoutSpawnRecordHealthIsNeutralAndNoPartWears) {
    TAcrCoreEnemy* enemy = Enemy();
    enemy->SetSpawnRecord(nullptr);
    TAcrEnemyState* state = StateOf(enemy);
    state->Init();
    EXPECT_FLOAT_EQ(state->GetMaxHp(), 1.0f);
    // Without a record the result comes back as -3, not cut off at 0, while the rate still reads
    // 0.
    EXPECT_FLOAT_EQ(state->AddHp(-3.0f), -3.0f);
    EXPECT_FLOAT_EQ(state->GetHpRate(), 0.0f);
    EXPECT_EQ(state->GetSpawnGroup(), 0);
    EXPECT_EQ(state->GetArmorGauge(), nullptr);
    // Legs at 0 would break on a leg hit in the ordinary case. Here no part is even chosen, which
    // shows that the missing record ends the part handling before any wear.
    state->SetPartDurability(ENEMY_PART_LEGS, 0.0f);
    // The hit is built by hand and given to OnDamage directly, so the state is tested without
    // going through Apply.
    CDamageInfo hit(nullptr, Attacker(0.0f, 300.0f), m_attackerKind.FindRow("type1", 1), nullptr, nullptr, nullptr,
                    enemy);
    state->OnDamage(&hit);
    EXPECT_EQ(state->GetChosenPart(), -1);
    EXPECT_EQ(state->GetBrokenParts(), 0u);
}

}  // namespace
