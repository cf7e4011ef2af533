// The seen-item lists of a battle setting visit: their limits per kind, no
// repeats, and the marking of the noted rows that are still on sale.
#include <gtest/gtest.h>

#include <vector>

#include "ItemData.h"
#include "ProgressTables.h"
#include "SeenItems.h"

namespace {

// Fills the seen-item lists and checks what they keep and what marking does to the new flags. The
// lists and the item data are global, so the fixture saves the item data first, clears the lists
// on both sides of a test and loads the saved data back afterwards. The item tables that the
// second test loads are not put back.
class SeenItems : public testing::Test {
protected:
    void SetUp() override {
        m_saved.resize(GetItemSaveSize());
        SaveItemData(m_saved.data());
        ClearSeenItems();
    }
    void TearDown() override {
        ClearSeenItems();
        LoadItemData(m_saved.data());
    }
    std::vector<uint8_t> m_saved;
};

TEST_F(SeenItems, EachKindKeepsItsLimitOfDistinctIds) {
    struct Case {
        int32_t kind;
        int32_t limit;
    };
    for (const Case& c : {Case{0, 9}, Case{1, 35}, Case{2, 103}, Case{3, 14}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(NoteItemSeen(c.kind, 1));
        EXPECT_FALSE(NoteItemSeen(c.kind, 1)) << "the same id twice is kept once";
        // With id 1 already in, kind 0 takes ids 2 to 9 here and holds 9; id 10 is then refused,
        // and index 8 still reads 9.
        for (int32_t id = 2; id <= c.limit; ++id) EXPECT_TRUE(NoteItemSeen(c.kind, id));
        EXPECT_EQ(GetSeenItemCount(c.kind), c.limit);
        EXPECT_FALSE(NoteItemSeen(c.kind, c.limit + 1)) << "one past the limit is dropped";
        EXPECT_EQ(GetSeenItemCount(c.kind), c.limit);
        EXPECT_EQ(GetSeenItem(c.kind, c.limit - 1), c.limit);
    }
    // 4 and -1 lie just outside the kinds 0 to 3.
    EXPECT_FALSE(NoteItemSeen(4, 1));
    EXPECT_FALSE(NoteItemSeen(-1, 1));
    EXPECT_EQ(GetSeenItemCount(4), 0);
    ClearSeenItems();
    for (int32_t kind = 0; kind < SEEN_KINDS; ++kind) EXPECT_EQ(GetSeenItemCount(kind), 0);
}

TEST_F(SeenItems, LeavingMarksTheNotedRowsOnSaleAndEmptiesTheLists) {
    const std::vector<uint8_t> weapons = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
    const std::vector<uint8_t> rings = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
    ASSERT_TRUE(LoadWeaponTable(weapons.data(), weapons.size()));
    ASSERT_TRUE(LoadRingTable(rings.data(), rings.size()));
    ItemData block{};
    ResetItemData(&block);
    LoadItemData(&block);
    // The rows must start as new, or the checks after marking would pass without it having done
    // anything.
    ASSERT_TRUE(IsWeaponNew(1));
    ASSERT_TRUE(IsWeaponNew(2));
    ASSERT_TRUE(IsRingNew(1));
    NoteItemSeen(SEEN_WEAPONS, 1);
    NoteItemSeen(SEEN_RINGS, 1);
    MarkNotedItemsSeen();
    EXPECT_FALSE(IsWeaponNew(1));
    EXPECT_FALSE(IsRingNew(1));
    EXPECT_TRUE(IsWeaponNew(2)) << "a row not noted stays new";
    EXPECT_EQ(GetSeenItemCount(SEEN_WEAPONS), 0);
    EXPECT_EQ(GetSeenItemCount(SEEN_RINGS), 0);
}

}  // namespace
