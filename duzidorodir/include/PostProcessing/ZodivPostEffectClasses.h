#pragma once
// The post-effect families whose classes exist with their data and defaults
// but draw nothing: MLAA, screen-space ambient occlusion and the mesh
// particle system base, which have no passes.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"

namespace Zodiv::PPostProcessing {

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
