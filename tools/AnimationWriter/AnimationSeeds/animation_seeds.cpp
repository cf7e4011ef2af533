// animation_seeds: writes the skinned strip's sample locomotion cluster and
// the sample camera clips, in both byte orders, into a folder: seeds that
// join the cluster loader's corpus.
//   animation_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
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
    auto files = zodivtools::CharacterAnimationSeedFiles();
    for (auto& file : zodivtools::CameraAnimationSeedFiles()) files.push_back(std::move(file));
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("animation_seeds", argv[1], files);
}
