// An instances component gathering what depends on an object: a node tree's
// objects (the node once more, the nodes below left out, sprite animation and
// emitter instances left out), a LOD group's mesh instances in level order,
// and rigid bodies and occluder instances listed once per component.
#include <utility>
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "Sprite/ZodivTextureAtlas.h"

namespace {

using namespace Zodiv;
using PRendering::PLight;
using PRendering::PMeshInstance;
using PScene::PNode;
using cloningtest::Make;
using cloningtest::MakeNode;
using POccluderGeometry::POccluderGeometryInstance;
using PPhysics::PPhysicsRigidBody;

using DependentsEntries = std::vector<std::pair<PBase*, PClassDescriptor*>>;

// Flattens the component into pairs of address and class, in listing order, so that one comparison
// checks count, order, duplicates and class together.
DependentsEntries DependentsOf(const PInstancesComponent& component) {
    DependentsEntries entries;
    for (const PTypedObject& typed : component.m_instances)
        entries.emplace_back(static_cast<PBase*>(typed.m_object), typed.m_classDescriptor);
    return entries;
}

// Casts to PBase so that the address compares equal to the one DependentsOf yields. The class
// comes from the static type T, so a pointer to a base class would give the base's descriptor.
template <class T>
std::pair<PBase*, PClassDescriptor*> DependentsEntry(T* object) {
    return {static_cast<PBase*>(object), GetTypeDescriptor<T>()};
}

// Pairs the object with its class explicitly, as the component's calls take them together.
PTypedObject DependentsTypedOf(PBase* object, PClassDescriptor* objectClass) {
    PTypedObject typed;
    typed.m_object = object;
    typed.m_classDescriptor = objectClass;
    return typed;
}

// Counts the objects the cluster iterator reaches for T. Taken before and after a call, it shows
// whether the call created anything in the cluster.
template <class T>
int DependentsCount(const PCluster& cluster) {
    int count = 0;
    for (auto it = PClusterObjectIterator::Of<T>(&cluster); it.isValid(); it.advance()) ++count;
    return count;
}

// Holds one cluster, one mesh and one occluder geometry for all helpers. The helpers place an
// object by setting a matrix pointer, which is the link that dependents are found by; passing null
// leaves the object unplaced.
class InstanceDependents : public cloningtest::CloningTest {
protected:
    PMeshInstance* instance(PWorldMatrix* matrix) {
        PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
        auto* made = ::new (list->slot(0)) PMeshInstance(&m_mesh);
        made->m_localToWorldMatrix = matrix;
        return made;
    }
    PPhysicsRigidBody* body(PWorldMatrix* matrix) {
        auto* made = Make<PPhysicsRigidBody>(m_cluster);
        // A rigid body names the matrix it follows in m_targetWorldMatrix, not in
        // m_localToWorldMatrix as the other placed objects here do.
        made->m_targetWorldMatrix = matrix;
        return made;
    }
    POccluderGeometryInstance* occluder(PWorldMatrix* matrix) {
        // Allocated on first use and then shared by every occluder the test makes; it belongs to
        // the cluster, so nothing here frees it.
        if (!m_geometry) m_geometry = POccluderGeometry::AllocateOccluder(&m_cluster, 1, 3, 3);
        PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<POccluderGeometryInstance>(), 0);
        auto* made = ::new (list->slot(0)) POccluderGeometryInstance(m_geometry);
        made->m_localToWorldMatrix = matrix;
        return made;
    }
    // Levels listed by index into the instances; -1 a null slot.
    PLOD::PLODGroup* group(const std::vector<PMeshInstance*>& instances, const std::vector<std::vector<int>>& levels) {
        // One level for each inner list, even an empty one, so level indices match those of the
        // table given.
        PLOD::PLODGroup* made = PLOD::CreateLODGroup(&m_cluster, uint32_t(levels.size()));
        for (uint32_t l = 0; l < levels.size(); ++l) {
            for (int i : levels[l]) {
                PMeshInstance* entry = i < 0 ? nullptr : instances[size_t(i)];
                // An instance listed in several levels keeps the last one written. With levels
                // {{0}, {1, 0}}, instance 0 ends up pointing to level 1 although level 0 lists it
                // too.
                if (entry) entry->m_lodLevel = &made->m_levels[l];
                // A null entry is appended like any other, so it takes up a slot, and the first
                // slot of a level can be null.
                EXPECT_EQ(made->m_levels[l].m_meshInstances.append(entry), PE_NOERR);
            }
        }
        return made;
    }

    PCluster m_cluster;
    PGeometry::PMesh m_mesh;
    // Null until the first call of occluder().
    POccluderGeometry::POccluderGeometryObject* m_geometry = nullptr;
};

// Builds a tree with objects on three of its nodes and compares the whole listing, so that a
// missing, extra or misplaced entry fails the test.
TEST_F(InstanceDependents, ANodeTreeListsTheNodeAgainAndItsObjectsByClass) {
    PNode* root = MakeNode(m_cluster, "root", nullptr);
    PNode* arm = MakeNode(m_cluster, "arm", root);
    // Has no matrix of its own, so nothing can be placed on it; the walk still has to pass through
    // it to reach tip and the two objects there.
    PNode* bare = MakeNode(m_cluster, "bare", root, false);
    PNode* tip = MakeNode(m_cluster, "tip", bare);
    PWorldMatrix* r = root->m_worldMatrix;
    PWorldMatrix* a = arm->m_worldMatrix;
    PMeshInstance* torso = instance(r);
    PPhysicsRigidBody* torsoBody = body(r);
    POccluderGeometryInstance* torsoOccluder = occluder(r);
    auto* light = Make<PLight>(m_cluster);
    light->m_localToWorldMatrix = r;
    auto* camera = Make<PCameraPerspective>(m_cluster);
    camera->m_localToWorldMatrix = a;
    auto* locator = Make<PGameplay::PLocator>(m_cluster);
    auto* trigger = Make<PGameplay::PTrigger>(m_cluster);
    locator->m_localToWorldMatrix = trigger->m_localToWorldMatrix = tip->m_worldMatrix;
    std::vector<PMeshInstance*> levels = {instance(a), instance(a)};
    // Instance 0 is in both levels and has to be listed for each slot: level 0 gives 0, level 1
    // gives 1 and then 0.
    PLOD::PLODGroup* lod = group(levels, {{0}, {1, 0}});
    PPhysicsRigidBody* armBody = body(a);
    // Gathered under the root and the arm, but never listed.
    auto* sprite = Make<PSprite::PSpriteAnimationInfoInstance>(m_cluster);
    sprite->m_localToWorldMatrix = r;
    PParticle::PEmitter emitter;
    emitter.m_mesh = &m_mesh;
    PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PParticle::PEmitterInstance>(), 0);
    auto* emitted = ::new (list->slot(0)) PParticle::PEmitterInstance(&emitter);
    // An emitter instance is placed through the mesh instance it contains, so the matrix is set on
    // that member.
    emitted->m_meshInstance.m_localToWorldMatrix = a;
    // Placed elsewhere: not listed.
    PNode* other = MakeNode(m_cluster, "other", nullptr);
    Make<PLight>(m_cluster)->m_localToWorldMatrix = other->m_worldMatrix;
    body(other->m_worldMatrix);

    PInstancesComponent component;
    // The caller adds the object itself first. The call after it adds the root once more, which is
    // why the expected listing starts with the root twice.
    ASSERT_EQ(component.addInstance(DependentsTypedOf(root, GetTypeDescriptor<PNode>())), PE_NOERR);
    ASSERT_EQ(component.addDependents(&m_cluster, root, GetTypeDescriptor<PNode>()), PE_NOERR);
    // Each mesh instance or LOD group is followed by what shares its matrix: torso, then its body
    // and occluder; the group, then its instances in slot order and the body on the arm. Light,
    // camera, locator and trigger come after these, grouped by class rather than by node. The
    // nodes arm, bare and tip do not appear.
    const DependentsEntries expected = {
        DependentsEntry(root),          DependentsEntry(root),      DependentsEntry(torso),
        DependentsEntry(torsoBody),     DependentsEntry(torsoOccluder), DependentsEntry(lod),
        DependentsEntry(levels[0]),     DependentsEntry(levels[1]), DependentsEntry(levels[0]),
        DependentsEntry(armBody),       DependentsEntry(light),     DependentsEntry(camera),
        DependentsEntry(locator),       DependentsEntry(trigger),
    };
    EXPECT_EQ(DependentsOf(component), expected);
}

// Two instances on one matrix have the same bodies and occluder as dependents, so the second call
// finds all of them listed already and adds nothing.
TEST_F(InstanceDependents, BodiesAndOccludersOfAMatrixAreListedOnceAcrossCalls) {
    PNode* node = MakeNode(m_cluster, "node", nullptr);
    PWorldMatrix* w = node->m_worldMatrix;
    PMeshInstance* first = instance(w);
    PMeshInstance* second = instance(w);
    PPhysicsRigidBody* bodies[2] = {body(w), body(w)};
    POccluderGeometryInstance* occluderOfW = occluder(w);
    body(MakeNode(m_cluster, "other", nullptr)->m_worldMatrix);
    PMeshInstance* unplaced = instance(nullptr);
    body(nullptr);  // a body following no matrix never matches an unplaced instance

    PInstancesComponent component;
    // One component serves all three rounds, because the check for duplicates is made against what
    // that component already holds.
    for (PMeshInstance* added : {first, second, unplaced}) {
        ASSERT_EQ(component.addInstance(DependentsTypedOf(added, GetTypeDescriptor<PMeshInstance>())), PE_NOERR);
        ASSERT_EQ(component.addDependents(&m_cluster, added, GetTypeDescriptor<PMeshInstance>()), PE_NOERR);
    }
    // The first instance brings both bodies and the occluder; the second and the unplaced one
    // bring nothing. The body on the other node's matrix is left out.
    const DependentsEntries expected = {
        DependentsEntry(first),  DependentsEntry(bodies[0]), DependentsEntry(bodies[1]),
        DependentsEntry(occluderOfW), DependentsEntry(second), DependentsEntry(unplaced),
    };
    EXPECT_EQ(DependentsOf(component), expected);
    // Listed already by the component's own caller: not added again.
    PInstancesComponent other;
    ASSERT_EQ(other.addInstance(DependentsTypedOf(bodies[1], GetTypeDescriptor<PPhysicsRigidBody>())), PE_NOERR);
    ASSERT_EQ(other.addBodiesAndOccluders(&m_cluster, w), PE_NOERR);
    // The body added beforehand keeps its place at the front, so the order is bodies[1],
    // bodies[0], occluder: existing entries are neither moved nor repeated.
    const DependentsEntries once = {DependentsEntry(bodies[1]), DependentsEntry(bodies[0]),
                                    DependentsEntry(occluderOfW)};
    EXPECT_EQ(DependentsOf(other), once);
}

// Each case lists the instances slot by slot, repeats included, and then checks whether a body on
// the group's matrix follows them.
TEST_F(InstanceDependents, ALODGroupListsItsInstancesInLevelOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> levels;
        std::vector<int> listed;  // indices into the instances, in order
        bool bodyListed;          // the first slot's matrix gives the body
    };
    // The group's matrix is read from its very first slot. In the third case that slot is null, so
    // no body is listed even though both instances lie on the matrix the body follows.
    const Case cases[] = {
        {"one level", {{0, 1}}, {0, 1}, true},
        {"an instance in two levels twice", {{1}, {0, 1}}, {1, 0, 1}, true},
        {"a null slot skipped, no matrix from it", {{-1, 0}, {1}}, {0, 1}, false},
        {"no instances", {{}, {}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PCluster& cluster = m_cluster;
        // Every case gets a fresh node and matrix. Bodies of earlier cases stay in the shared
        // cluster but follow other matrices, so they cannot match here.
        PNode* node = MakeNode(cluster, "lod", nullptr);
        std::vector<PMeshInstance*> instances = {instance(node->m_worldMatrix), instance(node->m_worldMatrix)};
        PPhysicsRigidBody* follower = body(node->m_worldMatrix);
        PLOD::PLODGroup* lod = group(instances, c.levels);
        PInstancesComponent component;
        ASSERT_EQ(component.addDependents(&cluster, lod, GetTypeDescriptor<PLOD::PLODGroup>()), PE_NOERR);
        // For the second case this gives instances 1, 0, 1 and then the body: dependents found by
        // matrix come after all the levels.
        DependentsEntries expected;
        for (int i : c.listed) expected.push_back(DependentsEntry(instances[size_t(i)]));
        if (c.bodyListed) expected.push_back(DependentsEntry(follower));
        EXPECT_EQ(DependentsOf(component), expected);
    }
}

TEST_F(InstanceDependents, OtherClassesAddNothing) {
    PNode* node = MakeNode(m_cluster, "node", nullptr);
    auto* light = Make<PLight>(m_cluster);
    light->m_localToWorldMatrix = node->m_worldMatrix;
    // A body on the light's own matrix would be listed if the lookup went by matrix alone; the
    // class given is what decides, and PLight has no dependents.
    body(node->m_worldMatrix);
    PInstancesComponent component;
    EXPECT_EQ(component.addDependents(&m_cluster, light, GetTypeDescriptor<PLight>()), PE_NOERR);
    // A null class is accepted as well: it reports success and adds nothing.
    EXPECT_EQ(component.addDependents(&m_cluster, light, nullptr), PE_NOERR);
    EXPECT_EQ(component.getInstanceCount(), 0u);
}

// Contrasts gathering with cloning: the same records are filled, but each m_clone points to the
// existing object, and the cluster gains nothing.
TEST_F(InstanceDependents, GatheringFillsOnlyTheRecordsWithTheObjectsThemselves) {
    PNode* root = MakeNode(m_cluster, "root", nullptr);
    PNode* child = MakeNode(m_cluster, "child", root);
    PMeshInstance* placed = instance(child->m_worldMatrix);
    auto* light = Make<PLight>(m_cluster);
    light->m_localToWorldMatrix = root->m_worldMatrix;
    auto* sprite = Make<PSprite::PSpriteAnimationInfoInstance>(m_cluster);
    sprite->m_localToWorldMatrix = child->m_worldMatrix;
    // Taken after the last object is made, so any difference at the end comes from the gather
    // call.
    const int nodes = DependentsCount<PNode>(m_cluster), matrices = DependentsCount<PWorldMatrix>(m_cluster);
    PCloning::PHierarchyCloneSet set;
    ASSERT_EQ(PCloning::GatherHierarchyObjects(root, &m_cluster, &set), PE_NOERR);
    ASSERT_EQ(set.m_meshInstanceRecords.getCount(), 1u);
    EXPECT_EQ(set.m_meshInstanceRecords[0].m_clone, placed);
    // No clone exists to be placed, so the record has no destination matrix.
    EXPECT_EQ(set.m_meshInstanceRecords[0].m_cloneWorldMatrix, nullptr);
    ASSERT_EQ(set.m_lightRecords.getCount(), 1u);
    EXPECT_EQ(set.m_lightRecords[0].m_clone, light);
    // The gather does record sprite animation instances, although an instances component leaves
    // them out of its listing.
    ASSERT_EQ(set.m_spriteAnimationInstanceRecords.getCount(), 1u);
    EXPECT_EQ(set.m_spriteAnimationInstanceRecords[0].m_clone, sprite);
    // Nothing cloned: no nodes, no source lists, nothing new in the cluster.
    EXPECT_EQ(set.m_clonedNodes.getCount() + set.m_sourceNodes.getCount() + set.m_sourceMeshInstances.getCount() +
                  set.m_sourceLights.getCount() + set.m_sourceObjects.getCount(),
              0u);
    EXPECT_EQ(DependentsCount<PNode>(m_cluster), nodes);
    EXPECT_EQ(DependentsCount<PWorldMatrix>(m_cluster), matrices);
}

}  // namespace
