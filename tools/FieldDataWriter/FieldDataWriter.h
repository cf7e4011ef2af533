#pragma once
// A stage's field data: the records of "bg_model/bgBinParam.bin", the "BG"
// rows that list a field's packages, and the field state as save section 7
// holds it. The layouts are the reader's own (FieldParam.h, FieldState.h).
#include <cstdint>
#include <string>
#include <vector>

#include "FieldParam.h"
#include "FieldState.h"

namespace zodivtools {
class FnameWriter;
}

namespace fieldtools {

// One parameter record: the name is cut to 31 characters; the fields nothing
// reads hold the defaults.
struct FieldParamSource {
    std::string m_name;
    float m_nearClip = 1.0f;
    float m_farClip = 100000.0f;
    int32_t m_reverb = 0;
    float m_wind[3] = {0.0f, 0.0f, 0.0f};
    bool m_fallOutCheck = false;
    float m_fallOutHeight = -50000.0f;
};
FieldParam MakeFieldParamRecord(const FieldParamSource& source);
// The records one after another, with extra bytes after the last (a
// remainder the reader ignores).
std::vector<uint8_t> WriteFieldParamFile(const std::vector<FieldParamSource>& records, size_t extraBytes = 0);

// One "BG" row: the field's name, its kind ("OTHER", "MODEL", "MOT") and the
// package path.
struct FieldRowSource {
    std::string m_field;
    std::string m_kind;
    std::string m_path;
};
void AddFieldRows(zodivtools::FnameWriter& table, const std::vector<FieldRowSource>& rows);

// The field state of a shown field with its gimmick pairs; environment sounds
// none.
struct FieldStateSource {
    int32_t m_fieldId = 0;
    std::string m_fieldName;
    std::string m_lightName;
    int32_t m_musicId = -1;
    std::vector<std::pair<int32_t, int32_t>> m_gimmicks;  // (state, active), at most twelve
    int32_t m_lastMusicId = -1;
};
FieldState MakeFieldState(const FieldStateSource& source);
std::vector<uint8_t> WriteFieldStateSection(const FieldStateSource& source);

// The sample stage's parameter records: "stage_field" (near 2, far 30000,
// reverb 1, wind (3, 0, -1), fall-out check at -600), "menu_field" and
// "sample_last" (the last record, which a name missing from the file gets).
std::vector<FieldParamSource> MakeSampleFieldParams();

}  // namespace fieldtools
