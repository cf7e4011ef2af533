#pragma once
// One row of a parameter table, the rows the practice settings and the
// game's practice menu edit: a row with value names ranges over them, a
// numeric row over min..max. A table is an array of rows ended by a row
// whose name is null.
#include <cstddef>
#include <cstdint>

struct ParamNode {
    const char* m_name;
    const char* const* m_labels;  // value names ended by null, or null for a plain number
    int32_t m_min;
    int32_t m_max;
    int32_t m_decimals;  // digits after the point when drawn
    int32_t m_value;
    ParamNode* m_children;  // sub-table, or null for a leaf
    int32_t m_id;           // reported when the leaf is chosen
};
static_assert(sizeof(ParamNode) == 48);
static_assert(offsetof(ParamNode, m_value) == 28 && offsetof(ParamNode, m_children) == 32);
