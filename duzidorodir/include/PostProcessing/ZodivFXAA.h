#pragma once
// FXAA: the source colour with its luma into a work target ("RenderRGBL"),
// then the edge smoothing from it into the destination ("RenderFXAA"). With
// the luma pass the destination may be the source's own target.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

class PFXAABase : public PPostEffectBase {
    ZODIV_CLASS(PFXAABase);

public:
    PFXAABase();
    // Releases the work target's texture, the samplers' device objects and
    // the triangle's vertex blocks.
    ~PFXAABase() override;

    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PRenderTarget* m_workTarget = nullptr;
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PMaterial* m_material = nullptr;
    const PRendering::PShaderParameterDefinition* m_colorBuffer = nullptr;
    const PRendering::PShaderParameterDefinition* m_invColorBufferSize = nullptr;
};

class PFXAAD3D11 : public PFXAABase {
    ZODIV_CLASS(PFXAAD3D11);

public:
    // The width x height work target, then the triangle; 13 when the target
    // cannot be made (no triangle then).
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height);
    // The common binding with "ColorBuffer" and "InvColorBufferSize", then
    // the samplers on "LinearClampSampler" and "PointClampSampler"; 21
    // before createRenderTargets.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The luma pass when asked, then the smoothing into `destination` (null:
    // no colour target). Called only once targets and binding succeeded.
    PResult renderEffect(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                         PRendering::PTexture2D* source, bool lumaPass);
};

class PFXAA final : public PFXAAD3D11 {
    ZODIV_CLASS(PFXAA);

public:
    PFXAA();

    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // renderEffect with the luma pass.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
