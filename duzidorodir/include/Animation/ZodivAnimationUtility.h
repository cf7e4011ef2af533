#pragma once
// The engine module "Animation": animation classes and their key data types.
#include "ZodivUtility.h"

namespace Zodiv::PAnimation {

class PUtilityAnimation : public PUtility {
public:
    PUtilityAnimation();
    // Registers the animation classes.
    PResult initialize() override;
};

}  // namespace Zodiv::PAnimation
