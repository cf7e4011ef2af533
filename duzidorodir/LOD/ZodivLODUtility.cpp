#include "LOD/ZodivLODUtility.h"

namespace Zodiv::PLOD {

PUtilityLOD::PUtilityLOD() : PUtility("LOD") {}

}  // namespace Zodiv::PLOD
