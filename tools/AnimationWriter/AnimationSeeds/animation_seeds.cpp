// animation_seeds: writes the skinned strip's sample locomotion cluster, in
// both byte orders, into a folder: seeds that join the cluster loader's corpus.
//   animation_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/ZodivEngine.h"
#include "ZodivAnimationWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: animation_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "animation_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::CharacterAnimationSeedFiles();
    Zodiv::TerminateEngine();

    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = files.empty() ? 1 : 0;
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "animation_seeds: %s not written\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
