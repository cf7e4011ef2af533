#pragma once
// Textures and render targets on Direct3D 11: the device half owns the
// texture resources and views of each buffer slot, a multisampled twin and a
// staging copy for read-back; a render target owns its colour and depth
// views. The final classes add nothing and are the ones every user names.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "ZodivArray.h"
#include "d3d11/D3D11Types.h"

namespace platform::d3d11 {
class ID3D11Texture2D;
class ID3D11Texture3D;
class ID3D11ShaderResourceView;
class ID3D11UnorderedAccessView;
class ID3D11RenderTargetView;
class ID3D11DepthStencilView;
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

struct PTexture2DSlot {
    platform::d3d11::ID3D11Texture2D* m_texture = nullptr;
    // Drawn into when the render target asks for multisampling with a resolve.
    platform::d3d11::ID3D11Texture2D* m_msaaTexture = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;
    void* m_cpuCopy = nullptr;  // engine heap
    platform::d3d11::ID3D11Texture2D* m_stagingTexture = nullptr;
    int32_t m_useCount = 0;
};

struct PTexture3DSlot {
    platform::d3d11::ID3D11Texture3D* m_texture = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;
    void* m_cpuCopy = nullptr;
    int32_t m_useCount = 0;
};

// Six array slices; a cube view for shaders, a 2D-array view for writes.
struct PTextureCubeMapSlot {
    platform::d3d11::ID3D11Texture2D* m_texture = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;
    void* m_cpuCopy = nullptr;
    int32_t m_useCount = 0;
};

class PTexture2DD3D11 : public PTexture2DBase {
    ZODIV_CLASS(PTexture2DD3D11);

public:
    PTexture2DD3D11();
    // Waits for the render thread, then releases.
    ~PTexture2DD3D11();

    // Creates the texture with a shader view (and an unordered-access view
    // with that flag) unless slot 0 has one; marks it created either way.
    PResult createResources();
    // 5 for a dynamic render-target texture, 23 without a device, 9 for a
    // refused creation. Initial data holds every mip level, one after another.
    PResult createTexture(const void* initialData, bool shaderView, bool unorderedView, bool dynamic);
    // Maps every level for reading (through a staging copy when the texture
    // cannot be read itself): 3, 9, 21 or 0 with one entry per level.
    struct PMappedLevel {
        void* m_data;
        uint32_t m_rowPitch;
    };
    PResult mapForRead(uint32_t slot, PMappedLevel* levels, uint32_t levelCapacity);
    void waitUntilUnused() const;
    // Also releases the render target made over the texture.
    PResult releaseResources();
    // Ends a read-back mapping: 3 for a slot out of range, 21 for one without
    // its texture or without the staging copy it was read through.
    PResult unmapForRead(uint32_t slot);
    bool isCreated() const { return m_created != 0; }

    PSharray<PTexture2DSlot> m_buffers;
    platform::d3d11::D3D11_TEXTURE2D_DESC m_desc{};
    uint32_t m_created = 0;
};

class PTexture3DD3D11 : public PTexture3DBase {
    ZODIV_CLASS(PTexture3DD3D11);

public:
    PTexture3DD3D11();
    ~PTexture3DD3D11();

    // As for 2D textures, without multisampling: initial data holds each
    // level's slices, level after level.
    PResult createResources();
    PResult createTexture(const void* initialData, bool shaderView, bool unorderedView, bool dynamic);
    void waitUntilUnused() const;
    PResult releaseResources();
    bool isCreated() const { return m_created != 0; }

    PSharray<PTexture3DSlot> m_buffers;
    platform::d3d11::D3D11_TEXTURE3D_DESC m_desc{};
    uint32_t m_created = 0;
};

class PTextureCubeMapD3D11 : public PTextureCubeMapBase {
    ZODIV_CLASS(PTextureCubeMapD3D11);

public:
    PTextureCubeMapD3D11();
    ~PTextureCubeMapD3D11();

    // Never dynamic nor multisampled (5). Initial data holds the six faces one
    // after another, each with all its levels.
    PResult createResources();
    PResult createTexture(const void* initialData, bool shaderView, bool unorderedView, bool dynamic);
    void waitUntilUnused() const;
    PResult releaseResources();
    bool isCreated() const { return m_created != 0; }

    PSharray<PTextureCubeMapSlot> m_buffers;
    platform::d3d11::D3D11_TEXTURE2D_DESC m_desc{};
    uint32_t m_created = 0;
};

class alignas(16) PRenderTargetD3D11 : public PRenderTargetBase {
    ZODIV_CLASS(PRenderTargetD3D11);

public:
    explicit PRenderTargetD3D11(PTexture2DBase* texture) : PRenderTargetBase(texture) {}
    explicit PRenderTargetD3D11(PTexture3DBase* texture) : PRenderTargetBase(texture) {}
    explicit PRenderTargetD3D11(PTextureCubeMapBase* texture) : PRenderTargetBase(texture) {}
    ~PRenderTargetD3D11() { releaseResources(); }

    // Views over the texture, created with it when needed: 7 for the
    // "UNKNOWN" format, 9 for a refused creation or a depth volume. A cube map
    // also gets one view per face.
    PResult createViews();
    // Drops the views; over a created 2D texture, that texture's objects too.
    PResult releaseResources();

    platform::d3d11::ID3D11RenderTargetView* m_renderTargetView = nullptr;
    platform::d3d11::ID3D11DepthStencilView* m_depthStencilView = nullptr;
    PArray<platform::d3d11::ID3D11RenderTargetView*> m_faceRenderTargetViews;  // cube faces
    PArray<platform::d3d11::ID3D11DepthStencilView*> m_faceDepthStencilViews;

private:
    PResult createVolumeViews(const class PTextureFormat& format);
    PResult createCubeMapViews(const class PTextureFormat& format);
};

class PTexture2D : public PTexture2DD3D11 {
    ZODIV_CLASS(PTexture2D);
};

class PTexture3D : public PTexture3DD3D11 {
    ZODIV_CLASS(PTexture3D);
};

class PTextureCubeMap : public PTextureCubeMapD3D11 {
    ZODIV_CLASS(PTextureCubeMap);
};

class alignas(16) PRenderTarget : public PRenderTargetD3D11 {
    ZODIV_CLASS(PRenderTarget);

public:
    using PRenderTargetD3D11::PRenderTargetD3D11;
};

}  // namespace Zodiv::PRendering
