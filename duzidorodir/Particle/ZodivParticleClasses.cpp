#include "Particle/ZodivParticleUtility.h"

#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleElements.h"
#include "Particle/ZodivParticleSimulation.h"

namespace Zodiv::PParticle {

PUtilityParticle::PUtilityParticle() : PUtility("Particle") {}

PResult PUtilityParticle::initialize() {
    RegisterParticleElementClasses();
    RegisterEmitterClasses();
    RegisterParticleBudgetClasses();
    RegisterEmitterInstanceClasses();
    RegisterParticleSimulationClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PParticle
