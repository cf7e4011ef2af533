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
    static uint32_t GetInstancesCount(const char* setName);
    static PEntity* GetInstance(const char* setName, uint32_t index);

    // The clone set of an instance's root entity, or null.
    static PCloning::PHierarchyCloneSet* FindCloneSet(const PEntity* root);
};

}  // namespace PGameplay
}  // namespace Zodiv
