/*
 * Answers whether a fighter can be pushed at this moment, and reads its kind number from the
 * action data.
 */
#include "TAcrCharaState.h"

#include "AcnData.h"
#include "AcnManager.h"
#include "TAcrEntity.h"

bool TAcrCharaState::IsPushable() const {
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsShown() || IsDead()) return false;
    return m_pushable;
}

int32_t TAcrCharaState::GetKindId() const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return 0;
    return AcnCellInt(AcnGetRecordRow(data->GetParamRecord(0), 0), 3);
}
