#pragma once
// A cluster file that loads and is refused as it is finished: a particle
// cluster whose state block names an object outside it. The particle types
// it holds are registered while this lives.
#include <cstdint>
#include <vector>

#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"

namespace testsupport {

struct RefusedAtFinishCluster {
    RefusedAtFinishCluster()
        : m_registered(Zodiv::PParticle::RegisterParticleSimulationTypes() == Zodiv::PE_NOERR),
          m_written(m_registered && zodivtools::WriteParticleCluster(m_file, false,
                                                                     zodivtools::PParticleSpoilt::StateObjectsOffset) ==
                                        Zodiv::PE_NOERR) {}
    ~RefusedAtFinishCluster() {
        if (m_registered) Zodiv::PParticle::UnregisterParticleSimulationTypes();
    }
    RefusedAtFinishCluster(const RefusedAtFinishCluster&) = delete;
    RefusedAtFinishCluster& operator=(const RefusedAtFinishCluster&) = delete;

    std::vector<uint8_t> m_file;
    bool m_registered;
    bool m_written;
};

}  // namespace testsupport
