// A gimmick record over the sample gate: its binding to loaded packages, the
// order and number its first entry names, touches with and without the
// barrier, the switch actions seen each frame, the looks in the physics
// world, what comes back when its field is shown again, and the model drawn
// at the record's transform.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CatContainer.h"
#include "EntityKinds.h"
#include "Gimmick.h"
#include "GimmickWriter.h"
#include "RayTest.h"
#include "StageActorsFixture.h"
#include "TAcrModel.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "ShaderCtrl.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TAcrPhysics.h"
#include "TAtMdl.h"
#include "ActorAsset.h"
#include "ChapterCtrl.h"
#include "PlacementState.h"
#include "ScriptVariables.h"

namespace {

using Vectormath::Aos::Vector3;

TEST(GimmickOrder, TheFirstEntryNameGivesOrderAndNumber) {
    struct Case {
        const char* name;
        int32_t order, number;
    };
    const Case cases[] = {
        {"gate_before_3", CGimmick::ORDER_BEFORE, 3},
        {"gate_after_12x", CGimmick::ORDER_AFTER, 12},
        {"before_after_7", CGimmick::ORDER_BEFORE, -1},  // "before_" is looked for first
        {"after_before_7", CGimmick::ORDER_BEFORE, 7},
        {"after_0", CGimmick::ORDER_AFTER, -1},          // only a number above 0 counts
        {"25_gate", CGimmick::ORDER_NONE, 25},           // without a marker: at the start
        {"gate_25", CGimmick::ORDER_NONE, -1},
        {"gate", CGimmick::ORDER_NONE, -1},
        {"after_99999999999999", CGimmick::ORDER_AFTER, 999999999},  // read no further than nine digits
        {"", CGimmick::ORDER_NONE, -1},
    };
    for (const Case& c : cases) {
        int32_t order = -5, number = -5;
        ParseGimmickOrder(c.name, &order, &number);
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

TEST(GimmickRecord, AnEmptyRecordAndARecordForAGimmick) {
    CGimmick empty;
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_EQ(empty.m_state, 0);
    EXPECT_EQ(empty.m_requested, 0);
    EXPECT_EQ(empty.m_slot, -1);
    EXPECT_EQ(empty.m_actSlot, -1);
    EXPECT_EQ(empty.m_number, -1);
    EXPECT_FALSE(empty.IsUsed());
    // Without an actor manager a record still takes its name and state.
    CGimmick gate("gate", nullptr, 4, 5);
    EXPECT_STREQ(gate.GetName(), "gate");
    EXPECT_EQ(gate.m_state, CGimmick::STATE_IDLE);
    EXPECT_EQ(gate.m_requested, CGimmick::STATE_IDLE);
    EXPECT_EQ(gate.m_slot, 4);
    EXPECT_EQ(gate.m_actSlot, 5);
    gate.Clear();
    EXPECT_FALSE(gate.IsUsed());
    // Nothing runs for a record in state 0 or without its actor.
    gate.Update();
    EXPECT_EQ(gate.m_state, 0);
    gate.SetState(CGimmick::STATE_OFF);
    gate.RequestState(CGimmick::STATE_ON);
    EXPECT_STREQ(gate.m_actionName, "switch_on");
    gate.Update();
    EXPECT_EQ(gate.m_state, CGimmick::STATE_OFF);
}

Zodiv::PRendering::PMeshInstance* GimmickAtModelMesh(TActor* actor) {
    TAtMdl* model = actor->GetEntity()->GetModel()->GetAtModel();
    return model != nullptr && model->GetMesh() != nullptr ? model->GetMesh()->GetMeshInstance(0) : nullptr;
}

class Gimmicks : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        VariableHandle("$barrier_active").Set(0);
    }
    void TearDown() override {
        m_records.clear();
        stagetest::StageActors::TearDown();
    }
    // A package into the shared cache at once, as a finished load leaves it.
    int32_t LoadNow(const std::string& name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CSmartCatAsset* cache = GetSmartCatAsset();
        int32_t count = 0;
        const int32_t slot = cache->Add(name.c_str(), &count);
        EXPECT_GE(slot, 0);
        CCatAsset* package = cache->GetManager().GetAsset(slot);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name.c_str()), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(package, image.data(), name.c_str()), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(package), Zodiv::PE_NOERR);
        return slot;
    }
    // The sample gimmick's bare mesh, for clusters that place it (an
    // instance to draw).
    Zodiv::PGeometry::PMesh* GateMesh() {
        const int32_t meshSlot = LoadNow("gate_mesh", gimmicktools::MakeSampleGimmick("gate_mesh", {}));
        return static_cast<Zodiv::PGeometry::PMesh*>(vor::zodiv::FindFirstInstance(
            CCatAssetManager::GetCluster(GetSmartCatAsset()->GetManager().GetAsset(meshSlot), 0, 1),
            Zodiv::GetTypeDescriptor<Zodiv::PGeometry::PMesh>()));
    }
    // A record for the gimmick, shown in the scene as its field shows it.
    CGimmick* Gate(const std::string& name, const std::string& firstEntry = "gate", bool fixed = false) {
        gimmicktools::GimmickPackageSource source;
        source.m_firstEntry = firstEntry;
        source.m_fixed = fixed;
        const int32_t slot = LoadNow(name, gimmicktools::MakeSampleGimmick(name, source));
        const int32_t actions = LoadNow(name + "_act", gimmicktools::MakeSampleGimmickActions());
        m_records.push_back(std::make_unique<CGimmick>(name.c_str(), &GetSmartCatAsset()->GetManager(), slot, actions));
        CGimmick* record = m_records.back().get();
        TActor* actor = record->FindActor();
        EXPECT_NE(actor, nullptr);
        if (actor != nullptr) actor->GetEntity()->RequestShow();
        Frames(1);
        return record;
    }
    // Frames as the chapter control runs them: the tree, then every record.
    void Run(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            Frames(1);
            for (auto& record : m_records) record->Update();
        }
    }
    // Where the gate stands: the ray along z at that x meets its look.
    static bool Blocks(float x) {
        Zodiv::PPhysics::PRaycastResult result;
        return RayTestGround(GetPhysicsWorld(), Vector3(x, 100.0f, -300.0f), Vector3(x, 100.0f, 300.0f), &result);
    }
    static bool IsOffLook() { return Blocks(0.0f) && !Blocks(gimmicktools::GATE_OPEN_X); }
    static bool IsOnLook() { return !Blocks(0.0f) && Blocks(gimmicktools::GATE_OPEN_X); }

    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    std::vector<std::unique_ptr<CGimmick>> m_records;
    // A cluster that places a mesh once, for a gimmick drawn by instances;
    // it outlives the actors, which go with the fixture's tree.
    Zodiv::PRendering::PEffect m_effect;
    Zodiv::PRendering::PEffectVariant m_variant{&m_effect};
    Zodiv::PCluster m_placed;
};

TEST_F(Gimmicks, ARecordBindsItsGimmickEntityAndStandsInItsOffLook) {
    CGimmick* gate = Gate("gate_a", "gate_after_3");
    TActor* actor = gate->FindActor();
    ASSERT_NE(actor, nullptr);
    auto* entity = dynamic_cast<TAcrCoreGimmick*>(actor->GetEntity());
    ASSERT_NE(entity, nullptr) << "the action data names the gimmick kind";
    EXPECT_EQ(entity->GetGimmick(), gate);
    EXPECT_EQ(gate->m_order, CGimmick::ORDER_AFTER);
    EXPECT_EQ(gate->m_number, 3);
    EXPECT_EQ(gate->m_state, CGimmick::STATE_IDLE);
    EXPECT_NE(gate->m_touchOff, nullptr);
    EXPECT_NE(gate->m_touchOn, nullptr);
    EXPECT_TRUE(IsOffLook());
    m_records.clear();
    EXPECT_EQ(entity->GetGimmick(), nullptr)
        << "a record that goes is forgotten by its entity";
}

TEST_F(Gimmicks, ATouchTurnsAGimmickOnAtOnceUnlessTheBarrierIsUp) {
    CGimmick* gate = Gate("gate_b");
    VariableHandle("$barrier_active").Set(1);
    gate->OnTouched();
    EXPECT_EQ(gate->m_state, CGimmick::STATE_IDLE);
    EXPECT_EQ(gate->m_requested, CGimmick::STATE_IDLE);
    EXPECT_TRUE(IsOffLook());
    VariableHandle("$barrier_active").Set(0);
    gate->OnTouched();
    EXPECT_EQ(gate->m_state, CGimmick::STATE_ON);
    EXPECT_EQ(gate->m_requested, CGimmick::STATE_ON);
    EXPECT_TRUE(IsOnLook());
    // Only an idle gimmick takes a touch.
    gate->SetState(CGimmick::STATE_OFF);
    gate->ApplyTouch();
    EXPECT_TRUE(IsOffLook());
    gate->OnTouched();
    EXPECT_EQ(gate->m_state, CGimmick::STATE_OFF);
}

TEST_F(Gimmicks, AnAfterGimmickTouchedGoesThroughItsSwitchAction) {
    CGimmick* gate = Gate("gate_c", "gate_after_2");
    gate->OnTouched();
    EXPECT_EQ(gate->m_state, CGimmick::STATE_IDLE) << "not at once";
    EXPECT_EQ(gate->m_requested, CGimmick::STATE_ON);
    EXPECT_STREQ(gate->m_actionName, "switch_on");
    EXPECT_EQ(gate->FindActor()->GetQueuedCount(), 1) << "\"switch_on\" queued";
    Run(3);
    EXPECT_EQ(gate->m_state, CGimmick::STATE_ON);
    EXPECT_TRUE(IsOnLook());
}

TEST_F(Gimmicks, ARequestedStateIsTakenWithItsLookOnTheNextUpdate) {
    CGimmick* gate = Gate("gate_d");
    gate->RequestState(CGimmick::STATE_OFF);
    EXPECT_EQ(gate->FindActor()->GetQueuedCount(), 0) << "only state 2 starts an action";
    Run(1);
    EXPECT_EQ(gate->m_state, CGimmick::STATE_OFF);
    EXPECT_TRUE(IsOffLook());
    gate->RequestState(CGimmick::STATE_ON);
    EXPECT_EQ(gate->FindActor()->GetQueuedCount(), 1);
    Run(1);
    EXPECT_EQ(gate->m_state, CGimmick::STATE_ON);
    EXPECT_TRUE(IsOnLook());
    // A gimmick switched on by a chapter event keeps its state.
    gate->SetState(CGimmick::STATE_ON_BY_EVENT);
    Run(2);
    EXPECT_EQ(gate->m_state, CGimmick::STATE_ON_BY_EVENT);
}

TEST_F(Gimmicks, ARestoreBringsBackTheOnLookOfAGimmickThatWasOn) {
    struct Case {
        int32_t state;
        bool restored;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, true}};
    CGimmick* gate = Gate("gate_e");
    for (const Case& c : cases) {
        gate->SetState(CGimmick::STATE_OFF);
        gate->ApplyTouch();
        gate->SetState(c.state);
        EXPECT_EQ(gate->Restore(), c.restored) << c.state;
        EXPECT_EQ(IsOnLook(), c.restored) << c.state;
        // "switch_end" is one of its actions: nothing else is queued.
        EXPECT_EQ(gate->FindActor()->GetQueuedCount(), 0) << c.state;
    }
}

TEST_F(Gimmicks, TheActiveWordFollowsTheEntitysDisplay) {
    CGimmick* gate = Gate("gate_f");
    TActor* actor = gate->FindActor();
    actor->GetEntity()->RequestShow();
    Frames(1);
    EXPECT_EQ(gate->GetState().m_active, 1);
    EXPECT_EQ(gate->GetState().m_state, CGimmick::STATE_IDLE);
    actor->GetEntity()->RequestHide();
    Frames(1);
    EXPECT_EQ(gate->GetState().m_active, 0);
}

TEST_F(Gimmicks, FixedLooksKeepTheirPlaceWhenTheGimmickMoves) {
    for (const bool fixed : {false, true}) {
        CGimmick* gate = Gate(fixed ? "gate_fixed" : "gate_moving", "gate", fixed);
        TActor* actor = gate->FindActor();
        actor->SetPosition(0.0f, 0.0f, 1000.0f);
        Frames(1);
        gate->SetState(CGimmick::STATE_OFF);
        gate->ApplyTouch();
        EXPECT_EQ(Blocks(0.0f), fixed) << (fixed ? "fixed" : "moving");
        m_records.clear();
    }
}

// A gimmick's model draws at the record's transform, which follows the
// actor: moved, it draws where it moved; a record that goes leaves the
// model on the actor's own matrix.
TEST_F(Gimmicks, AMovedGimmickDrawsWhereItMoved) {
    // The sample's model is a bare mesh: the gimmick's asset is registered
    // first over a cluster that places it once, so that there is an
    // instance to draw.
    Zodiv::PGeometry::PMesh* mesh = GateMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(testsupport::PlaceMeshOnce(m_placed, mesh, m_variant), nullptr);
    ASSERT_NE(m_manager->EntryAfterAsset(CHash("gate_moved"), &m_placed, 0), nullptr);

    CGimmick* gate = Gate("gate_moved");
    TActor* actor = gate->FindActor();
    ASSERT_NE(actor, nullptr);
    TAtMdl* model = actor->GetEntity()->GetModel()->GetAtModel();
    ASSERT_NE(model->GetMesh(), nullptr);
    Zodiv::PRendering::PMeshInstance* instance = model->GetMesh()->GetMeshInstance(0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_localToWorldMatrix, &gate->m_transform);
    actor->SetPosition(120.0f, 0.0f, 340.0f);
    Run(2);
    const Vectormath::Aos::Vector3 at = instance->m_localToWorldMatrix->getMatrix4().getTranslation();
    EXPECT_FLOAT_EQ(at.getX(), 120.0f);
    EXPECT_FLOAT_EQ(at.getZ(), 340.0f);
    m_records.clear();
    EXPECT_EQ(instance->m_localToWorldMatrix, model->GetPhysics()->GetWorldMatrixRecord());
    // The actor and its asset go before the cluster they were made from.
    actor->Destroy();
    Frames(1);
    m_manager->ReleaseAsset(vor::CalcNameHash("gate_moved"));
    m_placed.destroyAllInstanceLists();
}

// The record lends its transform to the gimmick's mesh and takes it back
// whichever goes first: a record that goes after its actor left play (the
// entity no longer keeps it) leaves no pointer into itself behind, and one
// that goes after its actor was deleted touches nothing.
TEST_F(Gimmicks, TheLentTransformComesBackWhicheverGoesFirst) {
    Zodiv::PGeometry::PMesh* mesh = GateMesh();
    ASSERT_NE(mesh, nullptr);
    struct Case {
        const char* m_name;
        bool m_deleted;  // the actor is deleted before the record goes
        void (*m_leave)(TActor*);
    } cases[] = {
        {"gate_gone", false, [](TActor* actor) { actor->GetEntity()->Disappear(); }},
        {"gate_deleted", true, [](TActor* actor) { actor->Destroy(); }},
    };
    // A cluster for each, its instance read by that case's actor only.
    Zodiv::PCluster placed[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.m_name);
        ASSERT_NE(testsupport::PlaceMeshOnce(placed[i], mesh, m_variant), nullptr);
        ASSERT_NE(m_manager->EntryAfterAsset(CHash(c.m_name), &placed[i], 0), nullptr);
        CGimmick* gate = Gate(c.m_name);
        TActor* actor = gate->FindActor();
        ASSERT_NE(actor, nullptr);
        auto* entity = dynamic_cast<TAcrCoreGimmick*>(actor->GetEntity());
        ASSERT_NE(entity, nullptr);
        Zodiv::PRendering::PMeshInstance* instance = GimmickAtModelMesh(actor);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->m_localToWorldMatrix, &gate->m_transform);
        const Zodiv::PWorldMatrix* own = actor->GetEntity()->GetModel()->GetAtModel()->GetPhysics()->GetWorldMatrixRecord();
        c.m_leave(actor);
        if (c.m_deleted) Frames(1);
        m_records.clear();
        if (!c.m_deleted) {
            EXPECT_EQ(instance->m_localToWorldMatrix, own) << "the model draws at its own place again";
            EXPECT_EQ(entity->GetGimmick(), nullptr);
            Frames(3);  // the killed actor goes by itself
        }
        m_manager->ReleaseAsset(vor::CalcNameHash(c.m_name));
    }
    for (Zodiv::PCluster& cluster : placed) cluster.destroyAllInstanceLists();
}

// A gimmick package without an action package makes a field entity, not a
// gimmick one: its model still draws at the record's transform, and the two
// forget each other whichever goes first.
TEST_F(Gimmicks, AGimmickWithoutActionsDrawsAtTheTransformAndLetsGoEitherWay) {
    Zodiv::PGeometry::PMesh* mesh = GateMesh();
    ASSERT_NE(mesh, nullptr);
    Zodiv::PCluster placed[2];
    for (const bool actorFirst : {false, true}) {
        SCOPED_TRACE(actorFirst ? "the actor goes first" : "the record goes first");
        const std::string name = actorFirst ? "bare_gate_a" : "bare_gate_b";
        ASSERT_NE(testsupport::PlaceMeshOnce(placed[actorFirst], mesh, m_variant), nullptr);
        ASSERT_NE(m_manager->EntryAfterAsset(CHash(name.c_str()), &placed[actorFirst], 0), nullptr);
        const int32_t slot = LoadNow(name, gimmicktools::MakeSampleGimmick(name, {}));
        auto record = std::make_unique<CGimmick>(name.c_str(), &GetSmartCatAsset()->GetManager(), slot, -1);
        TActor* actor = record->FindActor();
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(dynamic_cast<TAcrCoreGimmick*>(actor->GetEntity()), nullptr) << "not a gimmick entity";
        EXPECT_EQ(actor->GetEntity()->GetGimmick(), nullptr) << "hits do not touch the record";
        Zodiv::PRendering::PMeshInstance* instance = GimmickAtModelMesh(actor);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->m_localToWorldMatrix, &record->m_transform);
        if (actorFirst) {
            actor->Destroy();
            Frames(1);
            record.reset();
        } else {
            const Zodiv::PWorldMatrix* own =
                actor->GetEntity()->GetModel()->GetAtModel()->GetPhysics()->GetWorldMatrixRecord();
            record.reset();
            EXPECT_EQ(instance->m_localToWorldMatrix, own) << "the model draws at its own place again";
            actor->Destroy();
            Frames(1);
        }
        m_manager->ReleaseAsset(vor::CalcNameHash(name.c_str()));
    }
    for (Zodiv::PCluster& cluster : placed) cluster.destroyAllInstanceLists();
}

// A continue gives the chapter's records their saved names. A record that
// now stands for another gimmick leaves the actor it was bound to: that
// model draws at its own place again, not where the record's new gimmick
// stands. A record that keeps its name keeps its actor.
TEST_F(Gimmicks, ARestoredRecordOfAnotherNameLeavesItsOldActor) {
    Zodiv::PGeometry::PMesh* mesh = GateMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(testsupport::PlaceMeshOnce(m_placed, mesh, m_variant), nullptr);
    ASSERT_NE(m_manager->EntryAfterAsset(CHash("gate_kept"), &m_placed, 0), nullptr);

    VariableHandle chapterVariable("$chapter"), mission("$mission"), chapterSelect("$is_chapter_select_start");
    const int32_t saved[] = {chapterVariable.Get(), mission.Get(), chapterSelect.Get()};
    chapterVariable.Set(1);
    mission.Set(0);
    chapterSelect.Set(0);
    PlacementStateBlock* block = GetPlacementState(-1);
    ASSERT_NE(block, nullptr);
    auto kept = std::make_unique<PlacementStateBlock>(*block);

    auto chapter = std::make_unique<TChapterCtrl>();
    CGimmick& record = chapter->GetGimmick(0);
    const int32_t slot = LoadNow("gate_kept", gimmicktools::MakeSampleGimmick("gate_kept", {}));
    const int32_t actions = LoadNow("gate_kept_act", gimmicktools::MakeSampleGimmickActions());
    record.Setup("gate_kept", &GetSmartCatAsset()->GetManager(), slot, actions);
    TActor* actor = record.FindActor();
    ASSERT_NE(actor, nullptr);
    auto* entity = dynamic_cast<TAcrCoreGimmick*>(actor->GetEntity());
    ASSERT_NE(entity, nullptr);
    Zodiv::PRendering::PMeshInstance* instance = GimmickAtModelMesh(actor);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->m_localToWorldMatrix, &record.m_transform);

    std::memset(block->m_gimmicks, 0, sizeof block->m_gimmicks);
    std::snprintf(block->m_gimmicks[0].m_name, sizeof block->m_gimmicks[0].m_name, "gate_kept");
    block->m_gimmicks[0].m_state = CGimmick::STATE_ON;
    chapter->RestoreGimmicks();
    EXPECT_EQ(entity->GetGimmick(), &record) << "the same name";
    EXPECT_EQ(instance->m_localToWorldMatrix, &record.m_transform);

    std::snprintf(block->m_gimmicks[0].m_name, sizeof block->m_gimmicks[0].m_name, "gate_elsewhere");
    chapter->RestoreGimmicks();
    EXPECT_STREQ(record.GetName(), "gate_elsewhere");
    EXPECT_EQ(record.m_state, CGimmick::STATE_ON);
    EXPECT_EQ(entity->GetGimmick(), nullptr);
    TAtMdl* model = actor->GetEntity()->GetModel()->GetAtModel();
    EXPECT_EQ(instance->m_localToWorldMatrix, model->GetPhysics()->GetWorldMatrixRecord());
    EXPECT_EQ(record.m_touchOn, nullptr) << "the old gimmick's looks are not the new one's";

    chapter.reset();
    *block = *kept;
    chapterVariable.Set(saved[0]);
    mission.Set(saved[1]);
    chapterSelect.Set(saved[2]);
    actor->Destroy();
    Frames(1);
    m_manager->ReleaseAsset(vor::CalcNameHash("gate_kept"));
    m_placed.destroyAllInstanceLists();
}

}  // namespace
