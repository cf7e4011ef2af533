#pragma once
// The small tasks of the script 3D host, each a child of the host: slow
// motion, a timer the script waits on, and the wait for a camera frame. The
// last two post event 1 to the host when they end.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class ScriptCamera;

// Slow motion: the game time scale is the scale from its construction until
// its destruction (then 1), for time / 1000 x scale seconds of scaled game
// time, or until the program-wide stop flag ends it. The time is a finite
// number: TAvs3D::SetSlow, which makes the slow motions, sees to it.
class TSlow : public vor::zodiv::ZodivTask {
public:
    TSlow(float timeMs, float timeScale);
    ~TSlow() override;
    int32_t Init() override { return Update(); }
    int32_t Update() override;

    // The running slow motion ends at its next update (a new one clears the flag).
    static void RequestStop();
    static bool IsStopRequested();
    float GetDuration() const { return m_duration; }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_duration;
    float m_elapsed = 0.0f;
};

// Time / 1000 seconds of frame time, not counted while the game's pause bit
// 2 is set or while the controlled heroine has no HP left (a party slot
// without a heroine holds nothing).
class TTimer : public vor::zodiv::ZodivTask {
public:
    explicit TTimer(float timeMs) : m_time(timeMs / 1000.0f) {}
    int32_t Init() override { return Update(); }
    int32_t Update() override;
    float GetElapsed() const { return m_elapsed; }

private:
    float m_time;
    float m_elapsed = 0.0f;
};

// Until the camera clip reaches the frame (60 a second) or its end, or at
// once with "$demoskip" set or no clip playing.
class TFrameChecker : public vor::zodiv::ZodivTask {
public:
    TFrameChecker(const ScriptCamera* camera, int32_t frame, const VariableHandle* skip)
        : m_camera(camera), m_frame(frame), m_skip(skip) {}
    int32_t Init() override { return Update(); }
    int32_t Update() override;

private:
    const ScriptCamera* m_camera;
    int32_t m_frame;
    const VariableHandle* m_skip;
};
