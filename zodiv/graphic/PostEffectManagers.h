#pragma once
// The engine's depth of field, motion blur and FXAA as the game uses them:
// each wrapped by a manager that owns one engine effect, makes its work
// targets at 1920 x 1080 in the shadow set-up's cluster, binds it to an
// effect variant of the shader set (19, 20 and 15) and renders it with the
// game's inputs. One of each at a time; the shadow set-up creates them with
// its cluster and releases them before the cluster goes.
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCamera;
}
namespace Zodiv::PRendering {
class PRenderer;
class PRenderTarget;
class PTexture2D;
}  // namespace Zodiv::PRendering
namespace Zodiv::PPostProcessing {
class PDepthOfField;
class PFXAA;
class PMotionBlur;
}  // namespace Zodiv::PPostProcessing

namespace vor::zodiv {

class CSurfaceRendererBase;

class CDofManager : public Zodiv::PMemoryBase {
public:
    // Focus plane 0, range 0, blur range 35000.
    CDofManager();
    ~CDofManager();
    CDofManager(const CDofManager&) = delete;
    CDofManager& operator=(const CDofManager&) = delete;

    void SetFocusPlaneDistance(float distance);
    void SetFocusRange(float range);
    void SetFocusBlurRange(float range);
    Zodiv::PResult Render(Zodiv::PRendering::PRenderer* renderer, Zodiv::PCamera* camera,
                          Zodiv::PRendering::PTexture2D* source, Zodiv::PRendering::PTexture2D* depth,
                          Zodiv::PRendering::PRenderTarget* destination);
    // The engine object; null when it could not be made.
    Zodiv::PPostProcessing::PDepthOfField* GetEffect() const;
};

class CMotBlurManager : public Zodiv::PMemoryBase {
public:
    // Velocity scale 4.
    CMotBlurManager();
    ~CMotBlurManager();
    CMotBlurManager(const CMotBlurManager&) = delete;
    CMotBlurManager& operator=(const CMotBlurManager&) = delete;

    // The source copied aside, the velocities from the depth, then the blur
    // into the destination.
    void Render(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PRenderTarget* destination,
                Zodiv::PCamera* camera, Zodiv::PRendering::PTexture2D* source, Zodiv::PRendering::PTexture2D* depth);
    Zodiv::PPostProcessing::PMotionBlur* GetEffect() const;
    Zodiv::PRendering::PRenderTarget* GetSourceCopy() const;
};

class CFxaaManager : public Zodiv::PMemoryBase {
public:
    CFxaaManager();
    ~CFxaaManager();
    CFxaaManager(const CFxaaManager&) = delete;
    CFxaaManager& operator=(const CFxaaManager&) = delete;

    // One luma and smoothing pass from the source into the destination.
    void Render(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PRenderTarget* destination,
                Zodiv::PRendering::PTexture2D* source);
    Zodiv::PPostProcessing::PFXAA* GetEffect() const;
};

// FXAA, depth of field and motion blur, in that order, unless they exist.
void CreatePostEffects();
// All three that exist destroyed.
void ReleasePostEffects();
CDofManager* GetDofManager();
CMotBlurManager* GetMotBlurManager();
CFxaaManager* GetFxaaManager();

// After the scene: from colour target `buffer` of the surface into its target
// 0, through the depth of field on screen-filter bit 0x8 (with the stage's
// focus), else copied. Nothing before the screen effects start.
void RenderDepthOfFieldStage(Zodiv::PRendering::PRenderer* renderer, CSurfaceRendererBase* surface, int32_t buffer);
// The chain's last step on full target B: motion blur on bit 0x200, FXAA
// twice on bit 0x100, each when its manager exists.
void RenderMotionBlurAndFxaa(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* depth);

}  // namespace vor::zodiv
