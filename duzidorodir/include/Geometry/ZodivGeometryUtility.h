#pragma once
// The engine module "Geometry": geometry classes and the render data types.
#include "ZodivUtility.h"

namespace Zodiv::PGeometry {

class PUtilityGeometry : public PUtility {
public:
    PUtilityGeometry();
    // Registers the geometry classes, then the render data types.
    PResult initialize() override;
    // Unregisters the render data types.
    PResult terminate() override;
};

}  // namespace Zodiv::PGeometry
