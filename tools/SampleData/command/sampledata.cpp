// Builds the sample data folder: sampledata <folder>.
#include <cstdio>

#include "SampleData.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    sampledata::DataFolder folder(argv[1]);
    const bool ok = sampledata::BuildSampleData(folder);
    for (const std::string& path : folder.written()) std::printf("wrote %s\n", path.c_str());
    for (const std::string& path : folder.failures()) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return ok ? 0 : 1;
}
