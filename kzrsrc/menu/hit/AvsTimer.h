#pragma once
// A value eased linearly from one number to another over a time, advanced
// by the owning screen once a frame.
#include <cstdint>

class CAvsTimer {
public:
    enum : int32_t { MODE_IDLE = 0, MODE_RUNNING = 1 };

    CAvsTimer() = default;
    virtual ~CAvsTimer() = default;

    void Start(float from, float to, float durationMs);
    // dt in seconds; an idle timer stays.
    void Update(float dt);
    bool IsEnd() const { return m_elapsed >= m_duration; }
    // From the start value to the end value, never past it; 0 while idle.
    float GetValue() const;

    int32_t GetMode() const { return m_mode; }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_duration = 0.0f;  // milliseconds
    float m_elapsed = 0.0f;   // milliseconds
    float m_to = 0.0f;
    float m_from = 0.0f;
    float m_phase = 0.0f;
    int32_t m_mode = MODE_IDLE;
};
