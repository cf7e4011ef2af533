#include "FieldParam.h"

#include "FieldManager.h"

namespace {

FieldParam MakeDefaultFieldParam() {
    FieldParam record = {};
    record.m_nearClip = 0.1f;
    record.m_farClip = 100000.0f;
    record.m_fallOutHeight = -50000.0f;
    record.m_unused140 = 10;
    record.m_unused144 = -1.0f;
    return record;
}

FieldParam s_currentFieldParam = MakeDefaultFieldParam();
FieldParam s_savedFieldParam = MakeDefaultFieldParam();

}  // namespace

void ResetStageFieldParams() {
    s_currentFieldParam = MakeDefaultFieldParam();
    s_savedFieldParam = MakeDefaultFieldParam();
}

const FieldParam& GetStageFieldParam() { return s_currentFieldParam; }
const FieldParam& GetSavedStageFieldParam() { return s_savedFieldParam; }
const float* StageWindVector() { return s_currentFieldParam.m_wind; }

void TFieldManager::SetWind(float x, float y, float z) {
    s_currentFieldParam.m_wind[0] = x;
    s_currentFieldParam.m_wind[1] = y;
    s_currentFieldParam.m_wind[2] = z;
}

void TFieldManager::RestoreFieldParam() { s_currentFieldParam = s_savedFieldParam; }
