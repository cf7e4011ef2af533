#include "CPostProcessCtrl.h"

#include "CDoubleSurface.h"

namespace {

int32_t s_screenSizeIndex = 0;
bool s_screenEffectsInitialized = false;

}  // namespace

void SetScreenSizeIndex(int32_t index) { s_screenSizeIndex = index; }
int32_t GetScreenSizeIndex() { return s_screenSizeIndex; }
bool AreScreenEffectsInitialized() { return s_screenEffectsInitialized; }

void CPostProcessCtrl::Render(Zodiv::PRendering::PRenderer* renderer, vor::zodiv::CSurfaceRendererBase* surface) {
    if (!s_screenEffectsInitialized) surface->DrawToScreen(renderer);
}
