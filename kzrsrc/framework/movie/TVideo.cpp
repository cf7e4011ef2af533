/*
 * Runs a movie as a task that advances step by step in Update: leave full screen if needed, open
 * the file, start it, then watch for the end or a skip. The step and the remembered screen mode
 * live in the global player state, not in the task, so two such tasks cannot run side by side.
 * Every ending in Update goes through Finish, which lets the game present again, restores full
 * screen if it was on and tells the parent.
 */
#include "TVideo.h"

#include <string>

#include "FnameTable.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Mouse.h"
#include "MoviePlayer.h"
#include "NameHash.h"
#include "Pad.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "win32/Win32CommandLine.h"

namespace {

using Zodiv::PFramework::PApplication;
using platform::win32::FAILED;

constexpr int32_t MAX_PATH_CHARACTERS = 127;

// While a movie plays the renderer owns the window: the swap chain must not
// present over it.
void SetSkipPresent(bool skip) {
    Zodiv::PRendering::PRenderInterface::GetInstance().setPresentSuppressed(skip);
}

bool IsFullScreen() {
    PApplication* app = PApplication::GetApplication();
    return app && app->isFullScreen();
}

void SetFullScreen(bool fullScreen) {
    if (PApplication* app = PApplication::GetApplication()) app->setFullScreen(fullScreen);
}

// The movie's path as wide characters; empty when the tables have no such movie.
std::u16string MoviePath(const char* name) {
    const char* path = name ? FnameTable::GetPath(vor::CalcNameHash("VIDEO"), vor::CalcNameHash(name), 0, 0) : nullptr;
    if (path == nullptr) return std::u16string();
    char16_t wide[512] = {};
    int count = platform::win32::MultiByteToWideChar(platform::win32::CP_ACP, 0, path, -1, wide, 512);
    if (count <= 0) return std::u16string();
    std::u16string text(wide);
    if (text.size() > MAX_PATH_CHARACTERS) text.resize(MAX_PATH_CHARACTERS);
    return text;
}

}  // namespace

TVideo::TVideo(const char* name) {
    GetMoviePlayer().m_name = name;
}

TVideo::~TVideo() {
    MovieClose();
}

int32_t TVideo::Init() {
    // Nothing on the screen has changed yet, and m_wasFullScreen may still hold an earlier movie's
    // value, so Finish must not restore here. The step is reset below for a similar reason: the
    // last movie left it at FINISHED, which would end this one at once.
    if (FAILED(platform::win32::CoInitialize(nullptr))) return Finish(false);
    MoviePlayerState& p = GetMoviePlayer();
    p.m_step = MOVIE_STEP_SETUP;
    p.m_pausedByFocus = false;
    return vor::TASK_RUNNING;
}

int32_t TVideo::Update() {
    MoviePlayerState& p = GetMoviePlayer();
    switch (p.m_step) {
        case MOVIE_STEP_SETUP:
            p.m_wasFullScreen = IsFullScreen();
            SetSkipPresent(true);
            if (p.m_wasFullScreen) {
                SetFullScreen(false);
                p.m_step = MOVIE_STEP_WAIT_WINDOWED;
            } else {
                p.m_step = MOVIE_STEP_OPEN;
            }
            break;
        case MOVIE_STEP_WAIT_WINDOWED:
            if (!IsFullScreen()) {
                Zodiv::PFramework::SetScreenMode(Zodiv::PFramework::SCREEN_MODE_BORDERLESS);
                Zodiv::PFramework::RequestWindowModeSize();
                p.m_step = MOVIE_STEP_OPEN;
            }
            break;
        case MOVIE_STEP_OPEN: {
            MovieReset();
            MovieSetFitMonitor(p.m_wasFullScreen);
            std::u16string path = MoviePath(p.m_name);
            // A failed open leaves its partial graph in the player state, and the destructor
            // releases it.
            if (MovieOpen(path.c_str()) < 0) return Finish(true);
            p.m_step = MOVIE_STEP_START;
            break;
        }
        case MOVIE_STEP_START:
            if (!MovieRun()) return Finish(true);
            p.m_step = MOVIE_STEP_PLAYING;
            break;
        case MOVIE_STEP_PLAYING:
            if (vor::GetPad(0).IsPressed(SKIP_PAD_BUTTON) || vor::GetMouse(0).IsPressed(SKIP_MOUSE_BUTTON)) {
                // Stop has to come first, since MovieClose clears the control pointer it uses.
                MovieStop();
                MovieClose();
                return Finish(true);
            }
            // MoviePollEvents below clears the playing flag, so a movie that ends in one update
            // finishes the task in the next.
            if (MovieIsFinished()) return Finish(true);
            break;
        default:
            return Finish(true);
    }
    if (!MoviePollEvents()) return Finish(true);
    return vor::TASK_RUNNING;
}

// Does not release the movie; the destructor does that unless a skip or the end event already has.
// Setting the step to FINISHED also keeps MovieFollowFocus from acting on a movie that is over.
int32_t TVideo::Finish(bool restoreScreen) {
    MoviePlayerState& p = GetMoviePlayer();
    if (restoreScreen) {
        SetSkipPresent(false);
        if (p.m_wasFullScreen) {
            SetFullScreen(true);
            Zodiv::PFramework::SetScreenMode(Zodiv::PFramework::SCREEN_MODE_FULL_SCREEN);
            Zodiv::PFramework::ApplyScreenModeSize();
        }
    }
    p.m_step = MOVIE_STEP_FINISHED;
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}
