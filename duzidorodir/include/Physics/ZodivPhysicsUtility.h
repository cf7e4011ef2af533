#pragma once
// The engine module "Physics": registers the physics classes and their two
// script enumerations, and gives Bullet the engine heap. The back end and its
// thread are started by the game, not here.
#include "ZodivUtility.h"

namespace Zodiv::PPhysics {

class PUtilityPhysics : public PUtility {
public:
    PUtilityPhysics();
    PResult initialize() override;
};

// The module's registrations, for callers that start it without the engine.
void RegisterPhysicsClasses();
// The loader's checks of the links between bodies and models (with the classes).
void RegisterPhysicsLoadChecks();
void RegisterPhysicsEnumerations();
void InstallBulletAllocator();

}  // namespace Zodiv::PPhysics
