#pragma once
// Menu cursors: small objects that move a cursor when asked to step, reading
// one pad slot's pressed word (fresh presses) and repeat word (presses and
// auto-repeat). Directions: up, right, down and left of the button word.
#include <cstdint>

#include "Pad.h"

namespace vor {

// A (column, row) cursor over a grid.
class Selector {
public:
    enum : int32_t {
        MODE_CLAMP = 0,  // any mode but the two below
        MODE_WRAP = 1,   // fresh presses wrap around
        MODE_RUN_ON = 2, // held left and right run on to the previous or next row
    };

    Selector(int32_t slot, int32_t columns, int32_t rows, int32_t mode);
    virtual ~Selector() = default;

    // Moves the cursor by this frame's input; OnMove follows each move.
    void Step(int32_t* column, int32_t* row);
    // The same over a row-major index.
    int32_t StepIndex(int32_t index);

    // Called after every move; menu screens play the cursor sound here.
    virtual void OnMove(int32_t column, int32_t row);

protected:
    Pad m_pad;
    int32_t m_columns;
    int32_t m_rows;
    int32_t m_mode;
};

// A Selector that also scrolls a window of visible columns and rows.
class RangeSelector : public Selector {
public:
    RangeSelector(int32_t slot, int32_t columns, int32_t rows, int32_t mode, int32_t visibleColumns,
                  int32_t visibleRows);

    // Steps, then scrolls the first visible column and row (either may be
    // null) so that the cursor is inside the window.
    int32_t StepIndex(int32_t index, int32_t* firstColumn, int32_t* firstRow);

private:
    int32_t m_visibleColumns;
    int32_t m_visibleRows;
};

// An index over a list, with paging by left and right.
class ListCursor {
public:
    ListCursor(int32_t slot, int32_t count, int32_t pageSize);

    // The new index; with a first visible position (may be null) right and
    // left page, and the index is kept inside the page.
    int32_t Step(int32_t index, int32_t* firstVisible);

private:
    Pad m_pad;
    int32_t m_count;
    int32_t m_pageSize;
};

}  // namespace vor
