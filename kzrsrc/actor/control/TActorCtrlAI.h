#pragma once
// The AI controller: drives enemies, and a heroine the party hands to the
// AI. It thinks in AI actions ("AIAction" records of the actor's action
// data): each says when it may be chosen, how heavily it weighs, which steps
// it runs and what follows. While one runs its steps are tested every frame;
// when one completes (or none runs) the next is picked, by follow-up rows
// first, then by a weighted draw. Attacks come from "ActionCommand" records,
// movement programs from "Combo2" records, and the running action's own rows
// move and turn the character frame by frame. While held (practice) it keeps
// its target but decides nothing.
#include <cstdint>
#include <utility>
#include <vector>

#include "AcrMark.h"
#include "NameHash.h"
#include "TAcrCtrl.h"

enum : int32_t {
    AI_PHASES = 4,
    AI_STEPS = 6,
    AI_PROGRAM_STEPS = 3,
    // Slot kinds that hold their value as a count (frames or a distance).
    AI_SLOT_TIMER = 2,
};

// Senses written each frame before thinking.
struct AISenses {
    float m_ownPosition[3] = {};
    float m_ownYaw = 0.0f;
    // (sin yaw, cos yaw): the facing in the ground plane.
    float m_forward[2] = {0.0f, 1.0f};
    float m_groundPosition[3] = {};
    float m_targetPosition[3] = {};
    float m_targetYaw = 0.0f;
    float m_movePoint[3] = {};
    float m_targetDistance = 0.0f;
    float m_moveDistance = 0.0f;
    float m_moveDistanceFlat = 0.0f;
    // Radians: the world direction to the move point, the signed turn from
    // the facing to it, and how the target faces the character.
    float m_directionAngle = 0.0f;
    float m_turnAngle = 0.0f;
    float m_targetFacingAngle = 0.0f;
    float m_side[3] = {};
    bool m_frontHit = false;
    bool m_nearHit = false;
    bool m_groundClear = false;
    bool m_bullets = false;
    bool m_bulletsBefore = false;
    bool m_barrier = false;
    bool m_barrierBefore = false;
};

// The turning joint's extra rotation as the model takes it.
struct AIJointTurn;

// A float the AI counts or scales, as an integer: truncated, and held within
// the 32-bit range (the tables may hold any value).
int32_t AIToInt(float value);
// min + r mod (max - min) in 64 bits, so that no pair of cells overflows.
int32_t AIDrawBetween(int32_t min, int32_t max, int32_t r);

class TActorCtrlAI : public TActorCtrlInc {
public:
    using TActorCtrlInc::TActorCtrlInc;
    ~TActorCtrlAI() override;

    // Takes the action data's tables and the own character; the AI action
    // state starts empty.
    int32_t Init() override;
    // Per frame: blocked test, rest rhythm, bookkeeping, phases, senses,
    // think, the running action's rows, then the program or the next attack.
    int32_t UpdateNormal() override;
    void HoldThinking() override { m_held = true; }
    void ReleaseThinking() override { m_held = false; }
    // The focus mark's target, with its team value (Param row 87, cell 2).
    void SetTarget(TAcrCoreChara* chara) override;
    // No pad to test: every step's input counts as given, so the action
    // component requests the links and branch starts it can start.
    bool TestStepInput(const AcnComboStep*) override { return true; }
    int32_t GetPhaseIndex() const override { return m_phaseIndex; }
    bool IsLastPhase() const override { return m_phaseCount > 0 && m_phaseIndex + 1 == m_phaseCount; }
    const char* GetClassName() const override { return "TActorCtrlAI"; }

    // Written by the enemy spawner; any value but 1 makes the next think
    // start the AI action with key 3.
    void SetStartFlag(int32_t value) { m_startFlag = value; }
    int32_t GetStartFlag() const { return m_startFlag; }
    bool IsThinkingHeld() const { return m_held; }
    // An enemy's guard or last counter is over: the next think picks the
    // AI action afresh.
    void ResetAIMode() { ClearAIAction(); }

    // Requests the action (an "Action" record) of the character: its speed
    // by the HP, its warp, gravity, partner, catch and group-order rows.
    // Nothing for null or the running action.
    bool RequestAIAction(const uint8_t* record, bool fromLink);
    // AI event: 1 -> AI action kind 43, 2 -> 44, 3 or 4 -> 48; with a kind
    // filter only an actor of that kind obeys.
    void RequestEvent(int32_t code, int32_t kindFilter);
    // Starts the AI action of the "AIAction" record (null ends it).
    void StartAIAction(const uint8_t* record);

    // The entity's questions.
    // Phase index + 1; with phases left the pending interrupt ends.
    void AdvancePhase();
    bool IsInterruptKind() const { return m_aiKind >= 25 && m_aiKind <= 27; }
    int32_t GetEvent(int32_t n) const { return n >= 1 && n <= 6 ? m_events[n - 1] : 0; }
    void SetEvent(int32_t n, int32_t value) {
        if (n >= 1 && n <= 6) m_events[n - 1] = static_cast<uint8_t>(value);
    }
    int32_t GetInterruptCount() const { return m_interruptCount; }
    void AddInterruptCount() { ++m_interruptCount; }
    // Actor kind 20: the final phase is ready to start.
    bool IsFinalPhaseReady() const;
    // "UIPosition" waypoints: the n-th point (false without one) and how
    // many are left.
    bool GetWaypoint(int32_t n, float out[3]) const;
    int32_t GetWaypointCount() const;

    TAcrCoreChara* GetAITarget() const { return m_target.Get(); }
    int32_t GetTargetTeam() const { return m_targetTeam; }
    TAcrCoreChara* GetPartnerEnemy() const { return m_partner.Get(); }
    int32_t GetAIActionKind() const { return m_aiKind; }
    const uint8_t* GetAIActionRecord() const { return m_aiRecord; }
    int32_t GetStepIndex() const { return m_stepIndex; }
    int32_t GetStepCount() const { return m_stepCount; }
    float GetStepValue(int32_t step, int32_t slot) const { return m_steps[step][slot].m_value; }
    int32_t GetThinkResult() const { return m_thinkResult; }
    // The running action as the last frame saw it: done (no action, or its
    // motion ended, unless its motion row loops).
    bool IsActionDoneNow() const { return m_actionDone; }
    // AIParam: near, view angle (degrees), middle and far search distances.
    int32_t GetSearchValue(int32_t i) const { return i >= 0 && i < 4 ? m_search[i] : 0; }
    bool HasAIParam() const { return m_hasAIParam; }
    TAcrCoreChara* GetOwnChara() const { return m_own; }
    bool IsBlocked() const { return m_blocked; }
    bool IsResting() const { return m_resting; }
    float GetRestInterval() const { return m_restInterval; }
    bool IsFixedOrder() const { return m_fixedOrder; }
    bool IsLocked() const { return m_locked; }
    int32_t GetPendingCommand() const { return m_pendingCommand; }
    const AISenses& GetSenses() const { return m_senses; }
    bool IsWandering() const { return m_wander; }
    const float* GetWanderDirection() const { return m_wanderDirection; }
    // The running program ("Combo2" record) and its row index.
    const uint8_t* GetProgram() const { return m_program; }
    int32_t GetProgramRow() const { return m_programRow; }
    int32_t GetVar(int32_t n) const { return n == 1 ? m_var1 : m_var2; }
    int32_t GetLastWarpKey() const { return m_lastWarpKey; }
    int32_t GetFieldPointCount() const { return m_fieldPoints; }
    int32_t GetFieldValue() const { return m_fieldValue; }
    const uint8_t* GetLastRequested() const { return m_lastRequested; }
    float GetFramesSinceStart() const { return m_sinceStart; }
    bool GetGroupOrder(int32_t n) const { return n >= 1 && n <= 4 && m_groupOrder[n - 1]; }
    // The turning joint of the running action (row 76): its angle and
    // whether its turning cue runs.
    float GetJointAngle() const { return m_jointAngle; }
    bool IsTurnCueRunning() const { return m_turnCueSlot >= 0; }
    // The cue it plays stops at once (its actor died), without the end cue.
    void StopSound();

private:
    // An "AIAction" record with its first choice row (null without), in
    // table order.
    struct Choice {
        const uint8_t* m_record;
        const uint8_t* m_row;
        int32_t m_key;
        // The row's cells read once: 0, priority flag, weight, forced flag,
        // and the three conditions (kind, A, B).
        int32_t m_cell0, m_priority, m_weight, m_forced;
        int32_t m_conditions[9];
        // How many steps (rows 30), starts (31) and follow-ups (40) it has.
        int32_t m_steps, m_starts, m_follows;
    };
    // The row count of that type of the current AI action.
    int32_t CountAIRows(int32_t type) const;
    struct Slot {
        int32_t m_kind = 0;
        float m_value = 0.0f;  // the drawn value, or min
        int32_t m_max = 0;
        int32_t m_param = 0;
    };

    // Within a frame the state, target and spawn record are read once.
    TAcrState* StateNow() const { return m_inFrame ? m_stateNow : GetState(); }
    TAcrCoreChara* TargetNow() const { return m_inFrame ? m_targetNow : m_target.Get(); }
    struct EnemySpawnRecord* SpawnNow() const;
    int32_t KindNow() const;

    // Tables of the action data.
    const uint8_t* Table(int32_t chunk) const;
    const uint8_t* FindByKey(int32_t chunk, int32_t key) const;

    void Frame();
    void ClearLock();
    void ClearAIAction();
    void ClearProgram();
    bool IsBlockedNow();
    void StepRest();
    void Bookkeeping();
    bool IsActionDone();
    int32_t TestSteps();
    bool TestSlot(const Slot& slot) const;
    void FillSlots(Slot out[3], const uint8_t* row) const;
    void Think();
    void ChooseNext();
    bool StartRowTest(int32_t kind, int32_t value) const;
    // Three conditions of three cells from the first cell; all must hold.
    bool TestConditions(const uint8_t* row, int32_t firstCell, bool forced) const;
    bool TestCondition(int32_t kind, int32_t a, int32_t b, bool forced) const;
    bool TestConditionCells(const int32_t cells[9], bool forced) const;
    float HpNow() const;
    void StepPhases();
    void EndInterrupt(bool second);
    int32_t FirstTimerValue() const;
    int32_t PartMask() const;
    bool FitsPartMask(const uint8_t* row, int32_t firstRequired, int32_t firstExcluded) const;
    int32_t Roll() const;
    void ChooseAttack();
    bool RequestCommand(int32_t command);

    // Senses and targets.
    void Sense();
    void KeepTarget();
    void SearchTarget();
    // The ray to the point at that distance (1 behind, 2 left, 3 right,
    // otherwise ahead) meets no wall.
    bool IsRayClear(int32_t direction, float distance) const;
    bool Qualifies(TAcrCoreChara* candidate, float distance) const;
    // The current field's points within 3000, seen through a ray ahead as
    // long as Param row 87's cell 8: their count and a value drawn between
    // cells 6 and 7 are kept.
    bool SearchFieldPoints() const;
    void KeepPartner();
    void ClaimGroup();
    void Measure();
    void Probe();

    // Programs, requests and the running action's rows.
    void StartProgram(const uint8_t* actionRecord);
    void RunProgram();
    bool WalkProgram(const uint8_t* record, int32_t from);
    void SetProgramSlot(const uint8_t* row);
    void ApplyRow77(const uint8_t* row);
    void PartnerFollows(const uint8_t* row);
    void FrameRows();
    void RunGroupOrder(const uint8_t* row);
    void TurnJoint(const uint8_t* row);
    void EndTurnCue();
    bool PlaceByPosition(int32_t key, bool betweenTarget, float distance);
    void CountTimers();

    // Tables of the actor's action data, read in place.
    const uint8_t* m_chunks = nullptr;
    int32_t m_search[4] = {};
    bool m_hasAIParam = false;
    TAcrCoreChara* m_own = nullptr;
    std::vector<Choice> m_choices;
    // Param record 2's rows 85: the hit group searched and whether a find
    // there ends the search.
    std::vector<std::pair<int32_t, bool>> m_searchGroups;
    int32_t m_kindNow = 0;
    // The actor kind of the own character, from its action data at Init.
    int32_t m_kindId = 0;
    // The farthest of the three search distances.
    float m_searchReach = 0.0f;
    // The running action's record and its motion row, found once per record.
    const uint8_t* m_motionRowOf = nullptr;
    const uint8_t* m_motionRow = nullptr;
    // The yaw whose sine and cosine the senses hold as the forward.
    uint32_t m_forwardYawBits = 0;
    bool m_forwardKnown = false;
    // Whether that record has rows that act by the motion frame.
    bool m_framedRows = false;
    // The record's motion row and framed rows, once per record.
    void LearnRecord(const uint8_t* record);
    // Kinds that are bosses by their kind flags (no rest rhythm).
    bool m_bossKind = false;
    float m_hpNow = 0.0f;
    bool m_inFrame = false;
    TAcrState* m_stateNow = nullptr;
    TAcrCoreChara* m_targetNow = nullptr;
    struct EnemySpawnRecord* m_spawnNow = nullptr;
    CCharaHandle m_target;
    int32_t m_targetTeam = 0;
    float m_guardingFrames = 0.0f;
    CCharaHandle m_playerSeen;
    CCharaHandle m_partner;
    NameHash m_partnerName = 0;
    AISenses m_senses;
    bool m_wander = false;
    float m_wanderDirection[3] = {};
    bool m_landed = false;
    float m_landingPoint[3] = {};
    // The current AI action: its record and kind (0 none) and its steps.
    const uint8_t* m_aiRecord = nullptr;
    const Choice* m_aiChoice = nullptr;
    int32_t m_aiKind = 0;
    int32_t m_stepIndex = -1;
    int32_t m_stepCount = 0;
    Slot m_steps[AI_STEPS][3] = {};
    bool m_startedWithoutRow = false;
    int32_t m_startFlag = 1;
    bool m_actionDone = false;
    int32_t m_thinkResult = 0;
    bool m_groupCall = false;
    bool m_barrierDropped = false;
    // The decision lock and its pending command.
    bool m_locked = false;
    int32_t m_pendingCommand = 0;
    int32_t m_lockMode = 0;
    const uint8_t* m_pendingRow = nullptr;
    bool m_lockUsed = false;
    uint8_t m_events[6] = {};
    // Program variables, warps and the last request.
    int32_t m_var1 = 0;
    int32_t m_var2 = 0;
    // Written by the field point step, which is tested like any step.
    mutable int32_t m_fieldPoints = 0;
    mutable int32_t m_fieldValue = 0;
    const uint8_t* m_lastRequested = nullptr;
    int32_t m_lastWarpKey = 0;
    int32_t m_previousWarpKey = 0;
    bool m_warpPending = false;
    bool m_groupOrder[4] = {};
    // The running action's bookkeeping.
    const uint8_t* m_actionRecord = nullptr;
    float m_motionFrame = 0.0f;
    int32_t m_loopCount = 0;
    int32_t m_lastLoopCount = 0;
    bool m_recordChanged = false;
    // The running program.
    const uint8_t* m_program = nullptr;
    int32_t m_programRow = 0;
    Slot m_programSteps[AI_PROGRAM_STEPS][3] = {};
    int32_t m_programStepCount = 0;
    Slot m_programSlot;
    bool m_hasProgramSlot = false;
    // The program stopped at an action row whose part masks did not fit.
    bool m_retryRow = false;
    // Scales the running action's rows put on the model.
    bool m_turnScaled = false;
    bool m_stillModel = false;
    // The turning joint: its name, angle and extra rotation handed to the
    // model, and the slot of its turning cue.
    float m_jointAngle = 0.0f;
    AIJointTurn* m_joint = nullptr;
    bool m_jointSet = false;
    int32_t m_turnCueSlot = -1;
    const uint8_t* m_moveRow = nullptr;
    const uint8_t* m_circleRow = nullptr;
    bool m_lookAround = false;
    float m_lookAngle = 0.0f;
    float m_lookTarget[3] = {};
    bool m_randomAltitude = false;
    int32_t m_altitude[2] = {};
    // Rhythm: held by practice, resting between searches.
    bool m_held = false;
    bool m_blocked = false;
    bool m_fixedOrder = false;
    bool m_resting = false;
    float m_restTimer = 0.0f;
    float m_restInterval = 0.0f;
    float m_sinceStart = 0.0f;
    // Phases of a fight: pairs of (threshold HP rate, restore HP rate).
    int32_t m_phaseIndex = 0;
    int32_t m_phaseCount = 0;
    int32_t m_interruptCount = 0;
    float m_phases[AI_PHASES][2] = {};
};
