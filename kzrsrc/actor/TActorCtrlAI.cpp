#include "TActorCtrlAI.h"

#include "AcnManager.h"
#include "EntityKinds.h"

int32_t TActorCtrlAI::Init() {
    ClearAIAction();
    CAcnManager* data = nullptr;
    if (GetActData(&data)) {
        m_chunks = data->GetChunk(ACN_AI_ACTION);
        m_aiParam = data->GetChunk(ACN_AI_PARAM);
    }
    TAcrEntity* entity = GetEntity();
    m_own = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    // The spawner's phase table comes with the spawn record.
    m_phaseIndex = 0;
    m_phaseCount = 0;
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
    m_targetTeam = row != nullptr ? AcnCellInt(row, 2) : 0;
}
