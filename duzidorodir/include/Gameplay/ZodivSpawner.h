#pragma once
// Scripts instantiate a named entity hierarchy of the working cluster into a
// named instance set: its nodes and objects are cloned into the same
// cluster, the instance gets new entities with copies of the source's
// components, and materials registered for instantiation are copied once per
// instance. Nothing is instantiated until the settings are given.
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PCluster;
class PEntity;
namespace PCloning {
class PCloneContext;
class PHierarchyCloneSet;
}  // namespace PCloning
namespace PParticle {
class PParticleBudgetBlock;
}
namespace PRendering {
class PLight;
class PMaterial;
}  // namespace PRendering
namespace PScripting {
class PScheduler;
}

namespace PGameplay {

class PSpawner : public PBase {
    ZODIV_CLASS(PSpawner);

public:
    using PAfterInstantiationHook = void (*)(const char* setName, PCloning::PHierarchyCloneSet* set);
    using PBeforeReleaseHook = void (*)(PCloning::PHierarchyCloneSet* set, PEntity* instance);

    // ---- Settings (all null until given) ----
    static void SetWorkingCluster(PCluster* cluster);
    static void SetCloneContext(PCloning::PCloneContext* context);
    // Receives every cloned light. Hierarchies with lights are refused while unset.
    static void SetLightList(PArray<PRendering::PLight*>* lights);
    // Receives every cloned emitter instance. Hierarchies with emitter
    // instances are refused while unset.
    static void SetParticleBudgetBlock(PParticle::PParticleBudgetBlock* block);
    static void SetScriptEnvironment(PScripting::PScheduler* scheduler);
    static void SetAfterInstantiationHook(PAfterInstantiationHook hook);
    static void SetBeforeReleaseHook(PBeforeReleaseHook hook);
    static PCluster* GetWorkingCluster();

    // ---- Script functions ----
    // A second registration changes nothing.
    static void RegisterMaterialForInstantiation(PRendering::PMaterial* material);
    static void UnregisterAllMaterials();
    // The new root entity filed under the set ("Default" for nil or empty),
    // or null when nothing could be instantiated.
    static PEntity* InstantiateHierarchy(const char* setName, const char* hierarchyName);
    // While the range cache is active these answer from it, whatever the set.
    static uint32_t GetInstancesCount(const char* setName);
    static PEntity* GetInstance(const char* setName, uint32_t index);
    // The instance's entities after its root; 0 or null for other entities.
    static uint32_t GetInstanceSubEntitiesCount(PEntity* entity);
    static PEntity* GetInstanceSubEntity(PEntity* entity, uint32_t index);
    // The instance's clones of the first listed class the given class is or
    // derives from (nodes, LOD groups, directly cloned mesh instances, lights,
    // cameras, locators, triggers, splines, sprite animation and emitter instances).
    static uint32_t GetInstanceSubObjectsCount(PEntity* entity, PClassDescriptor* objectClass);
    // The clone typed with the class passed in; empty (nil) when there is none.
    static PTypedObject GetInstanceSubObject(PEntity* entity, PClassDescriptor* objectClass, uint32_t index);
    // Caches the set's instances whose node lies within the radius of the
    // point and makes the cache active, also for a set that does not exist.
    static void PrepareCacheOfInstancesInRange(const char* setName, float x, float y, float z, float radius);
    // The cache goes inactive; its elements stay.
    static void ClearCacheOfInstancesInRange();

    // Takes the instance out of the set (the set's last instance moves into
    // its place) and unregisters its lights and emitter instances.
    static void DeleteInstanceReferences(const char* setName, PEntity* entity);
    // Releases everything made for the instance. Its root entity is taken out
    // of every set and the range cache too, so that it is never handed out again.
    static void DeleteInstanceMemory(PEntity* entity);
    static void DeleteInstance(const char* setName, PEntity* entity);
    // Releases the set's instances and forgets the set.
    static void DeleteAllInstances(const char* setName);
    // Every set, in name order.
    static void Clear();

    // The clone set of an instance's root entity, or null.
    static PCloning::PHierarchyCloneSet* FindCloneSet(const PEntity* root);
};

}  // namespace PGameplay
}  // namespace Zodiv
