#include "TAcrCharaState.h"

#include "TAcrEntity.h"

bool TAcrCharaState::IsPushable() const {
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsShown() || IsDead()) return false;
    return m_pushable;
}
