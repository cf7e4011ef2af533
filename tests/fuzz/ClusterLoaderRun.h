#pragma once
// One input of the cluster loader's target, shared with the suite that
// replays the target's findings: every class a cluster can hold registered
// (the engine's, scripts and particles included, the framework's animation
// components and the loader's sample classes), the cluster loaded, finished,
// walked (ClusterWalk.h) and torn down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CAnimComponent.h"
#include "ClusterWalk.h"
#include "Engine/ZodivEngine.h"
#include "FuzzCluster.h"
#include "FuzzQuiet.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivClusterSamples.h"

namespace fuzzsupport {

inline void StartClusterLoader() {
    static const bool s_started = [] {
        SilenceEngineOutput();
        // The engine first: its start-up numbers the classes registered by then.
        if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR ||
            Zodiv::PParticle::RegisterParticleSimulationTypes() != Zodiv::PE_NOERR)
            std::abort();
        vor::zodiv::RegisterAnimComponentClasses();
        zodivtools::samples::StartUp();
        return true;
    }();
    (void)s_started;
}

// The load's result; what loaded has been walked and is gone on return.
inline Zodiv::PResult RunClusterLoader(const uint8_t* data, size_t size) {
    StartClusterLoader();
    Zodiv::PCluster cluster;
    const Zodiv::PResult result = LoadResolvedCluster(data, size, cluster);
    if (result == Zodiv::PE_NOERR) WalkCluster(cluster);
    return result;
}

}  // namespace fuzzsupport
