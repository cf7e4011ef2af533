#pragma once
// The engine module "Geometry": geometry classes and the render data types.
#include "ZodivUtility.h"

namespace Zodiv::PGeometry {

class PUtilityGeometry : public PUtility {
public:
    PUtilityGeometry();
    // Registers the geometry classes.
    PResult initialize() override;
};

}  // namespace Zodiv::PGeometry
