// The parameter-tree editor driven by pad slot 0: rows and wraps, named
// values, sub-tables, cancel and decision results, numbers with decimals;
// and the practice value texts' widths that place the side cursors.
#include <gtest/gtest.h>

#include <string>

#include "Pad.h"
#include "ParamList.h"
#include "PracticeText.h"

namespace {

// Feeds pad states to a small parameter tree and checks the cursor, the stored values and the
// result after a step. The fixture builds the tree and hands it to the list, which edits the nodes
// in place, so the cases can read m_table directly as well as through the list. The press helpers
// fill the pad, step the list once and clear the pad again. The text cases need no pad and check
// only formatting and cursor placement.
const char* const kParamDifficulties[] = {"CASUAL", "MEDIUM", "HARD", "VIOLENT", "BERSERK", nullptr};
const char* const kParamOnOff[] = {"OFF", "ON", nullptr};
const char* const kParamNone[] = {nullptr};

class ParamListPad : public ::testing::Test {
protected:
    void SetUp() override {
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);
        // The fields run name, value names, minimum, maximum, decimals, value, sub-table and
        // result id. A null name ends a table.
        m_sub[0] = {"DEPTH", nullptr, 0, 9, 0, 3, nullptr, 41};
        m_sub[1] = {nullptr, nullptr, 0, 0, 0, 0, nullptr, 0};
        m_table[0] = {"VITALITY", nullptr, 0, 100, 0, 0, nullptr, 10};
        // Init has to replace the range 7 to 7 by 0 to 4, one number for each of the five names.
        // The value 4 starts the row on BERSERK, its last name.
        m_table[1] = {"DIFFICULTY", kParamDifficulties, 7, 7, 0, 4, nullptr, 11};
        m_table[2] = {"BAR", kParamOnOff, 0, 0, 0, 0, nullptr, 12};
        m_table[3] = {"EMPTY", kParamNone, 0, 0, 0, 0, nullptr, 13};
        m_table[4] = {"MORE", nullptr, 0, 0, 0, 0, m_sub, 14};
        m_table[5] = {nullptr, nullptr, 0, 0, 0, 0, nullptr, 0};
        m_list.Reset();
        m_list.Init(m_table);
    }
    // The slot points into the fixture, so it is emptied before m_pad goes away.
    void TearDown() override { vor::RegisterPadSlot(0, nullptr, nullptr, nullptr); }
    // One step with a fresh press (pressed, repeating and held).
    bool Press(uint32_t buttons) {
        m_pad.m_pressed = m_pad.m_repeat = m_pad.m_held = buttons;
        const bool done = m_list.Step(0);
        m_pad = vor::PadState{};
        return done;
    }
    // One step with the buttons held and auto-repeating, not newly pressed.
    bool Repeat(uint32_t buttons) {
        // m_pressed is still zero here because the pad is cleared after a helper's step; that
        // alone tells a repeat from a new press.
        m_pad.m_repeat = m_pad.m_held = buttons;
        const bool done = m_list.Step(0);
        m_pad = vor::PadState{};
        return done;
    }

    vor::PadState m_pad{};
    ParamNode m_sub[2];
    ParamNode m_table[6];
    ParamList m_list;
};

TEST_F(ParamListPad, ValueNamesSetTheRangeAndAnEmptyListIsAPlainNumber) {
    EXPECT_EQ(m_table[1].m_min, 0);
    EXPECT_EQ(m_table[1].m_max, 4);
    EXPECT_EQ(m_table[2].m_max, 1);
    // A list that holds only its terminator is dropped, leaving the row without names.
    EXPECT_EQ(m_table[3].m_labels, nullptr);
    EXPECT_EQ(m_list.GetCurrent(), &m_table[0]);
}

TEST_F(ParamListPad, RowsWrapAndValuesWrapOnAFreshPressOnly) {
    Press(vor::PAD_UP);
    EXPECT_EQ(m_list.GetCursor(0), 4) << "up on the first row lands on the last";
    Press(vor::PAD_DOWN);
    EXPECT_EQ(m_list.GetCursor(0), 0);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(m_list.GetCurrent(), &m_table[1]);
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(m_table[1].m_value, 0) << "BERSERK wraps to CASUAL on a new press";
    Press(vor::PAD_LEFT);
    EXPECT_EQ(m_table[1].m_value, 4);
    Repeat(vor::PAD_RIGHT);
    EXPECT_EQ(m_table[1].m_value, 4) << "held, it stays on BERSERK";
    // SetValue wraps past either end.
    m_list.SetValue(0, -1);
    // The first argument picks the row: the cursor stands on row 1, whose maximum is 4, yet the
    // wrap uses row 0's 100.
    EXPECT_EQ(m_list.GetValue(0), 100);
    m_list.SetValue(0, 101);
    EXPECT_EQ(m_list.GetValue(0), 0);
}

TEST_F(ParamListPad, DecisionOpensSubTablesAndChoosesLeavesCancelGoesUp) {
    for (int i = 0; i < 4; ++i) Press(vor::PAD_DOWN);
    EXPECT_FALSE(Press(vor::PAD_CROSS));
    EXPECT_EQ(m_list.GetDepth(), 1);
    EXPECT_EQ(m_list.GetCurrent(), &m_sub[0]);
    EXPECT_FALSE(Press(vor::PAD_CIRCLE));
    EXPECT_EQ(m_list.GetDepth(), 0);
    // Going up left the cursor on MORE, so one press opens the sub-table again and the next
    // chooses DEPTH, with its id 41 and value 3.
    EXPECT_FALSE(Press(vor::PAD_CROSS));
    EXPECT_TRUE(Press(vor::PAD_CROSS));
    EXPECT_EQ(m_list.GetResultId(), 41);
    EXPECT_EQ(m_list.GetResultValue(), 3);
    EXPECT_TRUE(m_list.Step(0)) << "finished until drawn";

    // A second list starts at the top level, where cancel has no parent to return to and finishes
    // with id -1. Press steps only m_list, so the pad is filled by hand.
    ParamList top;
    top.Init(m_table);
    m_pad.m_pressed = vor::PAD_CIRCLE;
    EXPECT_TRUE(top.Step(0));
    EXPECT_EQ(top.GetResultId(), -1);
    EXPECT_EQ(top.GetResultValue(), 0);
}

TEST(ParamListText, NumbersKeepTheirDecimals) {
    struct Case {
        int32_t value, min, max, decimals;
        const char* text;
    };
    // The value is an integer scaled by its decimals: -5 with 2 reads -0.05, zeros filled in after
    // the sign. Equal minimum and maximum give no text.
    const Case cases[] = {
        {12, 0, 100, 1, "1.2"},  {-5, -10, 10, 2, "-0.05"}, {7, 0, 0, 0, ""},     {42, 0, 100, 0, "42"},
        {-42, -50, 0, 0, "-42"}, {5, 0, 10, 12, "0.000000000005"}, {1234, 0, 9999, 3, "1.234"},
    };
    for (const Case& c : cases) {
        const ParamNode row = {"N", nullptr, c.min, c.max, c.decimals, c.value, nullptr, 0};
        EXPECT_EQ(ParamList::ValueText(row), c.text) << c.value << " " << c.decimals;
    }
    const char* const names[] = {"OFF", "ON", nullptr};
    const ParamNode named = {"BAR", names, 0, 1, 0, 1, nullptr, 0};
    EXPECT_EQ(ParamList::ValueText(named), "ON");
    // The value 5 lies past the two names and must give an empty text, not a read beyond the
    // array.
    const ParamNode outside = {"BAR", names, 0, 1, 0, 5, nullptr, 0};
    EXPECT_EQ(ParamList::ValueText(outside), "");
}

// Both cursors stand 32 beyond half the text's width from the centre at 325: a width of 282 gives
// 325 - 141 - 32 = 152 and 325 + 141 + 32 = 498.
TEST(PracticeText, SideCursorsSitAroundTheWidestValue) {
    EXPECT_EQ(PracticeTextWidth("ZOMBIE SOLDIER 3"), 282);
    EXPECT_EQ(PracticeTextWidth("INFINITY"), 122);
    float left = 0, right = 0;
    PracticeSideCursors("ZOMBIE SOLDIER 3", &left, &right);
    EXPECT_FLOAT_EQ(left, 152.0f);
    EXPECT_FLOAT_EQ(right, 498.0f);
    PracticeSideCursors("INFINITY", &left, &right);
    EXPECT_FLOAT_EQ(left, 232.0f);
    EXPECT_FLOAT_EQ(right, 418.0f);
}

}  // namespace
