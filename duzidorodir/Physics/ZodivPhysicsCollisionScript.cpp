// Collision scripts: found during a step, scheduled after it.
#include <new>
#include <type_traits>

#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"

namespace Zodiv::PPhysics {

namespace {

// The handler of a rigid body or a character controller; null for any other object.
const PScripting::PScriptCallbackHandler* HandlerOf(const PTypedObject& object) {
    // Both halves are needed: the descriptor decides which cast below is valid, and a descriptor
    // without an object would yield an address off a null pointer.
    if (!object.m_object || !object.m_classDescriptor) return nullptr;
    if (object.m_classDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>()))
        return &static_cast<const PPhysicsRigidBody*>(object.m_object)->m_scriptHandler;
    if (object.m_classDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsCharacterController>()))
        return &static_cast<const PPhysicsCharacterController*>(object.m_object)->m_scriptHandler;
    return nullptr;
}

// Turns one queued record into a scheduled script call. Each failed check drops the call; a
// missing entry point or an unknown one also prints a warning, since that is a content error
// rather than an object without a script.
void ScheduleCollisionScript(PScripting::PScheduler* scheduler, const PTypedObject& object,
                             const PPhysicsCallbackData& record) {
    const PScripting::PScriptCallbackHandler* handler = HandlerOf(object);
    PScripting::PScript* script = handler ? handler->getHandlerScript() : nullptr;
    if (!script || !scheduler) return;
    const char* name = script->m_sourceName.text() ? script->m_sourceName.text() : "";
    const char* entryPoint = handler->m_entryPoint.text();
    if (!entryPoint || !*entryPoint) {
        PrintTTY(PTTY_WARNING, "No entry point declared for script '%s'", name);
        return;
    }
    if (script->m_functionNames.findText(entryPoint, 0) < 0) {
        PrintTTY(PTTY_WARNING, "Unable to find entryPoint '%s' in script '%s'", entryPoint, name);
        return;
    }
    // The script runs later, while flushCollisionScripts empties the queue holding the record as
    // soon as scheduling is done. The script therefore gets its own copy in the scheduler's
    // buffer.
    void* block = scheduler->getAsyncProcessBuffer().allocateBlock(sizeof(PPhysicsCallbackData));
    if (!block) return;
    PPhysicsCallbackData* copy = new (block) PPhysicsCallbackData(record);
    scheduler->scheduleScript(script, copy, GetTypeDescriptor<PPhysicsCallbackData>(), entryPoint,
                              handler->getHandlerContext());
}

}  // namespace

// Queues the contact instead of scheduling it, because it is reached from inside a simulation
// step. An object whose handler has no script is still queued here and dropped by
// ScheduleCollisionScript.
void CallScriptCollisionHandler(PPhysicsWorldBullet* world, const PTypedObject& object,
                                const PPhysicsCallbackData& record) {
    if (!world || !PPhysicsInterface::GetInstance()->m_scriptScheduler || !HandlerOf(object)) return;
    world->m_pendingCollisionScripts.append({object, record});
}

// Removes what the queue still holds of an object, so that a later flush meets no pointer to it.
// Nothing here locks the queue, so no step may be running meanwhile.
void PPhysicsWorldBullet::forgetCollisionScriptsOf(const PBase* object) {
    if (!object) return;
    const uint32_t count = m_pendingCollisionScripts.getCount();
    PPhysicsPendingCollisionScript* pending = m_pendingCollisionScripts.getData();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Skipped entries are overwritten by later ones, which keep their order: forgetting A in
        // A, B, A, C moves B to 0 and C to 1, leaving a count of 2.
        if (pending[i].m_object.m_object == object) continue;
        // An entry belonging to another object survives, but its record may name the forgotten one
        // as partner. That side is blanked, so the script sees an empty object.
        for (PTypedObject* partner : {&pending[i].m_record.m_collisionObjectA, &pending[i].m_record.m_collisionObjectB})
            if (partner->m_object == object) *partner = PTypedObject();
        if (kept != i) pending[kept] = pending[i];
        ++kept;
    }
    if (kept == count) return;
    if (kept == 0) {
        m_pendingCollisionScripts.resize(0);
    } else {
        // The tail holds plain records: the count shrinks in place, so that
        // forgetting needs no memory.
        static_assert(std::is_trivially_destructible_v<PPhysicsPendingCollisionScript>);
        // m_count also carries the PARRAY_NOT_OWNED flag, which has to survive the new count.
        m_pendingCollisionScripts.m_count = kept | (m_pendingCollisionScripts.m_count & PARRAY_NOT_OWNED);
    }
}

// Schedules the contacts in the order they were queued, then empties the queue. Without a
// scheduler the entries are discarded, not kept for a later flush.
void PPhysicsWorldBullet::flushCollisionScripts() {
    PScripting::PScheduler* scheduler = PPhysicsInterface::GetInstance()->m_scriptScheduler;
    for (const PPhysicsPendingCollisionScript& pending : m_pendingCollisionScripts)
        ScheduleCollisionScript(scheduler, pending.m_object, pending.m_record);
    if (m_pendingCollisionScripts.getCount() != 0) m_pendingCollisionScripts.resize(0);
}

}  // namespace Zodiv::PPhysics
