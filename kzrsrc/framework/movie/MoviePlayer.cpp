/*
 * Builds a DirectShow filter graph for one movie file, runs it and takes it down again, all on a
 * single global player state. The expected order is MovieReset, MovieSetFitMonitor, MovieOpen and
 * MovieRun, then MoviePollEvents on each pass until the playing flag clears, and MovieClose at the
 * end. MovieOpen may stop half way; whatever it had stored by then stays in the state for
 * MovieClose to release. Because MovieReset drops the pointers without releasing them, an open
 * movie has to be closed first.
 */
#include "MoviePlayer.h"

#include "Framework/ZodivFrameworkWindow.h"
#include "ZodivPrint.h"
#include "win32/Win32Window.h"

namespace {

namespace dshow = platform::movie;
namespace win32 = platform::win32;
using win32::FAILED;
using win32::SUCCEEDED;

MoviePlayerState g_player;

// Clearing the pointer makes a second release of the same variable do nothing, which lets
// MovieClose run more than once.
template <class T>
void ReleaseInterface(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Every stream of the source goes to the renderers already in the graph; a
// stream that none of them takes is left unplayed.
void RenderSourcePins(dshow::IFilterGraph2* graph, dshow::IBaseFilter* source) {
    dshow::IEnumPins* pins = nullptr;
    if (FAILED(source->EnumPins(&pins))) return;
    dshow::IPin* pin = nullptr;
    // Next hands out each pin with its own reference, hence the release in every pass. The result
    // of RenderEx is ignored so that one unplayable stream does not keep the others from being
    // connected.
    while (pins->Next(1, &pin, nullptr) == win32::S_OK) {
        graph->RenderEx(pin, dshow::AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
        pin->Release();
    }
    pins->Release();
}

// The picture fills the window's client area, or the whole monitor when the
// game left full screen for the movie. A renderer that took no stream (no
// picture, or none that could be decoded) has no size: the movie cannot play.
dshow::HRESULT PlaceVideo(MoviePlayerState& p) {
    win32::LONG width = 0, height = 0;
    dshow::HRESULT result = p.m_windowless->GetNativeVideoSize(&width, &height, nullptr, nullptr);
    if (FAILED(result)) return result;
    win32::RECT source{0, 0, width, height};
    win32::RECT destination{0, 0, 0, 0};
    if (p.m_fitMonitor) {
        int32_t monitorWidth = 0, monitorHeight = 0;
        Zodiv::PFramework::GetCurrentMonitorSize(&monitorWidth, &monitorHeight);
        destination = {0, 0, monitorWidth, monitorHeight};
    } else {
        win32::GetClientRect(Zodiv::PFramework::GetGameWindow(), &destination);
    }
    if (FAILED(result = p.m_windowless->SetVideoPosition(&source, &destination))) return result;
    // Letter-boxing keeps the picture's shape inside the destination: 1280 by 720 in a 1280 by
    // 1024 window leaves bars of 152 above and below.
    return p.m_windowless->SetAspectRatioMode(dshow::VMR_ARMODE_LETTER_BOX);
}

}  // namespace

MoviePlayerState& GetMoviePlayer() {
    return g_player;
}

// Leaves the step, name, focus and full-screen fields alone, because TVideo calls this in
// mid-sequence and still needs them. It does clear the fit flag, so MovieSetFitMonitor has to
// follow it.
void MovieReset() {
    MoviePlayerState& p = g_player;
    p.m_graph = nullptr;
    p.m_renderer = nullptr;
    p.m_windowless = nullptr;
    p.m_control = nullptr;
    p.m_events = nullptr;
    p.m_playing = false;
    p.m_fitMonitor = false;
}

void MovieSetFitMonitor(bool fit) {
    g_player.m_fitMonitor = fit;
}

dshow::HRESULT MovieOpen(const char16_t* path) {
    MoviePlayerState& p = g_player;
    dshow::HRESULT result = win32::CoCreateInstance(dshow::CLSID_FilterGraph, nullptr, win32::CLSCTX_INPROC_SERVER,
                                                    dshow::IID_IGraphBuilder, reinterpret_cast<void**>(&p.m_graph));
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "\n\n CLSID_FilterGraph 0x%x\n\n", static_cast<unsigned>(result));
    if (FAILED(result)) return result;
    result = win32::CoCreateInstance(dshow::CLSID_VideoMixingRenderer, nullptr, win32::CLSCTX_INPROC_SERVER,
                                     dshow::IID_IBaseFilter, reinterpret_cast<void**>(&p.m_renderer));
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "\n\n CLSID_VideoMixingRenderer 0x%x\n\n", static_cast<unsigned>(result));
    if (FAILED(result)) return result;
    if (FAILED(result = p.m_graph->AddFilter(p.m_renderer, u"Video Mixing Renderer"))) return result;

    dshow::IVMRFilterConfig* config = nullptr;
    result = p.m_renderer->QueryInterface(dshow::IID_IVMRFilterConfig, reinterpret_cast<void**>(&config));
    if (FAILED(result)) return result;
    // Windowless mode has to be chosen before the renderer's pins are connected, and the
    // windowless control queried below is available only in that mode.
    result = config->SetRenderingMode(dshow::VMRMode_Windowless);
    config->Release();
    if (FAILED(result)) return result;
    result = p.m_renderer->QueryInterface(dshow::IID_IVMRWindowlessControl, reinterpret_cast<void**>(&p.m_windowless));
    if (FAILED(result)) return result;
    if (FAILED(result = p.m_windowless->SetVideoClippingWindow(Zodiv::PFramework::GetGameWindow()))) return result;

    // The graph's own references keep what it was given; ours go at the end
    // of the build, or at the failing call.
    dshow::IFilterGraph2* graph = nullptr;
    dshow::IBaseFilter* source = nullptr;
    dshow::IBaseFilter* audio = nullptr;
    result = p.m_graph->QueryInterface(dshow::IID_IFilterGraph2, reinterpret_cast<void**>(&graph));
    if (SUCCEEDED(result)) result = graph->AddSourceFilter(path, u"SOURCE", &source);
    if (SUCCEEDED(result)) {
        result = win32::CoCreateInstance(dshow::CLSID_DSoundRender, nullptr, win32::CLSCTX_INPROC_SERVER,
                                         dshow::IID_IBaseFilter, reinterpret_cast<void**>(&audio));
    }
    if (SUCCEEDED(result)) result = graph->AddFilter(audio, u"Audio Renderer");
    // Both renderers must be in the graph by now, because RenderSourcePins connects streams only
    // to existing ones.
    if (SUCCEEDED(result)) RenderSourcePins(graph, source);
    ReleaseInterface(audio);
    ReleaseInterface(source);
    ReleaseInterface(graph);
    if (FAILED(result)) return result;

    p.m_graph->QueryInterface(dshow::IID_IMediaControl, reinterpret_cast<void**>(&p.m_control));
    p.m_graph->QueryInterface(dshow::IID_IMediaEventEx, reinterpret_cast<void**>(&p.m_events));
    // The picture size is known only once the video stream is connected, so placing comes last.
    if (FAILED(result = PlaceVideo(p))) return result;
    return 0;
}

bool MovieRun() {
    MoviePlayerState& p = g_player;
    // Run may answer S_FALSE while the graph is still getting ready; that is not a failure code,
    // so the movie counts as playing.
    if (p.m_control == nullptr || FAILED(p.m_control->Run())) return false;
    p.m_playing = true;
    return true;
}

void MoviePause() {
    if (g_player.m_control) g_player.m_control->Pause();
}

void MovieResume() {
    if (g_player.m_control) g_player.m_control->Run();
}

// Stops the graph but leaves the playing flag set; MovieClose is what ends the movie for
// MovieIsFinished.
void MovieStop() {
    if (g_player.m_control) g_player.m_control->Stop();
}

bool MovieIsFinished() {
    return !g_player.m_playing;
}

bool MoviePollEvents() {
    MoviePlayerState& p = g_player;
    if (p.m_events == nullptr || !p.m_playing) return true;
    win32::LONG code = 0;
    win32::LONG_PTR first = 0, second = 0;
    // Waits at most 1 ms. No event in that time is the normal case and returns true, the same as
    // having handled one.
    if (p.m_events->GetEvent(&code, &first, &second, 1) != win32::S_OK) return true;
    if (FAILED(p.m_events->FreeEventParams(code, first, second))) return false;
    // A graph that stopped on an error never completes: it ends the movie too.
    if (code == dshow::EC_COMPLETE || code == dshow::EC_ERRORABORT) MovieClose();
    return true;
}

void MovieClose() {
    MoviePlayerState& p = g_player;
    ReleaseInterface(p.m_graph);
    ReleaseInterface(p.m_control);
    ReleaseInterface(p.m_events);
    ReleaseInterface(p.m_renderer);
    ReleaseInterface(p.m_windowless);
    p.m_playing = false;
}

void MovieFollowFocus() {
    MoviePlayerState& p = g_player;
    // The step is still PLAYING for a moment after the end event has closed the graph; MoviePause
    // and MovieResume then find no control and do nothing.
    if (p.m_step != MOVIE_STEP_PLAYING) return;
    bool foreground = Zodiv::PFramework::IsGameWindowForeground();
    // The flag makes each change of focus cause one call rather than one per pass.
    if (foreground && p.m_pausedByFocus) {
        MovieResume();
        p.m_pausedByFocus = false;
    } else if (!foreground && !p.m_pausedByFocus) {
        MoviePause();
        p.m_pausedByFocus = true;
    }
}
