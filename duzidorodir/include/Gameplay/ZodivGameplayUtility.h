#pragma once
// The engine module "Gameplay": gameplay classes, locator shapes and trigger types.
#include "ZodivUtility.h"

namespace Zodiv {
class PClassDescriptor;
}

namespace Zodiv::PGameplay {

class PUtilityGameplay : public PUtility {
public:
    PUtilityGameplay();
    // Completes the registration of the gameplay classes and enters the shape
    // and trigger types' descriptors in the type registry; 0.
    PResult initialize() override;
    // Drops the trigger types made at run time and their pools; 0.
    PResult terminate() override;
    // The spawner's class, registered after the locators. Its code sits above
    // this module (it clones hierarchies), so the engine hands it in before
    // the modules start.
    static void SetSpawnerClass(PClassDescriptor* spawner);
};

}  // namespace Zodiv::PGameplay
