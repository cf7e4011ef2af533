#pragma once
// A stage's field with its actors: each MODEL package becomes a field model
// actor (named after the field and its entry), driven by its stage-object
// animation and playing the field's motion; its gimmick control loads the
// field's gimmicks. The script 3D host makes fields of this class.
#include <cstdint>

#include "Field.h"

class TActor;

class TStageField : public TField {
public:
    TStageField(CGameWorld* world, const char* name, vor::TaskEventCode doneCode);
    // The models go while this class can still release them.
    ~TStageField() override;

    // The model actor of the entry; null for other entries or before the models.
    TActor* GetModelActor(int32_t entry) const { return m_actors[entry]; }

protected:
    void MakeModels() override;
    void ShowModels(bool show) override;
    void ReleaseModels(uint32_t releasedEntries) override;
    vor::Task* MakeGimmicks(vor::TaskEventCode doneCode) override;
    void ShowGimmicks(bool show) override;
    void SaveGimmickStates(FieldState& state) override;

private:
    // The entry's model actor while the actor manager still holds it.
    TActor* LiveModel(int32_t entry) const;

    TActor* m_actors[PACKAGE_COUNT] = {};
};
