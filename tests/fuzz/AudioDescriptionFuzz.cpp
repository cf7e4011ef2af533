// Fuzz target of the audio kit's description readers (cue sheets and global
// settings). With clang it is a libFuzzer target; otherwise a driver that
// reads every file named on its command line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/AudioDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    platform::audio::CueSheetDescription sheet;
    platform::audio::ReadCueSheetDescription(data, size, sheet, error);
    platform::audio::AcfDescription acf;
    platform::audio::ReadAcfDescription(data, size, acf, error);
    return 0;
}

#ifndef ZODIV_LIBFUZZER
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (!file) continue;
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
#endif
