#pragma once
// The one movie player: a filter graph that plays a movie file into the game
// window, with a windowless renderer letter-boxing the picture and the sound
// on the audio renderer. One movie at a time, so its state is global; only
// TVideo drives it, and the application lets it follow the window focus.
#include <cstdint>

#include "movie/DShow.h"

// Steps of the playing TVideo.
enum : int32_t {
    MOVIE_STEP_SETUP = 0,
    MOVIE_STEP_WAIT_WINDOWED = 1,
    MOVIE_STEP_OPEN = 2,
    MOVIE_STEP_START = 3,
    MOVIE_STEP_PLAYING = 4,
    MOVIE_STEP_FINISHED = 7,
};

struct MoviePlayerState {
    platform::movie::IGraphBuilder* m_graph = nullptr;
    platform::movie::IBaseFilter* m_renderer = nullptr;
    platform::movie::IVMRWindowlessControl* m_windowless = nullptr;
    platform::movie::IMediaControl* m_control = nullptr;
    platform::movie::IMediaEventEx* m_events = nullptr;
    bool m_playing = false;
    bool m_fitMonitor = false;     // the game was full screen: fill the monitor
    bool m_pausedByFocus = false;  // paused while the window is in the background
    int32_t m_step = MOVIE_STEP_SETUP;
    bool m_wasFullScreen = false;
    const char* m_name = nullptr;  // the caller keeps it alive
};
MoviePlayerState& GetMoviePlayer();

// Forgets every interface (without releasing) and clears the playing and fit flags.
void MovieReset();
void MovieSetFitMonitor(bool fit);
// Builds the graph for the file; the failing call's result (negative) or 0.
platform::movie::HRESULT MovieOpen(const char16_t* path);
bool MovieRun();
void MoviePause();
void MovieResume();
void MovieStop();
// True once the playing flag is clear.
bool MovieIsFinished();
// Reads one event; false only when its parameters cannot be freed.
bool MoviePollEvents();
// Releases every interface and clears the playing flag.
void MovieClose();

// Called once per main-loop pass: a playing movie pauses while the game
// window is not in the foreground.
void MovieFollowFocus();
