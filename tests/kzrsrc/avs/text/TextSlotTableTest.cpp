/*
 * Tests a fixed table of named text slots that can be reached by index, by name or by the hash of
 * the name, and a handle that steps through its rows. Text is written by name or through a handle
 * and mostly read back by hash through the Text helper, so a test sees both routes meet in one
 * slot. Slots keep pointers, so the fixture saves and restores pointers around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "TextSlotTable.h"

namespace {

// The table is process-wide: every test leaves it as it found it.
class TextSlotTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < TextSlotTable::SLOT_COUNT; ++i) m_saved[i] = TextSlotTable::GetSlot(i)->m_text;
    }
    // gtest runs this after a failed ASSERT as well, so a test may stop with slots still changed.
    void TearDown() override {
        for (int32_t i = 0; i < TextSlotTable::SLOT_COUNT; ++i) TextSlotTable::GetSlot(i)->m_text = m_saved[i];
    }

    const char* m_saved[TextSlotTable::SLOT_COUNT] = {};
};

// Null becomes "(none)" because a std::string can't be built from null. An empty slot and an
// unknown name look alike here, so FindSlot is used where that matters.
std::string Text(const char* name) {
    const char* text = TextSlotTable::GetText(vor::CalcNameHash(name));
    return text ? text : "(none)";
}

TEST_F(TextSlotTableTest, RowsComeInTheirFixedOrderWithDistinctHashes) {
    struct Row {
        int32_t index;
        const char* name;
    };
    const Row rows[] = {
        {0, "clothes"},          {2, "item1"},           {11, "item10"},           {12, "text1"},
        {22, "JOINT"},           {29, "jointName"},      {39, "tips"},             {46, "score1"},
        {57, "rank1"},           {68, "name1"},          {79, "time1"},            {90, "item_0"},
        {110, "item_20"},        {111, "item_info"},     {116, "yes_no"},          {117, "save_0"},
        {129, "save_delwin_0"},  {133, "r4_option_win_0"}, {139, "r4_option_text_l0"}, {140, "r4_option_text_r0"},
        {150, "r4_option_text_r5"}, {151, "chr_select_font"}, {152, "exit_win"},   {153, "title_version"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(TextSlotTable::GetSlot(row.index), nullptr);
        EXPECT_STREQ(TextSlotTable::GetSlot(row.index)->m_name, row.name);
        EXPECT_EQ(TextSlotTable::FindSlot(row.name), TextSlotTable::GetSlot(row.index));
        EXPECT_EQ(TextSlotTable::GetSlot(row.index)->m_hash, vor::CalcNameHash(row.name));
    }
    EXPECT_EQ(TextSlotTable::GetSlot(-1), nullptr);
    EXPECT_EQ(TextSlotTable::GetSlot(TextSlotTable::SLOT_COUNT), nullptr);

    // GetText is given a hash alone, so two rows with one hash could not be told apart. A set
    // drops repeats, so equal sizes mean distinct hashes.
    std::set<NameHash> hashes;
    for (int32_t i = 0; i < TextSlotTable::SLOT_COUNT; ++i) hashes.insert(TextSlotTable::GetSlot(i)->m_hash);
    EXPECT_EQ(hashes.size(), size_t(TextSlotTable::SLOT_COUNT));
}

TEST_F(TextSlotTableTest, StartsWithTheLabelsOfTheToolAndMenuScreens) {
    const std::pair<const char*, const char*> initial[] = {
        {"JOINT", "JOINT"},         {"POSITION", "POSITION"}, {"ROTATE", "ROTATE"}, {"SIZE", "SCALE"},
        {"X", "X"},                 {"Z", "Z"},               {"positionY", "10.0"}, {"rotateZ", " 3.2"},
        {"sizeX", "1.00"},          {"tips", "dummy"},        {"demoskip", "Would you like to skip the demo?"},
        {"RANK", "RANK"},           {"DIFFICULTY", "DIFFICULTY"}, {"NAME", "Player Name"}, {"SCORE", "SCORE"},
        {"TIME", "TIME"},           {"title_version", "Ver.1.03"},
        {"clothes", "(none)"},      {"jointName", "(none)"},  {"save_0", "(none)"}, {"exit_win", "(none)"},
    };
    for (const auto& [name, text] : initial) EXPECT_EQ(Text(name), text) << name;
}

TEST_F(TextSlotTableTest, SetTextKeepsThePointerOfANamedSlotAndIgnoresOtherNames) {
    char owned[] = "Quit the game?";
    EXPECT_EQ(TextSlotTable::SetText("exit_win", owned), vor::CalcNameHash("exit_win"));
    // Two char pointers are compared by address here, not by their characters.
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("exit_win")), owned);
    // The slot shows what its owner holds now, not a copy.
    std::strcpy(owned, "Leave now?");
    EXPECT_EQ(Text("exit_win"), "Leave now?");

    // The hash comes back for an unknown name too, so the result doesn't say whether a text was
    // stored.
    EXPECT_EQ(TextSlotTable::SetText("no_such_slot", owned), vor::CalcNameHash("no_such_slot"));
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("no_such_slot")), nullptr);
    EXPECT_EQ(TextSlotTable::FindSlot("no_such_slot"), nullptr);

    TextSlotTable::SetText("exit_win", nullptr);
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("exit_win")), nullptr);
}

TEST_F(TextSlotTableTest, AHandleWalksARunOfRows) {
    TextSlotHandle handle("save_0");
    ASSERT_TRUE(handle);
    // Next moves the handle itself and returns it: three steps from save_0 in row 117 end in row
    // 120.
    handle.Next().Next().Next();
    handle.SetText("Chapter 3");
    EXPECT_EQ(Text("save_3"), "Chapter 3");
    EXPECT_EQ(handle.GetText(), std::string("Chapter 3"));
    EXPECT_EQ(Text("save_2"), "(none)");

    // Twenty-one labels fill rows 90 to 110. The last Next leaves the handle on item_info in row
    // 111, which must stay unwritten.
    const char* labels[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                            "l", "m", "n", "o", "p", "q", "r", "s", "t", "u"};
    TextSlotHandle item("item_0");
    for (const char* label : labels) {
        item.SetText(label);
        item.Next();
    }
    EXPECT_EQ(Text("item_0"), "a");
    EXPECT_EQ(Text("item_20"), "u");
    EXPECT_EQ(Text("item_info"), "(none)");
}

TEST_F(TextSlotTableTest, HandlesOfNoRowOrPastTheLastRowAreNull) {
    TextSlotHandle unknown("save_8");
    EXPECT_FALSE(unknown);
    unknown.SetText("ignored");
    unknown.Next();
    EXPECT_FALSE(unknown);
    EXPECT_EQ(unknown.GetText(), nullptr);

    TextSlotHandle last("title_version");
    ASSERT_TRUE(last);
    EXPECT_FALSE(last.Next());
    // The handle has left row 153, so this write must not land on the row it came from.
    last.SetText("ignored");
    EXPECT_EQ(Text("title_version"), "Ver.1.03");
}

}  // namespace
