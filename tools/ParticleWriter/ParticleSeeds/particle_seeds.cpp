// particle_seeds: writes the sample particle clusters, in both byte orders,
// into a folder: seeds that join the cluster loader's fuzz corpus.
//   particle_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/ZodivEngine.h"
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
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = files.size() == 2 ? 0 : 1;
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "particle_seeds: %s not written\n", name.c_str());
            ++failures;
        }
    }
    if (files.size() != 2) std::fprintf(stderr, "particle_seeds: %zu samples of 2 made\n", files.size());
    return failures == 0 ? 0 : 1;
}
