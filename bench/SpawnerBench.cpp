// The spawner: the hierarchy writer's sample (five nodes placing two mesh
// instances, a LOD group, a light, two cameras, a locator, a trigger, a
// spline, a sprite animation and an emitter instance, with a rigid body, an
// occluder and an attach point; four entities with their components)
// instantiated from its name and deleted again, with its paint registered
// (one material copy per instance), its light registered in a list and its
// emitter instance in a budget block; beside the two clone passes over the
// same hierarchy and the release of what they made, done directly. Both
// leave the cluster as they found it, so every iteration starts alike.
// Goal: instantiating and deleting within 1.5 times the clone passes and releases.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Engine/ZodivEngine.h"
#include "Gameplay/ZodivSpawner.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivHierarchyWriter.h"

namespace {

using namespace Zodiv;
using PGameplay::PSpawner;
using PRendering::PMeshInstance;

// Loads the hierarchy and sets up the spawner. The constructor returns at the first step that
// fails and leaves ready false, which both benchmarks test before they touch the cluster.
struct Sample {
    Sample() {
        if (InitializeEngine() != PE_NOERR) return;
        std::vector<uint8_t> file;
        if (zodivtools::WriteHierarchyCluster(file) != PE_NOERR) return;
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        if (PSerialization::PBinary::LoadCluster(stream, cluster) != PE_NOERR) return;
        PCluster* clusters[] = {&cluster};
        if (PFramework::ResolveLoadedClusters(clusters, 1) != PE_NOERR) return;
        auto* paint = static_cast<PRendering::PMaterial*>(
            static_cast<PBase*>(PAssetReference::Find(zodivtools::HIERARCHY_PAINT_ID)->getAsset().m_object));
        variant.m_tweakableParameterBufferSize =
            uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size + 16);
        paint->setEffectVariant(&variant, variant.createParameterBuffer(&cluster));
        // The walk ends as soon as root is set, so the root is object 0 of the first instance list
        // whose class is PNode. This relies on the writer placing the root node first.
        for (PInstanceList* list = cluster.firstInstanceList(); list && !root; list = cluster.nextInstanceList(list))
            if (list->m_classDescriptor == GetTypeDescriptor<PScene::PNode>())
                root = static_cast<PScene::PNode*>(static_cast<PBase*>(list->objectAtIndex(0)));
        // The spawner's settings are static and receive addresses of this object's members, so the
        // Sample has to stay in place while the spawner is used. TheSample keeps it in a static
        // for that reason.
        PSpawner::SetWorkingCluster(&cluster);
        PSpawner::SetLightList(&lights);
        PSpawner::SetParticleBudgetBlock(&budget);
        PSpawner::RegisterMaterialForInstantiation(paint);
        ready = root != nullptr;
    }

    // Sums the live counts over every instance list of the cluster. The benchmarks take the sum
    // before and after their loops: one object left behind per iteration would raise it by the
    // iteration count.
    uint32_t liveObjects() const {
        uint32_t live = 0;
        for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list))
            live += list->m_liveCount;
        return live;
    }

    PCluster cluster;
    PRendering::PEffectVariant variant{nullptr};
    PArray<PRendering::PLight*> lights;
    PParticle::PParticleBudgetBlock budget;
    PScene::PNode* root = nullptr;
    bool ready = false;
};

// Loaded on first use and shared by both benchmarks, so whatever one leaves in the cluster the
// other would start with.
Sample& TheSample() {
    static Sample s_sample;
    return s_sample;
}

// Accepts null, so callers can pass optional parts of a record unchecked. The result is dropped
// here; an object that was not released shows up in the live count after the loop.
void Release(PCluster& cluster, void* object) {
    if (object) (void)cluster.releaseObject(object);
}

// Releases a body with its shapes, material and, where it is the last user, its model. The model
// goes only when this body heads the model's list and has no next one; with two bodies linked,
// releasing the head leaves the model alone.
void ReleaseBody(PCluster& cluster, PPhysics::PPhysicsRigidBody* body) {
    if (!body) return;
    for (PPhysics::PPhysicsShape* shape : body->m_shapes) Release(cluster, shape);
    (void)body->m_shapes.resize(0);
    // Read now because the body that holds the pointer is gone by the time the material is
    // released.
    PPhysics::PPhysicsMaterial* material = body->m_material;
    if (body->m_model && body->m_model->m_rigidBodies == body && !body->m_next) Release(cluster, body->m_model);
    Release(cluster, body);
    Release(cluster, material);
}

// A clone's set goes unless it is its mesh's or a published one.
void ReleaseMeshInstance(PCluster& cluster, PMeshInstance* instance) {
    if (!instance) return;
    PGeometry::PMaterialSet* set = instance->m_materialSet;
    // Decided before anything is released, since the test reads the instance's mesh. A set that
    // fails it is shared, and releasing it here would take it from its other users.
    const bool own = set && !(instance->m_mesh && set == &instance->m_mesh->m_defaultMaterials) &&
                     !PAssetReference::GetAssetReferenceByAsset(set);
    Release(cluster, instance->m_bounds);
    if (own) Release(cluster, set);
    Release(cluster, instance);
}

// Emptying the array afterwards leaves no pointers to released objects in the record.
void ReleaseList(PCluster& cluster, PSharray<PBase*>& objects) {
    for (PBase* object : objects) Release(cluster, object);
    (void)objects.resize(0);
}

// Everything the two passes made, back to the cluster.
void ReleaseClones(PCluster& cluster, PCloning::PHierarchyCloneSet& set) {
    // LOD groups come first. The parts after the inner block are released even when the record has
    // no group clone.
    for (PCloning::PLODGroupCloneRecord& record : set.m_lodGroupRecords) {
        if (PLOD::PLODGroup* group = record.m_clone) {
            std::vector<PMeshInstance*> released;
            for (const PLOD::PLODLevel& level : group->m_levels)
                for (PMeshInstance* instance : level.m_meshInstances) {
                    // One mesh instance may serve several levels, and releasing it twice would be
                    // an error. With levels {A, B} and {B}, A and B are released from the first
                    // level and the second B is skipped.
                    bool seen = false;
                    for (PMeshInstance* done : released) seen = seen || done == instance;
                    if (seen) continue;
                    released.push_back(instance);
                    ReleaseMeshInstance(cluster, instance);
                }
            // The levels are released as objects of their own after the group, so their address
            // and count are taken while the group can still be read. With no levels the pointer is
            // null and the loop below does not run.
            PLOD::PLODLevel* levels = group->m_levels.getCount() ? &group->m_levels[0] : nullptr;
            const uint32_t levelCount = group->m_levels.getCount();
            Release(cluster, group);
            for (uint32_t l = 0; l < levelCount; ++l) Release(cluster, static_cast<PBase*>(&levels[l]));
        }
        ReleaseBody(cluster, record.m_rigidBody);
        ReleaseList(cluster, record.m_occluderClones);
        ReleaseList(cluster, record.m_newDynamicMeshInstances);
        ReleaseList(cluster, record.m_attachPoints);
    }
    for (PCloning::PMeshInstanceCloneRecord& record : set.m_meshInstanceRecords) {
        ReleaseBody(cluster, record.m_rigidBody);
        Release(cluster, record.m_attachPoint);
        ReleaseMeshInstance(cluster, record.m_clone);
        ReleaseList(cluster, record.m_occluderClones);
        ReleaseList(cluster, record.m_newDynamicMeshInstances);
    }
    // These seven arrays share one record type and their clones need nothing beyond a plain
    // release, so one loop serves them all.
    for (auto* records : {&set.m_lightRecords, &set.m_orthographicCameraRecords, &set.m_perspectiveCameraRecords,
                          &set.m_locatorRecords, &set.m_triggerRecords, &set.m_splineRecords,
                          &set.m_spriteAnimationInstanceRecords})
        for (const PCloning::PObjectCloneRecord& record : *records) Release(cluster, record.m_clone);
    // An emitter instance holds its mesh instance by value, so only the bounds are released
    // separately. The matrix link is cut first; the matrices themselves go with the nodes below.
    for (const PCloning::PObjectCloneRecord& record : set.m_emitterInstanceRecords) {
        auto* instance = static_cast<PParticle::PEmitterInstance*>(record.m_clone);
        if (!instance) continue;
        instance->m_meshInstance.m_localToWorldMatrix = nullptr;
        Release(cluster, instance->m_meshInstance.m_bounds);
        Release(cluster, instance);
    }
    // Nodes and their matrices go last, after the clones placed by them, and in the reverse of the
    // order they were cloned. The test decrements the unsigned index before the body runs, so five
    // nodes are visited as 4 to 0 without wrapping.
    for (uint32_t i = set.m_clonedNodes.getCount(); i-- > 0;) {
        PScene::PNode* node = set.m_clonedNodes[i];
        if (!node) continue;
        // Saved before the node is released, as the node holds the only pointer used to reach it
        // here.
        PWorldMatrix* matrix = node->m_worldMatrix;
        Release(cluster, node);
        Release(cluster, matrix);
    }
}

void BM_SpawnerInstantiateAndDelete(benchmark::State& state) {
    Sample& sample = TheSample();
    if (!sample.ready) {
        state.SkipWithError("the sample did not load");
        return;
    }
    // Taken once the sample has loaded, so its own objects are part of the baseline and only what
    // the loop leaves behind makes a difference.
    const uint32_t live = sample.liveObjects();
    for (auto _ : state) {
        PEntity* root = PSpawner::InstantiateHierarchy("bench", "sample");
        if (!root) {
            state.SkipWithError("instantiation failed");
            break;
        }
        PSpawner::DeleteInstance("bench", root);
    }
    if (sample.liveObjects() != live) state.SkipWithError("the cluster did not come back to its live objects");
}

// The yardstick for the spawner: the same hierarchy cloned and released with no spawner work
// around it. Source and destination are the same cluster, so the clones live beside the originals
// until ReleaseClones removes them.
void BM_ClonePassesAndRelease(benchmark::State& state) {
    Sample& sample = TheSample();
    if (!sample.ready) {
        state.SkipWithError("the sample did not load");
        return;
    }
    const uint32_t live = sample.liveObjects();
    for (auto _ : state) {
        // A fresh set for each iteration, so building and destroying its record arrays counts in
        // the measured time.
        PCloning::PHierarchyCloneSet set;
        PResult result = PCloning::CloneNodeHierarchy(nullptr, sample.root, &sample.cluster, &sample.cluster, &set, nullptr);
        // The second pass works from the nodes the first one put in the set, so it runs only if
        // that succeeded.
        if (result == PE_NOERR) result = set.cloneObjects(nullptr, &sample.cluster, &sample.cluster, nullptr, nullptr);
        if (result != PE_NOERR) {
            state.SkipWithError("cloning failed");
            break;
        }
        benchmark::DoNotOptimize(set.m_clonedNodes[0]);
        ReleaseClones(sample.cluster, set);
    }
    if (sample.liveObjects() != live) state.SkipWithError("the cluster did not come back to its live objects");
}

BENCHMARK(BM_SpawnerInstantiateAndDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClonePassesAndRelease)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
