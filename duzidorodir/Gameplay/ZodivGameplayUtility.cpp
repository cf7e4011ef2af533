/*
 * Registers the gameplay classes and the locator and trigger types at start-up, and deletes the
 * dynamic trigger types at the end. The spawner's class is handed in from outside through
 * SetSpawnerClass, which must happen before initialize, or that class is passed over.
 */
#include "Gameplay/ZodivGameplayUtility.h"

#include "Gameplay/ZodivAttachableComponent.h"
#include "Gameplay/ZodivGameplayComponents.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivScriptedComponent.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"

namespace Zodiv::PGameplay {

namespace {

// The check keeps a class that is already registered from having its members added a second time.
void Register(PClassDescriptor* descriptor) {
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// A static inside a function is set up on first use, so the class can be handed in even while
// other files' globals are still being built. The reference lets SetSpawnerClass assign to it.
PClassDescriptor*& SpawnerClass() {
    static PClassDescriptor* s_spawner = nullptr;
    return s_spawner;
}

}  // namespace

void PUtilityGameplay::SetSpawnerClass(PClassDescriptor* spawner) { SpawnerClass() = spawner; }

PUtilityGameplay::PUtilityGameplay() : PUtility("Gameplay") {}

PResult PUtilityGameplay::initialize() {
    Register(GetTypeDescriptor<PLocator>());
    PType::registerType(GetLocatorShapeTypeDescriptor());
    if (PClassDescriptor* spawner = SpawnerClass()) Register(spawner);
    Register(GetTypeDescriptor<PSplineDistanceSample>());
    Register(GetTypeDescriptor<PSpline>());
    Register(GetTypeDescriptor<PSplineFollowerComponent>());
    Register(GetTypeDescriptor<PTrigger>());
    PType::registerType(GetTriggerTypeDescriptor());
    Register(GetTypeDescriptor<PTriggerReceiverComponent>());
    Register(GetTypeDescriptor<PQuarryComponent>());
    Register(GetTypeDescriptor<PTriggerReceiverTypeCallbackData>());
    Register(GetTypeDescriptor<PTimerComponent>());
    Register(GetTypeDescriptor<PScriptableComponent>());
    Register(GetTypeDescriptor<PScriptedComponent>());
    Register(GetTypeDescriptor<PCameraControllerComponent>());
    Register(GetTypeDescriptor<PAttachableComponent>());
    return PE_NOERR;
}

PResult PUtilityGameplay::terminate() {
    PTriggerType::DeleteDynamicTypes();
    return PE_NOERR;
}

}  // namespace Zodiv::PGameplay
