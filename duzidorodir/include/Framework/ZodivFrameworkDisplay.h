#pragma once
// The sizes the game can run in and the three screen modes: 0 a framed
// window of the chosen window size, 1 full screen, 2 a borderless window over
// the whole desktop. Applying a size changes the application's display size
// and asks for a resize; the swap chain and viewports follow at the next frame.
#include <cstdint>

namespace Zodiv::PFramework {

constexpr int32_t SCREEN_MODE_WINDOW = 0;
constexpr int32_t SCREEN_MODE_FULL_SCREEN = 1;
constexpr int32_t SCREEN_MODE_BORDERLESS = 2;

constexpr int32_t DISPLAY_SIZE_COUNT = 16;
constexpr int32_t WINDOW_SIZE_COUNT = 9;

// (width, height) rows. The 16:9 table starts with the default size and then
// grows in both dimensions; the window-size table is indexed by the settings.
extern const int32_t g_displaySizes[DISPLAY_SIZE_COUNT][2];
extern const int32_t g_windowSizes[WINDOW_SIZE_COUNT][2];

// What the screen-mode code last did, and what the window styles follow.
struct PDisplayState {
    int32_t m_lastMode = 0;  // last applied (mode, width, height)
    int32_t m_lastWidth = 0;
    int32_t m_lastHeight = 0;
    int32_t m_borderless = 0;   // 0 framed window, 1 borderless
    int32_t m_windowStyle = 0;  // the style last used
};
PDisplayState& GetDisplayState();

// The desktop-fit size and the full-screen size, once at start.
void ChooseDisplaySizes();
// The last 16:9 row within the bounds; outputs untouched when none fits.
void FitDisplaySize(int32_t maxWidth, int32_t maxHeight, int32_t* width, int32_t* height);
// An index above 8 leaves the outputs alone.
void GetWindowSizeForIndex(int32_t index, int32_t* width, int32_t* height);
// 8 in full screen and borderless, else the stored index.
int32_t GetEffectiveWindowSizeIndex();
// The window size of a screen mode; 0 x 0 for an unknown mode or index.
void GetScreenModeSize(int32_t mode, int32_t* width, int32_t* height);

// The size for the stored screen mode, applied.
void ApplyScreenModeSize();
// Marks the window for resizing to the window size of screen mode 2.
void RequestWindowModeSize();
// Nothing happens when (mode, width, height) equals the last applied triple.
// Mode 2 uses the desktop-fit size whatever size is given.
void SetScreenModeSize(int32_t mode, int32_t width, int32_t height);
void SetWindowedSize(int32_t width, int32_t height);
void SetBorderlessDesktopSize();
// Apply the screen-mode size once the swap chain reports this state.
void RequestFullScreenState(bool fullScreen);

}  // namespace Zodiv::PFramework
