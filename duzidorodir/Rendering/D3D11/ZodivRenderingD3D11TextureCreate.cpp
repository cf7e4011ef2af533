// Creating 2D, volume and cube-map textures, their views and the views of
// render targets over them on the render interface's device.
#include <algorithm>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

PTextureFormat* FormatOf(const PTextureCommonBase& texture) {
    return static_cast<PTextureFormat*>(texture.m_format);
}

// The mip levels the texture is created with.
uint32_t LevelCount(const PTextureCommonBase& texture) {
    // m_mipmapCount counts the levels below the top one, so 3 means four levels. With a zero
    // m_maxMipLevel and no automatic mipmaps the count is ignored and only the top level is made.
    if (texture.m_maxMipLevel == 0 && (texture.m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS) == 0) return 1;
    return texture.m_mipmapCount + 1;
}

// One entry per level; block-compressed levels are whole 4 x 4 blocks. A
// volume's level holds its depth's worth of slices. Returns the data after
// the last level.
const uint8_t* LevelData(const PTextureFormat& format, const uint8_t* data, uint32_t width, uint32_t height,
                         uint32_t depth, uint32_t levels, std::vector<D3D11_SUBRESOURCE_DATA>& entries) {
    const uint32_t bits = format.m_bitsPerPixel;
    for (uint32_t level = 0; level < levels; ++level) {
        // Each level halves the size and stops at 1: an 8 x 2 texture has 4 x 1 at level 1 and 2 x
        // 1 at level 2, where the shifted height would be 0.
        uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        const uint32_t d = std::max(depth >> level, 1u);
        uint32_t pitch;
        if (format.isBlockCompressed()) {
            // Rounds up to a multiple of four, so a width of 5 becomes 8, which is two blocks.
            w = (w + 3) & ~3u;
            h = (h + 3) & ~3u;
            // The pitch of a compressed level is one row of blocks, four texel rows high. At 4
            // bits per pixel and a width of 8 that is 8 * 4 * 4 / 8 = 16 bytes, two blocks of 8
            // bytes.
            pitch = w * bits * 4 / 8;
        } else {
            pitch = w * bits / 8;
        }
        // The rounded sizes make this right for blocks as well: 8 x 8 at 4 bits gives 32 bytes,
        // two block rows of 16.
        const uint32_t slice = w * bits * h / 8;
        // The entry points into the caller's data and copies nothing, so that data must stay alive
        // until the texture has been created.
        entries.push_back({data, pitch, slice});
        // The slice size covers one slice, while a volume's level stores d of them back to back.
        // Levels are expected without any padding between them.
        data += size_t(slice) * d;
    }
    return data;
}

// The bind flags every texture kind shares: views asked for, and the target
// kind a render-target texture is drawn through.
UINT BindFlags(const PTextureCommonBase& texture, const PTextureFormat& format, bool shaderView, bool unorderedView) {
    UINT flags = (shaderView ? D3D11_BIND_SHADER_RESOURCE : 0) | (unorderedView ? D3D11_BIND_UNORDERED_ACCESS : 0);
    if (texture.m_textureFlags & PTEXTURE_HAS_RENDER_TARGET) {
        // The format decides the kind of target: D3D11 draws to depth formats through
        // depth-stencil views and to the others through render-target views, and createViews makes
        // the same choice.
        flags |= format.isDepth() ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_RENDER_TARGET;
    }
    return flags;
}

// Each slot's shader or unordered-access view of its texture; 9 at the first refusal.
template <class Slot>
PResult CreateShaderViews(ID3D11Device* device, PSharray<Slot>& slots, const D3D11_SHADER_RESOURCE_VIEW_DESC& view) {
    for (Slot& slot : slots) {
        if (device->CreateShaderResourceView(slot.m_texture, &view, &slot.m_shaderResourceView) != S_OK) {
            // Views already made for earlier slots remain in place; releaseResources releases
            // them.
            return PE_UNKNOWN_ERROR;
        }
    }
    return PE_NOERR;
}

template <class Slot>
PResult CreateUnorderedViews(ID3D11Device* device, PSharray<Slot>& slots, const D3D11_UNORDERED_ACCESS_VIEW_DESC& view) {
    for (Slot& slot : slots) {
        if (device->CreateUnorderedAccessView(slot.m_texture, &view, &slot.m_unorderedAccessView) != S_OK) {
            return PE_UNKNOWN_ERROR;
        }
    }
    return PE_NOERR;
}

}  // namespace

PResult PTexture2DD3D11::createResources() {
    PResult result = PE_NOERR;
    // Slot 0 stands for all slots: if it has a texture, nothing is created.
    if (m_buffers.getCount() == 0 || m_buffers[0].m_texture == nullptr) {
        result = createTexture(nullptr, true, (m_textureFlags & PTEXTURE_UNORDERED_ACCESS) != 0, false);
    }
    // Set whatever the result, so the slots' pointers, not this flag, tell whether a texture
    // really exists. It also lets a render target's release reach the texture.
    m_created = 1;
    return result;
}

// Works in two steps, each under its own lock: first a texture for every slot, then the views,
// chosen from the description the device reported. The slots' pointers are overwritten without
// being released, so the slots must be empty on entry. After a failure the objects made so far
// stay in the slots until releaseResources.
PResult PTexture2DD3D11::createTexture(const void* initialData, bool shaderView, bool unorderedView, bool dynamic) {
    const bool renderTargetTexture = (m_textureFlags & PTEXTURE_HAS_RENDER_TARGET) != 0;
    // D3D11 does not allow a dynamic resource to be a GPU output, so this combination is refused
    // before anything is created.
    if (renderTargetTexture && dynamic) return PE_INVALID;
    PTextureFormat* format = FormatOf(*this);
    if (format == nullptr) return PE_INSUFFICIENT_INFO;
    // A texture with no initial data and no GPU output has to be filled by the CPU later, so it
    // becomes dynamic even when the caller did not ask for it.
    bool useDynamic = dynamic || (initialData == nullptr && !renderTargetTexture && !unorderedView);
    {
        PRenderContextLock lock;
        ID3D11Device* device = GetDevice();
        if (device == nullptr) return PE_UNSUPPORTED;
        auto* target = static_cast<PRenderTargetBase*>(m_renderTarget);
        // m_msaaType serves directly as the sample count, with 0 meaning a single sample: 4 gives
        // four samples.
        const uint32_t samples = target && target->m_msaaType ? target->m_msaaType : 1;
        // With this flag the slot gets two textures: a single-sampled one and a multisampled twin
        // that is drawn to. Without it the main texture is itself multisampled.
        const bool twin = samples > 1 && (target->m_renderTargetFlags & 1) != 0;
        // Multisampled depth textures get no shader or unordered-access view, and turning the
        // requests off here also keeps the matching bind flags out of the description.
        if (samples > 1 && format->isDepth()) shaderView = unorderedView = false;
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = m_width;
        desc.Height = m_height;
        desc.MipLevels = LevelCount(*this);
        desc.ArraySize = 1;
        desc.Format = static_cast<DXGI_FORMAT>(format->m_resourceFormat);
        desc.SampleDesc = {twin ? 1 : samples, 0};
        desc.BindFlags = BindFlags(*this, *format, shaderView, unorderedView);
        // D3D11 allows a dynamic texture only one mip level. This overrides an explicit request
        // too: with four levels the texture gets default usage and no CPU write access.
        if (desc.MipLevels > 1) useDynamic = false;
        desc.Usage = useDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
        desc.CPUAccessFlags = useDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
        std::vector<D3D11_SUBRESOURCE_DATA> levels;
        if (initialData != nullptr) {
            // The end pointer is not needed, as a 2D texture has a single array slice.
            LevelData(*format, static_cast<const uint8_t*>(initialData), m_width, m_height, 1, desc.MipLevels, levels);
        }
        for (PTexture2DSlot& slot : m_buffers) {
            if (device->CreateTexture2D(&desc, initialData ? levels.data() : nullptr, &slot.m_texture) != S_OK ||
                slot.m_texture == nullptr) {
                return PE_UNKNOWN_ERROR;
            }
            // The views below and mapForRead go by this description. All slots share one, and with
            // a twin it describes the single-sampled texture.
            slot.m_texture->GetDesc(&m_desc);
            SetDebugName(slot.m_texture, "PTexture");
            if (twin) {
                // The twin keeps the size, format and target bind flag. For m_msaaType 4 the main
                // texture has one sample and all its levels, while the twin has four samples and
                // one level, the most D3D11 allows a multisampled texture. Shader access goes
                // through the main texture, so those flags are removed.
                D3D11_TEXTURE2D_DESC twinDesc = desc;
                twinDesc.SampleDesc = {samples, 0};
                twinDesc.MipLevels = 1;
                twinDesc.BindFlags &= ~(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
                if (device->CreateTexture2D(&twinDesc, nullptr, &slot.m_msaaTexture) != S_OK ||
                    slot.m_msaaTexture == nullptr) {
                    return PE_UNKNOWN_ERROR;
                }
                SetDebugName(slot.m_msaaTexture, "PTexture MSAA");
            }
        }
    }
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // The lock was given up between the two steps, so the device is fetched and checked again.
    if (device == nullptr) return PE_UNSUPPORTED;
    if (shaderView && (m_desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_shaderViewFormat);
        // The view's dimension has to agree with the texture's sample count, or D3D11 refuses the
        // view. The multisampled form has no mip range to fill in.
        if (m_desc.SampleDesc.Count == 1) {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            view.Texture2D.MostDetailedMip = 0;
            view.Texture2D.MipLevels = m_desc.MipLevels;
        } else {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        }
        if (PResult result = CreateShaderViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    if (unorderedView && (m_desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_unorderedAccessViewFormat);
        view.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        // An unordered-access view covers one level, here the top one; the shader view above
        // covers them all.
        view.Texture2D.MipSlice = 0;
        if (PResult result = CreateUnorderedViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Gives the CPU read access to every level from 0 to the last, directly or through a staging copy.
// After success the caller has to end the read with unmapForRead; after an error there is nothing
// to unmap.
PResult PTexture2DD3D11::mapForRead(uint32_t slotIndex, PMappedLevel* levels, uint32_t levelCapacity) {
    if (slotIndex >= SlotLimit(m_buffers)) return PE_OUT_OF_RANGE;
    if (m_buffers.getCount() == 0 || m_buffers[slotIndex].m_texture == nullptr) return PE_NOT_INITIALIZED;
    PTexture2DSlot& slot = m_buffers[slotIndex];
    const uint32_t lastLevel = (m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS) ? 0 : m_mipmapCount;
    // The last level is an index, so an m_mipmapCount of 3 needs room for four entries, and a
    // capacity of 3 is refused.
    if (lastLevel >= levelCapacity) return PE_OUT_OF_RANGE;
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    if (device == nullptr || context == nullptr) return PE_UNKNOWN_ERROR;
    ID3D11Texture2D* mapped = slot.m_texture;
    if ((m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) {
        if (slot.m_stagingTexture == nullptr) {
            // Starting from the texture's own description keeps size, format and levels equal,
            // which CopyResource requires. The bind flags must be zero because D3D11 does not let
            // a staging resource be bound to the pipeline.
            D3D11_TEXTURE2D_DESC staging = m_desc;
            staging.Usage = D3D11_USAGE_STAGING;
            staging.BindFlags = 0;
            staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
            staging.MiscFlags = 0;
            if (device->CreateTexture2D(&staging, nullptr, &slot.m_stagingTexture) != S_OK ||
                slot.m_stagingTexture == nullptr) {
                return PE_UNKNOWN_ERROR;
            }
        }
        // Copied on every call, so the data is current even though the staging texture is kept in
        // the slot for reuse.
        context->CopyResource(slot.m_stagingTexture, slot.m_texture);
        mapped = slot.m_stagingTexture;
    }
    for (uint32_t level = 0; level <= lastLevel; ++level) {
        D3D11_MAPPED_SUBRESOURCE subresource = {};
        // With one array slice the subresource index is simply the level. No wait flag is given,
        // so Map blocks until the GPU has finished the copy.
        const bool read = context->Map(mapped, level, D3D11_MAP_READ, 0, &subresource) == S_OK;
        // The cleanup counts the current level only if its Map succeeded: when level 2 fails
        // outright, levels 0 and 1 are unmapped, and when it succeeds with a null pointer, level 2
        // is unmapped as well.
        if (!read || subresource.pData == nullptr) {
            // A failed read leaves nothing mapped: its caller unmaps nothing.
            for (uint32_t done = 0; done < level + (read ? 1 : 0); ++done) context->Unmap(mapped, done);
            return PE_UNKNOWN_ERROR;
        }
        // The caller must step from row to row by this pitch, since the driver may pad rows beyond
        // the width of their texels.
        levels[level] = {subresource.pData, subresource.RowPitch};
    }
    return PE_NOERR;
}

// ---- Volume textures ----

PResult PTexture3DD3D11::createResources() {
    PResult result = PE_NOERR;
    if (m_buffers.getCount() == 0 || m_buffers[0].m_texture == nullptr) {
        // Without initial data, a volume that is neither a render target nor open to unordered
        // access becomes dynamic in createTexture, provided it has a single level.
        result = createTexture(nullptr, true, (m_textureFlags & PTEXTURE_UNORDERED_ACCESS) != 0, false);
    }
    m_created = 1;
    return result;
}

// Follows the same two steps as the 2D version, with the same need for empty slots, but without
// sample counts or a twin, because D3D11 has no multisampled volumes.
PResult PTexture3DD3D11::createTexture(const void* initialData, bool shaderView, bool unorderedView, bool dynamic) {
    const bool renderTargetTexture = (m_textureFlags & PTEXTURE_HAS_RENDER_TARGET) != 0;
    if (renderTargetTexture && dynamic) return PE_INVALID;
    PTextureFormat* format = FormatOf(*this);
    if (format == nullptr) return PE_INSUFFICIENT_INFO;
    bool useDynamic = dynamic || (initialData == nullptr && !renderTargetTexture && !unorderedView);
    {
        PRenderContextLock lock;
        ID3D11Device* device = GetDevice();
        if (device == nullptr) return PE_UNSUPPORTED;
        D3D11_TEXTURE3D_DESC desc = {};
        desc.Width = m_width;
        desc.Height = m_height;
        desc.Depth = m_depth;
        desc.MipLevels = LevelCount(*this);
        desc.Format = static_cast<DXGI_FORMAT>(format->m_resourceFormat);
        desc.BindFlags = BindFlags(*this, *format, shaderView, unorderedView);
        if (desc.MipLevels > 1) useDynamic = false;
        desc.Usage = useDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
        desc.CPUAccessFlags = useDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
        std::vector<D3D11_SUBRESOURCE_DATA> levels;
        if (initialData != nullptr) {
            // The depth lets each level skip the right amount of data: a volume 4 deep has four
            // slices at level 0, two at level 1 and one at level 2.
            LevelData(*format, static_cast<const uint8_t*>(initialData), m_width, m_height, m_depth, desc.MipLevels,
                      levels);
        }
        for (PTexture3DSlot& slot : m_buffers) {
            if (device->CreateTexture3D(&desc, initialData ? levels.data() : nullptr, &slot.m_texture) != S_OK ||
                slot.m_texture == nullptr) {
                return PE_UNKNOWN_ERROR;
            }
            slot.m_texture->GetDesc(&m_desc);
        }
    }
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNSUPPORTED;
    if (shaderView && (m_desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_shaderViewFormat);
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        // Starts at the most detailed level and covers all of them.
        view.Texture3D = {0, m_desc.MipLevels};
        if (PResult result = CreateShaderViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    if (unorderedView && (m_desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_unorderedAccessViewFormat);
        view.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
        // The fields are mip level, first slice and slice count, so the view spans the full depth
        // of level 0.
        view.Texture3D = {0, 0, m_depth};
        if (PResult result = CreateUnorderedViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// ---- Cube maps ----

PResult PTextureCubeMapD3D11::createResources() {
    PResult result = PE_NOERR;
    if (m_buffers.getCount() == 0 || m_buffers[0].m_texture == nullptr) {
        // A cube map made here never gets an unordered-access view, whatever its flags say; that
        // takes a direct call to createTexture.
        result = createTexture(nullptr, true, false, false);
    }
    m_created = 1;
    return result;
}

PResult PTextureCubeMapD3D11::createTexture(const void* initialData, bool shaderView, bool unorderedView,
                                            bool dynamic) {
    auto* target = static_cast<PRenderTargetBase*>(m_renderTarget);
    // The render target is checked before the format and the device, so a multisampled target
    // gives PE_INVALID even when those are missing too.
    if (dynamic || (target != nullptr && target->m_msaaType != 0)) return PE_INVALID;  // never multisampled
    PTextureFormat* format = FormatOf(*this);
    if (format == nullptr) return PE_INSUFFICIENT_INFO;
    {
        PRenderContextLock lock;
        ID3D11Device* device = GetDevice();
        if (device == nullptr) return PE_UNSUPPORTED;
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = m_size;
        desc.Height = m_size;
        desc.MipLevels = LevelCount(*this);
        // D3D11 stores a cube map as a 2D array of six slices, and the cube flag in MiscFlags is
        // what permits the cube view below.
        desc.ArraySize = 6;
        desc.Format = static_cast<DXGI_FORMAT>(format->m_resourceFormat);
        desc.SampleDesc = {1, 0};
        // Unlike the other texture kinds, a cube map without initial data does not become dynamic,
        // so the CPU cannot map it for writing.
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = BindFlags(*this, *format, shaderView, unorderedView);
        desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        // Six faces one after the other, each with all its levels.
        std::vector<D3D11_SUBRESOURCE_DATA> levels;
        if (initialData != nullptr) {
            const uint8_t* face = static_cast<const uint8_t*>(initialData);
            // Each call continues where the previous face's data ended. The entries come out in
            // D3D11's subresource order, level + face * levels: with four levels, level 1 of face
            // 2 is entry 9.
            for (int i = 0; i < 6; ++i) face = LevelData(*format, face, m_size, m_size, 1, desc.MipLevels, levels);
        }
        for (PTextureCubeMapSlot& slot : m_buffers) {
            if (device->CreateTexture2D(&desc, initialData ? levels.data() : nullptr, &slot.m_texture) != S_OK ||
                slot.m_texture == nullptr) {
                return PE_UNKNOWN_ERROR;
            }
            slot.m_texture->GetDesc(&m_desc);
        }
    }
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNSUPPORTED;
    if (shaderView && (m_desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_shaderViewFormat);
        // Shaders sample the six slices as one cube, with every level available.
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        view.TextureCube = {0, m_desc.MipLevels};
        if (PResult result = CreateShaderViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    if (unorderedView && (m_desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_unorderedAccessViewFormat);
        // There is no cube form of an unordered-access view, so the faces appear as an array:
        // level 0, starting at slice 0, six slices.
        view.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        view.Texture2DArray = {0, 0, 6};
        if (PResult result = CreateUnorderedViews(device, m_buffers, view); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// ---- Render-target views ----

namespace {

// Creates the texture a target views when it is not created yet.
template <class Texture>
PResult CreateViewedTexture(Texture& texture, bool unorderedView) {
    // An existing texture is used as it is, even if it was created without the unordered-access
    // view asked for now.
    if (texture.isCreated()) return PE_NOERR;
    // The texture needs PTEXTURE_HAS_RENDER_TARGET for the views that follow: only that flag adds
    // the target bind flag and, with no initial data, keeps a single-level texture from becoming
    // dynamic.
    const PResult result = texture.createTexture(nullptr, true, unorderedView, false);
    texture.m_created = 1;
    return result;
}

// The six faces' views of a cube map, then one over all of them.
template <class View, class Desc, class Create>
PResult CreateCubeViews(View*& whole, PArray<View*>& faces, Desc desc, bool multisampled, Create create) {
    // Each view is created only while its pointer is null, so a call after a failure makes just
    // the missing ones. The description is a by-value copy whose array range is rewritten for each
    // view, while its format and dimension stay as the caller set them.
    if (whole == nullptr) {
        if (multisampled) {
            // The multisampled form has no mip level: its fields are first slice and slice count.
            // The plain form puts the mip level in front of them.
            desc.Texture2DMSArray = {0, 6};
        } else {
            desc.Texture2DArray = {0, 0, 6};
        }
        if (create(&desc, &whole) != S_OK) return PE_UNKNOWN_ERROR;
    }
    // The loop below skips entries that are not null, so it depends on the entries added by resize
    // starting out null.
    if (faces.getCount() != 6 && faces.resize(6) != PE_NOERR) return PE_OUT_OF_MEMORY;
    for (uint32_t face = 0; face < 6; ++face) {
        if (faces[face] != nullptr) continue;
        if (multisampled) {
            desc.Texture2DMSArray = {face, 1};
        } else {
            // One slice per view: face 3 gets level 0, first slice 3, count 1, so drawing through
            // it reaches that face alone.
            desc.Texture2DArray = {0, face, 1};
        }
        if (create(&desc, &faces[face]) != S_OK || faces[face] == nullptr) return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

}  // namespace

// Makes the views for the kind of texture the target has, creating the texture first if needed.
// Volumes and cube maps go to their own methods, and the rest of this one deals with 2D. Existing
// views are kept, so a target must be released before it can view something else.
PResult PRenderTargetD3D11::createViews() {
    if (m_texture == nullptr) return PE_UNSUPPORTED;
    PTextureFormat* format = FormatOf(*m_texture);
    if (format == nullptr || format->m_formatId == 48) return PE_INSUFFICIENT_INFO;
    if (m_textureKind == PRENDER_TARGET_TEXTURE_3D) return createVolumeViews(*format);
    if (m_textureKind == PRENDER_TARGET_TEXTURE_CUBE_MAP) return createCubeMapViews(*format);
    auto* texture = static_cast<PTexture2DD3D11*>(static_cast<PTexture2DBase*>(m_texture));
    // Done before the lock below, as createTexture takes the lock for itself.
    if (PResult result = CreateViewedTexture(*texture, (texture->m_textureFlags & PTEXTURE_UNORDERED_ACCESS) != 0);
        result != PE_NOERR) {
        return result;
    }
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNKNOWN_ERROR;
    // Only the first slot is viewed, even if the texture has more.
    PTexture2DSlot& slot = texture->m_buffers[0];
    // With a twin present, drawing goes to the multisampled texture and the single-sampled one
    // stays for shaders. With m_msaaType 4 and the flag set, the view is therefore made on the
    // four-sample twin.
    ID3D11Texture2D* viewed = (m_renderTargetFlags & 1) && slot.m_msaaTexture ? slot.m_msaaTexture : slot.m_texture;
    // This has to agree with the sample count of the chosen texture, which createTexture took from
    // the target attached to the texture.
    const bool multisampled = m_msaaType != 0;
    if (format->isDepth()) {
        // A target has either a depth view or a colour view, depending on its format, so only that
        // one is checked.
        if (m_depthStencilView != nullptr) return PE_NOERR;
        D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_targetViewFormat);
        view.ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        if (device->CreateDepthStencilView(viewed, &view, &m_depthStencilView) != S_OK) return PE_UNKNOWN_ERROR;
    } else {
        if (m_renderTargetView != nullptr) return PE_NOERR;
        D3D11_RENDER_TARGET_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format->m_targetViewFormat);
        view.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        if (device->CreateRenderTargetView(viewed, &view, &m_renderTargetView) != S_OK) return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

PResult PRenderTargetD3D11::createVolumeViews(const PTextureFormat& format) {
    auto* texture = static_cast<PTexture3DD3D11*>(static_cast<PTexture3DBase*>(m_texture));
    if (PResult result = CreateViewedTexture(*texture, (texture->m_textureFlags & PTEXTURE_UNORDERED_ACCESS) != 0);
        result != PE_NOERR) {
        return result;
    }
    // The test follows the texture's creation, so a depth format is refused with the texture
    // already marked as created.
    if (format.isDepth()) return PE_UNKNOWN_ERROR;  // volumes have no depth views
    if (m_renderTargetView != nullptr) return PE_NOERR;
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // A texture can count as created and still have no D3D11 object, so the pointer itself is
    // checked.
    if (device == nullptr || texture->m_buffers[0].m_texture == nullptr) return PE_UNKNOWN_ERROR;
    D3D11_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = static_cast<DXGI_FORMAT>(format.m_targetViewFormat);
    view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
    // Mip level 0, first slice 0 and all slices: one view covers the whole depth, and a volume 16
    // deep offers 16 slices to draw to.
    view.Texture3D = {0, 0, texture->m_depth};
    if (device->CreateRenderTargetView(texture->m_buffers[0].m_texture, &view, &m_renderTargetView) != S_OK) {
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

PResult PRenderTargetD3D11::createCubeMapViews(const PTextureFormat& format) {
    auto* texture = static_cast<PTextureCubeMapD3D11*>(static_cast<PTextureCubeMapBase*>(m_texture));
    // As in the texture's own createResources, no unordered-access view is requested.
    if (PResult result = CreateViewedTexture(*texture, false); result != PE_NOERR) return result;
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    ID3D11Texture2D* resource = texture->m_buffers[0].m_texture;
    if (device == nullptr || resource == nullptr) return PE_UNKNOWN_ERROR;
    // Read from the texture's own description instead of m_msaaType. Cube maps from createTexture
    // have one sample, so they take the plain array form.
    const bool multisampled = texture->m_desc.SampleDesc.Count != 1;
    if (format.isDepth()) {
        D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
        view.Format = static_cast<DXGI_FORMAT>(format.m_targetViewFormat);
        view.ViewDimension =
            multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        // The whole-cube view goes into the same member a 2D target uses and the six face views
        // into their array. The lambda captures by reference, which is fine because
        // CreateCubeViews calls it only before returning.
        return CreateCubeViews(m_depthStencilView, m_faceDepthStencilViews, view, multisampled,
                               [&](const D3D11_DEPTH_STENCIL_VIEW_DESC* d, ID3D11DepthStencilView** out) {
                                   return device->CreateDepthStencilView(resource, d, out);
                               });
    }
    D3D11_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = static_cast<DXGI_FORMAT>(format.m_targetViewFormat);
    view.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // The same steps for colour formats; a failure part-way keeps the views already made, and a
    // later call adds the rest.
    return CreateCubeViews(m_renderTargetView, m_faceRenderTargetViews, view, multisampled,
                           [&](const D3D11_RENDER_TARGET_VIEW_DESC* d, ID3D11RenderTargetView** out) {
                               return device->CreateRenderTargetView(resource, d, out);
                           });
}

}  // namespace Zodiv::PRendering
