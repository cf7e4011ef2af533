// The message loop on the main thread, with focus handling and the frame
// limiter that busy-waits on the performance counter to the next 1/60 s.
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Message.h"
#include "win32/Win32Time.h"
#include "win32/Win32Window.h"

namespace Zodiv::PFramework {

using namespace platform::win32;

namespace {

constexpr float TARGET_RATE = 60.0f;

uint64_t g_lastStamp = 0;  // microseconds
double g_ticksPerMicrosecond = 1.0;
bool g_firstCall = true;
// Time by which earlier frames overran the period, credited to the next wait. LimitFrameRate()
// keeps it between 0 and three whole periods.
int32_t g_carry = 0;  // microseconds

uint64_t ReadMicroseconds() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(static_cast<double>(counter.QuadPart) / g_ticksPerMicrosecond);
}

void ApplyFullScreenWish(PApplication* app) {
    PRenderContextLock lock;
    PRendering::PRenderInterface::GetInstance().setFullScreenState(app->m_fullScreen);
}

}  // namespace

void InitializeFrameTimer() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1000000.0;
    // Keeps ReadMicroseconds() from dividing by zero or by a negative number.
    if (g_ticksPerMicrosecond <= 0.0) g_ticksPerMicrosecond = 1.0;
    g_lastStamp = ReadMicroseconds();
    g_carry = 0;
    // The first LimitFrameRate() call after this only takes a time stamp and returns without
    // waiting.
    g_firstCall = true;
}

void LimitFrameRate() {
    uint64_t now = ReadMicroseconds();
    const uint64_t previous = g_lastStamp;
    g_lastStamp = now;
    if (g_firstCall) {
        g_firstCall = false;
        return;
    }
    const float period = 1000000.0f / TARGET_RATE;
    // The period is about 16667 microseconds, and the carry counts as time already spent. With a
    // carry of 1000 the wait ends once about 15667 have passed since the previous stamp.
    while (!g_firstCall && (static_cast<float>(g_carry) + static_cast<float>(now - previous)) / period < 1.0f) {
        now = ReadMicroseconds();
        g_lastStamp = now;
    }
    const auto wholePeriod = static_cast<int64_t>(period);
    // A carry above one period let this frame through without waiting, and the rest of it is
    // dropped here. Otherwise one long stall would be followed by a run of unthrottled frames.
    int64_t carry = g_carry > wholePeriod ? 0 : g_carry;
    // A frame of 20000 with no carry leaves 20000 - 16666 = 3334, which shortens the next wait by
    // that much.
    carry += static_cast<int64_t>(now - previous) - wholePeriod;
    if (carry < 0) carry = 0;
    if (carry > 3 * wholePeriod) carry = 3 * wholePeriod;
    g_carry = static_cast<int32_t>(carry);
}

int32_t GetFrameLimiterCarry() {
    return g_carry;
}

namespace {

// The run ends itself (the game quits, a script ends, a phase fails): no frame
// runs any more to ask the player, so the close needs no question.
void EndRun() {
    QuitConfirmed = true;
    PostCloseRequest();
}

}  // namespace

// Each pass handles one message or, when the queue is empty, runs one frame. EndRun() only posts a
// request, so the loop goes on until WM_QUIT is taken from the queue.
void RunMessageLoop() {
    PApplication* app = PApplication::GetApplication();
    PWindowState& state = GetWindowState();
    bool background = false;
    MSG msg = {};
    for (;;) {
        // Blocks until a message arrives, so a minimised window doesn't keep the loop spinning.
        if (state.m_minimised) WaitMessage();
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            // A lone Alt would open the system menu and stall the loop.
            if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_MENU) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            FocusTimeFactor = 1.0f;
            if (GetForegroundWindow() != GetGameWindow()) {
                // The background flag limits the call to the first pass after focus is lost. While
                // another window is in front, devices aren't polled and the frame callback and
                // limiter don't run.
                if (!background && !app->m_quitting) app->focusLost();
                background = true;
                FocusTimeFactor = 0.0f;
            } else {
                if (background) {
                    if (!app->m_quitting) app->focusRegained();
                    // The first frame after the return still runs with a factor of 0; the next
                    // frame pass sets it back to 1.
                    FocusTimeFactor = 0.0f;
                    background = false;
                }
                if (PollInputDevices() != PE_NOERR || app->m_quitting) {
                    EndRun();
                } else {
                    app->m_inputMapper->update();
                    // The flag is tested again after the input update, so the frame callback is
                    // skipped if the application began quitting meanwhile.
                    if (app->m_quitting || app->m_frameCallback(app) != PE_NOERR) {
                        EndRun();
                    } else {
                        ApplyFullScreenWish(app);
                    }
                }
                LimitFrameRate();
            }
        }
        if (!app->m_quitting) app->idle();
        if (state.m_fullScreenChangePending) {
            ApplyFullScreenWish(app);
            state.m_fullScreenChangePending = false;
        }
        if (state.m_sizeApplicationPending) {
            PRenderContextLock lock;
            platform::d3d11::IDXGISwapChain* swapChain = PRendering::PRenderInterface::GetInstance().getSwapChain();
            platform::d3d11::BOOL fullScreen = 0;
            if (swapChain) swapChain->GetFullscreenState(&fullScreen, nullptr);
            // The size is applied only once the swap chain reports the mode it was requested for.
            // Until then the request stays pending and is tried again on later passes; without a
            // swap chain the mode counts as windowed.
            if ((fullScreen != 0) == state.m_sizeApplicationFullScreen) {
                ApplyScreenModeSize();
                state.m_sizeApplicationPending = false;
            }
        }
    }
}

}  // namespace Zodiv::PFramework
