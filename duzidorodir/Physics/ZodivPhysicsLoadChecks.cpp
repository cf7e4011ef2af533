// Checks of a loaded cluster's physics lists: a world's models, characters and
// kinematic bodies, a model's bodies. Stepping, adding and teardown walk these
// lists and unlink from them, so each must end within the cluster, and an
// object listed by an owner must name that owner (or it would stay listed
// after it goes).
#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsUtility.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"

namespace Zodiv::PPhysics {

namespace {

using PSerialization::PBinary::PLinkedChains;

// Puts the physics label on a refusal, so each check below only gives the object's index in its
// list and a reason.
PResult Refuse(const PInstanceList* list, uint32_t index, const char* what) {
    return PSerialization::PBinary::RefuseLinkedObject("Physics", list, index, what);
}

// The address comes back untyped and is read as that of the object's PBase part, so the cast goes
// through PBase before it steps down to T. An index without an object gives null, which each
// caller skips.
template <class T>
T* LoadedObject(PInstanceList* list, uint32_t i) {
    void* base = list->objectAtIndex(i);
    return base ? static_cast<T*>(static_cast<PBase*>(base)) : nullptr;
}

// Gives the address of the link and not its value, which lets the chain checker test the stored
// pointer itself before anything follows it.
template <class T>
auto NextOf() {
    return [](const T* at, PClassDescriptor*) { return &at->m_next; };
}

// The kinematic list has a link field of its own, so one body can stand in its model's list and in
// a world's kinematic list at the same time.
const auto NextKinematic = [](const PPhysicsRigidBody* body, PClassDescriptor*) {
    return &body->m_nextKinematicRigidBody;
};

// For each list the end test comes first. Only once the chain is known to end inside the cluster
// may the plain loop after it follow m_next and read the owner of each entry.
PResult CheckLoadedWorlds(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    PLinkedChains models(cluster, GetTypeDescriptor<PPhysicsModel>());
    PLinkedChains controllers(cluster, GetTypeDescriptor<PPhysicsCharacterControllerBase>());
    PLinkedChains kinematic(cluster, GetTypeDescriptor<PPhysicsRigidBody>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PPhysicsWorldBase* world = LoadedObject<PPhysicsWorldBase>(list, i);
        if (!world) continue;
        // The owners name their world as a PPhysicsWorld, so the base pointer is cast to compare
        // addresses; nothing is read through it.
        const PPhysicsWorld* self = static_cast<const PPhysicsWorld*>(world);
        if (!models.endsAt(&world->m_models, NextOf<PPhysicsModel>()))
            return Refuse(list, i, "its model list runs in a loop or leaves the cluster");
        for (const PPhysicsModel* model = world->m_models; model; model = model->m_next)
            if (model->m_world != self) return Refuse(list, i, "a model of its list names another world");
        if (!controllers.endsAt(&world->m_characterControllers, NextOf<PPhysicsCharacterControllerBase>()))
            return Refuse(list, i, "its character list runs in a loop or leaves the cluster");
        for (const PPhysicsCharacterControllerBase* c = world->m_characterControllers; c; c = c->m_next)
            if (c->m_world != self) return Refuse(list, i, "a character of its list names another world");
        // There is no owner test for this list, because a body names a model and has no world
        // field that could be compared.
        if (!kinematic.endsAt(&world->m_kinematicRigidBodies, NextKinematic))
            return Refuse(list, i, "its kinematic list runs in a loop or leaves the cluster");
    }
    return PE_NOERR;
}

// Starts at the model itself and not at a list head, so a model that no world lists has its
// following links and its world checked too.
PResult CheckLoadedModels(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    PLinkedChains models(cluster, GetTypeDescriptor<PPhysicsModel>());
    PLinkedChains bodies(cluster, GetTypeDescriptor<PPhysicsRigidBody>());
    const PLinkedChains worlds(cluster, GetTypeDescriptor<PPhysicsWorld>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PPhysicsModel* model = LoadedObject<PPhysicsModel>(list, i);
        if (!model) continue;
        // The world pointer is tested for belonging to the cluster here; whether that world also
        // lists this model is not asked.
        if (!models.ends(model, NextOf<PPhysicsModel>()) || !worlds.holds(&model->m_world))
            return Refuse(list, i, "its world or the models after it are none of the cluster's, or loop");
        if (!bodies.endsAt(&model->m_rigidBodies, NextOf<PPhysicsRigidBody>()))
            return Refuse(list, i, "its body list runs in a loop or leaves the cluster");
        for (const PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next)
            if (body->m_model != model) return Refuse(list, i, "a body of its list names another model");
    }
    return PE_NOERR;
}

// A body naming a model must be in that model's list (else its destructor
// would reach a model that may be gone).
PResult CheckLoadedBodies(PInstanceList* list) {
    // The two chain checkers have the same type but follow different links, m_next and
    // m_nextKinematicRigidBody, so they must be kept apart.
    PCluster* cluster = list->m_cluster;
    PLinkedChains bodies(cluster, GetTypeDescriptor<PPhysicsRigidBody>());
    PLinkedChains kinematic(cluster, GetTypeDescriptor<PPhysicsRigidBody>());
    const PLinkedChains models(cluster, GetTypeDescriptor<PPhysicsModel>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PPhysicsRigidBodyBase* body = LoadedObject<PPhysicsRigidBodyBase>(list, i);
        if (!body) continue;
        // Lists link the program's own body class alone; a body of a base class is in none.
        const bool own = list->m_classDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>());
        const PPhysicsRigidBody* linked = own ? static_cast<const PPhysicsRigidBody*>(body) : nullptr;
        if (!kinematic.ends(linked, NextKinematic))
            return Refuse(list, i, "the kinematic list after it runs in a loop or leaves the cluster");
        // This has to pass before the lines below read m_rigidBodies through the model pointer.
        if (!models.holds(&body->m_model)) return Refuse(list, i, "it names a model that is none of the cluster's");
        if (!body->m_model) continue;
        // The model's list is tested here again and not left to CheckLoadedModels, so this check
        // does not depend on which of the two runs first.
        if (!bodies.endsAt(&body->m_model->m_rigidBodies, NextOf<PPhysicsRigidBody>()))
            return Refuse(list, i, "its model's body list runs in a loop or leaves the cluster");
        // Walks the list until the body turns up. With a list of A and B, a body C that names the
        // model is not found and is refused. A body of a base class has a null linked pointer, so
        // it is refused as soon as it names a model.
        bool listed = false;
        for (const PPhysicsRigidBody* b = body->m_model->m_rigidBodies; b && !listed; b = b->m_next)
            listed = linked && b == linked;
        if (!listed) return Refuse(list, i, "it names a model whose list does not hold it");
    }
    return PE_NOERR;
}

// Checks only what hangs on the character itself: its own m_world and the chain after it. That a
// listed character names the right world is tested from the world's side in CheckLoadedWorlds.
PResult CheckLoadedControllers(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    PLinkedChains controllers(cluster, GetTypeDescriptor<PPhysicsCharacterControllerBase>());
    const PLinkedChains worlds(cluster, GetTypeDescriptor<PPhysicsWorld>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PPhysicsCharacterControllerBase* c = LoadedObject<PPhysicsCharacterControllerBase>(list, i);
        if (c && (!controllers.ends(c, NextOf<PPhysicsCharacterControllerBase>()) || !worlds.holds(&c->m_world)))
            return Refuse(list, i, "its world or the characters after it are none of the cluster's, or loop");
    }
    return PE_NOERR;
}

}  // namespace

// Three of the four checks are registered for base classes, and the functions cast to those same
// bases. CheckLoadedBodies therefore looks at the list's class descriptor before it treats an
// entry as a PPhysicsRigidBody.
void RegisterPhysicsLoadChecks() {
    using PSerialization::PBinary::RegisterLoadCheck;
    RegisterLoadCheck(GetTypeDescriptor<PPhysicsWorldBase>(), CheckLoadedWorlds);
    RegisterLoadCheck(GetTypeDescriptor<PPhysicsModel>(), CheckLoadedModels);
    RegisterLoadCheck(GetTypeDescriptor<PPhysicsRigidBodyBase>(), CheckLoadedBodies);
    RegisterLoadCheck(GetTypeDescriptor<PPhysicsCharacterControllerBase>(), CheckLoadedControllers);
}

}  // namespace Zodiv::PPhysics
