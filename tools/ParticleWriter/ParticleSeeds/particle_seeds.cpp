// particle_seeds: writes the sample particle clusters, sound, with a state
// object entry outside its block, with either half of a budget block's links
// and with either spoilt emitter segment, in both byte orders, into a folder:
// the particle fuzz target's corpus; they join the cluster loader's corpus too.
//   particle_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: particle_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR ||
        Zodiv::PParticle::RegisterParticleSimulationTypes() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "particle_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::ParticleSampleFiles();
    Zodiv::PParticle::UnregisterParticleSimulationTypes();
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("particle_seeds", argv[1], files, 12);
}
