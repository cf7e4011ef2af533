// scene_seeds: writes the sample scene's cluster (its objects and its group
// of levels of detail) in both byte orders into a folder: seeds that join
// the cluster loader's fuzz corpus.
//   scene_seeds <folder>
#include <cstdio>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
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
    zodivtools::SeedFiles files{{"sample_scene", {}}, {"sample_scene_swapped", {}}};
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    bool written = true;
    for (int swapped = 0; swapped < 2; ++swapped)
        written &= zodivtools::WriteSceneCluster(scene, files[swapped].second, swapped != 0) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    if (!written) std::fprintf(stderr, "scene_seeds: the sample scene was not written\n");
    const int status = zodivtools::WriteSeedFolder("scene_seeds", argv[1], files);
    return written ? status : 1;
}
