#pragma once
// Plays one movie full-window in front of the game, then posts 0 to its
// parent and ends: at the movie's end, when the player skips it (Start on
// pad 1 or the first mouse button), or at once when it cannot be played.
// The movie is the "VIDEO" entry of the file-name tables with that name.
#include <cstdint>

#include "ZodivTask.h"

class TVideo : public vor::zodiv::ZodivTask {
public:
    // The caller keeps the name alive while the task runs.
    explicit TVideo(const char* name);
    // A movie whose task goes early stops with it.
    ~TVideo() override;

    int32_t Init() override;
    int32_t Update() override;

    // The pad button and the mouse button that skip the movie.
    static constexpr uint32_t SKIP_PAD_BUTTON = 0x200;
    static constexpr uint32_t SKIP_MOUSE_BUTTON = 1;

private:
    int32_t Finish(bool restoreScreen);
};
