// The actor driver: its phases in order over the live actors, the logic
// sequence run by the driver although it stays suspended, hidden actors
// suspended at the end of a frame and resumed once shown, and the collision
// pass on its worker: equal to the pass run inline, at most 150 actors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorThread.h"
#include "ActorTypes.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrTreeManager.h"
#include "TActor.h"

namespace {

class DriverTrace : public CActorPhaseTrace {
public:
    void OnPhase(int32_t phase, TActor* actor) override { m_calls.emplace_back(phase, actor); }
    std::vector<std::pair<int32_t, TActor*>> m_calls;
};

class ActorDriver : public testing::Test {
protected:
    ActorDriver() : m_assetName("driver_asset"), m_name("driver_actor") {
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        m_asset = new CAcrAsset(param);
        const std::vector<uint8_t> bytes = WriteActBin({MakeActBinParam(40, 170, 1, 7, -1)});
        m_asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size()));
        m_tree = new TAcrTreeManager;
        Frame();  // its first run only starts it
    }
    ~ActorDriver() override {
        delete m_tree;
        delete m_asset;
    }

    TActor* Make(int32_t code, bool shown) {
        CActorEntryParam param;
        param.m_asset = m_asset;
        param.m_typeCode = code;
        TActor* actor = m_tree->EntryActors(m_name, param);
        if (shown) {
            CHash show("ATN_SHOW");
            actor->SendAction(&show, false, false, 1.0f, true);
        }
        return actor;
    }
    void Frame() { m_tree->RunRoot(1.0f / 60.0f); }

    CHash m_assetName;
    CHash m_name;
    CAcrAsset* m_asset;
    TAcrTreeManager* m_tree;
};

TEST_F(ActorDriver, PhasesRunInOrderOverTheLiveActors) {
    TActor* enemy = Make(ENTITY_ENEMY, true);
    TActor* hidden = Make(ENTITY_CAST, false);
    TActor* dead = Make(ENTITY_ENEMY, true);
    dead->Destroy();
    DriverTrace trace;
    m_tree->SetPhaseTrace(&trace);
    Frame();
    m_tree->SetPhaseTrace(nullptr);
    const std::vector<std::pair<int32_t, TActor*>> expected = {
        {PHASE_PUSH, enemy},          {PHASE_PUSH, hidden},        {PHASE_PRUNE, enemy},
        {PHASE_PRUNE, hidden},        {PHASE_START_COLLISION, nullptr}, {PHASE_LOGIC, enemy},
        {PHASE_FIRST_EVALUATION, enemy}, {PHASE_SECOND_EVALUATION, enemy}, {PHASE_WAIT_COLLISION, nullptr},
        {PHASE_LAST_PASS, enemy},     {PHASE_LAST_PASS, hidden},   {PHASE_PULL, enemy},
        {PHASE_PULL, hidden},
    };
    EXPECT_EQ(trace.m_calls, expected);
}

TEST_F(ActorDriver, TheLogicSequenceRunsOnlyThroughTheDriver) {
    TActor* enemy = Make(ENTITY_ENEMY, true);
    TActor* hidden = Make(ENTITY_CAST, false);
    Frame();
    TAcrEntity* e = enemy->GetEntity();
    EXPECT_EQ(e->GetState()->vor::Task::GetState(), vor::TASK_RUNNING) << "run by the driver";
    EXPECT_NE(e->GetLogicSequence()->GetState() & vor::TASK_SUSPENDED, 0) << "suspended for the walk";
    EXPECT_EQ(e->GetPhysics()->vor::Task::GetState(), vor::TASK_RUNNING) << "the view sequence runs in the walk";
    // The hidden cast is suspended at the end of the frame: nothing of it ran.
    EXPECT_NE(hidden->GetState() & vor::TASK_SUSPENDED, 0);
    EXPECT_EQ(hidden->GetEntity()->GetPhysics()->vor::Task::GetState(), vor::TASK_CREATED);
    Frame();
    EXPECT_EQ(hidden->GetEntity()->GetPhysics()->vor::Task::GetState(), vor::TASK_CREATED);

    // Shown, it is resumed by the next last pass and runs in that walk.
    CHash show("ATN_SHOW");
    hidden->SendAction(&show, false, false, 1.0f, true);
    Frame();
    EXPECT_EQ(hidden->GetState() & vor::TASK_SUSPENDED, 0);
    EXPECT_EQ(hidden->GetEntity()->GetPhysics()->vor::Task::GetState(), vor::TASK_RUNNING);

    // Hidden again, it stops; killed while suspended it still ends.
    CHash hide("ATN_HIDE");
    hidden->SendAction(&hide, false, false, 1.0f, true);
    Frame();
    EXPECT_NE(hidden->GetState() & vor::TASK_SUSPENDED, 0);
    hidden->Kill();
    Frame();
    Frame();
    EXPECT_EQ(m_tree->GetFirstChild(), static_cast<vor::Task*>(enemy));
    EXPECT_EQ(enemy->GetNextSibling(), nullptr) << "the killed actor's task ended";
}

TEST_F(ActorDriver, TransformsArePushedAndPulledOncePerFrame) {
    TActor* enemy = Make(ENTITY_ENEMY, true);
    enemy->SetPosition(100.0f, 0.0f, -50.0f);
    Frame();
    EXPECT_FALSE(enemy->IsDirty());
    EXPECT_FLOAT_EQ(enemy->GetWorldPosition()[0], 100.0f);
    EXPECT_FLOAT_EQ(enemy->GetWorldPosition()[2], -50.0f);
}

TEST_F(ActorDriver, TheCollisionPassOnItsWorkerEqualsTheInlinePassAndSkipsThe151st) {
    // A row, each overlapping its neighbours; the last one beyond the limit.
    std::vector<TActor*> row;
    for (int32_t i = 0; i <= CHARA_COLLISION_LIMIT; ++i) {
        TActor* actor = Make(ENTITY_ENEMY, true);
        // Under pad control: a model on its scripted display does not push.
        actor->GetEntity()->SetControlPhase(CONTROL_PAD);
        actor->SetPosition(50.0f * static_cast<float>(i), 0.0f, static_cast<float>(i % 3) * 7.0f);
        row.push_back(actor);
    }
    // Inline: the same pass on the main thread over the pushed transforms.
    for (TActor* actor : row) actor->PushTransform();
    m_tree->GatherCharaCollision();
    m_tree->CollideCharaToChara();
    std::vector<std::pair<float, float>> expected;
    for (TActor* actor : row) {
        TAcrModel* model = actor->GetEntity()->GetModel();
        expected.emplace_back(actor->GetPosition()[0] + model->GetCollisionPush()[0],
                              actor->GetPosition()[2] + model->GetCollisionPush()[2]);
        model->FinalStep();  // spent
    }
    for (TActor* actor : row) actor->SetPosition(actor->GetPosition()[0], 0.0f, actor->GetPosition()[2]);

    Frame();  // the worker's pass, applied by the last pass
    EXPECT_TRUE(m_tree->GetCollisionThread()->HasThread());
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        TAcrPhysics* physics = row[i]->GetEntity()->GetPhysics();
        EXPECT_EQ(physics->GetPosition()[0], expected[i].first);
        EXPECT_EQ(physics->GetPosition()[2], expected[i].second);
    }
    EXPECT_NE(expected[149].first, 50.0f * 149) << "the 150th was pushed";
    EXPECT_EQ(expected[150].first, 50.0f * 150) << "the 151st took no part";
    EXPECT_EQ(expected[150].second, 0.0f);
}

// Every participant asked about every earlier one, as the pass is defined,
// with no pair left out.
void AllPairsPassForTest(TAcrTreeManager* tree) {
    std::vector<TAcrEntity*> joined;
    for (vor::Task* child = tree->GetFirstChild(); child != nullptr && joined.size() < CHARA_COLLISION_LIMIT;
         child = child->GetNextSibling()) {
        if (child->GetId() != ACTOR_LIVE_ID) continue;
        TAcrEntity* entity = static_cast<TActor*>(child)->GetEntity();
        if (entity == nullptr || !entity->JoinsCharaCollision()) continue;
        const float* mine = entity->GetPhysics()->GetPosition();
        for (TAcrEntity* earlier : joined) {
            const float* theirs = earlier->GetPhysics()->GetPosition();
            const float a[2] = {mine[0], mine[2]}, b[2] = {theirs[0], theirs[2]};
            if (entity->GetModel() != nullptr) entity->GetModel()->CollideChara(earlier, a, b);
        }
        joined.push_back(entity);
    }
}

// The pass leaves out pairs whose circles are apart without asking their
// models: the pushes stay those of asking about every pair, bit for bit, at
// the edge of touching too.
TEST_F(ActorDriver, ThePassGivesThePushesOfAskingEveryPair) {
    std::vector<TActor*> crowd;
    std::vector<std::pair<float, float>> places;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    // Pairs at the edge: 80 apart is exactly the reach of two radii of 40.
    // Whole coordinates keep the offsets exact.
    const float edges[][2] = {{0.0f, 80.0f}, {0.0f, 79.99f}, {0.0f, 80.01f}, {0.0f, 0.0f}, {48.0f, 63.995f}};
    for (int32_t i = 0; i < 120; ++i) {
        TActor* actor = Make(ENTITY_ENEMY, true);
        actor->GetEntity()->SetControlPhase(CONTROL_PAD);
        float x = std::floor(1200.0f * next()), z = std::floor(1200.0f * next());
        if (i % 12 == 1) {
            const float* edge = edges[(i / 12) % 5];
            x = crowd.back()->GetPosition()[0] + edge[0];
            z = crowd.back()->GetPosition()[2] + edge[1];
        }
        actor->SetPosition(x, 0.0f, z);
        crowd.push_back(actor);
        places.emplace_back(x, z);
    }
    for (TActor* actor : crowd) actor->PushTransform();
    AllPairsPassForTest(m_tree);
    std::vector<std::pair<float, float>> expected;
    for (TActor* actor : crowd) {
        TAcrModel* model = actor->GetEntity()->GetModel();
        expected.emplace_back(model->GetCollisionPush()[0], model->GetCollisionPush()[2]);
        model->FinalStep();  // spent
    }
    for (size_t i = 0; i < crowd.size(); ++i) {
        crowd[i]->SetPosition(places[i].first, 0.0f, places[i].second);
        crowd[i]->PushTransform();
        const float* at = crowd[i]->GetEntity()->GetPhysics()->GetPosition();
        ASSERT_TRUE(at[0] == places[i].first && at[2] == places[i].second) << "back in place";
    }
    m_tree->GatherCharaCollision();
    m_tree->CollideCharaToChara();
    int32_t pushed = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
        SCOPED_TRACE(i);
        const float* push = crowd[i]->GetEntity()->GetModel()->GetCollisionPush();
        EXPECT_EQ(push[0], expected[i].first);
        EXPECT_EQ(push[2], expected[i].second);
        if (push[0] != 0.0f || push[2] != 0.0f) ++pushed;
    }
    EXPECT_GT(pushed, 20) << "a crowd that touches";
    EXPECT_LT(pushed, 120) << "and leaves some alone";
}

TEST_F(ActorDriver, WithoutParticipantsThePassTestsNothing) {
    TActor* cast = Make(ENTITY_CAST, true);  // a cast's state is never pushable
    TActor* model = Make(ENTITY_MODEL, true);
    cast->SetPosition(0, 0, 0);
    model->SetPosition(1, 0, 0);
    Frame();
    EXPECT_EQ(cast->GetEntity()->GetPhysics()->GetPosition()[0], 0.0f);
    EXPECT_EQ(model->GetEntity()->GetPhysics()->GetPosition()[0], 1.0f);
}

TEST(ActorDriverLife, ATreeThatNeverRanEndsWithoutAThread) {
    auto* tree = new TAcrTreeManager;
    EXPECT_FALSE(tree->GetCollisionThread()->HasThread());
    delete tree;
}

}  // namespace
