/*
 * Builds a whole uncompressed 24-bit BMP in memory, a 54-byte header and then the padded rows, and
 * writes it out in one go.
 */
#pragma once
// The gallery suites' pictures: screen pixels (0xAABBGGRR, top row first) as
// a 24-bit picture file in the build's tests/gallery folder.
#include <cstdint>
#include <string>
#include <vector>

#include "PackageWriter.h"

namespace gallerytest {

inline void WriteGalleryBmp(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, const char* name) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of colour,
    // rounded up to 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> file(54 + size_t(rowBytes) * height, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 24;
    put32(34, rowBytes * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // A positive height means the bottom row comes first, so file row 0 takes the last
            // screen row.
            const uint32_t pixel = pixels[size_t(height - 1 - y) * width + x];
            uint8_t* out = &file[54 + size_t(y) * rowBytes + size_t(x) * 3];
            out[0] = uint8_t(pixel >> 16);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel);
        }
    zodivtools::WriteBytes(std::string(KZR_GALLERY_OUT_DIR) + "/" + name, file);
}

}  // namespace gallerytest
