// Fuzz target of the audio kit's description readers: the same bytes offered
// as a cue sheet and as global settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/AudioDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    platform::audio::CueSheetDescription sheet;
    platform::audio::ReadCueSheetDescription(data, size, sheet, error);
    platform::audio::AcfDescription acf;
    platform::audio::ReadAcfDescription(data, size, acf, error);
    return 0;
}
