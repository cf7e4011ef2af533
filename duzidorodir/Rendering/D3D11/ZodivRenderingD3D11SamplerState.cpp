/*
 * Turns the engine's sampler settings into one Direct3D 11 sampler state object and frees it
 * again. The helpers translate filter, wrap and anisotropy values into the device's terms;
 * createResources fills a description with them and creates the object under the render-context
 * lock. The pointer and the PSAMPLER_CREATED flag change together, and settings changed later take
 * effect only after a release and a new create.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "d3d11/D3D11Device.h"

#include <cfloat>

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PSamplerStateD3D11, PSamplerStateBase) {}
ZODIV_CONCRETE_CLASS(PSamplerState, PSamplerStateD3D11) {}

namespace {

using namespace platform::d3d11;

// Builds the filter from bits: 0x10 for linear minification, 0x4 for linear magnification, 0x1 for
// linear blending between mips and 0x80 for comparison. PSAMPLER_FILTER_LINEAR_MIP_LINEAR with a
// nonzero magFilter gives 0x15, or 0x95 when comparing. An unknown minFilter falls back to point
// sampling and ignores magFilter.
D3D11_FILTER FilterOf(uint8_t minFilter, uint8_t magFilter, bool compare) {
    uint32_t filter = 0;
    switch (minFilter) {
        case PSAMPLER_FILTER_NEAREST:
        case PSAMPLER_FILTER_NEAREST_MIP_NEAREST: filter = magFilter ? 0x4 : 0x0; break;
        case PSAMPLER_FILTER_LINEAR:
        case PSAMPLER_FILTER_LINEAR_MIP_NEAREST: filter = magFilter ? 0x14 : 0x10; break;
        case PSAMPLER_FILTER_NEAREST_MIP_LINEAR: filter = magFilter ? 0x5 : 0x1; break;
        case PSAMPLER_FILTER_LINEAR_MIP_LINEAR: filter = magFilter ? 0x15 : 0x11; break;
        default: filter = 0;
    }
    return static_cast<D3D11_FILTER>(compare ? filter + 0x80 : filter);
}

D3D11_TEXTURE_ADDRESS_MODE AddressOf(uint8_t wrap) {
    switch (wrap) {
        case PSAMPLER_WRAP_REPEAT: return D3D11_TEXTURE_ADDRESS_WRAP;
        case PSAMPLER_WRAP_CLAMP_TO_BORDER: return D3D11_TEXTURE_ADDRESS_BORDER;
        case PSAMPLER_WRAP_MIRRORED_REPEAT: return D3D11_TEXTURE_ADDRESS_MIRROR;
        default: return D3D11_TEXTURE_ADDRESS_CLAMP;
    }
}

// The anisotropy truncated towards zero. Scripts may set any float: one
// below zero or not a number gives 0, and one past the unsigned range the
// largest value, which the device refuses like any value above 16.
UINT MaxAnisotropyOf(float anisotropy) {
    if (!(anisotropy > 0.0f)) return 0;
    if (anisotropy >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<UINT>(anisotropy);
}

}  // namespace

PResult PSamplerStateD3D11::createResources() {
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // An existing object is kept. With no device the call still reports success but leaves the
    // created flag as it was.
    if (m_samplerState != nullptr || device == nullptr) return PE_NOERR;
    const bool compare = (m_flags & PSAMPLER_COMPARE) != 0;
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = FilterOf(m_minFilter, m_magFilter, compare);
    desc.AddressU = AddressOf(m_wrapS);
    desc.AddressV = AddressOf(m_wrapT);
    desc.AddressW = AddressOf(m_wrapR);
    desc.MipLODBias = m_lodBias;
    desc.MaxAnisotropy = MaxAnisotropyOf(m_maxAnisotropy);
    desc.ComparisonFunc = compare ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_NEVER;
    for (int channel = 0; channel < 4; ++channel) {
        // Channel 0 comes from the lowest byte: 0xFF000080 gives 128/255, about 0.5, in channel 0,
        // zero in channels 1 and 2, and 1.0 in channel 3.
        desc.BorderColor[channel] = static_cast<float>((m_borderColor >> (8 * channel)) & 0xFF) * (1.0f / 255.0f);
    }
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    if (device->CreateSamplerState(&desc, &m_samplerState) != S_OK || m_samplerState == nullptr) return PE_RESOURCE;
    SetDebugName(m_samplerState, "PSamplerState");
    m_flags |= PSAMPLER_CREATED;
    return PE_NOERR;
}

PResult PSamplerStateD3D11::releaseResources() {
    ReleaseAndClear(m_samplerState);
    m_flags &= ~PSAMPLER_CREATED;
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
