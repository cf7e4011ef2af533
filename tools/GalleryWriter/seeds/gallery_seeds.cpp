// gallery_seeds: writes the gallery list readers' seed corpora,
// <folder>/sound_list and <folder>/model_list.
//   gallery_seeds <folder>
#include <cstdio>
#include <string>

#include "GalleryWriter.h"
#include "ZodivSeedFolder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gallery_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    int status = zodivtools::WriteSeedFolder("gallery_seeds", (folder + "/sound_list").c_str(), kzrtools::SoundListSeeds());
    status |= zodivtools::WriteSeedFolder("gallery_seeds", (folder + "/model_list").c_str(), kzrtools::ModelListSeeds());
    return status;
}
