/*
 * Handles the lifetime of textures and render targets: class registration, the single slot each
 * texture starts with, release of the D3D11 objects, and the unmapping that ends a CPU read of a
 * 2D texture. Releasing a texture waits until its slots are unused, then releases its render
 * target, then empties the slots. A 2D texture and its render target release each other, and the
 * cleared m_created is what ends that exchange.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"

#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Taken by reference so that the slot itself is cleared and keeps no stale address.
void FreeCpuCopy(void*& copy) {
    FreeMemory(copy);
    copy = nullptr;
}

// The texture's render target goes first; its failure leaves the slots alone.
PResult ReleaseRenderTargetOf(PTextureCommonBase& texture) {
    if (texture.m_renderTarget == nullptr) return PE_NOERR;
    return static_cast<PRenderTargetD3D11*>(texture.m_renderTarget)->releaseResources();
}

template <class Face>
void ReleaseFaces(PArray<Face*>& faces) {
    // The array holds plain pointers, so each view is released before the array is dropped. The
    // zero count left behind makes CreateCubeViews size it to six again.
    for (Face*& face : faces) ReleaseAndClear(face);
    if (faces.getCount() != 0) faces.setArray(nullptr, 0);
}

}  // namespace

ZODIV_CONCRETE_CLASS(PTexture2DD3D11, PTexture2DBase) {}
ZODIV_CONCRETE_CLASS(PTexture3DD3D11, PTexture3DBase) {}
ZODIV_CONCRETE_CLASS(PTextureCubeMapD3D11, PTextureCubeMapBase) {}
ZODIV_ABSTRACT_CLASS(PRenderTargetD3D11, PRenderTargetBase) {}
ZODIV_CONCRETE_CLASS(PTexture2D, PTexture2DD3D11) {}
ZODIV_CONCRETE_CLASS(PTexture3D, PTexture3DD3D11) {}
ZODIV_CONCRETE_CLASS(PTextureCubeMap, PTextureCubeMapD3D11) {}

namespace {

bool ConstructRenderTarget(void* block) {
    // The target starts with a null texture; createViews answers PE_UNSUPPORTED for as long as
    // m_texture is null.
    new (block) PRenderTarget(static_cast<PTexture2DBase*>(nullptr));
    return true;
}

bool DestructRenderTarget(void* object) {
    static_cast<PRenderTarget*>(object)->~PRenderTarget();
    return true;
}

}  // namespace

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PRenderTarget, PRenderTargetD3D11, ConstructRenderTarget,
                                        DestructRenderTarget) {}

// ---- 2D textures ----

PTexture2DD3D11::PTexture2DD3D11() {
    m_buffers.resize(1);  // in place: cannot fail
}

PTexture2DD3D11::~PTexture2DD3D11() {
    // The wait comes first because the GPU may still be using the slots' objects.
    waitUntilUnused();
    releaseResources();
}

void PTexture2DD3D11::waitUntilUnused() const {
    WaitUntilSlotsUnused(m_buffers);
}

PResult PTexture2DD3D11::releaseResources() {
    waitUntilUnused();
    // Cleared before the render target is released, because the target calls back into a 2D
    // texture that still counts as created. With the flag left set, the two would keep calling
    // each other.
    m_created = 0;
    if (PResult result = ReleaseRenderTargetOf(*this); result != PE_NOERR) return result;
    // The slots stay in the array with null pointers, which createResources takes as the sign to
    // create the textures again.
    for (PTexture2DSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_unorderedAccessView);
        ReleaseAndClear(slot.m_texture);
        ReleaseAndClear(slot.m_msaaTexture);
        ReleaseAndClear(slot.m_stagingTexture);
        FreeCpuCopy(slot.m_cpuCopy);
    }
    return PE_NOERR;
}

// Ends a successful mapForRead. It has to choose the same resource and the same range of levels as
// that method, so a change to either choice belongs in both.
PResult PTexture2DD3D11::unmapForRead(uint32_t slotIndex) {
    if (slotIndex >= SlotLimit(m_buffers)) return PE_OUT_OF_RANGE;
    if (m_buffers.getCount() == 0 || m_buffers[slotIndex].m_texture == nullptr) return PE_NOT_INITIALIZED;
    PTexture2DSlot& slot = m_buffers[slotIndex];
    PRenderContextLock lock;
    ID3D11Resource* mapped = slot.m_texture;
    // A texture the CPU cannot read was mapped through its staging copy, so a missing copy means
    // it was never mapped.
    if ((m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) {
        if (slot.m_stagingTexture == nullptr) return PE_NOT_INITIALIZED;
        mapped = slot.m_stagingTexture;
    }
    // The range is inclusive: an m_mipmapCount of 3 unmaps levels 0 to 3, four in all. With
    // automatic mipmaps only level 0 was mapped.
    const uint32_t lastLevel = (m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS) ? 0 : m_mipmapCount;
    ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    if (context != nullptr) {
        for (uint32_t level = 0; level <= lastLevel; ++level) context->Unmap(mapped, level);
    }
    return PE_NOERR;
}

// ---- Volume textures ----

PTexture3DD3D11::PTexture3DD3D11() {
    m_buffers.resize(1);
}

PTexture3DD3D11::~PTexture3DD3D11() {
    waitUntilUnused();
    releaseResources();
}

void PTexture3DD3D11::waitUntilUnused() const {
    WaitUntilSlotsUnused(m_buffers);
}

PResult PTexture3DD3D11::releaseResources() {
    waitUntilUnused();
    m_created = 0;
    if (PResult result = ReleaseRenderTargetOf(*this); result != PE_NOERR) return result;
    // Volume slots have no multisampled or staging texture, so there is less to release than for
    // 2D.
    for (PTexture3DSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_unorderedAccessView);
        ReleaseAndClear(slot.m_texture);
        FreeCpuCopy(slot.m_cpuCopy);
    }
    return PE_NOERR;
}

// ---- Cube maps ----

PTextureCubeMapD3D11::PTextureCubeMapD3D11() {
    m_buffers.resize(1);
}

PTextureCubeMapD3D11::~PTextureCubeMapD3D11() {
    waitUntilUnused();
    releaseResources();
}

void PTextureCubeMapD3D11::waitUntilUnused() const {
    WaitUntilSlotsUnused(m_buffers);
}

PResult PTextureCubeMapD3D11::releaseResources() {
    waitUntilUnused();
    m_created = 0;
    if (PResult result = ReleaseRenderTargetOf(*this); result != PE_NOERR) return result;
    for (PTextureCubeMapSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_unorderedAccessView);
        ReleaseAndClear(slot.m_texture);
        FreeCpuCopy(slot.m_cpuCopy);
    }
    return PE_NOERR;
}

// ---- Render targets ----

PResult PRenderTargetD3D11::releaseResources() {
    ReleaseFaces(m_faceRenderTargetViews);
    ReleaseFaces(m_faceDepthStencilViews);
    ReleaseAndClear(m_renderTargetView);
    ReleaseAndClear(m_depthStencilView);
    // Only a 2D target releases its texture too; volume and cube-map textures are left as they
    // are. When the release starts here, the texture clears m_created and calls back, and that
    // second pass finds the views gone and the texture not created, so it returns and the texture
    // empties its slots.
    if (m_textureKind == PRENDER_TARGET_TEXTURE_2D && m_texture != nullptr) {
        auto* texture = static_cast<PTexture2DD3D11*>(static_cast<PTexture2DBase*>(m_texture));
        if (texture->isCreated()) return texture->releaseResources();
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
