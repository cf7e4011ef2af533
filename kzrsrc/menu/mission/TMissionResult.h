#pragma once
// The short sequence at a mission's end. A cleared mission shows the layout
// "mission_clear", the fight's result screen and the layout "fadeout"; a
// failed one the layout "gameover", where the player picks restart or give
// up ("$restart_or_giveup" 1 restarts). One step runs at a time; each ends
// by posting to this task, and after the last it posts 2988 (restart) or
// 171 (leave) to its parent. The pause menu stays forbidden meanwhile.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TMissionResult : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t MAX_STEPS = 3;
    static constexpr vor::TaskEventCode RESULT_RESTART = 2988;
    static constexpr vor::TaskEventCode RESULT_LEAVE = 171;

    explicit TMissionResult(int32_t failed);
    // Deletes the steps that never started and allows the pause again.
    ~TMissionResult() override;
    TMissionResult(const TMissionResult&) = delete;
    TMissionResult& operator=(const TMissionResult&) = delete;

    int32_t Init() override;
    // A new left click sets "$result_mouse" for the layouts.
    int32_t Update() override;
    // The running step ended: the next one starts, or the result is posted.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetStepCount() const { return m_stepCount; }
    int32_t GetRunningStep() const { return m_running; }
    vor::Task* GetStep(int32_t i) const { return i >= 0 && i < m_stepCount ? m_steps[i] : nullptr; }
    // The code the last step will lead to, as things stand.
    vor::TaskEventCode GetResultCode() const;

private:
    vor::Task* m_steps[MAX_STEPS] = {};
    int32_t m_stepCount = 0;
    int32_t m_running = -1;
    int32_t m_failed;
    VariableHandle m_restartOrGiveUp{"$restart_or_giveup"};
    VariableHandle m_resultMouse{"$result_mouse"};
};
