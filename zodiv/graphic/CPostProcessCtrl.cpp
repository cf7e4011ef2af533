/*
 * Carries the finished scene picture to the back buffer by drawing full-screen quads, and holds
 * the pass materials, quads and render targets this takes. InitScreenEffects has to run first;
 * until then Render lets the surface present itself. Each frame Render either outputs the picture
 * plainly or runs the stage's chain: tone or copy into full target A, bloom or copy into B, motion
 * blur and FXAA, then B to the screen with overlays on top. A pass is chosen with SelectPass, fed
 * through SetPassParameter and SetPassTexture, which act on the pass selected last, and then
 * drawn. These steps share file-level state: the current pass, the size index that picks the
 * targets and the filter word that switches steps.
 */
#include "CPostProcessCtrl.h"

#include <cmath>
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
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivCluster.h"
#include "ShaderCtrl.h"
#include "ZodivPrint.h"
#include "ZodivThread.h"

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

// Each side is half the one before, so a linear sample taken midway between texels can average
// four of them. The last square is small enough to read back on the CPU: 32 x 32 is 1024 texels.
constexpr uint32_t LUMINANCE_SIZES[CPostProcessCtrl::LUMINANCE_COUNT] = {128, 64, 32};

// A full-screen strip of four vertices: positions (x, y, z, 1), texture
// coordinates; the output quad's height is the vertical scale.
struct PassQuad {
    // Mesh and instance live in s_quadCluster and die with it; the material set belongs to the
    // quad itself. Changing material 0 of the set is how a pass is chosen, so one mesh serves
    // every pass.
    geometry::PMesh* m_mesh = nullptr;
    PMeshInstance* m_instance = nullptr;
    geometry::PMaterialSet m_materials;
};

// The working targets of one window size, all owned by s_targetCluster. The quarter target is used
// twice a frame, first for luminance and then as the bloom input; A holds the toned picture, B the
// final one, and C and D take turns as source and target of the blurs.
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
// Wider than the filter word and signed, so that -1 can mean "nothing saved" while every 32-bit
// word stays a legal saved value.
int64_t s_savedScreenFilters = -1;
PTexture2D* s_screenTextures[2] = {nullptr, nullptr};

ShaderMaterial s_passes[CPostProcessCtrl::PASS_COUNT];
// True between CreatePassMaterials and ReleasePassMaterials; the pass functions test it before
// they touch a material or a quad.
bool s_ready = false;
int32_t s_currentPass = CPostProcessCtrl::COPY_PASS;
float s_outputScale = 1.0f;
Zodiv::PCluster* s_quadCluster = nullptr;
PassQuad s_fullQuad;
PassQuad s_outputQuad;

Zodiv::PCluster* s_targetCluster = nullptr;
PRenderTarget* s_luminance[CPostProcessCtrl::LUMINANCE_COUNT] = {};
SizeTargets s_sizes[CPostProcessCtrl::SIZE_COUNT];
// Luminance adaptation state: the rate is the share of the gap closed per tone frame, and the
// counter tells when the rate drops from 1.0. The adapted value outlives a restart, which resets
// only the rate and the counter.
float s_luminanceAdaptationRate = 1.0f;
float s_adaptedLuminance = 1.0f;
int32_t s_luminanceAdaptationCounter = 0;
float s_measuredLuminance = 1.0f;

constexpr uint32_t FILTER_TONE = 0x1, FILTER_BLOOM = 0x2;
constexpr int32_t BLOOM_BLUR_PASS = 0, LUMINANCE_PASS = 1, LINEAR_COPY_PASS = 2, GAUSS_PASS = 4,
                  BLOOM_COMBINE_PASS = 5, BLOOM_DOWNSAMPLE_PASS = 6, TONE_PASS = 8;
constexpr int32_t NEAREST_CLAMP = 1, LINEAR_CLAMP = 2;

// The same texture coordinates go with both quads, so the order of top and bottom decides which
// way up the picture lies. The full quad has v = 1 at y = 1; the output quad passes its edges
// swapped, which puts v = 1 at y = -verticalScale.
PResult BuildPassQuad(PassQuad& quad, float top, float bottom) {
    const float positions[16] = {-1, top, 0, 1, 1, top, 0, 1, -1, bottom, 0, 1, 1, bottom, 0, 1};
    static constexpr float TEXTURE_COORDINATES[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const vor::zodiv::QuadStream streams[2] = {{16, 3, &geometry::g_renderDataTypeVertex, positions},
                                               {8, 1, &geometry::g_renderDataTypeST, TEXTURE_COORDINATES}};
    PResult result =
        vor::zodiv::BuildQuadMesh(*s_quadCluster, streams, 2, quad.m_materials, &quad.m_mesh, &quad.m_instance);
    // Pass 0's material is only a starting value, replaced by SelectPass or DrawOutputQuadInScene.
    // It is read here, so the pass materials must be set before the quads are built.
    if (result == PE_NOERR) quad.m_materials.setMaterial(0, s_passes[0].GetMaterial());
    return result;
}

// Clears the meshes while their cluster still exists, then deletes the cluster. The pointers are
// nulled afterwards because DrawQuad takes a null instance to mean there is nothing to draw.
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
    // An existing cluster means the quads were already attempted, so a repeated call leaves them
    // as they are until ReleaseQuads has run.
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

// Draws one quad inside a scene the caller has begun. A quad that was never built counts as
// success, so a failed start-up costs the picture of the pass and not an error in every frame.
PResult DrawQuad(PRenderer* renderer, PassQuad& quad) {
    if (quad.m_instance == nullptr) return PE_NOERR;
    renderer->m_sceneRenderPassType = &vor::zodiv::GetPostProcessPassType();
    return renderer->renderMeshInstance(quad.m_instance, &quad.m_materials, nullptr, renderer->getFrameCounter());
}

// Does the range check once for the five target getters; the selector runs only for a valid index.
// A null result therefore means either a bad index or a target that was not made.
template <class Select>
PRenderTarget* SizeTarget(int32_t i, Select select) {
    return i >= 0 && i < CPostProcessCtrl::SIZE_COUNT ? select(s_sizes[i]) : nullptr;
}

}  // namespace

// The pass materials come first because the quads take theirs from them.
void InitScreenEffects(float, float, float verticalScale) {
    CPostProcessCtrl::CreatePassMaterials(verticalScale);
    vor::zodiv::InitScreenEffectObjects(verticalScale);
    CPostProcessCtrl::CreateTargets();
    vor::zodiv::ResetFieldParams();
    vor::zodiv::CreateHighlightList();
    vor::zodiv::CreateBrightnessQuad();
    vor::zodiv::CreateWhiteQuad();
    vor::zodiv::DisableFieldPostProcess();
    // Raised last, because Render takes this flag as leave to use everything created above.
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

// Only the first of several overrides saves the word, so nesting does not lose the original. From
// 0x763, overriding with 0x16B and then 0x36B still leaves 0x763 saved, and one
// ApplyScreenFilterRequest brings it back.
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

// Whichever branch runs once the effects are up, blending ends as ordinary source-alpha blending
// for what is drawn next. Without a usable picture a message is printed and no pass is drawn.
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
            // Only the three colour channels are copied; the light block's fourth component keeps
            // its value.
            for (int32_t i = 0; i < 3; ++i) application->m_lightBlock.m_globalAmbientColor[i] = ambient[i];
        }
        // Published before any pass runs, so GetScreenTexture already returns this frame's picture
        // while the chain draws. The pointer is borrowed from the surface.
        s_screenTextures[0] = picture;
        renderer->setCullMode(CULL_NONE);
        renderer->setBlendFunc(true, ONE, ZERO);
        // The stage's chain comes with its screen parameters and filter;
        // until a stage brings both, the picture goes out plain.
        if (vor::zodiv::IsFieldPostProcessOn() && vor::zodiv::GetFieldFilterTexture() != nullptr) {
            // RenderBloom binds the filter texture without checking it, so it relies on the null
            // test in the condition above.
            RenderFieldChain(renderer, picture, surface->GetDepthTexture());
        } else {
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
    // The materials are looked up by shift: pass 3, the copy pass, takes shader cluster 7. This
    // must precede BuildQuads, which reads pass 0's material.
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
    // With the cluster already there, the targets are kept and only the size index, filter word
    // and adaptation rate below are reset.
    if (s_targetCluster == nullptr) {
        s_targetCluster = new (std::nothrow) Zodiv::PCluster;
        if (s_targetCluster != nullptr) {
            for (int32_t k = 0; k < LUMINANCE_COUNT; ++k)
                s_luminance[k] = MakeTarget(LUMINANCE_SIZES[k], LUMINANCE_SIZES[k]);
            for (int32_t i = 0; i < SIZE_COUNT; ++i) {
                int32_t width = 0, height = 0;
                // Targets for every size are made up front, so a resize only has to change the
                // size index and allocates nothing.
                Zodiv::PFramework::GetWindowSizeForIndex(i, &width, &height);
                const uint32_t w = uint32_t(width), h = uint32_t(height);
                SizeTargets& size = s_sizes[i];
                // Integer division drops the remainder: a width of 1366 gives a quarter width of
                // 341. The blur kernels take their texel size from the texture itself, so they
                // follow the rounded size.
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

// The post effects are released while the target cluster still exists. Every stored pointer into
// the cluster is then nulled, so the target getters return null instead of a dangling address.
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

// The rate has to be put back by hand, since RenderTone only ever lowers it.
void CPostProcessCtrl::RestartLuminanceAdaptation() {
    s_luminanceAdaptationCounter = 0;
    s_luminanceAdaptationRate = 1.0f;
}

// An index out of range leaves the previous pass current. Only the full quad gets the new material
// here; the output quad picks it up from there when it is drawn.
void CPostProcessCtrl::SelectPass(int32_t pass) {
    if (!s_ready || pass < 0 || pass >= PASS_COUNT) return;
    s_currentPass = pass;
    s_fullQuad.m_materials.setMaterial(0, s_passes[pass].GetMaterial());
}

// Writes to the material of the current pass, so SelectPass has to come first; a value set before
// the switch stays with the earlier pass.
PResult CPostProcessCtrl::SetPassParameter(const char* name, const void* value, uint32_t size) {
    if (!s_ready) return PE_NOERR;
    return s_passes[s_currentPass].SetParameter(name, value, size);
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
    // Copied at draw time, so a single SelectPass serves both quads and the output quad cannot
    // keep the material of an older pass.
    s_outputQuad.m_materials.setMaterial(0, s_fullQuad.m_materials.getMaterial(0));
    DrawQuad(renderer, s_outputQuad);
}

// Runs one pass from source to target and leaves no target bound. Depth test and culling are
// switched off even when the target is null and nothing is drawn; blending is left as the caller
// set it.
void CPostProcessCtrl::RenderToTarget(PRenderer* renderer, PTexture2D* source, PRenderTarget* target, PassSetup setup,
                                      void* user) {
    if (!s_ready) return;
    renderer->setDepthTest(false, COMPARE_ALWAYS);
    renderer->setCullMode(CULL_NONE);
    if (target == nullptr) return;
    const PRenderTargetBinding binding(target, 0);
    renderer->setColorRenderTarget(&binding, 0);
    renderer->beginScene(CLEAR_NONE);
    // Called inside the scene and before the draw, because it selects the pass and so the material
    // the quad is drawn with. Without a set-up function the pass selected last is used again.
    if (setup != nullptr) setup(source, target, user);
    DrawQuad(renderer, s_fullQuad);
    renderer->endScene();
    // Unbound so that the next pass can read this target as a texture; Direct3D 11 does not allow
    // a resource to be an output and a shader input at once.
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
}

void CPostProcessCtrl::OutputPlain(PRenderer* renderer, PTexture2D* picture) {
    if (!s_ready) return;
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
    SelectPass(COPY_PASS);
    SetPassTexture("g_ScreenTexture", picture, NO_SAMPLER);
    // Through int32_t so that a fractional size is cut to whole pixels before the reciprocals are
    // taken.
    const float w = float(int32_t(vor::zodiv::GetScreenWidth()));
    const float h = float(int32_t(vor::zodiv::GetScreenHeight()));
    // No display size yet (0): the reciprocals stay 0 rather than infinite.
    const auto over = [](float n, float size) { return size > 0.0f ? n / size : 0.0f; };
    // At 1920 x 1080 this is {1920, 1080, 0.00104, 0.00185}, and the two halves below are 0.00026
    // and 0.00046, which is half a pixel in texture coordinates.
    const float inPixels[4] = {w, h, over(2.0f, w), over(2.0f, h)};
    const float widthRcpHalf = over(0.5f, w), heightRcpHalf = over(0.5f, h);
    SetPassParameter("screenInPixels", inPixels);
    SetPassParameter("screenWidthRcpHalf", widthRcpHalf);
    SetPassParameter("screenHeightRcpHalf", heightRcpHalf);
    DrawOutputQuad(renderer, 1);
}

namespace {

PTexture2D* TextureOf(PRenderTarget* target) { return target != nullptr ? vor::zodiv::PlainTexture(target) : nullptr; }

// A null target binds no colour target, the same state as UnbindTargets leaves. Depth is detached
// in either case.
void BindTarget(PRenderer* renderer, PRenderTarget* target) {
    const PRenderTargetBinding binding(target, 0);
    renderer->setColorRenderTarget(target != nullptr ? &binding : nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
}

void UnbindTargets(PRenderer* renderer) {
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
}

// A copy of the source into the target with the copy pass, no sampler.
void CopyInto(PRenderer* renderer, PTexture2D* source, PRenderTarget* target) {
    BindTarget(renderer, target);
    CPostProcessCtrl::SelectPass(CPostProcessCtrl::COPY_PASS);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, CPostProcessCtrl::NO_SAMPLER);
    CPostProcessCtrl::DrawFullQuad(renderer, 1);
    UnbindTargets(renderer);
}

void SetupLuminance(PTexture2D* source, PRenderTarget*, void*) {
    CPostProcessCtrl::SelectPass(LUMINANCE_PASS);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, CPostProcessCtrl::NO_SAMPLER);
}

void SetupLinearCopy(PTexture2D* source, PRenderTarget*, void*) {
    CPostProcessCtrl::SelectPass(LINEAR_COPY_PASS);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, LINEAR_CLAMP);
}

void SetupBloomDownsample(PTexture2D* source, PRenderTarget*, void*) {
    CPostProcessCtrl::SelectPass(BLOOM_DOWNSAMPLE_PASS);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, LINEAR_CLAMP);
}

// Hands the shader the adapted luminance and not the measured one, so RenderTone must step the
// adaptation before this pass is drawn.
void SetupTone(PTexture2D* source, PRenderTarget*, void*) {
    CPostProcessCtrl::SelectPass(TONE_PASS);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, LINEAR_CLAMP);
    const float tone[4] = {vor::zodiv::GetToneParam1(), vor::zodiv::GetToneParam2(), s_adaptedLuminance, 0.0f};
    float effect[4];
    vor::zodiv::GetEffectColor(effect);
    CPostProcessCtrl::SetPassParameter("gToneParam", tone);
    CPostProcessCtrl::SetPassParameter("gEffectColor", effect);
}

// The mean of the 32 x 32 square's first channel (which holds the
// luminance), 0-1; false when the square cannot be read.
bool ReadLuminance(PRenderTarget* square, float* luminance) {
    auto* texture = static_cast<PTexture2DD3D11*>(TextureOf(square));
    if (texture == nullptr) return false;
    // A texture without resources yet is created on the spot; if that fails, the caller's value
    // stays untouched.
    if (!texture->isCreated() && texture->createResources() != PE_NOERR) return false;
    // The CPU must not map the square while the GPU may still be using it, so this waits first.
    texture->waitUntilUnused();
    PTexture2DD3D11::PMappedLevel levels[16] = {};
    if (texture->mapForRead(0, levels, 16) != PE_NOERR) return false;
    bool read = false;
    if (levels[0].m_data != nullptr) {
        // Texels in a mapped row, padding included, at four bytes each. A driver may pad rows, so
        // rows are stepped by the pitch while the loops also stop at the texture's own size.
        const uint32_t side = levels[0].m_rowPitch / 4;
        const auto* bytes = static_cast<const uint8_t*>(levels[0].m_data);
        uint64_t sum = 0;
        for (uint32_t y = 0; y < side && y < texture->m_height; ++y) {
            // Every fourth byte is the first channel of an RGBA8 texel. If all 1024 of them are
            // 128, the sum is 131072, and dividing by 1024 x 255 gives 0.502.
            for (uint32_t x = 0; x < side && x < texture->m_width; ++x) sum += bytes[size_t(y) * levels[0].m_rowPitch + x * 4];
        }
        *luminance = float(double(sum) / (double(texture->m_width) * double(texture->m_height) * 255.0));
        read = true;
    }
    // Reached whether or not the map delivered data, so each successful map is undone; a failed
    // map has returned earlier.
    texture->unmapForRead(0);
    return read;
}

}  // namespace

float CPostProcessCtrl::GetMeasuredLuminance() { return s_measuredLuminance; }

void CPostProcessCtrl::RenderFieldChain(PRenderer* renderer, PTexture2D* picture, PTexture2D* depth) {
    if (!s_ready) return;
    RunChain(renderer, picture, depth);
    OutputChain(renderer);
    if (vor::zodiv::CScreenBlood* blood = vor::zodiv::GetScreenBlood()) {
        renderer->beginScene(CLEAR_NONE);
        blood->Draw(renderer);
        renderer->endScene();
    }
    // The overlays over the output read the picture as it went out.
    PTexture2D* output = TextureOf(GetFullTargetB(s_screenSizeIndex));
    // Without a B target the overlays fall back to the unprocessed picture, so they still have
    // something to sample.
    if (output == nullptr) output = picture;
    vor::zodiv::DrawBloodVignette(renderer, output);
    vor::zodiv::DrawZoomBlurs(renderer, output);
}

// Each step ends in the same target whether its filter is on or replaced by a copy: A after tone,
// B after bloom. Later steps therefore need not know which filters ran.
void CPostProcessCtrl::RunChain(PRenderer* renderer, PTexture2D* picture, PTexture2D* depth) {
    PRenderTarget* quarter = GetQuarterTarget(s_screenSizeIndex);
    if (quarter == nullptr) return;
    PRenderTarget* a = GetFullTargetA(s_screenSizeIndex);
    PRenderTarget* b = GetFullTargetB(s_screenSizeIndex);
    // With these factors a pass writes its colour multiplied by its own alpha and drops what the
    // target held. The copy branch changes to ONE, ZERO, which writes the colour as it is.
    renderer->setBlendFunc(true, SOURCE_ALPHA, ZERO);
    if ((s_screenFilters & FILTER_TONE) != 0) {
        RenderTone(renderer, picture);
    } else {
        renderer->setBlendFunc(true, ONE, ZERO);
        CopyInto(renderer, picture, a);
    }
    if ((s_screenFilters & FILTER_BLOOM) != 0) {
        // Overwrites the quarter target that RenderTone filled with luminance; by now that content
        // has been reduced into the squares and is no longer needed.
        RenderToTarget(renderer, TextureOf(a), quarter, SetupBloomDownsample, nullptr);
        RenderBloom(renderer, TextureOf(a), TextureOf(quarter), b);
    } else {
        CopyInto(renderer, TextureOf(a), b);
    }
    vor::zodiv::RenderMotionBlurAndFxaa(renderer, depth);
}

// Sets all its render state itself, because the bloom and motion blur steps before it leave
// blending and targets in differing states.
void CPostProcessCtrl::OutputChain(PRenderer* renderer) {
    UnbindTargets(renderer);
    renderer->setBlendFunc(true, ONE, ZERO);
    renderer->setDepthTest(false, COMPARE_ALWAYS);
    renderer->setCullMode(CULL_NONE);
    SelectPass(COPY_PASS);
    SetPassTexture("g_ScreenTexture", TextureOf(GetFullTargetB(s_screenSizeIndex)), LINEAR_CLAMP);
    DrawOutputQuad(renderer, 1);
}

// Shrinks the luminance step by step, from the quarter target through 128 and 64 to 32, then reads
// it back, steps the adaptation and tones the full picture. The adaptation must be stepped before
// the last draw, which uses its result.
void CPostProcessCtrl::RenderTone(PRenderer* renderer, PTexture2D* picture) {
    PRenderTarget* quarter = GetQuarterTarget(s_screenSizeIndex);
    RenderToTarget(renderer, picture, quarter, SetupLuminance, nullptr);
    RenderToTarget(renderer, TextureOf(quarter), s_luminance[0], SetupLinearCopy, nullptr);
    RenderToTarget(renderer, TextureOf(s_luminance[0]), s_luminance[1], SetupLinearCopy, nullptr);
    RenderToTarget(renderer, TextureOf(s_luminance[1]), s_luminance[2], SetupLinearCopy, nullptr);
    // The square read back is the one the last played frame drew; a failed
    // read keeps the measurement as it was.
    ReadLuminance(s_luminance[2], &s_measuredLuminance);
    // The counter is tested before it is raised, so values 0 to 10 give eleven frames at rate 1.0,
    // and the twelfth is the first at 0.01.
    if (s_luminanceAdaptationCounter > 10) s_luminanceAdaptationRate = 0.01f;
    ++s_luminanceAdaptationCounter;
    // At rate 1.0 the adapted value jumps to the measurement; at 0.01 it closes a hundredth of the
    // gap, so 0.5 with 0.8 measured becomes 0.503.
    s_adaptedLuminance += (s_measuredLuminance - s_adaptedLuminance) * s_luminanceAdaptationRate;
    RenderToTarget(renderer, picture, GetFullTargetA(s_screenSizeIndex), SetupTone, nullptr);
}

// The quarter picture goes through the 5 x 5 kernel into C, across into D and down back into C, so
// C holds the finished glow when the combine pass reads it. Splitting the wide blur into two
// directions costs 15 taps twice instead of 15 x 15.
void CPostProcessCtrl::RenderBloom(PRenderer* renderer, PTexture2D* toned, PTexture2D* quarter, PRenderTarget* target) {
    const float deviation = vor::zodiv::GetBloomDeviation();
    const float multiplier = vor::zodiv::GetBloomMultiplier();
    PRenderTarget* c = GetBlurTargetC(s_screenSizeIndex);
    PRenderTarget* d = GetBlurTargetD(s_screenSizeIndex);
    // Zeroed because the kernel builders leave the last entries untouched while all 16 are
    // uploaded.
    float offsets[16][4] = {};
    float weights[16][4] = {};
    renderer->setDepthRenderTarget(nullptr);
    // With blending off each draw replaces what its target held, which is why the two directional
    // blurs can draw without a clear.
    renderer->setBlendFunc(false, ONE, ZERO);

    BindTarget(renderer, c);
    if (quarter != nullptr) BuildGaussKernel5x5(float(quarter->m_width), float(quarter->m_height), offsets, weights, 1.0f, 1.0f);
    SelectPass(GAUSS_PASS);
    SetPassParameter("g_avSampleOffsets", offsets);
    SetPassParameter("g_avSampleWeights", weights);
    SetPassTexture("g_ScreenTexture", quarter, NEAREST_CLAMP);
    DrawFullQuad(renderer, 1);
    UnbindTargets(renderer);

    // Across from C into D, then down from D into C.
    const struct {
        PRenderTarget* m_from;
        PRenderTarget* m_to;
        // In radians: 0 runs along x, and 1.57 is close enough to a right angle that the seventh
        // tap strays only about 0.006 texel sideways.
        float m_angle;
    } blurs[2] = {{c, d, 0.0f}, {d, c, 1.57f}};
    for (const auto& blur : blurs) {
        PTexture2D* source = TextureOf(blur.m_from);
        BindTarget(renderer, blur.m_to);
        if (source != nullptr) {
            BuildBloomKernel(float(source->m_width), float(source->m_height), blur.m_angle, offsets, weights, deviation,
                             multiplier);
        }
        SelectPass(BLOOM_BLUR_PASS);
        SetPassParameter("g_avSampleOffsets", offsets);
        SetPassParameter("g_avSampleWeights", weights);
        SetPassTexture("g_ScreenTexture", source, NEAREST_CLAMP);
        DrawFullQuad(renderer, 0);
        UnbindTargets(renderer);
    }

    BindTarget(renderer, target);
    SelectPass(BLOOM_COMBINE_PASS);
    SetPassTexture("g_AddTexture1", toned, LINEAR_CLAMP);
    SetPassTexture("g_AddTexture2", TextureOf(c), LINEAR_CLAMP);
    // Entries 0 and 1 carry weight one and the rest are zero, so the toned picture and the glow
    // are given equal weight.
    float combine[16][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    const float filterScale[4] = {1, 1, 1, 1};
    SetPassParameter("g_avSampleWeights", combine);
    SetPassParameter("g_FilterColorScale", filterScale);
    SetPassTexture("g_FilterTexture", vor::zodiv::GetFieldFilterTexture(), LINEAR_CLAMP);
    DrawFullQuad(renderer, 1);
    UnbindTargets(renderer);
}

// The nested sines bend the blend so that it rises quickly at low luminance and flattens near 1.
// An adapted luminance of 0 gives a, 0.5 gives about 0.9 of the way to b, and 1 practically b.
float GetAdaptedLuminanceBlend(float a, float b) {
    return a + (b - a) * std::sin(std::sin(s_adaptedLuminance * 1.57f) * 1.57f);
}

// Tap 0 is the centre, 1 to 7 step one texel at a time along the angle, and 8 to 14 mirror them.
// Width, height and deviation are divisors and must not be 0. For deviation 3 and multiplier 1, n
// is about 7.52, the centre weighs 0.133 and tap 1 weighs 0.126.
void BuildBloomKernel(float width, float height, float angle, float offsets[16][4], float weights[16][4],
                      float deviation, float multiplier) {
    const float n = std::sqrt(deviation * 6.28f * deviation);
    const float g = 2.0f * deviation * deviation;
    // The weights are not rescaled to a fixed sum: they add up to nearly the multiplier, and to
    // less as a large deviation spreads the curve beyond seven texels.
    weights[0][0] = weights[0][1] = weights[0][2] = multiplier / n;
    weights[0][3] = 1.0f;
    offsets[0][0] = offsets[0][1] = offsets[0][2] = offsets[0][3] = 0.0f;
    for (int32_t i = 1; i <= 7; ++i) {
        const float v = std::exp(-float(i * i) / g) / n * multiplier;
        weights[i][0] = weights[i][1] = weights[i][2] = v;
        weights[i][3] = 1.0f;
        offsets[i][0] = std::cos(angle) * float(i) / width;
        offsets[i][1] = std::sin(angle) * float(i) / height;
        offsets[i][2] = offsets[i][3] = 0.0f;
    }
    // Tap 8 is tap 1 with its offset negated, and so on to tap 14 from tap 7; equal weights on
    // both sides keep the blur from shifting the picture.
    for (int32_t i = 8; i <= 14; ++i) {
        for (int32_t c = 0; c < 4; ++c) {
            weights[i][c] = weights[i - 7][c];
            offsets[i][c] = -offsets[i - 7][c];
        }
    }
}

// Collects the taps of the diamond first and scales them afterwards, since the sum is known only
// at the end. Width, height and deviation are divisors and must not be 0.
void BuildGaussKernel5x5(float width, float height, float offsets[16][4], float weights[16][4], float deviation,
                         float multiplier) {
    int32_t tap = 0;
    float sum = 0.0f;
    for (int32_t x = -2; x <= 2; ++x) {
        for (int32_t y = -2; y <= 2; ++y) {
            // Drops the corners of the 5 x 5 square and keeps 1 + 4 + 8 = 13 taps, which fit the
            // 16 entries of the arrays.
            if (std::abs(x) + std::abs(y) > 2) continue;
            offsets[tap][0] = float(x) / width;
            offsets[tap][1] = float(y) / height;
            offsets[tap][2] = offsets[tap][3] = 0.0f;
            const float r = std::exp(-float(x * x + y * y) / (2.0f * deviation * deviation)) /
                            std::sqrt(deviation * 6.28f * deviation);
            for (int32_t c = 0; c < 4; ++c) weights[tap][c] = r;
            sum += r;
            ++tap;
        }
    }
    // Dividing by the sum cancels the Gaussian's constant factor and makes each channel add up to
    // 1.3 times the multiplier. With deviation and multiplier 1, the centre tap ends at about
    // 0.239.
    for (int32_t i = 0; i < tap; ++i) {
        for (int32_t c = 0; c < 4; ++c) weights[i][c] = weights[i][c] / sum * (1.3f * multiplier);
    }
}
