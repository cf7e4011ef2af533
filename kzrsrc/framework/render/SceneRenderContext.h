#pragma once
// The render phase's frame-local view of the 3D scene: the scene world's mesh
// instances culled against the main camera and sorted nearest first into a
// preprocess-ring block, materials whose colour is see-through drawn as
// faded, the shadow maps of the scene's casters with the cascades cropped to
// the scene, and the draw orders of the opaque, transparent and faded lists.
// Everything is recorded on the main thread; destroy the context before the
// render call returns.
#include <cstdint>

#include "Rendering/ZodivRenderingCulling.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCamera;
struct PPreprocessRingBufferBlock;
class PWorld;
}  // namespace Zodiv
namespace Zodiv::PRendering {
class PMeshInstance;
class PRenderer;
}  // namespace Zodiv::PRendering

class CSceneRenderContext {
public:
    CSceneRenderContext(Zodiv::PRendering::PRenderer* renderer, Zodiv::PWorld* world, Zodiv::PCamera* camera);
    ~CSceneRenderContext();
    CSceneRenderContext(const CSceneRenderContext&) = delete;
    CSceneRenderContext& operator=(const CSceneRenderContext&) = delete;

    // Culls, sorts and marks the faded materials; nothing is listed when
    // nothing is visible.
    void BuildVisibleList();
    // Every enabled caster's maps, drawn with the "Shadow" and
    // "ShadowTransparent" pass types from the visible instances in the
    // stage's shadow range; the maps are cleared even when nothing is
    // visible.
    void RenderShadowMaps();

    // Under the renderer's current pass type.
    void DrawAllForward();
    void DrawUnfadedBackToFront();
    // Blending on (source alpha, one minus source alpha) before each.
    void DrawFadedBackToFront();

    // Gives the list's ring block back; the draws draw nothing afterwards.
    void ReleaseList();

    int32_t GetVisibleCount() const { return m_visibleCount; }
    Zodiv::PRendering::PMeshInstance* const* GetListBegin() const { return m_listBegin; }
    Zodiv::PRendering::PMeshInstance* const* GetListEnd() const { return m_listEnd; }
    // Of the listed instance at that position.
    bool IsFaded(int32_t index) const { return m_faded != nullptr && m_faded[index] != 0; }

private:
    void MarkFadedMaterials();
    void Draw(Zodiv::PRendering::PMeshInstance* instance);

    int32_t m_visibleCount = 0;
    Zodiv::PRendering::PRenderer* m_renderer;
    Zodiv::PRendering::PVisibilityCuller m_culler;
    Zodiv::PWorld* m_world;
    Zodiv::PCamera* m_camera;
    Zodiv::PPreprocessRingBufferBlock* m_block = nullptr;
    Zodiv::PRendering::PMeshInstance** m_listBegin = nullptr;
    Zodiv::PRendering::PMeshInstance** m_listEnd = nullptr;
    uint8_t* m_faded = nullptr;  // one flag per listed instance, behind the list in its block
};

// The crop that fits a cascade's map to the box (in its clip space) around
// the scene: per axis the half extent, at most 1, on the diagonal and the
// centre, only while the half extent is below 1, as translation. An axis the
// box does not span (no bounds at all, or a flat box) keeps the whole map.
Vectormath::Aos::Matrix4 ComputeShadowCrop(const float boxMin[3], const float boxMax[3]);

// The box around every mesh-instance bounds record of the world, each taken
// through its world matrix and then the view-projection; false without any.
bool GetSceneClipBox(const Zodiv::PWorld& world, const Vectormath::Aos::Matrix4& viewProjection, float boxMin[3],
                     float boxMax[3]);
