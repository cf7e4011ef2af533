// gameplay_seeds: writes the sample gameplay clusters, each in both byte
// orders, into a folder: seeds that join the cluster loader's fuzz corpus.
//   gameplay_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "ZodivGameplayWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gameplay_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "gameplay_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::GameplaySeedFiles();
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("gameplay_seeds", argv[1], files);
}
