// FXAA: its work target, binding, two passes and virtual operations.
#include "PostProcessing/ZodivFXAA.h"

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

// Draws FXAA over a source texture in one or two full-screen passes. With the luma pass on, the
// source is first drawn into a work target of the effect's own, and the FXAA pass then reads that
// target instead of the source. Both passes read their input through the same colour parameter, so
// it is bound again between the draws. Targets and mesh must exist and the effect must be bound
// before rendering.
PFXAABase::PFXAABase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

PFXAABase::~PFXAABase() {
    ReleaseRenderTargetTexture(m_workTarget);
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// The target comes first, so running out of memory there returns before a mesh is made.
PResult PFXAAD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height) {
    m_workTarget = CreateWorkTarget(cluster, width, height);
    if (m_workTarget == nullptr) return PE_OUT_OF_MEMORY;
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    return PE_NOERR;
}

// The material has to be bound first, because the samplers are attached to it at the end.
PResult PFXAAD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    m_colorBuffer = FindShaderParameter(effectVariant, "ColorBuffer");
    m_invColorBufferSize = FindShaderParameter(effectVariant, "InvColorBufferSize");
    return BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, true);
}

// Without lumaPass the FXAA pass reads the source directly. PFXAA::render always asks for the luma
// pass.
PResult PFXAAD3D11::renderEffect(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, bool lumaPass) {
    // Reached through render after a failed binding: refused rather than drawn without a material.
    if (m_fullScreenTriangle == nullptr || m_material == nullptr || source == nullptr) return PE_NOT_INITIALIZED;
    if (PResult result = SetTextureParameter(m_material, m_colorBuffer, &m_linearClampSampler, source);
        result != PE_NOERR) {
        return result;
    }
    // The size of one texel in texture coordinates: a 1920 by 1080 source gives about 0.00052 and
    // 0.00093. It is set once for both passes, so it fits the second one only while the work
    // target has the source's size.
    const float inverseSize[4] = {1.0f / float(source->m_width), 1.0f / float(source->m_height), 0.0f, 0.0f};
    if (PResult result = SetValueParameter(m_material, m_invColorBufferSize, inverseSize, sizeof(inverseSize));
        result != PE_NOERR) {
        return result;
    }
    if (lumaPass) {
        if (PResult result = DrawFullScreenPass(renderer, m_workTarget, PPostEffectPass::RenderRGBL, m_fullScreenTriangle);
            result != PE_NOERR) {
            return result;
        }
        // Must follow the luma draw: bound any earlier, the work target would be input and output
        // of the same pass.
        if (PResult result =
                SetTextureParameter(m_material, m_colorBuffer, &m_linearClampSampler, TextureOf(m_workTarget));
            result != PE_NOERR) {
            return result;
        }
    }
    // Reads whatever the colour parameter holds by now, either the work target or the untouched
    // source.
    if (PResult result = DrawFullScreenPass(renderer, destination, PPostEffectPass::RenderFXAA, m_fullScreenTriangle);
        result != PE_NOERR) {
        return result;
    }
    return UnbindColourTarget(renderer);
}

PFXAA::PFXAA() { m_classDescriptor = GetTypeDescriptor<PFXAA>(); }

PResult PFXAA::initialize(uint32_t width, uint32_t height) {
    return InitializeWithTargets(*this, width, height);
}

PResult PFXAA::bindMaterial() { return BindEffectOfMaterial(*this); }

// The work target follows the new size in full, matching the size it is created with.
PResult PFXAA::resize(uint32_t width, uint32_t height) {
    return ResizeWithTargets(*this, width, height, [&] { return ResizeWorkTarget(m_workTarget, width, height); });
}

PResult PFXAA::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D*, PTexture2D*) {
    PResult result = PE_NOERR;
    // When preparation refuses, the code it left is returned as it stands, which is PE_NOERR if it
    // wrote none.
    if (!prepareRender(source, &result)) return result;
    return renderEffect(renderer, destination, source, true);
}

}  // namespace Zodiv::PPostProcessing
