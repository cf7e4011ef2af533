#pragma once
// Depth of field: a focus value per pixel from the depth buffer, a half-size
// copy of the colour, a separable seven-tap Gaussian blur of it, and the
// composition of sharp and blurred colour by the focus value with a 7 x 7
// jitter pattern: five passes of the full-screen triangle.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

namespace Zodiv {
class PCamera;
}
namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

class PDepthOfFieldBase : public PPostEffectBase {
    ZODIV_CLASS(PDepthOfFieldBase);

public:
    enum : uint32_t { MAX_TAPS = 7, MAX_SAMPLES = MAX_TAPS * MAX_TAPS };
    // The handles of the base's parameters.
    enum Parameter : uint32_t {
        COLOR_BUFFER,
        DOWNSAMPLED_COLOR_BUFFER,
        BLURRED_COLOR_BUFFER,
        DEPTH_BUFFER,
        FOCUS_BUFFER,
        GAUSSIAN_BLUR_WEIGHTS,
        GAUSSIAN_BLUR_OFFSETS,
        JITTER_SAMPLES,
        JITTER_SAMPLE_DISTANCES,
        JITTER_SAMPLE_WEIGHTS,
        PARAMETER_COUNT
    };

    PDepthOfFieldBase();
    // Releases the half-size targets' textures, the samplers' device objects
    // and the triangle's vertex blocks.
    ~PDepthOfFieldBase() override;

    // The Gaussian weights, tap offsets and jitter pattern for an effect of
    // that size (offsets in half-size texels, times scale); 5, changing
    // nothing, unless the tap count is odd and from 3 to 7.
    PResult calculateFilterConstants(uint32_t width, uint32_t height, uint32_t tapCount, float scale);

    float m_focusPlaneDistance = 5.0f;
    float m_focusRange = 2.0f;
    float m_focusBlurRange = 0.5f;
    float m_gaussianWeights[MAX_TAPS] = {};
    float m_tapOffsets[MAX_TAPS] = {};
    float m_jitterSamples[MAX_SAMPLES][4] = {};
    float m_jitterDistances[MAX_SAMPLES] = {};
    float m_jitterWeights[MAX_SAMPLES] = {};
    float m_gaussianWeightConstant[4] = {};
    float m_horizontalGaussianOffsets[MAX_TAPS][4] = {};
    float m_verticalGaussianOffsets[MAX_TAPS][4] = {};
    float m_packedJitterSamples[MAX_SAMPLES][4] = {};
    float m_packedJitterWeights[MAX_SAMPLES][4] = {};
    float m_packedJitterDistances[MAX_SAMPLES][4] = {};
    PRendering::PRenderTarget* m_halfSizeTargets[3] = {nullptr, nullptr, nullptr};
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PMaterial* m_material = nullptr;
    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PDepthOfFieldD3D11 : public PDepthOfFieldBase {
    ZODIV_CLASS(PDepthOfFieldD3D11);

public:
    enum FocusParameter : uint32_t { FOCUS_PLANE_DISTANCE, FOCUS_RANGE, FOCUS_BLUR_RANGE, FOCUS_PARAMETER_COUNT };

    PDepthOfFieldD3D11() = default;
    // Releases the focus target's texture.
    ~PDepthOfFieldD3D11() override;

    // The three half-size targets, the triangle, the filter constants for
    // 7 taps, then the focus target; 13 when a target cannot be made (the
    // slots made before stay filled).
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height);
    // The common binding with the ten handles and both samplers, then the
    // three focus handles; 21 before createRenderTargets.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The five passes from `colour` and `depth` into `destination` (null: no
    // colour target for the last pass); 21 without the triangle. The camera
    // is not read.
    PResult renderEffect(PRendering::PRenderer* renderer, PCamera* camera, PRendering::PTexture2D* colour,
                         PRendering::PTexture2D* depth, PRendering::PRenderTarget* destination);
    // The samplers' device objects and the triangle's mesh; the targets stay.
    void releaseRenderTargets();
    // The focus target to width x height, the half-size ones to half that.
    PResult resizeRenderTargets(uint32_t width, uint32_t height);

    PRendering::PRenderTarget* m_focusTarget = nullptr;
    const PRendering::PShaderParameterDefinition* m_focusParameters[FOCUS_PARAMETER_COUNT] = {};
};

class PDepthOfField final : public PDepthOfFieldD3D11 {
    ZODIV_CLASS(PDepthOfField);

public:
    PDepthOfField();

    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // renderEffect with the renderer's camera, `depth` as the depth texture.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
