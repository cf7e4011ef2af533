/*
 * Shows a tree of named parameters as nested lists that are browsed and edited with the pad. Init
 * prepares the tables and sets the root; Step then handles one update of input and Draw prints the
 * path and the visible rows. m_cursor and m_firstVisible hold a position for each level, and
 * m_depth says which level is open. A choice or a cancel ends in STATE_FINISHED, where Step takes
 * no more input until Draw has shown the list once more; the next Step then resumes.
 */
#include "ParamList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MenuCursor.h"
#include "Pad.h"
#include "Text.h"

namespace {

constexpr float PARAM_LINE = 1.0f / 24.0f;
const float kParamWhite[4] = {1, 1, 1, 1};
const float kParamYellow[4] = {1, 1, 0, 1};
const float kParamCyan[4] = {0, 1, 1, 1};

void ParamPrint(const std::string& text, float x, float y, const float* rgb) {
    if (!text.empty()) PrintText(text.c_str(), x, y, rgb, 8, true);
}

// Counts the value names of every row below table, at most 16 levels deep.
void PrepareParamTable(ParamNode* table, int32_t depth) {
    if (table == nullptr || depth >= ParamList::MAX_DEPTH) return;
    // A table has no stored length: a row with a null name ends it.
    for (ParamNode* row = table; row->m_name != nullptr; ++row) {
        if (row->m_labels != nullptr) {
            int32_t count = 0;
            while (row->m_labels[count] != nullptr) ++count;
            // An empty list of names is dropped, so the row is shown and edited as a plain number.
            if (count == 0) {
                row->m_labels = nullptr;
            } else {
                // The names replace the row's own limits: three names give the range 0 to 2, so
                // the value can serve as an index into them.
                row->m_min = 0;
                row->m_max = count - 1;
            }
        }
        PrepareParamTable(row->m_children, depth + 1);
    }
}

}  // namespace

// Unlike Init, keeps the depth and the cursors, so the list goes on where it was.
void ParamList::Reset() {
    m_state = STATE_RUNNING;
    m_resultId = -1;
}

void ParamList::Init(ParamNode* root) {
    PrepareParamTable(root, 0);
    m_root = root;
    m_state = STATE_RUNNING;
    m_resultId = -1;
    m_resultValue = 0;
    m_depth = 0;
    // Clearing the top level is enough, because Step zeroes a deeper level when it enters it.
    m_cursor[0] = 0;
    m_firstVisible[0] = 0;
    m_current = root;
}

int32_t ParamList::CountRows(const ParamNode* table) {
    int32_t n = 0;
    while (table != nullptr && table[n].m_name != nullptr) ++n;
    return n;
}

// Follows the cursor of each level above the open one down from the root. Changing a cursor on a
// higher level therefore changes which table this returns.
ParamNode* ParamList::GetTable() const {
    ParamNode* table = m_root;
    for (int32_t level = 0; level < m_depth && table != nullptr; ++level) table = table[m_cursor[level]].m_children;
    return table;
}

void ParamList::SetCursor(int32_t level, int32_t row) {
    if (level < 0 || level >= MAX_DEPTH) return;
    // Stored without a range check; Step puts a cursor outside its table back to 0.
    m_cursor[level] = row;
    if (level == m_depth) {
        ParamNode* table = GetTable();
        if (table != nullptr && row >= 0 && row < CountRows(table)) m_current = &table[row];
    }
}

int32_t ParamList::GetValue(int32_t row) const {
    const ParamNode* table = GetTable();
    return table != nullptr && row >= 0 && row < CountRows(table) ? table[row].m_value : 0;
}

void ParamList::SetValue(int32_t row, int32_t value) {
    ParamNode* table = GetTable();
    if (table == nullptr || row < 0 || row >= CountRows(table)) return;
    ParamNode& node = table[row];
    // Leaving the range jumps to the opposite end, whatever the distance: with limits 0 to 4, both
    // 5 and 7 become 0, and -1 becomes 4.
    if (value < node.m_min) value = node.m_max;
    if (value > node.m_max) value = node.m_min;
    node.m_value = value;
}

void ParamList::Finish(int32_t id, int32_t value) {
    m_resultId = id;
    m_resultValue = value;
    m_state = STATE_FINISHED;
}

bool ParamList::Step(int32_t padSlot) {
    const vor::Pad pad = vor::GetPad(padSlot);
    if (m_state == STATE_FINISHED) return true;
    if (m_state == STATE_DRAWN) {
        m_state = STATE_RUNNING;
        // A cancelled list opens again at the top.
        if (m_resultId < 0) m_depth = 0;
    }
    ParamNode* table = GetTable();
    const int32_t n = CountRows(table);
    // An empty or null table ends at once with id -1, the same result as a cancel.
    if (n == 0) {
        Finish(-1, 0);
        return true;
    }
    // This reference stays with the level open at the start, even if m_depth changes below; the
    // code after the input looks up table and cursor again for that reason.
    int32_t& c = m_cursor[m_depth];
    if (c < 0 || c >= n) c = 0;
    ParamNode& row = table[c];
    if (pad.IsPressed(vor::PAD_CROSS)) {
        // At the deepest level a row with children is returned as a choice, since there is no
        // cursor slot for another level.
        if (row.m_children != nullptr && m_depth + 1 < MAX_DEPTH) {
            ++m_depth;
            m_cursor[m_depth] = 0;
            m_firstVisible[m_depth] = 0;
        } else {
            Finish(row.m_id, row.m_value);
        }
    } else if (pad.IsPressed(vor::PAD_CIRCLE)) {
        if (m_depth > 0) {
            --m_depth;
        } else {
            Finish(-1, 0);
        }
    } else if (pad.IsHeld(vor::PAD_LEFT | vor::PAD_RIGHT)) {
        if (row.m_min < row.m_max) {
            vor::Selector selector(0, row.m_max - row.m_min + 1, 1, vor::Selector::MODE_WRAP);
            // The selector counts from 0, so the value is shifted by the minimum and back: in a
            // range of 3 to 7, value 5 is column 2 of 5.
            int32_t column = row.m_value - row.m_min, line = 0;
            selector.Step(&column, &line);
            row.m_value = row.m_min + column;
        } else {
            // A row without a range has nothing to edit, so left and right move the cursor through
            // the list instead.
            vor::ListCursor list(0, n, VISIBLE_ROWS);
            c = list.Step(c, &m_firstVisible[m_depth]);
        }
    } else {
        vor::RangeSelector selector(0, 1, n, vor::Selector::MODE_WRAP, 1, VISIBLE_ROWS);
        c = selector.StepIndex(c, nullptr, &m_firstVisible[m_depth]);
    }
    table = GetTable();
    const int32_t rows = CountRows(table);
    if (rows > 0) {
        int32_t& cursor = m_cursor[m_depth];
        if (cursor < 0 || cursor >= rows) cursor = 0;
        m_current = &table[cursor];
    }
    return m_state == STATE_FINISHED;
}

std::string ParamList::ValueText(const ParamNode& row) {
    if (row.m_labels != nullptr) {
        return row.m_value >= row.m_min && row.m_value <= row.m_max ? row.m_labels[row.m_value] : "";
    }
    // Limits of 0 and 0 mark a row without a value, such as one that merely opens a sublist.
    if (row.m_min == 0 && row.m_max == 0) return "";
    char text[48];
    const int32_t d = row.m_decimals;
    // Widened to 64 bits first, because the lowest int32 has no positive counterpart in 32 bits.
    const int64_t magnitude = std::llabs(int64_t(row.m_value));
    const char* sign = row.m_value < 0 ? "-" : "";
    if (d <= 0) {
        std::snprintf(text, sizeof(text), "%d", row.m_value);
    } else if (d <= 9) {
        int64_t scale = 1;
        for (int32_t i = 0; i < d; ++i) scale *= 10;
        // The sign is printed apart from the digits, as a whole part of 0 would lose it: with two
        // decimals -1234 becomes "-12.34" and -5 becomes "-0.05".
        std::snprintf(text, sizeof(text), "%s%lld.%0*lld", sign, static_cast<long long>(magnitude / scale), d,
                      static_cast<long long>(magnitude % scale));
    } else {
        // More digits than an int32 has only pad with zeros; a width of 30 keeps the text bounded.
        const int32_t width = d > 30 ? 30 : d;
        // With ten or more decimals every int32 is below 1, so the whole part is fixed at 0.
        std::snprintf(text, sizeof(text), "%s0.%0*lld", sign, width, static_cast<long long>(magnitude));
    }
    return text;
}

void ParamList::Draw(float x, float y, float valueX) {
    ParamNode* table = m_root;
    // Prints the name of each opened row above the list, one line per level, and follows the same
    // path as GetTable.
    for (int32_t level = 0; level < m_depth && table != nullptr; ++level) {
        ParamPrint(table[m_cursor[level]].m_name, x, y, kParamWhite);
        y += PARAM_LINE;
        table = table[m_cursor[level]].m_children;
    }
    const int32_t n = CountRows(table);
    const int32_t first = m_firstVisible[m_depth];
    if (first > 0) ParamPrint("\x81\xAA", x + 1.0f / 15.0f, y - PARAM_LINE, kParamWhite);
    for (int32_t i = first; i < n; ++i) {
        // Reached only if a row remains beyond the visible ones, so the lower mark appears just
        // when there is more to scroll to.
        if (i - first == VISIBLE_ROWS) {
            ParamPrint("\x81\xAB", x + 1.0f / 15.0f, y, kParamWhite);
            break;
        }
        const ParamNode& row = table[i];
        if (i == m_cursor[m_depth]) ParamPrint(">", x, y, row.m_children != nullptr ? kParamYellow : kParamCyan);
        ParamPrint(row.m_name, x + 1.0f / 45.0f, y, kParamWhite);
        // A valueX of 0 places each value by the length of its own name, so a name of five
        // characters puts it at x + 6/45. Any other valueX lines the values up in one column.
        const float at = valueX != 0.0f ? valueX : x + float(std::strlen(row.m_name) + 1) / 45.0f;
        ParamPrint(ValueText(row), at, y, kParamWhite);
        y += PARAM_LINE;
    }
    if (m_state == STATE_FINISHED) m_state = STATE_DRAWN;
}
