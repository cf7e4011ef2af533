#pragma once
// The mission mode plays one mission chosen in the menus: the party is
// chosen, the mission's script sets up the stage and the clear check
// watches the mission's clear type and condition until the result screen.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TGameInit;

class TMissionMode : public vor::zodiv::ZodivTask {
public:
    TMissionMode();
    ~TMissionMode() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
    void PostEvent(vor::TaskEventCode code) override;

    enum class Step { WaitSelect, WaitHud, Playing, Result, Leaving, Ended };
    Step GetStep() const { return m_step; }
    TGameInit* GetStage() const { return m_stage; }

private:
    using UpdateStep = int32_t (TMissionMode::*)();
    using EventStep = int32_t (TMissionMode::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    int32_t WaitSelect();
    int32_t WaitHud();
    int32_t Wait();
    int32_t ResultWait();
    int32_t SelectDone(vor::TaskEventCode code);
    int32_t BeginStage(vor::TaskEventCode code);
    int32_t MissionEvent(vor::TaskEventCode code);
    int32_t Leave(vor::TaskEventCode code);
    int32_t LeaveNextFrame();
    void SuspendStage();

    TGameInit* m_stage = nullptr;
    bool m_initialised = false;
    VariableHandle m_hud{"$hud"};
    VariableHandle m_mission{"$mission"};
    Step m_step = Step::WaitSelect;
    UpdateStep m_update = &TMissionMode::WaitSelect;
    EventStep m_event = &TMissionMode::BeginStage;
};

// Watches the running mission's clear and failure ("$mission_clear_type",
// "$mission_clear_value", "$mission_condition", "$mission_param") every
// frame and posts the verdict to the mission mode.
class TMissionClearCheck : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t DEFEAT_COUNT_ID = 220;

    TMissionClearCheck();

    int32_t Init() override;
    int32_t Update() override;

    // The verdict of this frame: 1 cleared, -1 failed, 0 neither.
    int32_t Evaluate();
    bool IsStarted() const { return m_started != 0; }

private:
    void Start();
    void ShowResult();
    void StartCountdown(int32_t seconds);
    bool AnyGroupActive() const;

    VariableHandle m_setting{"$mission_setting"};
    VariableHandle m_clearType{"$mission_clear_type"};
    VariableHandle m_clearValue{"$mission_clear_value"};
    VariableHandle m_condition{"$mission_condition"};
    VariableHandle m_param{"$mission_param"};
    VariableHandle m_counts{"$mission_counts"};
    uint8_t m_started = 0;
};
