#pragma once
// The game's post-processing: once per frame, after the scene, the world
// effects and the transparent pass are in the current surface, its picture
// goes to the back buffer through full-screen passes, each a quad drawn with
// one of seventeen pass materials into render targets made at start-up for
// all nine window sizes. Until the screen effects are initialised the
// surface renderer presents it itself.
//
// The screen-effect module's start-up and teardown live here too, since
// their order is that of the chain's resources.
#include <cstdint>
#include <type_traits>

#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PRenderer;
class PRenderTarget;
class PTexture2D;
}  // namespace Zodiv::PRendering
namespace vor::zodiv {
class CSurfaceRendererBase;
class ShaderMaterial;
}  // namespace vor::zodiv

// Starts the post-process chain and the screen effects: the pass materials
// and quads (s the vertical scale of the output quad), the screen-effect
// objects, the targets, the default screen parameters on both copies, the
// highlight list and the brightness and white quads; field post-processing
// off. Width and height are not used: the targets come from the size table.
void InitScreenEffects(float width, float height, float verticalScale);
// Releases all of it in reverse; nothing to do when it was never started.
void TermScreenEffects();
// Set while the screen-effect module is up.
bool AreScreenEffectsInitialized();

// The window-size index whose targets the passes use, stored at scene start
// and on every resize.
void SetScreenSizeIndex(int32_t index);
int32_t GetScreenSizeIndex();

// Two render-surface values the application hands over for the effect kit;
// the kit keeps the address of the first, so it always sees the latest.
void SetEffectKitSurface(void* first, void* second);
void* const* GetEffectKitSurfaceFirst();
void* GetEffectKitSurfaceSecond();

// The screen-filter word: bit 0x1 tone mapping, 0x2 bloom, 0x8 depth of
// field, 0x100 FXAA, 0x200 motion blur; other bits are kept unread.
constexpr uint32_t DEFAULT_SCREEN_FILTERS = 0x763;
// The words the menus and the script host's "realtime" effect override with.
constexpr uint32_t MENU_SCREEN_FILTERS = 0x16B;
constexpr uint32_t REALTIME_SCREEN_FILTERS = 0x36B;
uint32_t GetScreenFilterFlags();
// Saves the current word (unless one is saved already) and makes `flags` current.
void OverrideScreenFilters(uint32_t flags);
// Makes the saved word current again; nothing when none is saved.
void ApplyScreenFilterRequest();

// Slot 0 holds the frame's resolved picture, for the refraction and trail
// materials; slot 1 stays empty.
Zodiv::PRendering::PTexture2D* GetScreenTexture(int32_t slot);

class CPostProcessCtrl {
public:
    static constexpr int32_t PASS_COUNT = 17;
    // Pass p draws with the first material of shader cluster p + this.
    static constexpr int32_t FIRST_PASS_SHADER = 4;
    static constexpr int32_t SIZE_COUNT = 9;
    static constexpr int32_t LUMINANCE_COUNT = 3;
    // The pass that copies and outputs.
    static constexpr int32_t COPY_PASS = 3;
    // SetPassTexture's sampler code for none (1 and 2: nearest and linear clamp).
    static constexpr int32_t NO_SAMPLER = 6;

    // Once per frame: the surface's picture through the chain to the back
    // buffer (the plain output while the stage's field post-processing is
    // off), or the surface's own presentation before the start-up.
    static void Render(Zodiv::PRendering::PRenderer* renderer, vor::zodiv::CSurfaceRendererBase* surface);

    // The seventeen pass materials and the two quads, all with pass 0's
    // material; current pass 3. The quads are made once.
    static void CreatePassMaterials(float verticalScale);
    // The quads' cluster destroyed, the materials forgotten, not ready.
    static void ReleasePassMaterials();
    // The target cluster: the three luminance squares (128, 64, 32), then for
    // each window size its quarter, two full and two quarter targets, "RGBA8";
    // a target that cannot be made stays null. The current size index and the
    // screen-filter word start afresh.
    static void CreateTargets();
    // Every target with its cluster.
    static void ReleaseTargets();

    static bool IsReady();
    static int32_t GetCurrentPass();
    static vor::zodiv::ShaderMaterial* GetPassMaterial(int32_t pass);
    // The quads' vertical scale.
    static float GetOutputScale();
    // Targets of window-size index i (null outside 0-8 or when not made):
    // quarter Q, full A and B, quarter C and D; luminance squares 0-2.
    static Zodiv::PRendering::PRenderTarget* GetQuarterTarget(int32_t i);
    static Zodiv::PRendering::PRenderTarget* GetFullTargetA(int32_t i);
    static Zodiv::PRendering::PRenderTarget* GetFullTargetB(int32_t i);
    static Zodiv::PRendering::PRenderTarget* GetBlurTargetC(int32_t i);
    static Zodiv::PRendering::PRenderTarget* GetBlurTargetD(int32_t i);
    static Zodiv::PRendering::PRenderTarget* GetLuminanceTarget(int32_t i);
    static Zodiv::PCluster* GetTargetCluster();
    // The rate at which the tone pass adapts to the luminance; 1.0 after the
    // targets are made.
    static float GetLuminanceAdaptationRate();
    // The next eleven tone frames take the measured luminance as it is.
    static void RestartLuminanceAdaptation();
    static float GetAdaptedLuminance();
    static int32_t GetLuminanceAdaptationCounter();

    // The pass toolkit; all do nothing while not ready.
    static void SelectPass(int32_t pass);
    // At most `size` bytes of the value; the variable form takes its own size.
    static Zodiv::PResult SetPassParameter(const char* name, const void* value, uint32_t size);
    template <class T>
    static Zodiv::PResult SetPassParameter(const char* name, const T& value) {
        static_assert(!std::is_pointer_v<T>, "pass the variable, not its address");
        return SetPassParameter(name, &value, uint32_t(sizeof(T)));
    }
    static Zodiv::PResult SetPassTexture(const char* name, Zodiv::PRendering::PTexture2D* texture, int32_t sampler);
    // A scene with the clear flags around the full quad / the output quad
    // (which first takes the full quad's material).
    static void DrawFullQuad(Zodiv::PRendering::PRenderer* renderer, uint32_t clearFlags);
    static void DrawOutputQuad(Zodiv::PRendering::PRenderer* renderer, uint32_t clearFlags);
    // The output quad with the full quad's material inside a scene the
    // caller has begun.
    static void DrawOutputQuadInScene(Zodiv::PRendering::PRenderer* renderer);
    // Depth test and culling off; unless the target is null, the full quad
    // into it after the set-up function has chosen the pass and its inputs.
    using PassSetup = void (*)(Zodiv::PRendering::PTexture2D* source, Zodiv::PRendering::PRenderTarget* target,
                               void* user);
    static void RenderToTarget(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* source,
                               Zodiv::PRendering::PRenderTarget* target, PassSetup setup, void* user);
    // The picture straight to the back buffer with the copy pass.
    static void OutputPlain(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture);

    // The stage's chain: RunChain and OutputChain. Nothing while not ready.
    static void RenderFieldChain(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture,
                                 Zodiv::PRendering::PTexture2D* depth);
    // Tone mapping (or a copy) into A, bloom (or a copy) into B, motion blur
    // and FXAA on B, as the screen-filter word says; nothing without the
    // current size's quarter target.
    static void RunChain(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture,
                         Zodiv::PRendering::PTexture2D* depth);
    // B to the back buffer through the output quad.
    static void OutputChain(Zodiv::PRendering::PRenderer* renderer);
    // The luminance measured down to the 32 x 32 square and read back, the
    // adaptation stepped, then the tone pass from the picture into A.
    static void RenderTone(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture);
    // The quarter picture blurred (5 x 5, then across and down by the
    // stage's bloom kernel) and added to A through the filter, into B.
    static void RenderBloom(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* toned,
                            Zodiv::PRendering::PTexture2D* quarter, Zodiv::PRendering::PRenderTarget* target);
    // The luminance the last read-back measured (0-1).
    static float GetMeasuredLuminance();
};

// a + (b - a) x sin(sin(adapted x 1.57) x 1.57).
float GetAdaptedLuminanceBlend(float a, float b);
// Fifteen taps of the one-dimensional Gaussian along the angle (entry 15
// untouched), and thirteen of the 5 x 5 diamond (entries 13-15 untouched).
void BuildBloomKernel(float width, float height, float angle, float offsets[16][4], float weights[16][4],
                      float deviation, float multiplier);
void BuildGaussKernel5x5(float width, float height, float offsets[16][4], float weights[16][4], float deviation,
                         float multiplier);
