#include "Geometry/ZodivGeometryUtility.h"

namespace Zodiv::PGeometry {

PUtilityGeometry::PUtilityGeometry() : PUtility("Geometry") {}

}  // namespace Zodiv::PGeometry
