#include "Geometry/ZodivGeometryUtility.h"

#include "Geometry/ZodivMeshClasses.h"
#include "Geometry/ZodivShape.h"

namespace Zodiv::PGeometry {

PUtilityGeometry::PUtilityGeometry() : PUtility("Geometry") {}

PResult PUtilityGeometry::initialize() {
    RegisterGeometryClasses();
    RegisterMeshClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PGeometry
