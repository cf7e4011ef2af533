/*
 * Builds a two-dimensional render target inside a cluster. The format name is looked up first, so
 * an unknown one gives PE_NOT_FOUND before anything is created; then a texture is made, sized and
 * wrapped in the target. Callers judge success by the pointer: with a null cluster, or when the
 * texture or target cannot be made, the result still reads PE_NOERR. The result pointer itself may
 * be null.
 */
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Serialization/ZodivCluster.h"

namespace Zodiv::PPostProcessing {

using PRendering::PRenderTarget;
using PRendering::PTexture2D;

PRenderTarget* CreateRenderTarget2D(PCluster* cluster, uint32_t width, uint32_t height, const char* format,
                                    uint8_t memoryType, uint8_t msaaType, PResult* result) {
    if (result != nullptr) *result = PE_NOERR;
    if (cluster == nullptr) return nullptr;
    PRendering::PTextureFormat* textureFormat = PRendering::PTextureFormat::Find(format);
    if (textureFormat == nullptr) {
        if (result != nullptr) *result = PE_NOT_FOUND;
        return nullptr;
    }
    auto* texture = static_cast<PTexture2D*>(cluster->create(GetTypeDescriptor<PTexture2D>()).m_object);
    if (texture == nullptr) return nullptr;
    if (PResult code = texture->setDimensions(width, height, textureFormat, 0); code != PE_NOERR) {
        if (result != nullptr) *result = code;
        return nullptr;
    }
    // Cleared before updateMaxMipLevel, so that the mip level is worked out for a texture without
    // automatic mipmaps.
    texture->m_textureFlags &= ~PRendering::PTEXTURE_AUTOMATIC_MIPMAPS;
    texture->m_memoryType = memoryType;
    texture->updateMaxMipLevel();
    PRenderTarget* target = createRenderTarget(cluster, texture);
    if (target != nullptr) target->m_msaaType = msaaType;
    return target;
}

}  // namespace Zodiv::PPostProcessing
