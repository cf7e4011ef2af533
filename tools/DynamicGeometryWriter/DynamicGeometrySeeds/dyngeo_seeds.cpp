// dyngeo_seeds: writes the sample clusters of network-driven meshes, in both
// byte orders, into a folder: the seeds of the modifier-network fuzz target.
//   dyngeo_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/ZodivEngine.h"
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
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = files.size() == 12 ? 0 : 1;
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "dyngeo_seeds: %s not written\n", name.c_str());
            ++failures;
        }
    }
    if (files.size() != 12) std::fprintf(stderr, "dyngeo_seeds: %zu samples of 12 made\n", files.size());
    return failures == 0 ? 0 : 1;
}
