// Both passes together: the result arrays in class order, attach points
// pointed at the clone of their source, a pass without a source cluster, the
// gather pass running out of room for nodes, and a failing cloner ending the
// clone pass.
#include <vector>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using PGeometry::PMesh;
using PRendering::PLight;
using PRendering::PMeshInstance;
using PScene::PNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using cloningtest::Make;
using cloningtest::MakeNode;

PMeshInstance* HierarchyInstance(PCluster& cluster, PMesh* mesh, PWorldMatrix* matrix) {
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    auto* instance = ::new (list->slot(0)) PMeshInstance(mesh);
    instance->m_localToWorldMatrix = matrix;
    return instance;
}

// root (a mesh instance, two lights, a locator) with children arm (a mesh
// instance placed on the root instance's bone 2 by an attach point, a rigid
// body, an occluder) and lod (a LOD group of two levels).
class HierarchyClone : public cloningtest::CloningTest {
protected:
    void SetUp() override {
        m_root = MakeNode(m_cluster, "root", nullptr);
        m_arm = MakeNode(m_cluster, "arm", m_root);
        m_lod = MakeNode(m_cluster, "lod", m_root);
        m_root->m_worldMatrix->setMatrix(Matrix4::translation(Vector3(1, 0, 0)));
        m_arm->m_worldMatrix->setMatrix(Matrix4::translation(Vector3(2, 0, 0)));
        m_body = HierarchyInstance(m_cluster, &m_mesh, m_root->m_worldMatrix);
        m_hand = HierarchyInstance(m_cluster, &m_mesh, m_arm->m_worldMatrix);
        for (int i = 0; i < 2; ++i) m_lights.push_back(Make<PLight>(m_cluster));
        for (PLight* light : m_lights) light->m_localToWorldMatrix = m_root->m_worldMatrix;
        m_locator = Make<PGameplay::PLocator>(m_cluster);
        m_locator->m_localToWorldMatrix = m_root->m_worldMatrix;
        PInstanceList* list =
            m_cluster.allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstanceAttachPoint>(), 0);
        m_attach = ::new (list->slot(0)) PRendering::PMeshInstanceAttachPoint(m_arm->m_worldMatrix, m_body, 2);
        m_rigidBody = Make<PPhysics::PPhysicsRigidBody>(m_cluster);
        m_rigidBody->m_targetWorldMatrix = m_arm->m_worldMatrix;
        m_geometry = POccluderGeometry::AllocateOccluder(&m_cluster, 1, 3, 3);
        list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>(), 0);
        auto* occluder = ::new (list->slot(0)) POccluderGeometry::POccluderGeometryInstance(m_geometry);
        occluder->m_localToWorldMatrix = m_arm->m_worldMatrix;
        m_group = PLOD::CreateLODGroup(&m_cluster, 2);
        for (int i = 0; i < 2; ++i) {
            PMeshInstance* instance = HierarchyInstance(m_cluster, &m_mesh, m_lod->m_worldMatrix);
            instance->m_lodLevel = &m_group->m_levels[i];
            ASSERT_EQ(m_group->m_levels[i].m_meshInstances.append(instance), PE_NOERR);
        }
    }

    PResult cloneAll(PHierarchyCloneSet& set, PCluster* source, PCloneHistoryBase* history = nullptr) {
        PResult result = CloneNodeHierarchy(nullptr, m_root, &m_cluster, &m_cluster, &set, history);
        if (result != PE_NOERR) return result;
        return set.cloneObjects(nullptr, &m_cluster, source, history, nullptr);
    }

    PCluster m_cluster;
    PMesh m_mesh;
    PNode* m_root;
    PNode* m_arm;
    PNode* m_lod;
    PMeshInstance* m_body;
    PMeshInstance* m_hand;
    std::vector<PLight*> m_lights;
    PGameplay::PLocator* m_locator;
    PRendering::PMeshInstanceAttachPoint* m_attach;
    PPhysics::PPhysicsRigidBody* m_rigidBody;
    POccluderGeometry::POccluderGeometryObject* m_geometry;
    PLOD::PLODGroup* m_group;
};

TEST_F(HierarchyClone, ResultArraysListNodesThenEachClassInOrder) {
    PHierarchyCloneSet set;
    ASSERT_EQ(cloneAll(set, &m_cluster), PE_NOERR);
    std::vector<PClassDescriptor*> classes;
    for (const PTypedObject& typed : set.m_sourceObjects) classes.push_back(typed.m_classDescriptor);
    const std::vector<PClassDescriptor*> expected = {
        GetTypeDescriptor<PNode>(),         GetTypeDescriptor<PNode>(),         GetTypeDescriptor<PNode>(),
        GetTypeDescriptor<PLOD::PLODGroup>(), GetTypeDescriptor<PMeshInstance>(), GetTypeDescriptor<PMeshInstance>(),
        GetTypeDescriptor<PLight>(),        GetTypeDescriptor<PLight>(),        GetTypeDescriptor<PGameplay::PLocator>(),
    };
    EXPECT_EQ(classes, expected);
    ASSERT_EQ(set.m_clonedObjects.getCount(), expected.size());
    EXPECT_EQ(set.m_sourceObjects[4].m_object, m_body);
    EXPECT_EQ(set.m_clonedObjects[4], set.m_meshInstanceRecords[0].m_clone);
    // Every object of the root uses the root clone's matrix, with the source values.
    PWorldMatrix* rootMatrix = set.m_clonedNodes[0]->m_worldMatrix;
    EXPECT_EQ(set.m_meshInstanceRecords[0].m_clone->m_localToWorldMatrix, rootMatrix);
    EXPECT_EQ(static_cast<PLight*>(set.m_lightRecords[1].m_clone)->m_localToWorldMatrix, rootMatrix);
    EXPECT_EQ(rootMatrix->getMatrix4().getTranslation()[0], 1.0f);
    EXPECT_EQ(set.m_clonedNodes[1]->m_worldMatrix->getMatrix4().getTranslation()[0], 2.0f);
    // The group's instances share the lod clone's matrix.
    PLOD::PLODGroup* group = set.m_lodGroupRecords[0].m_clone;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_levels[1].m_meshInstances[0]->m_localToWorldMatrix, set.m_clonedNodes[2]->m_worldMatrix);
}

TEST_F(HierarchyClone, AttachPointsBodiesAndOccludersFollowTheClones) {
    PHierarchyCloneSet set;
    ASSERT_EQ(cloneAll(set, &m_cluster), PE_NOERR);
    const PMeshInstanceCloneRecord& hand = set.m_meshInstanceRecords[1];
    ASSERT_NE(hand.m_attachPoint, nullptr);
    EXPECT_NE(hand.m_attachPoint, m_attach);
    EXPECT_EQ(hand.m_attachPoint->m_destination, hand.m_clone->m_localToWorldMatrix);
    EXPECT_EQ(hand.m_attachPoint->m_source, set.m_meshInstanceRecords[0].m_clone);
    EXPECT_EQ(hand.m_attachPoint->m_sourceMatrixIndex, 2u);
    ASSERT_NE(hand.m_rigidBody, nullptr);
    EXPECT_EQ(hand.m_rigidBody->m_targetWorldMatrix, hand.m_clone->m_localToWorldMatrix);
    ASSERT_EQ(hand.m_occluderClones.getCount(), 1u);
    auto* occluder = static_cast<POccluderGeometry::POccluderGeometryInstance*>(hand.m_occluderClones[0]);
    EXPECT_EQ(occluder->m_localToWorldMatrix, hand.m_clone->m_localToWorldMatrix);
    EXPECT_EQ(m_attach->m_source, m_body);  // the source is untouched
}

TEST_F(HierarchyClone, WithoutASourceClusterNoAttachPointsBodiesOrOccluders) {
    PHierarchyCloneSet set;
    ASSERT_EQ(cloneAll(set, nullptr), PE_NOERR);
    for (const PMeshInstanceCloneRecord& record : set.m_meshInstanceRecords) {
        EXPECT_NE(record.m_clone, nullptr);
        EXPECT_EQ(record.m_attachPoint, nullptr);
        EXPECT_EQ(record.m_rigidBody, nullptr);
        EXPECT_EQ(record.m_occluderClones.getCount(), 0u);
    }
    EXPECT_EQ(set.m_lodGroupRecords[0].m_attachPoints.getCount(), 0u);
}

TEST_F(HierarchyClone, AHistoryClonesAnObjectReachedTwiceOnce) {
    // The second group lists the first group's instances: reached twice.
    PLOD::PLODGroup* again = PLOD::CreateLODGroup(&m_cluster, 1);
    ASSERT_EQ(again->m_levels[0].m_meshInstances.append(m_group->m_levels[0].m_meshInstances[0]), PE_NOERR);
    for (bool remembering : {false, true}) {
        SCOPED_TRACE(remembering ? "remembering" : "null history");
        PCloneHistory history;
        PHierarchyCloneSet set;
        ASSERT_EQ(cloneAll(set, &m_cluster, remembering ? &history : nullptr), PE_NOERR);
        ASSERT_EQ(set.m_lodGroupRecords.getCount(), 2u);
        PMeshInstance* first = set.m_lodGroupRecords[0].m_clone->m_levels[0].m_meshInstances[0];
        PMeshInstance* second = set.m_lodGroupRecords[1].m_clone->m_levels[0].m_meshInstances[0];
        EXPECT_EQ(first == second, remembering);
    }
}

// The clone pass finds through the gather pass's walk what a scan finds: an
// earlier node outside the hierarchy on the same matrix (whose subtree's
// occluders then count), and an instance of a group placed by a matrix no
// node of the hierarchy has (with its own attach point and body).
TEST_F(HierarchyClone, TheClonePassFindsWhatAScanFinds) {
    PCluster cluster;
    PMesh mesh;
    PWorldMatrix* shared = Make<PWorldMatrix>(cluster);  // the fixture's hierarchy is another cluster's
    PNode* stranger = MakeNode(cluster, "stranger", nullptr, false);
    stranger->m_worldMatrix = shared;
    PNode* strangersChild = MakeNode(cluster, "child", stranger);
    PNode* root = MakeNode(cluster, "root", nullptr);
    PNode* arm = MakeNode(cluster, "arm", root, false);
    arm->m_worldMatrix = shared;
    auto* geometry = POccluderGeometry::AllocateOccluder(&cluster, 1, 3, 3);
    for (PWorldMatrix* matrix : {shared, strangersChild->m_worldMatrix}) {
        PInstanceList* list =
            cluster.allocateInstanceList(1, GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>(), 0);
        ::new (list->slot(0)) POccluderGeometry::POccluderGeometryInstance(geometry);
        static_cast<POccluderGeometry::POccluderGeometryInstance*>(static_cast<PBase*>(list->m_firstObject))
            ->m_localToWorldMatrix = matrix;
    }
    PMeshInstance* onArm = HierarchyInstance(cluster, &mesh, shared);
    // The group: its first instance on root, its second off the hierarchy with an attach point and a body.
    PWorldMatrix* elsewhere = Make<PWorldMatrix>(cluster);
    PLOD::PLODGroup* group = PLOD::CreateLODGroup(&cluster, 2);
    PMeshInstance* first = HierarchyInstance(cluster, &mesh, root->m_worldMatrix);
    PMeshInstance* second = HierarchyInstance(cluster, &mesh, elsewhere);
    first->m_lodLevel = &group->m_levels[0];
    second->m_lodLevel = &group->m_levels[1];
    ASSERT_EQ(group->m_levels[0].m_meshInstances.append(first), PE_NOERR);
    ASSERT_EQ(group->m_levels[1].m_meshInstances.append(second), PE_NOERR);
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstanceAttachPoint>(), 0);
    ::new (list->slot(0)) PRendering::PMeshInstanceAttachPoint(elsewhere, onArm, 1);
    Make<PPhysics::PPhysicsRigidBody>(cluster)->m_targetWorldMatrix = elsewhere;

    PHierarchyCloneSet set;
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, nullptr), PE_NOERR);
    ASSERT_EQ(set.cloneObjects(nullptr, &cluster, &cluster, nullptr, nullptr), PE_NOERR);
    ASSERT_EQ(set.m_meshInstanceRecords.getCount(), 1u);
    // The stranger comes first on the shared matrix: its subtree's two occluders.
    EXPECT_EQ(set.m_meshInstanceRecords[0].m_occluderClones.getCount(), 2u);
    PMeshInstanceCloneRecord scanned;
    ASSERT_EQ(CloneMeshInstance(nullptr, onArm, &cluster, &cluster, &scanned, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(scanned.m_occluderClones.getCount(), 2u);
    // The group's second instance: its attach point and body were found off the hierarchy.
    ASSERT_EQ(set.m_lodGroupRecords.getCount(), 1u);
    EXPECT_EQ(set.m_lodGroupRecords[0].m_attachPoints.getCount(), 1u);
    EXPECT_NE(set.m_lodGroupRecords[0].m_rigidBody, nullptr);
}

TEST_F(HierarchyClone, RunningOutOfNodesEndsWith13AndKeepsTheChildrenLinkedSoFar) {
    PCluster destination;
    // Room for two nodes and every matrix; no new list can be had afterwards.
    destination.allocatePooledInstanceList(2, GetTypeDescriptor<PNode>());
    destination.allocatePooledInstanceList(64, GetTypeDescriptor<PWorldMatrix>());
    destination.allocatePooledInstanceList(64, GetTypeDescriptor<PRendering::PMeshInstanceBounds>());
    destination.m_records.m_recordsPerBlock = 0;
    while (destination.m_records.allocate()) {
    }
    PHierarchyCloneSet set;
    EXPECT_EQ(CloneNodeHierarchy(nullptr, m_root, &destination, &m_cluster, &set, nullptr), PE_OUT_OF_MEMORY);
    ASSERT_EQ(set.m_clonedNodes.getCount(), 2u);
    EXPECT_EQ(set.m_sourceNodes[1], m_arm);
    PNode* rootClone = set.m_clonedNodes[0];
    EXPECT_EQ(rootClone->m_firstChild, set.m_clonedNodes[1]);
    EXPECT_EQ(set.m_clonedNodes[1]->m_parent, rootClone);
    EXPECT_EQ(set.m_clonedNodes[1]->m_next, nullptr);
}

TEST_F(HierarchyClone, AFailingClonerEndsTheClonePassWithItsResult) {
    PParticle::PEmitter emitter;
    emitter.m_mesh = &m_mesh;
    PInstanceList* list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PParticle::PEmitterInstance>(), 0);
    auto* placed = ::new (list->slot(0)) PParticle::PEmitterInstance(&emitter);  // no material: refused with 19
    placed->m_meshInstance.m_localToWorldMatrix = m_lod->m_worldMatrix;
    PHierarchyCloneSet set;
    EXPECT_EQ(cloneAll(set, &m_cluster), PE_NOT_FOUND);
    ASSERT_EQ(set.m_sourceEmitterInstances.getCount(), 1u);
    // Everything before the emitter instances was cloned and listed.
    EXPECT_EQ(set.m_sourceObjects.getCount(), 9u);
    EXPECT_EQ(set.m_clonedObjects.getCount(), 9u);
}

}  // namespace
