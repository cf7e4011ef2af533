// The spawner on the hierarchy writer's sample, loaded in both byte orders:
// its entities instantiated from Lua with what the copies list, the clones
// by class (a derived class answering as itself), the lookup through a
// locator, lights and emitter instances registered and refused, the two
// hooks, the script-owning and animatable components copied, and deletion
// leaving every class of the cluster with the live objects it had.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationSet.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivScriptedComponent.h"
#include "Gameplay/ZodivSpawner.h"
#include "Geometry/ZodivMaterialSet.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "ScriptTestSupport.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivAnimationWriter.h"
#include "ZodivHierarchyWriter.h"

namespace spawnersample {

// A node of a class of its own: asked for by it, the spawner answers with
// the node clones typed as it.
class SpawnerSampleNode : public Zodiv::PScene::PNode {
    // The class adds no data to PNode. That matters because what the spawner returns for this type
    // are the node clones themselves: the lookup for index 4 gives the address held in
    // m_clonedNodes[4], only with this class's descriptor beside it.
    ZODIV_CLASS(SpawnerSampleNode);
};

ZODIV_CONCRETE_CLASS(SpawnerSampleNode, Zodiv::PScene::PNode) {}

}  // namespace spawnersample

namespace {

using namespace Zodiv;
using PCloning::PHierarchyCloneSet;
using PGameplay::PSpawner;
using PRendering::PMeshInstance;
using PScene::PNode;

// Live objects of each class of the cluster, by class name.
std::map<std::string, uint32_t> SpawnerSampleCensus(const PCluster& cluster) {
    // Counts are added up by class name, so several instance lists of one class give a single
    // total. A class with nothing live gets no entry, so a list that was filled and emptied again
    // leaves the census equal to the one taken before it existed.
    std::map<std::string, uint32_t> census;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list))
        if (list->m_liveCount) census[list->m_classDescriptor->m_name] += list->m_liveCount;
    return census;
}

// An entity without a name component gives "(none)", so a comparison with an expected name fails
// with readable text instead of going through a null pointer.
const char* SpawnerSampleName(const PEntity* entity) {
    PTypedObject named = entity->getComponent(GetTypeDescriptor<PNameComponent>());
    return named.m_object ? static_cast<PNameComponent*>(named.m_object)->getName().text() : "(none)";
}

// The component's type must be exactly T: a component of a class derived from T is passed over.
// The first match in the entity's chain is returned, and nullptr if the chain ends without one,
// which the tests also use to show that sub-entities have no copy.
template <class T>
T* SpawnerSampleComponent(const PEntity* entity) {
    for (PComponent* c = entity->m_firstComponent; c; c = c->m_next)
        if (c->m_componentType == GetTypeDescriptor<T>()) return static_cast<T*>(c);
    return nullptr;
}

// The bool parameter is handed to the hierarchy writer and picks the byte order of the file. Each
// test thus runs on a cluster loaded from either order and must see the same objects.
class SpawnerSample : public cloningtest::CloningTest,
                      public ::testing::WithParamInterface<bool>,
                      protected testsupport::ScriptContext {
protected:
    // The steps depend on each other. The Lua state must be open before the globals are set at the
    // end, and the file must be loaded and its references resolved before the entity is looked up
    // by name and the paint by its asset ID.
    void SetUp() override {
        ASSERT_NE(openScriptContext(), nullptr);
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteHierarchyCluster(file, GetParam()), PE_NOERR);
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, m_cluster), PE_NOERR);
        PCluster* clusters[] = {&m_cluster};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);
        // The result is used without a check, so the written sample must contain an entity named
        // "sample".
        m_source = PNameComponent::FindFirstWithName("sample")->getEntity();
        ASSERT_NE(m_source, nullptr);
        // The object pointer goes through PBase before it becomes a material, so that the compiler
        // applies any offset between the two types.
        m_paint = static_cast<PRendering::PMaterial*>(
            static_cast<PBase*>(PAssetReference::Find(zodivtools::HIERARCHY_PAINT_ID)->getAsset().m_object));
        ASSERT_NE(m_paint, nullptr);
        // The paint gets an effect to be copied with.
        m_variant.m_tweakableParameterBufferSize =
            uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size + 16);
        // The variant's buffer size has to be in place before this call. It is the descriptor's
        // size plus 16 bytes, narrowed to 16 bits, so the sum must stay below 65536.
        m_paint->setEffectVariant(&m_variant, m_variant.createParameterBuffer(&m_cluster));
        ASSERT_NE(m_paint->m_parameterBuffer, nullptr);
        // The spawner's state is static and outlives the fixture. It is given addresses of this
        // fixture's members here, so each one must be taken back in TearDown before the members
        // are destroyed.
        PSpawner::SetWorkingCluster(&m_cluster);
        PSpawner::SetLightList(&m_lights);
        PSpawner::SetParticleBudgetBlock(&m_budget);
        setGlobal("source", m_source);
        setGlobal("paint", m_paint);
    }
    void TearDown() override {
        // Clear comes first, while the cluster, the light list and the budget block are still set,
        // because releasing an instance takes its lights and emitter instances out of them. The
        // hooks are still set as well, so a test that leaves instances alive has its release hook
        // called from here.
        PSpawner::Clear();
        PSpawner::UnregisterAllMaterials();
        PSpawner::ClearCacheOfInstancesInRange();
        PSpawner::SetWorkingCluster(nullptr);
        PSpawner::SetLightList(nullptr);
        PSpawner::SetParticleBudgetBlock(nullptr);
        PSpawner::SetScriptEnvironment(nullptr);
        PSpawner::SetAfterInstantiationHook(nullptr);
        PSpawner::SetBeforeReleaseHook(nullptr);
        closeScriptContext();
    }

    // A set of its own for each run, also as the Lua global "set".
    std::string freshSet(const char* prefix) {
        // The counter is static because gtest builds a new fixture for each test. It runs on
        // through both byte orders, so a prefix used twice still gives two names, such as "sample
        // parts 1" and "sample parts 9", and index 0 of a set is an instance made by the current
        // test.
        static int s_run = 0;
        const std::string set = std::string(prefix) + " " + std::to_string(++s_run);
        // Lua keeps its own copy of the string and lua_setglobal pops it again, so the global does
        // not depend on the returned std::string and the stack is left as it was.
        lua_pushstring(m_state, set.c_str());
        lua_setglobal(m_state, "set");
        return set;
    }

    // Outlives the cluster, whose animatable component may still point at its set.
    zodivtools::PCharacterAnimationData m_animation;
    PCluster m_cluster;
    // The source entity and the paint are objects of the cluster, found once in SetUp. The fixture
    // only points at them and never frees them.
    PEntity* m_source = nullptr;
    PRendering::PMaterial* m_paint = nullptr;
    // The variant is a member of the fixture and not an object of the cluster, so the census does
    // not count it.
    PRendering::PEffectVariant m_variant{nullptr};
    PArray<PRendering::PLight*> m_lights;
    PParticle::PParticleBudgetBlock m_budget;
};

TEST_P(SpawnerSample, TheSampleIsInstantiatedWithAnEntityForEachOfItsEntitiesAndItsClonesByClass) {
    const std::string set = freshSet("sample parts");
    // The chunk leaves root as a Lua global for the rows further down. The C++ side fetches the
    // same instance as the first of its fresh set.
    ASSERT_EQ(eval("root = Zodiv.PSpawner.InstantiateHierarchy(set, 'sample'); return root ~= nil"), "true");
    PEntity* root = PSpawner::GetInstance(set.c_str(), 0);
    ASSERT_NE(root, nullptr);
    PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    ASSERT_NE(clones, nullptr);
    // sample, then arm and fx in the order of their nodes; lod and hand have no entity.
    ASSERT_EQ(clones->m_instanceEntities.getCount(), 3u);
    // The copy of an entity carries its source's name with "@" in front, which is how a copy and
    // its source can be told apart by name in one cluster.
    const char* names[3] = {"@sample", "@arm", "@fx"};
    // These are indices into m_clonedNodes. The root copy belongs to node 0, arm's to node 1 and
    // fx's to node 4; nodes 2 and 3 are the ones without an entity.
    const uint32_t placedBy[3] = {0, 1, 4};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(SpawnerSampleName(clones->m_instanceEntities[i]), names[i]);
        // The pointers are compared, not the values: an entity copy shares the matrix of its
        // cloned node, so moving the node moves the entity with it.
        EXPECT_EQ(clones->m_instanceEntities[i]->getWorldMatrix(), clones->m_clonedNodes[placedBy[i]]->m_worldMatrix);
    }
    setGlobal("arm", clones->m_instanceEntities[1]);
    setGlobal("fx", clones->m_instanceEntities[2]);
    // The test's own class is pushed as a class object and named "derived", so that the rows can
    // pass it just as they pass the classes found under Zodiv.
    PScripting::PushClassObject(m_state, GetTypeDescriptor<spawnersample::SpawnerSampleNode>());
    lua_setglobal(m_state, "derived");
    struct Row {
        const char* chunk;
        const char* answer;
    };
    // Sub-entities leave out the root: three entity copies give a count of 2, and index 0 is arm,
    // the second copy. Indices start at zero, so node 4 is the last of five and node 5 gives nil.
    // A class without clones, a nil class, or an entity that is not an instance's root counts 0
    // and does not raise an error.
    const Row rows[] = {
        {"return S.GetInstanceSubEntitiesCount(root)", "2"},
        {"return S.GetInstanceSubEntity(root, 0) == arm and S.GetInstanceSubEntity(root, 1) == fx", "true"},
        {"return S.GetInstanceSubEntity(root, 2)", "nil"},
        {"return S.GetInstanceSubEntitiesCount(arm)", "0"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PNode)", "5"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PLODGroup)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PMeshInstance)", "2"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PLight)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PCameraOrthographic)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PCameraPerspective)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PLocator)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PTrigger)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PSpline)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PSpriteAnimationInfoInstance)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PEmitterInstance)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, derived)", "5"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PCameraProjection)", "0"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PEntity)", "0"},
        {"return S.GetInstanceSubObjectsCount(root, nil)", "0"},
        {"return S.GetInstanceSubObjectsCount(arm, Zodiv.PNode)", "0"},
        {"return Zodiv.GetTypeOf(S.GetInstanceSubObject(root, Zodiv.PLight, 0)) == Zodiv.PLight", "true"},
        {"return Zodiv.GetTypeOf(S.GetInstanceSubObject(root, derived, 4)) == derived", "true"},
        {"return S.GetInstanceSubObject(root, Zodiv.PNode, 5)", "nil"},
        {"return S.GetInstanceSubObject(root, Zodiv.PCameraProjection, 0)", "nil"},
    };
    // The answer is compared as text, so numbers, booleans and nil all fit the one table. The
    // prefix gives every row the short name S for the spawner.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        const std::string chunk = std::string("local S = Zodiv.PSpawner\n") + row.chunk;
        EXPECT_EQ(eval(chunk.c_str()), row.answer);
    }
    // The Lua rows check only the type of the answer. Here the address is checked too: the object
    // must be the fifth node clone itself, and its descriptor must be the class that was asked
    // for.
    const PTypedObject last =
        PSpawner::GetInstanceSubObject(root, GetTypeDescriptor<spawnersample::SpawnerSampleNode>(), 4);
    EXPECT_EQ(last.m_object, clones->m_clonedNodes[4]);
    EXPECT_EQ(last.m_classDescriptor, GetTypeDescriptor<spawnersample::SpawnerSampleNode>());

    // fx's copy lists its node's clone, the node again with what it places
    // (cameras, trigger, spline: not its emitter or sprite animation
    // instance), then the clones of the emitter and sprite animation
    // instances the source lists, with nothing gathered for them.
    auto* fxListed = SpawnerSampleComponent<PInstancesComponent>(clones->m_instanceEntities[2]);
    ASSERT_NE(fxListed, nullptr);
    const PBase* expected[8] = {clones->m_clonedNodes[4],
                                clones->m_clonedNodes[4],
                                clones->m_orthographicCameraRecords[0].m_clone,
                                clones->m_perspectiveCameraRecords[0].m_clone,
                                clones->m_triggerRecords[0].m_clone,
                                clones->m_splineRecords[0].m_clone,
                                clones->m_emitterInstanceRecords[0].m_clone,
                                clones->m_spriteAnimationInstanceRecords[0].m_clone};
    // This is an assertion because the loop after it reads eight entries by index and must not run
    // past a shorter list.
    ASSERT_EQ(fxListed->getInstanceCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(fxListed->getInstance(i).m_object, expected[i]) << i;
    EXPECT_EQ(fxListed->getInstance(6).m_classDescriptor, GetTypeDescriptor<PParticle::PEmitterInstance>());
}

// The root's copy lists the whole cloned tree: the root clone twice, each
// body and occluder once, the group's instances in level order (the shared
// one twice), and neither the sprite animation nor the emitter instance.
TEST_P(SpawnerSample, TheRootCopyListsWhatTheClonedTreeBrings) {
    // A null set name files the instance in the default set, which the hooks see as "Default".
    PEntity* root = PSpawner::InstantiateHierarchy(nullptr, "sample");
    ASSERT_NE(root, nullptr);
    PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    auto* listed = SpawnerSampleComponent<PInstancesComponent>(root);
    ASSERT_NE(listed, nullptr);
    // The map answers how often an object is listed, and the vector keeps the order and the total
    // length. Both go by address, so an object listed twice counts twice under one key.
    std::map<const void*, int> times;
    std::vector<const void*> order;
    for (const PTypedObject& typed : listed->m_instances) {
        ++times[typed.m_object];
        order.push_back(typed.m_object);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], clones->m_clonedNodes[0]);
    EXPECT_EQ(order[1], clones->m_clonedNodes[0]);
    EXPECT_EQ(times[clones->m_clonedNodes[0]], 2);
    // The nodes below the root are not listed themselves, although the objects they place are.
    // count is used because operator[] would add an entry for each node asked about.
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(times.count(clones->m_clonedNodes[i]), 0u) << "node " << i;
    for (const PCloning::PMeshInstanceCloneRecord& record : clones->m_meshInstanceRecords) {
        EXPECT_EQ(times[record.m_clone], 1);
        ASSERT_NE(record.m_rigidBody, nullptr);
        EXPECT_EQ(times[record.m_rigidBody], 1);
        for (PBase* occluder : record.m_occluderClones) EXPECT_EQ(times[occluder], 1);
    }
    // This shows that the occluder loop above had something to check: with no occluder clones at
    // all it would pass without testing anything.
    EXPECT_EQ(clones->m_meshInstanceRecords[1].m_occluderClones.getCount(), 1u);
    const PLOD::PLODGroup* group = clones->m_lodGroupRecords[0].m_clone;
    const auto at = std::find(order.begin(), order.end(), static_cast<const void*>(group));
    ASSERT_NE(at, order.end());
    // Three entries must follow the group before at[1] to at[3] can be read: the one instance of
    // level 0, then the two of level 1.
    ASSERT_LE(at + 4, order.end());
    EXPECT_EQ(at[1], group->m_levels[0].m_meshInstances[0]);
    EXPECT_EQ(at[2], group->m_levels[1].m_meshInstances[0]);
    EXPECT_EQ(at[3], group->m_levels[1].m_meshInstances[1]);
    // This instance stands in level 0 and again in level 1, so it is listed twice. The clones in
    // the mesh instance records are listed once each, so it is none of those.
    EXPECT_EQ(times[group->m_levels[0].m_meshInstances[0]], 2);
    EXPECT_EQ(times.count(clones->m_spriteAnimationInstanceRecords[0].m_clone), 0u);
    EXPECT_EQ(times.count(clones->m_emitterInstanceRecords[0].m_clone), 0u);

    // The same, as scripts see it.
    setGlobal("root", root);
    // The script counts matches over indices 0 to count - 1 and joins the results with spaces. A
    // list of 20 entries would give "20 2 1 0 0": the total, the root node twice, the first mesh
    // instance once, and the sprite animation and emitter instances not at all.
    const std::string chunk = "local S = Zodiv.PSpawner\n"
                              "local listed = root:getComponent(Zodiv.PInstancesComponent)\n"
                              "local node = S.GetInstanceSubObject(root, Zodiv.PNode, 0)\n"
                              "local count = listed:getInstanceCount()\n"
                              "local function seen(object)\n"
                              "  local n = 0\n"
                              "  for i = 0, count - 1 do if listed:getInstance(i) == object then n = n + 1 end end\n"
                              "  return n\n"
                              "end\n"
                              "return count .. ' ' .. seen(node) .. ' ' ..\n"
                              "  seen(S.GetInstanceSubObject(root, Zodiv.PMeshInstance, 0)) .. ' ' ..\n"
                              "  seen(S.GetInstanceSubObject(root, Zodiv.PSpriteAnimationInfoInstance, 0)) .. ' ' ..\n"
                              "  seen(S.GetInstanceSubObject(root, Zodiv.PEmitterInstance, 0))";
    EXPECT_EQ(eval(chunk.c_str()), std::to_string(order.size()) + " 2 1 0 0");
}

// grip lists arm's locator: its instance is arm's subtree, and arm's entity
// gets its copy beside grip's.
TEST_P(SpawnerSample, AHierarchyIsFoundThroughTheMatrixOfTheObjectItsEntityListsFirst) {
    const std::string set = freshSet("sample grip");
    ASSERT_EQ(eval("root = Zodiv.PSpawner.InstantiateHierarchy(set, 'grip'); return root ~= nil"), "true");
    PEntity* root = PSpawner::GetInstance(set.c_str(), 0);
    PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    ASSERT_NE(clones, nullptr);
    ASSERT_EQ(clones->m_clonedNodes.getCount(), 2u);
    // The node clones keep the plain names of their sources. Only the entity copies get the "@",
    // as the checks below show with "@grip" and "@arm".
    EXPECT_STREQ(clones->m_clonedNodes[0]->m_name.text(), "arm");
    EXPECT_STREQ(clones->m_clonedNodes[1]->m_name.text(), "hand");
    ASSERT_EQ(clones->m_instanceEntities.getCount(), 2u);
    EXPECT_STREQ(SpawnerSampleName(root), "@grip");
    EXPECT_STREQ(SpawnerSampleName(clones->m_instanceEntities[1]), "@arm");
    // The copy lists the locator's clone, typed as the source listed it.
    auto* listed = SpawnerSampleComponent<PInstancesComponent>(root);
    ASSERT_NE(listed, nullptr);
    ASSERT_GE(listed->getInstanceCount(), 1u);
    EXPECT_EQ(listed->getInstance(0).m_object, clones->m_locatorRecords[0].m_clone);
    EXPECT_EQ(listed->getInstance(0).m_classDescriptor, GetTypeDescriptor<PGameplay::PLocator>());
}

// Lights need the list and emitter instances the budget block; arm places
// neither and is instantiated without them.
TEST_P(SpawnerSample, LightsAndEmitterInstancesAreRegisteredAndRefusedWithoutTheirList) {
    struct Case {
        bool lights, budget;
        const char* hierarchy;
        bool made;
    };
    // sample places both a light and an emitter instance, so it is tried with all four
    // combinations and made only when both are there. fx needs the budget block alone: it is
    // refused with only lights and made with only a budget.
    const Case cases[] = {
        {true, true, "sample", true},   {false, true, "sample", false}, {true, false, "sample", false},
        {false, false, "sample", false}, {false, false, "arm", true},   {false, false, "fx", false},
        {true, false, "fx", false},      {false, true, "fx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hierarchy) + (c.lights ? " with lights" : "") + (c.budget ? " with budget" : ""));
        PSpawner::SetLightList(c.lights ? &m_lights : nullptr);
        PSpawner::SetParticleBudgetBlock(c.budget ? &m_budget : nullptr);
        // The census is taken anew for each case, so a refusal is measured against the state just
        // before it. Nothing may be left over from a clone that was begun and then given up.
        const std::map<std::string, uint32_t> before = SpawnerSampleCensus(m_cluster);
        PEntity* root = PSpawner::InstantiateHierarchy("sample registered", c.hierarchy);
        EXPECT_EQ(root != nullptr, c.made);
        if (!root) {
            EXPECT_EQ(SpawnerSampleCensus(m_cluster), before) << "a refusal makes nothing";
            continue;
        }
        PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
        for (const PCloning::PObjectCloneRecord& record : clones->m_lightRecords)
            EXPECT_NE(std::find(m_lights.begin(), m_lights.end(), record.m_clone), m_lights.end());
        for (const PCloning::PObjectCloneRecord& record : clones->m_emitterInstanceRecords) {
            auto* emitter = static_cast<PParticle::PEmitterInstance*>(record.m_clone);
            ASSERT_NE(m_budget.findPortion(emitter), nullptr);
        }
        // Taken out of the set, the instance leaves the list and the block; its objects stay.
        PSpawner::SetLightList(&m_lights);
        // Both are set again for the cases that ran without one of them, so the removal that
        // follows has a list and a block to take entries out of, and the two counts can be checked
        // in the same way for every case.
        PSpawner::SetParticleBudgetBlock(&m_budget);
        PSpawner::DeleteInstanceReferences("sample registered", root);
        EXPECT_EQ(m_lights.getCount(), 0u);
        EXPECT_EQ(m_budget.m_emitterInstancePortions.getCount(), 0u);
        // Removal from the set does not free anything, so the clone set can still be found by its
        // root. The instance lives on until DeleteInstanceMemory, which completes the deletion.
        EXPECT_EQ(PSpawner::FindCloneSet(root), clones);
        PSpawner::DeleteInstanceMemory(root);
    }
    // The sources are never registered.
    EXPECT_EQ(m_lights.getCount(), 0u);
    EXPECT_EQ(m_budget.m_emitterInstancePortions.getCount(), 0u);
}

struct SpawnerSampleHookLog {
    std::vector<std::string> m_after;
    std::vector<PHierarchyCloneSet*> m_afterSets;
    // These pointers are kept for comparison only. By the time the test looks at them the
    // instances have been released, so they must not be followed.
    std::vector<std::pair<PHierarchyCloneSet*, PEntity*>> m_before;
    // Starts true and is combined with each release in turn, so one release that comes too late
    // leaves it false for good.
    bool m_objectsLiveAtRelease = true;
};
// The hooks are lambdas that capture nothing, so they reach the test's log through this pointer.
// It has to point at a live log for as long as the hooks are set and an instance can be made or
// released.
SpawnerSampleHookLog* g_spawnerSampleHooks = nullptr;

TEST_P(SpawnerSample, TheHooksSeeEachInstanceFiledAndAboutToBeReleased) {
    SpawnerSampleHookLog log;
    g_spawnerSampleHooks = &log;
    PSpawner::SetAfterInstantiationHook([](const char* setName, PHierarchyCloneSet* set) {
        g_spawnerSampleHooks->m_after.emplace_back(setName);
        g_spawnerSampleHooks->m_afterSets.push_back(set);
    });
    PSpawner::SetBeforeReleaseHook([](PHierarchyCloneSet* set, PEntity* root) {
        g_spawnerSampleHooks->m_before.emplace_back(set, root);
        // Nothing is released yet: the root still has its components and the clones their matrices.
        g_spawnerSampleHooks->m_objectsLiveAtRelease = g_spawnerSampleHooks->m_objectsLiveAtRelease &&
                                                       root->m_firstComponent && set->m_clonedNodes.getCount() &&
                                                       set->m_clonedNodes[0]->m_worldMatrix;
    });
    const std::string set = freshSet("sample hooks");
    // Two of the three calls succeed. The unknown name "missing" gives nil and does not reach the
    // hook, so the log holds two entries, and the nil set is reported under the name "Default".
    ASSERT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "a = S.InstantiateHierarchy(set, 'sample')\n"
                   "b = S.InstantiateHierarchy(nil, 'arm')\n"
                   "c = S.InstantiateHierarchy(set, 'missing')\n"
                   "return a ~= nil and b ~= nil and c == nil"),
              "true");
    PEntity* a = PSpawner::GetInstance(set.c_str(), 0);
    // The default set has no name of its own for this test, so b is taken as its newest entry, at
    // count - 1, and not at a fixed index.
    PEntity* b = PSpawner::GetInstance(nullptr, PSpawner::GetInstancesCount(nullptr) - 1);
    ASSERT_EQ(log.m_after, (std::vector<std::string>{set, "Default"}));
    EXPECT_EQ(log.m_afterSets, (std::vector<PHierarchyCloneSet*>{PSpawner::FindCloneSet(a), PSpawner::FindCloneSet(b)}));
    // The clone set has to be looked up now: the comparison with what the hook was given happens
    // after a has been deleted.
    PHierarchyCloneSet* setOfA = PSpawner::FindCloneSet(a);
    // Taking an instance out of its set releases nothing.
    EXPECT_EQ(eval("Zodiv.PSpawner.DeleteInstanceReferences(set, a); return 0"), "0");
    EXPECT_TRUE(log.m_before.empty());
    EXPECT_EQ(eval("Zodiv.PSpawner.DeleteInstanceMemory(a); Zodiv.PSpawner.DeleteInstance(nil, b); return 0"), "0");
    ASSERT_EQ(log.m_before.size(), 2u);
    EXPECT_EQ(log.m_before[0], std::make_pair(setOfA, a));
    EXPECT_EQ(log.m_before[1].second, b);
    EXPECT_TRUE(log.m_objectsLiveAtRelease);
    // Clear releases through it too.
    ASSERT_NE(PSpawner::InstantiateHierarchy(set.c_str(), "fx"), nullptr);
    PSpawner::Clear();
    // The releases are a, b and the fx instance that Clear found. The three instantiations are
    // sample, arm and fx; "missing" adds to neither count.
    EXPECT_EQ(log.m_before.size(), 3u);
    EXPECT_EQ(log.m_after.size(), 3u);
    g_spawnerSampleHooks = nullptr;
}

// The copy of sample's script-owning component carries its members; a
// script environment starts the source's component, never the copy.
TEST_P(SpawnerSample, TheScriptOwningComponentIsCopiedAndTheEnvironmentStartsTheSource) {
    auto* source = SpawnerSampleComponent<PGameplay::PScriptedComponent>(m_source);
    ASSERT_NE(source, nullptr);
    PScripting::PScheduler scheduler;
    // The pass without an environment comes first, while the source has no scheduler yet. That is
    // why the source's scheduler can be expected to equal the environment in both passes, null and
    // then the scheduler.
    for (PScripting::PScheduler* environment : {static_cast<PScripting::PScheduler*>(nullptr), &scheduler}) {
        SCOPED_TRACE(environment ? "with an environment" : "without");
        PSpawner::SetScriptEnvironment(environment);
        PEntity* root = PSpawner::InstantiateHierarchy("sample scripts", "sample");
        ASSERT_NE(root, nullptr);
        auto* copy = SpawnerSampleComponent<PGameplay::PScriptedComponent>(root);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->getEntity(), root);
        EXPECT_STREQ(copy->getEntryPoint().text(), zodivtools::HIERARCHY_SCRIPT_ENTRY_POINT);
        EXPECT_EQ(copy->m_executionInterval, zodivtools::HIERARCHY_SCRIPT_INTERVAL);
        EXPECT_EQ(copy->getScheduler(), nullptr);
        EXPECT_EQ(source->getScheduler(), environment);
        EXPECT_FALSE(source->getIsRunning()) << "no script to run";
        EXPECT_EQ(source->getEntity(), m_source);
        // One copy per source component: the sub-entities have none.
        for (uint32_t i = 1; i < PSpawner::FindCloneSet(root)->m_instanceEntities.getCount(); ++i)
            EXPECT_EQ(SpawnerSampleComponent<PGameplay::PScriptedComponent>(
                          PSpawner::FindCloneSet(root)->m_instanceEntities[i]),
                      nullptr);
    }
    // The second pass left the source holding the local scheduler, while the source itself lives
    // on in the cluster. It is stopped here, before the scheduler goes out of scope.
    source->terminateScript();
}

// With a script, the source runs once per frame however many instances
// there are; a copy started by hand is stopped when its instance is deleted,
// so the scheduler runs on with no record of released memory.
TEST_P(SpawnerSample, DeletedInstancesLeaveTheSchedulerNothingOfTheirs) {
    auto* source = SpawnerSampleComponent<PGameplay::PScriptedComponent>(m_source);
    ASSERT_NE(source, nullptr);
    PScripting::PScheduler scheduler;
    ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
    PScripting::PScript script;
    const std::string chunk = "runs = 0\nfunction update(c) runs = runs + 1 end\n";
    // The chunk is sized to the characters alone; the terminating zero is not copied with them.
    ASSERT_EQ(script.m_scriptChunk.resize(uint32_t(chunk.size())), PE_NOERR);
    std::memcpy(script.m_scriptChunk.getData(), chunk.data(), chunk.size());
    script.m_sourceName.assign("scripts/sample.lua");
    lua_State* names = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(source->setScript(&script), PE_NOERR);
    ASSERT_EQ(source->setEntryPoint("update"), PE_NOERR);
    // Counts the periodic records that name the component and are still scheduled; a record in
    // another state does not count, even if it still points at the component. The component is
    // cast up to PBase so that its address can be compared with the one in the record.
    auto scheduledFor = [&](PGameplay::PScriptedComponent* component) {
        uint32_t records = 0;
        for (PScripting::PScheduledScript* r = scheduler.getPeriodicList(); r; r = r->m_next)
            records += r->m_object == static_cast<PBase*>(static_cast<PComponent*>(component)) &&
                       r->m_state == PScripting::PScheduledScript::STATE_SCHEDULED;
        return records;
    };

    // The environment is set only after the source has its script and entry point, so the first
    // instantiation finds a component it can start. The second instantiation must not schedule it
    // again.
    PSpawner::SetScriptEnvironment(&scheduler);
    PEntity* a = PSpawner::InstantiateHierarchy("sample scripts", "sample");
    PEntity* b = PSpawner::InstantiateHierarchy("sample scripts", "sample");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(scheduledFor(source), 1u);
    auto* copyA = SpawnerSampleComponent<PGameplay::PScriptedComponent>(a);
    auto* copyB = SpawnerSampleComponent<PGameplay::PScriptedComponent>(b);
    ASSERT_TRUE(copyA && copyB);
    EXPECT_EQ(scheduledFor(copyA), 0u);
    ASSERT_EQ(copyB->initialiseScript(&scheduler, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(scheduledFor(copyB), 1u);
    // One frame is run while the source and b's copy are both scheduled, so b is deleted after its
    // script has taken part in an update and not merely been queued.
    ASSERT_EQ(scheduler.update(0), PE_NOERR);

    PSpawner::DeleteInstance("sample scripts", a);
    PSpawner::DeleteInstance("sample scripts", b);
    EXPECT_EQ(scheduledFor(source), 1u);
    // All scheduled records are counted, whoever they belong to. The copies are gone and can no
    // longer be asked about, so a record left by one of them would show up only as a total above
    // the source's 1.
    uint32_t records = 0;
    for (PScripting::PScheduledScript* r = scheduler.getPeriodicList(); r; r = r->m_next)
        records += r->m_state == PScripting::PScheduledScript::STATE_SCHEDULED;
    EXPECT_EQ(records, 1u);
    for (uint32_t frame = 1; frame < 4; ++frame) ASSERT_EQ(scheduler.update(frame), PE_NOERR);

    // The source is in the cluster and outlives this test's script and scheduler. It is stopped
    // and gives up the script first, then the script's context is destroyed, and the scheduler is
    // emptied last.
    source->terminateScript();
    ASSERT_EQ(source->setScript(nullptr), PE_NOERR);
    PScripting::DestroyScriptContext(names);
    scheduler.clear();
}

// The source plays two clips in two of three slots at their own speeds and
// weights; the copy plays the same clips in the same slots.
TEST_P(SpawnerSample, TheAnimatableComponentIsCopiedPlayingTheSameClips) {
    zodivtools::PCharacterAnimationData& animation = m_animation;
    ASSERT_EQ(animation.build(zodivtools::MakeStripCharacterAnimation()), PE_NOERR);
    auto* source = SpawnerSampleComponent<PAnimation::PAnimatableComponent>(m_source);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->setAnimationSet(animation.set()), PE_NOERR);
    ASSERT_EQ(source->setMaximumClipCount(3), PE_NOERR);
    ASSERT_EQ(source->playLoopingInSlot(0, animation.clip(0)), PE_NOERR);
    ASSERT_EQ(source->playLoopingInSlot(2, animation.clip(1)), PE_NOERR);
    // Slot 1 has a speed and a weight but no clip, so the test also covers the copying of an empty
    // slot. All the values are exact in binary, which is why they can be compared for equality
    // below.
    const float speeds[3] = {2.0f, 1.0f, 0.5f}, weights[3] = {0.25f, 0.0f, 0.75f};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(source->setSpeedForSlot(i, speeds[i]), PE_NOERR);
        ASSERT_EQ(source->setWeightForSlot(i, weights[i]), PE_NOERR);
    }
    PEntity* root = PSpawner::InstantiateHierarchy("sample animation", "sample");
    ASSERT_NE(root, nullptr);
    auto* copy = SpawnerSampleComponent<PAnimation::PAnimatableComponent>(root);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->getEntity(), root);
    EXPECT_EQ(copy->getAnimationSet(), animation.set());
    ASSERT_EQ(copy->getMaximumClipCount(), 3u);
    PAnimation::PAnimationClip* clips[3] = {animation.clip(0), nullptr, animation.clip(1)};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy->getAnimationClipForSlot(i), clips[i]);
        EXPECT_EQ(copy->getSpeedForSlot(i), speeds[i]);
        EXPECT_EQ(copy->getWeightForSlot(i), weights[i]);
    }
    // The slots are the copy's own: changing one leaves the source's.
    ASSERT_EQ(copy->setSpeedForSlot(0, 3.0f), PE_NOERR);
    EXPECT_EQ(source->getSpeedForSlot(0), 2.0f);
}

// With the paint registered (copied per instance), lights and emitter
// instances registered, each deletion gives every class of the cluster the
// live objects it had before the instantiation.
TEST_P(SpawnerSample, DeletingLeavesEveryClassWithTheObjectsItHadBefore) {
    ASSERT_EQ(eval("Zodiv.PSpawner.RegisterMaterialForInstantiation(paint); return 0"), "0");
    PScripting::PScheduler scheduler;
    PSpawner::SetScriptEnvironment(&scheduler);
    // Taken after the paint is registered and the environment is set, so anything those steps
    // create is not mistaken for something an instance left behind.
    const std::map<std::string, uint32_t> before = SpawnerSampleCensus(m_cluster);
    const std::string set = freshSet("sample census");
    struct Case {
        const char* name;
        const char* chunk;  // instantiates into set and deletes again
    };
    const Case cases[] = {
        {"DeleteInstance", "local r = S.InstantiateHierarchy(set, 'sample'); S.DeleteInstance(set, r)"},
        {"references, then memory",
         "local r = S.InstantiateHierarchy(set, 'sample'); S.DeleteInstanceReferences(set, r); "
         "S.DeleteInstanceMemory(r)"},
        {"memory alone", "local r = S.InstantiateHierarchy(set, 'sample'); S.DeleteInstanceMemory(r)"},
        {"DeleteAllInstances",
         "S.InstantiateHierarchy(set, 'sample'); S.InstantiateHierarchy(set, 'grip'); S.DeleteAllInstances(set)"},
        {"Clear", "S.InstantiateHierarchy(set, 'fx'); S.InstantiateHierarchy(nil, 'sample'); S.Clear()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned count covers only the fresh set. In the Clear case one instance goes into
        // the default set, so its release is shown by the census and the two empty lists.
        const std::string chunk = std::string("local S = Zodiv.PSpawner\n") + c.chunk + "\nreturn S.GetInstancesCount(set)";
        EXPECT_EQ(eval(chunk.c_str()), "0");
        EXPECT_EQ(SpawnerSampleCensus(m_cluster), before);
        EXPECT_EQ(m_lights.getCount(), 0u);
        EXPECT_EQ(m_budget.m_emitterInstancePortions.getCount(), 0u);
    }
    // The paint was copied: an instance has a copy while it lives.
    PEntity* root = PSpawner::InstantiateHierarchy(set.c_str(), "sample");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(PSpawner::FindCloneSet(root)->m_instantiatedMaterials.getCount(), 1u);
    // The extra material is this instance's copy of the registered paint. The instance is left
    // alive here and released by Clear in TearDown.
    EXPECT_EQ(SpawnerSampleCensus(m_cluster)["PMaterial"], before.at("PMaterial") + 1);
}

// "@sample" names the first instance's root copy: the second instance is
// made from the first one's clones, which are gone before it is deleted.
TEST_P(SpawnerSample, AnInstanceOfAnInstanceOutlivesItsSource) {
    const std::map<std::string, uint32_t> before = SpawnerSampleCensus(m_cluster);
    const std::string set = freshSet("sample twice");
    ASSERT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "first = S.InstantiateHierarchy(set, 'sample')\n"
                   "second = S.InstantiateHierarchy(set, '@sample')\n"
                   "return first ~= nil and second ~= nil and S.GetInstanceSubEntitiesCount(second) == 2"),
              "true");
    PEntity* second = PSpawner::GetInstance(set.c_str(), 1);
    // The prefix is added to whatever name the source has, so a copy of "@sample" becomes
    // "@@sample".
    EXPECT_STREQ(SpawnerSampleName(second), "@@sample");
    EXPECT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "S.DeleteInstance(set, first); S.DeleteInstance(set, second)\n"
                   "return S.GetInstancesCount(set)"),
              "0");
    EXPECT_EQ(SpawnerSampleCensus(m_cluster), before);
}

// An unpublished material in an unpublished set is copied by the clone pass
// itself: the copy goes with the instance, the source's stays.
TEST_P(SpawnerSample, MaterialCopiesOfTheClonePassGoWithTheInstance) {
    // root's box draws with a set of its own holding a material of its own.
    PMeshInstance* source = nullptr;
    // The search ends at the first list of mesh instances and takes its first object. The clone
    // checked later is likewise that of the first mesh instance record.
    for (PInstanceList* list = m_cluster.firstInstanceList(); list && !source; list = m_cluster.nextInstanceList(list))
        if (list->m_classDescriptor == GetTypeDescriptor<PMeshInstance>())
            source = static_cast<PMeshInstance*>(static_cast<PBase*>(list->objectAtIndex(0)));
    ASSERT_NE(source, nullptr);
    // The set and the material are made in the cluster but get no asset reference, which is what
    // makes them unpublished. They are created before the census is taken and stay afterwards, so
    // they count on both sides of the comparison.
    auto* own = static_cast<PGeometry::PMaterialSet*>(
        static_cast<PBase*>(m_cluster.createInstances(1, GetTypeDescriptor<PGeometry::PMaterialSet>(), 0)));
    PRendering::PMaterial* material = m_variant.createMaterial(&m_cluster);
    ASSERT_TRUE(own && material);
    ASSERT_EQ(own->m_materials.resize(2), PE_NOERR);
    own->m_materials[0] = material;
    own->m_materials[1] = m_paint;  // published: shared
    // The set the box was loaded with is remembered and put back at the end.
    PGeometry::PMaterialSet* named = source->m_materialSet;
    source->m_materialSet = own;
    const std::map<std::string, uint32_t> before = SpawnerSampleCensus(m_cluster);
    PEntity* root = PSpawner::InstantiateHierarchy("sample own", "sample");
    ASSERT_NE(root, nullptr);
    PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    PGeometry::PMaterialSet* cloned = clones->m_meshInstanceRecords[0].m_clone->m_materialSet;
    ASSERT_NE(cloned, own);
    ASSERT_EQ(cloned->m_materials.getCount(), 2u);
    EXPECT_NE(cloned->m_materials[0], material);
    EXPECT_EQ(cloned->m_materials[1], m_paint);
    // Only the unpublished material was copied. The paint is published and not registered in this
    // test, so the cloned set points at the original, and the instance must not list it as its own
    // to release.
    ASSERT_EQ(clones->m_instantiatedMaterials.getCount(), 1u);
    EXPECT_EQ(clones->m_instantiatedMaterials[0], cloned->m_materials[0]);
    PSpawner::DeleteInstance("sample own", root);
    EXPECT_EQ(SpawnerSampleCensus(m_cluster), before);
    EXPECT_EQ(own->m_materials[0], material);
    source->m_materialSet = named;
}

// Bool gives false and then true. The names must agree with what SetUp passes to the writer: true
// is the file in swapped byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, SpawnerSample, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Swapped" : "Native");
                         });

}  // namespace
