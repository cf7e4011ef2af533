#pragma once
// Render-state descriptions and a shader pass's state on Direct3D 11. The
// engine keeps the rasterizer, depth-stencil and blend settings as the
// Direct3D 11 structures themselves, so they load from clusters, show in
// scripts and reach the device without conversion.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingShaderPassStateBase.h"
#include "ZodivReflect.h"
#include "d3d11/D3D11Types.h"

namespace platform::d3d11 {
class ID3D11RasterizerState;
class ID3D11DepthStencilState;
class ID3D11BlendState;

// Embedded in the descriptions below; reflected as they stand.
ZODIV_DECLARE_CLASS(D3D11_DEPTH_STENCILOP_DESC);
ZODIV_DECLARE_CLASS(D3D11_RENDER_TARGET_BLEND_DESC);
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

class PRenderInterface;

// The descriptions as value types. Constructing one leaves its bytes as they
// are, so a record-made value keeps what a file put there.
struct CD3D11_RASTERIZER_DESC : platform::d3d11::D3D11_RASTERIZER_DESC {
    CD3D11_RASTERIZER_DESC() {}
};
struct CD3D11_DEPTH_STENCIL_DESC : platform::d3d11::D3D11_DEPTH_STENCIL_DESC {
    CD3D11_DEPTH_STENCIL_DESC() {}
};
struct CD3D11_BLEND_DESC : platform::d3d11::D3D11_BLEND_DESC {
    CD3D11_BLEND_DESC() {}
};
ZODIV_DECLARE_CLASS(CD3D11_RASTERIZER_DESC);
ZODIV_DECLARE_CLASS(CD3D11_DEPTH_STENCIL_DESC);
ZODIV_DECLARE_CLASS(CD3D11_BLEND_DESC);

// Enters the five description types into the type registry, in their order.
void RegisterRenderStateTypes();

class PShaderPassStateD3D11 : public PShaderPassStateBase {
    ZODIV_CLASS(PShaderPassStateD3D11);

public:
    // Direct3D's defaults, except that nothing is culled and multisample
    // rasterisation is on.
    PShaderPassStateD3D11();
    // The owner releases the states first: a copy constructed shares the same
    // handles and its owner adds the references (addReferences). Only a pass
    // state destroyed through its class record (one a cluster holds) releases
    // its own.
    ~PShaderPassStateD3D11() = default;
    PShaderPassStateD3D11(const PShaderPassStateD3D11&) = default;
    // An assignment (also a script's by-value transfer) takes references of
    // its own to the source's objects and releases the ones it held, so each
    // side's release stays its own.
    PShaderPassStateD3D11& operator=(const PShaderPassStateD3D11& other);

    // Creates each missing state object (solid and wireframe rasterizer,
    // blend, depth-stencil); 9 at the first refusal, keeping the earlier ones.
    PResult createResources();
    // Rasterizer, wireframe, blend, depth-stencil; each present one once.
    void releaseStates();
    // One more reference to each present state object.
    void addReferences() const;
    // Sets the states already created on the immediate context; always 0.
    PResult bindStates(PRenderInterface* renderInterface) const;

    CD3D11_RASTERIZER_DESC m_rasterDesc;
    CD3D11_DEPTH_STENCIL_DESC m_depthDesc;
    CD3D11_BLEND_DESC m_blendDesc;
    platform::d3d11::ID3D11RasterizerState* m_rasterizerState = nullptr;
    platform::d3d11::ID3D11RasterizerState* m_wireframeRasterizerState = nullptr;  // fill mode 2
    platform::d3d11::ID3D11DepthStencilState* m_depthStencilState = nullptr;
    platform::d3d11::ID3D11BlendState* m_blendState = nullptr;
    uint8_t m_stencilRef = 0;
};

}  // namespace Zodiv::PRendering
