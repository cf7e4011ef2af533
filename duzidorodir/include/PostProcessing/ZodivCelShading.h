#pragma once
// Cel shading: one pass ("Cel") that turns the source colour into flat
// bands of the cel colour and draws the edge colour where the picture has a
// sharp edge. No work targets; the source is read, the destination written.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "ZodivVectormath.h"

namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

using PVector4 = Vectormath::Aos::Vector4;

class PCelShadingBase : public PPostEffectBase {
    ZODIV_CLASS(PCelShadingBase);

public:
    enum Parameter : uint32_t {
        LINE_THICKNESS,
        THRESHOLD,
        GAMMA,
        CEL_COLOR,
        EDGE_COLOR,
        INV_PROJ_XY,
        COLOR_BUFFER,
        PARAMETER_COUNT
    };

    PCelShadingBase();
    // Releases the samplers' device objects and the triangle's vertex blocks.
    ~PCelShadingBase() override;

    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PMaterial* m_material = nullptr;
    float m_lineThickness = 1.0f;
    float m_threshold = 0.1f;
    float m_gamma = 0.9f;
    PVector4 m_lightColor = PVector4(1.0f, 1.0f, 1.0f, 1.0f);  // "CelColor"
    PVector4 m_edgeColor = PVector4(0.0f, 0.0f, 0.0f, 1.0f);
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PCelShadingD3D11 : public PCelShadingBase {
    ZODIV_CLASS(PCelShadingD3D11);

public:
    // A new triangle (21 when it cannot be made) and a new material of the
    // variant that starts from the variant's own values, its handles, then
    // both samplers.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The one pass into `destination` (null: the renderer's default target),
    // which stays bound. 21 before a binding made the material.
    PResult renderEffect(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                         PRendering::PTexture2D* sourceTexture);
};

class PCelShading final : public PCelShadingD3D11 {
    ZODIV_CLASS(PCelShading);

public:
    PCelShading();

    // Only the size: no targets to make.
    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
