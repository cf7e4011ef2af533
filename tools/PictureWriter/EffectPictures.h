#pragma once
// The pictures of the effect texture table, drawn from the entry's name:
// blood splats (red, or white for "_white" names), flat normal maps for
// "_nml" names, the trails' ribbons ("kiseki" names), the whip's rings, the
// screen-blood streak's shape ("effect00") and the vignette's border mask
// ("effect11"); other names get a plain square of the colour given.
#include <cstdint>
#include <vector>

namespace zodivtools {

struct EffectPicture {
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_texels;  // 0xAABBGGRR, the top row first
};

EffectPicture MakeEffectPicture(const char* name, uint32_t plainColour);

}  // namespace zodivtools
