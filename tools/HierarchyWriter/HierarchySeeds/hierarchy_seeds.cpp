// hierarchy_seeds: writes the sample hierarchy cluster, each in both byte
// orders, into a folder: seeds that join the cluster loader's fuzz corpus.
//   hierarchy_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/ZodivEngine.h"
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

    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = files.empty() ? 1 : 0;
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "hierarchy_seeds: %s not written\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
