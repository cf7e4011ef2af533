// sprite_seeds: writes the sample sprite clusters, each in both byte
// orders, into a folder: seeds that join the cluster loader's fuzz corpus.
//   sprite_seeds <folder>
#include <cstdio>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "ZodivSpriteWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sprite_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "sprite_seeds: the engine did not start\n");
        return 1;
    }
    const auto files = zodivtools::SpriteSeedFiles();
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("sprite_seeds", argv[1], files);
}
