/*
 * Culls a world's mesh instances against a camera and draws those left, for the view and for
 * shadow maps. BuildVisibleList puts the sorted instance pointers and a fade flag for each into
 * one ring-buffer block, which the draw walks and RenderShadowMaps read until ReleaseList gives it
 * back. The fade flags split the blended drawing into two walks, and materials are remapped
 * between passes to match. The list therefore has to be built before anything is drawn and
 * released after the last walk.
 */
#include "SceneRenderContext.h"

#include <cfloat>
#include <cstring>

#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ShadowSetup.h"
#include "ZodivPreprocessRingBuffer.h"

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

namespace {

constexpr uint32_t CLEAR_DEPTH = 2;
// Blend factors: source alpha, one minus source alpha.
constexpr uint32_t SOURCE_ALPHA = 6;
constexpr uint32_t INVERSE_SOURCE_ALPHA = 7;

// NO_FADE_RULE leaves a material's pass remap as it stands; the other two clear it or set it.
enum FadeRule { NO_FADE_RULE, OPAQUE_COLOUR, SEE_THROUGH_COLOUR };

// Materials with an opaque technique and a colour of at most four floats
// follow the colour's alpha; a colour shorter than four values is opaque.
FadeRule GetFadeRule(const PMaterial& material) {
    const PEffectVariant* variant = material.m_effectVariant;
    const PParameterBuffer* buffer = material.m_parameterBuffer;
    if (variant == nullptr || buffer == nullptr) return NO_FADE_RULE;
    if (variant->findSceneRenderPass(&GetOpaquePassType()) == nullptr) return NO_FADE_RULE;
    const PShaderParameterDefinition* colour = FindShaderParameter(variant, "MaterialColour");
    if (colour == nullptr) return NO_FADE_RULE;
    const uint32_t offset = colour->m_bufferLoc.m_offset;
    // The size field carries other bits too, so it is masked before use.
    const uint32_t size = colour->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    // The size limit keeps the copy within rgba. The sum is taken in 64 bits because a 32-bit one
    // could wrap: offset 0xFFFFFFF8 plus 16 would come out as 8 and pass.
    if (size > 16 || uint64_t(offset) + size > buffer->m_parameterBufferSize) return NO_FADE_RULE;
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The offset counts from the start of the buffer object itself. A colour of 12 bytes
    // overwrites three floats and leaves the alpha at 1.
    std::memcpy(rgba, reinterpret_cast<const uint8_t*>(buffer) + offset, size);
    return rgba[3] < 1.0f ? SEE_THROUGH_COLOUR : OPAQUE_COLOUR;
}

// A camera that draws through one shadow map: the caster's light view and
// the record's projection.
// The stage's shadow range holds the instance's bounds centre (an instance
// without bounds always casts).
bool CastsShadow(const PMeshInstance* instance) {
    const PMeshInstanceBounds* bounds = instance->m_bounds;
    if (bounds == nullptr) return true;
    // Bounds without a world matrix are taken to be in world space already.
    const Matrix4 world = bounds->m_worldMatrix != nullptr ? bounds->m_worldMatrix->getMatrix4() : Matrix4::identity();
    float min[3], max[3];
    bounds->getWorldBounds(min, max, world);
    // Only the centre is tested, not the extent: bounds from -10 to 30 on an axis count as 10.
    const float centre[3] = {(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f};
    return IsInShadowRange(centre);
}

// Writes the matrices straight into the camera, so the combined one has to be formed here too: the
// projection times the view, which applies the view first. The near and far planes are stored
// alongside and do not alter the projection passed in.
void SetShadowCamera(PCameraOrthographic& camera, const PShadowCaster& caster, const Matrix4& projection,
                     float nearPlane, float farPlane) {
    camera.m_viewMatrix = caster.m_lightView;
    camera.m_projectionMatrix = projection;
    camera.m_viewProjectionMatrix = projection * caster.m_lightView.toMatrix4();
    camera.m_nearPlane = nearPlane;
    camera.m_farPlane = farPlane;
}

}  // namespace

CSceneRenderContext::CSceneRenderContext(PRenderer* renderer, PWorld* world, PCamera* camera)
    : m_renderer(renderer), m_culler(camera, 1), m_world(world), m_camera(camera) {}

// Covers callers that leave before releasing the list; after an earlier ReleaseList there is no
// block left to give back.
CSceneRenderContext::~CSceneRenderContext() {
    ReleaseList();
    m_culler.reset();
}

void CSceneRenderContext::BuildVisibleList() {
    if (m_world == nullptr || m_camera == nullptr) return;
    // Bounds are handed to the culler a run at a time, and the cursor advances by the same run, so
    // none is added twice.
    for (PWorldInstanceCursor cursor(*m_world, GetTypeDescriptor<PMeshInstanceBounds>()); !cursor.atEnd();) {
        const uint32_t run = cursor.run();
        // A class built at load time may add members: the run steps by its list's object size.
        m_culler.addBounds(static_cast<const PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object())), run,
                           cursor.list()->m_classDescriptor->m_size);
        cursor.advance(run);
    }
    const uint32_t count = m_culler.waitForJobs();
    if (count == 0) return;
    // Pointers first, then one flag byte each. With 8-byte pointers, 100 instances take 800 + 100
    // = 900 bytes and the flags start at byte 800. Putting the pointers first keeps them aligned
    // whatever the count.
    const uint32_t bytes = count * uint32_t(sizeof(PMeshInstance*)) + count;
    m_block = PPreprocessRingBuffer::GetInstance()->allocateBlock(bytes);
    if (m_block == nullptr) {
        // Without a block the results have nowhere to go, so the culler is emptied and no list is
        // set.
        m_culler.reset();
        return;
    }
    auto* list = static_cast<PMeshInstance**>(m_block->data());
    auto [first, last] = m_culler.collectSorted(list);
    m_listBegin = first;
    m_listEnd = last;
    m_visibleCount = int32_t(last - first);
    m_faded = reinterpret_cast<uint8_t*>(list + count);
    // Needs the list, the count and the flag pointer, so it comes after all three are set.
    MarkFadedMaterials();
}

// The flag belongs to the instance, the remap to the material. One see-through material is enough
// to flag the whole instance, while its opaque materials keep no remap.
void CSceneRenderContext::MarkFadedMaterials() {
    for (int32_t i = 0; i < m_visibleCount; ++i) {
        // Cleared explicitly, since the block comes from a ring buffer and may hold old bytes.
        m_faded[i] = 0;
        const PGeometry::PMaterialSet* set = m_listBegin[i]->m_materialSet;
        if (set == nullptr) continue;
        for (uint32_t m = 0; m < set->getMaterialCount(); ++m) {
            PMaterial* material = set->getMaterial(m);
            const FadeRule rule = material != nullptr ? GetFadeRule(*material) : NO_FADE_RULE;
            if (rule == SEE_THROUGH_COLOUR) {
                // Drawn in the transparent pass with its opaque technique.
                material->setSceneRenderPassRemap(&GetOpaquePassType(), &GetTransparentPassType());
                m_faded[i] = 1;
            } else if (rule == OPAQUE_COLOUR) {
                // Takes back a remap set while the colour's alpha was below 1, so a material that
                // has faded in again returns to its usual passes.
                material->setSceneRenderPassRemap(nullptr, nullptr);
            }
        }
    }
}

// Draws in whichever pass the caller has set on the renderer, so the pass type must be set before
// a walk starts.
void CSceneRenderContext::Draw(PMeshInstance* instance) {
    // An instance that cannot be drawn is left out; the others still are.
    m_renderer->renderMeshInstance(instance, instance->m_materialSet, nullptr, m_renderer->getFrameCounter());
}

void CSceneRenderContext::DrawAllForward() {
    for (int32_t i = 0; i < m_visibleCount; ++i) Draw(m_listBegin[i]);
}

// Walks the sorted list from its end, the reverse of DrawAllForward.
void CSceneRenderContext::DrawUnfadedBackToFront() {
    for (int32_t i = m_visibleCount - 1; i >= 0; --i) {
        if (!IsFaded(i)) Draw(m_listBegin[i]);
    }
}

void CSceneRenderContext::DrawFadedBackToFront() {
    for (int32_t i = m_visibleCount - 1; i >= 0; --i) {
        if (!IsFaded(i)) continue;
        // Set again for each instance, so that every faded one starts with the same blending
        // whatever the draw before it left.
        m_renderer->setBlendFunc(true, SOURCE_ALPHA, INVERSE_SOURCE_ALPHA);
        Draw(m_listBegin[i]);
    }
}

// The list and flag pointers point into the block, so they are cleared with it. A zero count makes
// later walks do nothing, and a second call has no effect.
void CSceneRenderContext::ReleaseList() {
    if (m_block != nullptr) m_block->release();
    m_block = nullptr;
    m_listBegin = m_listEnd = nullptr;
    m_faded = nullptr;
    m_visibleCount = 0;
}

// For each caster, notes the target rectangle and camera, draws its splits from the light, then
// puts the view's state back. The instances drawn come from the visible list, so that must already
// be built.
void CSceneRenderContext::RenderShadowMaps() {
    if (m_world == nullptr) return;
    for (PWorldInstanceCursor cursor(*m_world, GetTypeDescriptor<PShadowCaster>()); !cursor.atEnd();) {
        auto* caster = static_cast<PShadowCaster*>(static_cast<PBase*>(cursor.object()));
        // Advanced before the checks, so that the continue below cannot come round to the same
        // caster for ever.
        cursor.advance(1);
        if (caster->m_light == nullptr) continue;  // detached: no shadows

        uint32_t viewport[4];
        // Read before the splits change the viewport, since it is what gets restored at the end.
        m_renderer->getTargetRect(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);
        m_renderer->setClearDepth(1.0f);
        m_renderer->setClearStencil(0);
        PCamera* previousCamera = m_renderer->getCamera();
        const bool cropped = caster->m_shadowCasterType == &GetCascadedShadowMapType();

        PCameraOrthographic shadowCamera;
        PRenderTarget* bound = nullptr;
        for (uint32_t i = 0; i < caster->m_splits.getCount(); ++i) {
            PShadowCaster::PShadowSplit& split = caster->m_splits[i];
            if (split.m_shadowMap == nullptr) continue;
            SetShadowCamera(shadowCamera, *caster, split.m_lightProjection, 0.1f, 1000.0f);
            m_renderer->setCamera(&shadowCamera);
            // Neighbouring splits on the same map share one scene and one clear. Beginning a new
            // scene for each would wipe the depth the earlier ones had drawn: four splits on one
            // map make one clear and four viewports.
            if (split.m_shadowMap != bound) {
                if (bound != nullptr) m_renderer->endScene();
                const PRenderTargetBinding binding(split.m_shadowMap, 0);
                m_renderer->setColorRenderTarget(nullptr, 0);
                m_renderer->setDepthRenderTarget(&binding);
                m_renderer->beginScene(CLEAR_DEPTH);
                bound = split.m_shadowMap;
            }
            const int32_t x = int32_t(split.m_viewport[0]), y = int32_t(split.m_viewport[1]);
            const int32_t w = int32_t(split.m_viewport[2]), h = int32_t(split.m_viewport[3]);
            // A split whose rectangle is refused is skipped with the scene left open; the next
            // change of map or the end of the caster closes it.
            if (m_renderer->setViewport(x, y, w, h) != PE_NOERR || m_renderer->setScissorRect(x, y, w, h) != PE_NOERR) {
                continue;
            }
            // Shifts the stored depths a little, so that surfaces do not shadow themselves through
            // rounding.
            m_renderer->setPolygonOffset(true, GetShadowSlopeFactor(), GetShadowConstantBias());
            if (cropped) {
                float boxMin[3], boxMax[3];
                const Matrix4 viewProjection = split.m_lightProjection * caster->m_lightView.toMatrix4();
                if (GetSceneClipBox(*m_world, viewProjection, boxMin, boxMax)) {
                    // The crop matrix takes the unit clip range to the scene's box, so its inverse
                    // stretches the box to fill the map: a half size of 0.25 gives a scale of 4.
                    // It stands on the left so as to act after the projection, and finishSplit
                    // follows once the new projection is stored.
                    split.m_lightProjection = inverse(ComputeShadowCrop(boxMin, boxMax)) * split.m_lightProjection;
                    caster->finishSplit(i);
                }
            }
            // Set a second time because the crop may have changed the projection since the first.
            SetShadowCamera(shadowCamera, *caster, split.m_lightProjection, split.m_lightNear, split.m_lightFar);
            m_renderer->setCamera(&shadowCamera);
            // The whole list is walked once for each shadow pass, into the same viewport.
            for (PSceneRenderPassType* pass : {&GetShadowPassType(), &GetShadowTransparentPassType()}) {
                m_renderer->m_sceneRenderPassType = pass;
                for (int32_t k = 0; k < m_visibleCount; ++k)
                    if (CastsShadow(m_listBegin[k])) Draw(m_listBegin[k]);
            }
            m_renderer->setPolygonOffset(false, 0.0f, 0.0f);
        }

        m_renderer->setCamera(previousCamera);
        // The last map's scene is ended before its depth target is unbound below. With no map
        // bound, no scene was begun.
        if (bound != nullptr) m_renderer->endScene();
        m_renderer->setViewport(int32_t(viewport[0]), int32_t(viewport[1]), int32_t(viewport[2]), int32_t(viewport[3]));
        m_renderer->setScissorRect(int32_t(viewport[0]), int32_t(viewport[1]), int32_t(viewport[2]),
                                   int32_t(viewport[3]));
        m_renderer->setColorRenderTarget(nullptr, 0);
        m_renderer->setDepthRenderTarget(nullptr);
    }
}

// Builds a scale by the box's half sizes and a move to its centre. An axis from 0.2 to 0.6 gives
// half 0.2 and centre 0.4, so the inverse sends 0.2 to -1 and 0.6 to 1.
Matrix4 ComputeShadowCrop(const float boxMin[3], const float boxMax[3]) {
    float half[3], centre[3];
    for (int axis = 0; axis < 3; ++axis) {
        half[axis] = (boxMax[axis] - boxMin[axis]) / 2.0f;
        // The crop only ever narrows. An axis from -3 to 1 has half 2, is capped to 1 and centred
        // on 0, and so stays as it was.
        if (half[axis] > 1.0f) half[axis] = 1.0f;
        centre[axis] = half[axis] < 1.0f ? (boxMax[axis] + boxMin[axis]) / 2.0f : 0.0f;
        // Written as a negation so that a NaN is caught along with a zero or negative size; the
        // axis is then left uncropped.
        if (!(half[axis] > 0.0f)) {  // a crop of nothing could not be inverted
            half[axis] = 1.0f;
            centre[axis] = 0.0f;
        }
    }
    return Matrix4(Vector4(half[0], 0.0f, 0.0f, 0.0f), Vector4(0.0f, half[1], 0.0f, 0.0f),
                   Vector4(0.0f, 0.0f, half[2], 0.0f), Vector4(centre[0], centre[1], centre[2], 1.0f));
}

// Joins the clip-space bounds of all the world's mesh instances, not just the visible ones. For a
// world without any it returns false and the box stays inside out, so the result must be checked
// before the box is used.
bool GetSceneClipBox(const PWorld& world, const Matrix4& viewProjection, float boxMin[3], float boxMax[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        boxMin[axis] = FLT_MAX;
        boxMax[axis] = -FLT_MAX;
    }
    bool any = false;
    for (PWorldInstanceCursor cursor(world, GetTypeDescriptor<PMeshInstanceBounds>()); !cursor.atEnd();) {
        const auto* bounds = static_cast<const PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object()));
        cursor.advance(1);
        // Local bounds go to clip space in one step, which avoids boxing them in world space first
        // and then boxing that larger box again.
        const Matrix4 toClip = bounds->m_worldMatrix != nullptr
                                   ? viewProjection * bounds->m_worldMatrix->getMatrix4()
                                   : viewProjection;
        float low[3], high[3];
        bounds->getWorldBounds(low, high, toClip);
        for (int axis = 0; axis < 3; ++axis) {
            if (low[axis] < boxMin[axis]) boxMin[axis] = low[axis];
            if (high[axis] > boxMax[axis]) boxMax[axis] = high[axis];
        }
        any = true;
    }
    return any;
}
