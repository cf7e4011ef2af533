/*
 * Keeps the platform-neutral side of textures and render targets: sizes, mip counts, and the link
 * between a texture and the target drawn into it. That link runs both ways, the target holding its
 * texture and the texture pointing back at one target, and attach and detach keep the two ends and
 * the PTEXTURE_HAS_RENDER_TARGET flag in step. A target stores its texture as the common base plus
 * a kind, and getDimensions uses the kind to get back to the concrete type.
 */
#include "Rendering/Base/ZodivRenderingTextureBase.h"

#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivPrint.h"

namespace Zodiv::PRendering {

// Counts the halvings that bring the larger side down to 1, so the base level is not included:
// 1024x512 gives 10, 1000x20 gives 9, and a size of 0 or 1 gives 0.
uint32_t MipLevelsForSize(uint32_t width, uint32_t height) {
    uint32_t size = width > height ? width : height;
    uint32_t levels = 0;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

ZODIV_ABSTRACT_CLASS(PTextureCommonBase, PBase) {
    ZODIV_MEMBER(m_format, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_memoryType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_mipmapCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_maxMipLevel, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_textureFlags, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getFormatName);
}

// The format is null when no record with id 48 has been constructed yet; getFormatName allows for
// that.
PTextureCommonBase::PTextureCommonBase() : m_format(PTextureFormatBase::GetUnknown()) {}

PTextureCommonBase::~PTextureCommonBase() {
    if (m_mapped) PrintTTY(PTTY_ERROR, "A PTextureCommonBase object is being destroyed whilst still mapped");
    // Makes the target drop its pointer to this texture, which would otherwise outlive the
    // texture.
    if (m_renderTarget) m_renderTarget->detach();
}

const char* PTextureCommonBase::getFormatName() const {
    return m_format ? m_format->getName() : nullptr;
}

ZODIV_ABSTRACT_CLASS(PTexture2DBase, PTextureCommonBase) {
    ZODIV_MEMBER(m_width, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_READ_ONLY);
}

PResult PTexture2DBase::setDimensions(uint32_t width, uint32_t height, PTextureFormatBase* format,
                                      uint32_t mipmapCount) {
    const uint64_t larger = width > height ? width : height;
    // Accepts at most the count MipLevelsForSize would give: for a larger side of 1000, 9 passes
    // (512) and 10 is refused (1024). The test against 32 comes first so that the shift stays
    // within 64 bits. A count of 0 is accepted for every size, and a refusal leaves the texture
    // unchanged.
    if (mipmapCount != 0 && (mipmapCount >= 32 || (uint64_t(1) << mipmapCount) > larger)) return PE_OUT_OF_RANGE;
    if (width == m_width && height == m_height && format == m_format && mipmapCount == m_mipmapCount) {
        return PE_NOERR;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    m_mipmapCount = mipmapCount;
    updateMaxMipLevel();
    return PE_NOERR;
}

void PTexture2DBase::updateMaxMipLevel() {
    // Automatic mipmaps take the full chain for the size and ignore m_mipmapCount; setDimensions
    // calls this after storing the new size, because the result is derived from the stored fields.
    m_maxMipLevel = (m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS) ? MipLevelsForSize(m_width, m_height) : m_mipmapCount;
}

ZODIV_ABSTRACT_CLASS(PTexture3DBase, PTextureCommonBase) {
    ZODIV_MEMBER(m_width, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_depth, PCLASSMEMBER_READ_ONLY);
}

ZODIV_ABSTRACT_CLASS(PTextureCubeMapBase, PTextureCommonBase) {
    ZODIV_MEMBER(m_size, PCLASSMEMBER_READ_ONLY);
}

ZODIV_ABSTRACT_CLASS(PRenderTargetBase, PBase) {
    ZODIV_MEMBER(m_msaaType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_renderTargetFlags, PCLASSMEMBER_READ_ONLY);
}

PRenderTargetBase::PRenderTargetBase(PTexture2DBase* texture) : m_texture(nullptr), m_textureKind(0) {
    attach(texture, PRENDER_TARGET_TEXTURE_2D);
}

PRenderTargetBase::PRenderTargetBase(PTexture3DBase* texture) : m_texture(nullptr), m_textureKind(0) {
    attach(texture, PRENDER_TARGET_TEXTURE_3D);
}

PRenderTargetBase::PRenderTargetBase(PTextureCubeMapBase* texture) : m_texture(nullptr), m_textureKind(0) {
    attach(texture, PRENDER_TARGET_TEXTURE_CUBE_MAP);
}

void PRenderTargetBase::attach(PTextureCommonBase* texture, uint8_t kind) {
    m_texture = texture;
    m_textureKind = kind;
    if (texture == nullptr) return;
    texture->m_textureFlags |= PTEXTURE_HAS_RENDER_TARGET;
    PRenderTargetBase* current = texture->m_renderTarget;
    // The newest target of the same kind over this texture takes over the back pointer; a current
    // target of another kind keeps it.
    if (current == nullptr || (current->m_textureKind == kind && current->m_texture == texture)) {
        texture->m_renderTarget = this;
    }
}

void PRenderTargetBase::detach() {
    // A target that the texture no longer points back at stops here, so it cannot clear the flag
    // and link that now belong to a newer one.
    if (m_texture == nullptr || m_texture->m_renderTarget != this) return;
    m_texture->m_textureFlags &= ~PTEXTURE_HAS_RENDER_TARGET;
    m_texture->m_renderTarget = nullptr;
    m_texture = nullptr;
}

PResult PRenderTargetBase::getDimensions(uint32_t* width, uint32_t* height) const {
    if (m_texture == nullptr) return PE_NOT_INITIALIZED;
    uint32_t w = 0, h = 0;
    // The kind recorded by attach decides the downcast, so it must match the texture's real type.
    // A cube map falls to the default case and reports its one size for both sides; a 3D texture's
    // depth is not reported. Either output pointer may be null.
    switch (m_textureKind) {
        case PRENDER_TARGET_TEXTURE_2D: {
            auto* texture = static_cast<const PTexture2DBase*>(m_texture);
            w = texture->m_width;
            h = texture->m_height;
            break;
        }
        case PRENDER_TARGET_TEXTURE_3D: {
            auto* texture = static_cast<const PTexture3DBase*>(m_texture);
            w = texture->m_width;
            h = texture->m_height;
            break;
        }
        default:
            w = h = static_cast<const PTextureCubeMapBase*>(m_texture)->m_size;
    }
    if (width) *width = w;
    if (height) *height = h;
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
