#include "CPostProcessCtrl.h"

#include <new>

#include "CDoubleSurface.h"
#include "FieldScreenParams.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "HighlightList.h"
#include "MaterialParameter.h"
#include "OverlayQuads.h"
#include "PostEffectManagers.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivCluster.h"
#include "ShaderCtrl.h"
#include "ZodivPrint.h"

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace geometry = Zodiv::PGeometry;
using vor::zodiv::ShaderMaterial;

namespace {

// Render-state codes of the renderer.
constexpr uint32_t ZERO = 0, ONE = 1, SOURCE_ALPHA = 6, INVERSE_SOURCE_ALPHA = 7;
constexpr uint32_t COMPARE_ALWAYS = 7;
constexpr uint32_t CULL_NONE = 0;
constexpr uint32_t CLEAR_NONE = 0;

constexpr uint32_t LUMINANCE_SIZES[CPostProcessCtrl::LUMINANCE_COUNT] = {128, 64, 32};

// A full-screen strip of four vertices: positions (x, y, z, 1), texture
// coordinates; the output quad's height is the vertical scale.
struct PassQuad {
    geometry::PMesh* m_mesh = nullptr;
    PMeshInstance* m_instance = nullptr;
    geometry::PMaterialSet m_materials;
};

struct SizeTargets {
    PRenderTarget* m_quarter = nullptr;
    PRenderTarget* m_fullA = nullptr;
    PRenderTarget* m_fullB = nullptr;
    PRenderTarget* m_blurC = nullptr;
    PRenderTarget* m_blurD = nullptr;
};

bool s_screenEffectsInitialized = false;
int32_t s_screenSizeIndex = 0;
void* s_effectKitSurface[2] = {nullptr, nullptr};
uint32_t s_screenFilters = DEFAULT_SCREEN_FILTERS;
int64_t s_savedScreenFilters = -1;
PTexture2D* s_screenTextures[2] = {nullptr, nullptr};

ShaderMaterial s_passes[CPostProcessCtrl::PASS_COUNT];
bool s_ready = false;
int32_t s_currentPass = CPostProcessCtrl::COPY_PASS;
float s_outputScale = 1.0f;
Zodiv::PCluster* s_quadCluster = nullptr;
PassQuad s_fullQuad;
PassQuad s_outputQuad;

Zodiv::PCluster* s_targetCluster = nullptr;
PRenderTarget* s_luminance[CPostProcessCtrl::LUMINANCE_COUNT] = {};
SizeTargets s_sizes[CPostProcessCtrl::SIZE_COUNT];
float s_luminanceAdaptationRate = 1.0f;
float s_adaptedLuminance = 1.0f;
int32_t s_luminanceAdaptationCounter = 0;

PResult BuildPassQuad(PassQuad& quad, float top, float bottom) {
    const float positions[16] = {-1, top, 0, 1, 1, top, 0, 1, -1, bottom, 0, 1, 1, bottom, 0, 1};
    static constexpr float TEXTURE_COORDINATES[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const vor::zodiv::QuadStream streams[2] = {{16, 3, &geometry::g_renderDataTypeVertex, positions},
                                               {8, 1, &geometry::g_renderDataTypeST, TEXTURE_COORDINATES}};
    PResult result =
        vor::zodiv::BuildQuadMesh(*s_quadCluster, streams, 2, quad.m_materials, &quad.m_mesh, &quad.m_instance);
    if (result == PE_NOERR) quad.m_materials.setMaterial(0, s_passes[0].GetMaterial());
    return result;
}

void ReleaseQuads() {
    vor::zodiv::ClearQuadMesh(s_fullQuad.m_mesh);
    vor::zodiv::ClearQuadMesh(s_outputQuad.m_mesh);
    delete s_quadCluster;
    s_quadCluster = nullptr;
    for (PassQuad* quad : {&s_fullQuad, &s_outputQuad}) {
        quad->m_mesh = nullptr;
        quad->m_instance = nullptr;
        quad->m_materials.setMaterial(0, nullptr);
    }
}

void BuildQuads(float verticalScale) {
    if (s_quadCluster != nullptr) return;
    s_quadCluster = new (std::nothrow) Zodiv::PCluster;
    if (s_quadCluster == nullptr) return;
    // A quad that cannot be made leaves its passes without a picture.
    if (BuildPassQuad(s_fullQuad, 1.0f, -1.0f) != PE_NOERR ||
        BuildPassQuad(s_outputQuad, -verticalScale, verticalScale) != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "The post-process quads could not be made\n");
    }
}

PRenderTarget* MakeTarget(uint32_t width, uint32_t height) {
    return PPostProcessing::CreateRenderTarget2D(s_targetCluster, width, height, "RGBA8", 0, 0);
}

PResult DrawQuad(PRenderer* renderer, PassQuad& quad) {
    if (quad.m_instance == nullptr) return PE_NOERR;
    renderer->m_sceneRenderPassType = &vor::zodiv::GetPostProcessPassType();
    return renderer->renderMeshInstance(quad.m_instance, &quad.m_materials, nullptr, renderer->getFrameCounter());
}

template <class Select>
PRenderTarget* SizeTarget(int32_t i, Select select) {
    return i >= 0 && i < CPostProcessCtrl::SIZE_COUNT ? select(s_sizes[i]) : nullptr;
}

}  // namespace

void InitScreenEffects(float, float, float verticalScale) {
    CPostProcessCtrl::CreatePassMaterials(verticalScale);
    vor::zodiv::InitScreenEffectObjects(verticalScale);
    CPostProcessCtrl::CreateTargets();
    vor::zodiv::ResetFieldParams();
    vor::zodiv::CreateHighlightList();
    vor::zodiv::CreateBrightnessQuad();
    vor::zodiv::CreateWhiteQuad();
    vor::zodiv::DisableFieldPostProcess();
    s_screenEffectsInitialized = true;
}

void TermScreenEffects() {
    vor::zodiv::ReleaseWhiteQuad();
    vor::zodiv::ReleaseBrightnessQuad();
    vor::zodiv::DestroyHighlightList();
    CPostProcessCtrl::ReleaseTargets();
    vor::zodiv::TermScreenEffectObjects();
    CPostProcessCtrl::ReleasePassMaterials();
    s_screenEffectsInitialized = false;
}

bool AreScreenEffectsInitialized() { return s_screenEffectsInitialized; }

void SetScreenSizeIndex(int32_t index) { s_screenSizeIndex = index; }
int32_t GetScreenSizeIndex() { return s_screenSizeIndex; }

void SetEffectKitSurface(void* first, void* second) {
    s_effectKitSurface[0] = first;
    s_effectKitSurface[1] = second;
}
void* const* GetEffectKitSurfaceFirst() { return &s_effectKitSurface[0]; }
void* GetEffectKitSurfaceSecond() { return s_effectKitSurface[1]; }

uint32_t GetScreenFilterFlags() { return s_screenFilters; }

void OverrideScreenFilters(uint32_t flags) {
    if (s_savedScreenFilters < 0) s_savedScreenFilters = s_screenFilters;
    s_screenFilters = flags;
}

void ApplyScreenFilterRequest() {
    if (s_savedScreenFilters < 0) return;
    s_screenFilters = uint32_t(s_savedScreenFilters);
    s_savedScreenFilters = -1;
}

PTexture2D* GetScreenTexture(int32_t slot) { return slot == 0 || slot == 1 ? s_screenTextures[slot] : nullptr; }

void CPostProcessCtrl::Render(PRenderer* renderer, vor::zodiv::CSurfaceRendererBase* surface) {
    if (!s_screenEffectsInitialized) {
        surface->DrawToScreen(renderer);
        return;
    }
    PTexture2D* picture = surface->GetCurrentTexture();
    vor::zodiv::SetupAlphaBlendState(renderer);
    if (picture == nullptr || !picture->isCreated()) {
        PrintTTY(PTTY_MESSAGE, "CPostProcessCtrl::Render !pResolvedTexture && pResolvedTexture->isBound() \n");
    } else {
        if (Zodiv::PFramework::PApplication* application = Zodiv::PFramework::PApplication::GetApplication()) {
            float ambient[4];
            vor::zodiv::GetAmbientColor(ambient);
            for (int32_t i = 0; i < 3; ++i) application->m_lightBlock.m_values[i] = ambient[i];
        }
        s_screenTextures[0] = picture;
        renderer->setCullMode(CULL_NONE);
        renderer->setBlendFunc(true, ONE, ZERO);
        // The stage's chain comes with the stages' screen parameters; until a
        // stage turns it on, the picture goes out plain.
        if (!vor::zodiv::IsFieldPostProcessOn() || vor::zodiv::GetFieldFilterTexture() == nullptr) {
            OutputPlain(renderer, picture);
        }
    }
    renderer->setBlendFunc(true, SOURCE_ALPHA, INVERSE_SOURCE_ALPHA);
}

void CPostProcessCtrl::CreatePassMaterials(float verticalScale) {
    s_ready = true;
    s_currentPass = COPY_PASS;
    s_outputScale = verticalScale;
    for (ShaderMaterial& pass : s_passes) pass.Clear();
    for (int32_t p = 0; p < PASS_COUNT; ++p)
        s_passes[p].SetMaterial(vor::zodiv::TShaderCtrl::GetMaterial(p + FIRST_PASS_SHADER));
    BuildQuads(verticalScale);
}

void CPostProcessCtrl::ReleasePassMaterials() {
    ReleaseQuads();
    for (ShaderMaterial& pass : s_passes) pass.Clear();
    s_ready = false;
}

void CPostProcessCtrl::CreateTargets() {
    if (s_targetCluster == nullptr) {
        s_targetCluster = new (std::nothrow) Zodiv::PCluster;
        if (s_targetCluster != nullptr) {
            for (int32_t k = 0; k < LUMINANCE_COUNT; ++k)
                s_luminance[k] = MakeTarget(LUMINANCE_SIZES[k], LUMINANCE_SIZES[k]);
            for (int32_t i = 0; i < SIZE_COUNT; ++i) {
                int32_t width = 0, height = 0;
                Zodiv::PFramework::GetWindowSizeForIndex(i, &width, &height);
                const uint32_t w = uint32_t(width), h = uint32_t(height);
                SizeTargets& size = s_sizes[i];
                size.m_quarter = MakeTarget(w / 4, h / 4);
                size.m_fullA = MakeTarget(w, h);
                size.m_fullB = MakeTarget(w, h);
                size.m_blurC = MakeTarget(w / 4, h / 4);
                size.m_blurD = MakeTarget(w / 4, h / 4);
            }
        }
    }
    s_screenSizeIndex = Zodiv::PFramework::GetEffectiveWindowSizeIndex();
    s_screenFilters = DEFAULT_SCREEN_FILTERS;
    s_luminanceAdaptationRate = 1.0f;
}

void CPostProcessCtrl::ReleaseTargets() {
    vor::zodiv::ReleasePostEffects();
    delete s_targetCluster;
    s_targetCluster = nullptr;
    for (PRenderTarget*& target : s_luminance) target = nullptr;
    for (SizeTargets& size : s_sizes) size = SizeTargets{};
    s_screenTextures[0] = nullptr;
}

bool CPostProcessCtrl::IsReady() { return s_ready; }
int32_t CPostProcessCtrl::GetCurrentPass() { return s_currentPass; }

ShaderMaterial* CPostProcessCtrl::GetPassMaterial(int32_t pass) {
    return pass >= 0 && pass < PASS_COUNT ? &s_passes[pass] : nullptr;
}

float CPostProcessCtrl::GetOutputScale() { return s_outputScale; }

PRenderTarget* CPostProcessCtrl::GetQuarterTarget(int32_t i) {
    return SizeTarget(i, [](const SizeTargets& s) { return s.m_quarter; });
}
PRenderTarget* CPostProcessCtrl::GetFullTargetA(int32_t i) {
    return SizeTarget(i, [](const SizeTargets& s) { return s.m_fullA; });
}
PRenderTarget* CPostProcessCtrl::GetFullTargetB(int32_t i) {
    return SizeTarget(i, [](const SizeTargets& s) { return s.m_fullB; });
}
PRenderTarget* CPostProcessCtrl::GetBlurTargetC(int32_t i) {
    return SizeTarget(i, [](const SizeTargets& s) { return s.m_blurC; });
}
PRenderTarget* CPostProcessCtrl::GetBlurTargetD(int32_t i) {
    return SizeTarget(i, [](const SizeTargets& s) { return s.m_blurD; });
}
PRenderTarget* CPostProcessCtrl::GetLuminanceTarget(int32_t i) {
    return i >= 0 && i < LUMINANCE_COUNT ? s_luminance[i] : nullptr;
}
Zodiv::PCluster* CPostProcessCtrl::GetTargetCluster() { return s_targetCluster; }
float CPostProcessCtrl::GetLuminanceAdaptationRate() { return s_luminanceAdaptationRate; }
float CPostProcessCtrl::GetAdaptedLuminance() { return s_adaptedLuminance; }
int32_t CPostProcessCtrl::GetLuminanceAdaptationCounter() { return s_luminanceAdaptationCounter; }

void CPostProcessCtrl::RestartLuminanceAdaptation() {
    s_luminanceAdaptationCounter = 0;
    s_luminanceAdaptationRate = 1.0f;
}

void CPostProcessCtrl::SelectPass(int32_t pass) {
    if (!s_ready || pass < 0 || pass >= PASS_COUNT) return;
    s_currentPass = pass;
    s_fullQuad.m_materials.setMaterial(0, s_passes[pass].GetMaterial());
}

PResult CPostProcessCtrl::SetPassParameter(const char* name, const void* value) {
    if (!s_ready) return PE_NOERR;
    return s_passes[s_currentPass].SetParameter(name, value);
}

PResult CPostProcessCtrl::SetPassTexture(const char* name, PTexture2D* texture, int32_t sampler) {
    if (!s_ready) return PE_NOERR;
    PSamplerState* state = sampler == NO_SAMPLER ? nullptr : vor::zodiv::GetSharedSamplerState(sampler);
    return s_passes[s_currentPass].SetTexture(name, texture, state, 0);
}

void CPostProcessCtrl::DrawFullQuad(PRenderer* renderer, uint32_t clearFlags) {
    if (!s_ready) return;
    renderer->beginScene(clearFlags);
    DrawQuad(renderer, s_fullQuad);
    renderer->endScene();
}

void CPostProcessCtrl::DrawOutputQuad(PRenderer* renderer, uint32_t clearFlags) {
    if (!s_ready) return;
    renderer->beginScene(clearFlags);
    DrawOutputQuadInScene(renderer);
    renderer->endScene();
}

void CPostProcessCtrl::DrawOutputQuadInScene(PRenderer* renderer) {
    if (!s_ready) return;
    s_outputQuad.m_materials.setMaterial(0, s_fullQuad.m_materials.getMaterial(0));
    DrawQuad(renderer, s_outputQuad);
}

void CPostProcessCtrl::RenderToTarget(PRenderer* renderer, PTexture2D* source, PRenderTarget* target, PassSetup setup,
                                      void* user) {
    if (!s_ready) return;
    renderer->setDepthTest(false, COMPARE_ALWAYS);
    renderer->setCullMode(CULL_NONE);
    if (target == nullptr) return;
    const PRenderTargetBinding binding(target, 0);
    renderer->setColorRenderTarget(&binding, 0);
    renderer->beginScene(CLEAR_NONE);
    if (setup != nullptr) setup(source, target, user);
    DrawQuad(renderer, s_fullQuad);
    renderer->endScene();
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
}

void CPostProcessCtrl::OutputPlain(PRenderer* renderer, PTexture2D* picture) {
    if (!s_ready) return;
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
    SelectPass(COPY_PASS);
    SetPassTexture("g_ScreenTexture", picture, NO_SAMPLER);
    const float w = float(int32_t(vor::zodiv::GetScreenWidth()));
    const float h = float(int32_t(vor::zodiv::GetScreenHeight()));
    const float inPixels[4] = {w, h, 2.0f / w, 2.0f / h};
    const float widthRcpHalf = 0.5f / w, heightRcpHalf = 0.5f / h;
    SetPassParameter("screenInPixels", inPixels);
    SetPassParameter("screenWidthRcpHalf", &widthRcpHalf);
    SetPassParameter("screenHeightRcpHalf", &heightRcpHalf);
    DrawOutputQuad(renderer, 1);
}
