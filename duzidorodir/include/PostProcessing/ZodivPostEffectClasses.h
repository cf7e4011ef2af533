#pragma once
// The post-effect families whose classes exist with their data and defaults
// but draw nothing here: MLAA, screen-space ambient occlusion and the mesh
// particle system base, which have no passes; and cel shading, deferred
// lighting, glow and screen-space reflection, whose passes are not built
// yet (their virtual operations keep the base's answers, but for the pass
// questions of the last two).
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "ZodivVectormath.h"

namespace Zodiv::PPostProcessing {

using PVector4 = Vectormath::Aos::Vector4;

// ---- Deferred lighting ----

class PDeferredLightingBase : public PPostEffectBase {
    ZODIV_CLASS(PDeferredLightingBase);

public:
    PDeferredLightingBase() = default;
    // The object order differs from the reflected order.
    PVector4 m_ambientColor = PVector4(0.2f, 0.2f, 0.2f, 1.0f);
    PVector4 m_fogColor = PVector4(0.0f, 0.0f, 0.0f, 1.0f);
    float m_fogDistance = 100.0f;
    float m_fogNearDistance = 20.0f;
    float m_fogAmount = 0.0f;
    float m_instantLightIntensity = 1.0f;
    float m_instantLightScatteringIntensity = 1.0f;
};

class PDeferredLightingD3D11 : public PDeferredLightingBase {
    ZODIV_CLASS(PDeferredLightingD3D11);
};

class PDeferredLighting final : public PDeferredLightingD3D11 {
    ZODIV_CLASS(PDeferredLighting);

public:
    PDeferredLighting();
    // Never drawn in the scene's own passes.
    bool usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType, bool answer) const override;
};

// ---- Glow ----

class PGlowBase : public PPostEffectBase {
    ZODIV_CLASS(PGlowBase);

public:
    PGlowBase() = default;
    float m_glowAmountScale = 1.0f;
    float m_glowLuminanceThreshold = 0.7f;
    float m_glowLuminanceScale = 5.0f;
};

class PGlowGPUBase : public PGlowBase {
    ZODIV_CLASS(PGlowGPUBase);
};

class PGlowD3D11 : public PGlowGPUBase {
    ZODIV_CLASS(PGlowD3D11);
};

class PGlow final : public PGlowD3D11 {
    ZODIV_CLASS(PGlow);

public:
    PGlow();
};

// ---- Screen-space reflection ----

class PScreenSpaceReflectionBase : public PPostEffectBase {
    ZODIV_CLASS(PScreenSpaceReflectionBase);

public:
    PScreenSpaceReflectionBase() = default;
    float m_minReflectionDirZ = 0.0f;
    float m_marchStepFactor = 1.0f;
};

class PScreenSpaceReflectionD3D11 : public PScreenSpaceReflectionBase {
    ZODIV_CLASS(PScreenSpaceReflectionD3D11);
};

class PScreenSpaceReflection final : public PScreenSpaceReflectionD3D11 {
    ZODIV_CLASS(PScreenSpaceReflection);

public:
    PScreenSpaceReflection();
    // Drawn in the "DeferredRender" pass, whether active or not.
    bool usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType, bool answer) const override;
};

// ---- MLAA: data only ----

class PMLAABase : public PPostEffectBase {
    ZODIV_CLASS(PMLAABase);

public:
    PMLAABase();
    // Releases the textures behind its three targets.
    ~PMLAABase() override;

    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_linearClampSampler;
    PRendering::PRenderTarget* m_targets[3] = {nullptr, nullptr, nullptr};
    void* m_fields[10] = {};
};

class PMLAAD3D11 : public PMLAABase {
    ZODIV_CLASS(PMLAAD3D11);
};

class PMLAA final : public PMLAAD3D11 {
    ZODIV_CLASS(PMLAA);

public:
    PMLAA();
};

// ---- Screen-space ambient occlusion: data only ----

class PScreenSpaceAmbientOcclusionBase : public PPostEffectBase {
    ZODIV_CLASS(PScreenSpaceAmbientOcclusionBase);

public:
    PScreenSpaceAmbientOcclusionBase() = default;
    float m_values[5] = {0.0015f, 0.7f, 0.0085f, 0.019f, 0.1f};  // read by nothing here
};

class PScreenSpaceAmbientOcclusionD3D11 : public PScreenSpaceAmbientOcclusionBase {
    ZODIV_CLASS(PScreenSpaceAmbientOcclusionD3D11);
};

class PScreenSpaceAmbientOcclusion final : public PScreenSpaceAmbientOcclusionD3D11 {
    ZODIV_CLASS(PScreenSpaceAmbientOcclusion);

public:
    PScreenSpaceAmbientOcclusion();
};

// ---- Mesh particle system base: data only, no other forms ----

class PMeshParticleSystemBase : public PPostEffectBase {
    ZODIV_CLASS(PMeshParticleSystemBase);

public:
    PMeshParticleSystemBase();
    // Frees the arrays' own storage, last array first.
    ~PMeshParticleSystemBase() override;

    uint8_t m_storage[12352];  // left as it is
    PArray<uint32_t> m_arrays[5];
    PRendering::PSamplerState m_sampler;
    void* m_pointers[7] = {};
    uint8_t m_block[256];  // left as it is
    float m_scales[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    float m_value = 0.0f;
    uint32_t m_words[4] = {0, 0, 0, 0};
};

}  // namespace Zodiv::PPostProcessing
