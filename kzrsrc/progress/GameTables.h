#pragma once
// Fixed tables several systems read: the practice menu's parameter rows and
// enemy entries, and the gesture prompts of the quick-time events; and the
// start-up state of the progress blocks.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"
#include "ParamNode.h"

enum : int32_t {
    PRACTICE_ROWS = 10,
    PRACTICE_ENTRIES = 37,
    TOUCH_PROMPTS = 11,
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

// The practice menu's module state: its ten rows end with a null row.
ParamNode* GetPracticeRows();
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
// From entry value, steps toward the change (a change of 2 or more counts as
// a step back and -2 or less as a step forward: the cursor wrapped) until an
// entry whose first enemy the player has met (its event flag), entry 0, or
// past the last entry (then 0). The result becomes row 4's value.
int32_t SkipToSeenEnemy(int32_t value, int32_t change);
// Back to the initial values.
void ResetPracticeRows();

// The gesture prompt row of a gesture name hash, null when none.
const TouchPromptRow* FindTouchPrompt(NameHash hash);
const TouchPromptRow* GetTouchPromptTable();

// What runs before start-up: the customisation blocks in their new-game
// state, the record block zeroed, the item block reset and the gesture
// prompt table built.
void InitProgressState();
