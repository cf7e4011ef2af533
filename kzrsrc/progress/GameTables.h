#pragma once
// Fixed tables several systems read: the practice menu's parameter rows and
// enemy entries, and the gesture prompts of the quick-time events; and the
// start-up state of the progress blocks.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"

enum : int32_t {
    PRACTICE_ROWS = 10,
    PRACTICE_ENTRIES = 37,
    TOUCH_PROMPTS = 11,
};

// One row of a text parameter list: a row with value names ranges over
// them, a numeric row over minimum..maximum.
struct TextParamRow {
    const char* m_label;
    const char* const* m_valueNames;  // null-terminated, or null
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_value;
    TextParamRow* m_children;  // none in the practice rows
};

struct PracticeEntry {
    int32_t m_maxCount;
    int32_t m_enemyKinds[3];  // 0 none
    const char* m_placement;
    void* m_extra;  // null in every row
};

struct TouchPromptRow {
    uint32_t m_nameHash;
    int32_t m_inputMode;
    int32_t m_bits;
    const char* m_sprite;
    const char* m_completedSprite;
    float m_matrix[4][4];  // turns the sprite by its angle
};
static_assert(sizeof(TouchPromptRow) == 96);
static_assert(offsetof(TouchPromptRow, m_sprite) == 16 && offsetof(TouchPromptRow, m_matrix) == 32);

// The practice menu's module state.
TextParamRow* GetPracticeRows();
int32_t GetPracticeOption(int32_t row);
const PracticeEntry* GetPracticeEntry(int32_t entry);
const char* GetPracticeEntryName();
int32_t GetPracticeMaxCount();
int32_t GetPracticeEnemyCount();
int32_t GetPracticeEnemyKind(int32_t i);
const char* GetPracticePlacement();
void* GetPracticeExtra();
// The music of row 9, null for "none".
const char* GetPracticeBgm();
// Row 5 follows the selected entry: its maximum, and its value lowered to it.
void FitPracticeAppearances();
// Back to the initial values.
void ResetPracticeRows();

// The gesture prompt row of a gesture name hash, null when none.
const TouchPromptRow* FindTouchPrompt(NameHash hash);
const TouchPromptRow* GetTouchPromptTable();

// What runs before start-up: the customisation blocks in their new-game
// state, the record block zeroed, the item block reset and the gesture
// prompt table built.
void InitProgressState();
