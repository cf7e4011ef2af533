#pragma once
// Screen-space reflection: at half size a pre-pass of the colour, a
// downsampled depth and a march along each reflected ray through that depth;
// at full size the reflections composited over the source colour.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

class PScreenSpaceReflectionBase : public PPostEffectBase {
    ZODIV_CLASS(PScreenSpaceReflectionBase);

public:
    enum Parameter : uint32_t {
        COLOR_BUFFER,
        DEPTH_BUFFER,
        DOWNSAMPLED_DEPTH_BUFFER,
        NORMAL_DEPTH_BUFFER,
        RESULT_BUFFER,
        MIN_REFLECTION_DIR_Z,
        MARCH_STEP_FACTOR,
        PARAMETER_COUNT
    };

    PScreenSpaceReflectionBase();

    float m_minReflectionDirZ = 0.0f;  // "MinReflectionDirZ"
    float m_marchStepFactor = 1.0f;    // "MarchStepFactor"
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PRenderTarget* m_prePassTarget = nullptr;           // half size, "RGBA8"
    PRendering::PRenderTarget* m_downsampledDepthTarget = nullptr;  // half size, "R32F"
    PRendering::PRenderTarget* m_reflectionTarget = nullptr;        // half size, "RGBA8"
    PRendering::PMaterial* m_material = nullptr;
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PScreenSpaceReflectionD3D11 : public PScreenSpaceReflectionBase {
    ZODIV_CLASS(PScreenSpaceReflectionD3D11);

public:
    PScreenSpaceReflectionD3D11() = default;
    // Releases the three targets' textures, the samplers' device objects and
    // the triangle's vertex blocks.
    ~PScreenSpaceReflectionD3D11() override;

    // The triangle first (14 when it cannot be made), then the three
    // half-size targets; a target that cannot be made stays null. 0 then.
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height);
    // The common binding with its handles and both samplers; 21 before the triangle.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The targets to half the new size, passing over a missing one; 1 for
    // one that is not 2D.
    PResult resizeRenderTargets(uint32_t width, uint32_t height);
    // The four passes; the last into `destination` (null: colour slot 0
    // unbound), after which slot 0 is unbound. 21 without triangle or material.
    PResult renderEffect(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                         PRendering::PTexture2D* sourceTexture, PRendering::PTexture2D* depthTexture,
                         PRendering::PTexture2D* normalDepthTexture);

private:
    // A pass into the target, slot 0 unbound afterwards.
    PResult drawPass(PRendering::PRenderer* renderer, PRendering::PRenderTarget* target, PPostEffectPass pass);
};

class PScreenSpaceReflection final : public PScreenSpaceReflectionD3D11 {
    ZODIV_CLASS(PScreenSpaceReflection);

public:
    PScreenSpaceReflection();

    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // Drawn in the "DeferredRender" pass, whether active or not.
    bool usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType, bool answer) const override;
    // 5 without the normal-and-depth texture.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
