#pragma once
// The engine module "Animation": animation classes and their key data types.
#include "ZodivUtility.h"

namespace Zodiv::PAnimation {

class PUtilityAnimation : public PUtility {
public:
    PUtilityAnimation();
    // Registers the animation classes and the key data types and makes the
    // free list of evaluation job records.
    PResult initialize() override;
    // Gives back the job records and the slot budget, unregisters the key data types.
    PResult terminate() override;
};

}  // namespace Zodiv::PAnimation
