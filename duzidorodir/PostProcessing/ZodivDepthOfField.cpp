// Depth of field: filter constants, targets, binding, five passes and the
// virtual operations.
#include "PostProcessing/ZodivDepthOfField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

namespace {

// Builds the depth of field filter tables on the CPU and draws the effect in five full-screen
// passes. One pass fills a full-size focus target, one shrinks the colour image to half size, two
// blur that copy along one axis each, and the last reads all of these results and writes the
// destination. The passes share a single material, so parameter writes and draws must stay in
// their order: a value set for one pass remains until it is overwritten. Targets and filter
// constants are made first, then the effect is bound, and only then can it render.
const char* const s_parameterNames[PDepthOfFieldBase::PARAMETER_COUNT] = {
    "ColorBuffer",         "DownsampledColorBuffer", "BlurredColorBuffer", "DepthBuffer",
    "FocusBuffer",         "GaussianBlurWeights",    "GaussianBlurOffsets", "JitterSamples",
    "JitterSampleDistances", "JitterSampleWeights"};
// Same order as the focus array in renderEffect: both are walked with one index, so a name moved
// here would receive another setting's value.
const char* const s_focusParameterNames[PDepthOfFieldD3D11::FOCUS_PARAMETER_COUNT] = {
    "FocusPlaneDistance", "FocusRange", "FocusBlurRange"};

// A sample's place in the pattern, from -1 to 1 across it.
float PatternPosition(uint32_t i, uint32_t n) { return ((float(i) + 0.5f) / float(n)) * 2.0f - 1.0f; }

}  // namespace

PDepthOfFieldBase::PDepthOfFieldBase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

// The focus target is not handled here because it belongs to the derived class, whose destructor
// runs before this one.
PDepthOfFieldBase::~PDepthOfFieldBase() {
    for (PRenderTarget* target : m_halfSizeTargets) ReleaseRenderTargetTexture(target);
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// Fills the blur and jitter tables for n taps per axis. The one-dimensional weights come first,
// because the jitter weights are products of them and both sets are normalised afterwards.
PResult PDepthOfFieldBase::calculateFilterConstants(uint32_t width, uint32_t height, uint32_t n, float scale) {
    // An odd count gives the pattern a true centre tap at index h, with h taps on either side of
    // it.
    if (n % 2 == 0 || n < 3 || n > MAX_TAPS) return PE_INVALID;
    const uint32_t h = n / 2;
    const float halfWidth = float(width >> 1), halfHeight = float(height >> 1);

    float* g = m_gaussianWeights;
    g[h] = 4.0f;
    // Works outwards from the centre, since each weight is 0.6 times its inner neighbour. For n =
    // 5 the row becomes 1.44, 2.4, 4, 2.4, 1.44.
    for (uint32_t j = 1; j <= h; ++j) g[h - j] = g[h + j] = g[h - j + 1] * 0.6f;
    float e = g[h];
    // Counts the centre once and each tap on the left twice, using the symmetry. For n = 5 that is
    // 4 + 2 * (1.44 + 2.4) = 11.68, the sum of the whole row.
    for (uint32_t i = 0; i < h; ++i) e += 2.0f * g[i];
    // Offsets are centred on zero: n = 5 with a scale of 1 gives -2, -1, 0, 1, 2.
    for (uint32_t i = 0; i < n; ++i) m_tapOffsets[i] = (float(i) - float(h)) * scale;

    float total = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t l = 0; l < n; ++l) {
            // The grid is stored row by row, with k as the vertical and l as the horizontal index.
            const uint32_t s = k * n + l;
            // Dividing by the halved size turns a step in half-size texels into texture
            // coordinates. At a width of 1920, an offset of 3 becomes 3 / 960 = 0.003125.
            m_jitterSamples[s][0] = m_tapOffsets[l] / halfWidth;
            m_jitterSamples[s][1] = m_tapOffsets[k] / halfHeight;
            m_jitterSamples[s][2] = m_jitterSamples[s][3] = 0.0f;
            const float u = PatternPosition(l, n), v = PatternPosition(k, n);
            // Distance from the pattern's centre, capped at 1. For n = 5 the corner lies at 0.8 on
            // both axes, so it gets sqrt(1.28) / sqrt(1.8), about 0.84, and the centre gets 0.
            m_jitterDistances[s] = std::min(1.0f, std::sqrt(u * u + v * v) / std::sqrt(1.8f));
            m_jitterWeights[s] = g[k] * g[l];
            total += m_jitterWeights[s];
        }
    }
    // Needs a loop of its own, because the total is known only once the whole grid has been
    // filled. Afterwards the n * n weights add up to 1.
    for (uint32_t s = 0; s < n * n; ++s) m_jitterWeights[s] /= total;

    // Takes the row from its outer end at index 0 inwards. With seven taps, index 3 is the centre,
    // so these four values describe the whole symmetric row.
    for (uint32_t i = 0; i < 4; ++i) m_gaussianWeightConstant[i] = g[i] / e;
    for (uint32_t i = 0; i < n; ++i) {
        // Each offset moves along one axis only, which lets renderEffect run the same blur pass
        // twice with different tables.
        const float horizontal[4] = {m_tapOffsets[i] / halfWidth, 0.0f, 0.0f, 0.0f};
        const float vertical[4] = {0.0f, m_tapOffsets[i] / halfHeight, 0.0f, 0.0f};
        std::memcpy(m_horizontalGaussianOffsets[i], horizontal, sizeof(horizontal));
        std::memcpy(m_verticalGaussianOffsets[i], vertical, sizeof(vertical));
    }
    // Four samples a step; the last sample of the pattern is never packed.
    for (uint32_t i = 0; i + 1 < n * n; i += 4) {
        for (uint32_t j = 0; j < 4; ++j) {
            // One row of four floats holds two samples as x, y, x, y. With i = 4 and j = 3 the row
            // is 2 + 1 = 3 and the sample lands in components 2 and 3.
            float* pair = m_packedJitterSamples[i / 2 + j / 2];
            pair[(j % 2) * 2] = m_jitterSamples[i + j][0];
            pair[(j % 2) * 2 + 1] = m_jitterSamples[i + j][1];
            // Distances and weights are single floats, so a whole step of four fits in one row.
            // For n = 3 the steps start at samples 0 and 4 and fill rows 0 and 1.
            m_packedJitterDistances[i / 4][j] = m_jitterDistances[i + j];
            m_packedJitterWeights[i / 4][j] = m_jitterWeights[i + j];
        }
    }
    return PE_NOERR;
}

PDepthOfFieldD3D11::~PDepthOfFieldD3D11() { ReleaseRenderTargetTexture(m_focusTarget); }

PResult PDepthOfFieldD3D11::createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height) {
    // The loop variable is a reference to the pointer, so each new target is stored in the member
    // array. If a later one fails, those already made stay there for the base destructor.
    for (PRenderTarget*& target : m_halfSizeTargets) {
        target = CreateWorkTarget(cluster, width >> 1, height >> 1);
        if (target == nullptr) return PE_OUT_OF_MEMORY;
    }
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    // The code is kept rather than returned at once, so the focus target is still created. A
    // failure to create that target takes precedence over this result.
    const PResult result = calculateFilterConstants(width, height, MAX_TAPS, 1.0f);
    m_focusTarget = CreateWorkTarget(cluster, width, height);
    if (m_focusTarget == nullptr) return PE_OUT_OF_MEMORY;
    return result;
}

PResult PDepthOfFieldD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    if (PResult result = BindEffectMaterial(cluster, effectVariant, m_effectMaterial, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    // Table position and parameter index are the same number, which is why renderEffect can
    // address the handles by names such as COLOR_BUFFER.
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_parameters[i] = FindShaderParameter(effectVariant, s_parameterNames[i]);
    if (PResult result = BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, false);
        result != PE_NOERR) {
        return result;
    }
    for (uint32_t i = 0; i < FOCUS_PARAMETER_COUNT; ++i) {
        m_focusParameters[i] = FindShaderParameter(effectVariant, s_focusParameterNames[i]);
    }
    return PE_NOERR;
}

PResult PDepthOfFieldD3D11::renderEffect(PRenderer* renderer, PCamera*, PTexture2D* colour, PTexture2D* depth,
                                         PRenderTarget* destination) {
    // Also the state after releaseRenderTargets, which clears the mesh pointer.
    if (m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    PMaterial* material = m_material;
    PSamplerState* point = &m_pointClampSampler;
    PSamplerState* linear = &m_linearClampSampler;
    // Each step's code; the first failure ends the render.
    PResult result = PE_NOERR;
    // The argument is evaluated before the lambda runs, so the lambda cannot hold back a later
    // call. The early return at each use is what stops the remaining passes.
    auto step = [&](PResult code) {
        if (result == PE_NOERR) result = code;
        return result == PE_NOERR;
    };
    if (!step(SetTextureParameter(material, m_parameters[COLOR_BUFFER], linear, colour))) return result;
    if (!step(SetTextureParameter(material, m_parameters[DEPTH_BUFFER], point, depth))) return result;
    const float focus[FOCUS_PARAMETER_COUNT] = {m_focusPlaneDistance, m_focusRange, m_focusBlurRange};
    for (uint32_t i = 0; i < FOCUS_PARAMETER_COUNT; ++i) {
        if (!step(SetValueParameter(material, m_focusParameters[i], &focus[i], sizeof(float)))) return result;
    }
    if (!step(DrawFullScreenPass(renderer, m_focusTarget, PPostEffectPass::CalculateFocusDistance, m_fullScreenTriangle))) {
        return result;
    }
    // Reads the full-size colour that was bound before the focus pass, as nothing has replaced it
    // since.
    if (!step(DrawFullScreenPass(renderer, m_halfSizeTargets[0], PPostEffectPass::DownsampleColorBuffer,
                                 m_fullScreenTriangle))) {
        return result;
    }

    if (!step(SetValueParameter(material, m_parameters[GAUSSIAN_BLUR_OFFSETS], m_horizontalGaussianOffsets,
                           sizeof(m_horizontalGaussianOffsets)))) return result;
    // Replaces the full-size colour in the same slot, so it has to come after the downsampling
    // draw.
    if (!step(SetTextureParameter(material, m_parameters[COLOR_BUFFER], point, TextureOf(m_halfSizeTargets[0])))) return result;
    // Written once for both blur draws; only the offsets and the input change between them.
    if (!step(SetValueParameter(material, m_parameters[GAUSSIAN_BLUR_WEIGHTS], m_gaussianWeightConstant,
                           sizeof(m_gaussianWeightConstant)))) return result;
    if (!step(DrawFullScreenPass(renderer, m_halfSizeTargets[1], PPostEffectPass::GaussianBlur, m_fullScreenTriangle))) {
        return result;
    }
    if (!step(SetValueParameter(material, m_parameters[GAUSSIAN_BLUR_OFFSETS], m_verticalGaussianOffsets,
                           sizeof(m_verticalGaussianOffsets)))) return result;
    if (!step(SetTextureParameter(material, m_parameters[COLOR_BUFFER], linear, TextureOf(m_halfSizeTargets[1])))) return result;
    // Goes to a third target, so the pass does not read the one it writes, and the unblurred
    // half-size copy in target 0 survives for the last pass.
    if (!step(DrawFullScreenPass(renderer, m_halfSizeTargets[2], PPostEffectPass::GaussianBlur, m_fullScreenTriangle))) {
        return result;
    }

    // The slot still holds the horizontally blurred image at this point, so the original colour
    // has to be bound again.
    if (!step(SetTextureParameter(material, m_parameters[COLOR_BUFFER], linear, colour))) return result;
    if (!step(SetTextureParameter(material, m_parameters[DOWNSAMPLED_COLOR_BUFFER], linear, TextureOf(m_halfSizeTargets[0])))) return result;
    if (!step(SetTextureParameter(material, m_parameters[BLURRED_COLOR_BUFFER], linear, TextureOf(m_halfSizeTargets[2])))) return result;
    if (!step(SetTextureParameter(material, m_parameters[FOCUS_BUFFER], linear, TextureOf(m_focusTarget)))) return result;
    if (!step(SetValueParameter(material, m_parameters[JITTER_SAMPLES], m_packedJitterSamples, sizeof(m_packedJitterSamples)))) return result;
    if (!step(SetValueParameter(material, m_parameters[JITTER_SAMPLE_DISTANCES], m_packedJitterDistances,
                           sizeof(m_packedJitterDistances)))) return result;
    if (!step(SetValueParameter(material, m_parameters[JITTER_SAMPLE_WEIGHTS], m_packedJitterWeights,
                           sizeof(m_packedJitterWeights)))) return result;
    if (!step(DrawFullScreenPass(renderer, destination, PPostEffectPass::FullDofGPU, m_fullScreenTriangle))) {
        return result;
    }
    return UnbindColourTarget(renderer);
}

// With the mesh pointer cleared, renderEffect answers PE_NOT_INITIALIZED until createRenderTargets
// builds another mesh.
void PDepthOfFieldD3D11::releaseRenderTargets() {
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// Uses the same full and halved sizes as createRenderTargets. The first failure ends the work,
// leaving targets already handled at the new size.
PResult PDepthOfFieldD3D11::resizeRenderTargets(uint32_t width, uint32_t height) {
    if (PResult result = ResizeWorkTarget(m_focusTarget, width, height); result != PE_NOERR) return result;
    for (PRenderTarget* target : m_halfSizeTargets) {
        if (PResult result = ResizeWorkTarget(target, width >> 1, height >> 1); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PDepthOfField::PDepthOfField() { m_classDescriptor = GetTypeDescriptor<PDepthOfField>(); }

PResult PDepthOfField::initialize(uint32_t width, uint32_t height) {
    return InitializeWithTargets(*this, width, height);
}

PResult PDepthOfField::bindMaterial() { return BindEffectOfMaterial(*this); }

PResult PDepthOfField::resize(uint32_t width, uint32_t height) {
    return ResizeWithTargets(*this, width, height, [&] { return resizeRenderTargets(width, height); });
}

PResult PDepthOfField::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D* depth,
                              PTexture2D*) {
    PResult result = PE_NOERR;
    // The code starts as PE_NOERR, so a refusal that writes no error skips drawing and still
    // reports success.
    if (!prepareRender(source, &result)) return result;
    // The camera is fetched only from a renderer that exists. renderEffect leaves that parameter
    // unnamed, so a null camera makes no difference there.
    return renderEffect(renderer, renderer ? renderer->getCamera() : nullptr, source, depth, destination);
}

}  // namespace Zodiv::PPostProcessing
