// The movie stand-in driven as a game drives DirectShow: a graph of source,
// windowless renderer and audio renderer, run and polled once per frame; the
// pictures checked on the renderer's surface at known movie times.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MovieWriter.h"
#include "TestSupport.h"
#include "movie/DShow.h"
#include "movie/MovieTesting.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace {

using namespace platform::movie;
namespace w32 = platform::win32;
namespace movie = platform::movie::testing;
using tools::movie::Rgb;
using tools::movie::TestMovie;

// Takes the pointer by reference and clears it, so a second call on the same pointer does nothing.
// Close relies on this, as tests call it before TearDown does.
template <class T>
void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Open builds the graph and keeps its interfaces in the members; Poll stands for one frame, PlayTo
// repeats it up to a movie time, and ReadSurface shows what is on screen. Close drops the
// interfaces and must run before Open is called again, because Open overwrites the members without
// releasing them.
class MovieStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        movie::Reset();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA c = {};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = w32::DefWindowProcA;
        c.lpszClassName = "MovieWindow";
        ASSERT_NE(w32::RegisterClassExA(&c), 0);
        // The client area is 128x96. The 64x36 test picture doubled fills 128x72 of it and leaves
        // 24 rows free at the bottom.
        m_window = w32::CreateWindowExA(0, "MovieWindow", "Movie", w32::WS_POPUP, 0, 0, 128, 96, nullptr, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(SUCCEEDED(w32::CoInitialize(nullptr)));
        m_movie.toneHz = 0.0f;  // no audio context here: the sound pin is left unconnected
        ASSERT_TRUE(tools::movie::WriteTestMovie(Path("pattern.avi"), m_movie));
    }
    void TearDown() override {
        // The graph's interfaces go before CoUninitialize and before the live object count is
        // checked.
        Close();
        w32::CoUninitialize();
        EXPECT_EQ(movie::LiveObjectCount(), 0u);
        // Some tests change the desktop size or the monitor list, which must not reach the next
        // test.
        w32::testing::ResetMonitors();
        w32::testing::ResetWindows();
        movie::Reset();
    }

    std::string Path(const char* name) const { return (m_dir.path() / name).string(); }

    // The graph as the game builds it; the first failing call's result.
    HRESULT Open(const std::string& path) {
        HRESULT r = w32::CoCreateInstance(CLSID_FilterGraph, nullptr, w32::CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                          reinterpret_cast<void**>(&m_graph));
        if (FAILED(r)) return r;
        r = w32::CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, w32::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&m_renderer));
        if (FAILED(r)) return r;
        // The renderer has to be in the graph before any pin is rendered, since RenderPins accepts
        // existing renderers only.
        if (FAILED(r = m_graph->AddFilter(m_renderer, u"Video Mixing Renderer"))) return r;
        IVMRFilterConfig* config = nullptr;
        if (FAILED(r = m_renderer->QueryInterface(IID_IVMRFilterConfig, reinterpret_cast<void**>(&config)))) return r;
        // The result is kept and config released before it is tested, so a failure here leaks
        // nothing. The mode is set before the windowless control is asked for.
        r = config->SetRenderingMode(VMRMode_Windowless);
        config->Release();
        if (FAILED(r)) return r;
        r = m_renderer->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void**>(&m_windowless));
        if (FAILED(r) || FAILED(r = m_windowless->SetVideoClippingWindow(m_window))) return r;
        IFilterGraph2* graph2 = nullptr;
        if (FAILED(r = m_graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) return r;
        IBaseFilter* source = nullptr;
        std::u16string wide = Wide(path);
        // A file that is missing or cannot be played fails here, and Open returns that code.
        r = graph2->AddSourceFilter(wide.c_str(), u"SOURCE", &source);
        if (SUCCEEDED(r)) {
            IBaseFilter* audio = nullptr;
            r = w32::CoCreateInstance(CLSID_DSoundRender, nullptr, w32::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&audio));
            if (SUCCEEDED(r)) r = graph2->AddFilter(audio, u"Audio Renderer");
            // Runs once both renderers are in the graph. Its results do not change r: Open returns
            // S_OK even if no pin could be rendered, and tests look at m_renderResults for that.
            if (SUCCEEDED(r)) RenderPins(graph2, source);
            Release(audio);
        }
        // The source is null if it could not be added, which the helper allows. On success the
        // graph holds its own reference, so playback does not need this one.
        Release(source);
        graph2->Release();
        if (FAILED(r)) return r;
        // Reached only when the whole graph was built, so m_control and m_events stay null after a
        // failed Open, and Run and Poll must not be used then.
        m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
        m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events));
        return S_OK;
    }
    // Records one result per source pin, in pin order: one for a silent movie, two for one with
    // sound. It returns void so that ASSERT can be used.
    void RenderPins(IFilterGraph2* graph2, IBaseFilter* source) {
        IEnumPins* pins = nullptr;
        ASSERT_EQ(source->EnumPins(&pins), w32::S_OK);
        IPin* pin = nullptr;
        m_renderResults.clear();
        // Next returns S_OK only when it delivers the one pin asked for; anything else ends the
        // list.
        while (pins->Next(1, &pin, nullptr) == w32::S_OK) {
            m_renderResults.push_back(graph2->RenderEx(pin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr));
            pin->Release();
        }
        pins->Release();
    }
    void Close() {
        Release(m_events);
        Release(m_control);
        Release(m_windowless);
        Release(m_renderer);
        Release(m_graph);
    }

    // One game frame: one poll. The events it returned, in order.
    std::vector<LONG> Poll() {
        std::vector<LONG> codes;
        LONG code;
        LONG_PTR p1, p2;
        // The last argument is the time to wait in milliseconds, so an empty queue ends the loop
        // after a short wait.
        while (m_events->GetEvent(&code, &p1, &p2, 1) == w32::S_OK) {
            codes.push_back(code);
            // Every event taken must have its parameters freed, whatever its code.
            EXPECT_EQ(m_events->FreeEventParams(code, p1, p2), w32::S_OK);
            // Later polls of the same frame only read what is queued.
            if (code == EC_COMPLETE || code == EC_ERRORABORT) break;
        }
        return codes;
    }
    // Polls until the clock reaches t (at most frames polls); events seen on the way.
    std::vector<LONG> PlayTo(double t) {
        std::vector<LONG> all;
        // The limit of 1000 polls ends the loop when the clock stands still, as after an abort.
        // The 1e-9 margin absorbs rounding, so a clock a hair below t does not cost one more poll.
        for (int i = 0; i < 1000 && movie::GetMovieClock() < t - 1e-9; ++i) {
            for (LONG code : Poll()) all.push_back(code);
        }
        return all;
    }

    struct Surface {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> bgra;
        Rgb At(int32_t x, int32_t y) const {
            // Rows are packed with four bytes per pixel. At (16, 36) on a surface 128 wide, the
            // offset is (36 * 128 + 16) * 4 = 18496. The bytes lie in the order blue, green, red,
            // so they are swapped on return.
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            return {p[2], p[1], p[0]};
        }
    };
    Surface ReadSurface() {
        Surface s;
        EXPECT_TRUE(movie::ReadVideoSurface(&s.width, &s.height, &s.bgra));
        return s;
    }
    // Each channel may be off by up to 12 either way, so the pictures need not match exactly.
    static void ExpectNear(Rgb seen, Rgb want, const char* where) {
        EXPECT_NEAR(seen.r, want.r, 12) << where;
        EXPECT_NEAR(seen.g, want.g, 12) << where;
        EXPECT_NEAR(seen.b, want.b, 12) << where;
    }

    testsupport::TempDir m_dir;
    TestMovie m_movie;
    w32::HWND m_window = nullptr;
    IGraphBuilder* m_graph = nullptr;
    IBaseFilter* m_renderer = nullptr;
    IVMRWindowlessControl* m_windowless = nullptr;
    IMediaControl* m_control = nullptr;
    IMediaEventEx* m_events = nullptr;
    std::vector<HRESULT> m_renderResults;
    
};

TEST_F(MovieStandIn, PatternColoursAppearAtTheirTimesAndTheEndIsReported) {
    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    // With toneHz at zero the file has no sound, so the source shows a single pin.
    ASSERT_EQ(m_renderResults.size(), 1u);
    EXPECT_EQ(m_renderResults[0], w32::S_OK);
    LONG width = 0, height = 0;
    ASSERT_EQ(m_windowless->GetNativeVideoSize(&width, &height, nullptr, nullptr), w32::S_OK);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 36);
    // Twice the native size in both directions. The shape stays the same, so letter boxing adds no
    // bars here.
    RECT source{0, 0, width, height}, destination{0, 0, 128, 72};
    ASSERT_EQ(m_windowless->SetVideoPosition(&source, &destination), w32::S_OK);
    ASSERT_EQ(m_windowless->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX), w32::S_OK);

    ASSERT_EQ(m_control->Run(), w32::S_OK);
    // Run alone does not move the clock; the first picture belongs to time zero.
    EXPECT_EQ(movie::GetMovieClock(), 0.0);
    // The surface is the window's client area; the picture doubled into its top.
    const double times[] = {0.0, 0.1, 0.3, 0.55, 0.8};
    for (double t : times) {
        EXPECT_TRUE(PlayTo(t).empty()) << t;
        Surface s = ReadSurface();
        ASSERT_EQ(s.width, 128);
        ASSERT_EQ(s.height, 96);
        double clock = movie::GetMovieClock();
        for (int32_t bar = 0; bar < 4; ++bar) {
            // The middles of the four bars, at x = 16, 48, 80 and 112. Halving x gives the column
            // in the movie: 8, 24, 40 and 56.
            int32_t x = bar * 32 + 16;
            ExpectNear(s.At(x, 36), tools::movie::PatternColour(m_movie, x / 2, clock), "bar");
        }
        // Row 90 lies under the 72 rows of the destination and must stay black.
        ExpectNear(s.At(64, 90), {0, 0, 0}, "below the destination");
    }
    // Completion once the last frame (from 29/30 s) has run its course.
    std::vector<LONG> events = PlayTo(1.0 - 1.0 / 60.0);
    // One 60th of a second before the end nothing has been reported; the next PlayTo crosses the
    // end and must return exactly one event.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(PlayTo(1.0 + 1.0 / 60.0), std::vector<LONG>{EC_COMPLETE});
    EXPECT_GE(movie::GetPresentedFrameCount(), 30);
    // Nothing further is reported.
    EXPECT_TRUE(Poll().empty());
}

// An OpenAL context current on the thread, mixing into memory, for the audio
// renderer to take the sound stream.
class LoopbackSound {
public:
    // The loopback call is an OpenAL Soft extension and is looked up at run time. If it is
    // missing, or the device or context cannot be made, m_context stays null and Ready returns
    // false.
    LoopbackSound() {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (open == nullptr || (m_device = open(nullptr)) == nullptr) return;
        // Key and value pairs ended by a zero: 16-bit stereo at 48000 Hz. A loopback device has no
        // hardware format to fall back on, so the format is stated.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, 48000, 0};
        m_context = alcCreateContext(m_device, attributes);
        if (m_context) alcMakeContextCurrent(m_context);
    }
    ~LoopbackSound() {
        // A context must not be current when it is destroyed, and its device can be closed only
        // after it is gone.
        alcMakeContextCurrent(nullptr);
        if (m_context) alcDestroyContext(m_context);
        if (m_device) alcCloseDevice(m_device);
    }
    bool Ready() const { return m_context != nullptr; }

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};

// The sound stops after half a second of three: the pictures play on to the
// end, and only a few are decoded ahead of the clock meanwhile (the source
// once read the whole file at the first poll waiting for sound to catch up).
TEST_F(MovieStandIn, SoundEndingEarlyDecodesOnlyAFewPicturesAhead) {
    // Created before Open, so that the audio renderer finds a current context when its pin is
    // rendered.
    LoopbackSound sound;
    ASSERT_TRUE(sound.Ready());
    TestMovie early = m_movie;
    early.seconds = 3.0;
    early.toneHz = 440.0f;
    early.toneSeconds = 0.5;
    ASSERT_TRUE(tools::movie::WriteTestMovie(Path("early.avi"), early));
    ASSERT_EQ(Open(Path("early.avi")), w32::S_OK);
    // Both the picture pin and the sound pin must connect; a refused sound pin would leave nothing
    // to test.
    ASSERT_EQ(m_renderResults, (std::vector<HRESULT>{w32::S_OK, w32::S_OK}));
    RECT source{0, 0, early.width, early.height}, destination{0, 0, 128, 72};
    ASSERT_EQ(m_windowless->SetVideoPosition(&source, &destination), w32::S_OK);

    ASSERT_EQ(m_control->Run(), w32::S_OK);
    std::vector<LONG> events;
    // Measured once before the first poll, so that pictures queued by Run itself are counted too.
    size_t most = movie::GetQueuedPictureCount();
    // Stops at the first event; the limit of 240 polls keeps a movie that never completes from
    // hanging the test.
    for (int frame = 0; frame < 240 && events.empty(); ++frame) {
        events = Poll();
        most = std::max(most, movie::GetQueuedPictureCount());
        const double clock = movie::GetMovieClock();
        // Checks the picture on the poll where the clock stands at 2.0 s, which is 1.5 s after the
        // sound ended, to show that the right frames still follow the clock.
        if (std::abs(clock - 2.0) < 1e-9) {
            Surface s = ReadSurface();
            for (int32_t bar = 0; bar < 4; ++bar) {
                const int32_t x = bar * 32 + 16;
                ExpectNear(s.At(x, 36), tools::movie::PatternColour(early, x / 2, clock), "bar after the sound");
            }
        }
    }
    // Three seconds at 30 pictures a second make 90, so a source reading the whole file ahead
    // would go far past four.
    EXPECT_LE(most, 4u);
    EXPECT_EQ(events, std::vector<LONG>{EC_COMPLETE});
    EXPECT_GE(movie::GetMovieClock(), 3.0 - 1e-9);
    // One picture of the 90 may go unshown.
    EXPECT_GE(movie::GetPresentedFrameCount(), 89);
}

// The renderer's buffers are sized from the stream and the destination: a
// picture or a destination larger than the window's monitor is refused (a
// stream near the decoder's limit once ended in std::bad_alloc), so the
// player finds the renderer without a stream, as for a picture it cannot decode.
TEST_F(MovieStandIn, PicturesLargerThanTheMonitorAreRefused) {
    w32::testing::SetDesktopSize(320, 240);
    struct Case {
        int32_t width, height;
        HRESULT render;
    };
    // The first case fits the 320x240 monitor exactly and is taken. The others exceed it in one
    // direction each, 324 over 320 and 244 over 240, so both limits are tested separately.
    const Case cases[] = {{320, 240, w32::S_OK}, {324, 36, VFW_E_CANNOT_RENDER}, {64, 244, VFW_E_CANNOT_RENDER}};
    for (const Case& c : cases) {
        TestMovie large = m_movie;
        large.width = c.width;
        large.height = c.height;
        large.seconds = 0.2;
        ASSERT_TRUE(tools::movie::WriteTestMovie(Path("large.avi"), large));
        // Still S_OK for the refused sizes: the source is added, and only rendering its pin fails.
        ASSERT_EQ(Open(Path("large.avi")), w32::S_OK);
        EXPECT_EQ(m_renderResults, std::vector<HRESULT>{c.render}) << c.width << "x" << c.height;
        LONG width = 0, height = 0;
        EXPECT_EQ(m_windowless->GetNativeVideoSize(&width, &height, nullptr, nullptr),
                  c.render == w32::S_OK ? w32::S_OK : VFW_E_NOT_CONNECTED);
        // Needed in each round, as the next one writes the same file and opens a new graph.
        Close();
    }

    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    RECT source{0, 0, m_movie.width, m_movie.height};
    // One column too wide, one row too high, and one whose right edge is on the monitor but whose
    // width is 1000100. The size counts, not only where the edges lie.
    const RECT destinations[] = {{0, 0, 321, 96}, {0, 0, 128, 241}, {-1000000, 0, 100, 96}};
    for (const RECT& destination : destinations) {
        EXPECT_EQ(m_windowless->SetVideoPosition(&source, &destination), w32::E_INVALIDARG) << destination.left;
    }
    const RECT whole{0, 0, 320, 240};
    // A destination may exceed the 128x96 window as long as it fits the monitor. The surface keeps
    // the window's size, as the width read below shows.
    EXPECT_EQ(m_windowless->SetVideoPosition(&source, &whole), w32::S_OK);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    EXPECT_EQ(ReadSurface().width, 128);
}

// What the game's window can show is taken, whatever its monitor: a client
// area larger than the monitor (a window size the game offers on a smaller
// desktop), and the monitor the window's centre is on where its corner lies
// on a smaller one (the game fits a movie to that monitor in full screen).
TEST_F(MovieStandIn, PicturesTheWindowCanShowAreTaken) {
    w32::testing::SetDesktopSize(320, 240);
    // The client area is now 400x300 on a 320x240 monitor, so the 400x300 picture is taken only
    // because the window itself can hold it.
    ASSERT_TRUE(w32::SetWindowPos(m_window, nullptr, 0, 0, 400, 300, 0));
    TestMovie wide = m_movie;
    wide.width = 400;
    wide.height = 300;
    wide.seconds = 0.2;
    ASSERT_TRUE(tools::movie::WriteTestMovie(Path("wide.avi"), wide));
    ASSERT_EQ(Open(Path("wide.avi")), w32::S_OK);
    EXPECT_EQ(m_renderResults, std::vector<HRESULT>{w32::S_OK});
    RECT source{0, 0, wide.width, wide.height}, client{0, 0, 0, 0};
    ASSERT_TRUE(w32::GetClientRect(m_window, &client));
    EXPECT_EQ(m_windowless->SetVideoPosition(&source, &client), w32::S_OK);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    Poll();
    EXPECT_EQ(ReadSurface().width, 400);
    Close();

    // The second monitor spans x from 320 to 1000, which makes it 680x600.
    const RECT monitors[] = {{0, 0, 320, 240}, {320, 0, 1000, 600}};
    w32::testing::SetMonitors(monitors, 2);
    // The window covers x from 200 to 600. Its corner is on the first monitor, but its centre at
    // 400 is on the second, whose size must set the limit.
    ASSERT_TRUE(w32::SetWindowPos(m_window, nullptr, 200, 0, 400, 300, 0));
    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    // The first fills the second monitor exactly; the other is one column wider and must be
    // refused.
    const RECT second{0, 0, 680, 600}, larger{0, 0, 681, 600};
    RECT pattern{0, 0, m_movie.width, m_movie.height};
    EXPECT_EQ(m_windowless->SetVideoPosition(&pattern, &second), w32::S_OK);
    EXPECT_EQ(m_windowless->SetVideoPosition(&pattern, &larger), w32::E_INVALIDARG);
}

TEST_F(MovieStandIn, LetterBoxKeepsTheShapeAndScalesToTheDestination) {
    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    struct Case {
        RECT destination;
        DWORD mode;
        RECT picture;  // where the picture lands
    };
    // The 64x36 picture grows by the smaller of the two scales. Into 128x96 that is 2, giving
    // 128x72 with (96 - 72) / 2 = 12 rows above and below. Into 128x36 it is 1, leaving (128 - 64)
    // / 2 = 32 columns at each side.
    const Case cases[] = {
        // A square destination: bars above and below.
        {{0, 0, 128, 96}, VMR_ARMODE_LETTER_BOX, {0, 12, 128, 84}},
        // A wide one: bars at the sides.
        {{0, 0, 128, 36}, VMR_ARMODE_LETTER_BOX, {32, 0, 96, 36}},
        // No letter box: stretched.
        {{0, 0, 128, 96}, VMR_ARMODE_NONE, {0, 0, 128, 96}},
    };
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    for (const Case& c : cases) {
        RECT source{0, 0, 64, 36};
        ASSERT_EQ(m_windowless->SetAspectRatioMode(c.mode), w32::S_OK);
        // Mode and position change while the movie runs, and the surface is read with no poll in
        // between, so both must take effect at once.
        ASSERT_EQ(m_windowless->SetVideoPosition(&source, &c.destination), w32::S_OK);
        Surface s = ReadSurface();
        const RECT& p = c.picture;
        int32_t midY = (p.top + p.bottom) / 2;
        // The pattern has four equal bars. For a picture from x = 32 to 96 each is 16 wide, so the
        // samples fall at 40 and 88, the middles of the first and last bar.
        int32_t barWidth = (p.right - p.left) / 4;
        ExpectNear(s.At(p.left + barWidth / 2, midY), {255, 0, 0}, "first bar");
        ExpectNear(s.At(p.right - barWidth / 2, midY), {255, 255, 255}, "last bar");
        // Black is checked only where the case leaves a margin; the stretched picture has none.
        if (p.top > 0) ExpectNear(s.At(64, p.top / 2), {0, 0, 0}, "bar above");
        if (p.left > 0) ExpectNear(s.At(p.left / 2, midY), {0, 0, 0}, "bar at the side");
    }
    // One column wider than the 64 of the movie: a source rectangle must stay inside the picture.
    RECT outside{0, 0, 65, 36};
    EXPECT_EQ(m_windowless->SetVideoPosition(&outside, nullptr), w32::E_INVALIDARG);
}

TEST_F(MovieStandIn, PauseHoldsTheClockAndStopRewinds) {
    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    PlayTo(0.3);
    ASSERT_EQ(m_control->Pause(), w32::S_OK);
    double held = movie::GetMovieClock();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Poll().empty());
    // Exact equality is meant: polls during a pause add nothing to the clock.
    EXPECT_EQ(movie::GetMovieClock(), held);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    Poll();
    EXPECT_GT(movie::GetMovieClock(), held);
    ASSERT_EQ(m_control->Stop(), w32::S_OK);
    EXPECT_EQ(movie::GetMovieClock(), 0.0);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    // Read before any poll, so the picture must come from the restart itself. The first bar is red
    // at time zero.
    Surface s = ReadSurface();
    ExpectNear(s.At(16, 36), {255, 0, 0}, "first frame again");
    // The full movie plays again after Stop and reports its end once.
    EXPECT_EQ(PlayTo(1.1), std::vector<LONG>{EC_COMPLETE});
}

TEST_F(MovieStandIn, ReadErrorAbortsThePlayback) {
    // Reads past half a second of the movie fail, so playback starts normally. The abort must be
    // the only event: no EC_COMPLETE may follow it.
    movie::FailSourceReadsAfter(0.5);
    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    ASSERT_EQ(m_control->Run(), w32::S_OK);
    EXPECT_EQ(PlayTo(1.5), std::vector<LONG>{EC_ERRORABORT});
}

TEST_F(MovieStandIn, FilesThatCannotPlayAreRefusedWhenTheSourceIsAdded) {
    {
        // The inner block closes the file, so its bytes are written out before Open reads it.
        std::ofstream garbage(Path("garbage.avi"), std::ios::binary);
        // A fixed formula gives the same bytes on every run.
        for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 7919) >> 3));
    }
    std::string truncated = Path("truncated.avi");
    {
        std::ifstream in(Path("pattern.avi"), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(truncated, std::ios::binary);
        // Only the first 64 bytes, so the file starts as a real movie but breaks off inside its
        // headers.
        out.write(bytes.data(), 64);
    }
    struct Case {
        std::string path;
        HRESULT result;
    };
    // A directory counts as a file not found, while a file that exists but cannot be understood
    // gives the unknown type error.
    const Case cases[] = {
        {Path("missing.avi"), HRESULT_FILE_NOT_FOUND},
        {m_dir.path().string(), HRESULT_FILE_NOT_FOUND},
        {Path("garbage.avi"), VFW_E_UNKNOWN_FILE_TYPE},
        {truncated, VFW_E_UNKNOWN_FILE_TYPE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.path), c.result) << c.path;
        Close();
        // Open gives up with the graph and renderer already made; Close must bring the count back
        // to zero after each case.
        EXPECT_EQ(movie::LiveObjectCount(), 0u) << c.path;
    }
}

TEST_F(MovieStandIn, RenderingNeedsAWindowlessRendererAlreadyInTheGraph) {
    // Windowed mode: the renderer takes no stream, and the graph builds no other.
    movie::FailNextCall("SetRenderingMode");
    // Each forced failure hits one call only, and Open must pass its code on. Close then clears
    // the half-built graph before the next try.
    EXPECT_EQ(Open(Path("pattern.avi")), w32::E_FAIL);
    Close();
    movie::FailNextCall("SetVideoClippingWindow");
    EXPECT_EQ(Open(Path("pattern.avi")), w32::E_FAIL);
    Close();
    movie::FailNextCall("AddFilter");
    EXPECT_EQ(Open(Path("pattern.avi")), w32::E_FAIL);
    Close();

    ASSERT_EQ(Open(Path("pattern.avi")), w32::S_OK);
    IFilterGraph2* graph2 = nullptr;
    ASSERT_EQ(m_graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)), w32::S_OK);
    IBaseFilter* second = nullptr;
    std::u16string wide = Wide(Path("pattern.avi"));
    // A second source may join the graph; it is rendering its pin that fails, because the video
    // renderer already has a stream.
    ASSERT_EQ(graph2->AddSourceFilter(wide.c_str(), u"SOURCE 2", &second), w32::S_OK);
    IEnumPins* pins = nullptr;
    ASSERT_EQ(second->EnumPins(&pins), w32::S_OK);
    IPin* pin = nullptr;
    ASSERT_EQ(pins->Next(1, &pin, nullptr), w32::S_OK);
    PIN_DIRECTION direction = PINDIR_INPUT;
    EXPECT_EQ(pin->QueryDirection(&direction), w32::S_OK);
    EXPECT_EQ(direction, PINDIR_OUTPUT);
    // The one renderer is taken; building new filters is not offered.
    EXPECT_EQ(graph2->RenderEx(pin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr), VFW_E_CANNOT_RENDER);
    // Without the flag the graph would be free to add a renderer of its own, and it still refuses.
    EXPECT_EQ(graph2->RenderEx(pin, 0, nullptr), VFW_E_CANNOT_RENDER);
    IPin* peer = nullptr;
    // A refused render must leave the pin unconnected.
    EXPECT_EQ(pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    // These references are local to the test, so Close does not know them; they are released here
    // to keep the final object count at zero.
    pin->Release();
    pins->Release();
    second->Release();
    graph2->Release();

    movie::FailNextCall("Run");
    EXPECT_EQ(m_control->Run(), w32::E_FAIL);
    // The forced failure is used up by the first call, and the graph can still run afterwards.
    EXPECT_EQ(m_control->Run(), w32::S_OK);
    movie::FailNextCall("FreeEventParams");
    EXPECT_EQ(m_events->FreeEventParams(EC_COMPLETE, 0, 0), w32::E_FAIL);
}

}  // namespace
