#pragma once
// The engine module "Particle": the particle classes and the four named-type
// registries (which start empty).
#include "ZodivUtility.h"

namespace Zodiv::PParticle {

class PUtilityParticle : public PUtility {
public:
    PUtilityParticle();
    PResult initialize() override;
};

}  // namespace Zodiv::PParticle
