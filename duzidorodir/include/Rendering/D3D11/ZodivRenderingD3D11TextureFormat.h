#pragma once
// The Direct3D 11 texture-format records: each named format with the four
// DXGI formats a texture of it is created and viewed with. Depth formats use
// a typeless resource so one texture is both depth target and sampled.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"

namespace Zodiv::PRendering {

class PTextureFormat : public PTextureFormatBase {
public:
    PTextureFormat(const char* name, uint32_t formatId, uint32_t usageFlags, uint32_t reservedWord,
                   uint32_t resourceFormat, uint32_t targetViewFormat, uint32_t shaderViewFormat,
                   uint32_t unorderedAccessViewFormat)
        : PTextureFormatBase(name, formatId, usageFlags),
          m_reservedFormatWord(reservedWord),
          m_resourceFormat(resourceFormat),
          m_targetViewFormat(targetViewFormat),
          m_shaderViewFormat(shaderViewFormat),
          m_unorderedAccessViewFormat(unorderedAccessViewFormat) {}

    // The registered record of that name or id, or null.
    static PTextureFormat* Find(const char* name);
    static PTextureFormat* FindById(uint32_t formatId);
    // The records of the swap chain's buffer ("RGBA8") and of the depth target
    // beside it ("DEPTH24S8"), registered or not.
    static PTextureFormat* GetBackBufferFormat();
    static PTextureFormat* GetDepthBufferFormat();

    uint32_t m_reservedFormatWord;
    uint32_t m_resourceFormat;
    uint32_t m_targetViewFormat;   // depth-stencil view format for depth formats
    uint32_t m_shaderViewFormat;
    uint32_t m_unorderedAccessViewFormat;
};

}  // namespace Zodiv::PRendering
