#pragma once
// Pictures as texture clusters, the entries picture packages hold: one
// RGBA8 texture without mipmaps.
#include <cstdint>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

// texels: width x height colours 0xAABBGGRR, the top row first (textures
// are stored bottom row first; the writer turns the rows over).
Zodiv::PResult WritePictureCluster(uint32_t width, uint32_t height, const uint32_t* texels, std::vector<uint8_t>& file);
// A picture of one colour.
Zodiv::PResult WriteSolidPictureCluster(uint32_t width, uint32_t height, uint32_t colour, std::vector<uint8_t>& file);

}  // namespace zodivtools
