// Fuzz target of the cluster loader, with the sample classes registered so
// that stored layouts which differ from the program's are converted. With
// clang it is a libFuzzer target; otherwise a driver that loads every file
// named on its command line, and every file of a folder named there
// ("-accepted" first: fail unless every file loads).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterSamples.h"

namespace {

Zodiv::PResult LoadBytes(const uint8_t* data, size_t size) {
    zodivtools::samples::StartUp();
    if (size > 0xFFFFFFFFu) return Zodiv::PE_INVALID;
    Zodiv::PCluster cluster;
    Zodiv::PSerialization::PStreamReaderMemory stream(data, uint32_t(size));
    const Zodiv::PResult result = Zodiv::PSerialization::PBinary::LoadCluster(stream, cluster);
    stream.close();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadBytes(data, size);
    return 0;
}

#ifndef ZODIV_LIBFUZZER
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const bool requireAccepted = argc > 1 && std::strcmp(argv[1], "-accepted") == 0;
    std::vector<fs::path> files;
    for (int i = requireAccepted ? 2 : 1; i < argc; ++i) {
        if (!fs::is_directory(argv[i])) {
            files.emplace_back(argv[i]);
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[i])) files.push_back(entry.path());
    }
    int failures = 0;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            ++failures;
            continue;
        }
        const Zodiv::PResult result = LoadBytes(bytes.data(), bytes.size());
        if (requireAccepted && result != Zodiv::PE_NOERR) {
            std::fprintf(stderr, "%s refused: %d\n", path.c_str(), int(result));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
#endif
