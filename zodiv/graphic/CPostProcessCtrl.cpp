#include "CPostProcessCtrl.h"

#include "CDoubleSurface.h"

namespace {

int32_t s_screenSizeIndex = 0;
bool s_screenEffectsInitialized = false;
void* s_effectKitSurface[2] = {nullptr, nullptr};

}  // namespace

void SetScreenSizeIndex(int32_t index) { s_screenSizeIndex = index; }
int32_t GetScreenSizeIndex() { return s_screenSizeIndex; }
bool AreScreenEffectsInitialized() { return s_screenEffectsInitialized; }

void SetEffectKitSurface(void* first, void* second) {
    s_effectKitSurface[0] = first;
    s_effectKitSurface[1] = second;
}
void* const* GetEffectKitSurfaceFirst() { return &s_effectKitSurface[0]; }
void* GetEffectKitSurfaceSecond() { return s_effectKitSurface[1]; }

void CPostProcessCtrl::Render(Zodiv::PRendering::PRenderer* renderer, vor::zodiv::CSurfaceRendererBase* surface) {
    if (!s_screenEffectsInitialized) surface->DrawToScreen(renderer);
}
