#pragma once
// The platform-neutral halves of textures and render targets: what the engine
// and cluster files know of them (size, format, mip levels, flags). The
// platform's half derives from these and owns the device objects.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace Zodiv::PRendering {

class PTextureFormatBase;
class PRenderTargetBase;

// Texture flags.
enum : int32_t {
    PTEXTURE_AUTOMATIC_MIPMAPS = 0x2,   // the mip chain follows the size, made on the GPU
    PTEXTURE_HAS_RENDER_TARGET = 0x100,
    PTEXTURE_UNORDERED_ACCESS = 0x400,
};

// Levels below the top that a width x height texture can hold.
uint32_t MipLevelsForSize(uint32_t width, uint32_t height);

class PTextureCommonBase : public PBase {
    ZODIV_CLASS(PTextureCommonBase);

public:
    PTextureCommonBase();
    // A texture destroyed while mapped is reported; its render target lets go.
    ~PTextureCommonBase();
    PTextureCommonBase(const PTextureCommonBase&) = delete;
    PTextureCommonBase& operator=(const PTextureCommonBase&) = delete;

    const char* getFormatName() const;

    PTextureFormatBase* m_format;
    uint8_t m_memoryType = 3;
    uint32_t m_mipmapCount = 0;   // last level asked for
    uint32_t m_maxMipLevel = 0;   // last level the texture has
    int32_t m_textureFlags = PTEXTURE_AUTOMATIC_MIPMAPS;
    uint8_t m_mapped = 0;
    PRenderTargetBase* m_renderTarget = nullptr;
};

class PTexture2DBase : public PTextureCommonBase {
    ZODIV_CLASS(PTexture2DBase);

public:
    // 3 when the mipmap count cannot be held by the size; nothing changes then.
    PResult setDimensions(uint32_t width, uint32_t height, PTextureFormatBase* format, uint32_t mipmapCount);
    void updateMaxMipLevel();

    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

class PTexture3DBase : public PTextureCommonBase {
    ZODIV_CLASS(PTexture3DBase);

public:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_depth = 0;
};

// Six square faces of one width.
class PTextureCubeMapBase : public PTextureCommonBase {
    ZODIV_CLASS(PTextureCubeMapBase);

public:
    uint32_t m_size = 0;  // width and height of each face
};

// Kinds of texture a render target views.
enum : uint8_t {
    PRENDER_TARGET_TEXTURE_2D = 0,
    PRENDER_TARGET_TEXTURE_3D = 1,
    PRENDER_TARGET_TEXTURE_CUBE_MAP = 2,
};

class PRenderTargetBase : public PBase {
    ZODIV_CLASS(PRenderTargetBase);

public:
    // The texture is marked as viewed; it takes this target as its own unless
    // another kind of target already has it.
    explicit PRenderTargetBase(PTexture2DBase* texture);
    explicit PRenderTargetBase(PTexture3DBase* texture);
    explicit PRenderTargetBase(PTextureCubeMapBase* texture);
    ~PRenderTargetBase() { detach(); }
    PRenderTargetBase(const PRenderTargetBase&) = delete;
    PRenderTargetBase& operator=(const PRenderTargetBase&) = delete;

    // Lets go of the texture when it is this target's.
    void detach();
    // 21 without a texture; a cube map gives its width twice.
    PResult getDimensions(uint32_t* width, uint32_t* height) const;

    PTextureCommonBase* m_texture;
    uint8_t m_textureKind;
    uint8_t m_msaaType = 0;
    int32_t m_renderTargetFlags = 1;  // bit 0: multisampled drawing goes to a separate surface

private:
    void attach(PTextureCommonBase* texture, uint8_t kind);
};

}  // namespace Zodiv::PRendering
