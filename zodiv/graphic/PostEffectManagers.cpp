/*
 * Runs depth of field, motion blur and FXAA over the finished picture. The managers declare no
 * data of their own: the engine effects live in statics here, made by a manager's constructor and
 * cleared by its destructor, so just one manager of a kind may exist at a time. Until
 * CreatePostEffects has run, the depth-of-field stage falls back to a plain copy and the other
 * stage changes nothing. Screen-filter bits, read afresh at each call, choose the effects. Motion
 * blur and FXAA both read and write full target B, so their order shapes the picture.
 */
#include "PostEffectManagers.h"

#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "FieldScreenParams.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivPostEffect.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "ShadowSetup.h"
#include "ShaderCtrl.h"

namespace vor::zodiv {

using namespace Zodiv::PRendering;
namespace post = Zodiv::PPostProcessing;

namespace {

constexpr uint32_t WORK_WIDTH = 1920, WORK_HEIGHT = 1080;
constexpr int32_t DOF_SHADER = 19, MOTION_BLUR_SHADER = 20, FXAA_SHADER = 15;
constexpr uint32_t ZERO = 0, ONE = 1;

// Bits of GetScreenFilterFlags. Each is tested alone, so motion blur and FXAA can be on together:
// 0x300 runs both.
constexpr uint32_t FILTER_DEPTH_OF_FIELD = 0x8, FILTER_FXAA = 0x100, FILTER_MOTION_BLUR = 0x200;

struct DofImpl : Zodiv::PMemoryBase {
    virtual ~DofImpl() = default;
    post::PDepthOfField m_effect;
};

struct MotBlurImpl : Zodiv::PMemoryBase {
    virtual ~MotBlurImpl() = default;
    post::PMotionBlur m_effect;
    // Holds the blur's input, because the stage passes target B as source and destination at once.
    PRenderTarget* m_sourceCopy = nullptr;
};

DofImpl* s_dof = nullptr;
MotBlurImpl* s_motBlur = nullptr;
post::PFXAA* s_fxaa = nullptr;

CDofManager* s_dofManager = nullptr;
CMotBlurManager* s_motBlurManager = nullptr;
CFxaaManager* s_fxaaManager = nullptr;
// Guards CreatePostEffects against a second set, which would overwrite the statics above and lose
// the first effects.
bool s_created = false;

}  // namespace

CDofManager::CDofManager() {
    s_dof = new DofImpl;
    if (s_dof == nullptr) return;
    Zodiv::PCluster* cluster = GetShadowCluster();
    // Failures leave the effect without targets; it then refuses to render.
    s_dof->m_effect.createRenderTargets(cluster, WORK_WIDTH, WORK_HEIGHT);
    s_dof->m_effect.bindEffect(cluster, TShaderCtrl::GetEffectVariant(DOF_SHADER));
    // These are just starting values: the stage sets all three again before it renders.
    s_dof->m_effect.m_focusPlaneDistance = 0.0f;
    s_dof->m_effect.m_focusRange = 0.0f;
    s_dof->m_effect.m_focusBlurRange = 35000.0f;
}

// Frees the targets while the effect that made them still exists, then clears the static so that
// later calls find no effect instead of a deleted one.
CDofManager::~CDofManager() {
    if (s_dof == nullptr) return;
    s_dof->m_effect.releaseRenderTargets();
    delete s_dof;
    s_dof = nullptr;
}

void CDofManager::SetFocusPlaneDistance(float distance) {
    if (s_dof) s_dof->m_effect.m_focusPlaneDistance = distance;
}
void CDofManager::SetFocusRange(float range) {
    if (s_dof) s_dof->m_effect.m_focusRange = range;
}
void CDofManager::SetFocusBlurRange(float range) {
    if (s_dof) s_dof->m_effect.m_focusBlurRange = range;
}

Zodiv::PResult CDofManager::Render(PRenderer* renderer, Zodiv::PCamera* camera, PTexture2D* source, PTexture2D* depth,
                                   PRenderTarget* destination) {
    // Without the effect nothing is written to the destination, yet the result is success. The
    // depth-of-field stage therefore tests s_dof itself and copies the picture instead.
    if (s_dof == nullptr) return Zodiv::PE_NOERR;
    return s_dof->m_effect.renderEffect(renderer, camera, source, depth, destination);
}

post::PDepthOfField* CDofManager::GetEffect() const { return s_dof ? &s_dof->m_effect : nullptr; }

CMotBlurManager::CMotBlurManager() {
    s_motBlur = new MotBlurImpl;
    if (s_motBlur == nullptr) return;
    Zodiv::PCluster* cluster = GetShadowCluster();
    post::PMotionBlur& effect = s_motBlur->m_effect;
    effect.createRenderTargets(cluster, WORK_WIDTH, WORK_HEIGHT);
    effect.bindEffect(cluster, TShaderCtrl::GetEffectVariant(MOTION_BLUR_SHADER));
    // This target is the manager's, not the effect's, so the destructor has to release it
    // separately.
    s_motBlur->m_sourceCopy = post::CreateRenderTarget2D(cluster, WORK_WIDTH, WORK_HEIGHT, "RGBA8", 0, 0);
    effect.m_velocityScale = 4.0f;
}

CMotBlurManager::~CMotBlurManager() {
    if (s_motBlur == nullptr) return;
    s_motBlur->m_effect.releaseRenderTargets();
    post::ReleaseRenderTargetTexture(s_motBlur->m_sourceCopy);
    delete s_motBlur;
    s_motBlur = nullptr;
}

void CMotBlurManager::Render(PRenderer* renderer, PRenderTarget* destination, Zodiv::PCamera* camera,
                             PTexture2D* source, PTexture2D* depth) {
    if (s_motBlur == nullptr) return;
    // Source times one plus destination times zero: blending is on, but the copy overwrites
    // whatever the target held.
    renderer->setBlendFunc(true, ONE, ZERO);
    const PRenderTargetBinding binding(s_motBlur->m_sourceCopy, 0);
    renderer->setColorRenderTarget(s_motBlur->m_sourceCopy != nullptr ? &binding : nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
    CPostProcessCtrl::SelectPass(2);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", source, CPostProcessCtrl::NO_SAMPLER);
    // The blur reads the copy beside the depth and its velocity, which stand
    // the picture's way up, and writes B the same way: the copy must not turn
    // the picture over as a full-quad pass does (the chain's full-quad passes
    // come in pairs; this copy is alone), so it takes the upright output quad.
    CPostProcessCtrl::DrawOutputQuad(renderer, 1);
    // The copy must leave the output slot before the blur samples it: Direct3D 11 does not let a
    // resource be written as a target and read as a texture at once.
    renderer->setColorRenderTarget(nullptr, 0);
    renderer->setDepthRenderTarget(nullptr);
    post::PMotionBlur& effect = s_motBlur->m_effect;
    // renderEffect is handed no velocities, so this call has to come first and fill the effect's
    // buffer from the same camera and depth.
    effect.generateVelocityBuffer(renderer, camera, depth);
    effect.renderEffect(renderer, destination, camera, PlainTexture(s_motBlur->m_sourceCopy), depth);
}

post::PMotionBlur* CMotBlurManager::GetEffect() const { return s_motBlur ? &s_motBlur->m_effect : nullptr; }
PRenderTarget* CMotBlurManager::GetSourceCopy() const { return s_motBlur ? s_motBlur->m_sourceCopy : nullptr; }

CFxaaManager::CFxaaManager() {
    s_fxaa = new post::PFXAA;
    if (s_fxaa == nullptr) return;
    Zodiv::PCluster* cluster = GetShadowCluster();
    s_fxaa->createRenderTargets(cluster, WORK_WIDTH, WORK_HEIGHT);
    s_fxaa->bindEffect(cluster, TShaderCtrl::GetEffectVariant(FXAA_SHADER));
}

CFxaaManager::~CFxaaManager() {
    delete s_fxaa;
    s_fxaa = nullptr;
}

void CFxaaManager::Render(PRenderer* renderer, PRenderTarget* destination, PTexture2D* source) {
    if (s_fxaa != nullptr) s_fxaa->renderEffect(renderer, destination, source, true);
}

post::PFXAA* CFxaaManager::GetEffect() const { return s_fxaa; }

void CreatePostEffects() {
    if (s_created) return;
    s_fxaaManager = new CFxaaManager;
    s_dofManager = new CDofManager;
    s_motBlurManager = new CMotBlurManager;
    s_created = true;
}

// Deleting null does nothing, so this may run before creation or twice. Clearing s_created lets
// CreatePostEffects build a new set.
void ReleasePostEffects() {
    delete s_fxaaManager;
    s_fxaaManager = nullptr;
    delete s_dofManager;
    s_dofManager = nullptr;
    delete s_motBlurManager;
    s_motBlurManager = nullptr;
    s_created = false;
}

CDofManager* GetDofManager() { return s_dofManager; }
CMotBlurManager* GetMotBlurManager() { return s_motBlurManager; }
CFxaaManager* GetFxaaManager() { return s_fxaaManager; }

void RenderDepthOfFieldStage(PRenderer* renderer, CSurfaceRendererBase* surface, int32_t buffer) {
    if (!AreScreenEffectsInitialized() || renderer == nullptr || surface == nullptr) return;
    PTexture2D* scene = surface->GetTexture(buffer);
    PTexture2D* depth = surface->GetDepthTexture();
    // The cast gives null for another kind of surface or for none; the target is then null too and
    // the stage takes the copy path.
    const auto* doubleSurface = dynamic_cast<const CDoubleSurface*>(surface->GetSurface());
    PRenderTarget* target = doubleSurface != nullptr ? doubleSurface->m_targets[doubleSurface->m_current] : nullptr;
    if (s_dofManager != nullptr && s_dof != nullptr && (GetScreenFilterFlags() & FILTER_DEPTH_OF_FIELD) != 0 &&
        target != nullptr) {
        // Handed over at each render, so a focus changed between frames takes effect without
        // anyone calling the manager.
        s_dofManager->SetFocusPlaneDistance(GetFocusPlaneDistance());
        s_dofManager->SetFocusRange(GetFocusRange());
        s_dofManager->SetFocusBlurRange(GetFocusBlurRange());
        s_dofManager->Render(renderer, GetMainCamera(), scene, depth, target);
        return;
    }
    // The fallback still moves the picture across, so later steps find it in the same place
    // whether or not the effect ran.
    CPostProcessCtrl::SelectPass(2);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", scene, CPostProcessCtrl::NO_SAMPLER);
    surface->Begin(renderer, 1);
    CPostProcessCtrl::DrawOutputQuadInScene(renderer);
    surface->End(renderer);
}

// Blur comes first, so that FXAA smooths the edges of the blurred picture.
void RenderMotionBlurAndFxaa(PRenderer* renderer, PTexture2D* depth) {
    PRenderTarget* b = CPostProcessCtrl::GetFullTargetB(GetScreenSizeIndex());
    PTexture2D* picture = PlainTexture(b);
    if (s_motBlurManager != nullptr && (GetScreenFilterFlags() & FILTER_MOTION_BLUR) != 0) {
        s_motBlurManager->Render(renderer, b, GetMainCamera(), picture, depth);
    }
    if (s_fxaaManager != nullptr && (GetScreenFilterFlags() & FILTER_FXAA) != 0) {
        // picture is B's own texture, so the second call takes the first one's output and smooths
        // it once more.
        s_fxaaManager->Render(renderer, b, picture);
        s_fxaaManager->Render(renderer, b, picture);
    }
}

}  // namespace vor::zodiv
