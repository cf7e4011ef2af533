/*
 * Moves menu cursors by at most one move per call, from a pad's fresh presses and auto-repeat. The
 * grid classes split an index into column and row, let Step move the pair and report it through
 * OnMove, and join it again; the ranged one then scrolls its window after the cursor. The list
 * cursor works on the index directly and can also page. Position and window belong to the caller.
 */
#include "MenuCursor.h"

#include <algorithm>

namespace vor {

Selector::Selector(int32_t slot, int32_t columns, int32_t rows, int32_t mode)
    : m_pad(slot), m_columns(columns), m_rows(rows), m_mode(mode) {}

void Selector::OnMove(int32_t, int32_t) {}

void Selector::Step(int32_t* column, int32_t* row) {
    int32_t& c = *column;
    int32_t& r = *row;
    const int32_t lastColumn = m_columns - 1;
    const int32_t lastRow = m_rows - 1;

    // Only fresh presses wrap: with 4 columns a new press of right at column 3 goes to 0, while
    // auto-repeat falls through to the code below and stops at 3.
    if (m_mode == MODE_WRAP) {
        bool horizontal = true;
        bool moved = true;
        if (m_pad.IsPressed(PAD_RIGHT)) {
            c = c >= lastColumn ? 0 : c + 1;
        } else if (m_pad.IsPressed(PAD_LEFT)) {
            c = c <= 0 ? lastColumn : c - 1;
        } else if (m_pad.IsPressed(PAD_UP)) {
            r = r <= 0 ? lastRow : r - 1;
            horizontal = false;
        } else if (m_pad.IsPressed(PAD_DOWN)) {
            r = r >= lastRow ? 0 : r + 1;
            horizontal = false;
        } else {
            moved = false;
        }
        if (moved) {
            // A move along a single column or row changes nothing to tell.
            if (horizontal ? m_columns != 1 : m_rows != 1) OnMove(c, r);
            // The repeat word holds fresh presses too, so going on could move the cursor a second
            // time.
            return;
        }
    }

    bool moved = false;
    if (m_pad.IsRepeat(PAD_RIGHT)) {
        if (c < lastColumn) {
            ++c;
            moved = true;
        } else if (m_mode == MODE_RUN_ON && r < lastRow) {
            // With 3 columns, index 2 runs on to index 3; the last cell of the grid stays put.
            c = 0;
            ++r;
            moved = true;
        }
    } else if (m_pad.IsRepeat(PAD_LEFT)) {
        if (c > 0) {
            --c;
            moved = true;
        } else if (m_mode == MODE_RUN_ON && r > 0) {
            c = lastColumn;
            --r;
            moved = true;
        }
    } else if (m_pad.IsRepeat(PAD_UP)) {
        if (r > 0) {
            --r;
            moved = true;
        }
    } else if (m_pad.IsRepeat(PAD_DOWN)) {
        if (r < lastRow) {
            ++r;
            moved = true;
        }
    }
    if (moved) OnMove(c, r);
}

int32_t Selector::StepIndex(int32_t index) {
    if (m_columns <= 0) return index;
    int32_t column = index % m_columns;
    int32_t row = index / m_columns;
    Step(&column, &row);
    return row * m_columns + column;
}

RangeSelector::RangeSelector(int32_t slot, int32_t columns, int32_t rows, int32_t mode, int32_t visibleColumns,
                             int32_t visibleRows)
    : Selector(slot, columns, rows, mode), m_visibleColumns(visibleColumns), m_visibleRows(visibleRows) {}

namespace {

// Moves the first visible position so that the cursor lies in the window.
void Scroll(int32_t cursor, int32_t visible, int32_t* first) {
    // With 4 visible, first 2 and cursor 6, first becomes 3 and the window covers 3 to 6.
    if (first == nullptr) return;
    if (cursor < *first) {
        *first = cursor;
    } else if (cursor >= *first + visible) {
        *first = cursor - visible + 1;
    }
}

}  // namespace

int32_t RangeSelector::StepIndex(int32_t index, int32_t* firstColumn, int32_t* firstRow) {
    if (m_columns <= 0) return index;
    int32_t column = index % m_columns;
    int32_t row = index / m_columns;
    Step(&column, &row);
    // OnMove has already run inside Step, so it comes before the window is scrolled.
    Scroll(column, m_visibleColumns, firstColumn);
    Scroll(row, m_visibleRows, firstRow);
    return column + row * m_columns;
}

ListCursor::ListCursor(int32_t slot, int32_t count, int32_t pageSize)
    : m_pad(slot), m_count(count), m_pageSize(pageSize) {}

int32_t ListCursor::Step(int32_t index, int32_t* firstVisible) {
    int32_t i = index;
    const int32_t last = m_count - 1;
    if (m_pad.IsPressed(PAD_UP)) {
        i = i <= 0 ? last : i - 1;
    } else if (m_pad.IsPressed(PAD_DOWN)) {
        i = i >= last ? 0 : i + 1;
    } else if (m_pad.IsRepeat(PAD_UP)) {
        if (i != 0) --i;
    } else if (m_pad.IsRepeat(PAD_DOWN)) {
        if (i != last) ++i;
    } else if (firstVisible != nullptr) {
        int32_t& f = *firstVisible;
        // Zero or less when the whole list fits on a page, so a window at 0 cannot page right.
        const int32_t lastFirst = m_count - m_pageSize;
        if (m_pad.IsRepeat(PAD_RIGHT)) {
            if (f < lastFirst) {
                // Index and window move by the same amount, so the cursor keeps its place on the
                // page: count 10, page 4 and first 4 give a step of 2, not 4.
                const int32_t s = std::min(m_pageSize, lastFirst - f);
                f += s;
                i += s;
            }
        } else if (m_pad.IsRepeat(PAD_LEFT)) {
            if (f > 0) {
                const int32_t s = std::min(m_pageSize, f);
                f -= s;
                i -= s;
            }
        }
    }
    // Needed after a wrap: in that list, up from 0 goes to 9 and first becomes 6.
    if (firstVisible != nullptr) Scroll(i, m_pageSize, firstVisible);
    return i;
}

}  // namespace vor
