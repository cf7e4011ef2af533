// scene_seeds: writes the sample scene's cluster (its objects and its group
// of levels of detail) in both byte orders into a folder: seeds that join
// the cluster loader's fuzz corpus.
//   scene_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ZodivSceneWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "scene_seeds: the engine did not start\n");
        return 1;
    }
    // The objects are laid out as the running engine's reflection describes them.
    std::vector<uint8_t> files[2];
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    bool written = true;
    for (int swapped = 0; swapped < 2; ++swapped)
        written &= zodivtools::WriteSceneCluster(scene, files[swapped], swapped != 0) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();

    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = written ? 0 : 1;
    const char* const names[2] = {"sample_scene", "sample_scene_swapped"};
    for (int i = 0; i < 2; ++i) {
        std::ofstream out(folder / names[i], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(files[i].data()), std::streamsize(files[i].size()));
        if (files[i].empty() || !out) {
            std::fprintf(stderr, "scene_seeds: %s not written\n", names[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
