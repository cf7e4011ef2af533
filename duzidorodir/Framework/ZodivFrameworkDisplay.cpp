/*
 * Works out how large the application should be from the screen mode, the desktop and the modes
 * the monitors offer, and passes that size on. ChooseDisplaySizes has to run first, as it stores
 * the desktop-fit and full-screen sizes that GetScreenModeSize and the borderless paths read back.
 * A chosen size ends in SetApplicationSize, which writes it to the application and marks a resize
 * as pending instead of resizing at once. The shared display state holds the borderless flag and
 * the last mode and size, so that SetScreenModeSize can skip a repeated request.
 */
#include "Framework/ZodivFrameworkDisplay.h"

#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "d3d11/D3D11Dxgi.h"
#include "win32/Win32System.h"

namespace Zodiv::PFramework {

// From row 1 on the sizes must ascend, because FitDisplaySize keeps the last row that fits. Row 0
// repeats row 4, so it never decides the result.
const int32_t g_displaySizes[DISPLAY_SIZE_COUNT][2] = {
    {1024, 576},  {640, 360},   {854, 480},   {960, 540},   {1024, 576},  {1280, 720},  {1440, 810},  {1600, 900},
    {1920, 1080}, {2560, 1440}, {2880, 1620}, {3200, 1800}, {3840, 2160}, {4096, 2304}, {5120, 2880}, {7680, 4320},
};

// The rows match the first nine of g_displaySizes, row 0 again repeating row 4.
const int32_t g_windowSizes[WINDOW_SIZE_COUNT][2] = {
    {1024, 576}, {640, 360}, {854, 480}, {960, 540}, {1024, 576}, {1280, 720}, {1440, 810}, {1600, 900}, {1920, 1080},
};

namespace {

PDisplayState g_displayState;

void SetApplicationSize(int32_t width, int32_t height, int32_t borderless) {
    // Without an application only the borderless flag is recorded.
    if (PApplication* app = PApplication::GetApplication()) {
        app->m_display.m_width = width;
        app->m_display.m_height = height;
        app->m_resizePending = true;
    }
    g_displayState.m_borderless = borderless;
}

// The largest mode of output 0 of any adapter, no smaller than the start size
// in either dimension.
void FindLargestDisplayMode(int32_t* width, int32_t* height) {
    using namespace platform::d3d11;
    IDXGIFactory* factory = nullptr;
    // When no factory can be made, the caller's start size stays as the answer.
    if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)))) return;
    IDXGIAdapter* adapter = nullptr;
    // Ends at DXGI_ERROR_NOT_FOUND, and at any other failure too.
    for (UINT a = 0; SUCCEEDED(factory->EnumAdapters(a, &adapter)) && adapter != nullptr; ++a) {
        IDXGIOutput* output = nullptr;
        if (SUCCEEDED(adapter->EnumOutputs(0, &output)) && output != nullptr) {
            UINT count = 0;
            // The first call, without a buffer, only asks for the count; the second fills the
            // vector. The loop checks both count and vector size because the second call may
            // change count.
            if (SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)) && count > 0) {
                std::vector<DXGI_MODE_DESC> modes(count);
                if (SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.data()))) {
                    for (UINT m = 0; m < count && m < modes.size(); ++m) {
                        int32_t w = static_cast<int32_t>(modes[m].Width);
                        int32_t h = static_cast<int32_t>(modes[m].Height);
                        // Both dimensions must hold up, so the order of modes matters. Starting at
                        // 1920x1080, a 2560x1080 mode is taken, and a later 1920x1200 is refused
                        // for being narrower.
                        if (w >= *width && h >= *height) {
                            *width = w;
                            *height = h;
                        }
                    }
                }
            }
            output->Release();
        }
        adapter->Release();
        adapter = nullptr;
    }
    factory->Release();
}

}  // namespace

PDisplayState& GetDisplayState() {
    return g_displayState;
}

// A limit of 1920x1200 picks 1920x1080, the last row within both dimensions. If no row fits, the
// outputs are left alone, so callers fill them with a fallback first.
void FitDisplaySize(int32_t maxWidth, int32_t maxHeight, int32_t* width, int32_t* height) {
    int32_t row = -1;
    for (int32_t i = 0; i < DISPLAY_SIZE_COUNT; ++i) {
        if (g_displaySizes[i][0] <= maxWidth && g_displaySizes[i][1] <= maxHeight) row = i;
    }
    if (row < 0) return;
    if (width) *width = g_displaySizes[row][0];
    if (height) *height = g_displaySizes[row][1];
}

void ChooseDisplaySizes() {
    using namespace platform::win32;
    const int32_t desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32_t desktopHeight = GetSystemMetrics(SM_CYSCREEN);

    int32_t fitWidth = desktopWidth, fitHeight = desktopHeight;
    FitDisplaySize(desktopWidth, desktopHeight, &fitWidth, &fitHeight);
    SetDesktopFitSize(fitWidth, fitHeight);

    int32_t largestWidth = desktopWidth, largestHeight = desktopHeight;
    FindLargestDisplayMode(&largestWidth, &largestHeight);

    int32_t fullWidth = desktopWidth, fullHeight = desktopHeight;
    FitDisplaySize(largestWidth, largestHeight, &fullWidth, &fullHeight);
    SetFullScreenSize(fullWidth, fullHeight);
}

// An index out of range leaves the outputs as they were, which is why callers set them to 0
// beforehand.
void GetWindowSizeForIndex(int32_t index, int32_t* width, int32_t* height) {
    if (index < 0 || index >= WINDOW_SIZE_COUNT) return;
    if (width) *width = g_windowSizes[index][0];
    if (height) *height = g_windowSizes[index][1];
}

// Full-screen and borderless modes ignore the stored index and report the last row of the window
// table.
int32_t GetEffectiveWindowSizeIndex() {
    int32_t mode = GetScreenMode();
    return mode == SCREEN_MODE_FULL_SCREEN || mode == SCREEN_MODE_BORDERLESS ? WINDOW_SIZE_COUNT - 1
                                                                             : GetWindowSizeIndex();
}

void GetScreenModeSize(int32_t mode, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    switch (mode) {
        case SCREEN_MODE_WINDOW:
            GetWindowSizeForIndex(GetWindowSizeIndex(), width, height);
            break;
        case SCREEN_MODE_FULL_SCREEN:
            GetFullScreenSize(width, height);
            break;
        case SCREEN_MODE_BORDERLESS:
            GetDesktopFitSize(width, height);
            break;
        default:
            break;
    }
}

void ApplyScreenModeSize() {
    int32_t mode = GetScreenMode();
    int32_t width, height;
    GetScreenModeSize(mode, &width, &height);
    SetScreenModeSize(mode, width, height);
}

// Applies the borderless desktop-fit size whatever mode the settings hold, and does not change the
// stored mode.
void RequestWindowModeSize() {
    int32_t width, height;
    GetScreenModeSize(SCREEN_MODE_BORDERLESS, &width, &height);
    SetScreenModeSize(SCREEN_MODE_BORDERLESS, width, height);
}

void SetScreenModeSize(int32_t mode, int32_t width, int32_t height) {
    PDisplayState& s = g_displayState;
    if (mode == s.m_lastMode && width == s.m_lastWidth && height == s.m_lastHeight) return;
    if (mode == SCREEN_MODE_WINDOW || mode == SCREEN_MODE_FULL_SCREEN) {
        SetApplicationSize(width, height, 0);
    } else if (mode == SCREEN_MODE_BORDERLESS) {
        // The passed size is replaced by the desktop fit, and the replaced values are what is
        // remembered below. A repeated request is therefore skipped only if it asks for the fit
        // size itself.
        GetDesktopFitSize(&width, &height);
        SetApplicationSize(width, height, 1);
    }
    s.m_lastMode = mode;
    s.m_lastWidth = width;
    s.m_lastHeight = height;
}

// Applies the size without comparing it with the last one, and leaves the remembered mode and size
// as they were.
void SetWindowedSize(int32_t width, int32_t height) {
    SetApplicationSize(width, height, 0);
}

void SetBorderlessDesktopSize() {
    int32_t width, height;
    GetDesktopFitSize(&width, &height);
    SetApplicationSize(width, height, 1);
}

// Only leaves a request in the window state; no size or mode changes during this call.
void RequestFullScreenState(bool fullScreen) {
    PWindowState& w = GetWindowState();
    w.m_sizeApplicationPending = true;
    w.m_sizeApplicationFullScreen = fullScreen;
}

}  // namespace Zodiv::PFramework
