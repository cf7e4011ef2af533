// Hierarchy cloning: a hierarchy of 50 nodes placing 100 mesh instances, 2
// LOD groups (two levels, one instance each) and 10 lights, cloned (both
// passes) out of a cluster that also holds other objects of the same classes
// (other nodes with their matrices, mesh instances and lights placed by
// them), beside creating and copying the same objects in a plain loop that
// knows them beforehand. The argument is the number of other objects, so the
// runs show how cloning scales with the size of the source cluster.
// Goal: cloning within 3 times the plain loop at 10,000 other objects.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <new>
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"

namespace {

using namespace Zodiv;
using PRendering::PLight;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;
using PScene::PNode;

// Times two ways of making the same copy of a small scene: the hierarchy cloner, which has to find
// the objects in a source cluster, and a hand-written loop that already holds pointers to them. A
// Source is built once per argument and serves both benchmarks. Each iteration fills a fresh
// destination cluster and drops it again, so its teardown is timed as well. The index formulas
// that tie nodes to parents, and instances and lights to matrices, occur both in Source and in the
// plain loop and must agree, or the two sides would no longer build the same scene.
constexpr uint32_t kNodes = 50, kInstances = 100, kGroups = 2, kLights = 10;

template <class T>
T* PoolObject(PInstanceList* list) {
    // The cast goes through PBase, so that the step down to T corrects for where the base lies
    // inside T.
    return static_cast<T*>(static_cast<PBase*>(list->allocateObject()));
}

// Pops a slot off the free list by hand, because the constructor needs the mesh. The list must
// still have a free slot, as the head is not checked.
PMeshInstance* NewInstance(PInstanceList* list, PGeometry::PMesh* mesh) {
    void* slot = list->m_freeSlots.m_free;
    // The link is read before the object is constructed over the slot.
    list->m_freeSlots.m_free = PInstanceList::NextFreeSlot(slot);
    ++list->m_liveCount;
    return ::new (slot) PMeshInstance(mesh);
}

// The source: pooled lists as a loaded cluster has them, the other objects first.
struct Source {
    explicit Source(uint32_t others) {
        (void)InitializeEngine();
        // With 1000 others this gives 200 nodes, 400 instances and 200 lights, and the 200
        // matrices of the nodes bring the sum to 1000; the 400 bounds come on top. Below 5 there
        // are no nodes, and the loops then add nothing.
        const uint32_t otherNodes = others / 5, otherInstances = others * 2 / 5, otherLights = others / 5;
        // Each pool holds exactly what is put into it below: the others, the hierarchy and, for
        // instances and bounds, 2 * kGroups = 4 more for the LOD levels. Objects added later need
        // larger pools.
        PInstanceList* nodes = cluster.allocatePooledInstanceList(otherNodes + kNodes, GetTypeDescriptor<PNode>());
        PInstanceList* matrices =
            cluster.allocatePooledInstanceList(otherNodes + kNodes, GetTypeDescriptor<PWorldMatrix>());
        PInstanceList* instances = cluster.allocatePooledInstanceList(otherInstances + kInstances + 2 * kGroups,
                                                                      GetTypeDescriptor<PMeshInstance>());
        PInstanceList* bounds = cluster.allocatePooledInstanceList(otherInstances + kInstances + 2 * kGroups,
                                                                   GetTypeDescriptor<PMeshInstanceBounds>());
        PInstanceList* lights = cluster.allocatePooledInstanceList(otherLights + kLights, GetTypeDescriptor<PLight>());
        std::vector<PWorldMatrix*> otherMatrices;
        for (uint32_t i = 0; i < otherNodes; ++i) {
            PNode* node = PoolObject<PNode>(nodes);
            node->m_worldMatrix = PoolObject<PWorldMatrix>(matrices);
            otherMatrices.push_back(node->m_worldMatrix);
        }
        // The test of otherNodes keeps the modulo from dividing by zero. With 400 instances on 200
        // matrices, instances 0 and 200 share matrix 0.
        for (uint32_t i = 0; i < otherInstances && otherNodes; ++i) {
            PMeshInstance* instance = NewInstance(instances, &mesh);
            instance->m_localToWorldMatrix = otherMatrices[i % otherNodes];
            ::new (bounds->allocateObject()) PMeshInstanceBounds(instance);
        }
        for (uint32_t i = 0; i < otherLights && otherNodes; ++i)
            PoolObject<PLight>(lights)->m_localToWorldMatrix = otherMatrices[i % otherNodes];
        // The hierarchy: a root, seven branches of seven leaves (50 nodes).
        for (uint32_t i = 0; i < kNodes; ++i) {
            PNode* node = PoolObject<PNode>(nodes);
            node->setName("node");
            node->m_worldMatrix = PoolObject<PWorldMatrix>(matrices);
            hierarchy.push_back(node);
            // Nodes 1 to 7 hang from the root, and from 8 on each run of six shares a branch: 8 to
            // 13 go to node 1, 44 to 49 to node 7. That makes 1 + 7 + 42 = 50 nodes, and a parent
            // always comes before its children.
            if (i > 0) hierarchy[i <= 7 ? 0 : (i - 8) / 6 + 1]->addChild(node);
        }
        for (uint32_t i = 0; i < kInstances; ++i) {
            PMeshInstance* instance = NewInstance(instances, &mesh);
            // Two instances per node: 7 and 57 both use the matrix of node 7.
            instance->m_localToWorldMatrix = hierarchy[i % kNodes]->m_worldMatrix;
            instance->m_materialSet = nullptr;
            ::new (bounds->allocateObject()) PMeshInstanceBounds(instance);
            sourceInstances.push_back(instance);
        }
        for (uint32_t g = 0; g < kGroups; ++g) {
            PLOD::PLODGroup* group = PLOD::CreateLODGroup(&cluster, 2);
            for (uint32_t l = 0; l < 2; ++l) {
                PMeshInstance* instance = NewInstance(instances, &mesh);
                // Group 0 sits on node 49 and group 1 on node 48, both leaves of branch 7; the two
                // levels of a group share one matrix.
                instance->m_localToWorldMatrix = hierarchy[kNodes - 1 - g]->m_worldMatrix;
                instance->m_materialSet = nullptr;
                // Level and instance are linked both ways: this pointer here, the level's own list
                // below.
                instance->m_lodLevel = &group->m_levels[l];
                ::new (bounds->allocateObject()) PMeshInstanceBounds(instance);
                (void)group->m_levels[l].m_meshInstances.append(instance);
            }
            groups.push_back(group);
        }
        for (uint32_t i = 0; i < kLights; ++i) {
            PLight* light = PoolObject<PLight>(lights);
            // Every fifth node, from 0 to 45, carries a light.
            light->m_localToWorldMatrix = hierarchy[i * 5]->m_worldMatrix;
            sourceLights.push_back(light);
        }
    }

    // Declared before the cluster so that it is destroyed after it, as the instances in the
    // cluster point to this mesh.
    PGeometry::PMesh mesh;
    PCluster cluster;
    // These vectors own nothing; they hand the plain loop its objects in the order they were made.
    std::vector<PNode*> hierarchy;
    std::vector<PMeshInstance*> sourceInstances;
    std::vector<PLOD::PLODGroup*> groups;
    std::vector<PLight*> sourceLights;
};

// Finds or builds the source for a count. The library may call a benchmark function several times
// while it settles on an iteration count, and the large sources are then not rebuilt. The
// unique_ptr keeps earlier references valid when the vector grows.
Source& SourceFor(uint32_t others) {
    static std::vector<std::pair<uint32_t, std::unique_ptr<Source>>> sources;
    for (auto& [count, source] : sources)
        if (count == others) return *source;
    sources.emplace_back(others, std::make_unique<Source>(others));
    return *sources.back().second;
}

void BM_CloneHierarchy(benchmark::State& state) {
    Source& source = SourceFor(uint32_t(state.range(0)));
    for (auto _ : state) {
        PCluster destination;
        // Declared after the destination, so it goes first, while the clones it lists still exist.
        PCloning::PHierarchyCloneSet set;
        PResult result =
            PCloning::CloneNodeHierarchy(nullptr, source.hierarchy[0], &destination, &source.cluster, &set, nullptr);
        // The second pass works on the set the first one filled, so it runs only if that
        // succeeded.
        if (result == PE_NOERR) result = set.cloneObjects(nullptr, &destination, &source.cluster, nullptr, nullptr);
        // 50 + 2 + 100 + 10 = 162. The four LOD level instances are not part of this sum, and a
        // stray object from among the others would make it fail.
        if (result != PE_NOERR || set.m_clonedObjects.getCount() != kNodes + kGroups + kInstances + kLights) {
            state.SkipWithError("cloning failed");
            // After SkipWithError the loop has to be left by hand.
            break;
        }
        benchmark::DoNotOptimize(set.m_clonedNodes[0]);
    }
}

// The same objects made and copied by a loop that knows them: node clones
// with names, matrices and links, one world matrix per node, the mesh
// instances with bounds, the groups with their instances, the lights.
void BM_PlainCreateAndCopy(benchmark::State& state) {
    Source& source = SourceFor(uint32_t(state.range(0)));
    PClassDescriptor* lightClass = GetTypeDescriptor<PLight>();
    for (auto _ : state) {
        PCluster destination;
        std::vector<PNode*> clones(kNodes);
        std::vector<PWorldMatrix*> matrices(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i) {
            const PNode* from = source.hierarchy[i];
            PNode* node = static_cast<PNode*>(destination.allocateObject(GetTypeDescriptor<PNode>(), 1024));
            node->setName(from->m_name.text());
            node->m_localMatrix = from->m_localMatrix;
            // Kept by node index, so that instances and lights below find their new matrix without
            // a search.
            node->m_worldMatrix = matrices[i] =
                static_cast<PWorldMatrix*>(destination.allocateObject(GetTypeDescriptor<PWorldMatrix>(), 1024));
            node->m_worldMatrix->m_matrix = from->m_worldMatrix->m_matrix;
            clones[i] = node;
            // The parent's index is smaller than i, so its clone is already there.
            if (i > 0) clones[i <= 7 ? 0 : (i - 8) / 6 + 1]->addChild(node);
        }
        PInstanceList* instances =
            destination.allocatePooledInstanceList(kInstances, GetTypeDescriptor<PMeshInstance>());
        PInstanceList* bounds =
            destination.allocatePooledInstanceList(kInstances, GetTypeDescriptor<PMeshInstanceBounds>());
        for (uint32_t i = 0; i < kInstances; ++i) {
            const PMeshInstance* from = source.sourceInstances[i];
            PMeshInstance* instance = NewInstance(instances, from->m_mesh);
            instance->m_localToWorldMatrix = matrices[i % kNodes];
            // The source instances hold null here, so the set comes from the mesh instead of being
            // copied.
            instance->m_materialSet = &from->m_mesh->m_defaultMaterials;
            auto* box = ::new (bounds->allocateObject()) PMeshInstanceBounds(instance);
            // Reads the source box through m_bounds, so every source instance needs its bounds
            // object.
            for (int k = 0; k < 3; ++k) box->m_min[k] = from->m_bounds->m_min[k], box->m_size[k] = from->m_bounds->m_size[k];
        }
        for (uint32_t g = 0; g < kGroups; ++g) {
            const PLOD::PLODGroup* from = source.groups[g];
            PLOD::PLODGroup* group = PLOD::CreateLODGroup(&destination, 2);
            // One pool of two per group, one slot for each level.
            PInstanceList* levelInstances = destination.allocatePooledInstanceList(2, GetTypeDescriptor<PMeshInstance>());
            PInstanceList* levelBounds =
                destination.allocatePooledInstanceList(2, GetTypeDescriptor<PMeshInstanceBounds>());
            for (uint32_t l = 0; l < 2; ++l) {
                const PMeshInstance* fromInstance = from->m_levels[l].m_meshInstances[0];
                PMeshInstance* instance = NewInstance(levelInstances, fromInstance->m_mesh);
                instance->m_localToWorldMatrix = matrices[kNodes - 1 - g];
                instance->m_lodLevel = &group->m_levels[l];
                ::new (levelBounds->allocateObject()) PMeshInstanceBounds(instance);
                group->m_levels[l].m_minimumThreshold = from->m_levels[l].m_minimumThreshold;
                group->m_levels[l].m_maximumThreshold = from->m_levels[l].m_maximumThreshold;
                (void)group->m_levels[l].m_meshInstances.append(instance);
            }
        }
        PInstanceList* lights = destination.allocatePooledInstanceList(kLights, lightClass);
        for (uint32_t i = 0; i < kLights; ++i) {
            PLight* light = PoolObject<PLight>(lights);
            lightClass->copyMembers(static_cast<PBase*>(light), static_cast<const PBase*>(source.sourceLights[i]));
            // Must follow copyMembers, so that the light ends up on the cloned node's matrix
            // whatever the copy put there.
            light->m_localToWorldMatrix = matrices[i * 5];
        }
        benchmark::DoNotOptimize(clones[0]);
    }
}

// Both benchmarks take the same counts, so each cloning time has a plain time from the same source
// beside it, although the plain loop never visits the other objects.
BENCHMARK(BM_CloneHierarchy)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCreateAndCopy)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each iteration makes and drops a destination cluster of a few hundred
    // kilobytes: kept by the C heap instead of handed back to the system and
    // faulted in again, so that both loops measure their own work.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; anything left over ends the program with 1 before
    // a source is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
