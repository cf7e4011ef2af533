// The death fire's two tables, one row per kind id: the effect, the bones
// that catch fire one after another and the effect's scale. The second
// table serves deaths by a berserk whole-body break. Kinds that are not
// enemies (heroines, props, the unused ids) have empty rows.
#include "OneEffect.h"

namespace {

// Both ends are inclusive, so {6, 14, ...} fills nine rows. Ranges only save repeating a row;
// lookups use the expanded table.
struct DeathRange {
    int32_t m_first;
    int32_t m_last;
    TDeadEffect::Row m_row;
};

constexpr const char* kFire = "enemy_dead_fire";
constexpr const char* kRampage = "enemy_dead_bousou";
constexpr const char* kBlast = "com_explotion00";

// Ids that no range names, such as 36 to 70, keep the blank row. Ranges must stay free of overlap,
// since a later one would overwrite an earlier one, and m_last must stay below TABLE_ROWS, because
// the expansion writes without a bounds check.
constexpr DeathRange kFirstTable[] = {
    {6, 14, {kFire, {"neck", "uback", "elbow_L", "elbow_R", "knee_L", "knee_R"}, 1.2f}},
    {15, 16, {kFire, {"hips", "thorax", "head", "elbow_L", "elbow_R", "knee_L", "knee_R"}, 1.5f}},
    {17, 18, {kFire, {"hips", "uback", "neck", "head"}, 2.0f}},
    {19, 21, {kFire, {"hips", "thorax", "head"}, 0.7f}},
    {22, 23, {kFire, {"hips", "thorax", "neck"}, 1.0f}},
    {24, 26, {kFire, {"hips", "uback", "thorax", "neck", "head", "elbow_L", "elbow_R", "knee_L"}, 2.5f}},
    {27, 28, {kBlast, {"ido"}, 1.5f}},
    {29, 29, {kFire, {"hips", "uback", "thorax", "neck", "head", "elbow_L", "elbow_R", "knee_L"}, 2.5f}},
    {30, 30, {kFire, {"hips", "thorax", "head"}, 1.0f}},
    {31, 31, {kFire, {"hips", "uback", "thorax", "neck", "head", "elbow_L", "elbow_R", "knee_L"}, 2.5f}},
    {32, 35, {kBlast, {"ido"}, 1.5f}},
    {71, 77, {kFire, {"hips", "thorax", "head"}, 0.8f}},
    {78, 80, {kFire, {"hips", "thorax", "head", "elbow_L", "elbow_R"}, 1.8f}},
    {81, 84, {kBlast, {"ido"}, 0.75f}},
    {85, 92, {kFire, {"hips", "thorax"}, 1.0f}},
    {93, 96, {kBlast, {"ido"}, 0.75f}},
};

// This covers the same ids as the first table. The kBlast rows are identical in both, so those
// kinds die the same way whichever table is asked.
constexpr DeathRange kSecondTable[] = {
    {6, 14, {kRampage, {"hips"}, 1.0f}},   {15, 18, {kRampage, {"hips"}, 1.3f}},
    {19, 23, {kRampage, {"hips"}, 1.0f}},  {24, 26, {kRampage, {"hips"}, 2.0f}},
    {27, 28, {kBlast, {"ido"}, 1.5f}},     {29, 29, {kRampage, {"hips"}, 2.0f}},
    {30, 30, {kRampage, {"hips"}, 1.0f}},  {31, 31, {kRampage, {"hips"}, 2.0f}},
    {32, 35, {kBlast, {"ido"}, 1.5f}},     {71, 77, {kRampage, {"hips"}, 1.0f}},
    {78, 80, {kRampage, {"hips"}, 1.5f}},  {81, 84, {kBlast, {"ido"}, 0.75f}},
    {85, 92, {kRampage, {"hips"}, 1.3f}},  {93, 96, {kBlast, {"ido"}, 0.75f}},
};

template <size_t N>
const TDeadEffect::Row* ExpandDeathTable(const DeathRange (&ranges)[N], TDeadEffect::Row (&rows)[TDeadEffect::TABLE_ROWS]) {
    // Blanking comes first, so a kind outside the ranges ends with a null effect name and scale 1.
    for (TDeadEffect::Row& row : rows) row = TDeadEffect::Row{nullptr, {}, 1.0f};
    for (const DeathRange& range : ranges)
        for (int32_t i = range.m_first; i <= range.m_last; ++i) rows[i] = range.m_row;
    return rows;
}

}  // namespace

const TDeadEffect::Row& TDeadEffect::GetRow(bool second, int32_t i) {
    static Row s_first[TABLE_ROWS], s_second[TABLE_ROWS];
    // Local statics expand the ranges once, on the first call; the returned references stay valid
    // afterwards.
    static const Row* s_firstRows = ExpandDeathTable(kFirstTable, s_first);
    static const Row* s_secondRows = ExpandDeathTable(kSecondTable, s_second);
    // An id outside the table falls back to row 0, which no range covers, so it reads as a kind
    // without a death effect.
    if (i < 0 || i >= TABLE_ROWS) i = 0;
    return second ? s_secondRows[i] : s_firstRows[i];
}
