#include "Gameplay/ZodivGameplayUtility.h"

#include "Gameplay/ZodivScriptableComponent.h"

namespace Zodiv::PGameplay {

PUtilityGameplay::PUtilityGameplay() : PUtility("Gameplay") {}

PResult PUtilityGameplay::initialize() {
    PClassDescriptor* scriptable = GetTypeDescriptor<PScriptableComponent>();
    if (!scriptable->membersRegistered()) scriptable->registerMembers();
    return PE_NOERR;
}

}  // namespace Zodiv::PGameplay
