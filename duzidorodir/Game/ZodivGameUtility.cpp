#include "Game/ZodivGameUtility.h"

#include "Game/ZodivGameSettings.h"

namespace Zodiv::PGame {

PUtilityGame::PUtilityGame() : PUtility("Game") {}

// Registers the settings class with its members, "PArray<PInputMap *>" built
// on the way, so that clusters and scripts can reach it.
PResult PUtilityGame::initialize() {
    PClassDescriptor* settings = GetTypeDescriptor<PGameSettings>();
    if (!settings->membersRegistered()) settings->registerMembers();
    return PE_NOERR;
}

}  // namespace Zodiv::PGame
