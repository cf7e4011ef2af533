// The AI controller of enemies: AI actions chosen from the tables under a
// seeded random source, steps and follow-ups, the rest rhythm, the view
// cone and the search distances, partner enemies pairing by kind, commands,
// programs that wait for part masks, and the running action's rows that
// move and turn the character or hold its root motion.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../sound/SoundFixture.h"
#include "../../HitArena.h"
#include "AcnData.h"
#include "ActorPackageWriter.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "EnemyFixture.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrAction.h"
#include "TAcrEnemyState.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrTreeManager.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TAtMdl.h"
#include "win32/Win32Crt.h"

namespace {

constexpr float kAiFrame = 1.0f / 60.0f;

// Rows are read cell by cell up to the highest cell a reader asks for, so
// the numbered rows of the text are written with 20 cells.
std::string PadRows(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("row ", 0) == 0 && line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[4]))) {
            int32_t words = 0;
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++words;
            for (int32_t cells = words - 2; cells < 20; ++cells) line += " 0";
        }
        out += line + "\n";
        at = end + 1;
    }
    return out;
}

// An enemy kind for the AI: body in hit group 2 with the kind id and the
// group priority, its AI targets group 1; actions "stance" (key 1, looping),
// "swipe" (key 2, needs part slot 0 whole), "walk" (key 3), "hop" (key 5,
// needs part slot 0 broken); then the AI chunks given.
std::string AiEnemyText(int32_t kindId, const std::string& ai, int32_t priority = 0) {
    std::string text = "chunk Param\nrecord Param\nrow 0 40 170 2 " + std::to_string(kindId) + "\n";
    text += "row 87 40|- 170|- 0|- 0|- 2 0 0 0 0 " + std::to_string(priority) + "\n";
    text += "record Groups\nrow 85 0 2\nrecord Targets\nrow 85 1\n";
    text += "chunk Action\n"
            "record stance 1\nrow anime stance - 1.0|1.0 1 0\n"
            "record swipe 2\nrow anime swipe - 1.0|1.0 0 0\nrow 64 1 0 0 0 0 0\n"
            "record walk 3\nrow anime walk - 1.0|1.0 1 0\n"
            "record hop 5\nrow anime hop - 1.0|1.0 0 0\nrow 64 0 0 0 1 0 0\n";
    return PadRows(text + ai);
}

// A row 23 with a weight (or priority) and up to three conditions.
std::string ChoiceRow(bool priority, int32_t weight, const std::string& conditions = "0 0 0 0 0 0 0 0 0",
                      int32_t forced = 0) {
    return "row 23 0 " + std::to_string(priority ? 1 : 0) + " " + std::to_string(weight) + " " + conditions + " " +
           std::to_string(forced) + "\n";
}

const char* const kAlwaysStep = "row 30 0 0 0 0\n";
const char* const kSearchBlock = "chunk AIParam\nrecord AIParam\nrow 0 600 120 0 0\n";

// A target for the AI: a character of hit group 1.
std::string AiTargetText() {
    return "chunk Param\nrecord Param\nrow 0 40 170 1 3\nrow 87 40|- 170|- 0|- 0|- 2\n"
           "chunk Action\nrecord stand\nrow anime stand - 1.0|1.0 1 0\n"
           "record guard_stand\nrow anime guard_stand - 1.0|1.0 1 0\nrow 58 0\n";
}

class EnemyAI : public testing::Test {
protected:
    void SetUp() override {
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        platform::win32::srand(1);
    }
    void TearDown() override {
        m_arena.reset();
        m_hud.Set(m_savedHud);
    }

    const HitArenaKind& Kind(const std::string& text) {
        m_kinds.push_back(std::make_unique<HitArenaKind>("ai_enemy", PadRows(text)));
        return *m_kinds.back();
    }
    // An enemy of the kind at (x, 0, z) facing yaw, with a spawn record of
    // its own (a boss has no rest rhythm), standing, its AI initialised.
    TAcrCoreEnemy* Enemy(const HitArenaKind& kind, float x = 0.0f, float z = 0.0f, float yaw = 0.0f,
                         bool boss = true, int32_t groupKey = -2) {
        auto* enemy = static_cast<TAcrCoreEnemy*>(m_arena->Place(kind, 2, x, 0.0f, z, yaw));
        m_records.push_back(std::make_unique<EnemySpawnRecord>());
        EnemySpawnRecord& record = *m_records.back();
        record.m_maxHp = record.m_hp = 100.0f;
        record.m_state = 1;
        record.m_bossMark = boss ? 1 : 0;
        record.m_groupKey = groupKey;
        record.m_param = &m_param;
        enemy->SetSpawnRecord(&record);
        enemy->Init();
        enemy->GetState()->Init();
        Run(enemy, "stance");
        AI(enemy)->Init();
        return enemy;
    }
    TAcrCoreChara* Target(float x, float z) { return m_arena->Place(m_targetKind, 1, x, 0.0f, z); }
    static TActorCtrlAI* AI(TAcrCoreChara* chara) {
        TActorCtrlAI* ai = nullptr;
        EXPECT_TRUE(chara->GetCtrl()->GetAICtrl(&ai));
        return ai;
    }
    static bool Run(TAcrCoreChara* chara, const char* action) {
        const CHash key(action);
        return TAcrEntity::SendRequest(chara, &key, false, false, 1.0f, true);
    }
    static void Frame(TActorCtrlAI* ai, float dt = kAiFrame) {
        EnemyFrameTime(dt);
        ai->UpdateNormal();
    }
    static bool IsRunning(TAcrCoreChara* chara, const char* action) {
        const uint8_t* current = chara->GetCurrentActionRecord();
        return current != nullptr && current == chara->FindActionRecord(action);
    }

    EnemyParamRecord m_param = MakeEnemyParamFixture();
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_records;
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    HitArenaKind m_targetKind{"ai_target", AiTargetText()};
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

// Each frame the AI action completes (its step always holds) and the draw
// runs again: one roll per weight row, (rand >> 8) mod 100, in table order.
// With seed 3 the rolls (30-row, 40-row) are (0, 37), (96, 21), (29, 76),
// (95, 53), (11, 77), ... — the trace below follows them by hand.
TEST_F(EnemyAI, WeightedDrawFollowsTheSeededRolls) {
    const std::string ai = std::string("chunk AIAction\nrecord light 5\n") + ChoiceRow(false, 30) + kAlwaysStep +
                           "record heavy 7\n" + ChoiceRow(false, 40) + kAlwaysStep;
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
    TActorCtrlAI* ai_ = AI(enemy);
    platform::win32::srand(3);
    std::string trace;
    for (int32_t frame = 0; frame < 12; ++frame) {
        Frame(ai_);
        // A start this frame leaves the step untested (-1).
        trace += ai_->GetStepIndex() == -1 ? std::to_string(ai_->GetAIActionKind()) : std::string("-");
    }
    EXPECT_EQ(trace, "775-5757---5");
}

TEST_F(EnemyAI, UnweightedAndPriorityRowsComeFirst) {
    struct Case {
        const char* m_name;
        std::string m_records;
        int32_t m_kind;  // every frame of the first ten
    };
    const std::string far = "1 5000 6000 0 0 0 0 0 0";  // the distance is 0: never holds
    const Case cases[] = {
        {"a zero weight before a sure weight", "record zero 9\n" + ChoiceRow(false, 0) + kAlwaysStep + "record sure 8\n" +
                                                   ChoiceRow(false, 100) + kAlwaysStep,
         9},
        {"a zero weight after a sure weight", "record sure 8\n" + ChoiceRow(false, 100) + kAlwaysStep + "record zero 9\n" +
                                                  ChoiceRow(false, 0) + kAlwaysStep,
         9},
        {"a zero weight whose condition fails", "record zero 9\n" + ChoiceRow(false, 0, far) + kAlwaysStep +
                                                    "record sure 8\n" + ChoiceRow(false, 100) + kAlwaysStep,
         8},
        {"a priority row with value 0 is held whatever the roll",
         "record held 10\n" + ChoiceRow(true, 0) + kAlwaysStep, 10},
        {"a weight row beats a held priority row", "record held 10\n" + ChoiceRow(true, 0) + kAlwaysStep +
                                                       "record sure 8\n" + ChoiceRow(false, 100) + kAlwaysStep,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, "chunk AIAction\n" + c.m_records)));
        TActorCtrlAI* ai = AI(enemy);
        for (int32_t frame = 0; frame < 10; ++frame) {
            Frame(ai);
            EXPECT_EQ(ai->GetAIActionKind(), c.m_kind) << frame;
        }
        m_arena = std::make_unique<HitArena>(true);
    }
}

// Priority rows: the first is held (held value 0), the 90 row replaces it
// when its roll is at most 90. Seed 1 rolls (0, 72), (24, 3), (74, 61),
// (44, 14), (5, 95): the fifth frame keeps the 30 row.
TEST_F(EnemyAI, PriorityRowsReplaceTheHeldRowByRollAndValue) {
    const std::string ai = std::string("chunk AIAction\nrecord low 3\n") + ChoiceRow(true, 30) + kAlwaysStep +
                           "record high 9\n" + ChoiceRow(true, 90) + kAlwaysStep;
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    platform::win32::srand(1);
    std::string trace;
    for (int32_t frame = 0; frame < 5; ++frame) {
        Frame(ai_);
        trace += std::to_string(ai_->GetAIActionKind());
    }
    EXPECT_EQ(trace, "99993");
}

TEST_F(EnemyAI, ATimerStepCompletesSixtyCountedFramesAfterTheStart) {
    const std::string ai = std::string("chunk AIAction\nrecord wait 4\n") + ChoiceRow(true, 0) +
                           "row 30 2 60 60 0 0 0 0 0 0 0 0 0\n";
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    Frame(ai_);
    ASSERT_EQ(ai_->GetAIActionKind(), 4);
    EXPECT_FLOAT_EQ(ai_->GetStepValue(0, 0), 60.0f);
    for (int32_t frame = 1; frame <= 60; ++frame) {
        Frame(ai_);
        ASSERT_EQ(ai_->GetStepIndex(), -1) << "still waiting after " << frame << " counted frames";
    }
    EXPECT_NEAR(ai_->GetStepValue(0, 0), 0.0f, 1e-3f);
    Frame(ai_);
    EXPECT_EQ(ai_->GetThinkResult(), 1);
}

TEST_F(EnemyAI, FollowUpRowsChooseBeforeTheDraw) {
    // The first AI action (forced: cell 12) completes its second step; the
    // follow-up for step 1 starts kind 12, not the sure weight.
    const std::string ai = std::string("chunk AIAction\nrecord first 2\n") +
                           ChoiceRow(false, 5, "0 0 0 0 0 0 0 0 0", 1) +
                           "row 30 4 99999 0 0\nrow 30 0 0 0 0\nrow 40 11 0 0\nrow 40 12 0 1\n"
                           "record eleven 11\n" + kAlwaysStep + "record twelve 12\n" + kAlwaysStep +
                           "record sure 8\n" + ChoiceRow(false, 100) + kAlwaysStep;
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    Frame(ai_);
    EXPECT_EQ(ai_->GetAIActionKind(), 2) << "the forced scan";
    Frame(ai_);
    EXPECT_EQ(ai_->GetAIActionKind(), 12);
}

TEST_F(EnemyAI, StartFlagStartsKeyThreeAndEventKindsSetTheirBytes) {
    const std::string ai = std::string("chunk AIAction\nrecord opening 3\n") + kAlwaysStep + "record mark 20\n" +
                           "row 30 5 0 0 0\n" + "record sure 8\n" + ChoiceRow(false, 100) + kAlwaysStep;
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
    TActorCtrlAI* ai_ = AI(enemy);
    ai_->SetStartFlag(0);
    Frame(ai_);
    EXPECT_EQ(ai_->GetAIActionKind(), 3);
    EXPECT_EQ(ai_->GetStartFlag(), 1);
    EXPECT_EQ(m_records.back()->m_engaged, 1) << "the spawn record is engaged";
    ai_->RequestEvent(1, 0);  // kind 43: no such record, nothing
    EXPECT_EQ(ai_->GetAIActionKind(), 3);
    ai_->StartAIAction(nullptr);
    EXPECT_EQ(ai_->GetAIActionKind(), 0);
}

// The view cone: near 600 within 120 degrees (60 to either side of +z).
TEST_F(EnemyAI, TheSearchFindsTargetsInItsConeAndDistances) {
    struct Case {
        const char* m_name;
        std::string m_block;  // near, view, middle, far
        float m_x, m_z;
        bool m_guarding;  // the target stands in an action with a row 58
        bool m_found;
    };
    const float s45 = 500.0f * std::sqrt(0.5f);
    const Case cases[] = {
        {"ahead within the near distance", "600 120 0 0", 0.0f, 500.0f, false, true},
        {"45 degrees off", "600 120 0 0", s45, s45, false, true},
        {"70 degrees off", "600 120 0 0", 500.0f * std::sin(1.2217f), 500.0f * std::cos(1.2217f), false, false},
        {"behind", "600 120 0 0", 0.0f, -500.0f, false, false},
        {"beyond the near distance", "600 120 0 0", 0.0f, 700.0f, false, false},
        {"behind within the middle distance", "600 120 1000 0", 0.0f, -800.0f, false, true},
        {"guarding within the middle distance", "600 120 1000 0", 0.0f, -800.0f, true, false},
        {"guarding within the far distance", "600 120 1000 2000", 0.0f, -1500.0f, true, true},
        {"no distances", "0 120 0 0", 0.0f, 100.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string ai = "chunk AIParam\nrecord AIParam\nrow 0 " + c.m_block + "\nchunk AIAction\nrecord idle 1\n" +
                               ChoiceRow(true, 0) + "row 30 2 1000 1000 0\n";
        TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
        TAcrCoreChara* target = Target(c.m_x, c.m_z);
        if (c.m_guarding) Run(target, "guard_stand");
        Frame(ai_);
        EXPECT_EQ(ai_->GetAITarget(), c.m_found ? target : nullptr);
        if (c.m_found) {
            EXPECT_NEAR(ai_->GetSenses().m_targetDistance, std::hypot(c.m_x, c.m_z), 0.5f);
            EXPECT_EQ(ai_->GetAITarget(), target);
        }
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(EnemyAI, WithoutAnAIParamBlockNoTargetIsTaken) {
    const std::string idle = std::string("chunk AIAction\nrecord idle 1\n") + ChoiceRow(true, 0) + kAlwaysStep;
    const std::string texts[] = {idle, "chunk AIParam\nrecord AIParam\nrow 0 0 120 0 0\n" + idle};
    for (const std::string& ai : texts) {
        TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
        Target(0.0f, 100.0f);
        for (int32_t frame = 0; frame < 30; ++frame) Frame(ai_);
        EXPECT_EQ(ai_->GetAITarget(), nullptr);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(EnemyAI, SensesMeasureTheMovePointAndTheTurnTowardsIt) {
    const std::string ai = std::string(kSearchBlock) + "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                           "row 30 2 1000 1000 0\n";
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    Target(300.0f, 300.0f);
    Frame(ai_);
    const AISenses& s = ai_->GetSenses();
    ASSERT_NE(ai_->GetAITarget(), nullptr);
    EXPECT_NEAR(s.m_moveDistance, 300.0f * std::sqrt(2.0f), 0.5f);
    EXPECT_NEAR(s.m_moveDistanceFlat, s.m_moveDistance, 0.5f);
    EXPECT_NEAR(s.m_directionAngle, 0.7854f, 1e-3f);
    EXPECT_NEAR(s.m_turnAngle, 0.7854f, 1e-3f) << "towards +x: a positive turn";
    // The target faces +z; the character lies behind it.
    EXPECT_NEAR(s.m_targetFacingAngle, 3.1416f - 0.7854f, 1e-3f);
    EXPECT_FALSE(s.m_nearHit) << "no field, nothing ahead";
}

TEST_F(EnemyAI, RestingItKeepsItsTargetButLooksForNoNewOne) {
    const std::string ai = std::string(kSearchBlock) + "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                           "row 30 2 100000 100000 0\n";
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai)), 0.0f, 0.0f, 0.0f, false));
    // The first frame flips the rhythm into a pause of 0.5 to 1 s.
    Frame(ai_);
    ASSERT_TRUE(ai_->IsResting());
    EXPECT_GE(ai_->GetRestInterval(), 0.5f);
    EXPECT_LE(ai_->GetRestInterval(), 1.0f);
    TAcrCoreChara* target = Target(0.0f, 200.0f);
    int32_t frames = 1;
    while (ai_->IsResting() && frames < 200) {
        EXPECT_EQ(ai_->GetAITarget(), nullptr) << frames;
        Frame(ai_);
        ++frames;
    }
    EXPECT_EQ(ai_->GetAITarget(), target) << "found once the pause ended";
    EXPECT_GE(ai_->GetRestInterval(), 2.0f);
    EXPECT_LE(ai_->GetRestInterval(), 3.0f);
    // The next pause keeps the target.
    while (!ai_->IsResting() && frames < 600) {
        Frame(ai_);
        ++frames;
    }
    ASSERT_TRUE(ai_->IsResting());
    Frame(ai_);
    EXPECT_EQ(ai_->GetAITarget(), target);
}

TEST_F(EnemyAI, BossesKeepNoRestRhythm) {
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, kSearchBlock)), 0.0f, 0.0f, 0.0f, true));
    for (int32_t frame = 0; frame < 120; ++frame) {
        Frame(ai_);
        ASSERT_FALSE(ai_->IsResting());
    }
}

TEST_F(EnemyAI, PartnerEnemiesPairByKind) {
    struct Case {
        int32_t m_own, m_other;
        bool m_pair;
    };
    const Case cases[] = {{25, 25, true}, {25, 24, false}, {81, 82, true}, {82, 81, true}, {81, 81, false},
                          {91, 92, true}, {92, 91, true},  {91, 91, true}, {40, 40, false}, {24, 25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_own) + " with " + std::to_string(c.m_other));
        TAcrCoreEnemy* own = Enemy(Kind(AiEnemyText(c.m_own, kSearchBlock)));
        TAcrCoreEnemy* other = Enemy(Kind(AiEnemyText(c.m_other, kSearchBlock)), 500.0f);
        Frame(AI(own));
        EXPECT_EQ(AI(own)->GetPartnerEnemy(), c.m_pair ? other : nullptr);
        m_arena = std::make_unique<HitArena>(true);
    }
}

// The AI answers every step's input: blocked by a control mode, its frame
// lets the action component match the steps, and the branch start (whose
// command no pad gives) becomes a request as it would under a pad.
TEST_F(EnemyAI, ABlockedFrameGetsTheCombosTheAIAnswersFor) {
    const std::string combo = "chunk Combo\ngroup\nbranch\nstep #5EF2D4C8 END walk\n";
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, kSearchBlock + combo)));
    TAcrAction* action = enemy->GetAction();
    ASSERT_TRUE(IsRunning(enemy, "stance"));
    ASSERT_TRUE(action->GetEntry()->m_requests.IsEmpty());
    TActorCtrlAI* ai = AI(enemy);
    ai->SetMode(2);
    Frame(ai);
    ASSERT_TRUE(ai->IsBlocked());
    ASSERT_EQ(action->GetEntry()->m_requests.Count(), 1);
    EXPECT_EQ(action->GetEntry()->m_requests.m_head->m_context.m_action->m_name, vor::CalcNameHash("walk"));
}

// Partners are searched in the own hit group, whatever group that is; one
// of another group is no partner.
TEST_F(EnemyAI, PartnersAreSoughtInTheOwnHitGroup) {
    const auto inGroup = [](int32_t kindId, int32_t group) {
        std::string text = AiEnemyText(kindId, kSearchBlock);
        const std::string body = "row 0 40 170 2 ";
        text.replace(text.find(body), body.size(), "row 0 40 170 " + std::to_string(group) + " ");
        return text;
    };
    struct Case {
        int32_t m_own, m_other;
        bool m_pair;
    };
    const Case cases[] = {{9, 9, true}, {8, 8, true}, {9, 2, false}, {2, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_own) + " with " + std::to_string(c.m_other));
        TAcrCoreEnemy* own = Enemy(Kind(inGroup(81, c.m_own)));
        TAcrCoreEnemy* other = Enemy(Kind(inGroup(82, c.m_other)), 500.0f);
        ASSERT_EQ(own->GetHitGroup(), c.m_own);
        ASSERT_TRUE(own->IsInCollisionLists() && other->IsInCollisionLists());
        Frame(AI(own));
        EXPECT_EQ(AI(own)->GetPartnerEnemy(), c.m_pair ? other : nullptr);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(EnemyAI, ADeadPartnerIsDroppedAndAnotherFound) {
    TAcrCoreEnemy* own = Enemy(Kind(AiEnemyText(81, kSearchBlock)));
    const HitArenaKind& partnerKind = Kind(AiEnemyText(82, kSearchBlock));
    TAcrCoreEnemy* first = Enemy(partnerKind, 500.0f);
    TAcrCoreEnemy* second = Enemy(partnerKind, -500.0f);
    Frame(AI(own));
    ASSERT_EQ(AI(own)->GetPartnerEnemy(), first);
    first->GetState()->SetDead(true);
    Frame(AI(own));
    EXPECT_EQ(AI(own)->GetPartnerEnemy(), second);
}

// Start rows lock a command; the command's rows name the action, the part
// mask decides between the swipe and the fallback.
TEST_F(EnemyAI, CommandsRequestTheirActionsByPartMask) {
    const std::string ai = std::string("chunk AIAction\nrecord strike 4\n") + ChoiceRow(true, 0) +
                           "row 31 20 0 0\nrow 30 2 100000 100000 0\n"
                           "chunk ActionCommand\nrecord swipe 20\nrow 24 swipe 0 0 1 0 0 0 0 0 0\n"
                           "row 24 walk 100 0 0 0 0 0 0 0 1\n";
    struct Case {
        uint32_t m_broken;
        const char* m_action;
    };
    const Case cases[] = {{0u, "swipe"}, {1u, "walk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_action);
        TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
        static_cast<TAcrEnemyState*>(enemy->GetState())->SetBrokenParts(c.m_broken);
        TActorCtrlAI* ai_ = AI(enemy);
        Frame(ai_);
        EXPECT_EQ(ai_->GetAIActionKind(), 4);
        EXPECT_TRUE(IsRunning(enemy, c.m_action));
        EXPECT_EQ(ai_->GetLastRequested(), enemy->FindActionRecord(c.m_action));
        EXPECT_FALSE(ai_->IsLocked()) << "the lock is used and cleared";
        m_arena = std::make_unique<HitArena>(true);
    }
}

// A program whose action row names the hop (which needs part slot 0
// broken) waits at that row until the part breaks.
TEST_F(EnemyAI, AProgramRowWaitsForItsPartMask) {
    const std::string ai = std::string("chunk AIAction\nrecord strike 4\n") + ChoiceRow(true, 0) +
                           "row 31 20 0 0\nrow 30 2 100000 100000 0\n"
                           "chunk ActionCommand\nrecord walk 20\nrow 24 walk 0\n"
                           "chunk Combo2\nrecord after_walk 1\nrow 63 3 0 0 0\nrow 67 1\nrow 63 5 1 0 0\n"
                           "row 63 1 0 0 0\n";
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
    TActorCtrlAI* ai_ = AI(enemy);
    Frame(ai_);
    ASSERT_TRUE(IsRunning(enemy, "walk"));
    ASSERT_NE(ai_->GetProgram(), nullptr);
    EXPECT_EQ(ai_->GetProgramRow(), 0);
    for (int32_t frame = 0; frame < 5; ++frame) {
        Frame(ai_);
        EXPECT_EQ(ai_->GetProgramRow(), 2) << "waits at the hop's row";
        EXPECT_TRUE(IsRunning(enemy, "walk"));
    }
    EXPECT_EQ(ai_->GetVar(1), 1) << "the rows before it ran";
    static_cast<TAcrEnemyState*>(enemy->GetState())->SetBrokenParts(1u);
    Frame(ai_);
    EXPECT_TRUE(IsRunning(enemy, "hop"));
    EXPECT_EQ(ai_->GetProgramRow(), 2);
}

TEST_F(EnemyAI, ActionRowsMoveAndTurnTheCharacterEachFrame) {
    struct Case {
        const char* m_name;
        const char* m_row;
        float m_move[3];  // the pending move of one frame at yaw 90 degrees
        float m_facing;   // the controller's facing after the frame
    };
    const float d = kAiFrame;
    const Case cases[] = {
        {"own-frame move", "row 72 -1 -1 0 0 120", {120.0f * d, 0.0f, 0.0f}, 1.5708f},
        {"towards the move point", "row 70 -1 -1 60", {0.0f, 0.0f, 60.0f * d}, 1.5708f},
        {"forward while far", "row 102 -1 -1 90 100", {90.0f * d, 0.0f, 0.0f}, 1.5708f},
        {"forward stops within reach", "row 102 -1 -1 90 1000", {0.0f, 0.0f, 0.0f}, 1.5708f},
        {"half a turn to the move point", "row 59 -1 -1 0.5", {0.0f, 0.0f, 0.0f}, 1.5708f * 0.5f},
        {"outside its window", "row 72 100 200 0 0 120", {0.0f, 0.0f, 0.0f}, 1.5708f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::string kind = AiEnemyText(40, kSearchBlock);
        kind.replace(kind.find("record stance 1\nrow anime stance - 1.0|1.0 1 0\n"),
                     std::string("record stance 1\nrow anime stance - 1.0|1.0 1 0\n").size(),
                     std::string("record stance 1\nrow anime stance - 1.0|1.0 1 0\n") + c.m_row + "\n");
        TAcrCoreEnemy* enemy = Enemy(Kind(kind), 0.0f, 0.0f, 1.5708f);
        TActorCtrlAI* ai_ = AI(enemy);
        ai_->FaceTo(1.5708f);
        Target(0.0f, 600.0f);
        Frame(ai_);
        ASSERT_NE(ai_->GetAITarget(), nullptr);
        const float* move = enemy->GetModel()->GetPendingMove();
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(move[i], c.m_move[i], 1e-3f) << i;
        EXPECT_NEAR(ai_->GetFacingAngle(), c.m_facing, 1e-3f);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(EnemyAI, AGroupOrderCallsTheOtherMembersWithAnEvent) {
    // The caller's walk has a row 90 with code 2: the request raises
    // group-order flag 2, and the row itself (from any motion frame: these
    // actors play no motion) sends event 2 (AI action kind 44) to every other member of the spawn
    // group; a member of another group is left alone.
    std::string caller = AiEnemyText(40, std::string(kSearchBlock) + "chunk AIAction\nrecord call 4\n" +
                                             ChoiceRow(true, 0) +
                                             "row 31 20 0 0\nrow 30 2 100000 100000 0\n"
                                             "chunk ActionCommand\nrecord walk 20\nrow 24 walk 0\n");
    const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
    caller.replace(caller.find(walk), walk.size(), walk + "row 90 -100 2\n");
    const std::string listener = std::string(kSearchBlock) + "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                                 "row 30 2 100000 100000 0\nrecord answer 44\nrow 30 2 100000 100000 0\n";
    const HitArenaKind& listenerKind = Kind(AiEnemyText(40, listener));
    TAcrCoreEnemy* first = Enemy(listenerKind, 300.0f, 0.0f, 0.0f, true, 7);
    TAcrCoreEnemy* second = Enemy(listenerKind, -300.0f, 0.0f, 0.0f, true, 7);
    TAcrCoreEnemy* stranger = Enemy(listenerKind, 0.0f, 300.0f, 0.0f, true, 8);
    TAcrCoreEnemy* boss = Enemy(Kind(caller), 0.0f, 0.0f, 0.0f, true, 7);
    for (TAcrCoreEnemy* e : {first, second, stranger}) Frame(AI(e));
    Frame(AI(boss));
    ASSERT_TRUE(IsRunning(boss, "walk"));
    EXPECT_TRUE(AI(boss)->GetGroupOrder(2));
    Frame(AI(boss));
    EXPECT_FALSE(AI(boss)->GetGroupOrder(2)) << "the flag that acted is cleared";
    EXPECT_EQ(AI(first)->GetAIActionKind(), 44);
    EXPECT_EQ(AI(second)->GetAIActionKind(), 44);
    EXPECT_EQ(AI(stranger)->GetAIActionKind(), 1);
    EXPECT_EQ(AI(boss)->GetAIActionKind(), 4) << "the caller itself is not called";
}

TEST_F(EnemyAI, AWarpRowPlacesTheCharacterAtItsPosition) {
    std::string text = AiEnemyText(40, std::string(kSearchBlock) + "chunk Position\nrecord spot 12\n"
                                                                     "row 33 100 0 -250 0 90 0\n" +
                                             "chunk AIAction\nrecord go 4\n" + ChoiceRow(true, 0) +
                                             "row 31 20 0 0\nrow 30 2 100000 100000 0\n"
                                             "chunk ActionCommand\nrecord walk 20\nrow 24 walk 0\n");
    const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
    text.replace(text.find(walk), walk.size(), walk + "row 32 12 0\nrow 69 1\n");
    TAcrCoreEnemy* enemy = Enemy(Kind(text));
    TActorCtrlAI* ai = AI(enemy);
    Frame(ai);
    ASSERT_TRUE(IsRunning(enemy, "walk"));
    float p[3];
    enemy->GetWorldPosition(p);
    EXPECT_NEAR(p[0], 100.0f, 1e-3f);
    EXPECT_NEAR(p[2], -250.0f, 1e-3f);
    EXPECT_NEAR(enemy->GetPhysics()->GetRotY(), 1.5708f, 1e-3f);
    EXPECT_EQ(ai->GetLastWarpKey(), 12);
    EXPECT_FLOAT_EQ(enemy->GetPhysics()->GetGravityScale(), 0.0f) << "row 69 switched gravity off";
}

// The warp of an AI action moves its character in the logic phase, while
// the collision worker runs the frame's pass: the pass works on the places
// gathered before the worker started, so the warp shows in the next frame's
// pass. (Run with the thread checker too: the worker never reads what the
// warp writes.)
TEST_F(EnemyAI, AWarpBesideTheCollisionWorkerMeetsTheNextFramesPass) {
    std::string text = AiEnemyText(40, std::string(kSearchBlock) + "chunk Position\nrecord spot 12\n"
                                                                     "row 33 100 0 -250 0 90 0\n" +
                                             "chunk AIAction\nrecord go 4\n" + ChoiceRow(true, 0) +
                                             "row 31 20 0 0\nrow 30 2 100000 100000 0\n"
                                             "chunk ActionCommand\nrecord walk 20\nrow 24 walk 0\n");
    const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
    text.replace(text.find(walk), walk.size(), walk + "row 32 12 0\nrow 69 1\n");
    const HitArenaKind& warper = Kind(text);
    const HitArenaKind& stander = Kind(AiEnemyText(40, ""));
    auto* tree = new TAcrTreeManager;
    const float dt = kAiFrame;
    tree->RunRoot(dt);  // its first run only starts it
    auto place = [&](const HitArenaKind& kind, float x, float z) {
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = 2;
        param.m_typeFromData = 0;
        TActor* actor = tree->EntryActors(CHash("ai_warp_actor"), param);
        actor->SetPosition(x, 0.0f, z);
        actor->PushTransform();
        auto* enemy = static_cast<TAcrCoreEnemy*>(actor->GetEntity());
        m_records.push_back(std::make_unique<EnemySpawnRecord>());
        EnemySpawnRecord& record = *m_records.back();
        record.m_maxHp = record.m_hp = 100.0f;
        record.m_state = 1;
        record.m_bossMark = 1;
        record.m_param = &m_param;
        enemy->SetSpawnRecord(&record);
        enemy->Init();
        enemy->GetState()->Init();
        enemy->RequestShow();
        Run(enemy, "stance");
        return enemy;
    };
    // The stander waits where the warp lands, under pad control; the warper
    // starts far from it, under its AI.
    TAcrCoreEnemy* standing = place(stander, 110.0f, -250.0f);
    standing->SetControlPhase(CONTROL_PAD);
    TAcrCoreEnemy* enemy = place(warper, -400.0f, 300.0f);
    enemy->SetAlternateLook(true);  // the AI's free control
    enemy->SetControlPhase(CONTROL_AI);
    AI(enemy)->Init();
    ASSERT_TRUE(enemy->JoinsCharaCollision());
    ASSERT_TRUE(standing->JoinsCharaCollision());

    auto at = [](TAcrCoreChara* chara) {
        float p[3];
        chara->GetWorldPosition(p);
        return std::make_pair(p[0], p[2]);
    };
    int32_t frame = 0;
    while (AI(enemy)->GetLastWarpKey() != 12 && frame < 10) {
        tree->RunRoot(dt);
        ++frame;
    }
    ASSERT_EQ(AI(enemy)->GetLastWarpKey(), 12) << "warped in the logic phase";
    EXPECT_NEAR(at(enemy).first, 100.0f, 1e-3f);
    EXPECT_EQ(at(standing), std::make_pair(110.0f, -250.0f)) << "the frame's pass saw the warper where it was";
    for (int32_t i = 0; i < 5; ++i) tree->RunRoot(dt);
    const float apart = std::hypot(at(enemy).first - at(standing).first, at(enemy).second - at(standing).second);
    EXPECT_GT(apart, 10.0f + 1.0f) << "the later passes pushed the two apart";
    delete tree;
}

}  // namespace

namespace {

// The sample enemy's own tables: it walks up to a target far away, and
// swipes once it is near, the swipe's program following.
TEST_F(EnemyAI, TheSampleEnemyWalksUpAndSwipes) {
    TAcrCoreEnemy* enemy = Enemy(Kind(SampleActionDataSource("enemy")));
    TActorCtrlAI* ai = AI(enemy);
    TAcrCoreChara* target = Target(0.0f, 1000.0f);
    int32_t frame = 0;
    while (!IsRunning(enemy, "walk") && frame < 120) {
        Frame(ai);
        ++frame;
    }
    ASSERT_TRUE(IsRunning(enemy, "walk"));
    EXPECT_EQ(ai->GetAITarget(), target);
    EXPECT_EQ(ai->GetAIActionKind(), 2) << "approach";
    HitArena::Move(target, 0.0f, 0.0f, 200.0f);
    for (frame = 0; frame < 5 && !IsRunning(enemy, "swipe"); ++frame) Frame(ai);
    ASSERT_TRUE(IsRunning(enemy, "swipe"));
    EXPECT_EQ(ai->GetAIActionKind(), 4);
    ASSERT_NE(ai->GetProgram(), nullptr) << "the swipe's program";
    EXPECT_EQ(ai->GetProgramRow(), 0);
}

}  // namespace

namespace {

// With a middle distance the AI gives up a target that has stood 600 frames
// in guarding actions (row 58); behind it and guarding, it is not found again.
TEST_F(EnemyAI, ATargetGuardingForSixHundredFramesIsDropped) {
    const std::string ai = "chunk AIParam\nrecord AIParam\nrow 0 600 120 1000 0\nchunk AIAction\nrecord idle 1\n" +
                           ChoiceRow(true, 0) + "row 30 2 100000 100000 0\n";
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    TAcrCoreChara* target = Target(0.0f, -800.0f);
    Frame(ai_);
    ASSERT_EQ(ai_->GetAITarget(), target);
    Run(target, "guard_stand");
    for (int32_t frame = 1; frame < 600; ++frame) {
        Frame(ai_);
        ASSERT_EQ(ai_->GetAITarget(), target) << frame;
    }
    Frame(ai_);
    Frame(ai_);
    EXPECT_EQ(ai_->GetAITarget(), nullptr);
}

}  // namespace

namespace {

// A heroine switched out of the field (hidden for the render only, she stays
// in the hit lists) or hidden outright is no target any more.
TEST_F(EnemyAI, AHeroineOffTheFieldIsDroppedAsTarget) {
    const std::string ai = "chunk AIParam\nrecord AIParam\nrow 0 600 120 1000 0\nchunk AIAction\nrecord idle 1\n" +
                           ChoiceRow(true, 0) + "row 30 2 100000 100000 0\n";
    const HitArenaKind& kind = Kind(AiEnemyText(40, ai));
    for (const bool switchedOut : {true, false}) {
        SCOPED_TRACE(switchedOut ? "switched out" : "hidden");
        TActorCtrlAI* ai_ = AI(Enemy(kind));
        TAcrCoreChara* target = m_arena->Place(m_targetKind, ENTITY_PLAYER, 0.0f, 0.0f, -800.0f, 0.0f, false);
        ASSERT_NE(dynamic_cast<TAcrCorePlayer*>(target), nullptr);
        PlayerStatus status{};
        target->GetActor()->BindPlayerStatus(&status);
        ASSERT_TRUE(target->IsPlayer());
        Frame(ai_);
        ASSERT_EQ(ai_->GetAITarget(), target);
        ASSERT_TRUE(switchedOut ? target->RequestHideRender() : target->RequestHide());
        EXPECT_EQ(target->IsInCollisionLists(), switchedOut);
        Frame(ai_);
        EXPECT_EQ(ai_->GetAITarget(), nullptr);
        Frame(ai_);
        EXPECT_EQ(ai_->GetAITarget(), nullptr) << "nor found again";
        target->GetActor()->BindPlayerStatus(nullptr);
        m_arena = std::make_unique<HitArena>(true);
    }
}

// The sample heroine handed to the AI finds an enemy in front of her and
// starts her combo on it.
TEST_F(EnemyAI, TheSampleHeroineUnderTheAIStartsHerCombo) {
    const HitArenaKind heroineKind("heroine", SampleActionDataSource("heroine"));
    const HitArenaKind enemyKind("guard_enemy", SampleActionDataSource("guard_enemy"));
    TAcrCoreChara* heroine = m_arena->Place(heroineKind, 1, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* enemy = m_arena->Place(enemyKind, 2, 0.0f, 0.0f, 150.0f);
    TActorCtrlAI* ai = AI(heroine);
    ai->Init();
    ASSERT_TRUE(ai->HasAIParam());
    int32_t frame = 0;
    while (!IsRunning(heroine, "attack1") && frame < 120) {
        Frame(ai);
        ++frame;
    }
    EXPECT_TRUE(IsRunning(heroine, "attack1"));
    EXPECT_EQ(ai->GetAITarget(), enemy);
    EXPECT_EQ(ai->GetAIActionKind(), 4);
}

}  // namespace

namespace {

// A turning row (76) turns its joint by 0.03 of what is left to the turn
// towards the move point each frame; condition 42 reads that angle.
TEST_F(EnemyAI, ATurningRowTurnsItsJointTowardsTheMovePoint) {
    std::string kind = AiEnemyText(40, std::string("chunk AIParam\nrecord AIParam\nrow 0 0 0 0 1000\n") +
                                           "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                                           "row 30 2 100000 100000 0\nrecord aimed 9\n" + ChoiceRow(false, 100, "42 20 90 0 0 0 0 0 0") +
                                           "row 30 2 100000 100000 0\n");
    const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
    kind.replace(kind.find(stance), stance.size(), stance + "row 76 -1 -1 Barrel 0 0 0 1 0 0 0\n");
    TAcrCoreEnemy* enemy = Enemy(Kind(kind));
    TActorCtrlAI* ai = AI(enemy);
    ASSERT_TRUE(IsRunning(enemy, "stance"));
    Target(500.0f, 0.0f);  // a quarter turn to the right
    float expected = 0.0f;
    for (int32_t frame = 0; frame < 30; ++frame) {
        Frame(ai);
        expected += 0.03f * (1.5708f - expected);
        ASSERT_NEAR(ai->GetJointAngle(), expected, 1e-3f) << frame;
    }
    EXPECT_EQ(ai->GetAIActionKind(), 1) << "the idle step never ends: nothing else is chosen";
    // The aimed record's condition (20 to 90 degrees) holds once the joint
    // passed 20 degrees.
    EXPECT_GT(ai->GetJointAngle() * 57.29578f, 20.0f);
}

}  // namespace

namespace {

// The barrel's turning sound is asked for with the controller's slot as the
// place its slot goes; an enemy gone before the frame's sound step leaves a
// request that writes nowhere, and the sound plays untracked.
class EnemyAISound : public soundtest::SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ResetSeRequests();
        soundtest::ListSheets({"SYSTEM", "GAME_SE"});
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "161_turn_barrel_1", "long.flac", false, 1000, 2},
                                      {1, "161_turn_barrel_2", "long.flac", false, 1000, 2}}));
        ActorSoundReaders readers{};
        readers.m_cameraPosition = [](float out[3]) {
            out[0] = out[1] = out[2] = 0.0f;
            return true;
        };
        SetActorSoundReaders(readers);
        platform::win32::srand(1);
    }
    void TearDown() override {
        m_arena.reset();
        SetActorSoundReaders({});
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    EnemyParamRecord m_param = MakeEnemyParamFixture();
    EnemySpawnRecord m_record{};
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
};

TEST_F(EnemyAISound, AnEnemyGoneBeforeTheSoundStepLeavesNoSlotToWrite) {
    std::string text = AiEnemyText(23, std::string("chunk AIParam\nrecord AIParam\nrow 0 0 0 0 1000\n") +
                                           "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                                           "row 30 2 100000 100000 0\n");
    const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
    text.replace(text.find(stance), stance.size(), stance + "row 76 -1 -1 Barrel 0 0 0 1 0 0 0\n");
    HitArenaKind kind("ai_barrel", PadRows(text));
    auto* enemy = static_cast<TAcrCoreEnemy*>(m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f));
    m_record.m_maxHp = m_record.m_hp = 100.0f;
    m_record.m_state = 1;
    m_record.m_bossMark = 1;
    m_record.m_param = &m_param;
    enemy->SetSpawnRecord(&m_record);
    enemy->Init();
    enemy->GetState()->Init();
    const CHash stanceKey("stance");
    ASSERT_TRUE(TAcrEntity::SendRequest(enemy, &stanceKey, false, false, 1.0f, true));
    TActorCtrlAI* ai = nullptr;
    ASSERT_TRUE(enemy->GetCtrl()->GetAICtrl(&ai));
    ai->Init();
    HitArenaKind targetKind("ai_target", AiTargetText());
    m_arena->Place(targetKind, 1, 500.0f, 0.0f, 0.0f);  // a quarter turn to the right
    EnemyFrameTime(kAiFrame);
    ai->UpdateNormal();
    ASSERT_GT(ai->GetJointAngle(), 0.0f) << "the barrel turns, so its sound is asked for";
    ASSERT_FALSE(ai->IsTurnCueRunning()) << "its slot comes with the sound step";

    m_arena.reset();
    UpdateGameSound();  // without the request forgetting the slot, a write into the deleted controller
    EXPECT_TRUE(soundtest::Errors().empty());
}

// Only kind 23's turning row gives its angle to the entity: its bullets fire
// along the turned barrel (a launch of mode 7 adds it to the yaw).
TEST_F(EnemyAI, TheBarrelKindsTurningAngleTurnsItsBullets) {
    for (int32_t kindId : {23, 40}) {
        SCOPED_TRACE(kindId);
        std::string kind = AiEnemyText(kindId, std::string("chunk AIParam\nrecord AIParam\nrow 0 0 0 0 1000\n") +
                                                   "chunk AIAction\nrecord idle 1\n" + ChoiceRow(true, 0) +
                                                   "row 30 2 100000 100000 0\n" +
                                                   "chunk Bullet\nrecord shot 5\nrow 43 40\n");
        const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
        kind.replace(kind.find(stance), stance.size(),
                     stance + "row 76 -1 -1 Barrel 0 0 0 1 0 0 0\nrow 41 0 5 7 0 0 0 0 0 0 0 1.0 1.0 1.0\n");
        TAcrCoreEnemy* enemy = Enemy(Kind(kind));
        TActorCtrlAI* ai = AI(enemy);
        ASSERT_TRUE(IsRunning(enemy, "stance"));
        Target(500.0f, 0.0f);
        for (int32_t frame = 0; frame < 20; ++frame) Frame(ai);
        ASSERT_GT(ai->GetJointAngle(), 0.5f);
        const uint8_t* launch = AcnFindRecordRow(enemy->FindActionRecord("stance"), 41, 0);
        ASSERT_NE(launch, nullptr);
        ASSERT_TRUE(enemy->ShootBullet(launch));
        const CBullet* bullet = enemy->GetListedBullet(enemy->GetBulletCount() - 1);
        const float turn = kindId == 23 ? ai->GetJointAngle() : 0.0f;
        EXPECT_NEAR(bullet->m_orientation[1], enemy->GetPhysics()->GetRotY() + turn, 1e-4f);
    }
}

// A phase threshold reached raises the first interrupt: its AI action (kind
// 19) starts, hands over to kind 20, and when kind 20's timer runs below 0
// (its step waits on a slot that never holds) the interrupt ends, the HP goes back up to the phase's restore value and the
// resuming AI action (kind 21) takes over.
TEST_F(EnemyAI, APhaseThresholdRunsTheFirstInterrupt) {
    m_param.m_phases[0][0] = 0.5f;
    m_param.m_phases[0][1] = 0.8f;
    m_param.m_phases[1][0] = 0.2f;
    m_param.m_phases[1][1] = 0.4f;
    const std::string ai = std::string("chunk AIAction\nrecord base 1\n") + ChoiceRow(true, 0) +
                           "row 30 2 100000 100000 0\n"
                           "record hit 19\n" + ChoiceRow(false, 100, "23 0 0 0 0 0 0 0 0") +
                           "row 30 2 5 5 0\nrow 40 20 0 0\n"
                           "record recover 20\nrow 30 2 10 10 0 99 0 0 0\n"
                           "record resume 21\n" + ChoiceRow(false, 100, "25 0 0 0 0 0 0 0 0") +
                           "row 30 2 100000 100000 0\n";
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
    TActorCtrlAI* ai_ = AI(enemy);
    Frame(ai_);
    ASSERT_EQ(ai_->GetAIActionKind(), 1);
    EXPECT_EQ(ai_->GetPhaseIndex(), 0);
    EXPECT_FALSE(ai_->IsLastPhase());
    enemy->GetState()->SetHpRate(0.5f);
    Frame(ai_);
    EXPECT_EQ(ai_->GetAIActionKind(), 19);
    EXPECT_EQ(ai_->GetEvent(1), 0) << "kind 19 takes E1";
    std::string kinds;
    for (int32_t frame = 0; frame < 40 && ai_->GetAIActionKind() != 21; ++frame) {
        Frame(ai_);
        if (kinds.empty() || kinds.back() != static_cast<char>('0' + ai_->GetAIActionKind() - 18))
            kinds += static_cast<char>('0' + ai_->GetAIActionKind() - 18);
    }
    EXPECT_EQ(kinds, "123") << "19 hands over to 20, then 21 resumes";
    EXPECT_EQ(ai_->GetAIActionKind(), 21);
    EXPECT_EQ(ai_->GetEvent(2), 0);
    EXPECT_EQ(ai_->GetEvent(3), 0) << "kind 21 takes E3";
    EXPECT_NEAR(enemy->GetState()->GetHpRate(), 0.8f, 1e-4f) << "restored to the phase's value";
    ai_->AdvancePhase();
    EXPECT_EQ(ai_->GetPhaseIndex(), 1);
    EXPECT_TRUE(ai_->IsLastPhase());
}

}  // namespace

namespace {

// A request's speed: 1.0 unless the action has a row 61, then by the HP.
TEST_F(EnemyAI, ARequestPlaysFasterAtLowHPOnlyWithRow61) {
    struct Case {
        bool m_row61;
        float m_hp;
        float m_speed;
    };
    const Case cases[] = {{false, 0.2f, 1.0f}, {true, 0.9f, 1.0f}, {true, 0.5f, 1.2f}, {true, 0.2f, 1.5f}};
    std::string text = AiEnemyText(40, kSearchBlock);
    const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
    text.replace(text.find(walk), walk.size(), walk + "row 61 0\nrecord run 4\nrow anime run - 1.0|1.0 1 0\n");
    const HitArenaKind& kind = Kind(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_hp) + (c.m_row61 ? " with row 61" : " without"));
        TAcrCoreEnemy* enemy = Enemy(kind);
        enemy->GetState()->SetHpRate(c.m_hp);
        const char* action = c.m_row61 ? "walk" : "run";
        EXPECT_TRUE(AI(enemy)->RequestAIAction(enemy->FindActionRecord(action), false));
        EXPECT_TRUE(IsRunning(enemy, action));
        EXPECT_FLOAT_EQ(enemy->GetState()->GetActionSpeedRate(), c.m_speed);
        EXPECT_FALSE(AI(enemy)->RequestAIAction(enemy->FindActionRecord(action), false)) << "already running";
    }
}

// An enemy comes onto the stage hidden, handed only to its AI (no demo's end
// shows it): the AI's first action shows it, so it is drawn and listed.
TEST_F(EnemyAI, TheFirstActionShowsAHiddenEnemy) {
    const HitArenaKind& kind = Kind(AiEnemyText(40, kSearchBlock));
    TAcrCoreEnemy* enemy = Enemy(kind);
    ASSERT_TRUE(enemy->Hide(1));
    enemy->SetControlPhase(CONTROL_AI);
    ASSERT_EQ(enemy->GetDisplayFlags(), 5) << "hidden as after assembly";
    EXPECT_TRUE(AI(enemy)->RequestAIAction(enemy->FindActionRecord("walk"), false));
    EXPECT_TRUE(enemy->IsShownFully());
    EXPECT_TRUE(IsRunning(enemy, "walk")) << "shown, then the action starts";
}

// Waypoints for the entity: entry 1 first, entry n + 2 for the n-th while
// a phase is left; a missing joint gives the character's own position.
TEST_F(EnemyAI, WaypointsComeFromTheUIPositionEntries) {
    m_param.m_phases[0][0] = 0.5f;
    m_param.m_phases[0][1] = 0.8f;
    m_param.m_phases[1][0] = 0.2f;
    m_param.m_phases[1][1] = 0.4f;
    const std::string ui = std::string(kSearchBlock) +
                           "chunk UIPosition\nrecord w0 0\nrow 36 - 0 0 0\nrecord w1 1\nrow 36 NoSuchJoint 0 50 0\n"
                           "record w2 2\nrow 36 - 7 7 7\nrecord w3 3\nrow 36 - 100 0 -20\n";
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ui)), 300.0f, 400.0f);
    TActorCtrlAI* ai = AI(enemy);
    float p[3];
    ASSERT_TRUE(ai->GetWaypoint(0, p));
    EXPECT_NEAR(p[0], 300.0f, 1e-3f);
    EXPECT_NEAR(p[1], 50.0f, 1e-3f);
    EXPECT_NEAR(p[2], 400.0f, 1e-3f);
    ASSERT_TRUE(ai->GetWaypoint(1, p));
    EXPECT_NEAR(p[0], 400.0f, 1e-3f);
    EXPECT_NEAR(p[2], 380.0f, 1e-3f);
    EXPECT_EQ(ai->GetWaypointCount(), 1) << "two left, answered as one";
    ai->AdvancePhase();
    EXPECT_FALSE(ai->GetWaypoint(1, p)) << "at the last phase";
    EXPECT_EQ(ai->GetWaypointCount(), 1);
    ai->AdvancePhase();
    EXPECT_EQ(ai->GetWaypointCount(), 0);
}

}  // namespace

namespace {

// A request whose action has a row 81 (cell 0 = 8) makes the partner enemy
// request the action its cell 1 names; a request from a link does not.
TEST_F(EnemyAI, APartnerFollowsTheRequestOfRow81) {
    std::string leader = AiEnemyText(81, kSearchBlock);
    const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
    leader.replace(leader.find(walk), walk.size(), walk + "row 81 8 hop\n");
    TAcrCoreEnemy* own = Enemy(Kind(leader));
    TAcrCoreEnemy* partner = Enemy(Kind(AiEnemyText(82, kSearchBlock)), 400.0f);
    Frame(AI(own));
    ASSERT_EQ(AI(own)->GetPartnerEnemy(), partner);
    EXPECT_TRUE(AI(own)->RequestAIAction(own->FindActionRecord("walk"), true));
    EXPECT_TRUE(IsRunning(partner, "stance")) << "from a link: the partner stays";
    Run(own, "stance");
    EXPECT_TRUE(AI(own)->RequestAIAction(own->FindActionRecord("walk"), false));
    EXPECT_TRUE(IsRunning(partner, "hop"));
}

}  // namespace

namespace {

// While a control mode is set (or the character is dead) the AI decides
// nothing; the frame after, its AI action starts afresh — for kinds 24 and
// 31 with the record of key 0 (the fixed order).
TEST_F(EnemyAI, BlockedItThinksNotAndStartsAfreshAfterwards) {
    const std::string ai = std::string("chunk AIAction\nrecord first 0\nrow 30 2 100000 100000 0\n") +
                           "record usual 5\n" + ChoiceRow(true, 0) + "row 30 2 100000 100000 0\n";
    struct Case {
        int32_t m_kind;
        int32_t m_after;  // the AI action kind after the block
    };
    const Case cases[] = {{40, 5}, {24, 0}, {31, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(c.m_kind, ai)));
        TActorCtrlAI* ai_ = AI(enemy);
        Frame(ai_);
        ASSERT_EQ(ai_->GetAIActionKind(), 5);
        enemy->GetState()->SetDead(true);
        Frame(ai_);
        EXPECT_TRUE(ai_->IsBlocked());
        EXPECT_EQ(ai_->GetAIActionKind(), 5) << "kept while blocked";
        enemy->GetState()->SetDead(false);
        Frame(ai_);
        EXPECT_FALSE(ai_->IsBlocked());
        EXPECT_EQ(ai_->GetAIActionKind(), c.m_after);
        ai_->SetMode(2);
        Frame(ai_);
        EXPECT_TRUE(ai_->IsBlocked()) << "a control mode blocks, and is cleared";
        EXPECT_EQ(ai_->GetMode(), 4);
        m_arena = std::make_unique<HitArena>(true);
    }
}

// Dropped near the ground in a mode-0 action that has a row 71, the AI lands
// there: its lock and program go and it thinks at once, but its AI action
// runs on (only a block ends it).
TEST_F(EnemyAI, LandingNearTheGroundKeepsTheAIAction) {
    std::string text = AiEnemyText(40, std::string("chunk AIAction\nrecord opening 3\nrow 30 2 100000 100000 0\n") +
                                           "record usual 5\n" + ChoiceRow(true, 0) + "row 30 2 100000 100000 0\n");
    const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
    text.replace(text.find(stance), stance.size(),
                 stance + PadRows("record perch 6\nrow anime perch - 1.0|1.0 1 0\nrow 71 0\n"));
    TAcrCoreEnemy* enemy = Enemy(Kind(text));
    TActorCtrlAI* ai_ = AI(enemy);
    ai_->SetStartFlag(0);
    Frame(ai_);
    ASSERT_EQ(ai_->GetAIActionKind(), 3);
    ai_->SetMode(0);
    ASSERT_TRUE(Run(enemy, "perch"));
    ASSERT_EQ(enemy->GetAction()->GetCurrentControlMode(), 0);
    HitArena::Move(enemy, 0.0f, 100.0f, 0.0f);
    enemy->GetState()->SetAirborne();
    Frame(ai_);
    EXPECT_FALSE(ai_->IsBlocked());
    EXPECT_EQ(ai_->GetMode(), 4) << "the mode is cleared on landing";
    EXPECT_FALSE(IsRunning(enemy, "perch") && enemy->GetAction()->GetCurrentControlMode() == 0);
    EXPECT_EQ(ai_->GetAIActionKind(), 3) << "the AI action runs on";
}

}  // namespace

namespace {

// Cells at the ends of the 32-bit range: draws, timers and scaled weights
// stay within it (the sanitizer build stops on an overflow).
TEST_F(EnemyAI, ExtremeCellsNeitherOverflowNorStop) {
    const std::string ai = std::string("chunk AIAction\nrecord wide 4\n") +
                           "row 23 14 0 2147483647 1 -2147483648 2147483647 0 0 0 0 0 0\n"
                           "row 30 2 -2147483648 2147483647 0 3 -2147483648 2147483647 0\n"
                           "row 31 20 3 -2147483648\n"
                           "chunk ActionCommand\nrecord walk 20\nrow 24 walk 0\n"
                           "chunk Combo2\nrecord wide 1\nrow 63 3 2 -2147483648 2147483647\n";
    TActorCtrlAI* ai_ = AI(Enemy(Kind(AiEnemyText(40, ai))));
    for (int32_t frame = 0; frame < 10; ++frame) Frame(ai_);
    EXPECT_EQ(ai_->GetAIActionKind(), 4);
    EXPECT_EQ(AIToInt(3.0e9f), INT32_MAX);
    EXPECT_EQ(AIToInt(-3.0e9f), INT32_MIN);
    EXPECT_EQ(AIToInt(-7.9f), -7);
    EXPECT_EQ(AIDrawBetween(-2147483647 - 1, 2147483647, 127), -2147483647 - 1 + 127);
}

}  // namespace

namespace {

// The sample enemy seizes a target that comes within 120: the target is
// held in its claws (out of the hit lists, its main model gone), and the
// throw that follows lets it go and brings both back.
TEST_F(EnemyAI, TheSampleEnemySeizesATargetWithinReachAndThrowsIt) {
    TAcrCoreEnemy* enemy = Enemy(Kind(SampleActionDataSource("enemy")));
    TActorCtrlAI* ai = AI(enemy);
    TAcrCoreChara* target = Target(0.0f, 100.0f);
    bool seized = false;
    for (int32_t frame = 0; frame < 240 && !seized; ++frame) {
        Frame(ai);
        seized = target->GetHeldLink() == enemy;
    }
    ASSERT_TRUE(seized);
    EXPECT_TRUE(IsRunning(enemy, "seize"));
    EXPECT_EQ(ai->GetAIActionKind(), 8);
    EXPECT_EQ(enemy->GetHolderLink(), target);
    EXPECT_FALSE(target->IsInCollisionLists());
    EXPECT_EQ(target->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0) << "its main model goes";
    EXPECT_TRUE(enemy->IsInCollisionLists()) << "the holder keeps its collision";
    for (int32_t frame = 0; frame < 120 && !IsRunning(enemy, "throw"); ++frame) Frame(ai);
    ASSERT_TRUE(IsRunning(enemy, "throw"));
    EXPECT_EQ(ai->GetAIActionKind(), 9) << "the seize's follow-up";
    EXPECT_EQ(target->GetHeldLink(), nullptr);
    EXPECT_EQ(enemy->GetHolderLink(), nullptr);
    EXPECT_TRUE(target->IsInCollisionLists());
    EXPECT_NE(target->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
}

// A catch row with cell 1 = 1 has the target catch the character; without
// a target nothing is taken; a catch the held one's description lets keep
// its main model leaves it shown.
TEST_F(EnemyAI, ACatchRowTakesTheLinksWithItsTarget) {
    struct Case {
        const char* m_name;
        const char* m_row;
        bool m_target;
        bool m_enemyHeld, m_targetHeld, m_mainModelGone;
    };
    const Case cases[] = {
        {"the enemy holds", "row 88 1 0 1 0 1.0 2 0 0 0 1 0 1.0 1 1 0 0\n", true, false, true, true},
        {"the target holds", "row 88 1 1 1 0 1.0 2 0 0 0 1 0 1.0 1 1 0 0\n", true, true, false, true},
        {"the main model kept", "row 88 1 0 1 0 1.0 2 1 0 0 1 0 1.0 1 1 0 0\n", true, false, true, false},
        {"no target", "row 88 1 0 1 0 1.0 2 0 0 0 1 0 1.0 1 1 0 0\n", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::string text = AiEnemyText(40, kSearchBlock);
        const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
        text.replace(text.find(walk), walk.size(), walk + PadRows(c.m_row));
        TAcrCoreEnemy* enemy = Enemy(Kind(text));
        TAcrCoreChara* target = Target(0.0f, 100.0f);
        if (c.m_target) AI(enemy)->SetTarget(target);
        ASSERT_TRUE(AI(enemy)->RequestAIAction(enemy->FindActionRecord("walk"), false));
        EXPECT_EQ(enemy->GetHeldLink() == target, c.m_enemyHeld);
        EXPECT_EQ(target->GetHeldLink() == enemy, c.m_targetHeld);
        // The target loses its main model on whichever side it took.
        EXPECT_EQ((target->GetDisplayFlags() & DISPLAY_MAIN_MODEL) == 0, c.m_mainModelGone);
        EXPECT_NE(enemy->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

// Step kind 29 and condition 49 ask for the sub actor: the AI action that
// needs none runs until one comes, then the one that needs it.
TEST_F(EnemyAI, TheSubActorStepAndConditionFollowTheSubActor) {
    const std::string ai = std::string("chunk AIAction\n") + "record alone 6\n" +
                           ChoiceRow(false, 0, "49 0 0 0 0 0 0 0 0") + "row 30 29 1 0 0\n" + "record paired 5\n" +
                           ChoiceRow(false, 0, "49 1 0 0 0 0 0 0 0") + "row 30 29 0 0 0\n";
    TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
    TAcrCoreChara* other = Target(500.0f, 500.0f);
    TActorCtrlAI* ai_ = AI(enemy);
    std::string trace;
    for (int32_t frame = 0; frame < 12; ++frame) {
        if (frame == 4) enemy->SetSubActor(0x1234u, other);
        if (frame == 8) enemy->SetSubActor(0u, nullptr);
        Frame(ai_);
        trace += std::to_string(ai_->GetAIActionKind());
    }
    EXPECT_EQ(trace, "666655556666") << "the step holds and the next AI action is chosen in the same frame";
}

// Row 62 hands the model two values falling from its cells 4 and 2 to 0
// over its window (a character whose motion has not started stands at the
// window's start).
TEST_F(EnemyAI, Row62HandsTheModelItsTwoValues) {
    struct Case {
        const char* m_window;
        float m_first, m_second;
    };
    const Case cases[] = {{"-1 -1", 20.0f, 10.0f}, {"-1 30", 20.0f, 10.0f}, {"0 30", 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_window);
        std::string text = AiEnemyText(40, std::string("chunk AIAction\nrecord idle 1\n") + ChoiceRow(true, 0) +
                                               "row 30 2 100000 100000 0\n");
        const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
        text.replace(text.find(stance), stance.size(),
                     stance + PadRows(std::string("row 62 ") + c.m_window + " 10 0 20\n"));
        TAcrCoreEnemy* enemy = Enemy(Kind(text));
        Frame(AI(enemy));
        EXPECT_FLOAT_EQ(enemy->GetModel()->GetAccumulator(0), c.m_first);
        EXPECT_FLOAT_EQ(enemy->GetModel()->GetAccumulator(1), c.m_second);
        m_arena = std::make_unique<HitArena>(true);
    }
}

// Row 73 holds the model's root motion while the running action has it;
// once the action has none, the move scale comes back: 1, or 2 for entity
// kind 9. The kind wears the sample enemy's model, which has the offset.
TEST_F(EnemyAI, Row73StillsTheRootMotionAndKind9GetsItBackDoubled) {
    testsupport::StartClusterLoading();
    CCatAssetManager packages;
    ASSERT_EQ(packages.Resize(1), Zodiv::PE_NOERR);
    std::vector<uint8_t> image = WriteActorPackage(MakeSampleEnemy(), false);
    CCatAsset* slot = packages.AcquireAsset("sample_enemy");
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "sample_enemy"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "sample_enemy"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
    for (const int32_t group : {2, 9}) {
        SCOPED_TRACE(group);
        std::string text = AiEnemyText(40, std::string("chunk AIAction\nrecord idle 1\n") + ChoiceRow(true, 0) +
                                               "row 30 2 100000 100000 0\n");
        const std::string body = "row 0 40 170 2 ";
        text.replace(text.find(body), body.size(), "row 0 40 170 " + std::to_string(group) + " ");
        const std::string stance = "record stance 1\nrow anime stance - 1.0|1.0 1 0\n";
        text.replace(text.find(stance), stance.size(), stance + PadRows("row 73\n"));
        m_kinds.push_back(
            std::make_unique<HitArenaKind>("ai_enemy", PadRows(text), &packages, packages.FindAsset("sample_enemy")));
        TAcrCoreEnemy* enemy = Enemy(*m_kinds.back());
        ASSERT_EQ(enemy->GetHitGroup(), group);
        TAcrModel* model = enemy->GetModel();
        ASSERT_NE(model->GetAtModel()->GetOffsetAnim(), nullptr);
        Frame(AI(enemy));
        EXPECT_FLOAT_EQ(model->GetOffsetMoveScale(), 0.0f) << "held by the row";
        ASSERT_TRUE(Run(enemy, "walk"));
        Frame(AI(enemy));
        EXPECT_FLOAT_EQ(model->GetOffsetMoveScale(), group == 9 ? 2.0f : 1.0f) << "the row is over";
        m_arena = std::make_unique<HitArena>(true);
    }
    // The kinds read the package: they go before it.
    m_kinds.clear();
}

// A warp of actor kind 24 gives the gameplay camera its key as the boss
// phase (the arena view's row); other kinds leave the camera's first row.
TEST_F(EnemyAI, AKind24WarpSetsTheCamerasBossPhase) {
    for (const int32_t kind : {24, 40}) {
        SCOPED_TRACE(kind);
        CGameCamera camera(nullptr);
        std::string text = AiEnemyText(kind, std::string(kSearchBlock) + "chunk Position\nrecord spot 3\n"
                                                                           "row 33 100 0 -250 0 90 0\n");
        const std::string walk = "record walk 3\nrow anime walk - 1.0|1.0 1 0\n";
        text.replace(text.find(walk), walk.size(), walk + PadRows("row 32 3 0\n"));
        TAcrCoreEnemy* enemy = Enemy(Kind(text));
        ASSERT_TRUE(AI(enemy)->RequestAIAction(enemy->FindActionRecord("walk"), false));
        EXPECT_EQ(AI(enemy)->GetLastWarpKey(), 3);
        EXPECT_EQ(camera.GetState().m_bossPhase, kind == 24 ? 3 : 1);
        m_arena = std::make_unique<HitArena>(true);
    }
}

}  // namespace

namespace {

// The first interrupt's AI actions: 19 (hit), 20 (recover: requests the
// looping "walk" and waits 100 frames), 21 (resume); HP floors 0.5 and 0.2.
class EnemyPhases : public EnemyAI {
protected:
    TAcrCoreEnemy* PhasedEnemy() {
        m_param.m_phases[0][0] = 0.5f;
        m_param.m_phases[0][1] = 0.8f;
        m_param.m_phases[1][0] = 0.2f;
        m_param.m_phases[1][1] = 0.4f;
        const std::string ai = std::string("chunk AIAction\nrecord base 1\n") + ChoiceRow(true, 0) +
                               "row 30 2 100000 100000 0\n"
                               "record hit 19\n" + ChoiceRow(false, 100, "23 0 0 0 0 0 0 0 0") +
                               "row 30 2 5 5 0\nrow 40 20 0 0\n"
                               "record recover 20\nrow 31 11 0 0\nrow 30 2 100 100 0 99 0 0 0\n"
                               "record resume 21\n" + ChoiceRow(false, 100, "25 0 0 0 0 0 0 0 0") +
                               "row 30 2 100000 100000 0\n"
                               "chunk ActionCommand\nrecord walk 11\nrow 24 walk 0\n";
        TAcrCoreEnemy* enemy = Enemy(Kind(AiEnemyText(40, ai)));
        Frame(AI(enemy));
        enemy->GetState()->SetHpRate(0.5f);
        return enemy;
    }
    // An AI frame and the entity's phase step.
    static void PhaseFrame(TAcrCoreEnemy* enemy) {
        Frame(AI(enemy));
        enemy->StepPhases();
    }
};

// Once the action the recovering AI action requested has run (here: the
// stand took its place, as at the end of its motion), the entity advances
// the phase, which ends the first interrupt: the resuming AI action takes
// over long before the recover's own 100 frames.
TEST_F(EnemyPhases, TheInterruptActionHavingRunAdvancesThePhase) {
    TAcrCoreEnemy* enemy = PhasedEnemy();
    TActorCtrlAI* ai = AI(enemy);
    int32_t frame = 0;
    for (; frame < 20 && !IsRunning(enemy, "walk"); ++frame) PhaseFrame(enemy);
    ASSERT_TRUE(IsRunning(enemy, "walk")) << "the recover's action";
    EXPECT_EQ(ai->GetAIActionKind(), 20);
    for (int32_t i = 0; i < 10; ++i) PhaseFrame(enemy);
    EXPECT_EQ(ai->GetPhaseIndex(), 0) << "while it runs";
    Run(enemy, "stance");
    PhaseFrame(enemy);
    ASSERT_EQ(ai->GetPhaseIndex(), 1);
    EXPECT_EQ(ai->GetEvent(2), 0);
    EXPECT_EQ(ai->GetEvent(3), 1) << "the first interrupt ended";
    EXPECT_TRUE(ai->IsLastPhase());
    PhaseFrame(enemy);
    EXPECT_EQ(ai->GetAIActionKind(), 21);
    for (int32_t i = 0; i < 10; ++i) PhaseFrame(enemy);
    EXPECT_EQ(ai->GetPhaseIndex(), 1) << "advanced once";
}

// Three hits taken while the first interrupt runs end it at once, without
// the phase advancing; hits outside an interrupt are not counted.
TEST_F(EnemyPhases, ThreeHitsDuringTheFirstInterruptEndIt) {
    TAcrCoreEnemy* enemy = PhasedEnemy();
    TActorCtrlAI* ai = AI(enemy);
    enemy->GetState()->SetHpRate(0.9f);
    for (int32_t hit = 0; hit < 3; ++hit) {
        enemy->MarkWasHit();
        PhaseFrame(enemy);
        enemy->ClearWasHit();
    }
    EXPECT_EQ(ai->GetInterruptCount(), 0) << "no interrupt: no count";
    enemy->GetState()->SetHpRate(0.5f);
    PhaseFrame(enemy);
    ASSERT_EQ(ai->GetAIActionKind(), 19);
    for (int32_t hit = 0; hit < 3; ++hit) {
        enemy->MarkWasHit();
        enemy->StepPhases();
        enemy->ClearWasHit();
    }
    EXPECT_EQ(ai->GetInterruptCount(), 3);
    PhaseFrame(enemy);
    EXPECT_EQ(ai->GetAIActionKind(), 21) << "the interrupt ended, the resume runs";
    EXPECT_EQ(ai->GetInterruptCount(), 0);
    EXPECT_EQ(ai->GetPhaseIndex(), 0);
    EXPECT_NEAR(enemy->GetState()->GetHpRate(), 0.8f, 1e-4f) << "restored to the phase's value";
}

}  // namespace
