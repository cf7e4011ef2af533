// Cel shading: its binding, its one pass and its virtual operations.
#include "PostProcessing/ZodivCelShading.h"

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

using namespace PRendering;

namespace {

// bindEffect stores the parameter found for name i at index i, and renderEffect reads that slot
// through an enumerator, so the order here has to follow the enumerators.
const char* const s_parameterNames[PCelShadingBase::PARAMETER_COUNT] = {
    "LineThickness", "Threshold", "Gamma", "CelColor", "EdgeColor", "InvProjXY", "ColorBuffer"};

}  // namespace

// The sampler descriptions are filled in here, before bindEffect hands both to BindSamplers.
PCelShadingBase::PCelShadingBase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

PCelShadingBase::~PCelShadingBase() {
    ReleaseSamplerObjects(m_pointClampSampler, m_linearClampSampler);
    DestroyTriangleMesh(m_fullScreenTriangle);
    m_fullScreenTriangle = nullptr;
}

// The triangle comes first because BindEffectMaterial takes it as an argument. A failure at either
// step returns before the parameters are looked up, and renderEffect tests both pointers for that
// case.
PResult PCelShadingD3D11::bindEffect(PCluster* cluster, PEffectVariant* effectVariant) {
    m_fullScreenTriangle = CreateFullScreenTriangle(cluster);
    if (m_fullScreenTriangle == nullptr) return PE_NOT_INITIALIZED;
    // The effect's material gives no values: the variant's own defaults count.
    if (PResult result = BindEffectMaterial(cluster, effectVariant, nullptr, m_fullScreenTriangle, &m_material);
        result != PE_NOERR) {
        return result;
    }
    for (uint32_t i = 0; i < PARAMETER_COUNT; ++i) m_parameters[i] = FindShaderParameter(effectVariant, s_parameterNames[i]);
    return BindSamplers(m_material, m_pointClampSampler, m_linearClampSampler, false);
}

// Writes the material's values, then the camera's, then the source texture, and draws last. A
// failed write returns before the draw, so no pass runs on half-written values.
PResult PCelShadingD3D11::renderEffect(PRenderer* renderer, PRenderTarget* destination, PTexture2D* sourceTexture) {
    // Reached through render after a failed binding: refused rather than drawn without a material.
    if (m_fullScreenTriangle == nullptr || m_material == nullptr) return PE_NOT_INITIALIZED;
    PMaterial* material = m_material;
    if (PResult result = WriteInOrder(
            [&] { return SetValueParameter(material, m_parameters[LINE_THICKNESS], &m_lineThickness, sizeof(float)); },
            [&] { return SetValueParameter(material, m_parameters[THRESHOLD], &m_threshold, sizeof(float)); },
            [&] { return SetValueParameter(material, m_parameters[CEL_COLOR], &m_lightColor, sizeof(m_lightColor)); },
            [&] { return SetValueParameter(material, m_parameters[GAMMA], &m_gamma, sizeof(float)); },
            [&] { return SetValueParameter(material, m_parameters[EDGE_COLOR], &m_edgeColor, sizeof(m_edgeColor)); });
        result != PE_NOERR) {
        return result;
    }
    // Without a camera there is no projection to hand on.
    if (const PCamera* camera = renderer->getCamera(); camera != nullptr) {
        const float* p = camera->m_projectionMatrix.m_elements;
        // Elements 0 and 5 are the x and y scales on the matrix diagonal and must not be zero.
        // Scales of 2 and 4 give 0.5 and 0.25; elements 2 and 3 go on unchanged.
        const float invProjXY[4] = {1.0f / p[0], 1.0f / p[5], p[2], p[3]};
        if (PResult result = SetValueParameter(material, m_parameters[INV_PROJ_XY], invProjXY, sizeof(invProjXY));
            result != PE_NOERR) {
            return result;
        }
    }
    if (PResult result = SetTextureParameter(material, m_parameters[COLOR_BUFFER], &m_pointClampSampler, sourceTexture);
        result != PE_NOERR) {
        return result;
    }
    // The 0 stands where the deferred composite passes PCLEAR_COLOUR, so no clear is asked for
    // here.
    return DrawFullScreenPass(renderer, destination, PPostEffectPass::Cel, m_fullScreenTriangle, 0, true);
}

PCelShading::PCelShading() { m_classDescriptor = GetTypeDescriptor<PCelShading>(); }

PResult PCelShading::initialize(uint32_t width, uint32_t height) { return PPostEffectBase::initialize(width, height); }

PResult PCelShading::bindMaterial() { return BindEffectOfMaterial(*this); }

// The two unnamed textures are ignored. When prepareRender declines, its own result is returned,
// so a skipped pass need not be an error.
PResult PCelShading::render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source, PTexture2D*,
                            PTexture2D*) {
    PResult result = PE_NOERR;
    if (!prepareRender(source, &result)) return result;
    return renderEffect(renderer, destination, source);
}

}  // namespace Zodiv::PPostProcessing
