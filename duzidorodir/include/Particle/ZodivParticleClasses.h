#pragma once
// The particle classes and the four named-type registries (which start
// empty). They have no engine module of their own: the engine registers them
// after its modules, as it does the sprite classes.
#include "ZodivResult.h"

namespace Zodiv::PParticle {

void RegisterParticleClasses();

}  // namespace Zodiv::PParticle
