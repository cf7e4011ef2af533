/*
 * Turns plain source structs into the byte layouts a stage's field data is read in. Parameter
 * records and the field state are each built as a struct first, then copied byte for byte into a
 * vector, so the struct layouts in the included headers are the file format and the numbers are in
 * the host's byte order. Package rows go into a table the caller owns.
 */
#include "FieldDataWriter.h"

#include <algorithm>
#include <cstring>

#include "FnameWriter.h"

namespace fieldtools {
namespace {

// Zero-fills the whole array first, so the tail holds no stray bytes and the last byte stays a
// terminator: with N = 32, a 40-character name keeps its first 31.
template <size_t N>
void CopyCut(char (&to)[N], const std::string& from) {
    std::memset(to, 0, N);
    std::memcpy(to, from.data(), std::min(from.size(), N - 1));
}

}  // namespace

FieldParam MakeFieldParamRecord(const FieldParamSource& source) {
    FieldParam record = MakeFieldParamDefaults();
    CopyCut(record.m_name, source.m_name);
    record.m_nearClip = source.m_nearClip;
    record.m_farClip = source.m_farClip;
    record.m_reverb = source.m_reverb;
    std::memcpy(record.m_wind, source.m_wind, sizeof(record.m_wind));
    record.m_fallOutCheck = source.m_fallOutCheck ? 1 : 0;
    record.m_fallOutHeight = source.m_fallOutHeight;
    return record;
}

std::vector<uint8_t> WriteFieldParamFile(const std::vector<FieldParamSource>& records, size_t extraBytes) {
    // Record i starts at i * FIELD_PARAM_SIZE; the extra bytes follow the last record and stay
    // zero.
    std::vector<uint8_t> file(records.size() * FIELD_PARAM_SIZE + extraBytes, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        const FieldParam record = MakeFieldParamRecord(records[i]);
        std::memcpy(file.data() + i * FIELD_PARAM_SIZE, &record, FIELD_PARAM_SIZE);
    }
    return file;
}

void AddFieldRows(zodivtools::FnameWriter& table, const std::vector<FieldRowSource>& rows) {
    for (const FieldRowSource& row : rows) table.add("BG", row.m_field, row.m_kind, row.m_path);
}

FieldState MakeFieldState(const FieldStateSource& source) {
    FieldState state = {};
    state.m_fieldId = source.m_fieldId;
    CopyCut(state.m_fieldName, source.m_fieldName);
    CopyCut(state.m_lightName, source.m_lightName);
    state.m_musicId = source.m_musicId;
    // The state starts zeroed, but an absent environment sound is -1.
    for (int32_t& id : state.m_environmentIds) id = -1;
    // Pairs past the twelfth are dropped; slots without a pair keep their zeroes.
    for (size_t i = 0; i < source.m_gimmicks.size() && i < 12; ++i)
        state.m_gimmicks[i] = {source.m_gimmicks[i].first, source.m_gimmicks[i].second};
    state.m_lastMusicId = source.m_lastMusicId;
    return state;
}

std::vector<uint8_t> WriteFieldStateSection(const FieldStateSource& source) {
    const FieldState state = MakeFieldState(source);
    std::vector<uint8_t> bytes(sizeof(state));
    std::memcpy(bytes.data(), &state, sizeof(state));
    return bytes;
}

std::vector<FieldParamSource> MakeSampleFieldParams() {
    FieldParamSource stage;
    stage.m_name = "stage_field";
    stage.m_nearClip = 2.0f;
    stage.m_farClip = 30000.0f;
    stage.m_reverb = 1;
    stage.m_wind[0] = 3.0f;
    stage.m_wind[2] = -1.0f;
    stage.m_fallOutCheck = true;
    stage.m_fallOutHeight = -600.0f;
    FieldParamSource menu;
    menu.m_name = "menu_field";
    menu.m_farClip = 5000.0f;
    FieldParamSource last;
    last.m_name = "sample_last";
    last.m_nearClip = 5.0f;
    last.m_farClip = 8000.0f;
    last.m_wind[1] = 0.5f;
    return {stage, menu, last};
}

}  // namespace fieldtools
