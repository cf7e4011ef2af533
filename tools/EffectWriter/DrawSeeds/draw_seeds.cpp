// draw_seeds <folder>: the draw fuzz target's seeds. Each is a block of 64
// bytes of setter choices (eight per call: material, parameter, setter, a
// count, a 32-bit value) in front of the lit effect's cluster with its
// material: no calls, the first eight setters once each with 1.0, and calls with a NaN.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ZodivEffectWriter.h"

namespace {

constexpr size_t CHOICE_BYTES = 64;  // as the draw fuzz target reads them

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) return 1;
    std::vector<uint8_t> effect;
    const bool written = zodivtools::WriteLitEffectCluster(effect, true) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    if (!written) return 1;
    const std::string root = argv[1];
    bool ok = true;
    int seed = 0;
    auto put = [&](const std::vector<uint8_t>& choices) {
        std::vector<uint8_t> bytes = choices;
        bytes.resize(CHOICE_BYTES, 0);
        bytes.insert(bytes.end(), effect.begin(), effect.end());
        ok = WriteFile(root + "/seed" + std::to_string(seed++), bytes) && ok;
    };
    put({});
    std::vector<uint8_t> every;
    for (uint8_t call = 0; call < CHOICE_BYTES / 8; ++call) {
        const uint8_t c[8] = {0, call, call, 16, 0x00, 0x00, 0x80, 0x3F};  // 1.0f
        every.insert(every.end(), c, c + 8);
    }
    put(every);
    std::vector<uint8_t> odd;
    for (uint8_t call = 0; call < CHOICE_BYTES / 8; ++call) {
        const uint8_t c[8] = {0, uint8_t(call * 3), uint8_t(call + 1), 96, 0xFF, 0xFF, 0xFF, 0x7F};  // a NaN
        odd.insert(odd.end(), c, c + 8);
    }
    put(odd);
    return ok ? 0 : 1;
}
