/*
 * Checks how messages are posted, fetched, dispatched and sent, within one thread and between two,
 * and then message boxes, monitors and the interface language. The fixture registers one window
 * class and makes two windows of it, whose procedure notes in g_dispatched what reaches them. A
 * posted message waits until the thread that created the window fetches it, while a sent one runs
 * the procedure and brings back its result before the sender goes on. Windows, monitors and staged
 * answers outlive a single test, so the tests reset what they change.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/Win32Message.h"
#include "win32/Win32MessageBox.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32System.h"
#include "win32/Win32Thread.h"
#include "win32/Win32Window.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

std::vector<UINT> g_dispatched;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Leaves out messages that come with creating and placing a window, so the list holds what the
    // test itself caused.
    if (message != WM_NCCREATE && message != WM_CREATE && message != WM_SIZE && message != WM_MOVE) {
        g_dispatched.push_back(message);
    }
    // A result that depends on wParam shows that the argument went in and the answer came back: 41
    // gives 42.
    if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcA(window, message, wParam, lParam);
}

class Win32Message : public ::testing::Test {
protected:
    // Clears windows and messages before the test as well as after it, so leftovers from elsewhere
    // cannot change the counts.
    void SetUp() override {
        testing::ResetWindows();
        testing::ClearMessageQueue();
        g_dispatched.clear();
        WNDCLASSEXA c = {};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = CountingProc;
        c.lpszClassName = "Counter";
        RegisterClassExA(&c);
        m_a = CreateWindowExA(0, "Counter", "a", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        m_b = CreateWindowExA(0, "Counter", "b", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        testing::ResetWindows();
        testing::ClearMessageQueue();
    }
    HWND m_a = nullptr;
    HWND m_b = nullptr;
};

TEST_F(Win32Message, PostedMessagesComeOutInOrderAndQuitComesLast) {
    // Asked for first but delivered last: the quit is held back until no posted message is
    // waiting.
    PostQuitMessage(3);
    PostMessageA(m_a, WM_USER + 1, 11, 12);
    PostMessageA(m_b, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(testing::PostedMessageCount(), 2u);  // not removed

    // Takes the second window's message out of turn and leaves the earlier one queued.
    ASSERT_TRUE(PeekMessageA(&msg, m_b, 0, 0, PM_REMOVE));  // window filter
    EXPECT_EQ(msg.hwnd, m_b);
    // The remaining message lies outside the range, and the pending quit does not show up in its
    // place.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));  // range filter

    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 12);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(g_dispatched, std::vector<UINT>{WM_USER + 1});

    // The zero result for WM_QUIT is what ends a message loop, and wParam carries the exit code.
    // The quit is delivered once, so the peek below finds nothing.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Message, SendCallsTheProcedureAtOnceAndBadTargetsFail) {
    EXPECT_EQ(SendMessageA(m_a, WM_USER, 41, 0), 42);
    EXPECT_EQ(testing::PostedMessageCount(), 0u);
    DestroyWindow(m_b);
    EXPECT_FALSE(PostMessageA(m_b, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(m_b, WM_USER, 41, 0), 0);
    MSG msg;
    // An error is -1 and not zero, so a loop that only tested for non-zero would keep running; the
    // loop in the threaded test below compares with > 0.
    EXPECT_EQ(GetMessageA(&msg, m_b, 0, 0), -1);
}

TEST_F(Win32Message, OnlyKeyMessagesTranslate) {
    MSG key = {m_a, WM_SYSKEYDOWN, VK_MENU, 0, 0, {0, 0}};
    MSG close = {m_a, WM_CLOSE, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&key));
    EXPECT_FALSE(TranslateMessage(&close));
    EXPECT_EQ(testing::PostedMessageCount(), 0u);  // no character messages
}

TEST_F(Win32Message, MessagesPostedFromAnotherThreadWakeTheOwner) {
    std::thread poster([this] {
        PostMessageA(m_a, WM_USER + 3, 0, 0);      // lands in the creating thread's queue
        PostMessageA(nullptr, WM_USER + 4, 0, 0);  // the poster's own queue
    });
    // The post may come before or after this call, and the wait must end in either order.
    EXPECT_TRUE(WaitMessage());
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 3u);
    poster.join();
    // The message posted without a window stayed with the poster's thread, so nothing is left
    // here.
    EXPECT_EQ(testing::PostedMessageCount(), 0u);
}

// Notes the thread each procedure call ran on; a WM_USER + 1 sent to a window
// of another thread sends WM_USER + 2 back to the window named by wParam.
std::atomic<DWORD> g_ranOn[3];
LRESULT ThreadNotingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The range check keeps the index within the three slots, and other messages pass through
    // unrecorded.
    if (message >= WM_USER && message <= WM_USER + 2) g_ranOn[message - WM_USER] = GetCurrentThreadId();
    if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
    if (message == WM_USER + 1) return SendMessageA(reinterpret_cast<HWND>(wParam), WM_USER + 2, 0, 0) + 10;
    if (message == WM_USER + 2) return 5;
    // Ends the loop of the thread that owns the window once that window is destroyed.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Win32Message, SendingToAnotherThreadsWindowRunsItThereWhileTheSenderWaits) {
    WNDCLASSEXA c = {};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = ThreadNotingProc;
    c.lpszClassName = "Noting";
    RegisterClassExA(&c);
    HWND mine = CreateWindowExA(0, "Noting", "mine", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (auto& thread : g_ranOn) thread = 0;

    std::atomic<HWND> theirs{nullptr};
    std::atomic<DWORD> ownerId{0};
    // The window has to be created inside the thread, because the creating thread is the one that
    // runs its procedure. Its id is stored before the window is published, so the waiting thread
    // sees both.
    std::thread owner([&] {
        ownerId = GetCurrentThreadId();
        theirs = CreateWindowExA(0, "Noting", "theirs", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    });
    while (theirs.load() == nullptr) std::this_thread::yield();

    EXPECT_EQ(SendMessageA(theirs, WM_USER, 41, 0), 42);
    EXPECT_EQ(g_ranOn[0].load(), ownerId.load());
    // The owner sends back while this thread waits: answered here, on this thread.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 1, reinterpret_cast<WPARAM>(mine), 0), 15);
    // The 15 is the 5 answered on this thread plus the 10 added by the owner. If the waiting
    // sender did not serve incoming sends, both threads would wait for each other.
    EXPECT_EQ(g_ranOn[1].load(), ownerId.load());
    EXPECT_EQ(g_ranOn[2].load(), GetCurrentThreadId());
    EXPECT_EQ(testing::PostedMessageCount(), 0u);

    // Default handling of WM_CLOSE destroys the window, WM_DESTROY then posts the quit, and the
    // owner's loop ends. Without this the join would never return.
    PostMessageA(theirs, WM_CLOSE, 0, 0);
    owner.join();
    EXPECT_FALSE(IsWindow(theirs));

    // A window whose thread has ended answers nothing, at once.
    std::atomic<HWND> orphan{nullptr};
    // Joined at once, so the creating thread has certainly ended before the send below, which must
    // not wait for a thread that can no longer answer.
    std::thread([&] {
        orphan = CreateWindowExA(0, "Noting", "orphan", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }).join();
    EXPECT_EQ(SendMessageA(orphan, WM_USER, 41, 0), 0);
}

TEST_F(Win32Message, TestingSurfacePostsWhatUsersAndHostsDo) {
    UINT host = RegisterWindowMessageA("ZODIVMSG_HOSTHWND");
    testing::PostActivation(m_a, true);
    // The foreground window changes at once, while the activation message is still in the queue.
    EXPECT_EQ(GetForegroundWindow(), m_a);
    testing::PostSize(m_a, SIZE_MINIMIZED, 0, 0);
    testing::PostDeviceArrival(m_a);
    testing::PostLoneAlt(m_a);
    testing::PostHostWindow(m_a, m_b);
    testing::PostActivation(m_a, false);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    std::vector<MSG> got;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg);
    // Six calls give seven messages, because the lone Alt posts a key down and a key up.
    ASSERT_EQ(got.size(), 7u);
    const UINT expected[] = {WM_ACTIVATE, WM_SIZE, WM_DEVICECHANGE, WM_SYSKEYDOWN, WM_SYSKEYUP, host, WM_ACTIVATE};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].message, expected[i]) << i;
    EXPECT_EQ(got[0].wParam, WA_ACTIVE);
    EXPECT_EQ(got[2].wParam, DBT_DEVICEARRIVAL);
    EXPECT_EQ(got[3].wParam, VK_MENU);
    EXPECT_EQ(got[5].wParam, reinterpret_cast<WPARAM>(m_b));
    EXPECT_EQ(got[6].wParam, WA_INACTIVE);
}

TEST(Win32RegisteredMessage, OneIdPerNameIgnoringCase) {
    UINT a = RegisterWindowMessageA("ZODIVMSG_SENDHWND");
    // Registered messages start at 0xC000, well above the small WM_USER offsets used in these
    // tests.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("zodivmsg_sendhwnd"), a);
    EXPECT_NE(RegisterWindowMessageA("ZODIVMSG_OTHER"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST(Win32MessageBox, PrintsWithItsCaptionAndGivesTheStagedAnswer) {
    testing::ResetMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Failed to start game", "Kazerin Q5: Tumult", MB_OK), IDOK);
    // The first box had no staged answer and gave IDOK; from here the staged one is returned.
    testing::SetMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Quit?", "Question", MB_YESNO), IDNO);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Kazerin Q5: Tumult"), std::string::npos);
    EXPECT_NE(printed.find("Failed to start game"), std::string::npos);
    EXPECT_EQ(testing::MessageBoxCount(), 2);
    EXPECT_EQ(testing::LastMessageBoxCaption(), "Question");
    testing::ResetMessageBoxes();
}

TEST(Win32Monitors, PointsFindTheirMonitorAndTheDesktopIsThePrimary) {
    // The second monitor reaches above the first one's top edge, so coordinates can be negative.
    // The desktop size comes from the first entry.
    const RECT monitors[] = {{0, 0, 1920, 1080}, {1920, -200, 5760, 1960}};
    testing::SetMonitors(monitors, 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);

    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // The point lies below the first monitor's bottom edge at 1080 but inside the second.
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({3000, 1500}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcMonitor.right, 5760);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(MonitorFromPoint({-50, 0}, MONITOR_DEFAULTTONULL), nullptr);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({-50, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    // The point is 3240 to the right of the second monitor and 7080 from the first, so the second
    // is nearest.
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({9000, 0}, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.left, 1920);
    // The caller states the structure's size in cbSize, and a size that does not fit is refused.
    info.cbSize = 0;
    EXPECT_FALSE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));

    testing::SetDesktopSize(1366, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
    testing::ResetMonitors();
}

TEST(Win32System, UserInterfaceLanguageIsSetByTests) {
    EXPECT_EQ(GetUserDefaultUILanguage(), 1033);
    testing::SetUserInterfaceLanguage(1041);
    EXPECT_EQ(GetUserDefaultUILanguage(), 1041);
    // Puts back the value that the first check of this test expects, since the setting stays in
    // force after the test.
    testing::SetUserInterfaceLanguage(1033);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

}  // namespace
