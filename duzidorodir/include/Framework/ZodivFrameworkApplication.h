#pragma once
// The engine's application object: one global instance for the whole run,
// subclassed by the game, which overrides the virtual phases.
//
// So far this holds what the window and the display modes use: the display
// settings, the resize and full-screen wishes, the close path's terminate
// with its two exit phases, and the focus time factor. The remaining phases,
// the frame, the clock, the renderer, world, viewports and input mapper join
// it with the main loop; the class then also becomes a reflected PBase.
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivResult.h"
#include "win32/Win32WindowTypes.h"

namespace Zodiv::PFramework {

// The frame time of the game's update is multiplied by this: 1.0 on an
// ordinary frame, 0 on the frame the window regains the foreground.
extern float FocusTimeFactor;

// The display the application runs in; the command line and the screen-mode
// code write it, the swap chain follows it at the next resize.
struct PDisplaySettings {
    int32_t m_width = 1024;
    int32_t m_height = 576;
    int32_t m_colorBits = 24;
    int32_t m_alphaBits = 8;
    int32_t m_depthBits = 24;
    int32_t m_stencilBits = 8;
    int32_t m_msaaSamples = 4;
    bool m_vsync = true;
    uint8_t m_resolutionId = 2;
    uint8_t m_reserved = 0;
    platform::win32::HWND m_window = nullptr;  // a window to render into; null: create one
};

class PApplication : public PMemoryBase {
public:
    // Becomes the global application; clears the settings block.
    PApplication();
    virtual ~PApplication();
    PApplication(const PApplication&) = delete;
    PApplication& operator=(const PApplication&) = delete;

    static PApplication* GetApplication();

    // The swap chain follows the wish in the message loop.
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreen; }

    // Tears the application down from the window's close path: the exit
    // phases, each failure printed and returned.
    PResult terminate();

    virtual PResult exitScene() { return PE_NOERR; }
    virtual PResult exitApplication() { return PE_NOERR; }

    bool m_resizePending = false;
    bool m_fullScreen = false;
    PDisplaySettings m_display;
};

}  // namespace Zodiv::PFramework
