#pragma once
// Writers of the particle-effect kit's effect descriptions and of the
// effect packages' texture clusters, for tests and the sample data.
#include <cstdint>
#include <vector>

#include "ZodivResult.h"
#include "effectkit/EffectDescription.h"

namespace tools::effectkit {

std::vector<uint8_t> WriteEffectDescription(const platform::effectkit::EffectDescription& effect);

// A cluster of one RGBA8 2D texture of width x height texels (row by row,
// four bytes each), no mips. 5 when the texels do not fill the size.
Zodiv::PResult WriteTextureCluster(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels,
                                   std::vector<uint8_t>& file);

}  // namespace tools::effectkit
