#pragma once
// The engine module "DynamicGeometry": modifier classes and modifiers.
#include "ZodivUtility.h"

namespace Zodiv::PDynamicGeometry {

class PUtilityDynamicGeometry : public PUtility {
public:
    PUtilityDynamicGeometry();
};

}  // namespace Zodiv::PDynamicGeometry
