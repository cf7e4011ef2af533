// Whole runs of the program driven by test scripts, input logs and their
// playback, and screenshots of the back buffer.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkApplicationScript.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSemantic.h"
#include "Inputs/ZodivInputsSource.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "TestSupport.h"
#include "d3d11/D3D11Device.h"
#include "input/InputTesting.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32Message.h"
#include "win32/Win32MessageBox.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Time.h"
#include "win32/Win32Window.h"
#include "win32/Win32WindowRegistry.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PFramework;
namespace w32 = platform::win32::testing;
namespace hw = platform::input::testing;
namespace fs = std::filesystem;

// A game stand-in that notes every change of the first keyboard's recorded
// keys as "frame:channel:state", presses keys of its own on chosen frames,
// and can clear the back buffer when it renders.
class KeyWatchingApplication : public PApplication {
public:
    struct PPress {
        uint32_t frame;
        uint8_t scanCode;
        bool down;
    };

    PResult update() override {
        ++m_updates;
        m_frameNumbers.push_back(m_frameCount);
        const uint32_t frame = m_frameCount;
        for (uint32_t channel = 28; channel < 124; ++channel) {
            const bool down = m_inputMapper->isKeyDown(0, channel);
            if (down != m_down[channel]) {
                m_changes.push_back(std::to_string(frame) + ":" + std::to_string(channel) + ":" + (down ? "1" : "0"));
                m_down[channel] = down;
            }
        }
        if (m_inputMapper->m_mouseLeftDown) {
            m_mouse.push_back({m_inputMapper->m_mouseX, m_inputMapper->m_mouseY, m_inputMapper->m_mouseDeltaX,
                               m_inputMapper->m_mouseDeltaY});
        }
        for (const PPress& press : m_presses) {
            if (press.frame == m_frameCount) hw::PostKey(GetGameWindow(), press.scanCode, press.down);
        }
        if (m_frameCount == m_closeAt) PostCloseRequest();
        return PE_NOERR;
    }
    PResult render() override {
        if (m_clear) {
            PRenderContextLock lock;
            PRendering::PRenderInterface& renderInterface = PRendering::PRenderInterface::GetInstance();
            if (m_width != 0) renderInterface.resizeBackBuffer(m_width, m_height);
            renderInterface.setClearColour(0.2f, 0.4f, 0.6f, 1.0f);
            renderInterface.bindRenderTargets(PRendering::PCLEAR_COLOUR);
            if (m_paintTopRow) PaintTopRowRed(renderInterface);
        }
        return PE_NOERR;
    }

    // The back buffer's top row red, written as any texture update.
    static void PaintTopRowRed(PRendering::PRenderInterface& renderInterface) {
        PRendering::PTexture2D& buffer = renderInterface.getBackBufferTexture();
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < buffer.m_width; ++x) row.insert(row.end(), {255, 0, 0, 255});
        const platform::d3d11::D3D11_BOX box = {0, 0, 0, buffer.m_width, 1, 1};
        renderInterface.getContext()->UpdateSubresource(buffer.m_buffers[0].m_texture, 0, &box, row.data(),
                                                        uint32_t(row.size()), 0);
    }

    std::vector<PPress> m_presses;
    std::vector<std::string> m_changes;
    std::vector<uint32_t> m_frameNumbers;
    std::vector<std::array<int32_t, 4>> m_mouse;  // x, y and the deltas while the left button is down
    bool m_down[124] = {};
    uint32_t m_closeAt = 0;
    int m_updates = 0;
    bool m_clear = false;
    bool m_paintTopRow = false;
    uint32_t m_width = 0, m_height = 0;  // a back-buffer size of the test's own
};

class Scripted : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        w32::SetWindowRegistryFolder((m_dir.path() / "windows").string());
        w32::ResetWindows();
        w32::ClearMessageQueue();
        w32::ResetMonitors();
        w32::ResetMessageBoxes();
        w32::UseVirtualClock(true);
        platform::d3d11::testing::ResetDevices();
        hw::Reset();
        CloseState = 0;
        QuitConfirmed = true;  // no game asks before closing
        GetWindowState() = {};
        GetDisplayState() = {};
        GetCommandLineOptions() = {};
    }
    void TearDown() override {
        w32::ResetWindows();
        w32::ClearMessageQueue();
        w32::UseVirtualClock(false);
        w32::SetWindowRegistryFolder("");
        GetCommandLineOptions() = {};
        QuitConfirmed = false;
        hw::Reset();
        fs::current_path(m_previous);
    }
    int Run(const std::string& arguments) {
        std::u16string line = u"kazerin ";
        for (char c : arguments) line += static_cast<char16_t>(c);
        w32::SetCommandLine(line);
        GetCommandLineOptions() = {};  // one run per process in real life
        return WinMain(nullptr, nullptr, nullptr, 1);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir.path() / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(m_dir.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
    testsupport::CapturedOutput m_output;
};

TEST_F(Scripted, ALoggedRunReplaysTheSameKeyChangesOnTheSameFrames) {
    std::vector<std::string> recorded;
    {
        KeyWatchingApplication app;
        // A key posted during a frame reaches the devices at the next poll.
        app.m_presses = {{4, 0x1E, true}, {7, 0x39, true}, {8, 0x1E, false}, {10, 0x39, false}};
        app.m_closeAt = 12;
        ASSERT_EQ(Run("-log=keys.log"), 0);
        recorded = app.m_changes;
        EXPECT_EQ(app.m_fixedTimeStep, 0.01666f);
    }
    const std::vector<std::string> expected = {"5:28:1", "8:80:1", "9:28:0", "11:80:0"};
    EXPECT_EQ(recorded, expected);
    const std::string log = Read("keys.log");
    EXPECT_EQ(log, "0:Timestep:0.016660\n5:KB:0:0:1\n8:KB:0:52:1\n9:KB:0:0:0\n11:KB:0:52:0\n");
    EXPECT_NE(m_output.take().find("INFO: Wrote 67 bytes to log file: keys.log\n"), std::string::npos);

    KeyWatchingApplication replay;
    ASSERT_EQ(Run("-input=keys.log"), 0);
    EXPECT_EQ(replay.m_changes, recorded);
    EXPECT_EQ(replay.m_fixedTimeStep, 0.01666f);  // from the log's first line
    // Frames(000012) after InputSource, and one more update at each key change.
    EXPECT_EQ(replay.m_updates, 16);
}

// A game whose input map names its keys: "Jump" on Space (+) and A (-), and
// actions whose names playback could not find again, on B, C and D.
class MappedKeyApplication : public KeyWatchingApplication {
public:
    MappedKeyApplication() {
        addAction("Jump", "Key_Space", "Key_A");
        addAction(nullptr, "Key_B", nullptr);
        addAction("Menu:Open", "Key_C", nullptr);
        addAction(std::string(128, 'x').c_str(), "Key_D", nullptr);
    }
    PResult initApplication(char**, int) override {
        m_inputMapper->m_inputMap = &m_map;
        return PE_NOERR;
    }
    PResult exitApplication() override {
        m_inputMapper->m_inputMap = nullptr;
        return PE_NOERR;
    }
    void addAction(const char* name, const char* positive, const char* negative) {
        auto* key = new PInputs::PInputSourceKey();
        key->m_positiveKeySemantic = PInputs::PInputKeySemantic::FindObject(positive);
        key->m_negativeKeySemantic = negative ? PInputs::PInputKeySemantic::FindObject(negative) : nullptr;
        key->resolveChannels();
        auto* action = new PInputs::PInputAction();
        if (name) action->m_name.assign(name);
        action->m_inputSources.append(key);
        m_map.m_inputActions.append(action);
    }
    PInputs::PInputMap m_map;
};

// Keys of named actions are logged by action and replayed through the map; a
// key whose action has no name, or one a log line cannot carry whole, is
// logged by itself.
TEST_F(Scripted, KeysOfMappedActionsAreLoggedByActionAndReplayed) {
    std::vector<std::string> recorded;
    {
        MappedKeyApplication app;
        app.m_presses = {{2, 0x39, true},  {3, 0x1E, true},  {4, 0x30, true}, {4, 0x2E, true},
                         {4, 0x20, true},  {5, 0x39, false}, {6, 0x30, false}};
        app.m_closeAt = 8;
        ASSERT_EQ(Run("-log=mapped.log"), 0);
        recorded = app.m_changes;
    }
    const std::vector<std::string> expected = {"3:80:1", "4:28:1", "5:29:1", "5:30:1", "5:31:1", "6:80:0", "7:29:0"};
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(Read("mapped.log"),
              "0:Timestep:0.016660\n3:IK:Jump:+:1\n4:IK:Jump:-:1\n5:KB:0:1:1\n5:KB:0:2:1\n5:KB:0:3:1\n"
              "6:IK:Jump:+:0\n7:KB:0:1:0\n");
    m_output.take();
    hw::Reset();  // the keys left down in the first run are not down in the second

    MappedKeyApplication replay;
    ASSERT_EQ(Run("-input=mapped.log"), 0);
    EXPECT_EQ(replay.m_changes, recorded);
    EXPECT_EQ(m_output.take().find("Couldn't map input action"), std::string::npos);
}

TEST_F(Scripted, LateRecordsApplyAtTheNextFrameWithTheirOwnNumbers) {
    Write("late.log",
          "# comment\n"
          "1:KB:0:0:1\n"
          "2:KB:0:1:1\n"
          "no colon here\n"
          "4:KB:0:1:0\n"
          "5:KB:6:0:1\n"
          "5:Echo:embedded\n"
          "6:Bogus:1\n");
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-input=late.log"), 0);
    // The script's own two commands take frames 1 and 2.
    const std::vector<std::string> expected = {"3:28:1", "3:29:1", "4:29:0"};
    EXPECT_EQ(app.m_changes, expected);
    const std::string out = m_output.take();
    EXPECT_NE(out.find("INPUT:1:KB:0:0:1 @ frame=3\n"), std::string::npos);
    EXPECT_NE(out.find("INPUT:2:KB:0:1:1 @ frame=3\n"), std::string::npos);
    EXPECT_NE(out.find("No Keyboard found for input stream (no more warnings).\n"), std::string::npos);
    EXPECT_NE(out.find("Found embedded script command: <Echo> params: <embedded> @ frame 5\n"), std::string::npos);
    EXPECT_NE(out.find("embedded\n"), std::string::npos);
    EXPECT_NE(out.find("Unknown input identifier: <Bogus> (no more warnings).\n"), std::string::npos);
    EXPECT_EQ(app.m_updates, 7 + 2);  // Frames(000007) and an update at each frame that set keys
}

TEST_F(Scripted, EmbeddedFramesRecordsPlayOneAfterAnotherWithoutNesting) {
    // One level of playback per record would run out of stack long before the end.
    std::string log;
    for (int i = 0; i < 50000; ++i) log += "0:Frames:\n";
    log += "0:KB:0:0:1\n";
    Write("frames.log", log);
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-input=frames.log"), 0);
    // In file order: the embedded frames, then the key with its update, then the script's frame.
    EXPECT_EQ(app.m_updates, 50000 + 2);
    ASSERT_EQ(app.m_changes.size(), 1u);
    EXPECT_EQ(app.m_changes[0].substr(app.m_changes[0].find(':')), ":28:1");
}

TEST_F(Scripted, ALogThatLoadsALogOfItsOwnPlaybackIsRefusedAndPlaysOn) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // name, text; the first is played
        const char* refused;
    };
    const Case cases[] = {
        {"itself", {{"self.log", "0:InputSource:self.log\n1:KB:0:0:1\n"}}, "self.log"},
        {"itself under another spelling", {{"Self.log", "0:InputSource:./SELF.LOG\n1:KB:0:0:1\n"}}, "./SELF.LOG"},
        {"a cycle of two",
         {{"a.log", "0:InputSource:b.log\n"}, {"b.log", "0:Echo:in b\n0:InputSource:a.log\n1:KB:0:0:1\n"}},
         "a.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.files) Write(name, text);
        KeyWatchingApplication app;
        ASSERT_EQ(Run(std::string("-input=") + c.files[0].first), 0);
        const std::string out = m_output.take();
        EXPECT_NE(out.find(std::string("Input log '") + c.refused + "' is already being played; not loaded again\n"),
                  std::string::npos)
            << out;
        // The records after the refused one still play.
        ASSERT_EQ(app.m_changes.size(), 1u);
        EXPECT_EQ(app.m_changes[0].substr(app.m_changes[0].find(':')), ":28:1");
    }
}

TEST_F(Scripted, ALogMayBeLoadedAgainByTheScriptOnceItsPlaybackEnded) {
    Write("once.log", "0:Echo:played\n");
    Write("twice.txt", "InputSource(once.log) Frames(1) InputSource(once.log) Frames(1) Quit()");
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-script=twice.txt"), 0);
    const std::string out = m_output.take();
    EXPECT_EQ(out.find("already being played"), std::string::npos);
    const size_t first = out.find("played\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find("played\n", first + 1), std::string::npos);
}

TEST_F(Scripted, MouseCoordinatesAndFrameNumbersAtTheEndsOfTheirRangeDoNotOverflow) {
    Write("mouse.txt",
          "Mousepress(2147483647,-2147483648) Mousepress(-2147483648,2147483647) Mousepress(99999999999,-7) "
          "Mousepress(3) Quit()");
    {
        KeyWatchingApplication app;
        ASSERT_EQ(Run("-script=mouse.txt"), 0);
        // Positions clamped to 32 bits; movements from the cursor's last place
        // stop at the ends of the range instead of wrapping round to the other sign.
        // Each row: x, y and the signs of their movements (0: not checked).
        const std::array<int32_t, 4> expected[] = {
            {INT_MAX, INT_MIN, 1, -1}, {INT_MIN, INT_MAX, -1, 1}, {INT_MAX, -7, 1, 0}, {3, 0, 0, 0}};
        ASSERT_EQ(app.m_mouse.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const std::array<int32_t, 4>& m = app.m_mouse[i];
            const std::array<int32_t, 4> seen = {m[0], m[1], expected[i][2] ? (m[2] > 0 ? 1 : -1) : 0,
                                                 expected[i][3] ? (m[3] > 0 ? 1 : -1) : 0};
            EXPECT_EQ(seen, expected[i]) << i;
        }
    }
    // The playback script runs one frame past the log's last record.
    for (const char* last : {"2147483647", "99999999999"}) {
        SCOPED_TRACE(last);
        Write("late.log", std::string("0:Quit:\n") + last + ":KB:0:0:1\n");
        KeyWatchingApplication app;
        ASSERT_EQ(Run("-input=late.log"), 0);
        EXPECT_TRUE(app.m_quitting);
        EXPECT_TRUE(app.m_changes.empty());
    }
}

TEST_F(Scripted, ALogInAFolderThatDoesNotExistIsReported) {
    KeyWatchingApplication app;
    app.m_closeAt = 2;
    ASSERT_EQ(Run("-log=missing/keys.log"), 0);
    EXPECT_NE(m_output.take().find("Unable to get open writer stream to file 'missing/keys.log'\n"), std::string::npos);
    EXPECT_EQ(app.m_inputLog, nullptr);
    EXPECT_EQ(app.m_updates, 2);
}

TEST_F(Scripted, SettingsWithAScreenModeOrWindowSizeOutOfRangeStillStartTheProgram) {
    fs::create_directory(m_dir.path() / "savedata");
    Write("savedata/SYSDATA", std::string(16384, '\xFF'));
    Write("quit.txt", "Frames(1) Quit()");
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-script=quit.txt"), 0);
    EXPECT_EQ(app.m_updates, 1);
    EXPECT_EQ(app.m_display.m_width, 1024);  // the fresh block's window size
    EXPECT_EQ(app.m_display.m_height, 576);
}

TEST_F(Scripted, AMissingInputLogEndsThePlaybackScript) {
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-input=missing.log"), 0);
    EXPECT_NE(m_output.take().find("Error opening : missing.log"), std::string::npos);
    EXPECT_EQ(app.m_updates, 0);
}

TEST_F(Scripted, FramesRunsExactlyThatManyFramesOnePerLoopTurn) {
    Write("three.txt", "Frames(3)\n");
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-script=three.txt"), 0);
    EXPECT_EQ(app.m_updates, 3);
    const std::vector<uint32_t> numbers = {3, 4, 5};
    EXPECT_EQ(app.m_frameNumbers, numbers);
}

// A step that is no finite positive number is real time, a huge one a
// second: the frames' time stays a number the game can count in.
TEST_F(Scripted, TimestepTakesAFiniteStepOfAtMostASecond) {
    const struct {
        const char* step;
        float fixed;
    } cases[] = {{"nan", 0.0f}, {"inf", 0.0f}, {"-inf", 0.0f}, {"1e39", 1.0f}, {"1e30", 1.0f}, {"0.5", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Write("step.txt", std::string("Timestep(") + c.step + ")\nFrames(2)\n");
        KeyWatchingApplication app;
        ASSERT_EQ(Run("-script=step.txt"), 0);
        EXPECT_EQ(app.m_fixedTimeStep, c.fixed);
        EXPECT_TRUE(std::isfinite(app.m_totalTime));
        EXPECT_LT(app.m_totalTime, 10.0);
        EXPECT_TRUE(std::isfinite(app.m_elapsedTime));
    }
}

TEST_F(Scripted, EchoPrintsOnTheFirstFrameAndQuitEndsOnTheSecond) {
    Write("echo.txt", "Echo(hello)\n  # a comment line Quit()\nQuit()\nEcho(never)\n");
    KeyWatchingApplication app;
    ASSERT_EQ(Run("-script=echo.txt"), 0);
    const std::string out = m_output.take();
    EXPECT_NE(out.find("hello\n"), std::string::npos);
    EXPECT_EQ(out.find("never"), std::string::npos);
    EXPECT_TRUE(app.m_quitting);
    EXPECT_EQ(app.m_frameCount, 2u);
    EXPECT_EQ(app.m_updates, 0);
}

TEST_F(Scripted, BadCommandsEndTheScriptWithTheirMessages) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"Echo(one) Echo two", "Badly formed command Echo\n"},
        // A name runs to the '(' whatever it holds.
        {"Echo(one) Echo two Echo(three)", "Unrecognised command Echo two Echo(three)\n"},
        {"Echo(one) )Echo( Echo(three)", "Badly formed command )Echo(\n"},
        {"Echo(one) (x) Echo(three)", "Badly formed command (x)\n"},
        {"Echo(one) Jump(high) Echo(three)", "Unrecognised command Jump(high)\n"},
        {"Echo(one) Buttonpress(Home) Echo(three)", "Unrecognised argument 'Home' passed to Buttonpress()\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Write("bad.txt", c.script);
        KeyWatchingApplication app;
        ASSERT_EQ(Run("-script=bad.txt"), 0);
        const std::string out = m_output.take();
        EXPECT_NE(out.find("one\n"), std::string::npos);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("three\n"), std::string::npos);
    }
}

TEST_F(Scripted, KeyAndButtonCommandsDriveTheRecordedStates) {
    Write("keys.txt", "keydown(a) ButtonDown(cross) Frames(1) KeyUp(A) ButtonUp(Cross) Frames(1) Keypress(z)");
    KeyWatchingApplication app;
    hw::ConnectPad(hw::PadKind::XInput);
    ASSERT_EQ(Run("-script=keys.txt"), 0);
    // A frame runs with the count one ahead of its loop turn; Keypress runs
    // its own update on the turn after.
    const std::vector<std::string> expected = {"5:28:1", "9:28:0", "9:53:1"};
    EXPECT_EQ(app.m_changes, expected);
    EXPECT_EQ(app.m_updates, 3);
}

TEST(ScriptInput, CharactersAndButtonNames) {
    const std::pair<int, uint32_t> keys[] = {{'a', 28}, {'Z', 53}, {'1', 54}, {'9', 62}, {'0', 63}, {27, 64},
                                             {13, 77},  {' ', 80}, {'/', 90}, {29, 91},  {31, 94},  {'!', 0}};
    for (const auto& [c, channel] : keys) EXPECT_EQ(KeyChannelForCharacter(c), channel) << c;
    EXPECT_EQ(ButtonChannelForName("square"), 11u);
    EXPECT_EQ(ButtonChannelForName("START"), 20u);
    EXPECT_EQ(ButtonChannelForName("Left"), 26u);
    EXPECT_EQ(ButtonChannelForName("L1"), 0u);
}

uint32_t U32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The header a standard reader checks: sizes that match the file, rows of
// whole 4-byte words.
void ExpectBmpHeader(const std::string& bmp, uint32_t width, uint32_t height) {
    const uint32_t stride = (3 * width + 3) & ~3u;
    ASSERT_EQ(bmp.size(), 54u + stride * height);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), width);
    EXPECT_EQ(U32(bmp, 22), height);
    EXPECT_EQ(uint8_t(bmp[26]), 1);
    EXPECT_EQ(uint8_t(bmp[28]), 24);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), stride * height);
}

// Debian's ImageMagick, when it is installed; its exit code and output.
std::pair<int, std::string> RunImageMagick(const std::string& arguments) {
    const std::string command = "/usr/bin/convert " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(Scripted, ScreenshotOfA720pBackBufferHoldsTheClearedColour) {
    Write("shot.txt", "Frames(2) RenderFrame(shot.bmp,ignored) Quit()");
    KeyWatchingApplication app;
    app.m_clear = true;
    ASSERT_EQ(Run("-resolution=720p -script=shot.txt"), 0);
    EXPECT_NE(m_output.take().find("PApplication::screenshot: shot.bmp \n"), std::string::npos);
    const std::string bmp = Read("shot.bmp");
    ASSERT_EQ(bmp.size(), 2764854u);
    ExpectBmpHeader(bmp, 1280, 720);
    size_t wrong = 0;
    for (size_t at = 54; at < bmp.size(); at += 3) {
        if (uint8_t(bmp[at]) != 153 || uint8_t(bmp[at + 1]) != 102 || uint8_t(bmp[at + 2]) != 51) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// 854 pixels make rows of 2,562 bytes, stored as 2,564. The picture's top
// row is red: a reader that takes the rows as stored, bottom first, sees it
// at the top.
TEST_F(Scripted, AScreenshotOfAnOddWidthIsAStandardUprightBmp) {
    Write("shot.txt", "Frames(1) RenderFrame(shot.bmp) Quit()");
    KeyWatchingApplication app;
    app.m_clear = true;
    app.m_paintTopRow = true;
    app.m_width = 854;
    app.m_height = 480;
    ASSERT_EQ(Run("-msaa=1 -script=shot.txt"), 0);  // a single-sampled buffer takes CPU writes
    const std::string bmp = Read("shot.bmp");
    ExpectBmpHeader(bmp, 854, 480);
    ASSERT_EQ(bmp.size(), 54u + 2564u * 480u);
    const size_t bottom = 54, top = 54 + size_t(2564) * 479;
    for (size_t x = 0; x < 854; ++x) {
        ASSERT_EQ(uint8_t(bmp[bottom + 3 * x]), 153) << x;  // blue, green, red of the clear
        ASSERT_EQ(uint8_t(bmp[bottom + 3 * x + 2]), 51) << x;
        ASSERT_EQ(uint8_t(bmp[top + 3 * x]), 0) << x;
        ASSERT_EQ(uint8_t(bmp[top + 3 * x + 2]), 255) << x;
    }
    EXPECT_EQ(bmp.substr(bottom + 2562, 2), std::string(2, '\0'));  // the row's padding

    if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const auto [status, info] = RunImageMagick("shot.bmp info:");
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("854x480"), std::string::npos) << info;
    const auto [cropStatus, corner] = RunImageMagick("shot.bmp -crop 1x1+0+0 -depth 8 txt:-");
    EXPECT_EQ(cropStatus, 0) << corner;
    EXPECT_NE(corner.find("#FF0000"), std::string::npos) << corner;
}

TEST_F(Scripted, AScriptThatCannotBeOpenedLeavesTheOrdinaryFrames) {
    KeyWatchingApplication app;
    app.m_closeAt = 3;
    ASSERT_EQ(Run("-script=nothing.txt"), 0);
    EXPECT_NE(m_output.take().find("Unable to get open reader stream to file 'nothing.txt'"), std::string::npos);
    EXPECT_EQ(app.m_updates, 3);
}

}  // namespace
