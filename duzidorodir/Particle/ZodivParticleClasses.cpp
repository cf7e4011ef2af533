/*
 * Registers the particle classes by calling each part's own registration function in turn:
 * elements, emitters, budget blocks with their load checks, emitter instances and simulation.
 */
#include "Particle/ZodivParticleClasses.h"

#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleElements.h"
#include "Particle/ZodivParticleSimulation.h"

namespace Zodiv::PParticle {

void RegisterParticleClasses() {
    RegisterParticleElementClasses();
    RegisterEmitterClasses();
    RegisterParticleBudgetClasses();
    RegisterEmitterInstanceClasses();
    RegisterParticleSimulationClasses();
}

}  // namespace Zodiv::PParticle
