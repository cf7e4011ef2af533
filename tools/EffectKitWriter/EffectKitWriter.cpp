#include "EffectKitWriter.h"

#include <cstring>
#include <string>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "ZodivClusterWriter.h"

namespace tools::effectkit {

using namespace platform::effectkit;

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

}  // namespace

std::vector<uint8_t> WriteEffectDescription(const EffectDescription& effect) {
    std::vector<uint8_t> texts;
    auto addText = [&texts](const std::string& text) {
        const auto offset = uint32_t(texts.size());
        texts.insert(texts.end(), text.begin(), text.end());
        texts.push_back(0);
        return offset;
    };
    const uint32_t nameOffset = addText(effect.name);
    const uint32_t textureOffset = effect.texture.empty() ? kNoText : addText(effect.texture);
    std::vector<uint8_t> out;
    PutWord(out, kEffectMagic);
    PutWord(out, kEffectVersion);
    PutWord(out, uint32_t(kEffectRecordBytes));
    PutWord(out, uint32_t(texts.size()));
    PutWord(out, nameOffset);
    PutWord(out, textureOffset);
    PutWord(out, uint32_t(effect.emitFrames));
    PutWord(out, uint32_t(effect.particleFrames));
    PutWord(out, uint32_t(effect.particlesPerFrame));
    PutFloat(out, effect.size);
    for (float c : effect.colour) PutFloat(out, c);
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

Zodiv::PResult WriteTextureCluster(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels,
                                   std::vector<uint8_t>& file) {
    using namespace Zodiv;
    using namespace Zodiv::PRendering;
    if (width == 0 || height == 0 || texels.size() != size_t(width) * height * 4) return PE_INVALID;
    PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
    if (rgba == nullptr) return PE_NOT_INITIALIZED;
    zodivtools::PClusterWriter writer;
    PTexture2D texture;
    texture.m_width = width;
    texture.m_height = height;
    texture.m_mipmapCount = 0;
    texture.m_maxMipLevel = 0;
    texture.m_textureFlags = 0;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &texture, 1);
    if (PResult result = writer.addUserFixupPointer(list, 0, "m_format", rgba); result != PE_NOERR) return result;
    writer.addTextureData(texels.data(), uint32_t(texels.size()));
    return writer.write(file);
}

}  // namespace tools::effectkit
