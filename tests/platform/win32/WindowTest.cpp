/*
 * Drives the Win32 window layer through its public calls and compares the messages that reach a
 * window procedure. RecordingProc appends each call it gets to g_seen, and the fixture empties
 * that list and registers the procedure as class "Recorder" before each test. Creating a window
 * already sends messages, so tests that check a later call clear the list just before it. The
 * tests on other processes fork a child that makes a window of its own, and look it up through a
 * registry folder both processes use.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win32/Win32Message.h"
#include "TestSupport.h"
#include "win32/Win32Window.h"
#include "win32/Win32WindowRegistry.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;
LRESULT g_createAnswer = 0;
// Set while WM_CREATE is handled and not cleared by SetUp, so compare it only after a creation in
// the same test.
void* g_createParam = nullptr;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({window, message, wParam, lParam});
    if (message == WM_CREATE) {
        // lParam points to a structure that is good only during this call, so the creation
        // parameter is taken out now and not later from g_seen.
        g_createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
        return g_createAnswer;
    }
    // The default answers matter: a zero answer to WM_NCCREATE would stop the creation, and
    // WM_CLOSE destroys the window through here.
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<UINT> Messages() {
    std::vector<UINT> out;
    for (const Seen& s : g_seen) out.push_back(s.message);
    return out;
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        // RegisterClassExA below must succeed before each test although it refuses a name already
        // taken, so this reset has to forget the classes as well as the windows.
        testing::ResetWindows();
        testing::ClearMessageQueue();
        g_seen.clear();
        g_createAnswer = 0;
        WNDCLASSEXA c = {};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = RecordingProc;
        c.lpszClassName = "Recorder";
        // Made-up handle values, different from each other so that a test can tell the large icon
        // from the small one.
        c.hIcon = reinterpret_cast<HICON>(uintptr_t(0x51));
        c.hIconSm = reinterpret_cast<HICON>(uintptr_t(0x52));
        ASSERT_NE(RegisterClassExA(&c), 0);
    }
    void TearDown() override { testing::ResetWindows(); }

    HWND Make(DWORD style, int width, int height, HWND parent = nullptr, void* param = nullptr) {
        // The class is named in lower case on purpose, so each creation also checks that the
        // lookup ignores case. Width and height are the outer size, frame included.
        return CreateWindowExA(0, "recorder", "Caption", style, 10, 20, width, height, parent, nullptr, nullptr, param);
    }
};

TEST_F(Win32Window, CreationSendsItsMessagesInOrderWithTheCreationParameter) {
    int param = 7;
    // The caption frame takes 3 left, 3 right, 26 above and 3 below, so 206 x 149 outside leaves
    // 206 - 6 = 200 by 149 - 29 = 120 inside.
    HWND w = Make(WS_CAPTION, 206, 149, nullptr, &param);
    ASSERT_NE(w, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(w), 0xFFFFFFFFu);  // fits a 32-bit host handle
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // The procedure gets the final handle in WM_CREATE, before CreateWindowExA has returned it to
    // the caller.
    EXPECT_EQ(g_seen[1].window, w);
    EXPECT_EQ(g_createParam, &param);
    // The size message carries the client size: the outer size less the frame.
    EXPECT_EQ(LOWORD(g_seen[2].lParam), 200);
    EXPECT_EQ(HIWORD(g_seen[2].lParam), 120);

    char text[32];
    // The result is the length without the terminator, and the spelling is that of the
    // registration, not the "recorder" passed at creation.
    EXPECT_EQ(GetClassNameA(w, text, sizeof(text)), 8);
    EXPECT_STREQ(text, "Recorder");
    GetWindowTextA(w, text, sizeof(text));
    EXPECT_STREQ(text, "Caption");
    EXPECT_EQ(testing::WindowClassIcon(w, false), reinterpret_cast<HICON>(uintptr_t(0x51)));
    EXPECT_EQ(testing::WindowClassIcon(w, true), reinterpret_cast<HICON>(uintptr_t(0x52)));
}

TEST_F(Win32Window, CreateRefusalsLeaveNoWindow) {
    // An answer of -1 to WM_CREATE refuses the window. It has a handle by then, so the creation
    // must also undo it, which the count of 0 shows.
    g_createAnswer = -1;
    EXPECT_EQ(Make(0, 10, 10), nullptr);
    EXPECT_EQ(testing::WindowCount(), 0u);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    WNDCLASSEXA again = {};
    again.cbSize = sizeof(again);
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "RECORDER";
    EXPECT_EQ(RegisterClassExA(&again), 0);  // names compare case-insensitively
}

TEST_F(Win32Window, AdjustWindowRectAddsTheFrameOfTheStyle) {
    struct Case {
        DWORD style;
        RECT expected;
    };
    // Each expected rectangle is the outer one around a 640 x 360 client area at the origin, so
    // left and top go negative. The two caption rows share a title height of 23: 26 = 3 + 23 with
    // the thin frame, 31 = 8 + 23 with the sizing frame.
    const Case cases[] = {
        {WS_POPUP | WS_VISIBLE, {0, 0, 640, 360}},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, {-3, -26, 643, 363}},
        {WS_CAPTION | WS_THICKFRAME, {-8, -31, 648, 368}},
        {WS_BORDER, {-1, -1, 641, 361}},
    };
    for (const Case& c : cases) {
        RECT r = {0, 0, 640, 360};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r.left, c.expected.left) << c.style;
        EXPECT_EQ(r.top, c.expected.top) << c.style;
        EXPECT_EQ(r.right, c.expected.right) << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.style;
    }
}

TEST_F(Win32Window, PlacementStyleAndUserDataAreKept) {
    HWND w = Make(WS_POPUP, 100, 50);
    g_seen.clear();
    // A popup has no frame, so the client size in WM_SIZE equals the outer 300 x 200. The position
    // changes too, from (10, 20) to (5, 6), but no WM_MOVE is expected. The bottom edge is 6 + 200
    // = 206.
    EXPECT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 5, 6, 300, 200, 0));
    ASSERT_EQ(Messages(), std::vector<UINT>{WM_SIZE});
    EXPECT_EQ(g_seen[0].lParam, MAKELPARAM(300, 200));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 206);
    g_seen.clear();
    SetWindowPos(w, nullptr, 50, 60, 0, 0, SWP_NOSIZE);  // a move alone is no resize
    EXPECT_TRUE(g_seen.empty());

    // The setter answers the style it replaced. WS_POPUP is the top bit, which makes the LONG
    // negative, so both sides are compared as DWORD.
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_CAPTION))), WS_POPUP);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_CAPTION);
    int data = 0;
    // A pointer needs the LONG_PTR calls, since a LONG would cut it to 32 bits.
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data));
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&data));
}

TEST_F(Win32Window, ShowWindowMinimisesAndRestoresWithSizeMessages) {
    HWND w = Make(WS_POPUP, 64, 32);
    EXPECT_FALSE(IsWindowVisible(w));
    // The result tells whether the window was visible before the call, not whether the call
    // worked.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(w));
    g_seen.clear();
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_SHOW);  // showing keeps it minimised
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    // Three ShowWindow calls but two messages: SW_SHOW on a minimised window changes no size and
    // must send nothing.
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_SIZE, WM_SIZE}));
    EXPECT_EQ(g_seen[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(g_seen[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(g_seen[1].lParam, MAKELPARAM(64, 32));
}

TEST_F(Win32Window, DestroyingAParentDestroysItsChildren) {
    HWND parent = Make(0, 10, 10);
    HWND child = Make(WS_CHILD, 5, 5, parent);
    HWND other = Make(0, 10, 10);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(SetParent(other, parent), nullptr);
    EXPECT_EQ(GetParent(other), parent);
    // Detaches the window again. Left as a child it would go down with the parent, and the
    // IsWindow check on it below would fail.
    EXPECT_EQ(SetParent(other, nullptr), parent);
    SetForegroundWindow(parent);
    g_seen.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // The tree is walked twice, parent first: WM_DESTROY goes to both windows before either gets
    // WM_NCDESTROY.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    EXPECT_EQ(g_seen[0].window, parent);
    EXPECT_EQ(g_seen[1].window, child);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(Win32Window, DefaultCloseDestroysTheWindow) {
    HWND w = Make(0, 10, 10);
    // The close waits in the queue, so the window lives until the dispatch below hands it to
    // RecordingProc, which leaves it to the default handling.
    testing::PostClose(w);
    EXPECT_EQ(testing::DispatchPostedMessages(), 1u);
    EXPECT_FALSE(IsWindow(w));
}

// A window "Theirs" of class "Recorder", made by a child process of this
// one (with this one's environment) and kept until the object goes.
class OtherProcessWindow {
public:
    OtherProcessWindow() {
        // The child reports on ready with one byte, 1 when its window exists. The release pipe
        // never carries data: closing its write end is the signal to finish.
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        // The child starts with a copy of this process's memory, so class "Recorder" is already
        // registered there and the registry folder is the one set before this object was made.
        m_process = fork();
        if (m_process == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end, or its read on release would
            // never see end of file.
            close(release[1]);
            HWND window =
                CreateWindowExA(0, "Recorder", "Theirs", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            char byte = window != nullptr;
            // Blocks until the parent closes release; the read then returns 0 bytes. The negation
            // only quiets the unused-result warning.
            if (write(ready[1], &byte, 1) == 1) (void)!read(release[0], &byte, 1);
            DestroyWindow(window);
            // Skips the exit handlers and the flushing of buffers copied from the test program,
            // which belong to the parent.
            _exit(0);
        }
        // With this copy closed, a child that dies before reporting ends the read below instead of
        // leaving it blocked.
        close(ready[1]);
        close(release[0]);
        char created = 0;
        m_created = m_process > 0 && read(ready[0], &created, 1) == 1 && created == 1;
        close(ready[0]);
        m_release = release[1];
    }
    ~OtherProcessWindow() { End(); }
    bool Created() const { return m_created; }
    // Lets the child destroy its window and end, and waits for it.
    void End() {
        // Must come before waitpid, since the child waits for this close and the two would
        // otherwise wait for each other. Resetting both fields lets the destructor call End again
        // harmlessly.
        if (m_release >= 0) close(m_release);
        m_release = -1;
        int status = 0;
        if (m_process > 0) waitpid(m_process, &status, 0);
        m_process = -1;
    }

private:
    pid_t m_process = -1;
    int m_release = -1;
    bool m_created = false;
};

TEST_F(Win32Window, AnotherProcesssWindowGetsAHandleOfItsOwn) {
    testsupport::TempDir dir;
    // Set before the fork, so that the child enters its window in the same folder.
    testing::SetWindowRegistryFolder((dir.path() / "windows").string());
    // The other process numbers its windows as this one does: its window has
    // the number this process gives its next one.
    OtherProcessWindow theirs;
    ASSERT_TRUE(theirs.Created());

    HWND mine = Make(0, 10, 10);
    HWND found = FindWindowA("recorder", "theirs");
    EXPECT_NE(found, nullptr);
    EXPECT_NE(found, mine);
    EXPECT_EQ(FindWindowA("Recorder", "Theirs"), found);  // the same handle at each call
    EXPECT_EQ(FindWindowA("Recorder", "Caption"), mine);
    // No call takes it for a window of this process.
    g_seen.clear();
    EXPECT_EQ(SendMessageA(found, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(found, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(found));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(IsWindow(mine));

    theirs.End();
    EXPECT_EQ(FindWindowA("Recorder", "Theirs"), nullptr);  // gone with its process
    DestroyWindow(mine);
    testing::SetWindowRegistryFolder("");
}

// Entries that name no running copy are not taken for one and are removed:
// an id no process can have (it would wrap to -1, every process, as a pid_t),
// a start time of 0 (what a failed read gives), this process's id with
// another start time. The live copy's entry stays.
TEST_F(Win32Window, EntriesThatNameNoRunningCopyAreRemoved) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path() / "windows";
    testing::SetWindowRegistryFolder(folder.string());
    OtherProcessWindow theirs;
    ASSERT_TRUE(theirs.Created());
    const std::string ours = std::to_string(getpid());
    // A file name is a process id, a dot and a window number; the first line inside is the start
    // time. The parent process and this one do run, so only the start time can rule their entries
    // out.
    const struct {
        std::string name;
        const char* startTime;
    } cases[] = {
        {"4294967295.1", "0"},
        {"4294967297.1", "0"},  // wraps to process 1
        {"4194304.1", "0"},
        {std::to_string(getppid()) + ".1", "0"},
        {ours + ".5", "1"},
        {"-1.1", "0"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the search reads it.
        std::ofstream(folder / c.name) << c.startTime << "\nStale\nStale\n";
    }
    EXPECT_EQ(FindWindowA("Stale", "Stale"), nullptr);
    for (const auto& c : cases) EXPECT_FALSE(std::filesystem::exists(folder / c.name)) << c.name;
    EXPECT_NE(FindWindowA("Recorder", "Theirs"), nullptr);
    theirs.End();
    testing::SetWindowRegistryFolder("");
}

// Sets or clears an environment variable for the test's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // The old value is copied because setenv may invalidate the pointer from getenv. m_had
        // keeps a variable that was set but empty apart from one that was unset.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        Set(value);
    }
    ~ScopedVariable() { Set(m_had ? m_old.c_str() : nullptr); }
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(m_name, value, 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// The single-copy check sees the windows of one login session: the registry
// lives in the session's runtime folder, else in the temporary folder the
// environment names, so runs with environments of their own never meet.
TEST_F(Win32Window, OnlyWindowsOfTheSameSessionAreFound) {
    // Declared first and so destroyed last, after the child has ended and the variables are
    // restored.
    testsupport::TempDir dir;
    const std::string ours = (dir.path() / "ours").string();
    const std::string other = (dir.path() / "other").string();
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(other);
    ScopedVariable runtime("XDG_RUNTIME_DIR", ours.c_str());
    ScopedVariable temporary("TMPDIR", nullptr);
    testing::SetWindowRegistryFolder("");
    // Forked while the runtime folder is "ours", so its window is entered there. Later changes to
    // the variables touch this process alone.
    OtherProcessWindow theirs;
    ASSERT_TRUE(theirs.Created());

    const std::string entry = "/kazerin-win32-windows-" + std::to_string(getuid());
    const struct {
        const char* runtime;
        const char* temporary;
        std::string folder;
        bool found;
    } cases[] = {
        {ours.c_str(), nullptr, ours + entry, true},
        {other.c_str(), ours.c_str(), other + entry, false},  // the runtime folder comes first
        {nullptr, ours.c_str(), ours + entry, true},
        {nullptr, other.c_str(), other + entry, false},
        {"relative", ours.c_str(), ours + entry, true},  // not an absolute path: not trusted
        {nullptr, nullptr, "/tmp" + entry, false},
    };
    // The folder must follow the environment at each call: one remembered from the first row would
    // fail the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        runtime.Set(c.runtime);
        temporary.Set(c.temporary);
        EXPECT_EQ(testing::WindowRegistryFolder(), c.folder);
        EXPECT_EQ(FindWindowA("Recorder", "Theirs") != nullptr, c.found);
    }
}

TEST_F(Win32Window, DeviceNotificationsRecordTheirFilterAndCanFail) {
    HWND w = Make(0, 10, 10);
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid.Data1 = 0x1234;
    // The flag asks for all interface classes, yet the filter's class must still be recorded.
    HDEVNOTIFY n = RegisterDeviceNotificationA(w, &filter, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(testing::LastDeviceNotificationClass().Data1, 0x1234u);
    EXPECT_EQ(testing::DeviceNotificationCount(), 1u);
    // Arms a single failure: the next registration answers null and the one after it succeeds.
    testing::FailNextRegisterDeviceNotification();
    EXPECT_EQ(RegisterDeviceNotificationA(w, &filter, 0), nullptr);
    EXPECT_NE(RegisterDeviceNotificationA(w, &filter, 0), nullptr);
    EXPECT_TRUE(UnregisterDeviceNotification(n));
}

}  // namespace
