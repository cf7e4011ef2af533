/*
 * Prepares the camera and world matrices, then records a whole frame with them, so UpdateGameView
 * has to come before RenderGameFrame. One CSceneRenderContext supplies the visible instances to
 * the shadow maps and to the scene passes. The passes share the renderer's state (target,
 * viewport, blending and pass type), so moving one means checking what the steps before it leave
 * set.
 */
#include "GameFrame.h"

#include "BisManager.h"
#include "CDoubleSurface.h"
#include "CGlyphText.h"
#include "CPostProcessCtrl.h"
#include "OverlayQuads.h"
#include "PostEffectManagers.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "SceneRenderContext.h"
#include "SceneViewports.h"
#include "ShadowSetup.h"
#include "ScreenEffects.h"
#include "Task.h"
#include "Text.h"

using namespace Zodiv;

namespace {

// The bars around a letter-boxed picture stay black.
constexpr uint32_t FRAME_CLEAR_ALL = 3;
constexpr uint32_t FRAME_CLEAR_DEPTH = 2;
constexpr uint32_t FRAME_SOURCE_ALPHA = 6;
constexpr uint32_t FRAME_INVERSE_SOURCE_ALPHA = 7;

}  // namespace

void UpdateGameView(PCameraPerspective& camera, float aspect, const PWorld& world) {
    // The aspect goes in first because the projection is made from it.
    camera.m_aspect = aspect;
    camera.updateProjectionMatrix();
    camera.updateViewMatrices();
    UpdateWorldMatrices(world);
}

PResult RenderGameFrame(PRendering::PRenderer& renderer, PWorld& world, PCameraPerspective& camera,
                        vor::zodiv::CDoubleSurfaceRenderer& surface, vor::zodiv::CDoubleSurfaceRenderer* small,
                        vor::Task* root) {
    CSceneRenderContext scene(&renderer, &world, &camera);
    // The shadow maps and the later passes walk this list, so it is built first. The maps are
    // assigned before they are rendered because a split without a map is skipped.
    scene.BuildVisibleList();
    AssignShadowMaps(&camera);
    scene.RenderShadowMaps();

    renderer.setCamera(&camera);
    renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // An empty scene over the full window does the clearing; once the letter-box viewport is set,
    // drawing is confined to the picture.
    SetFullWindowViewport(renderer);
    // On an early return the destructor of the scene context releases the visible list.
    if (PResult result = renderer.beginScene(FRAME_CLEAR_ALL); result != PE_NOERR) return result;
    if (PResult result = renderer.endScene(); result != PE_NOERR) return result;

    SetLetterBoxViewport(renderer);
    // With the screen effects up the scene goes into the second buffer, from
    // which the depth-of-field stage moves it into the first.
    const bool screenEffects = AreScreenEffectsInitialized();
    surface.GetDoubleSurface().m_current = screenEffects ? 1 : 0;
    surface.Begin(&renderer, FRAME_CLEAR_ALL);
    renderer.m_sceneRenderPassType = &PRendering::GetOpaquePassType();
    renderer.setBlendFunc(false, FRAME_SOURCE_ALPHA, FRAME_INVERSE_SOURCE_ALPHA);
    // This walk includes the faded instances; only the next one leaves them out.
    scene.DrawAllForward();
    renderer.m_sceneRenderPassType = &PRendering::GetTransparentPassType();
    renderer.setBlendFunc(true, FRAME_SOURCE_ALPHA, FRAME_INVERSE_SOURCE_ALPHA);
    // Blending mixes with what is already drawn, so the order matters here. The faded instances
    // wait until the depth of field and the world effects are done.
    scene.DrawUnfadedBackToFront();
    surface.End(&renderer);
    // Back to the first buffer, the one the depth-of-field stage fills and the passes after it
    // draw on.
    surface.GetDoubleSurface().m_current = 0;
    // The small surface is filled from the current one; the back buffer is
    // bound again, as the surface's end left it.
    if (small != nullptr) {
        using vor::zodiv::CDoubleSurface;
        vor::zodiv::DrawIntoTarget(&renderer, surface.GetDoubleSurface().m_targets[CDoubleSurface::COLOR_0],
                                   small->GetDoubleSurface().m_targets[CDoubleSurface::COLOR_0]);
        renderer.setColorRenderTarget(nullptr, 0);
    }
    if (screenEffects) vor::zodiv::RenderDepthOfFieldStage(&renderer, &surface, 1);

    // Begun without clear flags, here and for the faded instances, to draw on top of the picture
    // so far.
    surface.Begin(&renderer, 0);
    vor::zodiv::DrawWorldEffects(&renderer);
    // The callback gets the camera by address, so the camera must stay alive until it has run.
    renderer.insertCallback(CBisManager::RenderCallback, &camera);
    vor::zodiv::DrawAttachSquare(&renderer);
    surface.End(&renderer);
    surface.Begin(&renderer, 0);
    renderer.m_sceneRenderPassType = &PRendering::GetTransparentPassType();
    scene.DrawFadedBackToFront();
    surface.End(&renderer);
    CPostProcessCtrl::Render(&renderer, &surface);

    // Only depth is cleared: the finished picture must stay under the 2D display.
    if (PResult result = renderer.beginScene(FRAME_CLEAR_DEPTH); result != PE_NOERR) return result;
    vor::Task::DrawTree(root, &renderer);
    FlushTextQueue(&renderer);  // this frame's one-frame texts, over the 2D draw walk
    renderer.insertCallback(vor::zodiv::RenderGlyphTexts, nullptr);
    // Recorded last, so that it lies over the 2D display and the texts as well as the scene.
    vor::zodiv::DrawBrightnessOverlay(&renderer);

    scene.ReleaseList();
    return renderer.endScene();
}
