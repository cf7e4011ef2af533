#pragma once
// What a line reaches through its run context: the running actor's entity
// and its components (any may be missing), and the number form of a cell.
#include "AcnLine.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"

inline TAcrEntity* AcnContextEntity(const AcnRunContext* context) {
    return context != nullptr ? context->m_entity : nullptr;
}

inline TAcrState* AcnContextState(const AcnRunContext* context) {
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr ? entity->GetState() : nullptr;
}

inline TAcrCtrl* AcnContextCtrl(const AcnRunContext* context) {
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr ? entity->GetCtrl() : nullptr;
}

inline TAcrModel* AcnContextModel(const AcnRunContext* context) {
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr ? entity->GetModel() : nullptr;
}

inline TAcrAction* AcnContextAction(const AcnRunContext* context) {
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr ? entity->GetAction() : nullptr;
}

inline TAcrPhysics* AcnContextPhysics(const AcnRunContext* context) {
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr ? entity->GetPhysics() : nullptr;
}

// The cell's text read as a decimal number, kept as a float.
inline float AcnNumber(const CAcnLineData& data, int32_t cell) {
    return static_cast<float>(data.GetNumber(cell));
}
