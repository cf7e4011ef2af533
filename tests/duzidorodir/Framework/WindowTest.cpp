/*
 * Drives the game window through a Win32 layer under test control and checks what each message
 * does to the window, the application and the shared state. A test creates the window, sets the
 * globals it needs, posts messages and pumps them, so expectations about a posted message come
 * after the pump. The close sequence is the longest path: CloseState goes from 0 to 1 for the
 * question, is 2 once the player confirms, 3 while full screen is being left, and 4 when the
 * window may be destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "TestSupport.h"
#include "ZodivPrint.h"
#include "win32/Win32Message.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv::PFramework;
using namespace platform::win32;
namespace w32 = platform::win32::testing;

class CountingApplication : public PApplication {
public:
    // Counts before returning m_exitSceneResult, so a call that fails is still seen. Closing calls
    // exitApplication only after exitScene has succeeded, which the failed close checks through a
    // count of 0.
    Zodiv::PResult exitScene() override {
        ++m_exitScenes;
        return m_exitSceneResult;
    }
    Zodiv::PResult exitApplication() override {
        ++m_exitApplications;
        return Zodiv::PE_NOERR;
    }
    int m_exitScenes = 0;
    int m_exitApplications = 0;
    Zodiv::PResult m_exitSceneResult = Zodiv::PE_NOERR;
};

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        w32::ResetWindows();
        w32::ClearMessageQueue();
        w32::ResetMonitors();
        // These globals outlive a test, so a close or full-screen change left over would steer the
        // next one. The window icons are not reset here; the test that sets them clears them
        // itself.
        CloseState = 0;
        QuitConfirmed = false;
        GetWindowState() = {};
        GetDisplayState() = {};
        SetFullScreenSize(1920, 1080);
        SetDesktopFitSize(1920, 1080);
    }
    // The window keeps the address of m_record in its user data, so windows are reset here, while
    // the fixture's members still exist.
    void TearDown() override {
        w32::ResetWindows();
        w32::ClearMessageQueue();
        w32::ResetMonitors();
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the test goes on with whatever GetGameWindow returns.
    HWND Create() {
        EXPECT_EQ(CreateFrameworkWindow(&m_record, " (D3D11)"), Zodiv::PE_NOERR);
        return GetGameWindow();
    }
    // What the message loop does with everything posted so far.
    void Pump() { w32::DispatchPostedMessages(); }

    CountingApplication m_app;
    // Points at the application's own display, so a width and height written there before Create
    // become the client size of the new window.
    PWindowRecord m_record{&m_app.m_display, nullptr};
    testsupport::CapturedOutput m_output;
};

TEST_F(GameWindow, CreatedFramedAndCentredWithTheTitle) {
    m_app.m_display.m_width = 1280;
    m_app.m_display.m_height = 720;
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    char text[64];
    GetClassNameA(w, text, sizeof(text));
    EXPECT_STREQ(text, "Kazerin Q5: Tumult");
    GetWindowTextA(w, text, sizeof(text));
    EXPECT_STREQ(text, "Kazerin Q5: Tumult");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & ~WS_VISIBLE, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_TRUE(IsWindowVisible(w));
    RECT client, outer;
    GetClientRect(w, &client);
    GetWindowRect(w, &outer);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 720);
    // Caption and border add 6 to the width and 29 to the height, so 1280 x 720 becomes 1286 x
    // 749. Centred on 1920 x 1080 that gives left 317 and top 165, half of 331 rounded down.
    EXPECT_EQ(outer.left, (1920 - 1286) / 2);
    EXPECT_EQ(outer.top, (1080 - 749) / 2);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&m_record));
    EXPECT_EQ(w32::WindowClassCursor(w), LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w32::WindowClassBackground(w)), 6u);
    EXPECT_EQ(w32::DeviceNotificationCount(), 1u);
    EXPECT_EQ(w32::LastDeviceNotificationClass().Data1, 0x745A17A0u);
    EXPECT_EQ(w32::LastDeviceNotificationFlags(), DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

TEST_F(GameWindow, BorderlessIsAPopupAndASmallDesktopClampsToTheCorner) {
    SetWindowIcons(reinterpret_cast<HICON>(uintptr_t(0x71)), reinterpret_cast<HICON>(uintptr_t(0x72)));
    w32::SetDesktopSize(800, 600);
    GetDisplayState().m_borderless = 1;
    // The failure must be printed without stopping creation: Create still expects PE_NOERR.
    w32::FailNextRegisterDeviceNotification();
    HWND w = Create();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    RECT outer;
    GetWindowRect(w, &outer);
    // A popup has no frame to add. The top is still centred, (600 - 576) / 2 = 12 for a height of
    // 576, while a width above 800 would give a negative left and is held at 0.
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 12);
    EXPECT_EQ(w32::WindowClassIcon(w, true), reinterpret_cast<HICON>(uintptr_t(0x72)));
    EXPECT_NE(m_output.take().find("Register device notification failed\n"), std::string::npos);
    SetWindowIcons(nullptr, nullptr);
}

TEST_F(GameWindow, AFirstCloseOnlyAsksTheQuestion) {
    HWND w = Create();
    PostCloseRequest();
    Pump();
    EXPECT_EQ(CloseState, 1);
    EXPECT_TRUE(IsWindow(w));
    PostCloseRequest();  // while the question is up, closes are ignored
    Pump();
    EXPECT_EQ(CloseState, 1);
    EXPECT_EQ(m_app.m_exitScenes, 0);
}

TEST_F(GameWindow, ConfirmedCloseTerminatesDestroysAndQuits) {
    HWND w = Create();
    // With the answer already given, a single close runs from state 0 to 4 in one pump, with no
    // question in between.
    QuitConfirmed = true;
    PostCloseRequest();
    Pump();
    EXPECT_EQ(CloseState, 4);
    EXPECT_EQ(m_app.m_exitScenes, 1);
    EXPECT_EQ(m_app.m_exitApplications, 1);
    EXPECT_FALSE(IsWindow(w));
    // Starts at -1, so the 0 expected below must come from the quit message.
    int code = -1;
    EXPECT_TRUE(w32::QuitPosted(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(GameWindow, ClosingFromFullScreenLeavesFullScreenFirst) {
    HWND w = Create();
    m_app.m_fullScreen = true;
    CloseState = 2;  // the player confirmed the exit question
    PostCloseRequest();
    Pump();
    // The window has to outlive full screen. The close at state 2 only switches full screen off
    // and moves to 3; a second close, at state 4, destroys the window and exits the scene.
    EXPECT_EQ(CloseState, 3);
    EXPECT_FALSE(m_app.m_fullScreen);
    EXPECT_TRUE(IsWindow(w));
    // The game's idle step, once the swap chain is windowed.
    CloseState = 4;
    PostCloseRequest();
    Pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(m_app.m_exitScenes, 1);
}

TEST_F(GameWindow, AFailedTerminateIsPrintedAndTheWindowStillCloses) {
    HWND w = Create();
    m_app.m_exitSceneResult = Zodiv::PE_UNKNOWN_ERROR;
    CloseState = 4;
    PostCloseRequest();
    Pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(m_app.m_exitApplications, 0);  // terminate stops at the failure
    std::string printed = m_output.take();
    EXPECT_NE(printed.find("App failed during exitScene"), std::string::npos);
    EXPECT_NE(printed.find("PWindowWin32Base::onClose: An error occurred closing the window on Win32.\n"),
              std::string::npos);
}

TEST_F(GameWindow, LosingTheForegroundDropsFullScreenAndReturningRestoresIt) {
    HWND w = Create();
    // 3840 differs from the 1920 of SetUp and from the 1280 of size index 5, so the widths below
    // tell which size was applied.
    SetFullScreenSize(3840, 2160);
    SetWindowSizeIndex(5);
    SetScreenMode(SCREEN_MODE_FULL_SCREEN);
    m_app.m_fullScreen = true;

    w32::PostActivation(w, false);
    Pump();
    EXPECT_FALSE(m_app.m_fullScreen);
    EXPECT_TRUE(GetWindowState().m_wasFullScreen);
    EXPECT_TRUE(GetWindowState().m_fullScreenChangePending);
    EXPECT_EQ(GetScreenMode(), SCREEN_MODE_WINDOW);
    EXPECT_EQ(m_app.m_display.m_width, 1280);
    EXPECT_TRUE(m_app.m_resizePending);

    // Cleared by hand, so the true expected after the return can only come from the second
    // activation message.
    GetWindowState().m_fullScreenChangePending = false;
    w32::PostActivation(w, true);
    Pump();
    EXPECT_TRUE(m_app.m_fullScreen);
    EXPECT_TRUE(GetWindowState().m_fullScreenChangePending);
    EXPECT_EQ(GetScreenMode(), SCREEN_MODE_FULL_SCREEN);
    EXPECT_EQ(m_app.m_display.m_width, 3840);
    EXPECT_TRUE(IsGameWindowForeground());

    // A windowed game ignores activation.
    m_app.m_fullScreen = false;
    // Both messages are handled in one pump, in the order posted. m_wasFullScreen has to end
    // false, or a later return would put a windowed game into full screen.
    w32::PostActivation(w, false);
    w32::PostActivation(w, true);
    Pump();
    EXPECT_FALSE(m_app.m_fullScreen);
    EXPECT_FALSE(GetWindowState().m_wasFullScreen);
}

TEST_F(GameWindow, SizeDeviceAndPaintMessages) {
    HWND w = Create();
    SetWindowSizeIndex(2);
    w32::PostSize(w, SIZE_MINIMIZED, 0, 0);
    Pump();
    EXPECT_TRUE(GetWindowState().m_minimised);
    // Cleared after the minimise, so the true below belongs to the restore.
    m_app.m_resizePending = false;
    w32::PostSize(w, SIZE_RESTORED, 854, 480);
    Pump();
    EXPECT_FALSE(GetWindowState().m_minimised);
    EXPECT_TRUE(m_app.m_resizePending);
    EXPECT_EQ(m_app.m_display.m_width, 854);

    w32::PostDeviceArrival(w);
    Pump();
    EXPECT_TRUE(GetWindowState().m_deviceArrived);
    EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, 0, 0), 1);
    // A close for a null window is answered with 1 and does not open the question.
    EXPECT_EQ(WindowProc(nullptr, WM_CLOSE, 0, 0), 1);
    EXPECT_EQ(CloseState, 0);
}

// HostProc is a plain callback with no state of its own, so what it receives is kept in this
// global, which the test clears before use.
std::vector<MSG> g_hostSaw;

LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Registered messages are numbered from 0xC000 up, so this keeps the handle message and drops
    // the system messages that creation and parenting send.
    if (message >= 0xC000) g_hostSaw.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(GameWindow, AHostEmbedsTheWindowAndLearnsItsHandle) {
    WNDCLASSEXA hostClass = {};
    hostClass.cbSize = sizeof(hostClass);
    hostClass.lpfnWndProc = HostProc;
    hostClass.lpszClassName = "Host";
    RegisterClassExA(&hostClass);
    HWND host = CreateWindowExA(0, "Host", "Editor", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExA(0, "Host", "Other", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    g_hostSaw.clear();
    HWND w = Create();

    w32::PostHostWindow(w, host);
    Pump();
    EXPECT_TRUE(GetWindowState().m_hosted);
    // The state holds the handle in 32 bits. Window handles have only 32 significant bits on
    // 64-bit Windows, so the narrowing loses nothing there.
    EXPECT_EQ(GetWindowState().m_hostWindow, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host)));
    EXPECT_EQ(GetParent(w), host);
    ASSERT_EQ(g_hostSaw.size(), 1u);
    EXPECT_EQ(g_hostSaw[0].hwnd, host);
    EXPECT_EQ(g_hostSaw[0].message, RegisterWindowMessageA("ZODIVMSG_SENDHWND"));
    EXPECT_EQ(g_hostSaw[0].wParam, reinterpret_cast<WPARAM>(w));
    EXPECT_EQ(g_hostSaw[0].lParam, 0);

    w32::PostHostWindow(w, other);  // only the first host counts
    Pump();
    EXPECT_EQ(GetParent(w), host);
    EXPECT_EQ(g_hostSaw.size(), 1u);
}

TEST_F(GameWindow, AHostMessageWithoutAHandleOnlyMarksTheWindowHosted) {
    HWND w = Create();
    GetWindowState().m_hostWindow = 1234;  // from the command line
    w32::PostHostWindow(w, nullptr);
    Pump();
    EXPECT_TRUE(GetWindowState().m_hosted);
    // The message replaces the earlier value even when it carries no handle: 1234 becomes 0, and
    // no parent is set.
    EXPECT_EQ(GetWindowState().m_hostWindow, 0);
    EXPECT_EQ(GetParent(w), nullptr);
}

TEST_F(GameWindow, StyleAndSizeFollowTheScreenModeOnTheWindowsMonitor) {
    const RECT monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}};
    w32::SetMonitors(monitors, 2);
    HWND w = Create();
    // The window's centre becomes (3050, 550), inside the second monitor, whose x range is 1920 to
    // 4480.
    SetWindowPos(w, nullptr, 3000, 500, 100, 100, 0);  // centre on the second monitor
    SetWindowSizeIndex(5);
    SetScreenMode(SCREEN_MODE_WINDOW);
    SetWindowStyleAndSize();
    RECT r;
    GetWindowRect(w, &r);
    // The monitor's centre is (3200, 720). Half of 1286 is 643 and half of 749 rounds down to 374,
    // giving left 2557 and top 346.
    EXPECT_EQ(r.left, 1920 + 1280 - 643);
    EXPECT_EQ(r.top, 720 - 374);
    EXPECT_EQ(r.right - r.left, 1286);
    EXPECT_EQ(r.bottom - r.top, 749);
    int32_t mw, mh;
    GetCurrentMonitorSize(&mw, &mh);
    EXPECT_EQ(mw, 2560);
    EXPECT_EQ(mh, 1440);

    GetDisplayState().m_borderless = 1;
    SetScreenMode(SCREEN_MODE_BORDERLESS);
    SetWindowStyleAndSize();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 1920);
    EXPECT_EQ(r.right, 4480);
    EXPECT_EQ(r.bottom, 1440);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_POPUP | WS_VISIBLE);

    m_app.m_fullScreen = true;  // the swap chain owns the screen: leave it be
    GetDisplayState().m_borderless = 0;
    // With m_borderless 0 a windowed game would get its caption back here. The unchanged popup
    // style shows that the call leaves the window alone during full screen.
    SetWindowStyleAndSize();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
}

}  // namespace
