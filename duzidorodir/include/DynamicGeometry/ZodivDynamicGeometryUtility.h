#pragma once
// The engine module "DynamicGeometry": the modifier classes, the "PModifier"
// type and the fourteen built-in modifier codes.
#include "ZodivUtility.h"

namespace Zodiv::PDynamicGeometry {

class PUtilityDynamicGeometry : public PUtility {
public:
    PUtilityDynamicGeometry();
    // Enters the "PModifier" type and the classes, then registers the codes,
    // stopping at the first refusal (17 or 18), whose result it returns.
    PResult initialize() override;
    // Unregisters the codes; the types stay. 0.
    PResult terminate() override;
};

// The classes' part of initialize: the type and the member registration.
void RegisterDynamicGeometryClasses();

}  // namespace Zodiv::PDynamicGeometry
