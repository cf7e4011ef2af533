/*
 * Holds two copies of the stage's field parameters, the current one and a saved one. Setting a
 * record writes both, while the script's wind changes only the current copy, so the saved one can
 * bring it back.
 */
#include "FieldParam.h"

#include <cmath>

#include "FieldManager.h"

namespace {

FieldParam MakeStartFieldParam() {
    // Zeroes everything not set below, so the wind starts at rest.
    FieldParam record = {};
    record.m_nearClip = 0.1f;
    record.m_farClip = 100000.0f;
    record.m_fallOutHeight = -50000.0f;
    record.m_unused140 = 10;
    record.m_unused144 = -1.0f;
    return record;
}

}  // namespace

FieldParam MakeFieldParamDefaults() {
    FieldParam record = MakeStartFieldParam();
    record.m_nearClip = 1.0f;
    return record;
}

const char* StageFieldParamFault(const FieldParam& record) {
    const float nearClip = record.m_nearClip, farClip = record.m_farClip;
    // Equal distances are refused too: near 1 with far 1 fails the last test, near 1 with far
    // 100000 passes.
    if (!std::isfinite(nearClip) || !std::isfinite(farClip) || !(nearClip > 0.0f) || !(farClip > nearClip))
        return "the clip distances make no view (finite, 0 < near < far)";
    for (float wind : record.m_wind)
        if (!std::isfinite(wind)) return "the wind is not finite";
    return nullptr;
}

namespace {

FieldParam s_currentFieldParam = MakeStartFieldParam();
FieldParam s_savedFieldParam = MakeStartFieldParam();

}  // namespace

void ResetStageFieldParams() {
    s_currentFieldParam = MakeStartFieldParam();
    s_savedFieldParam = MakeStartFieldParam();
}

const FieldParam& GetStageFieldParam() { return s_currentFieldParam; }
const FieldParam& GetSavedStageFieldParam() { return s_savedFieldParam; }
void SetStageFieldParam(const FieldParam& record) {
    s_currentFieldParam = record;
    s_savedFieldParam = record;
}

// Points into the current record, so a pointer kept by a reader sees later wind changes.
const float* StageWindVector() { return s_currentFieldParam.m_wind; }

void TFieldManager::SetWind(float x, float y, float z) {
    s_currentFieldParam.m_wind[0] = x;
    s_currentFieldParam.m_wind[1] = y;
    s_currentFieldParam.m_wind[2] = z;
}

// Brings back the whole record, not just the wind.
void TFieldManager::RestoreFieldParam() { s_currentFieldParam = s_savedFieldParam; }
