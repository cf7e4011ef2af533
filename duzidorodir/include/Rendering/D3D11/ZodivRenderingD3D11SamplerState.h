#pragma once
// A sampler state on Direct3D 11: the device sampler built from the base's
// description. Changing the description of a created sampler has no effect
// until it is released and created again.
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"

namespace platform::d3d11 {
class ID3D11SamplerState;
}

namespace Zodiv::PRendering {

class PSamplerStateD3D11 : public PSamplerStateBase {
    ZODIV_CLASS(PSamplerStateD3D11);

public:
    PSamplerStateD3D11() = default;
    ~PSamplerStateD3D11() { releaseResources(); }
    PSamplerStateD3D11(const PSamplerStateD3D11&) = delete;
    PSamplerStateD3D11& operator=(const PSamplerStateD3D11&) = delete;

    // Builds the device sampler from the description unless it exists or
    // there is no device: 0, or 14 when the device refuses.
    PResult createResources();
    // Drops the device sampler (once) and makes the settings changeable again.
    PResult releaseResources();
    bool isCreated() const { return (m_flags & PSAMPLER_CREATED) != 0; }

    platform::d3d11::ID3D11SamplerState* m_samplerState = nullptr;
};

class PSamplerState : public PSamplerStateD3D11 {
    ZODIV_CLASS(PSamplerState);
};

}  // namespace Zodiv::PRendering
