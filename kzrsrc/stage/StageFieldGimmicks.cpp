// The field's gimmick control: made as the field's child once its models
// stand, shown and hidden with the field, and asked for the gimmick states
// that the field state saves.
#include "GimmickCtrl.h"
#include "StageField.h"

vor::Task* TStageField::MakeGimmicks(vor::TaskEventCode doneCode) {
    return new TGimmickCtrl(GetName(), doneCode);
}

void TStageField::ShowGimmicks(bool show) {
    if (auto* gimmicks = static_cast<TGimmickCtrl*>(GetGimmicks())) gimmicks->Show(show);
}

void TStageField::SaveGimmickStates(FieldState& state) {
    if (const auto* gimmicks = static_cast<const TGimmickCtrl*>(GetGimmicks())) gimmicks->SaveStates(state);
}
