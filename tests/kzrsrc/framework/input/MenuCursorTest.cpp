// Menu cursors over a pad slot whose words the test sets: the grid's wrap,
// run-on and clamp rules, the scrolled window and the paged list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MenuCursor.h"
#include "Pad.h"

namespace {

using namespace vor;

constexpr int32_t kSlot = 3;
// Lies outside any position a list can have, so the test can tell that a first position was not
// given and was not written either.
constexpr int32_t NONE = -100;  // no first visible position given

// Pad slot kSlot reads the words the test sets.
class MenuCursorTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPadSlot(kSlot, &m_state, nullptr, nullptr); }
    // The slot was given the address of a member, so it must be cleared before the fixture goes
    // away.
    void TearDown() override { RegisterPadSlot(kSlot, nullptr, nullptr, nullptr); }

    // A fresh press is in the repeat word too, as the poll fills them.
    void input(uint32_t pressed, uint32_t repeat) {
        // Starting from an empty state keeps the words of one case from leaking into the next,
        // since all cases of a test share the same slot.
        m_state = PadState{};
        m_state.m_pressed = pressed;
        m_state.m_repeat = repeat | pressed;
        m_state.m_held = m_state.m_repeat;
    }

    PadState m_state{};
};

// Keeps each position it is told, so a test can check both how often OnMove is called and with
// what.
class CountingSelector : public Selector {
public:
    using Selector::Selector;
    void OnMove(int32_t column, int32_t row) override { m_moves.push_back({column, row}); }
    std::vector<std::pair<int32_t, int32_t>> m_moves;
};

// Each case makes one Step on a fresh selector. When several directions are set only one is
// followed, so the cases with two keys fix the order in which they are tried.
TEST_F(MenuCursorTest, SelectorWrapRunOnAndClampRules) {
    struct Case {
        const char* name;
        int32_t mode, columns, rows;
        int32_t column, row;
        uint32_t pressed, repeat;
        int32_t expectColumn, expectRow;
        bool expectMove;
    };
    // In mode 1 a fresh press on column 2 of 3 goes round to 0, while a repeat stays at 2. In mode
    // 2 a held right at (3, 0) of a 4 by 3 grid goes to (0, 1), but at (3, 2) there is no next row
    // and the cursor stays.
    const Case cases[] = {
        // Mode 1: fresh presses wrap, auto-repeat stops at the edge.
        {"wrap right on a fresh press", 1, 3, 1, 2, 0, PAD_RIGHT, 0, 0, 0, true},
        {"repeat right stops at the edge", 1, 3, 1, 2, 0, 0, PAD_RIGHT, 2, 0, false},
        {"wrap left", 1, 3, 2, 0, 1, PAD_LEFT, 0, 2, 1, true},
        {"wrap up", 1, 2, 3, 1, 0, PAD_UP, 0, 1, 2, true},
        {"wrap down", 1, 2, 3, 1, 2, PAD_DOWN, 0, 1, 0, true},
        {"fresh right before down", 1, 3, 3, 0, 0, PAD_RIGHT | PAD_DOWN, 0, 1, 0, true},
        {"fresh up before repeat", 1, 3, 3, 1, 1, PAD_UP, PAD_RIGHT, 1, 0, true},
        {"one column: no move told", 1, 1, 3, 0, 1, PAD_RIGHT, 0, 0, 1, false},
        {"one row: no move told", 1, 3, 1, 1, 0, PAD_DOWN, 0, 1, 0, false},
        {"repeat moves inside", 1, 3, 3, 1, 1, 0, PAD_DOWN, 1, 2, true},
        // Mode 2: held left and right run on to the next or previous row.
        {"run on to the next row", 2, 4, 3, 3, 0, 0, PAD_RIGHT, 0, 1, true},
        {"no row after the last", 2, 4, 3, 3, 2, 0, PAD_RIGHT, 3, 2, false},
        {"run back to the previous row", 2, 4, 3, 0, 1, 0, PAD_LEFT, 3, 0, true},
        {"no row before the first", 2, 4, 3, 0, 0, 0, PAD_LEFT, 0, 0, false},
        {"fresh press runs on, no wrap", 2, 4, 3, 3, 0, PAD_RIGHT, 0, 0, 1, true},
        {"up stops at the top", 2, 4, 3, 2, 0, 0, PAD_UP, 2, 0, false},
        // Other modes clamp.
        {"clamp right", 0, 4, 3, 3, 0, PAD_RIGHT, 0, 3, 0, false},
        {"clamp down", 5, 4, 3, 1, 2, 0, PAD_DOWN, 1, 2, false},
        {"move up", 0, 4, 3, 1, 2, 0, PAD_UP, 1, 1, true},
        {"right before up", 0, 4, 3, 1, 1, 0, PAD_RIGHT | PAD_UP, 2, 1, true},
        {"left before down", 0, 4, 3, 1, 1, 0, PAD_LEFT | PAD_DOWN, 0, 1, true},
        {"no direction", 1, 4, 3, 1, 1, PAD_CROSS, PAD_CIRCLE, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input(c.pressed, c.repeat);
        CountingSelector selector(kSlot, c.columns, c.rows, c.mode);
        int32_t column = c.column;
        int32_t row = c.row;
        // The position is passed by pointer and changed in place, so the locals hold the result
        // afterwards.
        selector.Step(&column, &row);
        EXPECT_EQ(column, c.expectColumn);
        EXPECT_EQ(row, c.expectRow);
        if (c.expectMove) {
            ASSERT_EQ(selector.m_moves.size(), 1u);
            // OnMove is told the position after the move, and once per Step.
            EXPECT_EQ(selector.m_moves[0], std::make_pair(column, row));
        } else {
            // A press that leads back to the same cell, such as right in a grid of one column, is
            // not told as a move.
            EXPECT_TRUE(selector.m_moves.empty());
        }
    }
}

// The index is row times columns plus column. With 4 columns, 5 is (1, 1), and one row down gives
// (1, 2), which is 9.
TEST_F(MenuCursorTest, SelectorStepIndexIsRowMajor) {
    Selector selector(kSlot, 4, 3, 2);
    input(0, PAD_RIGHT);
    EXPECT_EQ(selector.StepIndex(3), 4);   // (3, 0) runs on to (0, 1)
    EXPECT_EQ(selector.StepIndex(11), 11); // the last cell stays
    input(PAD_DOWN, 0);
    EXPECT_EQ(selector.StepIndex(5), 9);
    input(0, 0);
    EXPECT_EQ(selector.StepIndex(7), 7);
    // A grid without columns has no cells to move over.
    input(0, PAD_RIGHT);
    // Splitting an index into row and column means dividing by the column count, so a grid with
    // none must return the index as it came.
    EXPECT_EQ(Selector(kSlot, 0, 0, 1).StepIndex(5), 5);
    EXPECT_EQ(RangeSelector(kSlot, 0, 0, 1, 2, 2).StepIndex(5, nullptr, nullptr), 5);
}

// The window moves just far enough to show the cursor. From index 15, row 3, down leads to row 4;
// with 4 rows visible the first row becomes 4 - 4 + 1 = 1.
TEST_F(MenuCursorTest, RangeSelectorScrollsItsWindowToTheCursor) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t index, firstColumn, firstRow;
        uint32_t pressed, repeat;
        int32_t expectIndex, expectFirstColumn, expectFirstRow;
    };
    // A grid of 5 columns and 10 rows, 2 columns and 4 rows visible.
    const Case cases[] = {
        {"down past the window", 0, 15, 0, 0, 0, PAD_DOWN, 20, 0, 1},
        {"up before the window", 0, 10, 0, 2, 0, PAD_UP, 5, 0, 1},
        {"right past the window", 0, 1, 0, 0, 0, PAD_RIGHT, 2, 1, 0},
        {"left before the window", 0, 3, 3, 0, 0, PAD_LEFT, 2, 2, 0},
        {"wrap to the top", 1, 45, 0, 6, PAD_DOWN, 0, 0, 0, 0},
        {"wrap to the last column", 1, 0, 0, 0, PAD_LEFT, 0, 4, 3, 0},
        {"inside the window nothing scrolls", 0, 5, 0, 0, 0, PAD_RIGHT, 6, 0, 0},
    };
    // Wrapping scrolls by the same rule: left from column 0 lands on column 4, and with 2 columns
    // visible the first one becomes 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input(c.pressed, c.repeat);
        RangeSelector selector(kSlot, 5, 10, c.mode, 2, 4);
        int32_t firstColumn = c.firstColumn;
        int32_t firstRow = c.firstRow;
        // The first positions are read and written through the pointers, so each case loads them
        // into locals before the call.
        EXPECT_EQ(selector.StepIndex(c.index, &firstColumn, &firstRow), c.expectIndex);
        EXPECT_EQ(firstColumn, c.expectFirstColumn);
        EXPECT_EQ(firstRow, c.expectFirstRow);
    }
    // Without the first positions only the index moves.
    input(0, PAD_DOWN);
    RangeSelector selector(kSlot, 5, 10, 0, 2, 4);
    // One row down is 5 more, giving 20. Null pointers must neither be written through nor hold
    // back the cursor.
    EXPECT_EQ(selector.StepIndex(15, nullptr, nullptr), 20);
}

// Up and down move the index and scroll only if it leaves the page. Left and right move the page
// and carry the index along by the same amount, so the cursor keeps its place on the page.
TEST_F(MenuCursorTest, ListCursorWrapRepeatAndPaging) {
    struct Case {
        const char* name;
        int32_t count, page;
        int32_t index, first;  // first NONE: not given
        uint32_t pressed, repeat;
        int32_t expectIndex, expectFirst;
    };
    // The last first position is count minus page, here 10 - 4 = 6. Right from index 7 with first
    // 5 can move the page by only 1, so the index becomes 8; from index 1 with first 0 both move
    // by 4.
    const Case cases[] = {
        {"fresh up wraps to the end", 10, 4, 0, 0, PAD_UP, 0, 9, 6},
        {"fresh down wraps to the start", 10, 4, 9, 6, PAD_DOWN, 0, 0, 0},
        {"repeat up stops at 0", 10, 4, 0, 0, 0, PAD_UP, 0, 0},
        {"repeat down stops at the end", 10, 4, 9, 6, 0, PAD_DOWN, 9, 6},
        {"repeat down scrolls", 10, 4, 3, 0, 0, PAD_DOWN, 4, 1},
        {"right pages forward to the last page", 10, 4, 7, 5, 0, PAD_RIGHT, 8, 6},
        {"right pages a whole page", 10, 4, 1, 0, 0, PAD_RIGHT, 5, 4},
        {"right at the last page", 10, 4, 8, 6, 0, PAD_RIGHT, 8, 6},
        {"left pages back a whole page", 10, 4, 7, 5, 0, PAD_LEFT, 3, 1},
        {"left at the first page", 10, 4, 2, 0, 0, PAD_LEFT, 2, 0},
        {"a list shorter than the page", 3, 4, 1, 0, 0, PAD_RIGHT, 1, 0},
        {"up before paging", 10, 4, 5, 4, 0, PAD_UP | PAD_RIGHT, 4, 4},
        {"no key: the index is kept visible", 10, 4, 9, 0, 0, 0, 9, 6},
        {"no first: right does nothing", 10, 4, 7, NONE, 0, PAD_RIGHT, 7, NONE},
        {"no first: down wraps", 10, 4, 9, NONE, PAD_DOWN, 0, 0, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input(c.pressed, c.repeat);
        ListCursor cursor(kSlot, c.count, c.page);
        int32_t first = c.first;
        // Without a first position there is no page to move, so left and right have nothing to act
        // on. The local then keeps NONE, and the check below holds for those cases too.
        EXPECT_EQ(cursor.Step(c.index, c.first == NONE ? nullptr : &first), c.expectIndex);
        EXPECT_EQ(first, c.expectFirst);
    }
}

}  // namespace
