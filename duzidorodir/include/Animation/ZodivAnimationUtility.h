#pragma once
// The engine module "Animation": animation classes and their key data types.
#include "ZodivUtility.h"

namespace Zodiv::PAnimation {

class PUtilityAnimation : public PUtility {
public:
    PUtilityAnimation();
    // Registers the animation classes and the key data types.
    PResult initialize() override;
    // Unregisters the key data types.
    PResult terminate() override;
};

}  // namespace Zodiv::PAnimation
