#pragma once
// The engine module "Gameplay": gameplay classes, locator shapes and trigger types.
#include "ZodivUtility.h"

namespace Zodiv::PGameplay {

class PUtilityGameplay : public PUtility {
public:
    PUtilityGameplay();
    // Completes the registration of the gameplay classes; 0.
    PResult initialize() override;
};

}  // namespace Zodiv::PGameplay
