// Builds the sample data folder: sampledata <folder> [--sample-save]. With
// --sample-save the first slot holds the sample save (a new game with orbs).
#include <cstdio>
#include <cstring>

#include "SampleData.h"

int main(int argc, char** argv) {
    const bool sampleSave = argc == 3 && std::strcmp(argv[2], "--sample-save") == 0;
    if (argc != 2 && !sampleSave) {
        std::fprintf(stderr, "usage: %s <data folder> [--sample-save]\n", argv[0]);
        return 2;
    }
    sampledata::DataFolder folder(argv[1]);
    bool ok = sampledata::BuildSampleData(folder);
    if (sampleSave) ok = sampledata::WriteSampleSave(folder, 0) && ok;
    for (const std::string& path : folder.written()) std::printf("wrote %s\n", path.c_str());
    for (const std::string& path : folder.failures()) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return ok ? 0 : 1;
}
