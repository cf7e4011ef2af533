#pragma once
// The engine module "Animation": animation classes and their key data types.
#include "ZodivUtility.h"

namespace Zodiv::PAnimation {

class PUtilityAnimation : public PUtility {
public:
    PUtilityAnimation();
};

}  // namespace Zodiv::PAnimation
