#include "DynamicGeometry/ZodivDynamicGeometryUtility.h"

namespace Zodiv::PDynamicGeometry {

PUtilityDynamicGeometry::PUtilityDynamicGeometry() : PUtility("DynamicGeometry") {}

}  // namespace Zodiv::PDynamicGeometry
