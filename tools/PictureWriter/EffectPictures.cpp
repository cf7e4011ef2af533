#include "EffectPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zodivtools {

namespace {

constexpr uint32_t SIDE = 32;

uint32_t Texel(float r, float g, float b, float a) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(b) << 16 | byte(g) << 8 | byte(r);
}

bool EndsWith(const char* name, const char* end) {
    const size_t n = std::strlen(name), m = std::strlen(end);
    return n >= m && std::strcmp(name + n - m, end) == 0;
}

bool StartsWith(const char* name, const char* start) { return std::strncmp(name, start, std::strlen(start)) == 0; }

// Every texel from its centre's coordinates, 0..1 from the left and the top.
template <class Shade>
EffectPicture Draw(Shade shade) {
    EffectPicture picture{SIDE, SIDE, std::vector<uint32_t>(size_t(SIDE) * SIDE)};
    for (uint32_t y = 0; y < SIDE; ++y) {
        for (uint32_t x = 0; x < SIDE; ++x) {
            const float u = (float(x) + 0.5f) / float(SIDE), v = (float(y) + 0.5f) / float(SIDE);
            picture.m_texels[size_t(y) * SIDE + x] = shade(u, v);
        }
    }
    return picture;
}

// 1 inside `inner` of the centre, 0 beyond `outer`, a soft edge between.
float Disc(float u, float v, float inner, float outer) {
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    return std::clamp((outer - d) / (outer - inner), 0.0f, 1.0f);
}

}  // namespace

EffectPicture MakeEffectPicture(const char* name, uint32_t plainColour) {
    if (EndsWith(name, "_nml")) {
        return Draw([](float, float) { return Texel(0.5f, 0.5f, 1.0f, 1.0f); });
    }
    if (StartsWith(name, "blood_") || std::strcmp(name, "effect19") == 0) {
        const bool white = EndsWith(name, "_white");
        return Draw([white](float u, float v) {
            const float a = Disc(u, v, 0.3f, 0.45f);
            return white ? Texel(1.0f, 1.0f, 1.0f, a) : Texel(0.6f, 0.02f, 0.02f, a);
        });
    }
    if (StartsWith(name, "kiseki") || StartsWith(name, "heka_kiseki")) {
        // Bright along the middle of the ribbon, fading to both edges.
        return Draw([](float, float v) { return Texel(1.0f, 1.0f, 1.0f, 1.0f - std::abs(2.0f * v - 1.0f)); });
    }
    if (StartsWith(name, "whip")) {
        return Draw([](float u, float v) {
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            return Texel(0.9f, 0.8f, 1.0f, std::clamp(1.0f - std::abs(d - 0.35f) * 10.0f, 0.0f, 1.0f));
        });
    }
    if (std::strcmp(name, "effect00") == 0) {
        // The streak: opaque across the middle of its width.
        return Draw([](float u, float) { return Texel(1.0f, 1.0f, 1.0f, std::clamp((0.45f - std::abs(u - 0.5f)) * 8.0f, 0.0f, 1.0f)); });
    }
    if (std::strcmp(name, "effect11") == 0) {
        // The vignette: clear in the middle, opaque towards the border.
        return Draw([](float u, float v) {
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            return Texel(1.0f, 1.0f, 1.0f, std::clamp((d - 0.2f) / 0.1f, 0.0f, 1.0f));
        });
    }
    return EffectPicture{4, 4, std::vector<uint32_t>(16, plainColour)};
}

}  // namespace zodivtools
