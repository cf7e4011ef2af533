/*
 * Holds the practice menu's rows with the tables their values index, and finds quick-time gesture
 * prompts by name hash. Callers can edit the rows through GetPracticeRows, and the practice
 * getters turn the values of rows 4 and 9 into an entry or a music name. When the entry changes,
 * SkipToSeenEnemy settles row 4 and FitPracticeAppearances then adapts row 5 to it. The prompt
 * rows are computed from kPrompts at start-up or on the first lookup.
 */
#include "GameTables.h"

#include <cmath>
#include <cstring>

#include "CustomData.h"
#include "ItemData.h"
#include "RecordData.h"

namespace {

const char* const kOffOn[] = {"OFF", "ON", nullptr};
const char* const kGauge[] = {"NORMAL", "INFINITY", nullptr};
const char* const kDifficulties[] = {"CASUAL", "MEDIUM", "HARD", "VIOLENT", "BERSERK", nullptr};
const char* const kBehaviours[] = {"MOVE", "STOP", nullptr};
const char* const kBgm[] = {"none",   "bgm000", "bgm001", "bgm002", "bgm003", "bgm004",
                            "bgm005", "bgm006", "bgm007", "bgm007_2", "bgm008", "bgm009",
                            "bgm010", "bgm011", "bgm012", "bgm013", "bgm014", "bgm015",
                            "bgm016", "bgm017", "bgm018", "bgm019", "bgm020", "bgm021",
                            "bgm022", "bgm023", "bgm024", "bgm025", "bgm026", "bgm027",
                            "bgm028", nullptr};
// 31 names and the closing null. Row 9's limit of 30 and the bound in GetPracticeBgm have to
// change with this count.
static_assert(sizeof(kBgm) / sizeof(kBgm[0]) == 32);

// The order is shared with kEntryNames, so a new entry goes into both at the same index. Enemy
// kinds fill their slots from the front, and the first one doubles as the event flag that
// SkipToSeenEnemy tests.
const PracticeEntry kEntries[PRACTICE_ENTRIES] = {
    {100, {1, 0, 0}, "practice/en00_00", nullptr},   {100, {6, 0, 0}, "practice/en00_01", nullptr},
    {100, {11, 0, 0}, "practice/en00_02", nullptr},  {100, {16, 0, 0}, "practice/en00_03", nullptr},
    {100, {131, 0, 0}, "practice/en00_04", nullptr}, {100, {136, 0, 0}, "practice/en00_05", nullptr},
    {100, {21, 0, 0}, "practice/en01", nullptr},     {100, {26, 0, 0}, "practice/en01", nullptr},
    {100, {31, 0, 0}, "practice/en02", nullptr},     {100, {36, 0, 0}, "practice/en02", nullptr},
    {100, {41, 0, 0}, "practice/en02", nullptr},     {100, {46, 0, 0}, "practice/en03", nullptr},
    {100, {66, 0, 0}, "practice/en04", nullptr},     {100, {56, 0, 0}, "practice/en05", nullptr},
    {100, {71, 0, 0}, "practice/en06", nullptr},     {100, {61, 0, 0}, "practice/en07", nullptr},
    {50, {76, 116, 0}, "practice/en08", nullptr},    {100, {51, 0, 0}, "practice/en09", nullptr},
    {100, {81, 0, 0}, "practice/en12", nullptr},     {100, {86, 0, 0}, "practice/en14", nullptr},
    {100, {96, 0, 0}, "practice/en11", nullptr},     {100, {101, 0, 0}, "practice/en10", nullptr},
    {100, {106, 0, 0}, "practice/en15", nullptr},    {100, {116, 0, 0}, "practice/en16", nullptr},
    {3, {151, 0, 0}, "practice/em01", nullptr},      {3, {176, 0, 0}, "practice/em02", nullptr},
    {3, {186, 0, 0}, "practice/em03", nullptr},      {1, {156, 0, 0}, "practice/eb00", nullptr},
    {1, {161, 0, 0}, "practice/eb03", nullptr},      {1, {191, 196, 0}, "practice/eb13", nullptr},
    {1, {201, 0, 0}, "practice/eb09", nullptr},      {1, {206, 0, 0}, "practice/eb10", nullptr},
    {1, {211, 0, 0}, "practice/eb11", nullptr},      {1, {216, 0, 0}, "practice/eb14", nullptr},
    {1, {221, 0, 0}, "practice/eb15", nullptr},      {1, {226, 0, 0}, "practice/eb14_evol", nullptr},
    {1, {231, 0, 0}, "practice/eb15_evol", nullptr},
};

// Shown by row 4: the entry's placement without its folder, and a number
// where several entries share one placement.
const char* const kEntryNames[PRACTICE_ENTRIES + 1] = {
    "en00_00", "en00_01", "en00_02", "en00_03", "en00_04", "en00_05", "en01 1",  "en01 2",
    "en02 1",  "en02 2",  "en02 3",  "en03",    "en04",    "en05",    "en06",    "en07",
    "en08",    "en09",    "en12",    "en14",    "en11",    "en10",    "en15",    "en16",
    "em01",    "em02",    "em03",    "eb00",    "eb03",    "eb13",    "eb09",    "eb10",
    "eb11",    "eb14",    "eb15",    "eb14_evol", "eb15_evol", nullptr,
};

// The functions below reach rows by position: 4 is the selected entry, 5 the appearances, 9 the
// music. Row 5 starts with 100, the limit of entry 0, which row 4 starts on.
const ParamNode kInitialRows[PRACTICE_ROWS + 1] = {
    {"VITALITY", nullptr, 0, 100, 0, 100, nullptr, 0},
    {"SPLATTER", nullptr, 0, 100, 0, 0, nullptr, 1},
    {"BAR", kOffOn, 0, 1, 0, 1, nullptr, 2},
    {"ECSTASY_GAUGE", kGauge, 0, 1, 0, 0, nullptr, 3},
    {"ENEMY SELECT", kEntryNames, 0, PRACTICE_ENTRIES - 1, 0, 0, nullptr, 4},
    {"APPEARNCE", nullptr, 1, 100, 0, 1, nullptr, 5},
    {"DIFFICULTY", kDifficulties, 0, 4, 0, 1, nullptr, 6},
    {"BEHAVIOR", kBehaviours, 0, 1, 0, 0, nullptr, 7},
    {"NON DEATH", kOffOn, 0, 1, 0, 0, nullptr, 8},
    {"BGM", kBgm, 0, 30, 0, 16, nullptr, 9},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr, 0},
};

ParamNode s_rows[PRACTICE_ROWS + 1] = {
    kInitialRows[0], kInitialRows[1], kInitialRows[2], kInitialRows[3], kInitialRows[4], kInitialRows[5],
    kInitialRows[6], kInitialRows[7], kInitialRows[8], kInitialRows[9], kInitialRows[10],
};

// The rows can be written from outside, so an index out of range falls back to entry 0 and the
// reference stays valid.
const PracticeEntry& SelectedEntry() {
    const int32_t entry = s_rows[4].m_value;
    return kEntries[entry >= 0 && entry < PRACTICE_ENTRIES ? entry : 0];
}

struct PromptSource {
    const char* m_name;
    int32_t m_mode;
    int32_t m_bits;
    const char* m_sprite;
    const char* m_completed;
    float m_angle;
};

// Directions are bits, up 1, down 2, right 4 and left 8, and a diagonal joins two: rightdown is 4
// + 2 = 6. Touch shares bit 1 with up and differs by its mode. Angles are radians from the arrow
// pointing up, positive toward the left.
const PromptSource kPrompts[TOUCH_PROMPTS] = {
    {"touch", 1024, 1, "2d_ui_touch", "2d_ui_touch_ok", 0.0f},
    {"pinchin", 0, 16, "2d_ui_p_in", "2d_ui_p_in_ok", 0.0f},
    {"pinchout", 0, 32, "2d_ui_p_out", "2d_ui_p_out_ok", 0.0f},
    {"up", 0, 1, "2d_ui_arrow", "2d_ui_arrow_ok", 0.0f},
    {"down", 0, 2, "2d_ui_arrow", "2d_ui_arrow_ok", 3.1415927f},
    {"right", 0, 4, "2d_ui_arrow", "2d_ui_arrow_ok", -1.5707964f},
    {"left", 0, 8, "2d_ui_arrow", "2d_ui_arrow_ok", 1.5707964f},
    {"rightdown", 0, 6, "2d_ui_arrow", "2d_ui_arrow_ok", -2.3561945f},
    {"rightup", 0, 5, "2d_ui_arrow", "2d_ui_arrow_ok", -0.7853982f},
    {"leftdown", 0, 10, "2d_ui_arrow", "2d_ui_arrow_ok", 2.3561945f},
    {"leftup", 0, 9, "2d_ui_arrow", "2d_ui_arrow_ok", 0.7853982f},
};

TouchPromptRow s_prompts[TOUCH_PROMPTS]{};
bool s_promptsBuilt = false;

void BuildTouchPrompts() {
    for (int32_t i = 0; i < TOUCH_PROMPTS; ++i) {
        const PromptSource& source = kPrompts[i];
        TouchPromptRow& row = s_prompts[i];
        row.m_nameHash = vor::CalcNameHash(source.m_name);
        row.m_inputMode = source.m_mode;
        row.m_bits = source.m_bits;
        row.m_sprite = source.m_sprite;
        row.m_completedSprite = source.m_completed;
        const float c = std::cos(source.m_angle);
        const float s = std::sin(source.m_angle);
        // Laid out for row vectors: for left, c is about 0 and s is 1, so up (0, 1) becomes (-s,
        // c) = (-1, 0).
        const float matrix[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        std::memcpy(row.m_matrix, matrix, sizeof(matrix));
    }
    s_promptsBuilt = true;
}

}  // namespace

ParamNode* GetPracticeRows() { return s_rows; }

int32_t GetPracticeOption(int32_t row) {
    return row >= 0 && row < PRACTICE_ROWS ? s_rows[row].m_value : 0;
}

const PracticeEntry* GetPracticeEntry(int32_t entry) {
    return entry >= 0 && entry < PRACTICE_ENTRIES ? &kEntries[entry] : nullptr;
}

const char* GetPracticeEntryName() {
    // SelectedEntry refers into kEntries itself, so the subtraction gives the index for the
    // parallel name table.
    return kEntryNames[&SelectedEntry() - kEntries];
}

int32_t GetPracticeMaxCount() { return SelectedEntry().m_maxCount; }
// The second slot alone decides: en08 with kinds 76 and 116 gives 2, en09 with 51 gives 1.
int32_t GetPracticeEnemyCount() { return SelectedEntry().m_enemyKinds[1] != 0 ? 2 : 1; }

int32_t GetPracticeEnemyKind(int32_t i) {
    return i >= 0 && i < 3 ? SelectedEntry().m_enemyKinds[i] : 0;
}

const char* GetPracticePlacement() { return SelectedEntry().m_placement; }
void* GetPracticeExtra() { return SelectedEntry().m_extra; }

const char* GetPracticeBgm() {
    const int32_t value = s_rows[9].m_value;
    return value > 0 && value < 31 ? kBgm[value] : nullptr;
}

// The value is lowered but not raised again: 50 appearances become 3 on entry 24, and back on
// entry 0 the maximum is 100 while the value stays 3.
void FitPracticeAppearances() {
    ParamNode& row = s_rows[5];
    row.m_max = GetPracticeMaxCount();
    if (row.m_value > row.m_max) row.m_value = row.m_max;
}

int32_t SkipToSeenEnemy(int32_t value, int32_t change) {
    // Going back from entry 0 to 36 is a change of 36, so the search goes on downward to 35. The
    // plain sign of the change would step past the end and land on 0.
    const int32_t step = change > 1 ? -1 : change < -1 ? 1 : change;
    int32_t entry = value >= 0 && value < PRACTICE_ENTRIES ? value : 0;
    // Entry 0 is accepted without its flag, which ends the search in both directions; downward it
    // stops there before the index could turn negative.
    while (entry != 0 && !IsEventFlag(kEntries[entry].m_enemyKinds[0])) {
        // A zero change cannot move on: the entry stays as it is.
        if (step == 0) break;
        entry += step;
        if (entry >= PRACTICE_ENTRIES) entry = 0;
    }
    s_rows[4].m_value = entry;
    return entry;
}

void ResetPracticeRows() {
    // The count includes the null row. Copying whole rows also restores the row 5 maximum that
    // FitPracticeAppearances changed.
    for (int32_t i = 0; i <= PRACTICE_ROWS; ++i) s_rows[i] = kInitialRows[i];
}

const TouchPromptRow* FindTouchPrompt(NameHash hash) {
    if (!s_promptsBuilt) BuildTouchPrompts();
    for (const TouchPromptRow& row : s_prompts)
        if (row.m_nameHash == hash) return &row;
    return nullptr;
}

const TouchPromptRow* GetTouchPromptTable() {
    if (!s_promptsBuilt) BuildTouchPrompts();
    return s_prompts;
}

void InitProgressState() {
    ResetCustomData();
    *GetRecordData() = RecordData{};
    ResetItemData(GetItemData());
    // Runs whatever s_promptsBuilt says; the rows come from constants, so building twice gives the
    // same table.
    BuildTouchPrompts();
}
