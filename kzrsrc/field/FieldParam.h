#pragma once
// The stage's field parameters: the record of "bg_model/bgBinParam.bin" that
// a shown field makes current (clip distances, reverb, wind, fall-out). The
// game keeps the current record, which every reader uses, and a saved copy
// to which the script's "wind" "reset" returns.
#include <cstddef>
#include <cstdint>

struct FieldParam {
    char m_name[32];  // the key, NUL-terminated
    uint8_t m_secondName[64];
    int32_t m_unused96[3];
    float m_nearClip;
    float m_farClip;
    int32_t m_reverb;  // the sound manager's bus snapshot
    float m_wind[3];
    uint8_t m_fallOutCheck;
    uint8_t m_pad133[3];
    float m_fallOutHeight;
    int32_t m_unused140;
    float m_unused144;
    uint8_t m_unused148[12];
};
static_assert(sizeof(FieldParam) == 160);
static_assert(offsetof(FieldParam, m_nearClip) == 108 && offsetof(FieldParam, m_wind) == 120);
static_assert(offsetof(FieldParam, m_fallOutCheck) == 132 && offsetof(FieldParam, m_fallOutHeight) == 136);

inline constexpr const char* FIELD_PARAM_FILE = "bg_model/bgBinParam.bin";

// Why a record cannot be made current, or null: its clip distances make no
// view (they must be finite with 0 < near < far) or its wind is not finite.
const char* StageFieldParamFault(const FieldParam& record);
inline constexpr uint32_t FIELD_PARAM_SIZE = sizeof(FieldParam);

// A field's record before its file is searched: near clip 1, far clip
// 100000, fall-out height -50000, 10 and -1 in the words nothing reads.
FieldParam MakeFieldParamDefaults();

// Both records back to the values before any field was shown.
void ResetStageFieldParams();
const FieldParam& GetStageFieldParam();
const FieldParam& GetSavedStageFieldParam();
// A shown or hidden field's record becomes the current one and its saved copy.
void SetStageFieldParam(const FieldParam& record);
// The stage wind: the current record's wind vector, zero until a stage or
// the script's "wind" sets it.
const float* StageWindVector();
