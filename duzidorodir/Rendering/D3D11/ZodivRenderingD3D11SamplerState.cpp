#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PSamplerStateD3D11, PSamplerStateBase) {}
ZODIV_CONCRETE_CLASS(PSamplerState, PSamplerStateD3D11) {}

PResult PSamplerStateD3D11::releaseResources() {
    ReleaseAndClear(m_samplerState);
    m_flags &= ~PSAMPLER_CREATED;
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
