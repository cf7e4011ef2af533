#pragma once
// Glow: a half-size bright pass of the source ("GenerateGlowBuffer"), a
// separable Gaussian blur down three quarter-size levels and back up, and
// the blurred glow, scaled, added to the source in the destination.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

namespace Zodiv::PRendering {
struct PShaderParameterDefinition;
}

namespace Zodiv::PPostProcessing {

class PGlowBase : public PPostEffectBase {
    ZODIV_CLASS(PGlowBase);

public:
    enum Parameter : uint32_t {
        GLOW_BUFFER,
        COLOR_BUFFER,
        GAUSSIAN_OUTPUT_SCALE,
        GAUSSIAN_BLUR_BUFFER_SIZE,
        UV_SCALE_BIAS,
        LUMINANCE_THRESHOLD,
        LUMINANCE_SCALE,
        PARAMETER_COUNT
    };

    PGlowBase();

    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PMaterial* m_material = nullptr;
    int32_t m_blurLevelCount = 3;  // at most 3 are used
    float m_glowAmountScale = 1.0f;
    float m_glowLuminanceThreshold = 0.7f;  // "LuminanceThreshold"
    float m_glowLuminanceScale = 5.0f;      // "LuminanceScale"
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PGlowGPUBase : public PGlowBase {
    ZODIV_CLASS(PGlowGPUBase);

public:
    enum : uint32_t { LEVELS = 3 };
    // Level i of both blur arrays is (W / 4) >> i by (H / 4) >> i; the glow
    // target (W / 2) x (H / 2).
    PRendering::PRenderTarget* m_blurXTargets[LEVELS] = {};
    PRendering::PRenderTarget* m_blurYTargets[LEVELS] = {};
    PRendering::PRenderTarget* m_glowTarget = nullptr;
};

class PGlowD3D11 : public PGlowGPUBase {
    ZODIV_CLASS(PGlowD3D11);

public:
    PGlowD3D11() = default;
    // Releases the seven targets' textures, the samplers' device objects and
    // the triangle's vertex blocks.
    ~PGlowD3D11() override;

    // The six blur targets level by level (X, then Y), then the glow target,
    // all "RGBA8"; a target that cannot be made stays null. Always 0; a
    // second call makes a new set and leaves the old one in the cluster.
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height);
    // A new triangle (21 when it cannot be made), the common binding, its
    // handles, "UvScaleBias" (1, 1, 0, 0), then both samplers.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The targets to the levels of the new size; 1 for one missing or not 2D.
    PResult resizeRenderTargets(uint32_t width, uint32_t height);
    // The bright pass of the source into the glow target. It writes no
    // threshold: the pass reads what the last renderEffect wrote.
    PResult generateGlowBuffer(PRendering::PRenderer* renderer, PRendering::PTexture2D* sourceTexture);
    // The blur chain from `glowTexture` (null: the source) and the final
    // pass into `destination` (null: the renderer's default target), with
    // the source added when `combine`. The destination stays bound.
    PResult renderEffect(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                         PRendering::PTexture2D* sourceTexture, PRendering::PTexture2D* glowTexture, bool combine);

private:
    // One blur pass: blending off, the texture as "GlowBuffer", the target drawn.
    PResult drawBlur(PRendering::PRenderer* renderer, PRendering::PRenderTarget* target, PPostEffectPass pass,
                     PRendering::PTexture2D* input, bool bindDefault = false);
    PResult setLevelSize(PRendering::PRenderTarget* target);
    PResult setOutputScale(float red, float green, float blue);
};

class PGlow final : public PGlowD3D11 {
    ZODIV_CLASS(PGlow);

public:
    PGlow();

    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // The bright pass, then the chain with the glow target combined over the source.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

}  // namespace Zodiv::PPostProcessing
