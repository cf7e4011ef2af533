/*
 * Runs an application from start-up to shut-down: initialize brings up the render interface,
 * world, render thread, input and scene, frame produces one picture per call, and terminate takes
 * everything down. A frame moves the time on, updates, animates, applies a pending resize, draws
 * the viewports and the application's own picture, and submits the recorded commands to the render
 * thread. Shared memory for commands and jobs belongs to the application, so terminate waits for
 * its users before freeing it. Where a step of a frame fails, the frame stops there and returns
 * the error.
 */
#include "Framework/ZodivFrameworkApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Framework/ZodivFrameworkApplicationScript.h"
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivClassDescriptor.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivPrint.h"
#include "ZodivThreadPool.h"
#include "ZodivTimer.h"
#include "win32/Win32Window.h"

namespace Zodiv::PFramework {

float FocusTimeFactor = 1.0f;

namespace {

// The application constructed last, or null once that one is destroyed.
PApplication* g_application = nullptr;

// Must cover the two sizes below, which initializeRings is given as the parts of this storage:
// 1048576 + 524288 = 1572864.
constexpr uint32_t COMMAND_STORAGE_SIZE = 1572864;
constexpr uint32_t COMMAND_DATA_SIZE = 1048576;
constexpr uint32_t COMMAND_RING_SIZE = 524288;

// Frame-rate average over about two seconds.
float g_rateSeconds = 0.0f;
int g_rateFrames = 0;

}  // namespace

// ---- viewports ----

PApplicationViewport::PApplicationViewport(PApplication* application)
    : m_application(application), m_renderer(application ? &application->m_renderer : nullptr) {
    // A new viewport covers the whole display. Without an application it keeps its default size,
    // and render refuses to run.
    if (application) {
        m_width = static_cast<uint32_t>(application->m_display.m_width);
        m_height = static_cast<uint32_t>(application->m_display.m_height);
    }
}

PApplicationViewport::~PApplicationViewport() = default;

PResult PApplicationViewport::render() {
    if (m_application == nullptr) return PE_NOT_INITIALIZED;
    const auto appHeight = static_cast<int32_t>(m_application->m_display.m_height);
    // m_y counts down from the top edge, while the renderer is given the distance from the bottom.
    // On a display 720 high, a viewport at y = 100 with height 200 starts at 720 - 300 = 420.
    return m_renderer->setViewport(static_cast<int32_t>(m_x), appHeight - static_cast<int32_t>(m_y + m_height),
                                   static_cast<int32_t>(m_width), static_cast<int32_t>(m_height));
}

PResult PApplicationViewport::setRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // An aspect of exactly 1 stands for no constraint: the rectangle is taken as given and is not
    // made square.
    if (m_aspect == 1.0f) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    } else {
        // Both fits are worked out, though one is used. For 800 x 600 at (0, 0) and an aspect of
        // 2, fitHeight is 400 and top is 100, so the viewport becomes 800 x 400 with equal bars
        // above and below.
        const auto fitHeight = static_cast<uint32_t>(static_cast<float>(width) / m_aspect);
        const uint32_t top = y + static_cast<uint32_t>(static_cast<float>(height - fitHeight) * 0.5f);
        const auto fitWidth = static_cast<uint32_t>(static_cast<float>(height) * m_aspect);
        const uint32_t left = x + static_cast<uint32_t>(static_cast<float>(width - fitWidth) * 0.5f);
        if (top != 0 && fitHeight < height) {
            m_x = x;
            m_y = top;
            m_width = width;
            m_height = fitHeight;
        } else {
            // The full height is kept and the width shrinks. For 1000 x 400 and an aspect of 2,
            // fitHeight would be 500, more than there is, so the width becomes 800 and the left
            // edge moves in by 100.
            m_x = left;
            m_y = y;
            m_width = fitWidth;
            m_height = height;
        }
    }
    return rectangleChanged();
}

// ---- debug lines ----

void PDebugUtils::addLine(const float start[3], const float end[3], const float startColour[4],
                          const float endColour[4]) {
    // The fourth component of 1 makes the ends points in homogeneous coordinates, so that a
    // matrix's translation applies to them.
    PLine line = {{start[0], start[1], start[2], 1.0f},
                  {end[0], end[1], end[2], 1.0f},
                  {startColour[0], startColour[1], startColour[2], startColour[3]},
                  {endColour[0], endColour[1], endColour[2], endColour[3]}};
    m_lines.append(line);
}

// ---- the application ----

// The renderer carries the light block as its scene-wide settings (only its
// address is taken here, before the block is built).
PApplication::PApplication() : m_renderer(&m_lightBlock), m_name("ZodivFrameworkApplication") {
    g_application = this;
    // This points into the application itself, so the object has to stay at its address.
    m_debugUtils.m_renderer = &m_renderer;
    ClearSystemData();
}

PApplication::~PApplication() {
    // After terminate the script pointer is null and the viewport list is empty, so this frees
    // just what an application that never got that far still owns.
    delete m_script;
    delete m_inputLog;
    for (PApplicationViewport* viewport : m_viewports) delete viewport;
    m_viewports.resize(0);
    // An older application that is destroyed late must not clear the pointer to a newer one.
    if (g_application == this) g_application = nullptr;
}

PApplication* PApplication::GetApplication() {
    return g_application;
}

PResult PApplication::startUp() {
    // Scripts may reach these before the window exists.
    PClassDescriptor* const classes[] = {GetTypeDescriptor<PApplication>(), GetTypeDescriptor<PApplicationViewport>(),
                                         GetTypeDescriptor<PInputMapper>(), GetTypeDescriptor<PDebugUtils>()};
    for (PClassDescriptor* descriptor : classes) {
        // The check lets startUp run again, or after another caller has registered a class,
        // without registering the members twice.
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
    return PE_NOERR;
}

PResult PApplication::initApplication(char**, int) {
    return PE_NOERR;
}

void PApplication::setCamera(PCameraProjection&) {}

void PApplication::setName(const char* name) {
    m_name.assign(name);
}

PResult PApplication::addViewport(PApplicationViewport* viewport) {
    if (viewport == nullptr) return PE_NULL_POINTER;
    // The list takes ownership: terminate and the destructor delete its viewports, so each must
    // come from new and be added once.
    return m_viewports.append(viewport);
}

void PApplication::setFullScreen(bool fullScreen) {
    if (fullScreen != m_fullScreen) {
        PRenderContextLock lock;
        PRendering::PRenderInterface::GetInstance().bringWindowToForeground();
    }
    m_fullScreen = fullScreen;
}

PResult PApplication::initialize(char** argv, int argc) {
    m_quitting = false;
    m_frameCount = 0;
    m_totalTime = 0.0;
    m_resizePending = true;
    // Makes the application's clock start near 0 here; updateTime subtracts this base from the
    // time since the engine's start.
    m_clockBase = PTimer::GetSystemTime() - PTimer::GetStartTime();
    m_frameCallback = &DefaultFrameCallback;
    // The fixed time step option was copied in by the entry point.
    const PCommandLineOptions& options = GetCommandLineOptions();
    SetUpApplicationScript(this, options.m_scriptPath, options.m_logPath, options.m_inputPath);

    {
        PRenderContextLock lock;
        PRendering::PRenderInterface& renderInterface = PRendering::PRenderInterface::GetInstance();
        PResult result;
        // One non-zero entry is enough to choose the explicit buffer sizes; the work buffer sizes
        // are then not used.
        if (m_bufferSizes[0] != 0 || m_bufferSizes[1] != 0 || m_bufferSizes[2] != 0 || m_bufferSizes[3] != 0) {
            renderInterface.setBufferSizes(static_cast<uint32_t>(m_bufferSizes[0]), static_cast<uint32_t>(m_bufferSizes[1]),
                                           static_cast<uint32_t>(m_bufferSizes[2]), static_cast<uint32_t>(m_bufferSizes[3]));
            result = renderInterface.initializeFromWindow(&m_windowDescription);
        } else {
            result = renderInterface.setWorkBufferSizes(&m_windowDescription, static_cast<uint32_t>(m_workBufferSizes[0]),
                                                        static_cast<uint32_t>(m_workBufferSizes[1]));
        }
        if (result != PE_NOERR) {
            PrintTTY(PTTY_MESSAGE, "Error initializing Zodiv Render Interface with error: \"%s\"\n", GetResultText(result));
            return result;
        }
    }
    // A stored full-screen mode puts the new swap chain into full screen.
    if (GetScreenMode() == 1) setFullScreen(true);

    if (PResult result = m_world.initialize(); result != PE_NOERR) return result;
    if (PResult result = PRendering::PRenderThread::GetInstance().initialize(); result != PE_NOERR) {
        PrintTTY(PTTY_MESSAGE, "Error initializing Zodiv Render Thread with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    if (PResult result = InitializeInput(); result != PE_NOERR) return result;
    if (PResult result = initApplication(argv, argc); result != PE_NOERR) {
        PrintTTY(PTTY_MESSAGE, "App failed during initApplication with error: \"%s\"\n", GetLastErrorText());
        return result;
    }

    // The renderer records into this block, so it has to live until the renderer has been
    // terminated.
    m_commandStorage = AllocateAlignedMemory(COMMAND_STORAGE_SIZE, 16);
    if (m_commandStorage == nullptr) return PE_OUT_OF_MEMORY;
    if (PResult result = m_renderer.initializeRings(m_commandStorage, COMMAND_DATA_SIZE, COMMAND_RING_SIZE);
        result != PE_NOERR) {
        return result;
    }
    // Without it the world-matrix jobs would run on the calling thread.
    m_ringStorage = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
    if (m_ringStorage) PPreprocessRingBuffer::GetInstance()->setMemory(m_ringStorage, PPreprocessRingBuffer::DEFAULT_SIZE);
    // With one worker or none, no separate job renderers are made. They get the same light block
    // as the main renderer.
    if (PThreadPool::GetInstance()->getWorkerCount() > 1) {
        if (PResult result = PRendering::CreateJobRenderers(PThreadPool::GetInstance()->getWorkerCount(), &m_lightBlock); result != PE_NOERR) {
            return result;
        }
    }
    if (PResult result = initScene(); result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during initScene with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    // The game's time starts at 0 once the scene is up.
    updateTime();
    // If loading the scene took the total to 3.2 seconds, the base grows by 3.2, so the next
    // reading of the clock starts from 0 again. With a fixed time step the base is not read, and
    // resetting the total is what counts.
    m_clockBase += m_totalTime;
    m_totalTime = 0.0;
    m_totalTimeFloat = 0.0f;
    m_inputMapper->initialize();
    return PE_NOERR;
}

PResult PApplication::terminate() {
    // Everything recorded so far is handed over and finished first, because the viewports, the
    // scene and the command memory go away below.
    m_renderer.submit();
    m_renderer.waitForRenderThread();

    for (PApplicationViewport* viewport : m_viewports) {
        viewport->exit();
        delete viewport;
    }
    // Emptying the list keeps the destructor from deleting the same viewports again.
    m_viewports.resize(0);
    CloseInputLog(this);

    PResult result = exitScene();
    if (result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during exitScene with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    result = exitApplication();
    if (result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during exitApplication with error: \"%s\"\n", GetLastErrorText());
        return result;
    }

    if (result = m_world.terminate(); result != PE_NOERR) return result;
    // The render thread ends before the renderer and the command storage, so it cannot read
    // commands from freed memory.
    PRendering::PRenderThread::GetInstance().terminate();
    if (result = m_renderer.terminate(); result != PE_NOERR) return result;

    if (m_ringStorage) {
        PPreprocessRingBuffer::GetInstance()->detachMemory();  // waits for the jobs still in it
        FreeMemory(m_ringStorage);
        m_ringStorage = nullptr;
    }
    if (m_commandStorage) FreeMemory(m_commandStorage);
    m_commandStorage = nullptr;
    PRendering::DestroyJobRenderers();
    m_name.assign("");
    {
        PRenderContextLock lock;
        PRendering::PRenderInterface::GetInstance().terminate();
    }
    delete m_script;
    // Set to null because the destructor deletes the script too.
    m_script = nullptr;
    ClearPlayback();
    InputPlaybackActive = false;
    m_inputMapper->terminate();
    // A failure here is printed but not returned; by now the rest has been shut down.
    if (result = TerminateInput(); result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during PInput::Terminate() with error: \"%s\"\n", GetLastErrorText());
    }
    return PE_NOERR;
}

float FixedTimeStepFromText(const char* text) {
    // Null and text without a number both give 0, which leaves the real clock in use. "0.02" gives
    // a step of 0.02 seconds, "-1" gives 0, and "1e300" is cut to MAX_FIXED_TIME_STEP.
    const double step = text != nullptr ? std::atof(text) : 0.0;
    // No number, infinity or a step past every float would give frames no
    // time can be counted in.
    if (!std::isfinite(step) || !(step > 0.0)) return 0.0f;
    return static_cast<float>(std::min(step, double(MAX_FIXED_TIME_STEP)));
}

void PApplication::updateTime() {
    // With a fixed step, each call adds the same amount however long the frame really took.
    if (m_fixedTimeStep > 0.0f) {
        m_elapsedTime = m_fixedTimeStep;
        m_totalTime += m_fixedTimeStep;
    } else {
        const double t = PTimer::GetSystemTime() - PTimer::GetStartTime() - m_clockBase;
        // The difference must be taken before the total is overwritten. With a time since start of
        // 12.5, a base of 10 and an old total of 2.48, t is 2.5 and the elapsed time 0.02.
        m_elapsedTime = t - m_totalTime;
        m_totalTime = t;
    }
    m_totalTimeFloat = static_cast<float>(m_totalTime);
}

PResult PApplication::frame() {
    updateTime();
    // A quit is reported as an error, after the time has moved on but before the frame does any
    // other work.
    if (m_quitting) return PE_UNKNOWN_ERROR;
    if (m_frameCount == 0) {
        // The time between initialize and the first frame would otherwise reach update as one
        // step.
        m_elapsedTime = 0.0;
        if (PResult result = resize(); result != PE_NOERR) return result;
    }
    ++m_frameCount;
    WriteInputLog(this);
    // Edges are brought up to date before update, which can then see this frame's button changes.
    m_inputMapper->updateButtonEdges();
    if (PResult result = update(); result != PE_NOERR) return result;

    g_rateSeconds += static_cast<float>(m_elapsedTime);
    g_rateFrames += 1;
    // The average is renewed each time more than two seconds have gathered. At 0.03 seconds a
    // frame this happens after 67 frames, 2.01 seconds, and gives about 33.3. The previous value
    // stays in place meanwhile.
    if (g_rateSeconds > 2.0f) {
        m_frameRateValid = true;
        m_frameRate = static_cast<float>(g_rateFrames) / g_rateSeconds;
        g_rateSeconds = 0.0f;
        g_rateFrames = 0;
    }

    if (PResult result = animate(); result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during animate with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    if (m_resizePending) {
        // Commands already recorded were meant for the old back buffer, so they are finished
        // before its size changes.
        m_renderer.submit();
        m_renderer.waitForRenderThread();
        if (PResult result = resize(); result != PE_NOERR) {
            PrintTTY(PTTY_ERROR, "App failed during resize with error: \"%s\"\n", GetLastErrorText());
            return result;
        }
        m_resizePending = false;
    }
    uint32_t full[4];
    m_renderer.getTargetRect(&full[0], &full[1], &full[2], &full[3]);
    for (PApplicationViewport* viewport : m_viewports) {
        if (PResult result = viewport->render(); result != PE_NOERR) {
            PrintTTY(PTTY_ERROR, "App failed during viewport render with error: \"%s\"\n", GetLastErrorText());
            return result;
        }
        // Puts back the full target area, so neither the next viewport nor the application's own
        // render inherits this one's rectangle.
        m_renderer.setViewport(static_cast<int32_t>(full[0]), static_cast<int32_t>(full[1]),
                               static_cast<int32_t>(full[2]), static_cast<int32_t>(full[3]));
    }
    if (PResult result = render(); result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during render with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    // The swap goes to the renderer before the submit, so it belongs to the same frame's commands.
    // If it fails, nothing is submitted here.
    PResult result = m_renderer.swapBuffers();
    if (result == PE_NOERR) result = m_renderer.submit();
    return result;
}

PResult PApplication::resize() {
    uint32_t oldWidth = 0, oldHeight = 0;
    const auto width = static_cast<uint32_t>(m_display.m_width);
    const auto height = static_cast<uint32_t>(m_display.m_height);
    {
        PRenderContextLock lock;
        PRendering::PRenderInterface& renderInterface = PRendering::PRenderInterface::GetInstance();
        // The old size has to be read before the back buffer changes, since the viewports are
        // scaled by new size over old size.
        renderInterface.getBackBufferSize(&oldWidth, &oldHeight, nullptr);
        renderInterface.resizeBackBuffer(width, height);
    }
    m_renderer.setViewport(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (width == oldWidth && height == oldHeight) return PE_NOERR;
    for (PApplicationViewport* viewport : m_viewports) {
        // Rescaled in unsigned arithmetic; an old size of 0 leaves the rectangle.
        if (oldWidth == 0 || oldHeight == 0) continue;
        // Multiplying before dividing keeps the proportion in whole numbers, rounded down: from a
        // width of 800 to 1200, an x of 100 becomes 120000 / 800 = 150. setRectangle then applies
        // the viewport's aspect to the scaled rectangle.
        PResult result = viewport->setRectangle(width * viewport->m_x / oldWidth, height * viewport->m_y / oldHeight,
                                                width * viewport->m_width / oldWidth,
                                                height * viewport->m_height / oldHeight);
        if (result == PE_NOERR) result = viewport->rectangleChanged();
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PFramework
