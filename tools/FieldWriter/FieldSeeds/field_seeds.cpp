// field_seeds: writes the sample field's cluster in both byte orders into a
// folder: seeds that join the cluster loader's fuzz corpus.
//   field_seeds <folder>
#include <cstdio>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "FieldStageWriter.h"
#include "ZodivSeedFolder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: field_seeds <folder>\n");
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "field_seeds: the engine did not start\n");
        return 1;
    }
    // The objects are laid out as the running engine's reflection describes them.
    zodivtools::SeedFiles files{{"sample_field", {}}, {"sample_field_swapped", {}}};
    const kzrtools::FieldSource field = kzrtools::MakeSampleField();
    bool written = true;
    for (int swapped = 0; swapped < 2; ++swapped)
        written &= kzrtools::WriteFieldCluster(field, files[swapped].second, swapped != 0) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    if (!written) std::fprintf(stderr, "field_seeds: the sample field was not written\n");
    const int status = zodivtools::WriteSeedFolder("field_seeds", argv[1], files);
    return written ? status : 1;
}
