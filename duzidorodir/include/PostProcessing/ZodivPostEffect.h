#pragma once
// What every post effect shares: the base class with its nine virtual
// operations, the list object that scripts and clusters fill, the shared
// operations (full-screen triangle, target release) and the named pass types
// that select each pass of an effect's shader.
//
// Every effect comes in three classes: a Base with the data, a D3D11 form
// with the operations that code driving the effect calls directly
// (createRenderTargets, bindEffect, renderEffect, ...), and a final class
// that connects the virtual operations to them using the module's cluster.
// Effects record commands on the thread that records render commands; the
// render thread plays them later.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PEffectVariant;
class PMaterial;
class PMeshInstance;
class PRenderTarget;
class PRenderer;
class PSceneRenderPassType;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace Zodiv::PPostProcessing {

class PPostEffectBase : public PBase, public PMemoryBase {
    ZODIV_CLASS(PPostEffectBase);

public:
    // The virtual operations in their table order.
    virtual ~PPostEffectBase() = default;
    // Stores the size (0: the render interface's screen size) and marks the
    // effect initialized; effects with work targets create them first.
    virtual PResult initialize(uint32_t width, uint32_t height);
    // Remembers m_effectMaterial as bound; effects bind their shader first.
    virtual PResult bindMaterial();
    virtual PResult resize(uint32_t width, uint32_t height);
    // A material with an effect variant, and enabled.
    virtual bool isActive() const;
    // `answer` for the "Transparent" pass type while active; false otherwise.
    virtual bool usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType, bool answer) const;
    // Initializes on first use; the effects with passes then draw `source`
    // (with `depth` and `normalDepth` where they need them) into
    // `destination` (null: no colour target for the last pass).
    virtual PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                           PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                           PRendering::PTexture2D* normalDepth = nullptr);
    virtual uint32_t getWidth() const { return m_width; }
    virtual uint32_t getHeight() const { return m_height; }

    // The effect variant of m_effectMaterial; null without a material.
    PRendering::PEffectVariant* getEffectVariant() const;

    const PClassDescriptor* m_classDescriptor = nullptr;  // the final class's, set by its constructor
    PRendering::PMaterial* m_effectMaterial = nullptr;
    PRendering::PMaterial* m_boundMaterial = nullptr;
    bool m_initialized = false;
    bool m_enabled = true;
    uint32_t m_width = 0;
    uint32_t m_height = 0;

    // A script's copy by value: the base fields in order.
    PPostEffectBase& operator=(const PPostEffectBase&) = default;

protected:
    PPostEffectBase() = default;
    PPostEffectBase(const PPostEffectBase&) = default;

    // The first steps of every drawing `render`: initialize on first use,
    // refuse a missing source (5), bind again after the material changed
    // (its result ignored), refuse a missing material or variant (21).
    // False with the code in *result when the render stops there.
    bool prepareRender(PRendering::PTexture2D* source, PResult* result);
};

// A list of post effects for scripts and clusters; it runs none of them.
class PPostEffectManager : public PBase {
    ZODIV_CLASS(PPostEffectManager);

public:
    PPostEffectManager() = default;
    // The list gets storage of its own holding the same effects.
    PPostEffectManager(const PPostEffectManager& other);
    PPostEffectManager& operator=(const PPostEffectManager& other);
    // Releases the textures behind both work targets, then the list's own storage.
    ~PPostEffectManager();

    // The effect at the index as an object; null past the end or for an empty slot.
    PBase* getPostEffect(uint32_t index) const;
    // Its final class; null in the same cases.
    PClassDescriptor* getPostEffectClassDescriptor(uint32_t index) const;
    PBase* getObjectAsBase(uint32_t index) const { return getPostEffect(index); }
    PClassDescriptor* getObjectType(uint32_t index) const { return getPostEffectClassDescriptor(index); }

    PArray<PPostEffectBase*> m_postEffects;
    PRendering::PRenderTarget* m_workTargets[2] = {nullptr, nullptr};
    uint64_t m_reserved = 0;  // no reader
};

// The one-triangle mesh that covers the screen (positions up to 3, texture
// coordinates up to 2), as a mesh instance in the cluster; null when an
// object cannot be made.
PRendering::PMeshInstance* CreateFullScreenTriangle(PCluster* cluster);
// Releases the device resources of the texture behind the target, when made;
// the texture stays in its cluster. Nothing for a null target.
void ReleaseRenderTargetTexture(PRendering::PRenderTarget* renderTarget);

// The pass types of the post effects.
enum class PPostEffectPass : uint32_t {
    CalculateFocusDistance,
    DownsampleColorBuffer,
    GaussianBlur,
    FullDofGPU,
    RenderRGBL,
    RenderFXAA,
    Cel,
    CompositeToScreen,
    CompositeToScreenTiled,
    GenerateLightingTiled,
    GenerateLightingInstantLightsTiled,
    RenderDirectionalLight,
    RenderPointLight,
    RenderSpotLight,
    GenerateGlowBuffer,
    RenderGaussianBlurX,
    RenderGaussianBlurY,
    RenderGaussianBlurYComposite,
    RenderGaussianBlurYCompositeCombine,
    GenerateVelocityBuffer,
    RenderCameraMotionBlur,
    RenderMotionBlur,
    ScreenSpaceReflectionPrePass,
    DownsampleScreenSpaceReflectionDepth,
    RenderScreenSpaceReflection,
    CompositeScreenSpaceReflection,
    Count
};
PRendering::PSceneRenderPassType& GetPostEffectPassType(PPostEffectPass pass);

// The post-processing cluster: the work targets, triangles, materials and
// material sets that the virtual operations create live here.
PCluster& GetPostProcessingCluster();

}  // namespace Zodiv::PPostProcessing
