// Where passes draw: the chosen colour and depth targets, their binding,
// clears and resolves, and the capture of the back buffer.
#include <algorithm>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Usage bits of a format: drawable as a 2D or volume target, as a cube face.
constexpr uint32_t FORMAT_USAGE_TARGET = 0x40;
constexpr uint32_t FORMAT_USAGE_CUBE_TARGET = 0x100;

// The cast is unchecked, so a binding may only hold Direct3D 11 targets. An empty binding gives
// null, which callers use as the test for an unused slot.
PRenderTargetD3D11* TargetOf(const PRenderTargetBinding& binding) {
    return static_cast<PRenderTargetD3D11*>(binding.m_target);
}

// The view a binding draws through: a cube map's face view chosen by the
// binding's first index, else the target's own.
template <class View>
View* ViewOf(const PRenderTargetD3D11& target, View* whole, const PArray<View*>& faces,
             const PRenderTargetBinding& binding) {
    // Only cube maps use the view index. An index beyond the face views gives null instead of
    // reading past the array.
    if (target.m_textureKind != PRENDER_TARGET_TEXTURE_CUBE_MAP) return whole;
    return binding.m_viewIndex < faces.getCount() ? faces[binding.m_viewIndex] : nullptr;
}

// The first bound target fixes size and sample count; the others must match.
struct PTargetSize {
    // Also tells bindRenderTargets whether any target was chosen at all; if not, the back buffer
    // is used.
    bool m_fixed = false;
    uint32_t m_width = 0, m_height = 0, m_samples = 0;

    // Colour and depth targets go through the same check. After a first target of 1920 by 1080
    // with m_msaaType 0, a second one of the same size with m_msaaType 2 is refused.
    bool admit(const PRenderTargetD3D11& target) {
        uint32_t width = 0, height = 0;
        target.getDimensions(&width, &height);
        if (!m_fixed) {
            *this = {true, width, height, target.m_msaaType};
            return true;
        }
        return width == m_width && height == m_height && target.m_msaaType == m_samples;
    }
};

}  // namespace

// Only records the choice; the device sees it at the next bindRenderTargets. A null binding
// empties the slot.
PResult PRenderInterface::setColourRenderTarget(const PRenderTargetBinding* binding, uint32_t slot) {
    if (slot >= 8) return PE_INVALID;
    if (binding != nullptr) {
        m_colourBindings[slot] = *binding;
    } else {
        m_colourBindings[slot].reset();
    }
    return PE_NOERR;
}

PResult PRenderInterface::setDepthRenderTarget(const PRenderTargetBinding* binding) {
    if (binding != nullptr) {
        m_depthBinding = *binding;
    } else {
        m_depthBinding.reset();
    }
    return PE_NOERR;
}

void PRenderInterface::setInsideScene(bool inside) {
    if (inside) {
        m_targetFlags |= PTARGET_FLAG_IN_SCENE;
    } else {
        m_targetFlags &= ~uint32_t(PTARGET_FLAG_IN_SCENE);
    }
}

// Keeps a separate copy for the first four slots, with one mask bit per slot, and does not touch
// the bindings that bindRenderTargets reads. Slot 2 sets bit 4 and clears it again with the mask
// 0xFB. Higher slots are ignored.
void PRenderInterface::mirrorColourRenderTarget(const PRenderTargetBinding* binding, uint32_t slot) {
    if (slot >= 4) return;
    if (binding != nullptr) {
        m_mirroredColourBindings[slot] = *binding;
        m_colourBindingMask |= uint8_t(1u << slot);
    } else {
        m_mirroredColourBindings[slot].reset();
        m_colourBindingMask &= uint8_t(~(1u << slot));
    }
}

void PRenderInterface::mirrorDepthRenderTarget(const PRenderTargetBinding* binding) {
    if (binding != nullptr) {
        m_mirroredDepthBinding = *binding;
        m_depthBound = 1;
    } else {
        m_mirroredDepthBinding.reset();
        m_depthBound = 0;
    }
}

// Reports the size stored by bindRenderTargets. Either pointer may be null when only one value is
// wanted.
void PRenderInterface::getTargetSize(uint32_t* width, uint32_t* height) const {
    if (width) *width = m_targetWidth;
    if (height) *height = m_targetHeight;
}

// Checks the chosen targets, gathers their views, binds them, sets the viewport and then clears.
// The device calls for binding come only after all checks, so a refused target returns false
// before the context's targets are replaced, though the stored counts and views may already have
// changed.
bool PRenderInterface::bindRenderTargets(uint32_t flags) {
    if (m_context == nullptr) return false;
    m_boundColourCount = 0;
    // Makes the next setPixelShaderUnorderedAccessViews call with a non-zero limit go to the
    // device, since its slots depend on the new colour count.
    m_boundUavCount = 0;
    PTargetSize size;
    for (uint32_t n = 0; n < 8; ++n) {
        PRenderTargetD3D11* target = TargetOf(m_colourBindings[n]);
        if (target == nullptr) {
            m_boundViews[n] = nullptr;
            continue;
        }
        if (target->createViews() != PE_NOERR) return false;
        const PTextureFormatBase* format = target->m_texture->m_format;
        const uint32_t usage =
            target->m_textureKind == PRENDER_TARGET_TEXTURE_CUBE_MAP ? FORMAT_USAGE_CUBE_TARGET : FORMAT_USAGE_TARGET;
        // A colour target's format must carry the usage bit for its kind, 0x100 for cube faces and
        // 0x40 otherwise, and must not be a depth format.
        if (format == nullptr || (format->m_flags & usage) == 0 || format->isDepth()) return false;
        if (!size.admit(*target)) return false;
        m_boundViews[n] = ViewOf(*target, target->m_renderTargetView, target->m_faceRenderTargetViews, m_colourBindings[n]);
        // Counts up to the highest used slot and not the number of targets: with slots 0 and 2 in
        // use the count is 3 and slot 1 is passed as null.
        m_boundColourCount = n + 1;
    }
    m_boundDepthView = nullptr;
    if (PRenderTargetD3D11* target = TargetOf(m_depthBinding)) {
        if (target->createViews() != PE_NOERR || !size.admit(*target)) return false;
        m_boundDepthView = ViewOf(*target, target->m_depthStencilView, target->m_faceDepthStencilViews, m_depthBinding);
    }
    // The back buffer is used only when neither colour nor depth was chosen. A depth target alone
    // fixes the size, so the count stays 0 and a depth-only set is bound.
    if (!size.m_fixed) {
        m_boundViews[0] = m_backBufferTarget.m_renderTargetView;
        m_boundDepthView = m_depthTarget.m_depthStencilView;
        m_boundColourCount = 1;
        m_targetWidth = m_backBufferTexture.m_width;
        m_targetHeight = m_backBufferTexture.m_height;
    } else {
        m_targetWidth = size.m_width;
        m_targetHeight = size.m_height;
    }
    // No target may still be bound as a shader input while it is drawn into.
    ClearShaderResourceCaches(this);
    m_context->OMSetRenderTargets(m_boundColourCount, m_boundColourCount ? m_boundViews : nullptr, m_boundDepthView);
    // A chosen set is drawn into whole; the stored viewport stays for later.
    if (size.m_fixed) {
        setDeviceViewport(0, 0, m_targetWidth, m_targetHeight);
    } else {
        applyViewport();
    }
    // Comes last because clear works on the views and target size stored above.
    return clear(flags);
}

// Direct3D's clear calls ignore the viewport and fill the whole view. They are therefore used only
// when the stored viewport covers the target; a 640 by 360 viewport in a 1280 by 720 target goes
// to drawClear.
bool PRenderInterface::clear(uint32_t flags) {
    if (flags == 0 || m_context == nullptr) return true;
    const bool wholeTarget = m_viewportX == 0 && m_viewportY == 0 && m_viewportWidth == m_targetWidth &&
                             m_viewportHeight == m_targetHeight;
    // Inside a smaller viewport the clear is drawn.
    if (!wholeTarget) {
        drawClear(flags);
        return true;
    }
    if (flags & PCLEAR_COLOUR) {
        for (uint32_t n = 0; n < m_boundColourCount; ++n) {
            // Unused slots below the highest bound one hold null and are passed over.
            if (m_boundViews[n]) m_context->ClearRenderTargetView(m_boundViews[n], m_clearColour);
        }
    }
    const UINT depthFlags =
        ((flags & PCLEAR_DEPTH) ? D3D11_CLEAR_DEPTH : 0) | ((flags & PCLEAR_STENCIL) ? D3D11_CLEAR_STENCIL : 0);
    if (depthFlags && m_boundDepthView) {
        m_context->ClearDepthStencilView(m_boundDepthView, depthFlags, m_clearDepth, static_cast<uint8_t>(m_clearStencil));
    }
    return true;
}

// Works on the chosen colour bindings and copies each multisampled texture into its single-sampled
// partner. It stops at the first target it cannot resolve, and those before it stay resolved.
bool PRenderInterface::resolveRenderTargets() {
    for (const PRenderTargetBinding& binding : m_colourBindings) {
        PRenderTargetD3D11* target = TargetOf(binding);
        if (target == nullptr) continue;
        if (target->createViews() != PE_NOERR) return false;
        // Targets without flag bit 1, or with m_msaaType 0, have nothing to resolve and do not
        // count as failures.
        if ((target->m_renderTargetFlags & 1) == 0 || target->m_msaaType == 0) continue;
        if (target->m_textureKind != PRENDER_TARGET_TEXTURE_2D) return false;
        // This downcast relies on the kind check just above, which lets only 2D textures through.
        auto* texture = static_cast<PTexture2DD3D11*>(static_cast<PTexture2DBase*>(target->m_texture));
        const PTexture2DSlot& slot = texture->m_buffers[0];
        if (slot.m_msaaTexture == nullptr || m_context == nullptr) return false;
        m_context->ResolveSubresource(slot.m_texture, 0, slot.m_msaaTexture, 0, texture->m_desc.Format);
    }
    return true;
}

// Writes tightly packed rows of three bytes per pixel, bottom row first, so the destination needs
// m_bufferWidth * m_bufferHeight * 3 bytes. PE_NOERR is also returned when there is no back buffer
// or a texture cannot be created or mapped, and the destination is then left untouched.
PResult PRenderInterface::captureBackBuffer(uint8_t* destination) {
    if (destination == nullptr) return PE_NULL_POINTER;
    if (m_backBufferTexture.m_buffers.getCount() == 0 || m_context == nullptr) return PE_NOERR;
    ID3D11Texture2D* backBuffer = m_backBufferTexture.m_buffers[0].m_texture;
    if (backBuffer == nullptr) return PE_NOERR;
    D3D11_TEXTURE2D_DESC desc = {};
    backBuffer->GetDesc(&desc);
    // Has to be read before the next line overwrites the sample count.
    const bool multisampled = desc.SampleDesc.Count > 1;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    // Staging textures may not have bind flags, and the same description is reused for one below.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    ID3D11Texture2D* resolved = nullptr;
    ID3D11Texture2D* staging = nullptr;
    // Two textures are needed because Direct3D resolves only into a default-usage texture, while
    // the CPU can read only from the staging one.
    if (m_device->CreateTexture2D(&desc, nullptr, &resolved) == S_OK) {
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (m_device->CreateTexture2D(&desc, nullptr, &staging) != S_OK) staging = nullptr;
    }
    if (resolved != nullptr && staging != nullptr) {
        // A single-sampled back buffer cannot be resolved: it is copied.
        if (multisampled) {
            m_context->ResolveSubresource(resolved, 0, backBuffer, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
        } else {
            m_context->CopyResource(resolved, backBuffer);
        }
        m_context->CopyResource(staging, resolved);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK && mapped.pData != nullptr) {
            // The destination holds what getBackBufferSize reports, never more.
            const uint32_t width = std::min(desc.Width, m_bufferWidth);
            const uint32_t height = std::min(desc.Height, m_bufferHeight);
            const size_t rowBytes = size_t(width) * 3;
            for (uint32_t row = 0; row < height; ++row) {
                // Counts rows from the bottom: at a height of 1080, row 0 reads source row 1079.
                // The step is RowPitch because the driver may pad rows beyond four bytes per
                // pixel.
                const uint8_t* source =
                    static_cast<const uint8_t*>(mapped.pData) + size_t(desc.Height - 1 - row) * mapped.RowPitch;
                uint8_t* target = destination + row * rowBytes;
                for (uint32_t x = 0; x < width; ++x) {
                    // Drops the fourth byte of each pixel: for x = 2, source bytes 8 to 10 go to
                    // target bytes 6 to 8.
                    target[3 * x] = source[4 * x];
                    target[3 * x + 1] = source[4 * x + 1];
                    target[3 * x + 2] = source[4 * x + 2];
                }
            }
            m_context->Unmap(staging, 0);
        }
    }
    // Reached whether or not the copy succeeded, so neither temporary texture outlives the call.
    ReleaseAndClear(staging);
    ReleaseAndClear(resolved);
    return PE_NOERR;
}

PResult PRenderInterface::debugMarker(const char* name) {
    if (name == nullptr) return PE_NULL_POINTER;
    size_t length = 0;
    while (name[length] != 0) ++length;
    auto* wide = static_cast<char16_t*>(AllocateMemory((length + 1) * sizeof(char16_t)));
    if (wide == nullptr) return PE_OUT_OF_MEMORY;
    for (size_t i = 0; i <= length; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    FreeMemory(wide);
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
