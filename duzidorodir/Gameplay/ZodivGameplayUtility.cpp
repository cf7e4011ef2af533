#include "Gameplay/ZodivGameplayUtility.h"

#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivScriptableComponent.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"

namespace Zodiv::PGameplay {

namespace {

void Register(PClassDescriptor* descriptor) {
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace

PUtilityGameplay::PUtilityGameplay() : PUtility("Gameplay") {}

PResult PUtilityGameplay::initialize() {
    Register(GetTypeDescriptor<PLocator>());
    PType::registerType(GetLocatorShapeTypeDescriptor());
    // The spawner registers its functions here, between the locators and the splines.
    Register(GetTypeDescriptor<PSplineDistanceSample>());
    Register(GetTypeDescriptor<PSpline>());
    Register(GetTypeDescriptor<PTrigger>());
    PType::registerType(GetTriggerTypeDescriptor());
    Register(GetTypeDescriptor<PTriggerReceiverComponent>());
    Register(GetTypeDescriptor<PQuarryComponent>());
    Register(GetTypeDescriptor<PTriggerReceiverTypeCallbackData>());
    Register(GetTypeDescriptor<PScriptableComponent>());
    return PE_NOERR;
}

PResult PUtilityGameplay::terminate() {
    PTriggerType::DeleteDynamicTypes();
    return PE_NOERR;
}

}  // namespace Zodiv::PGameplay
