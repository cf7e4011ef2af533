// The world's class slots, counts and instance walk as clusters come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Scene/ZodivWorld.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivNamespace.h"

namespace worldtest {

using namespace Zodiv;

// Base of the small hierarchy the counts are checked on. PDerivedT sits one level below it, while
// POtherT hangs beside it under PBase, so a count for PNodeT must take in the derived objects and
// leave the others out.
struct PNodeT : PBase {
    ZODIV_CLASS(PNodeT);
    uint64_t m_id = 0;
};
struct PDerivedT : PNodeT {
    ZODIV_CLASS(PDerivedT);
    uint32_t m_extra = 0;
};
struct POtherT : PBase {
    ZODIV_CLASS(POtherT);
    uint64_t m_value = 0;
};

// The registered members are what scripts later read by name, such as n.m_id and m_extra.
ZODIV_CONCRETE_CLASS(PNodeT, PBase) { ZODIV_MEMBER(m_id); }
ZODIV_CONCRETE_CLASS(PDerivedT, PNodeT) { ZODIV_MEMBER(m_extra); }
ZODIV_CONCRETE_CLASS(POtherT, PBase) { ZODIV_MEMBER(m_value); }

PClassDescriptor* Node() { return GetTypeDescriptor<PNodeT>(); }
PClassDescriptor* Derived() { return GetTypeDescriptor<PDerivedT>(); }
PClassDescriptor* Other() { return GetTypeDescriptor<POtherT>(); }

class World : public ::testing::Test {
protected:
    // Runs once for the whole suite, because class registration and numbering are process-wide,
    // while each test gets its own m_world.
    static void SetUpTestSuite() {
        // Engine start-up as far as the world needs it: classes listed, then numbered.
        RegisterBasicTypes();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        for (PClassDescriptor* c : {GetTypeDescriptor<PWorld>(), Node(), Derived(), Other()}) c->registerMembers();
        PNamespace::GetGlobalNamespace()->initialise();
        // Numbering has to come before any world is initialized, since the slot table is sized and
        // ordered by the class ids. A class completed after this point keeps the id -1 and gets no
        // slot.
        ASSERT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
    }
    // A failed assertion here makes gtest skip the test body, so the tests can rely on an
    // initialized table. Clusters local to a test are destroyed before TearDown terminates the
    // world.
    void SetUp() override { ASSERT_EQ(m_world.initialize(), PE_NOERR); }
    void TearDown() override { EXPECT_EQ(m_world.terminate(), PE_NOERR); }

    // Every object the cursor hands out, run by run.
    std::vector<void*> Walk(PClassDescriptor* c) {
        std::vector<void*> seen;
        // The cursor stands on a live object, and run() tells how many live objects follow one
        // another in memory from there, itself included. Advancing by the whole run brings it to
        // the next stretch or the next list.
        for (PWorldInstanceCursor cursor(m_world, c); !cursor.atEnd();) {
            const uint32_t run = cursor.run();
            // The loop moves on by run alone, so it makes progress only with a run of at least
            // one.
            EXPECT_GT(run, 0u);
            uint8_t* first = static_cast<uint8_t*>(cursor.object());
            // The step is the object size of the list's own class, not of c: a walk of PNodeT also
            // meets lists of PDerivedT, whose objects may be larger. The list is read before
            // advance(), which can move the cursor on to another one.
            for (uint32_t i = 0; i < run; ++i) seen.push_back(first + i * cursor.list()->m_classDescriptor->m_size);
            cursor.advance(run);
        }
        return seen;
    }

    PWorld m_world;
};

TEST_F(World, SlotTableFollowsTheClassNumbering) {
    EXPECT_EQ(m_world.getSlotCount(), PClassDescriptor::GetClassCount() + 1);
    // Pre-order numbering puts the subclasses of a class directly behind it with greater depths,
    // so a subtree is a contiguous range that ends at the first slot no deeper than its root. The
    // extra last slot, at -1, is shallower than any class and so ends even the last subtree.
    EXPECT_EQ(m_world.m_slots[m_world.getSlotCount() - 1].m_depth, -1);
    EXPECT_EQ(Derived()->m_classId, Node()->m_classId + 1);  // pre-order
    EXPECT_EQ(m_world.getClassSlot(Node())->m_depth, 1);
    EXPECT_EQ(m_world.getClassSlot(Derived())->m_depth, 2);
    // Every slot in one ring, in index order.
    PWorldLink* l = &m_world.m_slots[0];
    // With no cluster added the ring holds nothing but the slots, so each next link must lead
    // straight to the following index, and the last one back to slot 0.
    for (uint32_t i = 1; i < m_world.getSlotCount(); ++i) {
        l = static_cast<PWorldLink*>(l->m_next);
        EXPECT_EQ(l, &m_world.m_slots[i]);
    }
    EXPECT_EQ(l->m_next, &m_world.m_slots[0]);
}

TEST_F(World, EmptyWorldCountsNothing) {
    EXPECT_EQ(m_world.getInstanceCount(Node()), 0u);
    EXPECT_EQ(m_world.getInstanceCount("PNodeT"), 0u);
    // The cast picks the overload that takes a name; a bare nullptr would fit the class descriptor
    // overload just as well and not compile.
    EXPECT_EQ(m_world.getInstanceCount(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(m_world.getInstanceCount("NoSuchClass"), 0u);
    EXPECT_TRUE(Walk(Node()).empty());
}

TEST_F(World, CountsAndWalksCoverDerivedClasses) {
    PCluster cluster;
    PNodeT* nodes = static_cast<PNodeT*>(cluster.createInstances(3, Node(), 0));
    PDerivedT* derived = static_cast<PDerivedT*>(cluster.createInstances(2, Derived(), 0));
    cluster.createInstances(1, Other(), 0);
    m_world.addCluster(&cluster);
    EXPECT_EQ(cluster.getWorld(), &m_world);
    // 3 PNodeT and 2 PDerivedT make 5; PBase below also takes in the single POtherT and gives 6.
    EXPECT_EQ(m_world.getInstanceCount(Node()), 5u);
    EXPECT_EQ(m_world.getInstanceCount(Derived()), 2u);
    EXPECT_EQ(m_world.getInstanceCount(GetTypeDescriptor<PBase>()), 6u);
    // Counts lists, not objects: one list of PNodeT and one of PDerivedT.
    EXPECT_EQ(m_world.getClassSlot(Node())->m_listCount, 2u);
    EXPECT_EQ(Walk(Node()).size(), 5u);
    EXPECT_EQ(Walk(Derived()), (std::vector<void*>{&derived[0], &derived[1]}));

    // A released object stays counted by slot, but the walk skips it.
    ASSERT_EQ(cluster.releaseObject(&nodes[1]), PE_NOERR);
    EXPECT_EQ(m_world.getInstanceCount(Node()), 5u);
    const std::vector<void*> seen = Walk(Node());
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<void*>(&nodes[1])), 0);

    // Lists created and destroyed while in the world are credited and withdrawn.
    cluster.createInstances(4, Derived(), 0);
    // 5 slots from before, the released one included, plus 4 new ones.
    EXPECT_EQ(m_world.getInstanceCount(Node()), 9u);
    cluster.deleteInstancesOfType(Derived());
    // Both PDerivedT lists go, 2 + 4 slots, which leaves 9 - 6 = 3. The released PNodeT is still
    // among these three.
    EXPECT_EQ(m_world.getInstanceCount(Node()), 3u);
    EXPECT_EQ(m_world.getInstanceCount(Derived()), 0u);
    m_world.removeCluster(&cluster);
    EXPECT_EQ(m_world.getInstanceCount(GetTypeDescriptor<PBase>()), 0u);
    EXPECT_EQ(cluster.getWorld(), nullptr);
}

// Advancing by any stride lands on the same objects as stepping one at a
// time, across freed slots and from one list to the next.
TEST_F(World, AdvancingByAStrideSkipsFreedSlotsAndCrossesLists) {
    PCluster cluster;
    PNodeT* nodes = static_cast<PNodeT*>(cluster.createInstances(9, Node(), 0));
    cluster.createInstances(3, Derived(), 0);
    m_world.addCluster(&cluster);
    // Frees the first slot, a neighbouring pair and the last slot. Slots 1-2 and 5-7 stay live, so
    // with the 3 derived objects the walk sees runs of 2, 3 and 3, which is 8 in all.
    for (uint32_t freed : {0u, 3u, 4u, 8u}) ASSERT_EQ(cluster.releaseObject(&nodes[freed]), PE_NOERR);
    const std::vector<void*> all = Walk(Node());
    ASSERT_EQ(all.size(), 8u);
    // The strides end inside a run, on its edge and beyond it. From the first object, 2 lands on
    // slot 5, 5 on the first derived object, 7 on the last one, and 20 passes the end, so just the
    // first object is collected.
    for (uint32_t stride : {1u, 2u, 3u, 5u, 7u, 20u}) {
        std::vector<void*> landed;
        PWorldInstanceCursor cursor(m_world, Node());
        for (; !cursor.atEnd(); cursor.advance(stride)) landed.push_back(cursor.object());
        std::vector<void*> expected;
        for (size_t i = 0; i < all.size(); i += stride) expected.push_back(all[i]);
        EXPECT_EQ(landed, expected) << "stride " << stride;
    }
    m_world.removeCluster(&cluster);
}

TEST_F(World, ClustersMoveBetweenWorldsAndLeaveWhenDestroyed) {
    PWorld second;
    ASSERT_EQ(second.initialize(), PE_NOERR);
    // Held by pointer so that the test can destroy the cluster while it is still in a world.
    auto cluster = std::make_unique<PCluster>();
    cluster->createInstances(2, Node(), 0);
    PCluster other;
    other.createInstances(1, Node(), 0);
    m_world.addCluster(cluster.get());
    m_world.addCluster(&other);
    EXPECT_EQ(m_world.firstCluster(), &other);  // the newest first
    EXPECT_EQ(m_world.getInstanceCount(Node()), 3u);

    // Re-adding moves it to the front with the same counts.
    m_world.addCluster(cluster.get());
    EXPECT_EQ(m_world.firstCluster(), cluster.get());
    EXPECT_EQ(m_world.nextCluster(cluster.get()), &other);
    // Still 3 and not 5: the cluster's two objects must not be credited a second time.
    EXPECT_EQ(m_world.getInstanceCount(Node()), 3u);

    // Adding to another world takes the cluster out of its present one without a removeCluster
    // call: 3 - 2 = 1 stays behind.
    second.addCluster(cluster.get());
    EXPECT_EQ(m_world.getInstanceCount(Node()), 1u);
    EXPECT_EQ(second.getInstanceCount(Node()), 2u);
    m_world.removeCluster(cluster.get());  // not in this world: nothing
    EXPECT_EQ(second.getInstanceCount(Node()), 2u);
    second.removeCluster(cluster.get());
    // The second removal must change nothing. The counts are unsigned, so withdrawing twice would
    // wrap around instead of reaching 0.
    second.removeCluster(cluster.get());
    EXPECT_EQ(second.getInstanceCount(Node()), 0u);

    second.addCluster(cluster.get());
    cluster.reset();  // leaves its world
    EXPECT_EQ(second.getInstanceCount(Node()), 0u);
    EXPECT_EQ(second.firstCluster(), nullptr);
    m_world.removeCluster(&other);
}

TEST_F(World, ClustersOutliveAWorldAndATerminatedTable) {
    PCluster cluster;
    cluster.createInstances(2, Node(), 0);
    PCluster other;
    other.createInstances(1, Derived(), 0);
    {
        // Declared in an inner scope, after the clusters, so that the world is destroyed first
        // while both are still in it.
        PWorld gone;
        ASSERT_EQ(gone.initialize(), PE_NOERR);
        gone.addCluster(&cluster);
        gone.addCluster(&other);
    }
    // Nothing of the destroyed world is reached again.
    EXPECT_EQ(cluster.getWorld(), nullptr);
    // The cluster and each of its instance lists have links of their own into a world, and both
    // kinds must be undone.
    EXPECT_FALSE(cluster.m_worldLink.isLinked());
    EXPECT_FALSE(cluster.firstInstanceList()->m_worldLink.isLinked());
    m_world.addCluster(&cluster);
    m_world.addCluster(&other);
    EXPECT_EQ(m_world.getInstanceCount(Node()), 3u);
    EXPECT_EQ(Walk(Node()).size(), 3u);

    // A terminated table lets the lists go; the clusters can still move on.
    PWorld second;
    ASSERT_EQ(second.initialize(), PE_NOERR);
    second.addCluster(&other);
    ASSERT_EQ(second.terminate(), PE_NOERR);
    EXPECT_FALSE(other.firstInstanceList()->m_worldLink.isLinked());
    m_world.addCluster(&other);
    EXPECT_EQ(m_world.getInstanceCount(Derived()), 1u);
    // Moving on also took the cluster off the list of the world whose table was already
    // terminated.
    EXPECT_EQ(second.firstCluster(), nullptr);
    m_world.removeCluster(&cluster);
    m_world.removeCluster(&other);
}

TEST_F(World, ScriptsCountByClassName) {
    PCluster cluster;
    cluster.createInstances(2, Derived(), 0);
    m_world.addCluster(&cluster);
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, static_cast<PBase*>(&m_world), GetTypeDescriptor<PWorld>());
    lua_setglobal(state, "world");
    // luaL_dostring keeps all results of the chunk, so the four counts lie at stack indices 1 to
    // 4.
    ASSERT_EQ(luaL_dostring(state, "return world:getInstanceCount('PNodeT'), world:getInstanceCount('PDerivedT'),"
                                   " world:getInstanceCount('NoSuchClass'), world:getInstanceCount(nil)"),
              LUA_OK)
        << lua_tostring(state, -1);
    ASSERT_EQ(lua_gettop(state), 4);
    // Both objects are PDerivedT and thus count as PNodeT too, which gives 2 twice; the unknown
    // name and nil give 0 rather than a script error.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(lua_tonumber(state, i), i <= 2 ? 2.0 : 0.0) << i;
    PScripting::DestroyScriptContext(state);
    // Engine code reaches it too.
    PType* const name[] = {reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<char>()) | 1),
                           nullptr};
    // The list above describes one argument, a pointer to char: the low bit set in the type's
    // address marks the pointer, and null ends the list.
    PCallResult result = {name, 0};
    ASSERT_TRUE(PScripting::CallMethodWithArguments(static_cast<PBase*>(&m_world), GetTypeDescriptor<PWorld>(),
                                                    "getInstanceCount", GetTypeDescriptor<uint32_t>(), &result,
                                                    "PNodeT"));
    EXPECT_EQ(static_cast<uint32_t>(result.m_value), 2u);
    m_world.removeCluster(&cluster);
}

TEST_F(World, ClassesBuiltAtLoadTimeAreCountedByWalkingTheirBase) {
    PCluster cluster;
    auto* dynamic = new PClassDescriptorDynamic(&cluster, "PGrownNode", Node());
    dynamic->completeRegistration();
    ASSERT_NE(CreateDynamicDataMember(dynamic, "m_weight", GetTypeDescriptor<float>(), 0, nullptr), nullptr);
    // The class was completed after AssignClassIds ran, so it has no number and below no slot
    // either.
    EXPECT_EQ(dynamic->m_classId, -1);
    m_world.addCluster(&cluster);
    void* grown = cluster.createInstances(3, dynamic, 0);
    ASSERT_NE(grown, nullptr);
    cluster.createInstances(1, Node(), 0);
    EXPECT_EQ(m_world.getClassSlot(dynamic), nullptr);
    // Without a slot of its own the class is counted through the instance lists under its base,
    // where PNodeT's slot holds 3 + 1 = 4.
    EXPECT_EQ(m_world.getInstanceCount(dynamic), 3u);
    EXPECT_EQ(m_world.getInstanceCount(Node()), 4u);  // credited to the indexed base
    ASSERT_EQ(cluster.releaseObject(grown), PE_NOERR);
    // Differs from a class with a slot, whose count keeps released objects.
    EXPECT_EQ(m_world.getInstanceCount(dynamic), 2u);  // live objects only
    EXPECT_EQ(Walk(Node()).size(), 3u);
    m_world.removeCluster(&cluster);
}

// Indexing the world with a class name gives its live objects: none is the
// member-access error, one the object itself, several a table.
TEST_F(World, ScriptsIndexTheWorldByClassName) {
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, static_cast<PBase*>(&m_world), GetTypeDescriptor<PWorld>());
    lua_setglobal(state, "world");
    // A class without objects raises an error instead of giving nil or an empty table.
    EXPECT_NE(luaL_dostring(state, "return world.PNodeT"), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(state, -1)).find("Cannot access member"), std::string::npos);
    lua_settop(state, 0);

    PCluster cluster;
    // Gives the objects consecutive ids in slot order, so the scripts' results show which slots
    // they met. It has to run before an object is released, as it writes to every slot of the
    // list.
    auto numbered = [](PInstanceList* list, uint64_t first) {
        for (uint32_t i = 0; i < list->m_count; ++i)
            static_cast<PNodeT*>(static_cast<PBase*>(list->objectAtIndex(i)))->m_id = first + i;
    };
    cluster.createInstances(1, Node(), 0);
    numbered(cluster.firstInstanceList(), 1);
    void* derived = cluster.createInstances(3, Derived(), 0);
    // Ids 10, 11 and 12; the release below frees the first of them, so the scripts see 1, 11 and
    // 12.
    numbered(cluster.nextInstanceList(cluster.firstInstanceList()), 10);
    ASSERT_EQ(cluster.releaseObject(derived), PE_NOERR);  // a freed slot is skipped
    m_world.addCluster(&cluster);

    struct Case {
        const char* chunk;
        const char* expected;
    };
    // The table counts from 1 across both lists, so PNodeT[2] is the object with id 11. It must
    // report PDerivedT, its own class, not the one asked for. A known class without objects and an
    // unknown name end in the same error.
    const Case cases[] = {
        {"local all = world.PNodeT; local ids = {}\n"
         "for i, n in ipairs(all) do ids[i] = n.m_id end; return table.concat(ids, ' ')",
         "1 11 12"},
        {"return world.PDerivedT[2].m_extra", "0"},
        {"return Zodiv.GetTypeOf(world.PNodeT[2]) == Zodiv.PDerivedT", "true"},
        {"return world.POtherT", "error"},
        {"return world.NoSuchClass", "error"},
    };
    for (const Case& c : cases) {
        const bool ok = luaL_dostring(state, c.chunk) == LUA_OK;
        // luaL_tolstring turns numbers, booleans and strings alike into text, so one comparison
        // serves all cases.
        const std::string text = ok ? luaL_tolstring(state, -1, nullptr) : "error";
        EXPECT_EQ(text, c.expected) << c.chunk << (ok ? "" : lua_tostring(state, -1));
        lua_settop(state, 0);
    }
    // Releases the object with id 1, the sole PNodeT proper. The two live derived objects remain,
    // so the result is still a table, now of length 2.
    ASSERT_EQ(cluster.releaseObject(cluster.firstInstanceList()->objectAtIndex(0)), PE_NOERR);
    ASSERT_EQ(luaL_dostring(state, "return #world.PNodeT"), LUA_OK);
    EXPECT_EQ(lua_tonumber(state, -1), 2.0);
    PScripting::DestroyScriptContext(state);
    m_world.removeCluster(&cluster);
}

}  // namespace worldtest
