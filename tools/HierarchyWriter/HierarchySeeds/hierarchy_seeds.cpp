// hierarchy_seeds: writes the sample hierarchy cluster, each in both byte
// orders, into a folder: seeds that join the cluster loader's fuzz corpus.
//   hierarchy_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "ZodivHierarchyWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hierarchy_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "hierarchy_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::HierarchySeedFiles();
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("hierarchy_seeds", argv[1], files);
}
