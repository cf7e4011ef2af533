// The spawner driven from Lua: nothing without a working cluster, "Default"
// for nil and empty set names, instances in creation order with "@" names on
// their entities, failing look-ups, and hierarchies with lights refused until
// there is a light list to register them in; sub-entities and clones by class,
// the range cache, the four deletions and Clear.
#include <new>
#include <string>
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpawner.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivAssetReference.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "AllocationCountingNew.h"
#include "ScriptTestSupport.h"
#include "Serialization/ZodivClusterObjectIterator.h"

namespace {

using namespace Zodiv;
using PGameplay::PSpawner;
using PScene::PNode;
using cloningtest::Make;
using cloningtest::MakeNode;

// Nothing here compares the two arguments, so the caller has to pass the descriptor of the class
// the object was really made as.
PTypedObject SpawnerTyped(PBase* object, PClassDescriptor* objectClass) {
    PTypedObject typed;
    typed.m_object = object;
    typed.m_classDescriptor = objectClass;
    return typed;
}

// Name components are built in place: their class has no default construction.
PNameComponent* SpawnerName(PCluster& cluster, const char* name) {
    // The list gives one slot of storage for the class, and the placement new below runs the
    // constructor in it.
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PNameComponent>(), 0);
    auto* made = ::new (list->slot(0)) PNameComponent();
    // A null name leaves the component unnamed instead of leaving it out, so an entity can carry a
    // name component without a text.
    if (name) {
        EXPECT_EQ(made->setName(name), PE_NOERR);
    }
    return made;
}

// "crate": an entity placed by the root node, listing it, named; a child node
// owned by a second entity whose name component has no name.
class Spawner : public cloningtest::CloningTest, protected testsupport::ScriptContext {
protected:
    // The order matters: the child is linked to the root when it is made, and each entity borrows
    // the matrix of a node that must already exist. If the script context fails to open, the
    // assertion leaves here and the pointers below are never set.
    void SetUp() override {
        ASSERT_NE(openScriptContext(), nullptr);
        m_root = MakeNode(m_cluster, "root", nullptr);
        m_child = MakeNode(m_cluster, "child", m_root);
        // The entity is given the node's own matrix pointer, not a copy, and lists the node as its
        // first instance. The other tests attach lights, locators and mesh instances to the
        // hierarchy in the same way, by sharing a node's matrix.
        m_entity = entity("crate", m_root->m_worldMatrix, SpawnerTyped(m_root, GetTypeDescriptor<PNode>()));
        m_childEntity = entity(nullptr, m_child->m_worldMatrix, SpawnerTyped(m_child, GetTypeDescriptor<PNode>()));
        setGlobal("source", m_entity);
    }
    void TearDown() override {
        // The instances go while their cluster lives.
        PSpawner::Clear();
        // The spawner's state is static and outlives the fixture, so the pointer to this fixture's
        // cluster must not reach the next test. The first test also relies on finding no working
        // cluster.
        PSpawner::SetWorkingCluster(nullptr);
        PSpawner::SetLightList(nullptr);
        // An active cache answers for whatever set is asked, and the range test ends with one
        // still active. Left in place it would falsify the counts of the tests that follow.
        PSpawner::ClearCacheOfInstancesInRange();
        closeScriptContext();
    }

    // Builds an entity with an instances component listing one object and a name component. The
    // checks are EXPECT and not ASSERT because ASSERT returns without a value, which a function
    // returning a pointer does not allow. A null name still adds the component, and a null matrix
    // gives an entity without a place.
    PEntity* entity(const char* name, PWorldMatrix* matrix, const PTypedObject& first) {
        auto* made = Make<PEntity>(m_cluster);
        made->setWorldMatrix(matrix);
        auto* instances = Make<PInstancesComponent>(m_cluster);
        EXPECT_EQ(instances->addInstance(first), PE_NOERR);
        PNameComponent* named = SpawnerName(m_cluster, name);
        EXPECT_EQ(made->addComponent(instances), PE_NOERR);
        EXPECT_EQ(made->addComponent(named), PE_NOERR);
        return made;
    }
    // An entity lacking the component gets a text of its own, so a failed comparison tells a
    // missing component from one without a name.
    static const char* nameOf(const PEntity* entity) {
        PTypedObject named = entity->getComponent(GetTypeDescriptor<PNameComponent>());
        return named.m_object ? static_cast<PNameComponent*>(named.m_object)->getName().text()
                              : "(no name component)";
    }

    PCluster m_cluster;
    PNode* m_root;
    PNode* m_child;
    PEntity* m_entity;
    PEntity* m_childEntity;
};

// SetWorkingCluster is deliberately not called. The refused call must also leave the set empty:
// the count is 0 and index 0 gives nil.
TEST_F(Spawner, WithoutAWorkingClusterNothingIsInstantiated) {
    EXPECT_EQ(eval("return Zodiv.PSpawner.InstantiateHierarchy('spawner none', 'crate')"), "nil");
    EXPECT_EQ(eval("return Zodiv.PSpawner.GetInstancesCount('spawner none')"), "0");
    EXPECT_EQ(eval("return Zodiv.PSpawner.GetInstance('spawner none', 0)"), "nil");
}

TEST_F(Spawner, NilAndEmptySetNamesFileUnderDefault) {
    PSpawner::SetWorkingCluster(&m_cluster);
    // The checks below are relative to this count, so they hold even if "Default" already has
    // instances.
    const uint32_t before = PSpawner::GetInstancesCount("Default");
    EXPECT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "local a = S.InstantiateHierarchy(nil, 'crate')\n"
                   "local b = S.InstantiateHierarchy('', 'crate')\n"
                   "local c = S.InstantiateHierarchy('Default', 'crate')\n"
                   "return a ~= nil and b ~= nil and c ~= nil and a ~= b and b ~= c"),
              "true");
    // The three instances were filed from Lua under nil, the empty name and "Default". Each of the
    // three spellings has to report all of them, which shows that they lead to one set.
    EXPECT_EQ(PSpawner::GetInstancesCount(nullptr), before + 3);
    EXPECT_EQ(PSpawner::GetInstancesCount(""), before + 3);
    EXPECT_EQ(PSpawner::GetInstancesCount("Default"), before + 3);
}

TEST_F(Spawner, InstancesKeepCreationOrderAndTheirEntitiesAreNamedWithAnAt) {
    PSpawner::SetWorkingCluster(&m_cluster);
    // The counter keeps its value while the process runs, so a repeated test gets a new name:
    // "spawner order 1", then "spawner order 2". That is what allows the exact count of 2 below.
    static int s_spawnerOrderRun = 0;
    const std::string set = "spawner order " + std::to_string(++s_spawnerOrderRun);
    // The same name goes to Lua as a global, so that the script and the C++ checks speak of one
    // set.
    lua_pushstring(m_state, set.c_str());
    lua_setglobal(m_state, "set");
    // Index 2 is one past the end of a set of two and must give nil, not an error.
    EXPECT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "first = S.InstantiateHierarchy(set, 'crate')\n"
                   "second = S.InstantiateHierarchy(set, 'crate')\n"
                   "return first ~= nil and second ~= nil and first ~= second and first ~= source and\n"
                   "       S.GetInstancesCount(set) == 2 and S.GetInstance(set, 0) == first and\n"
                   "       S.GetInstance(set, 1) == second and S.GetInstance(set, 2) == nil"),
              "true");
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PEntity* root = PSpawner::GetInstance(set.c_str(), i);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(nameOf(root), "@crate");
        // The clone set is found through the root entity and holds everything made for that
        // instance. The parallel arrays m_instanceEntities and m_sourceEntities pair each copy
        // with its source by index.
        PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
        ASSERT_NE(clones, nullptr);
        ASSERT_EQ(clones->m_clonedNodes.getCount(), 2u);
        // This compares pointers: the new entity must use the cloned node's matrix. If it kept the
        // source's matrix, moving the instance would move the source hierarchy with it.
        EXPECT_EQ(root->getWorldMatrix(), clones->m_clonedNodes[0]->m_worldMatrix);
        // One new entity per source entity, the root's first.
        ASSERT_EQ(clones->m_instanceEntities.getCount(), 2u);
        EXPECT_EQ(clones->m_instanceEntities[0], root);
        EXPECT_EQ(clones->m_sourceEntities[0], m_entity);
        EXPECT_EQ(clones->m_sourceEntities[1], m_childEntity);
        PEntity* sub = clones->m_instanceEntities[1];
        // The child entity's name component has no name. Its copy still gets the "@" prefix, in
        // front of the text that stands for an unset name.
        EXPECT_STREQ(nameOf(sub), "@NULL Pointer");
        EXPECT_EQ(sub->getWorldMatrix(), clones->m_clonedNodes[1]->m_worldMatrix);
        // The copy lists the cloned root node.
        PTypedObject listed = root->getComponent(GetTypeDescriptor<PInstancesComponent>());
        ASSERT_NE(listed.m_object, nullptr);
        auto* instances = static_cast<PInstancesComponent*>(listed.m_object);
        ASSERT_GE(instances->getInstanceCount(), 1u);
        EXPECT_EQ(instances->getInstance(0).m_object, clones->m_clonedNodes[0]);
    }
    // The copies are never found by the hierarchy's name.
    EXPECT_EQ(PNameComponent::FindFirstWithName("crate")->getEntity(), m_entity);
}

TEST_F(Spawner, FailingLookUpsGiveNil) {
    PSpawner::SetWorkingCluster(&m_cluster);
    // Listed first: an object that is neither a node nor has a world-matrix getter.
    PNameComponent* stray = SpawnerName(m_cluster, nullptr);
    // This entity can be found by name, but it has no matrix, and its first listed object gives no
    // node to start from. The look-up therefore succeeds and the instantiation has to fail
    // afterwards.
    entity("unplaced", nullptr, SpawnerTyped(stray, GetTypeDescriptor<PNameComponent>()));
    // A name component on no entity.
    SpawnerName(m_cluster, "orphan");
    // An entity whose instances component lists nothing.
    auto* empty = Make<PEntity>(m_cluster);
    PNameComponent* emptyName = SpawnerName(m_cluster, "empty");
    ASSERT_EQ(empty->addComponent(Make<PInstancesComponent>(m_cluster)), PE_NOERR);
    ASSERT_EQ(empty->addComponent(emptyName), PE_NOERR);
    // The calls fail at different stages: no such name, no name at all, nothing to place, no
    // entity, an empty list. The last one asks for "@crate", a name nobody bears here because this
    // test has made no instance.
    for (const char* call : {"return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', 'missing')",
                             "return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', nil)",
                             "return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', 'unplaced')",
                             "return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', 'orphan')",
                             "return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', 'empty')",
                             "return Zodiv.PSpawner.InstantiateHierarchy('spawner fail', '@crate')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(eval(call), "nil");
    }
    // All six calls used this set, so a single check shows that none of them filed anything.
    EXPECT_EQ(PSpawner::GetInstancesCount("spawner fail"), 0u);
}

TEST_F(Spawner, HierarchiesWithLightsWaitForALightList) {
    PSpawner::SetWorkingCluster(&m_cluster);
    auto* light = Make<PRendering::PLight>(m_cluster);
    // Sharing the child node's matrix makes the light part of the hierarchy. Without this line
    // there would be nothing to refuse.
    light->m_localToWorldMatrix = m_child->m_worldMatrix;
    const uint32_t before = PSpawner::GetInstancesCount("spawner lights");
    EXPECT_EQ(eval("return Zodiv.PSpawner.InstantiateHierarchy('spawner lights', 'crate')"), "nil");
    // A refused instantiation must not leave an entry behind in the set.
    EXPECT_EQ(PSpawner::GetInstancesCount("spawner lights"), before);
    PArray<PRendering::PLight*> lights;
    // This light is tied to no node of the hierarchy, so it is not cloned. It only occupies the
    // first place in the list, to show that existing entries stay where they are.
    PRendering::PLight* earlier = Make<PRendering::PLight>(m_cluster);
    ASSERT_EQ(lights.append(earlier), PE_NOERR);
    PSpawner::SetLightList(&lights);
    EXPECT_EQ(eval("return Zodiv.PSpawner.InstantiateHierarchy('spawner lights', 'crate') ~= nil"), "true");
    ASSERT_EQ(PSpawner::GetInstancesCount("spawner lights"), before + 1);
    // New instances are appended, so the old count is the index of the new one: with 0 before, it
    // is at index 0.
    PEntity* root = PSpawner::GetInstance("spawner lights", before);
    ASSERT_NE(root, nullptr);
    PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    ASSERT_NE(clones, nullptr);
    ASSERT_EQ(clones->m_lightRecords.getCount(), 1u);
    // The list holds the earlier light and the clone. The source light is not added to it, as the
    // comparison with lights[1] confirms.
    ASSERT_EQ(lights.getCount(), 2u);
    EXPECT_EQ(lights[0], earlier);
    EXPECT_EQ(lights[1], clones->m_lightRecords[0].m_clone);
    EXPECT_NE(lights[1], light);
    // Released while the list lives: the clone leaves it again.
    PSpawner::Clear();
    ASSERT_EQ(lights.getCount(), 1u);
    EXPECT_EQ(lights[0], earlier);
    PSpawner::SetLightList(nullptr);
}

// A set of its own for each run of a test, also as the Lua global "set".
std::string SpawnerFreshSet(lua_State* state, const char* prefix) {
    // One counter serves all prefixes, so no two calls in a process return the same name. Each
    // call also overwrites the Lua global, which then names only the latest set.
    static int s_spawnerSetRun = 0;
    const std::string set = std::string(prefix) + " " + std::to_string(++s_spawnerSetRun);
    lua_pushstring(state, set.c_str());
    lua_setglobal(state, "set");
    return set;
}

TEST_F(Spawner, SubEntitiesAndSubObjectsAreReachedByClass) {
    PSpawner::SetWorkingCluster(&m_cluster);
    auto* locator = Make<PGameplay::PLocator>(m_cluster);
    // The locator has to be attached before the hierarchy is instantiated, as the clone set
    // records what belonged to the nodes at that time.
    locator->m_localToWorldMatrix = m_child->m_worldMatrix;
    const std::string set = SpawnerFreshSet(m_state, "spawner parts");
    ASSERT_EQ(eval("root = Zodiv.PSpawner.InstantiateHierarchy(set, 'crate'); return root ~= nil"), "true");
    PEntity* root = PSpawner::GetInstance(set.c_str(), 0);
    PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    ASSERT_NE(clones, nullptr);
    // Entry 0 is the root entity itself. The sub-entity functions leave it out, so sub-entity 0 is
    // entry 1 here, and sub-entity 1 does not exist.
    setGlobal("sub", clones->m_instanceEntities[1]);
    setGlobal("locatorClone", clones->m_locatorRecords[0].m_clone);
    struct Row {
        const char* chunk;
        const char* answer;
    };
    // Only the root entity of an instance gives answers: source, sub and nil all count as having
    // no parts. The node count of 2 includes the cloned root node. PEntity gives 0 as a sub-object
    // class although the instance has entities, since those are reached through the sub-entity
    // functions.
    const Row rows[] = {
        {"return S.GetInstanceSubEntitiesCount(root)", "1"},
        {"return S.GetInstanceSubEntity(root, 0) == sub", "true"},
        {"return S.GetInstanceSubEntity(root, 1)", "nil"},
        {"return S.GetInstanceSubEntitiesCount(source)", "0"},
        {"return S.GetInstanceSubEntitiesCount(sub)", "0"},
        {"return S.GetInstanceSubEntity(sub, 0)", "nil"},
        {"return S.GetInstanceSubEntitiesCount(nil)", "0"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PNode)", "2"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PLocator)", "1"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PMeshInstance)", "0"},
        {"return S.GetInstanceSubObjectsCount(root, Zodiv.PEntity)", "0"},
        {"return S.GetInstanceSubObjectsCount(source, Zodiv.PNode)", "0"},
        {"return S.GetInstanceSubObject(root, Zodiv.PLocator, 0) == locatorClone", "true"},
        {"return Zodiv.GetTypeOf(S.GetInstanceSubObject(root, Zodiv.PLocator, 0)) == Zodiv.PLocator", "true"},
        {"return S.GetInstanceSubObject(root, Zodiv.PLocator, 1)", "nil"},
        {"return S.GetInstanceSubObject(root, Zodiv.PEntity, 0)", "nil"},
        {"return S.GetInstanceSubObject(nil, Zodiv.PNode, 0)", "nil"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        // Each chunk is evaluated by itself and a Lua local ends with its chunk, so S has to be
        // declared anew for every row.
        const std::string chunk = std::string("local S = Zodiv.PSpawner\n") + row.chunk;
        EXPECT_EQ(eval(chunk.c_str()), row.answer);
    }
    EXPECT_NE(clones->m_locatorRecords[0].m_clone, locator);
}

// Three instances placed at x = 0, 3 and 5 (their root clones' matrices moved).
TEST_F(Spawner, TheRangeCacheAnswersForEverySetWhileActive) {
    PSpawner::SetWorkingCluster(&m_cluster);
    const std::string set = SpawnerFreshSet(m_state, "spawner range");
    // All instances get y = 4 and z = 0, and the queries below are centred on (0, 4, 0). The
    // distances are therefore exactly 0, 3 and 5.
    const float xs[3] = {0.0f, 3.0f, 5.0f};
    PEntity* roots[3];
    for (int i = 0; i < 3; ++i) {
        roots[i] = PSpawner::InstantiateHierarchy(set.c_str(), "crate");
        ASSERT_NE(roots[i], nullptr);
        PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(roots[i]);
        // Each instance has matrices of its own, so this moves one instance and leaves the source
        // and the other copies in place.
        clones->m_clonedNodes[0]->m_worldMatrix->setMatrix(
            Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(xs[i], 4.0f, 0.0f)));
    }
    // This call replaces the Lua global "set". From here on Lua's set is the other one, with one
    // instance, while the C++ variable still names the set of three.
    const std::string other = SpawnerFreshSet(m_state, "spawner range other");
    ASSERT_NE(PSpawner::InstantiateHierarchy(other.c_str(), "crate"), nullptr);
    struct Case {
        const char* name;
        const char* set;
        float radius;
        // Indices into roots, in the order in which the cache has to return them.
        std::vector<int> cached;
    };
    // The distance test includes its boundary: radius 3 keeps the instances at 0 and 3 and drops
    // the one at 5, and radius 0 still keeps the one at 0. A missing set gives an active cache
    // that is empty, not a return to the normal answers.
    const Case cases[] = {
        {"inside and on the boundary", set.c_str(), 3.0f, {0, 1}},
        {"zero radius: exactly at the point", set.c_str(), 0.0f, {0}},
        {"negative radius", set.c_str(), -1.0f, {}},
        {"everything", set.c_str(), 100.0f, {0, 1, 2}},
        {"a missing set", "spawner range missing", 100.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no clearing between the cases, so each call must replace the previous result:
        // two entries after the first case, one after the second.
        PSpawner::PrepareCacheOfInstancesInRange(c.set, 0.0f, 4.0f, 0.0f, c.radius);
        // Any set name answers from the cache.
        ASSERT_EQ(PSpawner::GetInstancesCount(other.c_str()), c.cached.size());
        // Asking with a null set name also shows that the name is ignored while the cache is
        // active.
        for (size_t i = 0; i < c.cached.size(); ++i)
            EXPECT_EQ(PSpawner::GetInstance(nullptr, uint32_t(i)), roots[c.cached[i]]);
        EXPECT_EQ(PSpawner::GetInstance(set.c_str(), uint32_t(c.cached.size())), nullptr);
    }
    // Clearing brings the real sets back. Lua's global names the other set, hence 1, and the next
    // line finds 3 in the first set.
    EXPECT_EQ(eval("Zodiv.PSpawner.ClearCacheOfInstancesInRange(); return Zodiv.PSpawner.GetInstancesCount(set)"),
              "1");
    EXPECT_EQ(PSpawner::GetInstancesCount(set.c_str()), 3u);
    // From Lua too.
    EXPECT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "S.PrepareCacheOfInstancesInRange('spawner range missing', 0, 0, 0, 1)\n"
                   "return S.GetInstancesCount(set) == 0 and S.GetInstance(set, 0) == nil"),
              "true");
}

// Counts the objects of class T in the cluster by walking them. Taken before and after an
// operation, the counts show objects left behind or removed by mistake.
template <class T>
int SpawnerLive(const PCluster& cluster) {
    int count = 0;
    for (auto it = PClusterObjectIterator::Of<T>(&cluster); it.isValid(); it.advance()) ++count;
    return count;
}

TEST_F(Spawner, DeletingAnInstanceLeavesTheClusterAsItWas) {
    PSpawner::SetWorkingCluster(&m_cluster);
    PArray<PRendering::PLight*> lights;
    PSpawner::SetLightList(&lights);
    Make<PRendering::PLight>(m_cluster)->m_localToWorldMatrix = m_child->m_worldMatrix;
    Make<PGameplay::PLocator>(m_cluster)->m_localToWorldMatrix = m_root->m_worldMatrix;
    PRendering::PEffectVariant variant(nullptr);
    // The size covers the parameter buffer object itself plus 16 bytes behind it, and the cast
    // fits it to the 16-bit field.
    variant.m_tweakableParameterBufferSize =
        uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size + 16);
    PRendering::PMaterial* a = variant.createMaterial(&m_cluster);
    ASSERT_NE(a, nullptr);
    // The asset reference gives the material a name, and cloning shares named materials. It is the
    // registration further down that causes a copy to be made.
    PAssetReference nameA("SpawnerTest/DeletedA", a, GetTypeDescriptor<PRendering::PMaterial>());
    PGeometry::PMesh mesh;
    PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstance>(), 0);
    auto* source = ::new (list->slot(0)) PRendering::PMeshInstance(&mesh);
    source->m_localToWorldMatrix = m_child->m_worldMatrix;
    // This set has no name, so the instance gets a copy of it, which the deletion must remove
    // again.
    source->m_materialSet = Make<PGeometry::PMaterialSet>(m_cluster);
    ASSERT_EQ(source->m_materialSet->m_materials.resize(1), PE_NOERR);
    source->m_materialSet->m_materials[0] = a;
    PSpawner::RegisterMaterialForInstantiation(a);
    // One number for each class an instance can add to, always in the same order. Comparing whole
    // vectors makes a single leftover object of any of these classes visible.
    auto counts = [this] {
        return std::vector<int>{SpawnerLive<PNode>(m_cluster),
                                SpawnerLive<PWorldMatrix>(m_cluster),
                                SpawnerLive<PEntity>(m_cluster),
                                SpawnerLive<PComponent>(m_cluster),
                                SpawnerLive<PRendering::PLight>(m_cluster),
                                SpawnerLive<PGameplay::PLocator>(m_cluster),
                                SpawnerLive<PRendering::PMeshInstance>(m_cluster),
                                SpawnerLive<PRendering::PMeshInstanceBounds>(m_cluster),
                                SpawnerLive<PGeometry::PMaterialSet>(m_cluster),
                                SpawnerLive<PRendering::PMaterial>(m_cluster)};
    };
    // Taken after all the source objects exist, so that only instantiation and deletion can change
    // the counts.
    const std::vector<int> before = counts();
    const std::string set = SpawnerFreshSet(m_state, "spawner delete");
    // Without memory for the new set's array the instance is undone: nil,
    // nothing left in the cluster, its light out of the list again.
    testsupport::t_failingNothrowSize = sizeof(PSharray<PEntity*>);
    EXPECT_EQ(eval("return Zodiv.PSpawner.InstantiateHierarchy(set, 'crate')"), "nil");
    // Has to be reset before the set is used again, because the next instantiation needs the very
    // allocation that was made to fail.
    testsupport::t_failingNothrowSize = 0;
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(lights.getCount(), 0u);
    EXPECT_EQ(eval("return Zodiv.PSpawner.GetInstancesCount(set)"), "0");
    ASSERT_EQ(eval("root = Zodiv.PSpawner.InstantiateHierarchy(set, 'crate'); return root ~= nil"), "true");
    // Shows that the instance really added objects. Without this check the comparison after the
    // deletion could pass with nothing ever created.
    EXPECT_NE(counts(), before);
    EXPECT_EQ(lights.getCount(), 1u);
    // DeleteInstance does both halves: it takes the root out of the set and releases the objects,
    // so the count, the cluster and the light list are all checked.
    EXPECT_EQ(eval("Zodiv.PSpawner.DeleteInstance(set, root); return Zodiv.PSpawner.GetInstancesCount(set)"), "0");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(lights.getCount(), 0u);
    EXPECT_EQ(source->m_materialSet->m_materials[0], a);
    // Registrations are held by the spawner, not by the fixture, and TearDown does not drop them.
    // The material belongs to this test's cluster, so it must not stay registered.
    PSpawner::UnregisterAllMaterials();
    PSpawner::SetLightList(nullptr);
}

// A named set and the mesh's own set are shared by cloning: the copies go
// into a set of the instance's own, and the shared sets stay as they were.
TEST_F(Spawner, SharedMaterialSetsAreNotWrittenWithCopies) {
    PSpawner::SetWorkingCluster(&m_cluster);
    PRendering::PEffectVariant variant(nullptr);
    variant.m_tweakableParameterBufferSize =
        uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size + 16);
    PRendering::PMaterial* a = variant.createMaterial(&m_cluster);
    ASSERT_NE(a, nullptr);
    PAssetReference nameA("SpawnerTest/SharedA", a, GetTypeDescriptor<PRendering::PMaterial>());
    auto* named = Make<PGeometry::PMaterialSet>(m_cluster);
    // The name is what makes cloning share this set instead of copying it.
    PAssetReference nameSet("SpawnerTest/SharedSet", named, GetTypeDescriptor<PGeometry::PMaterialSet>());
    PGeometry::PMesh mesh;
    for (PGeometry::PMaterialSet* shared : {named, &mesh.m_defaultMaterials}) {
        ASSERT_EQ(shared->m_materials.resize(1), PE_NOERR);
        shared->m_materials[0] = a;
    }
    PRendering::PMeshInstance* sources[2];
    for (int i = 0; i < 2; ++i) {
        PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstance>(), 0);
        sources[i] = ::new (list->slot(0)) PRendering::PMeshInstance(&mesh);
        sources[i]->m_localToWorldMatrix = m_root->m_worldMatrix;
    }
    // Only the first mesh instance gets the named set. The second is left as constructed and
    // covers the case of the mesh's own materials.
    sources[0]->m_materialSet = named;
    // The mesh's own set is a member of a local object outside the cluster, so it is not part of
    // this count.
    const int sets = SpawnerLive<PGeometry::PMaterialSet>(m_cluster);
    PSpawner::RegisterMaterialForInstantiation(a);
    PEntity* root = PSpawner::InstantiateHierarchy("spawner shared", "crate");
    // Unregistered before the first assertion that could leave the test, so a failure below does
    // not carry the registration into other tests.
    PSpawner::UnregisterAllMaterials();
    ASSERT_NE(root, nullptr);
    PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(root);
    ASSERT_EQ(clones->m_meshInstanceRecords.getCount(), 2u);
    // Two mesh instances with different sets use the material, yet the instance makes a single
    // copy, which both of their new sets hold.
    ASSERT_EQ(clones->m_instantiatedMaterials.getCount(), 1u);
    for (int i = 0; i < 2; ++i) {
        PGeometry::PMaterialSet* got = clones->m_meshInstanceRecords[uint32_t(i)].m_clone->m_materialSet;
        EXPECT_NE(got, named);
        EXPECT_NE(got, &mesh.m_defaultMaterials);
        EXPECT_EQ(got->getMaterial(0), clones->m_instantiatedMaterials[0]);
    }
    EXPECT_EQ(named->getMaterial(0), a);
    EXPECT_EQ(mesh.m_defaultMaterials.getMaterial(0), a);
    PSpawner::DeleteInstance("spawner shared", root);
    // The sets made for the instance go with it, while the named set stays, so the count is the
    // same as before.
    EXPECT_EQ(SpawnerLive<PGeometry::PMaterialSet>(m_cluster), sets);
}

TEST_F(Spawner, TheFourDeletionsAndClear) {
    PSpawner::SetWorkingCluster(&m_cluster);
    const std::string set = SpawnerFreshSet(m_state, "spawner deletions");
    const std::string second = set + " second";
    PEntity* roots[3];
    for (PEntity*& root : roots) root = PSpawner::InstantiateHierarchy(set.c_str(), "crate");
    PEntity* elsewhere = PSpawner::InstantiateHierarchy(second.c_str(), "crate");
    ASSERT_TRUE(roots[0] && roots[1] && roots[2] && elsewhere);
    // Only from the set: the last instance moves into the gap, the objects stay.
    PSpawner::DeleteInstanceReferences(set.c_str(), roots[0]);
    // The set goes from roots 0, 1, 2 to roots 2, 1. After a deletion the index no longer follows
    // the order of creation, and an index kept from earlier may name another instance.
    ASSERT_EQ(PSpawner::GetInstancesCount(set.c_str()), 2u);
    EXPECT_EQ(PSpawner::GetInstance(set.c_str(), 0), roots[2]);
    EXPECT_EQ(PSpawner::GetInstance(set.c_str(), 1), roots[1]);
    EXPECT_NE(PSpawner::FindCloneSet(roots[0]), nullptr);
    // Only the objects: the released root is no longer listed anywhere.
    PSpawner::DeleteInstanceMemory(roots[0]);
    // Unlike roots[0], this one is still listed. Releasing its objects must also remove it from
    // the set, which brings the count from 2 to 1.
    PSpawner::DeleteInstanceMemory(roots[1]);
    EXPECT_EQ(PSpawner::FindCloneSet(roots[0]), nullptr);
    EXPECT_EQ(PSpawner::FindCloneSet(roots[1]), nullptr);
    ASSERT_EQ(PSpawner::GetInstancesCount(set.c_str()), 1u);
    EXPECT_EQ(PSpawner::GetInstance(set.c_str(), 0), roots[2]);
    // Nil and unknown entities change nothing.
    PSpawner::DeleteInstance(set.c_str(), nullptr);
    // The source entity was not made by the spawner and has no clone set, so it must be neither
    // released nor counted.
    PSpawner::DeleteInstanceMemory(m_entity);
    EXPECT_EQ(PSpawner::GetInstancesCount(set.c_str()), 1u);
    PSpawner::DeleteAllInstances(set.c_str());
    EXPECT_EQ(PSpawner::GetInstancesCount(set.c_str()), 0u);
    EXPECT_EQ(PSpawner::FindCloneSet(roots[2]), nullptr);
    // DeleteAllInstances is limited to the named set; the instance filed under the second name
    // survives until Clear.
    EXPECT_EQ(PSpawner::GetInstancesCount(second.c_str()), 1u);
    EXPECT_EQ(eval("Zodiv.PSpawner.Clear(); return Zodiv.PSpawner.GetInstancesCount(set .. ' second')"), "0");
    EXPECT_EQ(PSpawner::FindCloneSet(elsewhere), nullptr);
    // Only the source hierarchy's entities are left.
    EXPECT_EQ(SpawnerLive<PEntity>(m_cluster), 2);
}

// Named materials A and B (shared by cloning) in an unnamed set of the root's
// mesh instance: A, B, A.
TEST_F(Spawner, RegisteredMaterialsAreCopiedOncePerInstance) {
    PSpawner::SetWorkingCluster(&m_cluster);
    PRendering::PEffectVariant variant(nullptr);
    variant.m_tweakableParameterBufferSize =
        uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size + 16);
    PRendering::PMaterial* a = variant.createMaterial(&m_cluster);
    PRendering::PMaterial* b = variant.createMaterial(&m_cluster);
    ASSERT_TRUE(a && b);
    PAssetReference nameA("SpawnerTest/A", a, GetTypeDescriptor<PRendering::PMaterial>());
    PAssetReference nameB("SpawnerTest/B", b, GetTypeDescriptor<PRendering::PMaterial>());
    PGeometry::PMesh mesh;
    PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstance>(), 0);
    auto* source = ::new (list->slot(0)) PRendering::PMeshInstance(&mesh);
    source->m_localToWorldMatrix = m_root->m_worldMatrix;
    // The set itself is unnamed and is copied for each instance, so replacing a material in the
    // copy cannot reach the source set.
    source->m_materialSet = Make<PGeometry::PMaterialSet>(m_cluster);
    ASSERT_EQ(source->m_materialSet->m_materials.resize(3), PE_NOERR);
    source->m_materialSet->m_materials[0] = a;
    source->m_materialSet->m_materials[1] = b;
    source->m_materialSet->m_materials[2] = a;
    setGlobal("a", a);
    static int s_spawnerMaterialRun = 0;
    const std::string set = "spawner materials " + std::to_string(++s_spawnerMaterialRun);
    lua_pushstring(m_state, set.c_str());
    lua_setglobal(m_state, "set");
    // The material is registered twice on purpose: it must still give one copy per instance. The
    // first two instances are made while it is registered, the third after unregistering.
    ASSERT_EQ(eval("local S = Zodiv.PSpawner\n"
                   "S.RegisterMaterialForInstantiation(a); S.RegisterMaterialForInstantiation(a)\n"
                   "S.InstantiateHierarchy(set, 'crate'); S.InstantiateHierarchy(set, 'crate')\n"
                   "S.UnregisterAllMaterials()\n"
                   "return S.InstantiateHierarchy(set, 'crate') ~= nil"),
              "true");
    ASSERT_EQ(PSpawner::GetInstancesCount(set.c_str()), 3u);
    PRendering::PMaterial* copies[2] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        PCloning::PHierarchyCloneSet* clones = PSpawner::FindCloneSet(PSpawner::GetInstance(set.c_str(), i));
        ASSERT_NE(clones, nullptr);
        ASSERT_EQ(clones->m_meshInstanceRecords.getCount(), 1u);
        PGeometry::PMaterialSet* materials = clones->m_meshInstanceRecords[0].m_clone->m_materialSet;
        // Must be checked first, since the slot comparisons below would say nothing about copies
        // if the set were the source's own.
        ASSERT_NE(materials, source->m_materialSet);
        ASSERT_EQ(materials->m_materials.getCount(), 3u);
        EXPECT_EQ(materials->m_materials[1], b);  // not registered: shared
        // Slots 0 and 2 both held A. They must agree in each case, whether they hold the
        // instance's copy or, for the third instance, A itself.
        EXPECT_EQ(materials->m_materials[0], materials->m_materials[2]);
        if (i < 2) {
            // One copy of A, shared by both of the instance's slots.
            ASSERT_EQ(clones->m_instantiatedMaterials.getCount(), 1u);
            copies[i] = clones->m_instantiatedMaterials[0];
            EXPECT_EQ(materials->m_materials[0], copies[i]);
            EXPECT_NE(copies[i], a);
        } else {
            // After unregistering, A is shared again.
            EXPECT_EQ(clones->m_instantiatedMaterials.getCount(), 0u);
            EXPECT_EQ(materials->m_materials[0], a);
        }
    }
    // Copies are shared within an instance but not between instances, so changing a material of
    // one leaves the other as it is.
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(source->m_materialSet->m_materials[0], a);
}

}  // namespace
