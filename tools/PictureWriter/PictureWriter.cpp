/*
 * Builds a cluster holding one texture and hands its bytes back through the file argument. The
 * solid variant fills an array with one colour and passes it to the general function, so row order
 * and pixel format are settled in one place.
 */
#include "PictureWriter.h"

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "ZodivClusterWriter.h"

namespace zodivtools {

Zodiv::PResult WritePictureCluster(uint32_t width, uint32_t height, const uint32_t* texels, std::vector<uint8_t>& file) {
    using namespace Zodiv::PRendering;
    PTexture2D texture;
    texture.m_width = width;
    texture.m_height = height;
    texture.m_mipmapCount = 0;  // the one level only
    texture.m_maxMipLevel = 0;
    texture.m_textureFlags = 0;
    PClusterWriter writer;
    const uint32_t list = writer.addInstanceList(Zodiv::GetTypeDescriptor<PTexture2D>(), &texture, 1);
    const Zodiv::PResult fixup = writer.addUserFixupPointer(list, 0, "m_format", PTextureFormat::Find("RGBA8"));
    if (fixup != Zodiv::PE_NOERR) return fixup;
    std::vector<uint32_t> rows(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        // Source row y lands in row height - 1 - y: with a height of 4, row 0 goes to row 3 and
        // row 3 to row 0, while x stays the same.
        for (uint32_t x = 0; x < width; ++x) rows[size_t(height - 1 - y) * width + x] = texels[size_t(y) * width + x];
    }
    writer.addTextureData(rows.data(), uint32_t(rows.size() * sizeof(uint32_t)));
    return writer.write(file);
}

Zodiv::PResult WriteSolidPictureCluster(uint32_t width, uint32_t height, uint32_t colour, std::vector<uint8_t>& file) {
    const std::vector<uint32_t> texels(size_t(width) * height, colour);
    return WritePictureCluster(width, height, texels.data(), file);
}

}  // namespace zodivtools
