// The spawner: hierarchy lookup by name, cloning into the working cluster,
// material copies per instance, light and emitter registration, the new
// entities, and the instance sets. It lives with the cloning code, which sits
// above the gameplay classes; the gameplay module registers it.
#include "Gameplay/ZodivSpawner.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Animation/ZodivAnimatableComponent.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "Cloning/ZodivObjectCloners.h"
#include "Cloning/ZodivPointerMap.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivScriptableComponent.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMaterialSet.h"
#include "LOD/ZodivLODGroup.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "ZodivClassDescriptor.h"
#include "ZodivFreelist.h"
#include "ZodivRedBlackTree.h"
#include "ZodivString.h"

namespace Zodiv::PGameplay {

using PCloning::PHierarchyCloneSet;
using PCloning::PPointerMap;
using PRendering::PMeshInstance;
using PScene::PNode;

// Makes copies of named hierarchies inside the working cluster and deletes them again, with the
// root entity as the handle of an instance. InstantiateHierarchy finds the source by name, clones
// nodes and objects, separates material sets, registers lights and emitters, builds entities, and
// then enters the root in the instance map and in its named set. Deletion takes the root out of
// those lists first and then releases what the clone set recorded. The pieces share one static
// PSpawnerState, so the working cluster must be set before the first instance and stay the same
// until the last one is released.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PSpawner, PBase, nullptr, nullptr) {
    ZODIV_SCRIPT_FUNCTION(RegisterMaterialForInstantiation);
    ZODIV_SCRIPT_FUNCTION(UnregisterAllMaterials);
    ZODIV_SCRIPT_FUNCTION(InstantiateHierarchy);
    ZODIV_SCRIPT_FUNCTION(PrepareCacheOfInstancesInRange);
    ZODIV_SCRIPT_FUNCTION(ClearCacheOfInstancesInRange);
    ZODIV_SCRIPT_FUNCTION(GetInstancesCount);
    ZODIV_SCRIPT_FUNCTION(GetInstance);
    ZODIV_SCRIPT_FUNCTION(GetInstanceSubEntitiesCount);
    ZODIV_SCRIPT_FUNCTION(GetInstanceSubEntity);
    ZODIV_SCRIPT_FUNCTION(GetInstanceSubObjectsCount);
    ZODIV_SCRIPT_FUNCTION(GetInstanceSubObject);
    ZODIV_SCRIPT_FUNCTION(DeleteInstanceReferences);
    ZODIV_SCRIPT_FUNCTION(DeleteInstanceMemory);
    ZODIV_SCRIPT_FUNCTION(DeleteInstance);
    ZODIV_SCRIPT_FUNCTION(DeleteAllInstances);
    ZODIV_SCRIPT_FUNCTION(Clear);
}

namespace {

// Set name -> the root entities of its instances, in creation order.
class PSpawnerSetMap {
public:
    PSpawnerSetMap() : m_pool(sizeof(PPair), 8, alignof(PPair), "PMapPair") {}
    ~PSpawnerSetMap() {
        for (PRedBlackTreeNode* node = m_tree.first(); node != m_tree.nil(); node = m_tree.next(node)) {
            PPair* pair = static_cast<PPair*>(node);
            delete pair->m_value;
            pair->~PPair();
        }
        m_tree.reset();
        m_pool.releaseAll();
    }

    PSharray<PEntity*>* find(const char* key) {
        for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
            const int order = compare(key, static_cast<PPair*>(node));
            if (order == 0) return static_cast<PPair*>(node)->m_value;
            node = order < 0 ? node->m_left : node->m_right;
        }
        return nullptr;
    }
    // The set's array, made empty when missing; null without memory.
    PSharray<PEntity*>* findOrAdd(const char* key) {
        // In an empty tree the loop does not run, and the new pair goes in as the left child of
        // the header.
        PRedBlackTreeNode* parent = m_tree.header();
        bool left = true;
        for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
            const int order = compare(key, static_cast<PPair*>(node));
            if (order == 0) return static_cast<PPair*>(node)->m_value;
            parent = node;
            left = order < 0;
            node = left ? node->m_left : node->m_right;
        }
        void* record = m_pool.allocate();
        if (!record) return nullptr;
        auto* array = new (std::nothrow) PSharray<PEntity*>();
        PPair* pair = ::new (record) PPair();
        // The pair is linked into the tree after both the array and the key copy exist, so a
        // lookup cannot meet a half-filled pair. On failure the steps taken so far are undone;
        // deleting a null array does nothing.
        if (!array || pair->m_key.assign(key) != PE_NOERR) {
            delete array;
            pair->~PPair();
            m_pool.free(record);
            return nullptr;
        }
        pair->m_value = array;
        m_tree.insertLeaf(parent, left, pair);
        return array;
    }

    // The set's entry goes, its array freed.
    void remove(const char* key) {
        for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
            const int order = compare(key, static_cast<PPair*>(node));
            if (order == 0) {
                PPair* pair = static_cast<PPair*>(node);
                // The node is unlinked while its links and key are still intact; destroying the
                // pair and freeing its record come after that.
                m_tree.removeNode(pair);
                delete pair->m_value;
                pair->~PPair();
                m_pool.free(pair);
                return;
            }
            node = order < 0 ? node->m_left : node->m_right;
        }
    }
    // The smallest set name, or null when there is no set.
    const char* firstKey() {
        // The text belongs to the entry and goes with it, so a caller that removes the set must
        // copy the name first, as Clear does.
        PRedBlackTreeNode* node = m_tree.first();
        if (node == m_tree.nil()) return nullptr;
        const char* text = static_cast<PPair*>(node)->m_key.text();
        return text ? text : "";
    }
    // Visits the arrays in name order. The visitor may change an array's contents, but must not
    // add or remove sets, because the walk goes on from the current node.
    template <class F>
    void forEachArray(F&& visit) {
        for (PRedBlackTreeNode* node = m_tree.first(); node != m_tree.nil(); node = m_tree.next(node))
            visit(*static_cast<PPair*>(node)->m_value);
    }

private:
    // One set: the tree links, its own copy of the name, and an array that the map deletes
    // together with the entry.
    struct PPair : PRedBlackTreeNode {
        PString m_key;
        PSharray<PEntity*>* m_value = nullptr;
    };
    static_assert(sizeof(PPair) == 40, "a set map record is 40 bytes");

    // Orders by strcmp, so names are case-sensitive. A stored name without text counts as empty.
    static int compare(const char* key, const PPair* pair) {
        const char* other = pair->m_key.text();
        return std::strcmp(key, other ? other : "");
    }

    PRedBlackTree m_tree;
    PFreelist m_pool;
};

// What the spawner functions share. The clone sets are owned through m_instances; the cluster,
// context, light list, budget and scheduler are borrowed and are not deleted here.
struct PSpawnerState {
    // The process ends: the heap records of the instances go, their objects stay in their clusters.
    ~PSpawnerState() {
        // The body of the destructor runs before the members are destroyed, so the map can still
        // be walked here.
        m_instances.forEach([](const void*, void* set) { delete static_cast<PHierarchyCloneSet*>(set); });
    }
    // Without a cluster InstantiateHierarchy returns null. A missing light list or budget refuses
    // hierarchies that contain lights or emitter instances, while a missing scheduler just leaves
    // scripts unstarted.
    PCluster* m_cluster = nullptr;
    PCloning::PCloneContext* m_context = nullptr;
    PArray<PRendering::PLight*>* m_lights = nullptr;
    PParticle::PParticleBudgetBlock* m_budget = nullptr;
    PScripting::PScheduler* m_scheduler = nullptr;
    PSpawner::PAfterInstantiationHook m_afterInstantiation = nullptr;
    PSpawner::PBeforeReleaseHook m_beforeRelease = nullptr;
    PSpawnerSetMap m_sets;
    PPointerMap m_instances;  // root entity -> clone set
    PPointerMap m_materials;  // registered material -> itself
    // Roots found by the last range query, in the order of their set.
    PSharray<PEntity*> m_cache;
    // While true, GetInstancesCount and GetInstance read m_cache and ignore the set name they are
    // given.
    bool m_cacheActive = false;
};

// The state is built on the first call, so it does not depend on the order in which static objects
// of other source files are initialised.
PSpawnerState& SpawnerState() {
    static PSpawnerState s_state;
    return s_state;
}

// "Default" for nil and empty names.
const char* SpawnerSetKey(const char* setName) { return setName && setName[0] ? setName : "Default"; }

// Scans the cluster's objects of type T one after another and stops at the first match, so among
// duplicates the iterator's order decides. The predicate is a plain function pointer, which is why
// the wanted value travels through data instead of a lambda capture.
template <class T>
T* SpawnerFirstOf(PCluster* cluster, bool (*matches)(T*, const void*), const void* data) {
    for (auto it = PClusterObjectIterator::Of<T>(cluster); it.isValid(); it.advance()) {
        T* object = static_cast<T*>(it.current());
        if (matches(object, data)) return object;
    }
    return nullptr;
}

// Compares descriptors by address, so a component of a derived class is not found, unlike with the
// isTypeOf tests elsewhere.
PComponent* SpawnerExactComponent(const PEntity* entity, PClassDescriptor* componentClass) {
    for (PComponent* c = entity->m_firstComponent; c; c = c->m_next)
        if (c->m_componentType == componentClass) return c;
    return nullptr;
}

// The hierarchy's source entity and root node, or false.
bool SpawnerLookup(PCluster* cluster, const char* hierarchyName, PEntity** entity, PNode** root) {
    auto* name = SpawnerFirstOf<PNameComponent>(
        cluster,
        [](PNameComponent* c, const void* wanted) {
            const char* text = c->getName().text();
            return text && std::strcmp(text, static_cast<const char*>(wanted)) == 0;
        },
        hierarchyName);
    // The first component with the name decides: if it has no entity the lookup fails, and a later
    // one of the same name is not tried. The outputs may be partly written when the result is
    // false, so callers read them after true alone.
    if (!name || !name->getEntity()) return false;
    *entity = name->getEntity();
    auto* instances = static_cast<PInstancesComponent*>(
        SpawnerExactComponent(*entity, GetTypeDescriptor<PInstancesComponent>()));
    if (!instances || instances->getInstanceCount() == 0) return false;
    // The first listed instance settles the root, either as the node itself or as an object placed
    // by a node's matrix.
    const PTypedObject first = instances->getInstance(0);
    if (!first.m_classDescriptor || !first.m_object) return false;
    if (first.m_classDescriptor->isTypeOf(GetTypeDescriptor<PNode>())) {
        *root = static_cast<PNode*>(static_cast<PBase*>(first.m_object));
        return true;
    }
    // Placed objects name their node through their world matrix.
    PWorldMatrix* matrix = PEntity::LocalToWorldMatrixOf(first);
    if (!matrix) return false;
    *root = SpawnerFirstOf<PNode>(
        cluster, [](PNode* node, const void* wanted) { return node->m_worldMatrix == wanted; }, matrix);
    // The match is by the matrix's address, not its contents. A matrix that no node in this
    // cluster points to ends the lookup with false.
    return *root != nullptr;
}

template <class T>
PBase* SpawnerCloneAmong(const PArray<T*, 8>& sources, const PArray<PCloning::PObjectCloneRecord, 8>& records,
                         const void* object) {
    // Sources and records pair up by index. Stopping at the shorter list keeps a source without a
    // record from reading past the end.
    for (uint32_t i = 0; i < sources.getCount() && i < records.getCount(); ++i)
        if (sources[i] == object) return records[i].m_clone;
    return nullptr;
}

// The clone of an object of the class in the clone set, or null.
PBase* SpawnerCloneOf(const PHierarchyCloneSet& set, const void* object, const PClassDescriptor* objectClass) {
    if (!object || !objectClass) return nullptr;
    // The class asked for may derive from the one tested, so a derived node class is looked up
    // among the nodes. Each matching branch returns, which means the first base class that fits is
    // the one list searched.
    auto is = [objectClass](PClassDescriptor* tested) { return objectClass->isTypeOf(tested); };
    if (is(GetTypeDescriptor<PNode>())) {
        for (uint32_t i = 0; i < set.m_sourceNodes.getCount() && i < set.m_clonedNodes.getCount(); ++i)
            if (set.m_sourceNodes[i] == object) return set.m_clonedNodes[i];
        return nullptr;
    }
    if (is(GetTypeDescriptor<PLOD::PLODGroup>())) {
        for (uint32_t i = 0; i < set.m_sourceLODGroups.getCount() && i < set.m_lodGroupRecords.getCount(); ++i)
            if (set.m_sourceLODGroups[i] == object) return set.m_lodGroupRecords[i].m_clone;
        return nullptr;
    }
    if (is(GetTypeDescriptor<PMeshInstance>())) {
        // First the levels of the cloned groups, position for position.
        for (uint32_t g = 0; g < set.m_sourceLODGroups.getCount() && g < set.m_lodGroupRecords.getCount(); ++g) {
            const PLOD::PLODGroup* source = set.m_sourceLODGroups[g];
            const PLOD::PLODGroup* clone = set.m_lodGroupRecords[g].m_clone;
            if (!source || !clone) continue;
            // Both counts bound the loops, since the clone may have fewer levels or instances than
            // its source. A source at level 1, position 2 gives the clone at level 1, position 2.
            for (uint32_t l = 0; l < source->m_levels.getCount() && l < clone->m_levels.getCount(); ++l) {
                const auto& from = source->m_levels[l].m_meshInstances;
                const auto& to = clone->m_levels[l].m_meshInstances;
                for (uint32_t k = 0; k < from.getCount() && k < to.getCount(); ++k)
                    if (from[k] == object) return to[k];
            }
        }
        // Mesh instances outside the groups have records of their own and are searched second.
        for (uint32_t i = 0; i < set.m_sourceMeshInstances.getCount() && i < set.m_meshInstanceRecords.getCount(); ++i)
            if (set.m_sourceMeshInstances[i] == object) return set.m_meshInstanceRecords[i].m_clone;
        return nullptr;
    }
    if (is(GetTypeDescriptor<PRendering::PLight>())) return SpawnerCloneAmong(set.m_sourceLights, set.m_lightRecords, object);
    if (is(GetTypeDescriptor<PCameraOrthographic>()))
        return SpawnerCloneAmong(set.m_sourceOrthographicCameras, set.m_orthographicCameraRecords, object);
    if (is(GetTypeDescriptor<PCameraPerspective>()))
        return SpawnerCloneAmong(set.m_sourcePerspectiveCameras, set.m_perspectiveCameraRecords, object);
    if (is(GetTypeDescriptor<PLocator>())) return SpawnerCloneAmong(set.m_sourceLocators, set.m_locatorRecords, object);
    if (is(GetTypeDescriptor<PTrigger>())) return SpawnerCloneAmong(set.m_sourceTriggers, set.m_triggerRecords, object);
    if (is(GetTypeDescriptor<PSpline>())) return SpawnerCloneAmong(set.m_sourceSplines, set.m_splineRecords, object);
    if (is(GetTypeDescriptor<PSprite::PSpriteAnimationInfoInstance>()))
        return SpawnerCloneAmong(set.m_sourceSpriteAnimationInstances, set.m_spriteAnimationInstanceRecords, object);
    if (is(GetTypeDescriptor<PParticle::PEmitterInstance>()))
        return SpawnerCloneAmong(set.m_sourceEmitterInstances, set.m_emitterInstanceRecords, object);
    return nullptr;
}

// The chosen list of clones: its length, and the clone at the index (null past the end).
template <class T>
PBase* SpawnerRecordAt(const PArray<T, 8>& records, uint32_t index, uint32_t* count) {
    *count = records.getCount();
    return index < records.getCount() ? records[index].m_clone : nullptr;
}

// Serves both the count and the element in one call: *count is the full length even when the index
// is past the end, where *clone becomes null. For a class outside the chain the result is false
// and neither output is written. The branches must follow the class tests of SpawnerCloneOf so
// that both pick the same kind of object.
bool SpawnerSubObject(const PHierarchyCloneSet& set, const PClassDescriptor* objectClass, uint32_t index,
                      uint32_t* count, PBase** clone) {
    auto is = [objectClass](PClassDescriptor* tested) { return objectClass->isTypeOf(tested); };
    if (is(GetTypeDescriptor<PNode>())) {
        *count = set.m_clonedNodes.getCount();
        *clone = index < *count ? set.m_clonedNodes[index] : nullptr;
    } else if (is(GetTypeDescriptor<PLOD::PLODGroup>())) {
        *clone = SpawnerRecordAt(set.m_lodGroupRecords, index, count);
    } else if (is(GetTypeDescriptor<PMeshInstance>())) {
        *clone = SpawnerRecordAt(set.m_meshInstanceRecords, index, count);
    } else if (is(GetTypeDescriptor<PRendering::PLight>())) {
        *clone = SpawnerRecordAt(set.m_lightRecords, index, count);
    } else if (is(GetTypeDescriptor<PCameraOrthographic>())) {
        *clone = SpawnerRecordAt(set.m_orthographicCameraRecords, index, count);
    } else if (is(GetTypeDescriptor<PCameraPerspective>())) {
        *clone = SpawnerRecordAt(set.m_perspectiveCameraRecords, index, count);
    } else if (is(GetTypeDescriptor<PLocator>())) {
        *clone = SpawnerRecordAt(set.m_locatorRecords, index, count);
    } else if (is(GetTypeDescriptor<PTrigger>())) {
        *clone = SpawnerRecordAt(set.m_triggerRecords, index, count);
    } else if (is(GetTypeDescriptor<PSpline>())) {
        *clone = SpawnerRecordAt(set.m_splineRecords, index, count);
    } else if (is(GetTypeDescriptor<PSprite::PSpriteAnimationInfoInstance>())) {
        *clone = SpawnerRecordAt(set.m_spriteAnimationInstanceRecords, index, count);
    } else if (is(GetTypeDescriptor<PParticle::PEmitterInstance>())) {
        *clone = SpawnerRecordAt(set.m_emitterInstanceRecords, index, count);
    } else {
        return false;
    }
    return true;
}

// The position of an instance: the world matrix of the first node its
// instances component lists.
bool SpawnerPosition(const PEntity* entity, float position[3]) {
    auto* instances = static_cast<PInstancesComponent*>(
        SpawnerExactComponent(entity, GetTypeDescriptor<PInstancesComponent>()));
    if (!instances) return false;
    // A missing instances component, node or matrix gives false, and the range query then leaves
    // the instance out.
    const PTypedObject node = instances->getInstanceOfType(GetTypeDescriptor<PNode>());
    if (!node.m_object) return false;
    const PWorldMatrix* matrix = static_cast<PNode*>(node.m_object)->m_worldMatrix;
    if (!matrix) return false;
    for (int i = 0; i < 3; ++i) position[i] = matrix->m_matrix.m_elements[8 + i];
    return true;
}

// The first occurrence goes; the last element takes its place.
void SpawnerRemoveFrom(PSharray<PEntity*>& array, const PEntity* entity) {
    const uint32_t count = array.getCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (array[i] != entity) continue;
        // Removing A from [A, B, C] leaves [C, B], so an index obtained for GetInstance may name
        // another instance after a removal. If the entity is the last element, it is assigned to
        // itself and the shrink alone drops it.
        array[i] = array[count - 1];
        (void)array.resizeWithPreserve(count - 1);
        return;
    }
}

// Null is accepted, which lets the callers pass optional objects unchecked. The object goes back
// to the cluster set at this moment, so that must still be the one it was made in.
void SpawnerRelease(void* object) {
    if (object) (void)SpawnerState().m_cluster->releaseObject(object);
}

// The counterpart of SpawnerRegisterLightsAndEmitters. It may run twice for one instance, because
// DeleteInstance reaches it through the references and again through the release; a light already
// taken out is then simply not found.
void SpawnerUnregister(PHierarchyCloneSet& set) {
    PSpawnerState& state = SpawnerState();
    if (state.m_lights) {
        for (const PCloning::PObjectCloneRecord& record : set.m_lightRecords) {
            PArray<PRendering::PLight*>& lights = *state.m_lights;
            const uint32_t count = lights.getCount();
            for (uint32_t i = 0; i < count; ++i) {
                if (lights[i] != record.m_clone) continue;
                // The last light fills the gap, so the order of the light list is not kept.
                lights[i] = lights[count - 1];
                (void)lights.resizeWithPreserve(count - 1);
                break;
            }
        }
    }
    if (state.m_budget) {
        for (const PCloning::PObjectCloneRecord& record : set.m_emitterInstanceRecords)
            if (record.m_clone)
                (void)state.m_budget->removeEmitterInstance(static_cast<PParticle::PEmitterInstance*>(record.m_clone));
    }
}

void SpawnerReleaseBody(PPhysics::PPhysicsRigidBody* body) {
    if (!body) return;
    // The shapes are released while the body still holds their list; the list is then emptied
    // before the body itself goes.
    for (PPhysics::PPhysicsShape* shape : body->m_shapes) SpawnerRelease(shape);
    (void)body->m_shapes.resize(0);
    // The model goes with the body when this body is the head of the model's list and has no
    // successor, that is, when it is the sole one. A model that lists other bodies stays.
    if (body->m_model && body->m_model->m_rigidBodies == body && !body->m_next) SpawnerRelease(body->m_model);
    // Cloning gives each body a physics material of its own.
    PPhysics::PPhysicsMaterial* material = body->m_material;
    SpawnerRelease(body);
    // The pointer was read before the body was released. A material found through an asset
    // reference can be used by others and therefore stays.
    if (material && !PAssetReference::GetAssetReferenceByAsset(material)) SpawnerRelease(material);
}

// Whether the clone's material set is its own, released with it: neither
// its mesh's nor a published one. Instantiation leaves no other set shared
// (SpawnerUnshareSets), so the release reads only the clone, never its source,
// which may be gone by then (an instance made from another's clones).
bool SpawnerOwnsSet(const PMeshInstance* instance) {
    PGeometry::PMaterialSet* materials = instance->m_materialSet;
    // The mesh's default set is a member of the mesh and not an object of its own, so its address
    // must not be handed to the cluster.
    if (!materials || (instance->m_mesh && materials == &instance->m_mesh->m_defaultMaterials)) return false;
    PTypedObject typed;
    typed.m_object = materials;
    typed.m_classDescriptor = GetTypeDescriptor<PGeometry::PMaterialSet>();
    return PCloning::DefaultCloneFilter(typed);
}

void SpawnerReleaseMeshInstance(PMeshInstance* instance) {
    if (!instance) return;
    // Bounds and set are read, and the ownership decided, while the instance still exists; its own
    // release comes last.
    PRendering::PMeshInstanceBounds* bounds = instance->m_bounds;
    PGeometry::PMaterialSet* materials = SpawnerOwnsSet(instance) ? instance->m_materialSet : nullptr;
    SpawnerRelease(bounds);
    SpawnerRelease(materials);
    SpawnerRelease(instance);
}

// Whether the group lists the instance at level l, position k at an earlier
// place too: an instance shared by two levels is released once.
bool SpawnerListedBefore(const PArray<PLOD::PLODLevel, 8>& levels, uint32_t l, uint32_t k) {
    const PMeshInstance* instance = levels[l].m_meshInstances[k];
    for (uint32_t i = 0; i <= l; ++i) {
        // Earlier levels are scanned in full and level l up to k. With levels [A, B] and [B, C],
        // the B at level 1 is found in level 0 and skipped, while C has no earlier place and is
        // released. Just the pointer values are compared, so it does not matter that an earlier B
        // has already been released.
        const uint32_t end = i == l ? k : levels[i].m_meshInstances.getCount();
        for (uint32_t j = 0; j < end; ++j)
            if (levels[i].m_meshInstances[j] == instance) return true;
    }
    return false;
}

// The objects a record made beside its clone go with it.
void SpawnerReleaseList(PSharray<PBase*>& objects) {
    // The list is emptied afterwards so that no pointers to released objects remain in the record.
    for (PBase* object : objects) SpawnerRelease(object);
    (void)objects.resize(0);
}

// Everything made for the instance goes back to the working cluster, then its record.
void SpawnerReleaseInstance(PHierarchyCloneSet* set) {
    // The light list and the particle budget must let go of the clones before those are released,
    // or they would hold pointers to freed objects.
    SpawnerUnregister(*set);
    for (uint32_t g = 0; g < set->m_lodGroupRecords.getCount(); ++g) {
        PCloning::PLODGroupCloneRecord& record = set->m_lodGroupRecords[g];
        if (record.m_clone) {
            const auto& levels = record.m_clone->m_levels;
            for (uint32_t l = 0; l < levels.getCount(); ++l)
                for (uint32_t k = 0; k < levels[l].m_meshInstances.getCount(); ++k)
                    if (!SpawnerListedBefore(levels, l, k)) SpawnerReleaseMeshInstance(levels[l].m_meshInstances[k]);
            // The levels are a list of their own that the group does not own.
            PLOD::PLODLevel* ownLevels = levels.getCount() ? &record.m_clone->m_levels[0] : nullptr;
            // The count and the address of the first level are read through the clone, so both are
            // taken before it is released. The levels then go one by one, after their mesh
            // instances.
            const uint32_t levelCount = levels.getCount();
            SpawnerRelease(record.m_clone);
            for (uint32_t l = 0; l < levelCount; ++l) SpawnerRelease(static_cast<PBase*>(&ownLevels[l]));
        }
        SpawnerReleaseBody(record.m_rigidBody);
        SpawnerReleaseList(record.m_occluderClones);
        SpawnerReleaseList(record.m_newDynamicMeshInstances);
        SpawnerReleaseList(record.m_attachPoints);
    }
    for (uint32_t i = 0; i < set->m_meshInstanceRecords.getCount(); ++i) {
        PCloning::PMeshInstanceCloneRecord& record = set->m_meshInstanceRecords[i];
        // Bodies and attach points made beside the mesh instance have no other owner in the
        // record, so they are released here along with it.
        SpawnerReleaseBody(record.m_rigidBody);
        SpawnerRelease(record.m_attachPoint);
        SpawnerReleaseMeshInstance(record.m_clone);
        SpawnerReleaseList(record.m_occluderClones);
        SpawnerReleaseList(record.m_newDynamicMeshInstances);
    }
    // Records of these kinds hold a clone without side objects, so one loop covers the six lists.
    for (auto* records : {&set->m_lightRecords, &set->m_orthographicCameraRecords, &set->m_perspectiveCameraRecords,
                          &set->m_locatorRecords, &set->m_triggerRecords, &set->m_splineRecords})
        for (const PCloning::PObjectCloneRecord& record : *records) SpawnerRelease(record.m_clone);
    for (const PCloning::PObjectCloneRecord& record : set->m_spriteAnimationInstanceRecords) {
        auto* instance = static_cast<PSprite::PSpriteAnimationInfoInstance*>(record.m_clone);
        if (!instance) continue;
        // The sprite is taken out by its ID before the instance that holds the ID is released. The
        // removal is enclosed in map and unmap of the collection.
        if (PSprite::PSpriteCollection* collection = instance->m_spriteCollection) {
            (void)collection->map();
            (void)collection->removeSprite(uint32_t(instance->m_spriteID));
            (void)collection->unmap();
        }
        SpawnerRelease(instance);
    }
    for (const PCloning::PObjectCloneRecord& record : set->m_emitterInstanceRecords) {
        auto* instance = static_cast<PParticle::PEmitterInstance*>(record.m_clone);
        if (!instance) continue;
        // The emitter's mesh instance is embedded in it and goes with it; its bounds are a
        // separate object and are released apart. The matrix pointer is merely cleared, not
        // released.
        instance->m_meshInstance.m_localToWorldMatrix = nullptr;
        SpawnerRelease(instance->m_meshInstance.m_bounds);
        SpawnerRelease(instance);
    }
    // Nodes follow the objects placed by them, last node first. The condition tests i before
    // lowering it, so a count of 3 visits 2, 1, 0 and a count of 0 visits nothing, without an
    // unsigned wrap. The matrix is read before its node goes.
    for (uint32_t i = set->m_clonedNodes.getCount(); i-- > 0;) {
        PNode* node = set->m_clonedNodes[i];
        if (!node) continue;
        PWorldMatrix* matrix = node->m_worldMatrix;
        SpawnerRelease(node);
        SpawnerRelease(matrix);
    }
    for (uint32_t i = set->m_instantiatedMaterials.getCount(); i-- > 0;) {
        // A copy's parameter buffer was made with it.
        PRendering::PMaterial* material = set->m_instantiatedMaterials[i];
        // The buffer is read before the material is released. The cluster is given the address
        // moved by the class's m_offsetToBase, not the PParameterBuffer pointer itself.
        PRendering::PParameterBuffer* buffer = material ? material->m_parameterBuffer : nullptr;
        SpawnerRelease(material);
        if (buffer)
            SpawnerRelease(reinterpret_cast<uint8_t*>(buffer) +
                           GetTypeDescriptor<PRendering::PParameterBuffer>()->m_offsetToBase);
    }
    // Backwards again, so the root entity at index 0 is the last to go.
    for (uint32_t i = set->m_instanceEntities.getCount(); i-- > 0;) {
        PEntity* entity = set->m_instanceEntities[i];
        if (!entity) continue;
        // Takes the head of the component list in each round until the list is empty.
        while (PComponent* component = entity->m_firstComponent) {
            // A scheduler must not keep running a script for released memory.
            if (component->m_componentType && component->m_componentType->isTypeOf(GetTypeDescriptor<PScriptableComponent>()))
                (void)static_cast<PScriptableComponent*>(component)->terminateScript();
            // If the component cannot be removed it would stay at the head and the loop would not
            // end, so the rest of this entity's components are left and the entity goes.
            if (entity->removeComponent(component) != PE_NOERR) break;
            SpawnerRelease(component);
        }
        SpawnerRelease(entity);
    }
    // The record is a heap object, not a cluster object. Callers must have taken it out of
    // m_instances by now, or the map would keep a pointer to freed memory.
    delete set;
}

// D2: the instance's objects and its entry go; the root is listed nowhere any more.
void SpawnerDeleteMemory(PEntity* entity) {
    PSpawnerState& state = SpawnerState();
    auto* set = static_cast<PHierarchyCloneSet*>(state.m_instances.find(entity));
    // An entity that is not the root of a live instance is ignored, which includes sub-entities
    // and roots deleted before.
    if (!set) return;
    (void)state.m_instances.remove(entity);
    // The caller names no set here, so the root is searched for in each of them.
    state.m_sets.forEachArray([entity](PSharray<PEntity*>& array) { SpawnerRemoveFrom(array, entity); });
    SpawnerRemoveFrom(state.m_cache, entity);
    // The hook sees the instance with its objects still in place, but its root is already out of
    // the maps, so FindCloneSet returns null for it by then.
    if (state.m_beforeRelease) state.m_beforeRelease(set, entity);
    SpawnerReleaseInstance(set);
}

// A copy of the clone's set becomes its own; false without memory.
bool SpawnerGiveOwnSet(PMeshInstance* instance) {
    // The caller must have checked that the instance has a set, because its material list is read
    // from there.
    PCluster* cluster = SpawnerState().m_cluster;
    void* made = cluster->createInstances(1, GetTypeDescriptor<PGeometry::PMaterialSet>(), 0);
    if (!made) return false;
    auto* own = static_cast<PGeometry::PMaterialSet*>(static_cast<PBase*>(made));
    // Copies the list of material pointers; the materials themselves stay shared. Nothing else of
    // the old set is carried over, and the old set is not released, since others may use it.
    if (own->m_materials.copyFrom(instance->m_materialSet->m_materials) != PE_NOERR) {
        (void)cluster->releaseObject(made);
        return false;
    }
    instance->m_materialSet = own;
    return true;
}

// A clone whose set could not be cloned shares its source's unpublished set,
// which its release would take from the source: it gets a copy of its own,
// or, without memory, its mesh's set. The material copies the clone pass put
// into a set of the clone's own are listed with the instance's material
// copies, so that they go with it.
void SpawnerUnshareSet(PMeshInstance* clone, const PMeshInstance* source, PHierarchyCloneSet& set) {
    // Sets that belong to the mesh or are published need no work, because the release leaves them
    // alone too.
    if (!clone || !source || !SpawnerOwnsSet(clone)) return;
    if (clone->m_materialSet == source->m_materialSet) {
        if (!SpawnerGiveOwnSet(clone))
            clone->m_materialSet = clone->m_mesh ? &clone->m_mesh->m_defaultMaterials : nullptr;
        return;
    }
    const PGeometry::PMaterialSet* from = source->m_materialSet;
    const auto& materials = clone->m_materialSet->m_materials;
    for (uint32_t i = 0; i < materials.getCount(); ++i) {
        PRendering::PMaterial* material = materials[i];
        const PRendering::PMaterial* original = from && i < from->m_materials.getCount() ? from->m_materials[i] : nullptr;
        // Entries are compared position by position. With source [M, N] and clone [M2, N], M2 is a
        // copy made for the clone and is listed, while N is the source's own material and must not
        // be released with the instance.
        if (!material || material == original) continue;
        // A copy can stand in several slots or sets. Listing it once keeps it from being released
        // twice.
        bool listed = false;
        for (const PRendering::PMaterial* copy : set.m_instantiatedMaterials) listed = listed || copy == material;
        if (!listed) (void)set.append(set.m_instantiatedMaterials, material);
    }
}

void SpawnerUnshareSets(PHierarchyCloneSet& set) {
    for (uint32_t i = 0; i < set.m_meshInstanceRecords.getCount() && i < set.m_sourceMeshInstances.getCount(); ++i)
        SpawnerUnshareSet(set.m_meshInstanceRecords[i].m_clone, set.m_sourceMeshInstances[i], set);
    // Mesh instances inside group levels are paired with their sources by level and position, as
    // in SpawnerCloneOf.
    for (uint32_t g = 0; g < set.m_lodGroupRecords.getCount() && g < set.m_sourceLODGroups.getCount(); ++g) {
        const PLOD::PLODGroup* source = set.m_sourceLODGroups[g];
        PLOD::PLODGroup* clone = set.m_lodGroupRecords[g].m_clone;
        if (!source || !clone) continue;
        for (uint32_t l = 0; l < source->m_levels.getCount() && l < clone->m_levels.getCount(); ++l) {
            const auto& from = source->m_levels[l].m_meshInstances;
            const auto& to = clone->m_levels[l].m_meshInstances;
            for (uint32_t k = 0; k < from.getCount() && k < to.getCount(); ++k) SpawnerUnshareSet(to[k], from[k], set);
        }
    }
}

// Registered materials of the instance's mesh instances replaced by copies, one per material.
void SpawnerCopyMaterialsOf(PMeshInstance* instance, PHierarchyCloneSet& set, PPointerMap& copies) {
    PSpawnerState& state = SpawnerState();
    if (!instance || !instance->m_materialSet) return;
    // A first pass finds out whether a registered material occurs at all, so that an instance
    // without one keeps its shared set.
    bool registered = false;
    for (PRendering::PMaterial* material : instance->m_materialSet->m_materials)
        registered = registered || (material && state.m_materials.find(material));
    if (!registered) return;
    // A set the clone shares (its mesh's, or a named one) would carry the
    // copies into the source and every other instance: the clone gets a set
    // of its own, released with the instance.
    if (!SpawnerOwnsSet(instance) && !SpawnerGiveOwnSet(instance)) return;
    // The slot is a reference, so assigning to it changes the entry in the clone's own set.
    for (PRendering::PMaterial*& slot : instance->m_materialSet->m_materials) {
        PRendering::PMaterial* material = slot;
        if (!material || !state.m_materials.find(material)) continue;
        // Two mesh instances that both use the registered material M get the same copy, so a
        // change to that copy shows on the whole instance.
        if (auto* copy = static_cast<PRendering::PMaterial*>(copies.find(material))) {
            slot = copy;
            continue;
        }
        PRendering::PMaterial* copy = nullptr;
        // When the copy cannot be made, the slot keeps the registered original and the loop goes
        // on with the next one.
        if (PCloning::CloneMaterial(state.m_context, material, state.m_cluster, &copy, nullptr) != PE_NOERR || !copy)
            continue;
        (void)set.append(set.m_instantiatedMaterials, copy);
        (void)copies.insert(material, copy);
        slot = copy;
    }
}

void SpawnerCopyMaterials(PHierarchyCloneSet& set) {
    // The map lives for one call, hence for one instance: its parts share copies with each other
    // but not with the next instance.
    PPointerMap copies;
    for (const PCloning::PMeshInstanceCloneRecord& record : set.m_meshInstanceRecords)
        SpawnerCopyMaterialsOf(record.m_clone, set, copies);
    for (const PCloning::PLODGroupCloneRecord& record : set.m_lodGroupRecords) {
        if (!record.m_clone) continue;
        for (PLOD::PLODLevel& level : record.m_clone->m_levels)
            for (PMeshInstance* instance : level.m_meshInstances) SpawnerCopyMaterialsOf(instance, set, copies);
    }
}

void SpawnerRegisterLightsAndEmitters(PHierarchyCloneSet& set) {
    PSpawnerState& state = SpawnerState();
    if (state.m_lights) {
        // A light the list has no room for is left out of it.
        for (const PCloning::PObjectCloneRecord& record : set.m_lightRecords)
            if (record.m_clone) (void)state.m_lights->append(static_cast<PRendering::PLight*>(record.m_clone));
    }
    // The same records are walked here and in SpawnerUnregister, so what is added now can be found
    // and taken out later.
    if (state.m_budget) {
        for (const PCloning::PObjectCloneRecord& record : set.m_emitterInstanceRecords)
            if (record.m_clone)
                (void)state.m_budget->addEmitterInstance(static_cast<PParticle::PEmitterInstance*>(record.m_clone));
    }
}

void SpawnerCopyAnimatable(PAnimation::PAnimatableComponent* copy, const PAnimation::PAnimatableComponent* source) {
    // The size is read from the source, and the copy's slots are set to zero and then to that size
    // before its animation set is assigned.
    const uint32_t slots = source->getMaximumClipCount();
    (void)copy->setMaximumClipCount(0);
    (void)copy->setMaximumClipCount(slots);
    (void)copy->setAnimationSet(source->m_animationSet);
    // Without an animation set the slots are not filled.
    if (copy->getAnimationSet()) {
        for (uint32_t i = 0; i < copy->getMaximumClipCount(); ++i) {
            // Slots past the source's number get speed 0, weight 0 and no clip. With 2 source
            // slots and 4 in the copy, slots 2 and 3 are cleared that way.
            const bool has = i < slots;
            (void)copy->setSpeedForSlot(i, has ? source->getSpeedForSlot(i) : 0.0f);
            (void)copy->setWeightForSlot(i, has ? source->getWeightForSlot(i) : 0.0f);
            if (PAnimation::PAnimationClip* clip = has ? source->getAnimationClipForSlot(i) : nullptr)
                (void)copy->playLoopingInSlot(i, clip);
        }
    }
    (void)copy->bindNetworkToInstances();
}

// The environment starts the source's script, which then runs for every
// instance of it; the copies get no scheduler. Started once: a second start
// would schedule its entry point once more.
void SpawnerStartSource(PScriptableComponent* source, PScripting::PScheduler* scheduler) {
    PScripting::PScript* script = source->getScript();
    // Counts as started when the same scheduler already runs this script for this component under
    // the same entry point. If one of these differs, the script is initialised.
    if (script && source->getScheduler() == scheduler &&
        scheduler->isScriptScheduled(script, static_cast<PBase*>(static_cast<PComponent*>(source)),
                                     source->getEntryPoint().text()))
        return;
    (void)source->initialiseScript(scheduler, nullptr, nullptr);
}

// One new entity for the source entity, placed by the cloned node's matrix.
PEntity* SpawnerMakeEntity(PHierarchyCloneSet& set, PEntity* source, PNode* clonedNode) {
    PSpawnerState& state = SpawnerState();
    PCluster* cluster = state.m_cluster;
    void* made = cluster->createInstances(1, GetTypeDescriptor<PEntity>(), 0);
    if (!made) return nullptr;
    auto* entity = static_cast<PEntity*>(static_cast<PBase*>(made));
    // Only an entity listed in the set is ever released with it.
    if (set.append(set.m_sourceEntities, source) != PE_NOERR) {
        (void)cluster->releaseObject(made);
        return nullptr;
    }
    // Both lists grow together or not at all. m_count also carries the PARRAY_NOT_OWNED bit, so
    // the undo keeps that bit and lowers the number alone: 3 entries become 2 with the flag
    // unchanged.
    if (set.append(set.m_instanceEntities, entity) != PE_NOERR) {
        // Take the source back off: the two lists pair up entry by entry.
        set.m_sourceEntities.m_count =
            (set.m_sourceEntities.m_count & PARRAY_NOT_OWNED) | (set.m_sourceEntities.getCount() - 1);
        (void)cluster->releaseObject(made);
        return nullptr;
    }
    // The entity points at the cloned node's matrix itself, so moving the node moves the entity.
    // Without a node it has no matrix.
    entity->setWorldMatrix(clonedNode ? clonedNode->m_worldMatrix : nullptr);

    PClassDescriptor* instancesClass = GetTypeDescriptor<PInstancesComponent>();
    PClassDescriptor* nameClass = GetTypeDescriptor<PNameComponent>();
    // The instances component is added ahead of the loop over the other components, so it is in
    // place when SpawnerCopyAnimatable binds the animation network to the instances.
    if (auto* from = static_cast<PInstancesComponent*>(SpawnerExactComponent(source, instancesClass))) {
        if (void* slot = cluster->createInstances(1, instancesClass, 0)) {
            auto* to = static_cast<PInstancesComponent*>(static_cast<PBase*>(slot));
            (void)entity->addComponent(to);
            for (const PTypedObject& element : from->m_instances) {
                // Turns each source object into its counterpart in this instance. An object
                // without a clone gives null, which is passed on under the source's class.
                PBase* clone = SpawnerCloneOf(set, element.m_object, element.m_classDescriptor);
                PTypedObject typed;
                typed.m_object = clone;
                typed.m_classDescriptor = element.m_classDescriptor;
                (void)to->addInstance(typed);
                (void)to->addDependents(cluster, clone, element.m_classDescriptor);
            }
        }
    }
    // "Tree" becomes "@Tree". SpawnerLookup compares whole names, so a later request for "Tree"
    // passes the copies by and finds the source.
    if (auto* from = static_cast<PNameComponent*>(SpawnerExactComponent(source, nameClass))) {
        if (PInstanceList* list = cluster->allocateInstanceList(1, nameClass, 0)) {
            auto* to = ::new (list->slot(0)) PNameComponent();
            (void)entity->addComponent(to);
            // A copy is never found again by the hierarchy's name.
            PStringBuilder name("@");
            (void)name.append(from->getName().text());
            (void)to->setName(name.text());
        }
    }
    // The remaining components are copied through their descriptors. Instances and name were
    // handled above, and classes derived from those two are skipped as well.
    for (PComponent* from = source->m_firstComponent; from; from = from->m_next) {
        PClassDescriptor* componentClass = from->m_componentType;
        if (!componentClass || componentClass->isTypeOf(instancesClass) || componentClass->isTypeOf(nameClass))
            continue;
        // A class that cannot be default-constructed is not copied.
        void* slot = cluster->createInstances(1, componentClass, 0);
        if (!slot) continue;
        auto* to = static_cast<PComponent*>(static_cast<PBase*>(slot));
        componentClass->copyMembers(slot, static_cast<PBase*>(from));
        // Owner and next pointer are cleared so that values copied from the source cannot tie the
        // new component to the source's entity or list.
        to->m_entity = nullptr;
        to->m_next = nullptr;
        (void)entity->addComponent(to);
        if (componentClass->isTypeOf(GetTypeDescriptor<PAnimation::PAnimatableComponent>())) {
            SpawnerCopyAnimatable(static_cast<PAnimation::PAnimatableComponent*>(to),
                                  static_cast<const PAnimation::PAnimatableComponent*>(from));
        } else if (state.m_scheduler && componentClass->isTypeOf(GetTypeDescriptor<PScriptableComponent>())) {
            // The component started is the source's, not the copy's.
            SpawnerStartSource(static_cast<PScriptableComponent*>(from), state.m_scheduler);
        }
    }
    return entity;
}

bool SpawnerListed(const PArray<PEntity*, 8>& entities, const PEntity* entity) {
    for (const PEntity* listed : entities)
        if (listed == entity) return true;
    return false;
}

// Lights and emitter instances need somewhere to be registered.
bool SpawnerCanRegister(PNode* root, PCluster* cluster) {
    PSpawnerState& state = SpawnerState();
    if (state.m_lights && state.m_budget) return true;
    // Gathers the hierarchy into a temporary set just to see whether it holds lights or emitter
    // instances. It runs before anything is cloned, so a refusal leaves nothing to undo; a failed
    // gathering counts as a refusal.
    PHierarchyCloneSet probe;
    if (PCloning::GatherHierarchyObjects(root, cluster, &probe) != PE_NOERR) return false;
    if (!state.m_lights && probe.m_lightRecords.getCount() > 0) return false;
    if (!state.m_budget && probe.m_emitterInstanceRecords.getCount() > 0) return false;
    return true;
}

// Writes cloneSet and returns the root entity on success alone. From then on the caller owns the
// set and must either enter it in the instance map or release it.
PEntity* SpawnerInstantiate(PHierarchyCloneSet*& cloneSet, const char* hierarchyName) {
    PSpawnerState& state = SpawnerState();
    PCluster* cluster = state.m_cluster;
    PEntity* source = nullptr;
    PNode* root = nullptr;
    if (!SpawnerLookup(cluster, hierarchyName, &source, &root)) return nullptr;
    if (!SpawnerCanRegister(root, cluster)) return nullptr;
    auto* set = new (std::nothrow) PHierarchyCloneSet;
    if (!set) return nullptr;
    if (PCloning::CloneNodeHierarchy(state.m_context, root, cluster, cluster, set, nullptr) != PE_NOERR) {
        delete set;
        return nullptr;
    }
    (void)set->cloneObjects(state.m_context, cluster, cluster, nullptr, nullptr);
    // Must come before the material copies. SpawnerOwnsSet also accepts an unpublished set still
    // shared with the source, so copies written earlier would land in the source's set.
    SpawnerUnshareSets(*set);
    SpawnerCopyMaterials(*set);
    SpawnerRegisterLightsAndEmitters(*set);
    // The root entity is made first and so gets index 0 of m_instanceEntities, on which
    // GetInstanceSubEntity and its count rely.
    PEntity* entity = SpawnerMakeEntity(*set, source, set->m_clonedNodes.getCount() ? set->m_clonedNodes[0] : nullptr);
    if (!entity) {
        // What was cloned and registered for it goes again.
        SpawnerReleaseInstance(set);
        return nullptr;
    }
    // Nodes that belong to further entities give the instance its sub-entities. An owner is
    // handled at its first node, whose clone supplies the matrix; later nodes of that owner are
    // skipped because it is already listed, as is the root's source. A sub-entity that cannot be
    // made is left out and the instance still stands.
    for (uint32_t i = 0; i < set->m_sourceNodes.getCount() && i < set->m_clonedNodes.getCount(); ++i) {
        PTypedObject typed;
        typed.m_object = set->m_sourceNodes[i];
        typed.m_classDescriptor = GetTypeDescriptor<PNode>();
        PEntity* owner = PEntity::FindEntityForObject(typed);
        if (owner && !SpawnerListed(set->m_sourceEntities, owner)) (void)SpawnerMakeEntity(*set, owner, set->m_clonedNodes[i]);
    }
    cloneSet = set;
    return entity;
}

}  // namespace

// The lookup, the clones and the releases all go through this cluster. Changing it while instances
// exist would hand their objects to a cluster that did not make them.
void PSpawner::SetWorkingCluster(PCluster* cluster) { SpawnerState().m_cluster = cluster; }
void PSpawner::SetCloneContext(PCloning::PCloneContext* context) { SpawnerState().m_context = context; }
void PSpawner::SetLightList(PArray<PRendering::PLight*>* lights) { SpawnerState().m_lights = lights; }
void PSpawner::SetParticleBudgetBlock(PParticle::PParticleBudgetBlock* block) { SpawnerState().m_budget = block; }
void PSpawner::SetScriptEnvironment(PScripting::PScheduler* scheduler) { SpawnerState().m_scheduler = scheduler; }
// Called once the instance is in both the map and its set, with the set name and the clone record;
// a failed instantiation does not reach it.
void PSpawner::SetAfterInstantiationHook(PAfterInstantiationHook hook) { SpawnerState().m_afterInstantiation = hook; }
void PSpawner::SetBeforeReleaseHook(PBeforeReleaseHook hook) { SpawnerState().m_beforeRelease = hook; }
PCluster* PSpawner::GetWorkingCluster() { return SpawnerState().m_cluster; }

// The material is its own value, so a find that returns non-null means registered. Registering it
// again changes nothing.
void PSpawner::RegisterMaterialForInstantiation(PRendering::PMaterial* material) {
    if (material) (void)SpawnerState().m_materials.insert(material, material);
}

// Affects instances made later. Existing ones keep their copies, which are listed in their clone
// sets and released from there.
void PSpawner::UnregisterAllMaterials() { SpawnerState().m_materials.clear(); }

PEntity* PSpawner::InstantiateHierarchy(const char* setName, const char* hierarchyName) {
    PSpawnerState& state = SpawnerState();
    if (!state.m_cluster || !hierarchyName) return nullptr;
    const char* key = SpawnerSetKey(setName);
    PHierarchyCloneSet* set = nullptr;
    PEntity* root = SpawnerInstantiate(set, hierarchyName);
    if (!root) return nullptr;
    // A root that is not in the instance map or not in its set could never
    // be deleted: without memory for either the instance is undone.
    if (!state.m_instances.insert(root, set)) {
        // Nothing has been entered in the maps yet, so releasing the set undoes the whole
        // instantiation.
        SpawnerReleaseInstance(set);
        return nullptr;
    }
    PSharray<PEntity*>* instances = state.m_sets.findOrAdd(key);
    if (!instances || instances->append(root) != PE_NOERR) {
        (void)state.m_instances.remove(root);
        // The map entry was taken out just before, because this call deletes the set it points to.
        // A set name added for this instance stays as an empty set.
        SpawnerReleaseInstance(set);
        return nullptr;
    }
    if (state.m_afterInstantiation) state.m_afterInstantiation(key, set);
    return root;
}

uint32_t PSpawner::GetInstancesCount(const char* setName) {
    PSpawnerState& state = SpawnerState();
    if (state.m_cacheActive) return state.m_cache.getCount();
    const PSharray<PEntity*>* instances = state.m_sets.find(SpawnerSetKey(setName));
    return instances ? instances->getCount() : 0;
}

PEntity* PSpawner::GetInstance(const char* setName, uint32_t index) {
    PSpawnerState& state = SpawnerState();
    // An unknown set and an index past the end both give null. The index follows the current
    // order, which removals change.
    const PSharray<PEntity*>* instances =
        state.m_cacheActive ? &state.m_cache : state.m_sets.find(SpawnerSetKey(setName));
    return instances && index < instances->getCount() ? (*instances)[index] : nullptr;
}

uint32_t PSpawner::GetInstanceSubEntitiesCount(PEntity* entity) {
    const PHierarchyCloneSet* set = entity ? FindCloneSet(entity) : nullptr;
    const uint32_t count = set ? set->m_instanceEntities.getCount() : 0;
    // The root at index 0 is not counted: 4 entities give 3 sub-entities, and an unknown root
    // gives 0.
    return count > 0 ? count - 1 : 0;
}

PEntity* PSpawner::GetInstanceSubEntity(PEntity* entity, uint32_t index) {
    const PHierarchyCloneSet* set = entity ? FindCloneSet(entity) : nullptr;
    // The sum is formed in 64 bits because the largest 32-bit index plus one would wrap to 0 and
    // return the root. With 4 entities, index 2 gives element 3, and index 3 is past the end.
    if (!set || uint64_t(index) + 1 >= set->m_instanceEntities.getCount()) return nullptr;
    return set->m_instanceEntities[index + 1];
}

uint32_t PSpawner::GetInstanceSubObjectsCount(PEntity* entity, PClassDescriptor* objectClass) {
    const PHierarchyCloneSet* set = entity && objectClass ? FindCloneSet(entity) : nullptr;
    uint32_t count = 0;
    PBase* clone = nullptr;
    // Index 0 merely satisfies the call; the count does not depend on it, and an empty list gives
    // 0.
    return set && SpawnerSubObject(*set, objectClass, 0, &count, &clone) ? count : 0;
}

PTypedObject PSpawner::GetInstanceSubObject(PEntity* entity, PClassDescriptor* objectClass, uint32_t index) {
    const PHierarchyCloneSet* set = entity && objectClass ? FindCloneSet(entity) : nullptr;
    uint32_t count = 0;
    PBase* clone = nullptr;
    PTypedObject typed;
    if (set && SpawnerSubObject(*set, objectClass, index, &count, &clone) && clone) {
        typed.m_object = clone;
        // The result carries the class that was asked for, which may be a base of the clone's own
        // class. When nothing is found the typed object comes back as constructed.
        typed.m_classDescriptor = objectClass;
    }
    return typed;
}

void PSpawner::PrepareCacheOfInstancesInRange(const char* setName, float x, float y, float z, float radius) {
    PSpawnerState& state = SpawnerState();
    (void)state.m_cache.resize(0);
    // An unknown set leaves the cache empty but still active, so the count is then 0.
    if (const PSharray<PEntity*>* instances = state.m_sets.find(SpawnerSetKey(setName))) {
        for (PEntity* entity : *instances) {
            float p[3];
            if (!entity || !SpawnerPosition(entity, p)) continue;
            // Straight distance in three dimensions. A position of (3, 4, 0) seen from the origin
            // gives 5, which a radius of 5 still includes.
            const float d = std::sqrt((p[1] - y) * (p[1] - y) + (p[0] - x) * (p[0] - x) + (p[2] - z) * (p[2] - z));
            // Not greater than the radius: a distance that is not a number is cached too.
            if (!(d > radius)) (void)state.m_cache.append(entity);
        }
    }
    state.m_cacheActive = true;
}

// The cached roots stay in the array but are no longer read; the next preparation empties it.
void PSpawner::ClearCacheOfInstancesInRange() { SpawnerState().m_cacheActive = false; }

// Takes the instance out of the named set, the light list and the budget, but keeps its objects
// and its entry in the instance map. DeleteAllInstances no longer reaches it through that set, so
// DeleteInstanceMemory has to follow to release it. A range cache that lists the root keeps it
// until then.
void PSpawner::DeleteInstanceReferences(const char* setName, PEntity* entity) {
    PSpawnerState& state = SpawnerState();
    if (!entity) return;
    PSharray<PEntity*>* instances = state.m_sets.find(SpawnerSetKey(setName));
    if (!instances) return;
    if (auto* set = static_cast<PHierarchyCloneSet*>(state.m_instances.find(entity))) SpawnerUnregister(*set);
    SpawnerRemoveFrom(*instances, entity);
}

void PSpawner::DeleteInstanceMemory(PEntity* entity) {
    if (entity) SpawnerDeleteMemory(entity);
}

// The memory step does not depend on the set name: with a name that matches no set the first call
// does nothing, and the second still removes the root from its sets and releases the instance.
void PSpawner::DeleteInstance(const char* setName, PEntity* entity) {
    if (!entity) return;
    DeleteInstanceReferences(setName, entity);
    DeleteInstanceMemory(entity);
}

void PSpawner::DeleteAllInstances(const char* setName) {
    PSpawnerState& state = SpawnerState();
    const char* key = SpawnerSetKey(setName);
    PSharray<PEntity*>* instances = state.m_sets.find(key);
    if (!instances) return;
    // Taken over first: releasing an instance takes it out of every set.
    PSharray<PEntity*> roots;
    // Without memory for the copy the set and its instances are left as they were.
    if (roots.copyFrom(*instances) != PE_NOERR) return;
    PStringBuilder name(key);
    // The entry and its array go here, so instances must not be used after this line.
    state.m_sets.remove(name.text());
    for (PEntity* root : roots) SpawnerDeleteMemory(root);
}

void PSpawner::Clear() {
    PSpawnerState& state = SpawnerState();
    // Each pass drops the smallest name, either through DeleteAllInstances or directly below, so
    // the loop ends. The name is copied because the text belongs to the entry being removed.
    while (const char* first = state.m_sets.firstKey()) {
        PStringBuilder name(first);
        DeleteAllInstances(name.text());
        // An empty name cannot be looked up by its key ("Default"): drop it directly.
        if (state.m_sets.firstKey() && std::strcmp(state.m_sets.firstKey(), name.text()) == 0)
            state.m_sets.remove(name.text());
    }
}

// Roots alone are keys of the map, so a sub-entity gives null. The record stays with the spawner
// and is valid until the instance is deleted.
PHierarchyCloneSet* PSpawner::FindCloneSet(const PEntity* root) {
    return static_cast<PHierarchyCloneSet*>(SpawnerState().m_instances.find(root));
}

}  // namespace Zodiv::PGameplay
