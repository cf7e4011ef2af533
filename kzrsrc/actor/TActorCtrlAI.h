#pragma once
// The AI controller: drives enemies, and a heroine the party hands to the
// AI. It thinks in AI actions read from the actor's action data; while it is
// held (practice) it keeps its target but decides nothing.
#include <cstdint>

#include "AcrMark.h"
#include "TAcrCtrl.h"

enum : int32_t {
    AI_PHASES = 4,
    AI_STEPS = 6,
};

class TActorCtrlAI : public TActorCtrlInc {
public:
    using TActorCtrlInc::TActorCtrlInc;

    // Takes the action data's tables and the own character; the AI action
    // state starts empty.
    int32_t Init() override;
    // Per frame: the blocked test, the rest rhythm; the think itself comes
    // with the AI programs.
    int32_t UpdateNormal() override;
    void HoldThinking() override { m_held = true; }
    void ReleaseThinking() override { m_held = false; }
    // The focus mark's target, with its team value (Param row 87, cell 2).
    void SetTarget(TAcrCoreChara* chara) override;
    int32_t GetPhaseIndex() const override { return m_phaseIndex; }
    bool IsLastPhase() const override { return m_phaseCount > 0 && m_phaseIndex + 1 == m_phaseCount; }

    // Written by the enemy spawner; any value but 1 makes the next think
    // start the AI action with key 3.
    void SetStartFlag(int32_t value) { m_startFlag = value; }
    int32_t GetStartFlag() const { return m_startFlag; }
    bool IsThinkingHeld() const { return m_held; }
    // An enemy's guard or last counter is over: the next think picks the
    // AI action afresh.
    void ResetAIMode() { ClearAIAction(); }
    TAcrCoreChara* GetAITarget() const { return m_target.Get(); }
    int32_t GetTargetTeam() const { return m_targetTeam; }
    int32_t GetAIActionKind() const { return m_aiKind; }
    int32_t GetStepIndex() const { return m_stepIndex; }
    const uint8_t* GetAIParam() const { return m_aiParam; }
    TAcrCoreChara* GetOwnChara() const { return m_own; }
    bool IsBlocked() const { return m_blocked; }
    bool IsResting() const { return m_resting; }
    float GetRestInterval() const { return m_restInterval; }
    bool IsFixedOrder() const { return m_fixedOrder; }

private:
    void ClearAIAction();
    bool IsBlockedNow() const;
    void StepRest();

    // Tables of the actor's action data, read in place.
    const uint8_t* m_chunks = nullptr;
    const uint8_t* m_aiParam = nullptr;
    TAcrCoreChara* m_own = nullptr;
    CCharaHandle m_target;
    int32_t m_targetTeam = 0;
    // The current AI action: its record and kind (0 none) and its steps.
    const uint8_t* m_aiRecord = nullptr;
    int32_t m_aiKind = 0;
    int32_t m_stepIndex = -1;
    int32_t m_stepCount = 0;
    float m_steps[AI_STEPS][3][4] = {};
    int32_t m_startFlag = 1;
    // The decision lock and its pending command.
    bool m_locked = false;
    int32_t m_pendingCommand = 0;
    int32_t m_lockMode = 0;
    const uint8_t* m_pendingRow = nullptr;
    bool m_lockUsed = false;
    uint8_t m_events[6] = {};
    // Rhythm: held by practice, resting between searches.
    bool m_held = false;
    bool m_blocked = false;
    bool m_fixedOrder = false;
    bool m_resting = false;
    float m_restTimer = 0.0f;
    float m_restInterval = 0.0f;
    // Phases of a fight: pairs of (threshold HP rate, restore HP rate).
    int32_t m_phaseIndex = 0;
    int32_t m_phaseCount = 0;
    float m_phases[AI_PHASES][2] = {};
};
