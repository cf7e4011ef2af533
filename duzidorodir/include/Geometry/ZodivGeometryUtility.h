#pragma once
// The engine module "Geometry": geometry classes and the render data types.
#include "ZodivUtility.h"

namespace Zodiv::PGeometry {

class PUtilityGeometry : public PUtility {
public:
    PUtilityGeometry();
};

}  // namespace Zodiv::PGeometry
