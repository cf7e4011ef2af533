#pragma once
// Driving task trees in the suites: a parent that records what its children
// post, and a frame loop for tasks that wait on worker threads.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "ZodivTask.h"

namespace testsupport {

class EventRecorder : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return 1; }
    int32_t Update() override { return 1; }
    int32_t OnEvent(vor::TaskEventCode code) override {
        m_events.push_back(code);
        return 1;
    }
    std::vector<vor::TaskEventCode> m_events;
};

// Waits for reader threads are bounded by frames, not by the clock: a loaded
// machine makes a wait slower but does not fail it. The first frames of a
// wait only yield (waits on frame-driven logic stay fast); each later one
// leaves the readers a millisecond, so the bound is over a minute of it.
constexpr int32_t kWaitFrameLimit = 80000;
constexpr int32_t kBusyWaitFrames = 20000;
inline void PaceWaitingFrame(int32_t frame) {
    if (frame < kBusyWaitFrames)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs frames of the tree until done() holds; the number of frames run, or
// -1 when it still does not hold after kWaitFrameLimit frames (never a pass).
template <class Done>
int32_t RunFramesUntil(vor::Task* root, Done done) {
    for (int32_t frames = 0;; ++frames) {
        if (done()) return frames;
        if (frames == kWaitFrameLimit) return -1;
        root->RunRoot(1.0f / 60.0f);
        PaceWaitingFrame(frames);
    }
}

}  // namespace testsupport
