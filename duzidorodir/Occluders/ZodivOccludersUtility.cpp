#include "Occluders/ZodivOccludersUtility.h"

namespace Zodiv::POccluderGeometry {

PUtilityOccluderGeometry::PUtilityOccluderGeometry() : PUtility("OccluderGeometry") {}

}  // namespace Zodiv::POccluderGeometry
