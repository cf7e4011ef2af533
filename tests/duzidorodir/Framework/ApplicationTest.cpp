/*
 * Drives the program's WinMain from start to exit inside the test process, with windows, clock,
 * message boxes and device under test control, then checks the log, counters and globals the run
 * left behind. An application object is constructed before Run and never passed to it; its
 * overridden hooks steer the run by posting the close request, dropping the foreground or
 * returning an error. CloseState, QuitConfirmed, the display state and the command line options
 * are process-wide, so the Entry fixture resets them before a test. Further tests call the option
 * parser, the frame limiter and the viewport directly, without a run.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"
#include "d3d11/D3D11Device.h"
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
using namespace platform::win32;
namespace w32 = platform::win32::testing;
namespace fs = std::filesystem;

// A game stand-in that drives its own run: it leaves the foreground, comes
// back, and asks to close after a number of frames.
class ScriptedApplication : public PApplication {
public:
    PResult startUp() override {
        ++m_startUps;
        return m_startUpResult;
    }
    PResult initScene() override {
        m_log.push_back("initScene");
        return PE_NOERR;
    }
    PResult resize() override {
        // Logged before the base class acts, so the entry shows the elapsed time at the moment of
        // the call. std::to_string prints six decimals, which is why a test compares with
        // "0.000000".
        m_log.push_back("resize elapsed=" + std::to_string(m_elapsedTime));
        return PApplication::resize();
    }
    // The frame count is already 1 in the first update, so a trigger left at 0 never fires.
    // PostCloseRequest only queues the request: CloseState becomes 1 between frames, and the
    // update after that confirms and posts again. With m_closeAt 5 the request goes out in frame
    // 5, the answer in frame 6, and the run ends with a frame count of 6.
    PResult update() override {
        m_factors.push_back(FocusTimeFactor);
        if (m_frameCount == m_loseFocusAt) w32::SetForeground(nullptr);
        if (m_frameCount == m_closeAt) PostCloseRequest();
        // The game's exit question, answered yes.
        if (CloseState == 1 && m_answersQuestion) {
            QuitConfirmed = true;
            PostCloseRequest();
        }
        // Nobody answers: a loop still running frames long after is let go,
        // for the test to see it.
        if (!m_answersQuestion && m_frameCount > 50) QuitConfirmed = true;
        return m_updateResult;
    }
    PResult idle() override {
        ++m_idles;
        return PE_NOERR;
    }
    // Without taking the foreground back here, the run would stay in the background, where updates
    // are skipped, and the update that posts the close would not be reached.
    PResult focusLost() override {
        ++m_focusLost;
        w32::SetForeground(GetGameWindow());  // the user clicks the window again
        return PE_NOERR;
    }
    PResult focusRegained() override {
        ++m_focusRegained;
        return PE_NOERR;
    }
    PResult exitScene() override {
        m_log.push_back("exitScene");
        return PE_NOERR;
    }
    PResult exitApplication() override {
        m_log.push_back("exitApplication");
        return PE_NOERR;
    }

    PResult m_startUpResult = PE_NOERR;
    PResult m_updateResult = PE_NOERR;
    // When false, the close question is left open, so a run can end only by a path that doesn't
    // ask it, or by the release after frame 50.
    bool m_answersQuestion = true;
    uint32_t m_loseFocusAt = 0;
    uint32_t m_closeAt = 5;
    int m_startUps = 0;
    int m_idles = 0;
    int m_focusLost = 0;
    int m_focusRegained = 0;
    // FocusTimeFactor as seen by each update, one entry per frame run, so index 0 belongs to frame
    // 1.
    std::vector<float> m_factors;
    std::vector<std::string> m_log;
};

// Runs every world-matrix job at once, counting them.
class PCountingPool final : public PThreadPoolImmediate {
public:
    // Counting here gives the number of batches the matrix update was split into, not the number
    // of nodes.
    void addJobAndKick(PThreadPoolJob* job) override {
        ++m_jobs;
        PThreadPoolImmediate::addJobAndKick(job);
    }
    int m_jobs = 0;
};

// A game with a chain of nodes in its world, placed every frame.
class NodeApplication : public ScriptedApplication {
public:
    // More than one job's worth but less than two: at 100 nodes a job, 150 nodes make a full job
    // and a half-filled one, so the split itself is tested.
    static constexpr uint32_t kNodes = 150;

    PResult initScene() override {
        m_nodes = static_cast<PScene::PNode*>(m_cluster.createInstances(kNodes, GetTypeDescriptor<PScene::PNode>(), 0));
        m_matrices = static_cast<PWorldMatrix*>(m_cluster.createInstances(kNodes, GetTypeDescriptor<PWorldMatrix>(), 0));
        if (!m_nodes || !m_matrices) return PE_OUT_OF_MEMORY;
        // Builds one long chain, each node the child of the one before and moved by 1 in x from
        // its parent. World positions therefore add up along the chain: node 0 lands at x = 1 and
        // node 149 at x = 150, which comes out right only if parents are updated before their
        // children, across the job boundary too.
        for (uint32_t i = 0; i < kNodes; ++i) {
            m_nodes[i].setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(1, 0, 0)));
            m_nodes[i].setLocalToWorldMatrix(&m_matrices[i]);
            if (i > 0) m_nodes[i - 1].addChild(&m_nodes[i]);
        }
        m_world.addCluster(&m_cluster);
        return ScriptedApplication::initScene();
    }
    PResult animate() override {
        // Read during a frame because the ring has given its memory back by the time Run returns.
        m_ringSize = PPreprocessRingBuffer::GetInstance()->getSize();
        UpdateWorldMatrices(m_world, &m_pool);
        return PE_NOERR;
    }
    // The cluster belongs to this class and is destroyed before the inherited m_world, so it
    // leaves the world here first. Its nodes and matrices stay alive with the application object,
    // which lets a test read them after the run.
    PResult exitScene() override {
        m_world.removeCluster(&m_cluster);
        return ScriptedApplication::exitScene();
    }

    PCluster m_cluster;
    PScene::PNode* m_nodes = nullptr;
    PWorldMatrix* m_matrices = nullptr;
    PCountingPool m_pool;
    uint32_t m_ringSize = 0;
};

// Gives a run a clean process: an own temporary working directory, an empty window and message
// state, a virtual clock and reset globals. The reset matters because a finished run leaves
// CloseState at 4, and the next one must not start from there.
class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        // The window registry lives in a folder on disk, so a forked process that inherits this
        // setting shares it and can see this process's windows, and the other way round.
        w32::SetWindowRegistryFolder((m_dir.path() / "windows").string());
        w32::ResetWindows();
        w32::ClearMessageQueue();
        w32::ResetMonitors();
        w32::ResetMessageBoxes();
        w32::UseVirtualClock(true);
        platform::d3d11::testing::ResetDevices();
        CloseState = 0;
        QuitConfirmed = false;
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
        // Leaves the temporary directory while it still exists; m_dir is destroyed only after
        // TearDown.
        fs::current_path(m_previous);
    }
    // The arguments go in through SetCommandLine, as WinMain gets a null command line parameter.
    // The result is the exit code of the process.
    int Run(const std::u16string& commandLine) {
        w32::SetCommandLine(commandLine);
        return WinMain(nullptr, nullptr, nullptr, 1);
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
    testsupport::CapturedOutput m_output;
};

TEST_F(Entry, RunsFramesOnAFixedStepAndClosesInOrder) {
    ScriptedApplication app;
    app.m_closeAt = 5;
    EXPECT_EQ(Run(u"kazerin.exe -timestep=0.01666"), 0);
    // The fixed step makes the total time exact in frames: six frames of 0.01666 give 0.09996,
    // however long the test really takes.
    EXPECT_EQ(app.m_startUps, 1);
    EXPECT_EQ(app.m_frameCount, 6u);  // the close is confirmed on the frame after the request
    EXPECT_NEAR(app.m_totalTime, 6 * 0.01666, 1e-6);
    ASSERT_GE(app.m_log.size(), 4u);
    EXPECT_EQ(app.m_log[0], "initScene");
    EXPECT_EQ(app.m_log[1], "resize elapsed=0.000000");  // first frame, before any update
    EXPECT_EQ(app.m_log[app.m_log.size() - 2], "exitScene");
    EXPECT_EQ(app.m_log.back(), "exitApplication");
    EXPECT_EQ(CloseState, 4);
    EXPECT_EQ(w32::WindowCount(), 0u);
    EXPECT_EQ(PRendering::PRenderThread::GetInstance().getState(), PRendering::PRenderThread::STATE_STOPPING);
    EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), 0u);  // device released
    EXPECT_EQ(platform::d3d11::testing::DeviceCreationCount(), 1);
}

TEST_F(Entry, TheWorldMatricesAreUpdatedAsJobsInTheApplicationsRing) {
    NodeApplication app;
    // The close is asked for in frame 2 and confirmed in frame 3, so three frames run and the pool
    // should have counted 2 * 3 = 6 jobs.
    app.m_closeAt = 2;
    EXPECT_EQ(Run(u"kazerin -timestep=0.01666"), 0);
    EXPECT_EQ(app.m_ringSize, PPreprocessRingBuffer::DEFAULT_SIZE);
    EXPECT_EQ(app.m_pool.m_jobs, 2 * int(app.m_frameCount));  // 100 nodes a job
    EXPECT_EQ(app.m_matrices[NodeApplication::kNodes - 1].getMatrix4().getTranslation().getX(),
              float(NodeApplication::kNodes));
    EXPECT_FALSE(PPreprocessRingBuffer::GetInstance()->hasMemory());  // given back at the end
}

TEST_F(Entry, FocusLossSkipsFramesAndTheFirstFrameBackHasNoTime) {
    ScriptedApplication app;
    // The second update drops the foreground, focusLost takes it back, and the third update is the
    // first one after the return. Its factor of 0 keeps the time spent away out of the game's
    // time; the fourth update is back at 1.
    app.m_loseFocusAt = 2;
    app.m_closeAt = 4;
    EXPECT_EQ(Run(u"kazerin -timestep=0.01666"), 0);
    EXPECT_EQ(app.m_focusLost, 1);
    EXPECT_EQ(app.m_focusRegained, 1);
    ASSERT_GE(app.m_factors.size(), 4u);
    EXPECT_EQ(app.m_factors[0], 1.0f);
    EXPECT_EQ(app.m_factors[1], 1.0f);
    EXPECT_EQ(app.m_factors[2], 0.0f);  // back in the foreground
    EXPECT_EQ(app.m_factors[3], 1.0f);
    EXPECT_GT(app.m_idles, static_cast<int>(app.m_frameCount));  // idle also runs in the background
}

TEST_F(Entry, FailingFrameClosesTheWindow) {
    ScriptedApplication app;
    app.m_updateResult = PE_INVALID;
    // Answers the exit question beforehand, since the failing first frame is also the last. A
    // failed update still ends in exit code 0 and a normal exitApplication.
    QuitConfirmed = true;
    EXPECT_EQ(Run(u"kazerin"), 0);
    EXPECT_EQ(app.m_frameCount, 1u);
    EXPECT_EQ(app.m_log.back(), "exitApplication");
}

// A run that ends itself (a failed frame, a script's end or its quit) has no
// frame left to ask the exit question in: its close goes through unasked.
TEST_F(Entry, ARunThatEndsItselfClosesWithoutAsking) {
    ScriptedApplication app;
    app.m_updateResult = PE_INVALID;
    // QuitConfirmed stays false here. If the close waited for an answer, frames would go on until
    // the release after frame 50 and the frame count below would not be 1.
    app.m_answersQuestion = false;
    EXPECT_EQ(Run(u"kazerin"), 0);
    EXPECT_EQ(app.m_frameCount, 1u);
    EXPECT_EQ(app.m_log.back(), "exitApplication");
    EXPECT_EQ(CloseState, 4);
}

// A game whose run failed says so in the exit code; the close is the same.
TEST_F(Entry, TheGamesExitCodeIsTheProcesss) {
    ScriptedApplication app;
    app.m_closeAt = 3;
    app.m_exitCode = 1;
    EXPECT_EQ(Run(u"kazerin"), 1);
    EXPECT_EQ(app.m_log.back(), "exitApplication");
}

TEST_F(Entry, HelpPrintsUsageWithoutStartingAnything) {
    // The output is taken in each pass, so every spelling has to print the usage text exactly
    // once. The window and device counts show that the option is handled before either is created.
    for (const char16_t* option : {u"/help", u"-h", u"-?"}) {
        ScriptedApplication app;
        std::u16string line = u"C:\\games\\kazerin.exe ";
        line += option;
        EXPECT_EQ(Run(line), 0);
        EXPECT_EQ(m_output.take(),
                  "Usage: kazerin.exe -resolution=<resolution> -msaa=<msaa> -vsync<vsync> -host=<host> "
                  "-script=<C:\\script.txt>\n-? -help\n\n");
        EXPECT_EQ(w32::WindowCount(), 0u);
        EXPECT_EQ(platform::d3d11::testing::DeviceCreationCount(), 0);
    }
}

TEST_F(Entry, FailedStartUpShowsItsMessageAndExitsWithOne) {
    ScriptedApplication app;
    // An error from startUp ends the run before a window exists, and the user learns of it from a
    // message box.
    app.m_startUpResult = PE_UNKNOWN_ERROR;
    EXPECT_EQ(Run(u"kazerin"), 1);
    EXPECT_EQ(w32::MessageBoxCount(), 1);
    EXPECT_EQ(w32::LastMessageBoxText(), "Failed to start game");
    EXPECT_EQ(w32::LastMessageBoxCaption(), "Kazerin Q5: Tumult");
    EXPECT_EQ(w32::WindowCount(), 0u);
}

TEST_F(Entry, NoDeviceMeansExitCodeOneAndAReleasedDevice) {
    ScriptedApplication app;
    // Feature level 9.3 is too low for the renderer, so its initialisation fails before the first
    // frame. The live object count then checks that the failure path gives back what it had
    // already created.
    platform::d3d11::testing::SetHardwareFeatureLevel(platform::d3d11::D3D_FEATURE_LEVEL_9_3);
    EXPECT_EQ(Run(u"kazerin"), 1);
    EXPECT_NE(m_output.take().find("Error initializing Zodiv Render Interface with error: \"The function generated an "
                                   "unknown error\"\n"),
              std::string::npos);
    EXPECT_EQ(app.m_frameCount, 0u);
    EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), 0u);
}

// A second process of this program holds the window: the copy refuses to run,
// after its own start-up phase.
TEST_F(Entry, SecondCopyIsRefused) {
    // Two pipes order the processes: "ready" tells the parent that the child's window exists, and
    // "release" keeps the child and its window alive until the parent has made its checks.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // Forked before the application runs, so the child is a copy of a process that has not yet
    // started the game in this test.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = g_windowTitle;
        RegisterClassExA(&windowClass);
        HWND window = CreateWindowExA(0, g_windowTitle, g_windowTitle, 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                      nullptr);
        // A failed window creation is reported as 0, so the parent stops at its assertion instead
        // of testing against a window that isn't there.
        char byte = window ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        DestroyWindow(window);
        // _exit ends the child on the spot. Going on would run the rest of the test and the
        // fixture's teardown in both processes.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has written, so the start below can't come before the other window.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    ScriptedApplication app;
    EXPECT_EQ(Run(u"kazerin"), 1);
    // One start-up shows that the search for another copy comes after startUp.
    EXPECT_EQ(app.m_startUps, 1);
    EXPECT_EQ(w32::LastMessageBoxText(), "Another copy of Kazerin Q5: Tumult is already running!");
    // The child still holds its window at this point, so the count covers this process only.
    EXPECT_EQ(w32::WindowCount(), 0u);

    (void)!write(release[1], &byte, 1);
    int status = 0;
    // Waiting for the child to end guarantees that its window is gone before the search below.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    // Once the other copy is gone, a start is no longer refused.
    EXPECT_EQ(FindWindowA(g_windowTitle, g_windowTitle), nullptr);
}

// ---- the option parser ----

class Options : public ::testing::Test {
protected:
    void SetUp() override { GetCommandLineOptions() = {}; }
    void TearDown() override { GetCommandLineOptions() = {}; }
    PDisplaySettings m_display;
    bool m_help = false;
    testsupport::CapturedOutput m_output;
};

TEST_F(Options, EachOptionAndItsMessages) {
    // What one argument should leave in freshly constructed settings, and the exact text it
    // prints. An argument that is not recognised leaves the defaults: 1024 by 576, 4 samples,
    // vsync on and resolution id 2.
    struct Case {
        const char* argument;
        int32_t width, height, msaa;
        bool vsync, help;
        uint8_t resolutionId;
        const char* printed;
    };
    // A message appears only for a value that really changes: 576i prints the width alone, because
    // 576 is already the default height, and -msaa=4 prints nothing. The letter after the line
    // count may be p, P or i, but the option name is case-sensitive. The vsync argument is
    // inverted: 1 switches it off and 0 leaves it on. Help must match as a whole word with its
    // prefix, so "-hx" and "help" are ignored.
    const Case cases[] = {
        {"-resolution=720P", 1280, 720, 4, true, false, 2,
         "The window width has been changed from 1024 to 1280 due to the \"resolution\" command line argument\n"
         "The window height has been changed from 576 to 720 due to the \"resolution\" command line argument\n"},
        {"/resolution=1080i", 1920, 1080, 4, true, false, 3,
         "The window width has been changed from 1024 to 1920 due to the \"resolution\" command line argument\n"
         "The window height has been changed from 576 to 1080 due to the \"resolution\" command line argument\n"},
        {"-resolution=480p", 720, 480, 4, true, false, 0,
         "The window width has been changed from 1024 to 720 due to the \"resolution\" command line argument\n"
         "The window height has been changed from 576 to 480 due to the \"resolution\" command line argument\n"},
        {"-resolution=576i", 720, 576, 4, true, false, 1,
         "The window width has been changed from 1024 to 720 due to the \"resolution\" command line argument\n"},
        {"-resolution=4k", 1024, 576, 4, true, false, 2, "The window output resolution is unsupported\n"},
        {"-Resolution=720p", 1024, 576, 4, true, false, 2, ""},
        {"-msaa=4", 1024, 576, 4, true, false, 2, ""},
        {"-msaa=8", 1024, 576, 8, true, false, 2,
         "The number of MSAA samples has been changed from 4 to 8 due to the \"msaa\" command line argument\n"},
        {"-vsync=0", 1024, 576, 4, true, false, 2, ""},
        {"-vsync=1", 1024, 576, 4, false, false, 2,
         "V sync has been toggled due to the \"vsync\" command line argument (now OFF)\n"},
        {"-h", 1024, 576, 4, true, true, 2, ""},
        {"-help", 1024, 576, 4, true, true, 2, ""},
        {"/?", 1024, 576, 4, true, true, 2, ""},
        {"-hx", 1024, 576, 4, true, false, 2, ""},
        {"help", 1024, 576, 4, true, false, 2, ""},
    };
    for (const Case& c : cases) {
        PDisplaySettings display;
        bool help = false;
        ParseCommandLineArgument(&help, c.argument, &display);
        EXPECT_EQ(display.m_width, c.width) << c.argument;
        EXPECT_EQ(display.m_height, c.height) << c.argument;
        EXPECT_EQ(display.m_msaaSamples, c.msaa) << c.argument;
        EXPECT_EQ(display.m_vsync, c.vsync) << c.argument;
        EXPECT_EQ(display.m_resolutionId, c.resolutionId) << c.argument;
        EXPECT_EQ(help, c.help) << c.argument;
        EXPECT_EQ(m_output.take(), c.printed) << c.argument;
    }
}

// The fixed step of "timestep=": a text that is no finite positive number
// is real time (0), a step longer than a second is a second.
TEST_F(Options, TheFixedTimeStepIsAFiniteStepOfAtMostASecond) {
    const struct {
        const char* argument;
        float step;
    } cases[] = {{"-timestep=nan", 0.0f},  {"-timestep=inf", 0.0f},  {"-timestep=-inf", 0.0f},
                 {"-timestep=1e39", 1.0f}, {"-timestep=1e30", 1.0f}, {"-timestep=-1", 0.0f},
                 {"-timestep=0.125", 0.125f}};
    // 1e39 is beyond the range of a float but still counts as a very long step and becomes 1,
    // while the word "inf" gives 0. The exact comparison works because 0, 0.125 and 1 have exact
    // float values.
    for (const auto& c : cases) {
        ParseCommandLineArgument(&m_help, c.argument, &m_display);
        EXPECT_EQ(GetCommandLineOptions().m_fixedTimeStep, c.step) << c.argument;
    }
}

TEST_F(Options, VsyncTurnsBackOnAndPathsPointIntoTheArgument) {
    ParseCommandLineArgument(&m_help, "-vsync=1", &m_display);
    ParseCommandLineArgument(&m_help, "-vsync=0", &m_display);
    EXPECT_TRUE(m_display.m_vsync);
    EXPECT_NE(m_output.take().find("(now ON)"), std::string::npos);

    // "-script=" is 8 characters long, so the stored path has to be the address script + 8:
    // EXPECT_EQ compares the pointers, not the text. The options keep no copy, so an argument's
    // text must outlive their use.
    const char* script = "-script=run/a.txt";
    ParseCommandLineArgument(&m_help, script, &m_display);
    ParseCommandLineArgument(&m_help, "-log=out.log", &m_display);
    ParseCommandLineArgument(&m_help, "-input=in.log", &m_display);
    ParseCommandLineArgument(&m_help, "-timestep=0.5", &m_display);
    ParseCommandLineArgument(&m_help, "-host=1234", &m_display);
    ParseCommandLineArgument(&m_help, "-timestep=0.25", &m_display);  // the last one wins
    const PCommandLineOptions& options = GetCommandLineOptions();
    EXPECT_EQ(options.m_scriptPath, script + 8);
    EXPECT_STREQ(options.m_logPath, "out.log");
    EXPECT_STREQ(options.m_inputPath, "in.log");
    EXPECT_FLOAT_EQ(options.m_fixedTimeStep, 0.25f);
    EXPECT_EQ(options.m_hostWindow, 1234);
    EXPECT_EQ(m_output.take(), "");
}

// ---- the frame limiter and viewports ----

TEST(FrameLimiter, CarriesOvershootAndForgivesItAfterOnePeriod) {
    // The virtual clock is switched on before the timer is initialised, so that both work on the
    // same time.
    w32::UseVirtualClock(true);
    w32::SetVirtualClockStep(0);  // time moves only when told
    InitializeFrameTimer();
    LimitFrameRate();  // the first call only stamps
    w32::AdvanceVirtualClock(40000);
    LimitFrameRate();
    // The overshoot past one period of 16666 is carried: 40000 - 16666 = 23334. The next call uses
    // up one period of it and drops the remaining 6668 rather than carrying it on. The later gap
    // of 100000 would leave 83334, which is cut to 3 * 16666 = 49998, so a long stall can't cause
    // a long burst of unlimited frames.
    EXPECT_EQ(GetFrameLimiterCarry(), 23334);
    LimitFrameRate();  // no wait: the carry covers the period
    EXPECT_EQ(GetFrameLimiterCarry(), 0);
    w32::AdvanceVirtualClock(100000);
    LimitFrameRate();
    EXPECT_EQ(GetFrameLimiterCarry(), 3 * 16666);  // at most three periods of debt
    // A short frame waits: with the clock moving on each reading the spin ends.
    w32::SetVirtualClockStep(1000);
    InitializeFrameTimer();
    LimitFrameRate();
    LimitFrameRate();
    // The wait ends at the first reading past the period, so it overshoots by less than one clock
    // step of 1000.
    EXPECT_LT(GetFrameLimiterCarry(), 1000);
    w32::UseVirtualClock(false);
}

// The largest area of the wanted aspect is centred in the rectangle. With aspect 2, 800 by 600
// gives a height of 800 / 2 = 400 and a top margin of (600 - 400) / 2 = 100; 800 by 200 gives a
// width of 200 * 2 = 400 and a left margin of 200. An aspect of 1 means no fitting: 3 by 4 stays 3
// by 4 instead of becoming square.
TEST(Viewport, AspectFitsTheRectangleInside) {
    PApplicationViewport viewport(nullptr);
    viewport.m_aspect = 2.0f;
    viewport.setRectangle(0, 0, 800, 600);
    EXPECT_EQ(viewport.m_x, 0u);
    EXPECT_EQ(viewport.m_y, 100u);
    EXPECT_EQ(viewport.m_width, 800u);
    EXPECT_EQ(viewport.m_height, 400u);
    viewport.setRectangle(0, 0, 800, 200);  // too wide: fit the width instead
    EXPECT_EQ(viewport.m_x, 200u);
    EXPECT_EQ(viewport.m_width, 400u);
    EXPECT_EQ(viewport.m_height, 200u);
    viewport.m_aspect = 1.0f;
    viewport.setRectangle(1, 2, 3, 4);
    EXPECT_EQ(viewport.m_x, 1u);
    EXPECT_EQ(viewport.m_height, 4u);
    EXPECT_EQ(viewport.render(), PE_NOT_INITIALIZED);
}

}  // namespace
