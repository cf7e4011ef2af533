#pragma once
// The game's post-processing: once per frame, after the scene, the world
// effects and the transparent pass are in the current surface, its picture
// goes to the back buffer. Until the screen effects are initialised the
// surface renderer presents it itself.
#include <cstdint>

namespace Zodiv::PRendering {
class PRenderer;
}
namespace vor::zodiv {
class CSurfaceRendererBase;
}

// The window-size index whose targets the passes use, stored at scene start
// and on every resize.
void SetScreenSizeIndex(int32_t index);
int32_t GetScreenSizeIndex();
// Set while the screen-effect module is up.
bool AreScreenEffectsInitialized();

// Two render-surface values the application hands over for the effect kit;
// the kit keeps the address of the first, so it always sees the latest.
void SetEffectKitSurface(void* first, void* second);
void* const* GetEffectKitSurfaceFirst();
void* GetEffectKitSurfaceSecond();

class CPostProcessCtrl {
public:
    static void Render(Zodiv::PRendering::PRenderer* renderer, vor::zodiv::CSurfaceRendererBase* surface);
};
