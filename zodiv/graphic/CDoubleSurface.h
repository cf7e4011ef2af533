#pragma once
// Off-screen surfaces the game draws its 3D scene into before post-processing:
// two colour targets and one depth target of one size, with the index of the
// colour target drawn into. A surface renderer pairs a surface with the quad
// that copies it to the screen. Without all three targets a surface is
// invalid: its scenes go to whatever targets are bound.
#include <cstdint>

#include "PolyBase.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv::PRendering {
class PRenderer;
class PRenderTarget;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

class CSurfaceBase : public Zodiv::PMemoryBase {
public:
    CSurfaceBase() = default;
    virtual ~CSurfaceBase() = default;
    CSurfaceBase(const CSurfaceBase&) = delete;
    CSurfaceBase& operator=(const CSurfaceBase&) = delete;

    // Destroys every target and texture of the cluster; the surface must not
    // be drawn with afterwards.
    virtual void ReleaseTargets();
    // Clear flags: 1 colour, 2 depth, 8 stencil.
    virtual Zodiv::PResult Begin(Zodiv::PRendering::PRenderer* renderer, uint32_t clearFlags);
    virtual Zodiv::PResult End(Zodiv::PRendering::PRenderer* renderer);
    virtual Zodiv::PRendering::PTexture2D* GetTexture(int32_t) const { return nullptr; }
    virtual Zodiv::PRendering::PTexture2D* GetCurrentTexture() const { return nullptr; }
    virtual Zodiv::PRendering::PTexture2D* GetDepthTexture() const { return nullptr; }
    virtual bool IsValid() const { return false; }

    Zodiv::PCluster* GetCluster() { return &m_cluster; }

protected:
    Zodiv::PCluster m_cluster;  // the surface's textures and targets
};

class CDoubleSurface : public CSurfaceBase {
public:
    enum { COLOR_0, COLOR_1, DEPTH, TARGET_COUNT };

    // Without targets.
    CDoubleSurface() = default;
    // Colour target 0, colour target 1 ("RGBA8") and the depth target
    // ("DEPTH24"), in that order; one that cannot be made stays null.
    CDoubleSurface(uint32_t width, uint32_t height);
    ~CDoubleSurface() override;

    // Binds colour target `m_current` and the depth target, then begins.
    Zodiv::PResult Begin(Zodiv::PRendering::PRenderer* renderer, uint32_t clearFlags) override;
    // Ends, then unbinds both.
    Zodiv::PResult End(Zodiv::PRendering::PRenderer* renderer) override;
    // Null for a missing target or one over another kind of texture.
    Zodiv::PRendering::PTexture2D* GetTexture(int32_t index) const override;
    Zodiv::PRendering::PTexture2D* GetCurrentTexture() const override { return GetTexture(m_current); }
    Zodiv::PRendering::PTexture2D* GetDepthTexture() const override { return GetTexture(DEPTH); }
    bool IsValid() const override;

    Zodiv::PRendering::PRenderTarget* m_targets[TARGET_COUNT] = {nullptr, nullptr, nullptr};
    int32_t m_current = 0;  // the colour target drawn into; the render phase sets it
};

class CSurfaceRendererBase : public Zodiv::PMemoryBase {
public:
    CSurfaceRendererBase() = default;
    virtual ~CSurfaceRendererBase() = default;
    CSurfaceRendererBase(const CSurfaceRendererBase&) = delete;
    CSurfaceRendererBase& operator=(const CSurfaceRendererBase&) = delete;

    // Lets the surface release its targets, forgets it, and takes the copy
    // quad down.
    virtual void Release();

    // The quad over the surface's first texture (colour target 0) in shader
    // 0, covering the screen upside down, as a target's picture is stored.
    void CreateCopyQuad();
    // The surface's picture onto the bound target, copied without blending,
    // in a scene that clears colour and depth first; nothing for an invalid
    // surface or before the copy quad exists.
    Zodiv::PResult DrawToScreen(Zodiv::PRendering::PRenderer* renderer);

    // Forwarded to the surface once it and the copy quad exist; until then
    // only the scene begins and ends.
    Zodiv::PResult Begin(Zodiv::PRendering::PRenderer* renderer, uint32_t clearFlags);
    Zodiv::PResult End(Zodiv::PRendering::PRenderer* renderer);

    // Null without a surface.
    Zodiv::PCluster* GetCluster() const { return m_surface ? m_surface->GetCluster() : nullptr; }
    Zodiv::PRendering::PTexture2D* GetTexture(int32_t index) const {
        return m_surface ? m_surface->GetTexture(index) : nullptr;
    }
    Zodiv::PRendering::PTexture2D* GetCurrentTexture() const {
        return m_surface ? m_surface->GetCurrentTexture() : nullptr;
    }
    Zodiv::PRendering::PTexture2D* GetDepthTexture() const {
        return m_surface ? m_surface->GetDepthTexture() : nullptr;
    }
    CSurfaceBase* GetSurface() const { return m_surface; }

protected:
    CSurfaceBase* m_surface = nullptr;
    C2DObject* m_copyQuad = nullptr;
    C2DObject m_quad;
};

class CDoubleSurfaceRenderer : public CSurfaceRendererBase {
public:
    // A surface without targets.
    CDoubleSurfaceRenderer() { m_surface = &m_doubleSurface; }
    CDoubleSurfaceRenderer(uint32_t width, uint32_t height) : m_doubleSurface(width, height) {
        m_surface = &m_doubleSurface;
    }

    CDoubleSurface& GetDoubleSurface() { return m_doubleSurface; }

private:
    CDoubleSurface m_doubleSurface;
};

// The 2D texture a target draws into; null for none or a target over another
// kind of texture.
Zodiv::PRendering::PTexture2D* PlainTexture(const Zodiv::PRendering::PRenderTarget* target);

// The source target's texture drawn over the destination (as colour target
// 0, no depth) by the white fill, which fills only when there is no texture:
// a source that is not a plain texture target. Nothing when either is null.
void DrawIntoTarget(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PRenderTarget* source,
                    Zodiv::PRendering::PRenderTarget* destination);

}  // namespace vor::zodiv
