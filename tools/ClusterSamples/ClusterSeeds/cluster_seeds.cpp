// cluster_seeds: writes the sample clusters into a folder, one file each, as
// the seed corpus of the cluster loader's fuzz target.
//   cluster_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ZodivClusterSamples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cluster_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = 0;
    for (const auto& [name, bytes] : zodivtools::samples::SeedFiles()) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "cluster_seeds: %s not written\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
