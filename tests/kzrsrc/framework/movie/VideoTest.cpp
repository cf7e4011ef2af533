// TVideo in a task tree run frame by frame as the application runs it, with
// the movie player following the window focus after each frame: the movie's
// pictures read from the renderer's surface, its sound from the audio kit's
// mixer, the end, the skip and the failures seen as the parent's event.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Mouse.h"
#include "MoviePlayer.h"
#include "MovieWriter.h"
#include "Pad.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "SampleData.h"
#include "Sound.h"
#include "TVideo.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioTesting.h"
#include "movie/MovieTesting.h"
#include "win32/Win32Com.h"
#include "win32/Win32Message.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv::PFramework;
namespace w32 = platform::win32;
namespace movie = platform::movie::testing;
namespace audio = platform::audio;
using tools::movie::Rgb;

// Reads the flag on the renderer's single instance. The tests expect it set while a movie is
// playing and clear once the video task has finished.
bool PresentsSkipped() {
    return Zodiv::PRendering::PRenderInterface::GetInstance().isPresentSuppressed();
}

// The fixture owns everything the video task reaches through globals: window, file table, pad,
// mouse and working folder. SetUp registers them and TearDown takes them back, so no pointer to a
// member outlives its test.
class Video : public ::testing::Test {
protected:
    void SetUp() override {
        movie::Reset();
        w32::testing::ResetWindows();
        w32::testing::ClearMessageQueue();
        w32::testing::ResetMonitors();
        GetWindowState() = {};
        // 128 x 72 is exactly twice the 64 x 36 test movie, so the picture fills the window
        // without black borders and a movie column maps to twice its number in the window.
        m_app.m_display.m_width = 128;
        m_app.m_display.m_height = 72;
        ASSERT_EQ(CreateFrameworkWindow(&m_record, ""), Zodiv::PE_NOERR);
        // MovieFollowFocus pauses a movie whose window is not in front, so the game window is
        // brought forward first. Pending messages are delivered here because Frame does not
        // dispatch any.
        w32::testing::SetForeground(GetGameWindow());
        w32::testing::DispatchPostedMessages();
        SetScreenMode(0);

        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directory("Movie");
        ASSERT_TRUE(tools::movie::WriteTestMovie("Movie/opening.avi", m_movie));
        // A file that exists but holds no movie, only 2048 letters. GONE, by contrast, gets a
        // table entry and no file, and LARGE gets its file in the one test that needs it.
        std::ofstream("Movie/broken.avi", std::ios::binary) << std::string(2048, 'x');
        zodivtools::FnameWriter table;
        table.add("VIDEO", "OPENING", "AVI", "Movie\\opening.avi");
        table.add("VIDEO", "BROKEN", "AVI", "Movie\\broken.avi");
        table.add("VIDEO", "GONE", "AVI", "Movie\\gone.avi");
        table.add("VIDEO", "LARGE", "AVI", "Movie\\large.avi");
        const std::vector<uint8_t> image = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Video.fnm"), Zodiv::PE_NOERR);

        m_pad = {};
        // One state serves as game, unmapped and system pad, so a press written to m_pad is seen
        // whichever of the three the task reads.
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);
        m_mouse.Init();
        vor::RegisterMouse(&m_mouse);
        m_root = new testsupport::EventRecorder();
    }
    void TearDown() override {
        // Deleting the root takes a video task still in the tree with it, so the two checks below
        // also cover tests that stop early.
        delete m_root;
        EXPECT_EQ(movie::LiveObjectCount(), 0u);
        EXPECT_FALSE(PresentsSkipped());
        CSound::Destroy();
        audio::testing::SetCapture(false);
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(nullptr);
        FnameTable::Free();
        // The test folder is left here, while m_dir still exists; members are destroyed after
        // TearDown.
        std::filesystem::current_path(m_previous);
        w32::testing::ResetWindows();
        w32::testing::ResetMonitors();
        movie::Reset();
        SetScreenMode(0);
    }

    // The root owns the new task from here on; m_video is a plain pointer and must not be deleted.
    void Start(const char* name) { m_video = static_cast<TVideo*>(m_root->AddChild(new TVideo(name))); }
    // Looks for any recorded event, so a test that starts several movies has to clear m_events
    // before each one.
    bool Finished() const { return !m_root->m_events.empty(); }
    // One frame: the task tree, the sound step, then the application's idle.
    void Frame() {
        // The focus step comes last, so a focus change made before a frame affects the movie after
        // the task has already run in that frame.
        m_root->RunRoot(1.0f / 60.0f);
        CSound::Update();
        MovieFollowFocus();
        // No polling happens here, so presses are cleared by hand. A press set before Frame
        // therefore lasts exactly one frame.
        m_pad.m_pressed = 0;
        m_mouse.m_game.m_current.m_pressed = 0;
    }
    // Returns the number of frames run. The limit keeps a stuck movie from hanging the test;
    // reaching it returns the limit with no event recorded, so callers check m_events as well.
    int32_t RunToEnd(int32_t limit = 200) {
        int32_t frames = 0;
        while (!Finished() && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    Rgb SurfaceAt(int32_t x, int32_t y) {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(movie::ReadVideoSurface(&width, &height, &pixels));
        // The odd colour marks a point outside the surface. It also covers a failed read that
        // leaves the size at 0, where indexing the empty pixel list would be invalid.
        if (x >= width || y >= height) return {1, 2, 3};
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        // Pixels are four bytes each in blue, green, red order, hence the reversed indices. At
        // width 320, point (20, 10) starts at byte (10 * 320 + 20) * 4 = 12880.
        return {p[2], p[1], p[0]};
    }
    // Called by the test that measures sound; the others run without it. A failed ASSERT in here
    // leaves this helper but not the calling test.
    void CreateSound() {
        audio::testing::SetHeadless(true);
        audio::testing::SetCapture(true);
        InitCriAtomAllocator();
        audio::AcfDescription acf;
        acf.categories = {{0, "master", 1.0f}};
        const std::vector<uint8_t> bytes = tools::audio::WriteAcf(acf);
        CSound::Create(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(CSound::Exists());
    }
    // Squaring keeps positive and negative samples from cancelling: 1 and -1 give 1, not 0. An
    // empty list gives 0 instead of dividing by zero, so 0 can mean silence or no samples.
    static double Rms(const std::vector<float>& samples) {
        double sum = 0.0;
        for (float s : samples) sum += double(s) * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
    }

    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    tools::movie::TestMovie m_movie;
    PApplication m_app;
    // Points into m_app, which is declared earlier and so is constructed before this record and
    // destroyed after it.
    PWindowRecord m_record{&m_app.m_display, nullptr};
    vor::PadState m_pad{};
    vor::MouseState m_mouse{};
    testsupport::EventRecorder* m_root = nullptr;
    TVideo* m_video = nullptr;
};

TEST_F(Video, PlaysToItsEndWithItsPicturesAndSoundThenPostsZero) {
    CreateSound();
    // Silence before the movie is the baseline: the loudness measured at the end then comes from
    // the movie's own sound.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Rms(audio::testing::TakeMixedSamples()), 0.0);

    Start("OPENING");
    int32_t checked = 0;
    int32_t frames = 0;
    while (!Finished() && frames < 200) {
        Frame();
        ++frames;
        // Set-up and closing frames are left out, as there is no playing picture to compare. The
        // count in checked makes sure this does not skip nearly everything.
        if (GetMoviePlayer().m_step != MOVIE_STEP_PLAYING || !GetMoviePlayer().m_playing) continue;
        EXPECT_TRUE(PresentsSkipped());
        // The 16:9 picture fills the 16:9 window; bar k is centred at (2k + 1) / 8 of the width.
        double clock = movie::GetMovieClock();
        for (int32_t bar = 0; bar < 4; ++bar) {
            // The same bar centre in movie and window columns: for bar 1, 1 * 16 + 8 = 24 in the
            // movie and 3 * 128 / 8 = 48 in the window. The expected colour also depends on the
            // movie clock, read after the frame.
            Rgb want = tools::movie::PatternColour(m_movie, bar * 16 + 8, clock);
            Rgb seen = SurfaceAt((2 * bar + 1) * 128 / 8, 36);
            EXPECT_NEAR(seen.r, want.r, 12) << clock;
            EXPECT_NEAR(seen.g, want.g, 12) << clock;
            EXPECT_NEAR(seen.b, want.b, 12) << clock;
        }
        ++checked;
    }
    ASSERT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    // One second at one movie frame per game frame, plus the set-up steps.
    EXPECT_GE(checked, 59);
    EXPECT_LE(frames, 70);
    EXPECT_EQ(GetMoviePlayer().m_step, MOVIE_STEP_FINISHED);
    EXPECT_FALSE(PresentsSkipped());
    EXPECT_EQ(movie::LiveObjectCount(), 0u);
    EXPECT_GT(Rms(audio::testing::TakeMixedSamples()), 0.02);
    const std::string printed = m_output.take();
    // The result code is printed in hexadecimal, and 0x0 is S_OK.
    EXPECT_NE(printed.find("\n\n CLSID_FilterGraph 0x0\n\n"), std::string::npos);
    EXPECT_NE(printed.find("\n\n CLSID_VideoMixingRenderer 0x0\n\n"), std::string::npos);
}

TEST_F(Video, SkipButtonsStopTheMovieAtOnce) {
    struct Case {
        uint32_t pad;
        uint32_t mouse;
        bool skips;
    };
    const Case cases[] = {
        {vor::PAD_START, 0, true},
        {0, 1, true},
        {vor::PAD_CROSS, 0, false},
        {0, 2, false},
    };
    for (const Case& c : cases) {
        m_root->m_events.clear();
        Start("OPENING");
        // Twenty frames are about 0.33 s, enough to get through set-up and move the clock past
        // 0.1, so the press below lands in the middle of play.
        for (int i = 0; i < 20; ++i) Frame();
        double clock = movie::GetMovieClock();
        ASSERT_GT(clock, 0.1);
        m_pad.m_pressed = c.pad;
        m_mouse.m_game.m_current.m_pressed = c.mouse;
        Frame();
        if (c.skips) {
            EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
            EXPECT_EQ(movie::LiveObjectCount(), 0u);
            EXPECT_FALSE(PresentsSkipped());
        } else {
            EXPECT_TRUE(m_root->m_events.empty());
            // An advancing clock shows that the movie really went on, not just that no event came.
            // It is then run out so that the next case starts with no movie open.
            EXPECT_GT(movie::GetMovieClock(), clock);
            RunToEnd();
        }
    }
}

TEST_F(Video, SkipHeldFromTheStartEndsOnTheFirstPlayingFrame) {
    Start("OPENING");
    int32_t frames = 0;
    while (!Finished() && frames < 20) {
        // Set again for each frame, including the four before play begins, in which a press does
        // not end the task.
        m_pad.m_pressed = vor::PAD_START;
        m_root->RunRoot(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    // Init, set-up, open, start, and the first playing frame.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(movie::LiveObjectCount(), 0u);
}

TEST_F(Video, MoviesThatCannotPlayFinishAtOnceWithTheScreenRestored) {
    // A picture wider than the monitor: the renderer does not take it.
    tools::movie::TestMovie large = m_movie;
    large.width = 1924;
    // One single picture is enough, since only its width matters.
    large.seconds = 1.0 / large.framesPerSecond;
    ASSERT_TRUE(tools::movie::WriteTestMovie("Movie/large.avi", large));
    struct Case {
        const char* name;
        const char* failingCall;  // of the movie stand-in
        bool failCoInitialize;
    };
    // In order: no file, no movie in the file, no table entry, no name at all, then calls forced
    // to fail during set-up, and last the oversized picture.
    const Case cases[] = {
        {"GONE", nullptr, false},    {"BROKEN", nullptr, false},
        {"ABSENT", nullptr, false},  {nullptr, nullptr, false},
        {"OPENING", "Run", false},   {"OPENING", "SetVideoClippingWindow", false},
        {"OPENING", "AddFilter", false}, {"OPENING", nullptr, true},
        {"LARGE", nullptr, false},
    };
    for (const Case& c : cases) {
        m_root->m_events.clear();
        // Armed before Start, so the failure meets the first matching call of this case's set-up.
        if (c.failingCall) movie::FailNextCall(c.failingCall);
        if (c.failCoInitialize) w32::testing::FailNextCoInitialize();
        Start(c.name);
        int32_t frames = RunToEnd(10);
        // A null name is replaced by text because streaming a null char pointer is undefined.
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0}) << (c.name ? c.name : "null");
        // A good movie reaches its first playing frame on the fifth, so four means it ended before
        // playing.
        EXPECT_LE(frames, 4);
        EXPECT_EQ(movie::LiveObjectCount(), 0u);
        EXPECT_FALSE(PresentsSkipped());
        EXPECT_EQ(GetMoviePlayer().m_step, MOVIE_STEP_FINISHED);
        movie::Reset();
    }
}

TEST_F(Video, AReadErrorDuringPlayEndsTheMovie) {
    movie::FailSourceReadsAfter(0.3);
    Start("OPENING");
    int32_t frames = RunToEnd();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    // Reads fail 0.3 s in, about 18 frames plus set-up. The whole movie would take at least 60.
    EXPECT_LT(frames, 40);
}

TEST_F(Video, BackgroundWindowPausesTheMovieAndForegroundResumesIt) {
    Start("OPENING");
    for (int i = 0; i < 15; ++i) Frame();
    ASSERT_EQ(GetMoviePlayer().m_step, MOVIE_STEP_PLAYING);
    w32::testing::SetForeground(nullptr);
    // The pause is applied at the end of this frame, so the clock is read after it.
    Frame();
    EXPECT_TRUE(GetMoviePlayer().m_pausedByFocus);
    double held = movie::GetMovieClock();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(movie::GetMovieClock(), held);
    EXPECT_TRUE(m_root->m_events.empty());
    w32::testing::SetForeground(GetGameWindow());
    Frame();
    EXPECT_FALSE(GetMoviePlayer().m_pausedByFocus);
    // The frame before only lifted the pause at its end; the clock needs one more to advance.
    Frame();
    EXPECT_GT(movie::GetMovieClock(), held);
    RunToEnd();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
}

TEST_F(Video, FullScreenGameShowsTheMovieOnTheWholeMonitorAndReturnsToFullScreen) {
    w32::testing::SetDesktopSize(320, 240);
    m_app.m_fullScreen = true;
    SetScreenMode(1);
    Start("OPENING");
    Frame();  // init
    Frame();  // set-up: leave full screen
    EXPECT_FALSE(m_app.isFullScreen());
    Frame();  // windowed now
    EXPECT_EQ(GetScreenMode(), 2);
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_EQ(GetMoviePlayer().m_step, MOVIE_STEP_PLAYING);
    EXPECT_TRUE(GetMoviePlayer().m_fitMonitor);
    w32::RECT source, destination;
    ASSERT_EQ(GetMoviePlayer().m_windowless->GetVideoPosition(&source, &destination), w32::S_OK);
    EXPECT_EQ(destination.right, 320);
    EXPECT_EQ(destination.bottom, 240);
    EXPECT_EQ(source.right, 64);
    EXPECT_EQ(source.bottom, 36);
    // Letter-boxed: the 320 x 180 picture sits 30 pixels down the monitor.
    Rgb top = SurfaceAt(20, 10);
    // Both points have x 20, inside the first of four bars, each 80 pixels wide here. Row 10 falls
    // in the black strip and row 40 is ten rows into the picture.
    Rgb picture = SurfaceAt(20, 40);
    EXPECT_EQ(top.r + top.g + top.b, 0);
    EXPECT_NEAR(picture.r, 255, 12);

    RunToEnd();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_TRUE(m_app.isFullScreen());
    EXPECT_EQ(GetScreenMode(), 1);
}

TEST_F(Video, TheSampleStaffRollPlaysInBothLanguages) {
    sampledata::DataFolder folder(m_dir.path() / "Sample");
    sampledata::WriteMovieData(folder);
    folder.writeFnameTables();
    ASSERT_TRUE(folder.failures().empty());
    std::filesystem::current_path(m_dir.path() / "Sample");
    std::ifstream file("Fnames/Movie.fnm", std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Replaces the table from SetUp, so the names below are found through the sample's own table.
    FnameTable::Clear();
    ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Movie.fnm"), Zodiv::PE_NOERR);
    for (const char* name : {"credit", "credit_en"}) {
        m_root->m_events.clear();
        Start(name);
        // The default limit of 200 is raised to leave room above the 130 frames allowed below.
        int32_t frames = RunToEnd(300);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0}) << name;
        // Two seconds of movie.
        EXPECT_GE(frames, 120) << name;
        EXPECT_LE(frames, 130) << name;
    }
}

TEST_F(Video, DeletingThePlayingTaskStopsTheMovie) {
    Start("OPENING");
    for (int i = 0; i < 10; ++i) Frame();
    // Guards the later check: without live objects here, finding none after the deletion would
    // prove nothing.
    ASSERT_GT(movie::LiveObjectCount(), 0u);
    delete m_root;
    // TearDown deletes m_root again, so it needs a fresh object.
    m_root = new testsupport::EventRecorder();
    EXPECT_EQ(movie::LiveObjectCount(), 0u);
    // The screen is the owner's to restore; the task was cut short.
    Zodiv::PRendering::PRenderInterface::GetInstance().setPresentSuppressed(false);
}

}  // namespace
