/*
 * Builds the steps for a cleared or a failed mission in Init, then lets their events drive the
 * sequence. Init adds only the first step as a child; each event moves m_running on and adds the
 * next, and the event after the last step posts the result to the parent and finishes this task.
 */
#include "TMissionResult.h"

#include "BarrierResult.h"
#include "GameControl.h"
#include "MenuState.h"
#include "Mouse.h"
#include "TAvsRun.h"

namespace {

constexpr uint32_t RESULT_MOUSE_LEFT = 1;

}  // namespace

TMissionResult::TMissionResult(int32_t failed) : m_failed(failed) {
    CGameControl::SetEnablePause(false);
}

TMissionResult::~TMissionResult() {
    // Steps after the running one were never in the tree.
    for (int32_t i = m_running + 1; i < m_stepCount; ++i) delete m_steps[i];
    CGameControl::SetEnablePause(true);
}

int32_t TMissionResult::Init() {
    if (m_failed == 0) {
        m_steps[m_stepCount++] = new TAvsRun(MENU_SCRIPT_FOLDER, "mission_clear", nullptr);
        m_steps[m_stepCount++] = new TBarrierResult(BARRIER_RESULT_MISSION);
        m_steps[m_stepCount++] = new TAvsRun(MENU_SCRIPT_FOLDER, "fadeout", nullptr);
    } else {
        m_steps[m_stepCount++] = new TAvsRun(MENU_SCRIPT_FOLDER, "gameover", nullptr);
    }
    m_running = 0;
    AddChild(m_steps[0]);
    return vor::TASK_RUNNING;
}

int32_t TMissionResult::Update() {
    // The fight's result screen allows the pause at its rating and as it
    // ends; the sequence takes it back at once.
    CGameControl::SetEnablePause(false);
    if (vor::GetMouse(0).IsPressed(RESULT_MOUSE_LEFT)) m_resultMouse.Set(1);
    return vor::TASK_RUNNING;
}

vor::TaskEventCode TMissionResult::GetResultCode() const {
    // The script variable counts only after a failure; a cleared mission leaves whatever it holds.
    return m_failed != 0 && m_restartOrGiveUp.Get() == 1 ? RESULT_RESTART : RESULT_LEAVE;
}

int32_t TMissionResult::OnEvent(vor::TaskEventCode) {
    // With three steps, the events at m_running 0 and 1 start another step and the one at 2 ends
    // the task.
    if (m_running + 1 < m_stepCount) {
        ++m_running;
        AddChild(m_steps[m_running]);
        CGameControl::SetEnablePause(false);
        return vor::TASK_RUNNING;
    }
    if (GetParent() != nullptr) GetParent()->PostEvent(GetResultCode());
    return vor::TASK_FINISHED;
}
