/*
 * Readies an AI controller's data and decides on each update whether it may act. Init fetches the
 * action chunks, notes its own character and copies the phase table. UpdateNormal waits while
 * blocked, discards the old AI action once the block ends and, unless the character is a boss,
 * runs the rest timer.
 */
#include "TActorCtrlAI.h"

#include "AcnManager.h"
#include "DrawingUtility.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "TAcrAction.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "Task.h"

int32_t TActorCtrlAI::Init() {
    ClearAIAction();
    CAcnManager* data = nullptr;
    if (GetActData(&data)) {
        m_chunks = data->GetChunk(ACN_AI_ACTION);
        m_aiParam = data->GetChunk(ACN_AI_PARAM);
    }
    TAcrEntity* entity = GetEntity();
    m_own = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    // The spawner's phase table comes with the spawn record: pairs until a
    // negative threshold, at most four.
    m_phaseIndex = 0;
    m_phaseCount = 0;
    EnemySpawnRecord record{};
    if (m_own != nullptr && m_own->GetSpawnData(&record) && record.m_param != nullptr) {
        // The count is tested first, so no entry past the last is read. First values of 0.7, 0.3
        // and -1 give a count of 2; a 0 still counts as a phase.
        while (m_phaseCount < AI_PHASES && !(record.m_param->m_phases[m_phaseCount][0] < 0.0f)) {
            m_phases[m_phaseCount][0] = record.m_param->m_phases[m_phaseCount][0];
            m_phases[m_phaseCount][1] = record.m_param->m_phases[m_phaseCount][1];
            ++m_phaseCount;
        }
    }
    return 1;
}

void TActorCtrlAI::ClearAIAction() {
    m_locked = m_lockUsed = false;
    m_pendingCommand = 0;
    m_pendingRow = nullptr;
    m_lockMode = 0;
    m_aiRecord = nullptr;
    m_aiKind = 0;
    m_stepIndex = -1;
    m_stepCount = 0;
}

void TActorCtrlAI::SetTarget(TAcrCoreChara* chara) {
    TActorCtrlInc::SetTarget(chara);
    m_target.Set(chara);
    const uint8_t* row = chara != nullptr ? chara->FindParamRecord(87, 0) : nullptr;
    // Team 0 results both from a null target and from one without this record.
    m_targetTeam = row != nullptr ? AcnCellInt(row, 2) : 0;
}

bool TActorCtrlAI::IsBlockedNow() const {
    const TAcrState* state = GetState();
    return TestMode(4) || (state != nullptr && (state->IsDead() || state->IsTransforming()));
}

int32_t TActorCtrlAI::UpdateNormal() {
    // Cleared on every call, so it stays true just for the update on which a block ends, for kinds
    // 24 and 31.
    m_fixedOrder = false;
    if (IsBlockedNow()) {
        // Blocked, the action component still matches its commands.
        m_blocked = true;
        if (TAcrAction* action = GetAction()) action->RequestCombos();
        ClearMode();
        return 1;
    }
    // The flag set while blocked makes this reset run once, on the first update after the block.
    if (m_blocked) {
        m_blocked = false;
        ClearAIAction();
        if (TAcrPhysics* physics = GetPhysics())
            physics->SetRotation(physics->GetRotation()[0], physics->GetRotation()[1], 0.0f);
        const int32_t kind = m_own != nullptr ? m_own->GetKindId() : -1;
        if (kind == 24 || kind == 31) m_fixedOrder = true;
    }
    if (m_own == nullptr || !m_own->IsBoss()) StepRest();
    return 1;
}

void TActorCtrlAI::StepRest() {
    if (m_restTimer < m_restInterval) m_restTimer += vor::GetFrameTime();
    if (m_restTimer < m_restInterval) return;
    // Searches of 2 to 3 s, pauses of 0.5 to 1 s.
    m_restTimer = 0.0f;
    // Keeps the old state before the flip: a finished rest leads to a search of 2 to 3 s.
    const bool ending = m_resting;
    m_resting = !m_resting;
    m_restInterval = ending ? vor::zodiv::RandRange(2.0f, 3.0f) : vor::zodiv::RandRange(0.5f, 1.0f);
}
