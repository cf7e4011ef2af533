// Fuzz target of the lip-sync data reader: data that opens is read whole and
// asked for its mouth shape over the whole span of its times.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LipSyncData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the data's size, so reads past it are caught.
    const std::vector<uint8_t> bytes(data, data + size);
    CLipSyncData lipSync;
    if (!lipSync.Open(bytes.data(), uint32_t(bytes.size()))) return 0;
    volatile uint32_t sink = 0;
    const int32_t count = lipSync.GetCount() < 4096 ? lipSync.GetCount() : 4096;
    for (int32_t i = -1; i <= count; ++i) {
        sink = sink + lipSync.GetLetter(i);
        const float time = lipSync.GetTime(i);
        int32_t passed = 0;
        sink = sink + uint32_t(lipSync.ShapeAt(time + 0.5f, &passed) + passed);
    }
    for (float frame = -1.0f; frame < 120.0f; frame += 7.5f) sink = sink + uint32_t(lipSync.ShapeAt(frame));
    return 0;
}
