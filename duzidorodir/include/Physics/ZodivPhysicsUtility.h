#pragma once
// The engine module "Physics": physics classes.
#include "ZodivUtility.h"

namespace Zodiv::PPhysics {

class PUtilityPhysics : public PUtility {
public:
    PUtilityPhysics();
};

}  // namespace Zodiv::PPhysics
