#include "Avs3DTasks.h"

#include <algorithm>
#include <cmath>

#include "GameControl.h"
#include "ScriptCamera.h"
#include "ScriptListeners.h"

namespace {

// One stop request for whatever slow motion runs: the script's "Slow" with a
// time below 1 ms.
bool g_slowStopRequested = false;

// The range of a slow motion's scale. Below it the game's clocks stand
// still (or run backwards), above it the game runs fast, and a huge scale
// throws the animation time where a frame step no longer moves it.
constexpr float kMinSlowScale = 0.001f;
constexpr float kMaxSlowScale = 1.0f;

// A scale that is no number counts as none given: the command's default.
float SlowScale(float scale) {
    return std::isnan(scale) ? SLOW_DEFAULT_SCALE : std::clamp(scale, kMinSlowScale, kMaxSlowScale);
}

int32_t EndAndReport(vor::Task* task) {
    if (vor::Task* host = task->GetParent()) host->PostEvent(1);
    return vor::TASK_FINISHED;
}

}  // namespace

TSlow::TSlow(float timeMs, float timeScale) {
    const float scale = SlowScale(timeScale);
    m_duration = timeMs / 1000.0f * scale;
    CGameControl::SetTimeScale(scale);
    g_slowStopRequested = false;
}

TSlow::~TSlow() { CGameControl::SetTimeScale(1.0f); }

int32_t TSlow::Update() {
    if (g_slowStopRequested) {
        g_slowStopRequested = false;
        return vor::TASK_FINISHED;
    }
    m_elapsed += vor::GetFrameTime();
    return m_elapsed >= m_duration ? vor::TASK_FINISHED : vor::TASK_RUNNING;
}

void TSlow::RequestStop() { g_slowStopRequested = true; }
bool TSlow::IsStopRequested() { return g_slowStopRequested; }

int32_t TTimer::Update() {
    if (CGameControl::IsPauseFlag(PAUSE_QTK_CRACK)) return vor::TASK_RUNNING;
    // Only a heroine who is down holds the time: with no one in the
    // controlled slot (a scene without a party) there is no HP to wait for.
    const bool controlled = CGameControl::GetPartyCharaId(CGameControl::GetPlayerSlot()) >= 0;
    if (controlled && CPlayerStatusRef(CGameControl::GetPlayerStatus()).GetHp() <= 0.0f) return vor::TASK_RUNNING;
    if (m_elapsed >= m_time) return EndAndReport(this);
    m_elapsed += vor::GetFrameTime();
    return vor::TASK_RUNNING;
}

int32_t TFrameChecker::Update() {
    const bool skipping = m_skip != nullptr && m_skip->Get() != 0;
    // A camera that plays nothing never reaches a frame: the wait ends.
    if (!skipping && m_camera != nullptr && m_camera->IsPlaying() &&
        m_camera->GetCurrentTime() < m_camera->GetEndTime() &&
        std::floor(m_camera->GetCurrentTime() * 60.0f) < float(m_frame)) {
        return vor::TASK_RUNNING;
    }
    return EndAndReport(this);
}
