// cluster_seeds: writes the sample clusters into a folder, one file each, as
// the seed corpus of the cluster loader's fuzz target.
//   cluster_seeds <folder>
#include <cstdio>

#include "ZodivClusterSamples.h"
#include "ZodivSeedFolder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cluster_seeds <folder>\n");
        return 2;
    }
    return zodivtools::WriteSeedFolder("cluster_seeds", argv[1], zodivtools::samples::SeedFiles());
}
