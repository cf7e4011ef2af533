// The hierarchy writer's sample, loaded in both byte orders and cloned into
// its own cluster: every class it places comes back cloned, the named set
// shared, the LOD group's shared instance in both levels, the body found
// through its target's parent, the attach point on the clone of its source,
// the occluder of the engine's cube and a new instance of the emitter.
#include <string>
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Geometry/ZodivMaterialSet.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivHierarchyWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using PRendering::PMeshInstance;
using PScene::PNode;

class HierarchyCluster : public cloningtest::CloningTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HierarchyCluster, LoadsAndClonesEveryClassItPlaces) {
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteHierarchyCluster(file, GetParam()), PE_NOERR);
    PCluster cluster;
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, cluster), PE_NOERR);
    PCluster* clusters[] = {&cluster};
    ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);

    auto it = PClusterObjectIterator::Of<PNode>(&cluster);
    ASSERT_TRUE(it.isValid());
    auto* root = static_cast<PNode*>(it.current());
    ASSERT_STREQ(root->m_name.text(), "root");
    auto* named = static_cast<PGeometry::PMaterialSet*>(
        static_cast<PBase*>(PAssetReference::Find(zodivtools::HIERARCHY_MATERIAL_SET_ID)->getAsset().m_object));
    ASSERT_NE(named, nullptr);

    PHierarchyCloneSet set;
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, nullptr), PE_NOERR);
    ASSERT_EQ(set.cloneObjects(nullptr, &cluster, &cluster, nullptr, nullptr), PE_NOERR);

    ASSERT_EQ(set.m_clonedNodes.getCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(set.m_clonedNodes[i]->m_name.text(), zodivtools::HIERARCHY_NODE_NAMES[i]);
        // hand places nothing: its clone's matrix is a new one, not a copy.
        EXPECT_EQ(set.m_clonedNodes[i]->m_worldMatrix->getMatrix4().getTranslation()[0],
                  i == 2 ? 0.0f : zodivtools::HIERARCHY_NODE_X[i]);
    }
    EXPECT_EQ(set.m_clonedNodes[1]->m_firstChild, set.m_clonedNodes[2]);

    // Root's and arm's instances; the group's go with the group.
    ASSERT_EQ(set.m_meshInstanceRecords.getCount(), 2u);
    const PMeshInstanceCloneRecord& body = set.m_meshInstanceRecords[0];
    const PMeshInstanceCloneRecord& handle = set.m_meshInstanceRecords[1];
    EXPECT_EQ(body.m_clone->m_materialSet, named) << "a named set is shared";
    EXPECT_NE(handle.m_clone->m_materialSet, set.m_sourceMeshInstances[1]->m_materialSet);
    ASSERT_NE(handle.m_attachPoint, nullptr);
    EXPECT_EQ(handle.m_attachPoint->m_source, body.m_clone);
    ASSERT_NE(handle.m_rigidBody, nullptr);
    EXPECT_EQ(handle.m_rigidBody->m_targetWorldMatrix, handle.m_clone->m_localToWorldMatrix);
    EXPECT_EQ(handle.m_rigidBody->m_rigidBodyType, PPhysics::PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC);
    EXPECT_EQ(handle.m_rigidBody->m_linearDamping, 0.1f);
    ASSERT_EQ(handle.m_occluderClones.getCount(), 1u);
    auto* occluder = static_cast<POccluderGeometry::POccluderGeometryInstance*>(handle.m_occluderClones[0]);
    ASSERT_NE(occluder->m_occluder, nullptr);
    EXPECT_EQ(static_cast<PBase*>(occluder->m_occluder), PAssetReference::Find("Occluder Cube")->getAsset().m_object);
    // The body's target chain reaches root too: without a history root's instance gets a body of its own.
    ASSERT_NE(body.m_rigidBody, nullptr);
    EXPECT_NE(body.m_rigidBody, handle.m_rigidBody);
    EXPECT_EQ(body.m_rigidBody->m_targetWorldMatrix, body.m_clone->m_localToWorldMatrix);

    ASSERT_EQ(set.m_lodGroupRecords.getCount(), 1u);
    PLOD::PLODGroup* group = set.m_lodGroupRecords[0].m_clone;
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_levels.getCount(), 2u);
    ASSERT_EQ(group->m_levels[1].m_meshInstances.getCount(), 2u);
    EXPECT_EQ(group->m_levels[0].m_meshInstances[0], group->m_levels[1].m_meshInstances[0]);
    EXPECT_EQ(group->m_levels[1].m_meshInstances[1]->m_localToWorldMatrix, set.m_clonedNodes[3]->m_worldMatrix);

    EXPECT_EQ(set.m_lightRecords.getCount(), 1u);
    ASSERT_EQ(set.m_locatorRecords.getCount(), 1u);
    EXPECT_STREQ(static_cast<PGameplay::PLocator*>(set.m_locatorRecords[0].m_clone)->getName(), "grip");
    EXPECT_EQ(set.m_perspectiveCameraRecords.getCount(), 1u);
    EXPECT_EQ(set.m_orthographicCameraRecords.getCount(), 1u);
    EXPECT_EQ(set.m_triggerRecords.getCount(), 1u);
    ASSERT_EQ(set.m_splineRecords.getCount(), 1u);
    EXPECT_EQ(static_cast<PGameplay::PSpline*>(set.m_splineRecords[0].m_clone)->m_controlPoints.getCount(), 3u);
    EXPECT_EQ(set.m_spriteAnimationInstanceRecords.getCount(), 1u);

    // The emitter instance: a new one of the same emitter on fx's clone, drawn
    // with the source's material in its own set, with the source's rate.
    ASSERT_EQ(set.m_emitterInstanceRecords.getCount(), 1u);
    ASSERT_EQ(set.m_sourceEmitterInstances.getCount(), 1u);
    const PParticle::PEmitterInstance* sourceEmitter = set.m_sourceEmitterInstances[0];
    auto* emitterClone = static_cast<PParticle::PEmitterInstance*>(set.m_emitterInstanceRecords[0].m_clone);
    ASSERT_NE(emitterClone, nullptr);
    EXPECT_NE(emitterClone, sourceEmitter);
    EXPECT_EQ(emitterClone->getEmitter(), sourceEmitter->getEmitter());
    EXPECT_EQ(emitterClone->getLocalToWorldMatrix(), set.m_clonedNodes[4]->m_worldMatrix);
    EXPECT_EQ(emitterClone->m_emissionRate, 40u);
    ASSERT_EQ(emitterClone->m_materialSet.m_materials.getCount(), 1u);
    EXPECT_EQ(emitterClone->m_materialSet.m_materials[0], sourceEmitter->m_materialSet.m_materials[0]);
    EXPECT_EQ(emitterClone->m_meshInstance.m_materialSet, &emitterClone->m_materialSet);
    EXPECT_EQ(emitterClone->m_meshInstance.m_mesh, sourceEmitter->getEmitter()->m_mesh);

    // Nodes, the group, two instances, light, two cameras, locator, trigger, spline, sprite, emitter instance.
    EXPECT_EQ(set.m_clonedObjects.getCount(), 5u + 1 + 2 + 1 + 2 + 1 + 1 + 1 + 1 + 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, HierarchyCluster, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Swapped" : "Native");
                         });

}  // namespace
