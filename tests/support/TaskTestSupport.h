#pragma once
// Driving task trees in the suites: a parent that records what its children
// post, a child that looks around as it is deleted, and a frame loop for
// tasks that wait on worker threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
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

// A child that runs what it is given when it is deleted: what a scene's child
// still finds as it goes.
class OnDelete : public vor::Task {
public:
    explicit OnDelete(std::function<void()> atDelete) : m_atDelete(std::move(atDelete)) {}
    ~OnDelete() override { m_atDelete(); }

private:
    std::function<void()> m_atDelete;
};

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
