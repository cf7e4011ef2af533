// The field's gimmick control: made as the field's child once its models
// stand, shown and hidden with the field, and asked for the gimmick states
// that the field state saves. Until the gimmick control is built a field has
// none and loads straight on to its parameters.
#include "StageField.h"

vor::Task* TStageField::MakeGimmicks(vor::TaskEventCode) { return nullptr; }

void TStageField::ShowGimmicks(bool) {}

void TStageField::SaveGimmickStates(FieldState&) {}
