#pragma once
// The engine module "Gameplay": gameplay classes, locator shapes and trigger types.
#include "ZodivUtility.h"

namespace Zodiv::PGameplay {

class PUtilityGameplay : public PUtility {
public:
    PUtilityGameplay();
    // Completes the registration of the gameplay classes and enters the shape
    // and trigger types' descriptors in the type registry; 0.
    PResult initialize() override;
    // Drops the trigger types made at run time and their pools; 0.
    PResult terminate() override;
};

}  // namespace Zodiv::PGameplay
