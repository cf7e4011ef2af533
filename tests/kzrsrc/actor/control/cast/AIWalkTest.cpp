// AI enemies on the sample field: the AI phase puts the model in free
// control, the AI's walk (its per-frame rows) moves and turns it through the
// movement step towards its target, and the probes ahead see the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../SampleFieldStage.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "CastTestSupport.h"
#include "EnemySpawn.h"
#include "Field.h"
#include "FieldManager.h"
#include "TActorCtrlAI.h"

namespace casttest {
namespace {

// An AI enemy in hit group 2 looking for group 1 within 1000 (any angle),
// whose one AI action walks ("walk": towards the move point at 300 a
// second, turning all the way each frame) until within 150.
std::string AiWalkerText() {
    // Readers take cells by number: the numbered rows carry 20 more cells.
    std::string pad;
    for (int32_t i = 0; i < 20; ++i) pad += " 0";
    return "chunk Param\nrecord Param\nrow 0 40 170 2 40\nrow 87 40|- 85|- 0|- 0|- 2\n"
           "record Groups\nrow 85 0 2\nrecord Targets\nrow 85 1" + pad +
           "\nchunk Action\nrecord stance 1\nrow anime stance - 1.0|1.0 1 0\n"
           "record walk 3\nrow anime walk - 1.0|1.0 1 0\nrow 59 -1 -1 1.0" + pad + "\nrow 70 -1 -1 300" + pad +
           "\nchunk AIParam\nrecord AIParam\nrow 0 0 0 0 1000" + pad +
           "\nchunk AIAction\nrecord chase 2\nrow 23 0 1 0" + pad + "\nrow 31 20 0 0" + pad + "\nrow 30 3 150 0 0" + pad +
           "\nchunk ActionCommand\nrecord walk 20\nrow 24 walk 0" + pad + "\n";
}

std::string AiTargetText() {
    return "chunk Param\nrecord Param\nrow 0 40 170 1 3\nrow 87 40|- 85|- 0|- 0|- 2\n"
           "chunk Action\nrecord stand\nrow anime stand - 1.0|1.0 1 0\n";
}

class AIOnSampleField : public SampleFieldTest {
protected:
    void TearDown() override {
        m_set.reset();
        SampleFieldTest::TearDown();
    }

    // Placed in pad control, then handed to the AI as a stage does.
    TAcrCoreChara* Walker(float x, float z, float yaw = 0.0f) {
        TAcrCoreChara* chara = m_set->Place(m_walker, 2, x, 0.0f, z, yaw, "ai_walker");
        m_record.m_bossMark = 1;  // no rest rhythm
        m_record.m_groupKey = -2;
        chara->SetSpawnRecord(&m_record);
        chara->SetAlternateLook(true);  // the AI's free control, as the sample enemy's record asks
        chara->SetControlPhase(CONTROL_AI);
        const CHash stance("stance");
        TAcrEntity::SendRequest(chara, &stance, false, false, 1.0f, true);
        TActorCtrlAI* ai = nullptr;
        EXPECT_TRUE(chara->GetCtrl()->GetAICtrl(&ai));
        ai->Init();
        return chara;
    }
    static TActorCtrlAI* AI(TAcrCoreChara* chara) {
        TActorCtrlAI* ai = nullptr;
        chara->GetCtrl()->GetAICtrl(&ai);
        return ai;
    }
    // One frame as the actor driver runs it: the controller thinks, the
    // model's two passes move the character, the simulation steps.
    void Frame(TAcrCoreChara* chara) {
        SetFrameTime(kDt);
        AI(chara)->UpdateNormal();
        chara->GetModel()->UpdateAnimList();
        chara->GetModel()->UpdateMotion(kDt);
        chara->GetPhysics()->UpdateWorldMatrix();
        Step();
    }

    std::unique_ptr<CastSet> m_set = std::make_unique<CastSet>();
    CastKind m_walker{AiWalkerText()};
    CastKind m_target{AiTargetText()};
    EnemySpawnRecord m_record{};
};

TEST_F(AIOnSampleField, TheAIPhasePutsTheModelInFreeControl) {
    TAcrCoreChara* chara = Walker(0.0f, 0.0f);
    EXPECT_EQ(CastOf(chara)->GetFlags() & TAcrModel::FLAG_DEMO_CONTROL, 0);
    EXPECT_NE(CastOf(chara)->GetFlags() & TAcrModel::FLAG_ROOT_MOTION, 0);
    EXPECT_EQ(chara->GetControlPhase(), CONTROL_AI);
}

TEST_F(AIOnSampleField, AnAIEnemyWalksToItsTarget) {
    struct Case {
        const char* m_name;
        float m_tx, m_tz;  // the target; the walker starts at the origin facing +z
    };
    const Case cases[] = {
        {"straight ahead", 0.0f, 800.0f},
        {"to the side", -800.0f, 0.0f},
        {"behind on the diagonal", -500.0f, -500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* target = m_set->Place(m_target, 2, c.m_tx, 0.0f, c.m_tz);
        TAcrCoreChara* chara = Walker(0.0f, 0.0f);
        for (int32_t frame = 0; frame < 60; ++frame) Frame(chara);
        ASSERT_EQ(AI(chara)->GetAITarget(), target);
        EXPECT_EQ(chara->GetCurrentActionRecord(), chara->FindActionRecord("walk"));
        // One second at 300 a second along the line to the target.
        const Vector3 p = PositionOf(chara);
        const float length = std::hypot(c.m_tx, c.m_tz);
        EXPECT_NEAR(p.getX(), c.m_tx / length * 300.0f, 12.0f);
        EXPECT_NEAR(p.getZ(), c.m_tz / length * 300.0f, 12.0f);
        EXPECT_NEAR(p.getY(), 0.0f, 0.5f);
        EXPECT_TRUE(chara->GetState()->IsOnGround());
        // Turned to face it.
        EXPECT_NEAR(std::sin(AI(chara)->GetFacingAngle()), c.m_tx / length, 0.02f);
        EXPECT_NEAR(std::cos(AI(chara)->GetFacingAngle()), c.m_tz / length, 0.02f);
        chara->RequestHide();
        target->RequestHide();
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
        CastSet::Move(target, 0.0f, -100000.0f, 0.0f);
    }
}

// The wall's face is at z = 600: the near probe reaches 70 ahead, the front
// probe 150.
TEST_F(AIOnSampleField, TheProbesAheadSeeTheWall) {
    struct Case {
        float m_z;
        bool m_near, m_front;
    };
    const Case cases[] = {{300.0f, false, false}, {500.0f, false, true}, {550.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_z);
        TAcrCoreChara* chara = Walker(0.0f, c.m_z);
        Frame(chara);
        EXPECT_EQ(AI(chara)->GetSenses().m_nearHit, c.m_near);
        EXPECT_EQ(AI(chara)->GetSenses().m_frontHit, c.m_front);
        chara->RequestHide();
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
    }
}

// The sample enemy's stand ends when its field point search finds a point
// of the current field within 3000 and a face within 400 ahead (the wall's
// face is at z = 600); it then rises at a value drawn between 40 and 80.
TEST_F(AIOnSampleField, TheSampleEnemyRisesTowardsAFieldPointInSight) {
    struct Case {
        const char* m_name;
        bool m_field;
        std::vector<float> m_points;  // none: the field has no point data
        float m_z;  // facing +z
        bool m_rises;
    };
    const Case cases[] = {
        {"a point near, facing the wall", true, {0.0f, 300.0f, 900.0f}, 300.0f, true},
        {"a point near, the wall beyond 400", true, {0.0f, 300.0f, 900.0f}, 100.0f, false},
        {"only points beyond 3000", true, {0.0f, 0.0f, 4000.0f, 3500.0f, 0.0f, 0.0f}, 300.0f, false},
        {"a field without point data", true, {}, 300.0f, false},
        {"no field", false, {0.0f, 300.0f, 900.0f}, 300.0f, false},
    };
    const CastKind enemyKind(SampleActionDataSource("enemy"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::unique_ptr<TFieldManager> fields(new TFieldManager);
        if (c.m_field) {
            auto* field = new TField("sample");
            if (!c.m_points.empty()) field->SetPoints(c.m_points.data(), static_cast<int32_t>(c.m_points.size() / 3));
            ASSERT_EQ(fields->AddField(field, 1, false, nullptr), 0);
        }
        TAcrCoreChara* chara = m_set->Place(enemyKind, 2, 0.0f, 0.0f, c.m_z, 0.0f, "sample_enemy");
        chara->SetSpawnRecord(&m_record);
        chara->SetAlternateLook(true);  // the AI's free control, as the sample enemy's record asks
        chara->SetControlPhase(CONTROL_AI);
        TActorCtrlAI* ai = AI(chara);
        ai->Init();
        // It stands: the AI action of key 1.
        CAcnManager* data = nullptr;
        ASSERT_TRUE(chara->GetActData(&data));
        const uint8_t* table = data->GetChunk(ACN_AI_ACTION);
        const uint8_t* idle = nullptr;
        for (int32_t i = 0; i < AcnGetTableCount(table) && idle == nullptr; ++i)
            if (AcnGetRecordKey(AcnGetTableEntry(table, i)) == 1) idle = AcnGetTableEntry(table, i);
        ASSERT_NE(idle, nullptr);
        ai->StartAIAction(idle);
        bool rose = false;
        for (int32_t frame = 0; frame < 20 && !rose; ++frame) {
            Frame(chara);
            rose = chara->GetCurrentActionRecord() == chara->FindActionRecord("ascend");
        }
        EXPECT_EQ(rose, c.m_rises);
        if (c.m_rises) {
            EXPECT_EQ(ai->GetAIActionKind(), 10) << "perch";
            EXPECT_GE(ai->GetFieldValue(), 40);
            EXPECT_LT(ai->GetFieldValue(), 80);
            EXPECT_EQ(ai->GetFieldPointCount(), 0) << "the rise's request clears the count";
        } else {
            EXPECT_EQ(ai->GetAIActionKind(), 1) << "still standing";
        }
        chara->RequestHide();
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
    }
}

}  // namespace
}  // namespace casttest
