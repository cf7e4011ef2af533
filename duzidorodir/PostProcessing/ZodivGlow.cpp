// Glow: its targets, binding, bright pass, blur chain and virtual operations.
#include "PostProcessing/ZodivGlow.h"

#include <algorithm>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

namespace {

// Produces a glow by drawing the source into a half-size glow target, blurring that down a chain
// of ever smaller targets, and then walking the chain back up to the destination. Each level owns
// an X and a Y target of equal size, one for each blur direction. The passes share one material,
// so size, output scale and input must be set before the draw that uses them. The glow target has
// to be filled before the chain starts, and the effect must be bound before either step.
const char* const s_parameterNames[PGlowBase::PARAMETER_COUNT] = {
    "GlowBuffer", "ColorBuffer", "GaussianOutputScale", "GaussianBlurBufferSize", "UvScaleBias", "LuminanceThreshold",
    "LuminanceScale"};

// The scale of the inner composite passes.
constexpr float INNER_OUTPUT_SCALE = 1.4f;

}  // namespace

PGlowBase::PGlowBase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

// Samplers and mesh are released here together with the targets, in the derived class.
PGlowD3D11::~PGlowD3D11() {
    for (uint32_t i = 0; i < LEVELS; ++i) {
        ReleaseRenderTargetTexture(m_blurXTargets[i]);
        ReleaseRenderTargetTexture(m_blurYTargets[i]);
    }
    ReleaseRenderTargetTexture(m_glowTarget);
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

PResult PGlowD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height) {
    for (uint32_t i = 0; i < LEVELS; ++i) {
        // Level 0 is a quarter of the screen size and each further level halves it, rounding down.
        // For 1920 by 1080 the levels are 480 by 270, 240 by 135, 120 by 67 and so on.
        m_blurXTargets[i] = CreateWorkTarget(cluster, (width / 4) >> i, (height / 4) >> i);
        m_blurYTargets[i] = CreateWorkTarget(cluster, (width / 4) >> i, (height / 4) >> i);
    }
    // A target that could not be made stays null in its member; generateGlowBuffer and
    // renderEffect check for that before they draw.
    m_glowTarget = CreateWorkTarget(cluster, width / 2, height / 2);
    return PE_NOERR;
}

PResult PGlowD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    // The mesh is made here rather than with the targets, and it must come first because binding
    // the material takes it as an argument.
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    if (m_fullScreenTriangle == nullptr) return PE_NOT_INITIALIZED;
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_parameters[i] = FindShaderParameter(effectVariant, s_parameterNames[i]);
    // A scale of 1 and a bias of 0 leave texture coordinates unchanged. The drawing code does not
    // write this parameter again, so the value set here holds for all passes.
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    if (PResult result = SetValueParameter(m_material, m_parameters[UV_SCALE_BIAS], scaleBias, sizeof(scaleBias));
        result != PE_NOERR) {
        return result;
    }
    return BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, false);
}

// Repeats the size formulas of createRenderTargets, so the two must be changed together. It stops
// at the first failure, with earlier levels already resized.
PResult PGlowD3D11::resizeRenderTargets(uint32_t width, uint32_t height) {
    for (uint32_t i = 0; i < LEVELS; ++i) {
        for (PRenderTarget* target : {m_blurXTargets[i], m_blurYTargets[i]}) {
            if (PResult result = ResizeWorkTarget(target, (width / 4) >> i, (height / 4) >> i); result != PE_NOERR) {
                return result;
            }
        }
    }
    return ResizeWorkTarget(m_glowTarget, width / 2, height / 2);
}

// Binds the input, turns blending off and draws, returning the first failure. The bright pass uses
// it as well as the blur passes, since both read their input through the glow buffer parameter.
PResult PGlowD3D11::drawBlur(PRenderer* renderer, PRenderTarget* target, PPostEffectPass pass, PTexture2D* input,
                             bool bindDefault) {
    if (PResult result = SetTextureParameter(m_material, m_parameters[GLOW_BUFFER], &m_linearClampSampler, input);
        result != PE_NOERR) {
        return result;
    }
    // The composite draws in renderEffect do not set blending themselves and rely on this state.
    if (PResult result = renderer->setBlendFunc(false, 0, 0); result != PE_NOERR) return result;
    return DrawFullScreenPass(renderer, target, pass, m_fullScreenTriangle, 0, bindDefault);
}

// Without a texture the size is written as zero rather than read through a null pointer. One call
// serves both directions of a level, because its X and Y targets have the same size.
PResult PGlowD3D11::setLevelSize(PRenderTarget* target) {
    const PTexture2D* texture = TextureOf(target);
    const float size[4] = {texture ? float(texture->m_width) : 0.0f, texture ? float(texture->m_height) : 0.0f, 0.0f,
                           0.0f};
    return SetValueParameter(m_material, m_parameters[GAUSSIAN_BLUR_BUFFER_SIZE], size, sizeof(size));
}

// Scales the three colour channels and keeps the fourth component at 1.
PResult PGlowD3D11::setOutputScale(float red, float green, float blue) {
    const float scale[4] = {red, green, blue, 1.0f};
    return SetValueParameter(m_material, m_parameters[GAUSSIAN_OUTPUT_SCALE], scale, sizeof(scale));
}

// Fills the texture that render then passes on as the input of level 0.
PResult PGlowD3D11::generateGlowBuffer(PRenderer* renderer, PTexture2D* sourceTexture) {
    // Reached through render after a failed binding, or without its target: refused.
    if (m_fullScreenTriangle == nullptr || m_material == nullptr || m_glowTarget == nullptr) return PE_NOT_INITIALIZED;
    return drawBlur(renderer, m_glowTarget, PPostEffectPass::GenerateGlowBuffer, sourceTexture);
}

// Blurs down through the levels, then comes back up from the smallest to level 0, where the
// destination is drawn. A null glowTexture makes the chain start from sourceTexture instead.
PResult PGlowD3D11::renderEffect(PRenderer* renderer, PRenderTarget* destination, PTexture2D* sourceTexture,
                                 PTexture2D* glowTexture, bool combine) {
    if (m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    if (PResult result = WriteInOrder(
            [&] {
                return SetTextureParameter(m_material, m_parameters[COLOR_BUFFER], &m_pointClampSampler, sourceTexture);
            },
            [&] {
                return SetValueParameter(m_material, m_parameters[LUMINANCE_THRESHOLD], &m_glowLuminanceThreshold,
                                         sizeof(float));
            },
            [&] {
                return SetValueParameter(m_material, m_parameters[LUMINANCE_SCALE], &m_glowLuminanceScale,
                                         sizeof(float));
            });
        result != PE_NOERR) {
        return result;
    }
    // Caps the requested count at the number of levels that have targets, which keeps the array
    // indices below in range.
    const uint32_t levels = std::min(uint32_t(m_blurLevelCount), uint32_t(LEVELS));
    // With no levels nothing is drawn, the destination included, and the call still succeeds.
    if (levels == 0) return PE_NOERR;
    // A level whose target could not be made cannot be drawn: refused rather than drawn elsewhere.
    for (uint32_t i = 0; i < levels; ++i) {
        if (m_blurXTargets[i] == nullptr || m_blurYTargets[i] == nullptr) return PE_NOT_INITIALIZED;
    }
    for (uint32_t i = 0; i < levels; ++i) {
        // Resets the scale for the plain blur, since the way up in an earlier render ended with
        // the glow amount still set.
        if (PResult result = setOutputScale(1.0f, 1.0f, 1.0f); result != PE_NOERR) return result;
        if (PResult result = setLevelSize(m_blurXTargets[i]); result != PE_NOERR) return result;
        // Level 0 reads the glow image and each later level reads the Y result of the one above
        // it. With three levels the inputs are the glow texture, Y target 0 and Y target 1.
        PTexture2D* input = i == 0 ? (glowTexture ? glowTexture : sourceTexture) : TextureOf(m_blurYTargets[i - 1]);
        if (PResult result = drawBlur(renderer, m_blurXTargets[i], PPostEffectPass::RenderGaussianBlurX, input);
            result != PE_NOERR) {
            return result;
        }
        // Reads the X target just drawn, so the pair gives a blur in both directions. The size set
        // for the X target still applies.
        if (PResult result = drawBlur(renderer, m_blurYTargets[i], PPostEffectPass::RenderGaussianBlurY,
                                      TextureOf(m_blurXTargets[i]));
            result != PE_NOERR) {
            return result;
        }
    }
    // The test happens before the decrement, so the body sees levels - 1 down to 0 and the
    // unsigned counter ends the loop without being used after wrapping. Three levels give k = 2,
    // 1, 0.
    for (uint32_t k = levels; k-- > 0;) {
        // The way down left the size of the smallest level in place, so it must be set again for
        // each k.
        if (PResult result = setLevelSize(m_blurXTargets[k]); result != PE_NOERR) return result;
        if (PResult result = setOutputScale(1.0f, 1.0f, 1.0f); result != PE_NOERR) return result;
        // Overwrites what the X target held on the way down; the Y target has already taken that
        // result in.
        if (PResult result = drawBlur(renderer, m_blurXTargets[k], PPostEffectPass::RenderGaussianBlurX,
                                      TextureOf(m_blurYTargets[k]));
            result != PE_NOERR) {
            return result;
        }
        // The glow amount is applied only at level 0, in the draw to the destination. Inner levels
        // use the fixed factor.
        const float scale = k > 0 ? INNER_OUTPUT_SCALE : m_glowAmountScale;
        // Set after the X pass on purpose of order: that pass runs at a scale of 1, so the factor
        // enters a level once, not twice.
        if (PResult result = setOutputScale(scale, scale, scale); result != PE_NOERR) return result;
        // Blending stays off from the X pass.
        if (PResult result =
                SetTextureParameter(m_material, m_parameters[GLOW_BUFFER], &m_linearClampSampler, TextureOf(m_blurXTargets[k]));
            result != PE_NOERR) {
            return result;
        }
        PResult result = PE_NOERR;
        // Only the last round, k = 0, draws to the destination, and only there does combine choose
        // between the two composite passes.
        if (k > 0) {
            result = DrawFullScreenPass(renderer, m_blurYTargets[k], PPostEffectPass::RenderGaussianBlurYComposite,
                                        m_fullScreenTriangle);
        } else {
            result = DrawFullScreenPass(renderer, destination,
                                        combine ? PPostEffectPass::RenderGaussianBlurYCompositeCombine
                                                : PPostEffectPass::RenderGaussianBlurYComposite,
                                        m_fullScreenTriangle, 0, true);
        }
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PGlow::PGlow() { m_classDescriptor = GetTypeDescriptor<PGlow>(); }

PResult PGlow::initialize(uint32_t width, uint32_t height) { return InitializeWithTargets(*this, width, height); }

PResult PGlow::bindMaterial() { return BindEffectOfMaterial(*this); }

PResult PGlow::resize(uint32_t width, uint32_t height) {
    return ResizeWithTargets(*this, width, height, [&] { return resizeRenderTargets(width, height); });
}

// The bright pass must succeed before the chain runs, because its target is the chain's first
// input. The source is passed along too, as the colour buffer for the composite.
PResult PGlow::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D*, PTexture2D*) {
    PResult result = PE_NOERR;
    if (!prepareRender(source, &result)) return result;
    if (result = generateGlowBuffer(renderer, source); result != PE_NOERR) return result;
    return renderEffect(renderer, destination, source, TextureOf(m_glowTarget), true);
}

}  // namespace Zodiv::PPostProcessing
