#pragma once
// The engine's application object: one global instance for the whole run,
// subclassed by the game, which overrides the virtual phases. It owns the
// application clock, the renderer, the world, the sub-viewports and the
// debug-line list; the entry point initialises it, the message loop runs its
// frames and the window's close path terminates it.
#include <cstdint>

#include "Framework/ZodivFrameworkInputMapper.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivWorld.h"
#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivReflectBase.h"
#include "ZodivResult.h"
#include "ZodivReflect.h"
#include "ZodivString.h"
#include "win32/Win32WindowTypes.h"

namespace Vectormath {
namespace Scalar::Aos {
class Vector4;
}
namespace Aos = Scalar::Aos;
}  // namespace Vectormath

namespace Zodiv {
class PCameraProjection;
}
namespace Zodiv::PSerialization {
class PStreamWriterFile;
}
namespace Zodiv::PRendering {
class PLight;
}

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

class PApplication;
class PApplicationScriptProxy;

// The scene's lights as the game keeps them: the ambient colour the stage
// lighting writes and the active lights. It is the application's scene-wide
// settings, the owner context its renderers carry, so what the game writes
// here is what the scene's effects light with.
using PApplicationLightBlock = PRendering::PSceneWideSettings;

// A sub-rectangle of the window that renders on its own; y counts from the
// bottom edge. An aspect of exactly 1.0 leaves the rectangle free.
class PApplicationViewport : public PBase, public PMemoryBase {
    ZODIV_CLASS(PApplicationViewport);

public:
    explicit PApplicationViewport(PApplication* application);
    virtual ~PApplicationViewport();
    virtual PResult initialize() { return PE_NOERR; }
    virtual PResult exit() { return PE_NOERR; }
    // Sets the renderer's viewport to this rectangle; 21 without an application.
    virtual PResult render();
    virtual PResult rectangleChanged() { return PE_NOERR; }

    // With an aspect other than 1.0 the rectangle is fitted inside, centred.
    PResult setRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

    // Script methods.
    float getAspect() const { return m_aspect; }
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getX() const { return m_x; }
    uint32_t getY() const { return m_y; }

    PApplication* m_application;
    PRendering::PRenderer* m_renderer;
    float m_aspect = 1.0f;
    uint32_t m_x = 0;
    uint32_t m_y = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

// Debug lines collected during a frame; cleared each frame unless told not to.
class PDebugUtils : public PBase {
    ZODIV_CLASS(PDebugUtils);

public:
    struct PLine {
        float m_start[4];  // x, y, z, 1
        float m_end[4];
        float m_startColour[4];
        float m_endColour[4];
    };
    static_assert(sizeof(PLine) == 64);

    void addLine(const float start[3], const float end[3], const float startColour[4], const float endColour[4]);
    void clearLines() { m_lines.resize(0); }
    // Script methods: points are stored with w = 1.
    void drawLine(const Vectormath::Aos::Vector4& start, const Vectormath::Aos::Vector4& end,
                  const Vectormath::Aos::Vector4& startColour, const Vectormath::Aos::Vector4& endColour);
    void clear() { clearLines(); }
    uint32_t getLineCount() const { return m_lines.getCount(); }
    const PLine& getLine(uint32_t index) const { return m_lines[index]; }

    PRendering::PRenderer* m_renderer = nullptr;
    PArray<PLine> m_lines;
    bool m_autoClear = true;
};

// The frame callback: PApplication::frame, or a script-driven one.
using PFrameCallback = PResult (*)(PApplication* application);

class PApplication : public PBase, public PMemoryBase {
    ZODIV_CLASS(PApplication);

public:
    // Becomes the global application; clears the settings block.
    PApplication();
    virtual ~PApplication();  // slot 0
    PApplication(const PApplication&) = delete;
    PApplication& operator=(const PApplication&) = delete;

    static PApplication* GetApplication();

    // The phases, slots 1 to 14.
    virtual PResult startUp();
    virtual PResult initApplication(char** argv, int argc);
    virtual PResult initScene() { return PE_NOERR; }
    virtual PResult animate() { return PE_NOERR; }
    virtual PResult exitScene() { return PE_NOERR; }
    virtual PResult exitApplication() { return PE_NOERR; }
    virtual PResult update() { return PE_NOERR; }
    virtual PResult render() { return PE_NOERR; }
    virtual PResult resize();
    virtual PResult idle() { return PE_NOERR; }
    virtual PResult focusLost() { return PE_NOERR; }
    virtual PResult focusRegained() { return PE_NOERR; }
    virtual void setCamera(PCameraProjection& camera);
    virtual PResult reserved() { return PE_NOERR; }

    // Brings up render interface, world, render thread, the game's phases and
    // the renderer's storage; the first failure is returned.
    PResult initialize(char** argv, int argc);
    // Tears the application down from the window's close path or after a
    // failed initialisation.
    PResult terminate();

    // The default frame callback.
    PResult frame();
    static PResult DefaultFrameCallback(PApplication* application) { return application->frame(); }
    void updateTime();

    // The swap chain follows the wish in the message loop.
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreen; }
    void setName(const char* name);
    const char* getName() const { return m_name.text(); }

    PRendering::PRenderWindowDescription* getWindowDescription() { return &m_windowDescription; }
    uint32_t getViewportCount() const { return m_viewports.getCount(); }
    // Takes ownership; terminate deletes it after its exit slot.
    PResult addViewport(PApplicationViewport* viewport);

    // Script methods.
    static PApplication* GetApplicationForScript() { return GetApplication(); }
    int32_t getWidth() const { return m_display.m_width; }
    int32_t getHeight() const { return m_display.m_height; }
    double getTotalElapsedTime() const { return m_totalTime; }
    double getElapsedTime() const { return m_elapsedTime; }
    uint32_t getFrameCount() const { return m_frameCount; }
    const PWorld* getWorld() const { return &m_world; }
    // The named action of the mapper's input map; 0 without a map or such an action.
    float getInput(const char* name) const;
    PInputMapper& getInputMapper() { return *m_inputMapper; }
    PApplicationViewport* getViewport(uint32_t index) { return index < m_viewports.getCount() ? m_viewports[index] : nullptr; }
    PDebugUtils* getDebugUtils() { return &m_debugUtils; }

    bool m_resizePending = false;
    bool m_fullScreen = false;
    double m_totalTime = 0.0;
    double m_elapsedTime = 0.0;
    double m_clockBase = 0.0;
    PApplicationScriptProxy* m_script = nullptr;  // test script or input playback
    float m_frameRate = 0.0f;
    uint32_t m_frameCount = 0;
    bool m_frameRateValid = false;
    bool m_quitting = false;
    // The process exit code after the run: 0, or what the game set when its
    // run failed (a broken boot), so that a failed run is not taken for a good one.
    int32_t m_exitCode = 0;
    float m_fixedTimeStep = 0.0f;
    float m_totalTimeFloat = 0.0f;
    PRendering::PRenderer m_renderer;
    PRendering::PRenderWindowDescription m_windowDescription;
    PFrameCallback m_frameCallback = &DefaultFrameCallback;
    PDisplaySettings m_display;
    PSerialization::PStreamWriterFile* m_inputLog = nullptr;
    int32_t m_bufferSizes[4] = {0, 0, 0, 0};
    int32_t m_workBufferSizes[2] = {1048576, 262144};
    PArray<PApplicationViewport*> m_viewports;
    PWorld m_world;
    PApplicationLightBlock m_lightBlock;
    void* m_commandStorage = nullptr;
    void* m_ringStorage = nullptr;  // the preprocess ring's memory, 16-aligned
    PInputMapper* m_inputMapper = &m_inputMapperStorage;
    PInputMapper m_inputMapperStorage;
    PString m_name;
    PDebugUtils m_debugUtils;
};

// The longest fixed time step a frame may be given, in seconds.
inline constexpr float MAX_FIXED_TIME_STEP = 1.0f;
// The fixed time step a text asks for ("timestep=" and a test script's
// "Timestep"): 0 (real time) for a text that is no finite positive number,
// at most MAX_FIXED_TIME_STEP.
float FixedTimeStepFromText(const char* text);

// The message loop and its frame limiter (main thread only).
void InitializeFrameTimer();
void LimitFrameRate();
// The overshoot carried to the next frame, in microseconds.
int32_t GetFrameLimiterCarry();
// Runs until WM_QUIT has been retrieved.
void RunMessageLoop();

}  // namespace Zodiv::PFramework
