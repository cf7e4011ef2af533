#pragma once
// The field state: which field and light were shown, the field's music and
// environment sounds and the state of its gimmicks, so that a "continue" can
// rebuild the stage. Two records live for the whole run, one per placement
// save type (0 story, 1 chapter-select play; mission and practice have none);
// record 0 is save section 7 of the save image.
#include <cstddef>
#include <cstdint>

struct FieldState {
    int32_t m_fieldId;
    char m_fieldName[32];
    char m_lightName[32];
    int32_t m_musicId;
    int32_t m_environmentIds[5];  // -1 none
    struct Gimmick {
        int32_t m_state;
        int32_t m_active;
    } m_gimmicks[12];  // in the order of the field's gimmick list
    int32_t m_lastMusicId;
    uint8_t m_reserved[96];
};
static_assert(sizeof(FieldState) == 288);
static_assert(offsetof(FieldState, m_musicId) == 68 && offsetof(FieldState, m_gimmicks) == 92);
static_assert(offsetof(FieldState, m_lastMusicId) == 188);

// The record of the current save type; null in mission and practice play.
FieldState* GetFieldState();
uint32_t GetFieldStateSize();
// Copies a save section into record 0; its names end within their 32 bytes.
void LoadFieldState(const void* section);
// Copies record 0 into a save section, after the gimmick states of the shown
// field went into the current record (which, in a chapter-select start, is
// not record 0).
void SaveFieldState(void* section);
