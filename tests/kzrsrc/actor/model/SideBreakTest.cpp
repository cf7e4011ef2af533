// The cut down the left side of an enemy whose figure has that side as a
// part group: the side is hidden and bleeds, the enemy dies, its sub actor
// (the cut-off half) dies, bleeds and follows the body, and the display
// shows the break and counts the kill.
#include <gtest/gtest.h>

#include <string>

#include "AcrMark.h"
#include "../HitArena.h"
#include "ActorPackageWriter.h"
#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "HudDisplay.h"
#include "HudRecorder.h"
#include "ModelTestSupport.h"
#include "OneEffect.h"
#include "PartTableWriter.h"
#include "ScriptVariables.h"
#include "TAcrAcnEffect.h"
#include "TAcrEnemyState.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAtMdl.h"

namespace {

using namespace modeltest;

// Kind 40 in hit group 2; "cut" hits with hit type 3, the left side.
std::string SideBreakText() {
    return HitArenaParam(40, 170, 2, 40) + "chunk Action\nrecord stance\nrecord cut\n" +
           HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "5.0"}, {12, "0.0"}, {15, "2"}, {16, "3"},
                           {17, "1.0"}});
}

class SideBreak : public ModelFixture {
protected:
    void SetUp() override {
        ActorPackageSource source = MakeSampleHeroine();
        for (auto& blob : source.m_blobs)
            if (blob.first == "SGB")
                blob.second = zodivtools::WritePartTable({{"hair", {{0, 0}}}, {"body", {{-1, 1}}}},
                                                         {{"PARTS_BODY_LEFT", {"hair"}}});
        const int32_t slot = Load("side_break", source);
        BuildModel(MeshOf(slot), 2);
        std::string error;
        ASSERT_TRUE(CompileActionData(SideBreakText(), &m_actionData, &error)) << error;
        ASSERT_TRUE(MakeAsset(slot, 1)->SetActionData(m_actionData.data(), static_cast<int32_t>(m_actionData.size())));
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        for (int32_t& d : m_param.m_partDurability) d = 100;
        for (float& r : m_param.m_difficultyRates) r = 1.0f;
        for (auto& phase : m_param.m_phases) phase[0] = phase[1] = -1.0f;
        m_param.m_rate = 1.0f;
    }
    void TearDown() override {
        m_actors.clear();
        m_hud.Set(m_savedHud);
    }
    TAcrCoreChara* Make(int32_t kind, float z) {
        CActorEntryParam param = Entry();
        param.m_typeCode = kind;
        param.m_typeFromData = 0;
        m_actors.emplace_back(new TActor);
        TActor* actor = m_actors.back().get();
        actor->Build(m_name, param);
        actor->SetPosition(0.0f, 0.0f, z);
        actor->PushTransform();
        auto* chara = dynamic_cast<TAcrCoreChara*>(actor->GetEntity());
        EXPECT_NE(chara, nullptr);
        chara->SetControlPhase(CONTROL_AI);
        return chara;
    }

    std::vector<uint8_t> m_actionData;
    CHash m_name{"side_actor"};
    std::vector<std::unique_ptr<TActor>> m_actors;
    EnemyParamRecord m_param{};
    EnemySpawnRecord m_record{};
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST_F(SideBreak, TheLeftSideFallsWithItsHalfAndTheDisplayShowsIt) {
    testsupport::HudRecorder hud;
    TAcrCoreChara* enemy = Make(ENTITY_ENEMY, 0.0f);
    auto* body = dynamic_cast<TAcrCoreEnemy*>(enemy);
    ASSERT_NE(body, nullptr);
    m_record.m_maxHp = m_record.m_hp = 100.0f;
    m_record.m_state = 1;
    m_record.m_param = &m_param;
    body->SetSpawnRecord(&m_record);
    body->Init();
    auto* state = static_cast<TAcrEnemyState*>(enemy->GetState());
    state->Init();
    state->SetPartDurability(ENEMY_PART_SIDE, 1.0f);
    TAcrCoreChara* half = Make(ENTITY_SUB, 0.0f);
    CCharaHandle::Register(half);  // as the enemy's own sub actor set-up does
    enemy->SetSubActor(CHash("side_half").m_hash, half);
    ASSERT_EQ(enemy->GetSubActor(), half->GetActor());
    TAcrModel* model = enemy->GetModel();
    ASSERT_TRUE(model->HasPartGroup("PARTS_BODY_LEFT", -1));
    model->AttachToScene();  // parts apply in the scene

    TAcrCoreChara* attacker = Make(ENTITY_ENEMY, 300.0f);
    CAcnManager* data = nullptr;
    ASSERT_TRUE(attacker->GetActData(&data));
    const uint8_t* row = AcnFindRecordRow(data->FindRecordByName("cut"), 1, 0);
    ASSERT_NE(row, nullptr);
    float point[3];
    enemy->GetWorldPosition(point);
    const float normal[3] = {0.0f, 0.0f, -1.0f};
    CDamageInfo hit(nullptr, attacker, row, normal, point, nullptr, enemy);
    enemy->ApplyHit(&hit);

    EXPECT_EQ(state->GetBrokenParts() & 0x20u, 0x20u);
    EXPECT_TRUE(state->IsDead());
    model->RefreshMeshNow();
    EXPECT_FALSE(model->GetMesh()->GetPartDisplay(0)->IsPartShown(0)) << "the side's part is hidden";
    EXPECT_TRUE(enemy->GetEffect()->GetSlot(ONE_EFFECT_DEVIDE_BLOOD)->IsLive());
    // The cut-off half dies, bleeds and follows the body.
    EXPECT_TRUE(half->GetState()->IsDead());
    EXPECT_TRUE(half->GetEffect()->GetSlot(ONE_EFFECT_DEVIDE_BLOOD)->IsLive());
    EXPECT_EQ(half->GetModel()->GetAtModel()->GetLinkActor(), enemy->GetActor());
    // One break notice and one kill on the display.
    ASSERT_EQ(hud.m_plates.size(), 1u);
    EXPECT_EQ(hud.m_plates[0].m_kind, HUD_PLATE_200);
    EXPECT_EQ(hud.m_chain, 1);
}

}  // namespace
