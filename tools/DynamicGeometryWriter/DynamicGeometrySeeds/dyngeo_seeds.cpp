// dyngeo_seeds: writes the sample clusters of network-driven meshes, in both
// byte orders, into a folder: the seeds of the modifier-network fuzz target.
//   dyngeo_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "ZodivDynamicGeometrySamples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dyngeo_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "dyngeo_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::DynamicGeometrySampleFiles();
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("dyngeo_seeds", argv[1], files, 12);
}
