#include "Physics/ZodivPhysicsUtility.h"

namespace Zodiv::PPhysics {

PUtilityPhysics::PUtilityPhysics() : PUtility("Physics") {}

}  // namespace Zodiv::PPhysics
