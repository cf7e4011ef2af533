// Screen-space reflection: its targets, binding, four passes and virtual operations.
#include "PostProcessing/ZodivScreenSpaceReflection.h"

#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

namespace {

// Matched by position: bindEffect stores the parameter found for name i in m_parameters[i], and
// renderEffect reads it back through COLOR_BUFFER and the other indices. The order here must
// therefore stay that of the enumeration; a name moved alone would send a value to another shader
// parameter.
const char* const s_parameterNames[PScreenSpaceReflectionBase::PARAMETER_COUNT] = {
    "ColorBuffer", "DepthBuffer", "DownsampledDepthBuffer", "NormalDepthBuffer", "ResultBuffer", "MinReflectionDirZ",
    "MarchStepFactor"};

}  // namespace

PScreenSpaceReflectionBase::PScreenSpaceReflectionBase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

// Runs before the base part is destroyed, so the samplers that the base constructor set up are
// still there to be released.
PScreenSpaceReflectionD3D11::~PScreenSpaceReflectionD3D11() {
    for (PRenderTarget* target : {m_prePassTarget, m_downsampledDepthTarget, m_reflectionTarget}) {
        ReleaseRenderTargetTexture(target);
    }
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// A missing triangle is an error at once, whereas a work target that comes back null still lets
// this return PE_NOERR; renderEffect tests all three before it draws.
PResult PScreenSpaceReflectionD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height) {
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    if (m_fullScreenTriangle == nullptr) return PE_RESOURCE;
    // Half the size by integer division, which drops an odd pixel: 1921 by 1080 gives 960 by 540.
    // resizeRenderTargets halves in the same way, and the two must agree.
    m_prePassTarget = CreateRenderTarget2D(cluster, width / 2, height / 2, "RGBA8", 0, 0);
    m_downsampledDepthTarget = CreateRenderTarget2D(cluster, width / 2, height / 2, "R32F", 0, 0);
    m_reflectionTarget = CreateRenderTarget2D(cluster, width / 2, height / 2, "RGBA8", 0, 0);
    return PE_NOERR;
}

// BindEffectMaterial has to come first: it is handed m_material to fill in, and BindSamplers then
// works on that material.
PResult PScreenSpaceReflectionD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    // The parameters are found in this one variant, so binding another variant has to look them up
    // again.
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_parameters[i] = FindShaderParameter(effectVariant, s_parameterNames[i]);
    return BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, false);
}

PResult PScreenSpaceReflectionD3D11::resizeRenderTargets(uint32_t width, uint32_t height) {
    for (PRenderTarget* target : {m_prePassTarget, m_reflectionTarget, m_downsampledDepthTarget}) {
        // A target that was not made is skipped and not created here, so success does not mean
        // that all three exist.
        if (target == nullptr) continue;
        if (PResult result = ResizeWorkTarget(target, width / 2, height / 2); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Unbinding after the draw lets the next pass sample what this one wrote: Direct3D 11 does not
// allow a texture to be bound for output and read as a shader input at the same time.
PResult PScreenSpaceReflectionD3D11::drawPass(PRenderer* renderer, PRenderTarget* target, PPostEffectPass pass) {
    if (PResult result = DrawFullScreenPass(renderer, target, pass, m_fullScreenTriangle); result != PE_NOERR) {
        return result;
    }
    return UnbindColourTarget(renderer);
}

PResult PScreenSpaceReflectionD3D11::renderEffect(PRenderer* renderer, PRenderTarget* destination,
                                                  PTexture2D* sourceTexture, PTexture2D* depthTexture,
                                                  PTexture2D* normalDepthTexture) {
    // The triangle comes from createRenderTargets and the material from bindEffect, so both must
    // have run before the first render.
    if (m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    // A half-size target that could not be made: the passes would draw elsewhere.
    if (m_prePassTarget == nullptr || m_downsampledDepthTarget == nullptr || m_reflectionTarget == nullptr) {
        return PE_NOT_INITIALIZED;
    }
    PMaterial* material = m_material;
    // The first and the last pass read the scene's colour and depth.
    const auto writeSceneBuffers = [&] {
        return WriteInOrder(
            [&] {
                return SetTextureParameter(material, m_parameters[COLOR_BUFFER], &m_linearClampSampler, sourceTexture);
            },
            [&] {
                return SetTextureParameter(material, m_parameters[DEPTH_BUFFER], &m_pointClampSampler, depthTexture);
            });
    };
    // The normal-depth texture and the two float settings are written once for all four passes, as
    // nothing further down overwrites them. The floats are read from the members on every render,
    // so a changed setting takes effect with the next one.
    if (PResult result = WriteInOrder(
            writeSceneBuffers,
            [&] {
                return SetTextureParameter(material, m_parameters[NORMAL_DEPTH_BUFFER], &m_pointClampSampler,
                                           normalDepthTexture);
            },
            [&] {
                return SetValueParameter(material, m_parameters[MIN_REFLECTION_DIR_Z], &m_minReflectionDirZ,
                                         sizeof(float));
            },
            [&] {
                return SetValueParameter(material, m_parameters[MARCH_STEP_FACTOR], &m_marchStepFactor, sizeof(float));
            });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = drawPass(renderer, m_prePassTarget, PPostEffectPass::ScreenSpaceReflectionPrePass);
        result != PE_NOERR) {
        return result;
    }
    if (PResult result =
            drawPass(renderer, m_downsampledDepthTarget, PPostEffectPass::DownsampleScreenSpaceReflectionDepth);
        result != PE_NOERR) {
        return result;
    }
    // The colour slot now takes the pre-pass result in place of the scene, so both targets must
    // have been drawn by this point. Depth is point sampled because blending depths across an edge
    // would give a depth where no surface lies.
    if (PResult result = WriteInOrder(
            [&] {
                return SetTextureParameter(material, m_parameters[COLOR_BUFFER], &m_linearClampSampler,
                                           TextureOf(m_prePassTarget));
            },
            [&] {
                return SetTextureParameter(material, m_parameters[DOWNSAMPLED_DEPTH_BUFFER], &m_pointClampSampler,
                                           TextureOf(m_downsampledDepthTarget));
            });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = drawPass(renderer, m_reflectionTarget, PPostEffectPass::RenderScreenSpaceReflection);
        result != PE_NOERR) {
        return result;
    }
    // The colour slot still holds the pre-pass texture, so the scene's colour is put back first;
    // without that the last pass would composite over the half-size picture.
    if (PResult result = WriteInOrder(
            writeSceneBuffers,
            [&] {
                return SetTextureParameter(material, m_parameters[RESULT_BUFFER], &m_linearClampSampler,
                                           TextureOf(m_reflectionTarget));
            });
        result != PE_NOERR) {
        return result;
    }
    // The caller's destination is drawn to only here, so a failure in an earlier step returns
    // before this pass has changed it.
    return drawPass(renderer, destination, PPostEffectPass::CompositeScreenSpaceReflection);
}

// ScriptGetPostEffect pushes the effect under the descriptor stored here, so scripts get the final
// class and not PPostEffectBase, the fallback for a null pointer.
PScreenSpaceReflection::PScreenSpaceReflection() {
    m_classDescriptor = GetTypeDescriptor<PScreenSpaceReflection>();
}

PResult PScreenSpaceReflection::initialize(uint32_t width, uint32_t height) {
    return InitializeWithTargets(*this, width, height);
}

PResult PScreenSpaceReflection::bindMaterial() { return BindEffectOfMaterial(*this); }

PResult PScreenSpaceReflection::resize(uint32_t width, uint32_t height) {
    return ResizeWithTargets(*this, width, height, [&] { return resizeRenderTargets(width, height); });
}

// Can only narrow the answer passed in: the deferred pass type keeps it, and any other type, null
// included, gives false.
bool PScreenSpaceReflection::usesSceneRenderPass(const PSceneRenderPassType* passType, bool answer) const {
    return passType == &GetDeferredRenderPassType() && answer;
}

PResult PScreenSpaceReflection::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source,
                                       PTexture2D* depth, PTexture2D* normalDepth) {
    PResult result = PE_NOERR;
    // When prepareRender returns false, the render ends with the code it left in result, which is
    // still PE_NOERR if it wrote none. The normal-depth texture is tested after this, so its
    // absence is an error only for a render that would go ahead.
    if (!prepareRender(source, &result)) return result;
    if (normalDepth == nullptr) return PE_INVALID;
    return renderEffect(renderer, destination, source, depth, normalDepth);
}

}  // namespace Zodiv::PPostProcessing
