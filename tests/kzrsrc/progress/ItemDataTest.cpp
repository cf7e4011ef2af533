/*
 * Tests the item block: its save form, the catalogues its entries refer to, and the rules for
 * owning, equipping, buying and using items. An owner value of 0 means not owned, -1 owned but
 * free, and 256 + character * 16 + slot equipped. ItemBlock works on raw save images, while Items
 * starts from a new game with the sample catalogues loaded. Purchases, learned skills and orb
 * gains also feed quest counters, and the owner of vampire skill 4 is mirrored in the script
 * variable $mirage, so tests check these side effects as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "CustomData.h"
#include "ItemData.h"
#include "ProgressTestSupport.h"
#include "RecordData.h"
#include "ScriptVariables.h"

namespace {

class ItemBlock : public testing::Test {
protected:
    void SetUp() override {
        m_saved.resize(GetItemSaveSize());
        SaveItemData(m_saved.data());
        // $mirage lives among the script variables, outside the item block, so it has to be kept
        // separately.
        m_mirage = VariableHandle("$mirage").Get();
    }
    void TearDown() override {
        LoadItemData(m_saved.data());
        // This must follow LoadItemData, which can itself overwrite $mirage from the owner of
        // vampire skill 4.
        VariableHandle("$mirage").Set(m_mirage);
    }
    std::vector<uint8_t> m_saved;
    int32_t m_mirage = 0;
};

TEST_F(ItemBlock, SaveSectionRoundTripsByteForByte) {
    EXPECT_EQ(GetItemSaveSize(), 2044u);
    std::vector<uint8_t> image(2044);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a field saved at
    // a slightly wrong offset shows up.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
    // Stock and orbs in range, so that the section is used as is.
    ItemData* block = reinterpret_cast<ItemData*>(image.data());
    // Loading would clamp values out of range and the copy would then differ. Slot 5, for example,
    // gets min(5, 1) = 1.
    for (int32_t number = 0; number < CONSUMABLE_SLOTS; ++number)
        block->m_stock[number] = std::min(number, GetItemStockMax(number));
    block->m_orbs = 123456;
    LoadItemData(image.data());
    std::vector<uint8_t> copy(2044, 0);
    SaveItemData(copy.data());
    EXPECT_EQ(copy, image);
}

// A damaged save's stock is held within 0 and each consumable's limit (below
// 0 an item could be used from nothing) and its orbs at 0 or more.
TEST_F(ItemBlock, ALoadedStockAndPurseAreClamped) {
    ItemData block{};
    block.m_stock[0] = 4;
    block.m_stock[1] = -5;
    block.m_stock[2] = INT32_MIN;
    // Above the limit of 5, so it comes down to 5. Slots 4 and 8 below sit exactly on their
    // limits, 1 and 9, and must pass unchanged.
    block.m_stock[3] = 99;
    block.m_stock[4] = 1;
    block.m_stock[8] = 9;
    block.m_orbs = -100;
    LoadItemData(&block);
    EXPECT_EQ(GetItemData()->m_stock[0], 0) << "no consumable 0";
    EXPECT_EQ(GetItemStock(1), 0);
    EXPECT_FALSE(UseItemStock(1));
    EXPECT_EQ(GetItemStock(2), 0);
    EXPECT_FALSE(UseItemStock(2));
    EXPECT_EQ(GetItemStock(3), GetItemStockMax(3));
    EXPECT_EQ(GetItemStock(4), 1);
    EXPECT_EQ(GetItemStock(8), 9);
    EXPECT_EQ(GetOrbs(), 0);
}

TEST_F(ItemBlock, LearnedSkillsAreReadFromTheirFlags) {
    ItemData block{};
    // A flag counts as learned whenever it is not 0, so both -1 and 1 are tried, at the first and
    // last ids among others. Ids -1 and 103 lie just outside the table and read as not learned.
    block.m_skillLearned[0] = -1;
    block.m_skillLearned[99] = -1;
    block.m_skillLearned[102] = 1;
    block.m_skillSeen[5] = 1;  // a seen mark is not a learned skill
    LoadItemData(&block);
    EXPECT_TRUE(HasSkill(0));
    EXPECT_TRUE(HasSkill(99));
    EXPECT_TRUE(HasSkill(102));
    EXPECT_FALSE(HasSkill(5));
    EXPECT_FALSE(HasSkill(-1));
    EXPECT_FALSE(HasSkill(103));
}

TEST_F(ItemBlock, LoadingSetsMirageFromTheOwnerOfVampireSkillFour) {
    struct Case {
        int32_t m_owner;
        int32_t m_mirage;  // after the load
    };
    // The character is (owner - 256) / 16: 256 + 2 * 16 + 1 = 289 gives 33 / 16 = 2, and the
    // remainder 1 is the slot.
    const Case cases[] = {
        {256 + 2 * 16 + 1, 2},  // equipped by character 2
        {256 + 6 * 16, 6},
        {-1, -1},  // owned and free
        {0, 77},   // not owned: unchanged
    };
    for (const Case& c : cases) {
        // 77 matches no character, so finding it after the load proves that the variable was left
        // alone.
        VariableHandle("$mirage").Set(77);
        ItemData block{};
        block.m_vampSkillOwner[4] = c.m_owner;
        LoadItemData(&block);
        EXPECT_EQ(VariableHandle("$mirage").Get(), c.m_mirage) << c.m_owner;
    }
}

}  // namespace

namespace {

using progresstest::ProgressTest;

class Items : public ProgressTest {
protected:
    void SetUp() override {
        // The base has to save the blocks first; otherwise the cleared ones would be what TearDown
        // puts back.
        ProgressTest::SetUp();
        ResetItemData(GetItemData());
        *GetRecordData() = RecordData{};
        // An all-zero block goes in through the normal load, so the quest counters start at 0.
        QuestProgress none{};
        LoadQuestData(&none);
    }
};

TEST_F(Items, CataloguesAnswerLookupsByIdFromTheirFiles) {
    struct Case {
        const ItemRecord* m_row;
        int32_t m_id;
        int32_t m_index;
        const char* m_name;
        int32_t m_price;
    };
    // Id and row index are separate things. Gem and ring ids start at 1, so id 8 is row 7; a
    // weapon's id is its row; skill ids have gaps, with 94 in row 93 but 102 in row 97.
    const Case cases[] = {
        {FindGemRow(1), 1, 0, "ITEM_GEM_01", 100},
        {FindGemRow(8), 8, 7, "ITEM_GEM_08", 800},
        {FindRingRow(2), 2, 1, "ITEM_RING_02", 700},
        {FindRingRow(13), 13, 12, "ITEM_RING_13", 0},
        {FindWeaponRow(0), 0, 0, "ITEM_WEAPON_00", 0},
        {FindWeaponRow(34), 34, 34, "ITEM_WEAPON_34", 0},
        {FindWeaponRow(4), 4, 4, "ITEM_WEAPON_04", 1200},
        {FindSkillRow(94), 94, 93, "ITEM_SKILL_94", 1140},
        {FindSkillRow(102), 102, 97, "ITEM_SKILL_102", 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.m_row, nullptr) << c.m_name;
        CItemRef item(c.m_row);
        EXPECT_EQ(item.GetId(), c.m_id) << c.m_name;
        EXPECT_EQ(item.GetIndex(), c.m_index) << c.m_name;
        EXPECT_STREQ(item.GetName(), c.m_name);
        EXPECT_EQ(item.GetPrice(), c.m_price) << c.m_name;
    }
    EXPECT_EQ(FindGemRow(0), nullptr);
    EXPECT_EQ(FindRingRow(14), nullptr);
    EXPECT_EQ(FindSkillRow(97), nullptr);
    // A reference without a row answers with neutral values. Id 0 is also a real weapon, so the
    // index of -1 is what tells the two apart.
    CItemRef none(nullptr);
    EXPECT_EQ(none.GetId(), 0);
    EXPECT_EQ(none.GetIndex(), -1);
    EXPECT_EQ(none.GetName(), nullptr);
    EXPECT_EQ(none.GetPrice(), 0);
    EXPECT_FALSE(none.IsWeaponOf(0));
    EXPECT_FLOAT_EQ(GetWeaponParameter(5), 1.25f);
    // 35 is one past the last weapon and gives 0 instead of a read beyond the table.
    EXPECT_FLOAT_EQ(GetWeaponParameter(35), 0.0f);
}

TEST_F(Items, OwnershipOfWeaponsAndSkillsFollowsTheirIds) {
    struct Case {
        int32_t m_id;
        int32_t m_weaponOwner;
        int32_t m_skillOwner;  // -1: no skill row with that id
    };
    // The ids sit at the ends of the characters' ranges: weapons change owner at 9, 18 and 25,
    // skills at 27, 48 and 72.
    const Case cases[] = {{0, 0, -1}, {8, 0, 0},   {9, 2, 0},   {17, 2, 0},  {18, 4, 0},
                          {24, 4, 0}, {25, 6, 0},  {26, 6, 0},  {27, 6, 2},  {47, 6, 2},
                          {48, 6, 4}, {71, 6, 4},  {72, 6, 6},  {102, 6, 6}};
    for (const Case& c : cases) {
        // The id alone decides ownership, so a row that belongs to no catalogue will do.
        ItemRecord row{};
        row.m_id = c.m_id;
        for (int32_t character = 0; character <= 6; character += 2) {
            EXPECT_EQ(CItemRef(&row).IsWeaponOf(character), character == c.m_weaponOwner) << c.m_id;
            if (c.m_skillOwner >= 0) {
                EXPECT_EQ(CItemRef(&row).IsSkillOf(character), character == c.m_skillOwner)
                    << c.m_id;
            }
        }
    }
    // Id 0 is character 0's as a weapon but nobody's as a skill.
    ItemRecord zero{};
    for (int32_t character = 0; character <= 8; ++character)
        EXPECT_FALSE(CItemRef(&zero).IsSkillOf(character));
}

TEST_F(Items, CorruptCataloguesAreRefusedAndTheOldRowsKept) {
    using progresstools::ItemRow;
    using progresstools::WriteItemCatalogue;
    using Loader = bool (*)(const void*, size_t, std::string*);
    struct Case {
        const char* m_what;
        Loader m_load;
        std::vector<ItemRow> m_rows;
        int32_t m_cut;  // bytes removed from the end (negative: added)
    };
    auto gems = progresstools::SampleGemRows();
    auto rings = progresstools::SampleRingRows();
    auto weapons = progresstools::SampleWeaponRows();
    auto skills = progresstools::SampleSkillRows();
    // The rows are taken by value, so a case changes its own copy and the samples stay intact for
    // the next one.
    auto with = [](std::vector<ItemRow> rows, size_t i, auto change) {
        change(rows[i]);
        return rows;
    };
    // Apart from the empty one, a case spoils a single thing in otherwise good sample data, so the
    // refusal can be traced to it. A row takes 80 bytes: cutting 80 leaves whole rows but one too
    // few, which must be refused just like a broken row.
    const Case cases[] = {
        {"empty", LoadGemTable, {}, 0},
        {"one byte short", LoadGemTable, gems, 1},
        {"one byte long", LoadRingTable, rings, -1},
        {"a row short", LoadSkillTable, skills, 80},
        {"gem id 0", LoadGemTable, with(gems, 0, [](ItemRow& r) { r.m_id = 0; }), 0},
        {"gem id 9", LoadGemTable, with(gems, 3, [](ItemRow& r) { r.m_id = 9; }), 0},
        {"ring id 14", LoadRingTable, with(rings, 12, [](ItemRow& r) { r.m_id = 14; }), 0},
        {"weapon id not its row", LoadWeaponTable, with(weapons, 5, [](ItemRow& r) { r.m_id = 6; }), 0},
        {"skill id 103", LoadSkillTable, with(skills, 97, [](ItemRow& r) { r.m_id = 103; }), 0},
        {"skill id -1", LoadSkillTable, with(skills, 0, [](ItemRow& r) { r.m_id = -1; }), 0},
        {"name without end", LoadRingTable, with(rings, 4, [](ItemRow& r) { r.m_name.assign(70, 'x'); }), 0},
        {"requirement -3", LoadWeaponTable, with(weapons, 2, [](ItemRow& r) { r.m_requirement = -3; }), 0},
        {"requirement past the owners", LoadRingTable, with(rings, 1, [](ItemRow& r) { r.m_requirement = 14; }), 0},
        {"requirement of gem 0", LoadGemTable, with(gems, 1, [](ItemRow& r) { r.m_requirement = 9; }), 0},
        {"requirement of skill 103", LoadSkillTable, with(skills, 1, [](ItemRow& r) { r.m_requirement = 103; }), 0},
        // A price below 0 would pay the buyer.
        {"gem price -500", LoadGemTable, with(gems, 0, [](ItemRow& r) { r.m_price = -500; }), 0},
        {"ring price -1", LoadRingTable, with(rings, 4, [](ItemRow& r) { r.m_price = -1; }), 0},
        {"weapon price -1000", LoadWeaponTable, with(weapons, 1, [](ItemRow& r) { r.m_price = -1000; }), 0},
        {"skill price INT32_MIN", LoadSkillTable, with(skills, 3, [](ItemRow& r) { r.m_price = INT32_MIN; }), 0},
        // The weapon parameter scales the wielder's attack.
        {"weapon parameter NaN", LoadWeaponTable,
         with(weapons, 4, [](ItemRow& r) { r.m_value = std::numeric_limits<float>::quiet_NaN(); }), 0},
        {"weapon parameter infinite", LoadWeaponTable,
         with(weapons, 4, [](ItemRow& r) { r.m_value = std::numeric_limits<float>::infinity(); }), 0},
        {"weapon parameter -1", LoadWeaponTable, with(weapons, 4, [](ItemRow& r) { r.m_value = -1.0f; }), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = WriteItemCatalogue(c.m_rows);
        // Row 4 starts at 4 * 80 and its name 4 bytes later; filling all 64 bytes of the name
        // leaves no terminator. Wrapping the name in std::string compares the text, not the
        // pointers.
        if (c.m_what == std::string("name without end"))
            std::memset(bytes.data() + 4 * 80 + 4, 'x', 64);  // the writer keeps a terminator
        if (c.m_cut > 0) bytes.resize(bytes.size() - size_t(c.m_cut));
        if (c.m_cut < 0) bytes.resize(bytes.size() + size_t(-c.m_cut), 0);
        std::string error;
        EXPECT_FALSE(c.m_load(bytes.data(), bytes.size(), &error)) << c.m_what;
        EXPECT_NE(error.find("System/"), std::string::npos) << c.m_what << ": " << error;
    }
    // 640 is the right size for 8 gems of 80 bytes, so only the null pointer can cause the
    // refusal.
    EXPECT_FALSE(LoadGemTable(nullptr, 640));
    // The sample rows are still there.
    EXPECT_STREQ(CItemRef(FindRingRow(5)).GetName(), "ITEM_RING_05");
    EXPECT_STREQ(CItemRef(FindGemRow(1)).GetName(), "ITEM_GEM_01");
    EXPECT_STREQ(CItemRef(FindSkillRow(102)).GetName(), "ITEM_SKILL_102");
    EXPECT_EQ(CItemRef(FindWeaponRow(5)).GetIndex(), 5);
}

TEST_F(Items, ANewGameOwnsEveryVampireSkillWithEightEquipped) {
    // A value other than 0, so that the reset has to write the variable: vampire skill 4 starts
    // with character 0.
    VariableHandle("$mirage").Set(5);
    ResetItemData(GetItemData());
    EXPECT_EQ(VariableHandle("$mirage").Get(), 0);
    int32_t equipped = 0;
    for (int32_t n = 1; n <= 17; ++n) {
        EXPECT_NE(GetVampSkillOwner(n), 0) << n;
        // Only positive owners count as equipped; -1 is owned but free and adds nothing.
        equipped += GetVampSkillOwner(n) > 0;
    }
    EXPECT_EQ(equipped, 8);
    EXPECT_EQ(FindVampSkillByOwner(256 + 2), 4);  // character 0, slot 2
    EXPECT_EQ(FindVampSkillByOwner(256 + 2 * 16), 11);
    EXPECT_EQ(FindWeaponByOwner(256 + 4 * 16 + 2), 33);
    EXPECT_EQ(FindWeaponByOwner(256 + 6 * 16 + 2), 34);
    // Weapon 0 exists, so a failed weapon search needs WEAPON_NONE. Ring ids start at 1, which
    // lets the ring search below answer 0 for nothing found.
    EXPECT_EQ(FindWeaponByOwner(256 + 8 * 16), WEAPON_NONE);
    EXPECT_EQ(FindRingByOwner(-1), 0);
    EXPECT_EQ(GetOrbs(), 0);
    EXPECT_FALSE(HasSkill(1));
    // The third weapon of characters 4 and 6 is not offered for change.
    EXPECT_EQ(WeaponIterator(4, 2).Get(), nullptr);
    EXPECT_EQ(WeaponIterator(6, 2).Get(), nullptr);
}

TEST_F(Items, OwnersChangeOnlyForOwnedEntries) {
    EXPECT_FALSE(SetRingOwner(3, 256));  // not owned
    EXPECT_FALSE(SetRingOwner(0, -1));
    EXPECT_FALSE(SetRingOwner(14, -1));
    EXPECT_TRUE(BuyRing(3));
    EXPECT_FALSE(BuyRing(3));
    // 256 + 16 + 2 = 274 is character 1, slot 2.
    EXPECT_TRUE(SetRingOwner(3, 256 + 16 + 2));
    EXPECT_EQ(FindRingByOwner(256 + 16 + 2), 3);
    EXPECT_FALSE(SetWeaponOwner(1, 256));
    // Weapon 0 is a real weapon owned from the start, so freeing it works, unlike ring 0 above and
    // vampire skill 0 below.
    EXPECT_TRUE(SetWeaponOwner(0, -1));
    EXPECT_FALSE(SetVampSkillOwner(0, -1));
    // Setting the owner of vampire skill 4 updates $mirage at once: 6 while character 6 has it, -1
    // when it is freed.
    EXPECT_TRUE(SetVampSkillOwner(4, 256 + 6 * 16 + 1));
    EXPECT_EQ(VariableHandle("$mirage").Get(), 6);
    EXPECT_TRUE(SetVampSkillOwner(4, -1));
    EXPECT_EQ(VariableHandle("$mirage").Get(), -1);
    EXPECT_FALSE(GrantVampSkill(4));  // owned already
    // A new game owns all vampire skills, so one is taken away by hand to let the grant succeed.
    // It arrives free, not equipped.
    GetItemData()->m_vampSkillOwner[9] = 0;
    EXPECT_TRUE(GrantVampSkill(9));
    EXPECT_EQ(GetVampSkillOwner(9), -1);
}

TEST_F(Items, LearningASkillOnceGivesItsVampireSkill) {
    EXPECT_TRUE(LearnSkill(94));
    EXPECT_TRUE(HasSkill(94));
    // 353 is 256 + 6 * 16 + 1: the gift comes already equipped, by character 6 in slot 1.
    EXPECT_EQ(GetVampSkillOwner(16), 353);
    const int32_t quest2 = GetQuestCounter(2);
    // Freed so that a second gift would be noticed: learning the skill again must not put it back
    // to 353 or move the quest counter.
    SetVampSkillOwner(16, -1);
    EXPECT_FALSE(LearnSkill(94));
    EXPECT_EQ(GetVampSkillOwner(16), -1);
    EXPECT_EQ(GetQuestCounter(2), quest2);
    // Pairs of learned skill, then vampire skill and owner. 321 and 322 are character 4, slots 1
    // and 2; 354 is character 6, slot 2.
    const std::pair<int32_t, std::pair<int32_t, int32_t>> gifts[] = {
        {67, {13, 321}}, {68, {14, 322}}, {95, {17, 354}}};
    for (auto [skill, gift] : gifts) {
        EXPECT_TRUE(LearnSkill(skill));
        EXPECT_EQ(GetVampSkillOwner(gift.first), gift.second) << skill;
    }
    EXPECT_FALSE(LearnSkill(103));
    EXPECT_FALSE(LearnSkill(-1));
}

TEST_F(Items, GrantingToThePlayerTakesTheFirstFreeSlot) {
    VariableHandle("$player1").Set(6);  // slot 0 holds vampire skill 15
    GetItemData()->m_vampSkillOwner[9] = 0;
    // True does not mean that something was given. In this test false is returned only once the
    // player's slots are full.
    EXPECT_TRUE(GrantVampSkillToPlayer(9));  // not owned: nothing given
    EXPECT_EQ(GetVampSkillOwner(9), 0);
    EXPECT_TRUE(GrantVampSkillToPlayer(6));
    EXPECT_EQ(GetVampSkillOwner(6), 256 + 6 * 16 + 1);
    EXPECT_TRUE(GrantVampSkillToPlayer(7));
    EXPECT_EQ(GetVampSkillOwner(7), 256 + 6 * 16 + 2);
    EXPECT_FALSE(GrantVampSkillToPlayer(8));  // all three in use
    EXPECT_EQ(GetVampSkillOwner(8), -1);
}

TEST_F(Items, StockStaysBetweenEmptyAndItsMaximum) {
    EXPECT_FALSE(UseItemStock(1));
    const int32_t maxima[] = {10, 5, 5, 1, 1, 9, 3, 9};
    for (int32_t n = 1; n <= 8; ++n) {
        // The stock starts empty, so the number of additions accepted before the first refusal is
        // the maximum.
        int32_t added = 0;
        while (AddItemStock(n)) ++added;
        EXPECT_EQ(added, maxima[n - 1]) << n;
        EXPECT_EQ(GetItemStock(n), maxima[n - 1]) << n;
        EXPECT_TRUE(UseItemStock(n));
        EXPECT_EQ(GetItemStock(n), maxima[n - 1] - 1) << n;
    }
    EXPECT_FALSE(AddItemStock(0));
    EXPECT_FALSE(AddItemStock(9));
    EXPECT_FALSE(UseItemStock(-4));
}

TEST_F(Items, ItemsAreBarredOnlyInMissionsWithThatCondition) {
    // Columns are mission, condition and whether use is allowed. Condition 2 bars items in mission
    // 3 but not in mission 0.
    const int32_t cases[][3] = {{0, 2, 1}, {3, 2, 0}, {3, 1, 1}, {0, 0, 1}};
    for (const auto& c : cases) {
        VariableHandle("$mission").Set(c[0]);
        VariableHandle("$mission_condition").Set(c[1]);
        EXPECT_EQ(IsItemUseAllowed(), c[2] != 0) << c[0] << " " << c[1];
    }
}

TEST_F(Items, OrbsNeverGoBelowZeroAndOnlyGainsCount) {
    AddOrbs(300);
    EXPECT_EQ(GetOrbs(), 300);
    EXPECT_EQ(GetQuestCounter(8), 300);
    // 300 - 500 would be -200 and is held at 0. Quest counter 8 adds up gains, so spending leaves
    // it at 300.
    AddOrbs(-500);
    EXPECT_EQ(GetOrbs(), 0);
    EXPECT_EQ(GetQuestCounter(8), 300);
    AddOrbs(INT32_MAX);
    // The purse is already full here; the sum has to stop at INT32_MAX instead of overflowing.
    AddOrbs(INT32_MAX);
    EXPECT_EQ(GetOrbs(), INT32_MAX);
}

// Walks the shop list until Get returns null and keeps the ids in listed order. In these tests
// kind 1 is weapons, 2 skills and 3 rings.
std::vector<int32_t> ShopIds(int32_t kind) {
    std::vector<int32_t> ids;
    for (ShopIterator it(kind); it.Get(); it.Next()) ids.push_back(it.Get()->m_id);
    return ids;
}

TEST_F(Items, TheShopListsWhatIsForSaleAndNotOwned) {
    EXPECT_EQ(ShopIds(0), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Rings 2 to 4 wait for ring 1, chapter 2 and chapter 7; 12 and 13 are not sold.
    EXPECT_EQ(ShopIds(3), (std::vector<int32_t>{1, 5, 6, 7, 8, 9, 10, 11}));
    const std::vector<int32_t> weapons = ShopIds(1);
    // Ids 0 to 32 less nine starting weapons leave 24. Weapons 33 and 34 are also owned from the
    // start, so 32 is the last one listed.
    EXPECT_EQ(weapons.size(), 33u - 9u);  // the starting weapons are owned and free
    EXPECT_EQ(weapons.front(), 1);
    EXPECT_EQ(weapons.back(), 32);
    const std::vector<int32_t> skills = ShopIds(2);
    EXPECT_EQ(skills.size(), 94u - 9u);  // 10, 20 .. 90 wait for the skill before
    EXPECT_TRUE(ShopIds(4).empty());
}

TEST_F(Items, RequirementsOpenTheShopAndASeenRowStaysListed) {
    // Story records are indexed by difficulty * 16 + chapter, here 50. A recorded time on a single
    // difficulty is enough to meet a chapter requirement.
    GetRecordData()->m_story[3 * 16 + 2].m_time = 100;  // chapter 2 on difficulty 3
    EXPECT_EQ(ShopIds(3), (std::vector<int32_t>{1, 3, 5, 6, 7, 8, 9, 10, 11}));
    GetRecordData()->m_story[0 * 16 + 7].m_time = 100;
    EXPECT_EQ(ShopIds(3).size(), 10u);
    // Buy ring 1 in two instalments: ring 2 appears, ring 1 leaves.
    AddOrbs(2000);
    const int32_t price = CItemRef(FindRingRow(1)).GetPrice();
    SetPaidRing(1, GetPaidRing(1) + 200);
    AddOrbs(-200);
    // A ring paid for in part is not yet owned and stays in the list.
    EXPECT_EQ(ShopIds(3).front(), 1);
    SetPaidRing(1, GetPaidRing(1) + (price - 200));
    AddOrbs(-(price - 200));
    // BuyRing takes no orbs itself. The caller has already recorded and deducted both instalments,
    // which is why the purse holds 2000 - price afterwards.
    EXPECT_TRUE(BuyRing(1));
    EXPECT_EQ(GetOrbs(), 2000 - price);
    EXPECT_EQ(GetPaidRing(1), price);
    EXPECT_EQ(ShopIds(3).front(), 2);
    // Seen once, ring 2 stays even when its requirement is lost.
    MarkRingSeen(2);
    EXPECT_FALSE(IsRingNew(2));
    EXPECT_TRUE(IsRingNew(3));
    // Taking ring 1 away removes what ring 2 requires. Ring 1 is for sale again, and ring 2 stays
    // only because of its seen mark.
    GetItemData()->m_ringOwner[1] = 0;
    EXPECT_EQ(ShopIds(3).front(), 1);
    EXPECT_EQ(ShopIds(3)[1], 2);
}

TEST_F(Items, PurchasesCountTowardsTheirQuests) {
    // 11 rings and 24 weapons carry a price in the sample catalogues.
    EXPECT_TRUE(BuyRing(1));
    // Counter 1 holds a whole percentage of priced items owned: 100 / 35 gives 2.
    EXPECT_EQ(GetQuestCounter(1), 1 * 100 / 35);
    for (int32_t index = 1; index < 9; ++index) BuyWeapon(index);
    // Both counts add to the same totals, so these must start at 0: 11 rings + 24 weapons = 35.
    int32_t priced = 0, owned = 0;
    CountRingsOwned(&priced, &owned);
    CountWeaponsOwned(&priced, &owned);
    EXPECT_EQ(priced, 35);
    // Ring 1 and six of weapons 1 to 8. The other two add nothing to the count, and 7 * 100 / 35
    // gives 20.
    EXPECT_EQ(owned, 7);
    EXPECT_EQ(GetQuestCounter(1), owned * 100 / priced);
    EXPECT_TRUE(LearnSkill(5));
    EXPECT_EQ(GetQuestCounter(2), 100 / 94);
    // If this one counted, the result would be 200 / 94 = 2 instead of 1.
    EXPECT_TRUE(LearnSkill(99));  // the transformations count for nothing
    EXPECT_EQ(GetQuestCounter(2), 1);
}

TEST_F(Items, IteratorsOfferWhatIsFreeOrEquippedInThatSlot) {
    BuyRing(5);
    BuyRing(7);
    // Ring 7 is now in slot 1 of character 2, so the iterator for slot 0 must leave it out while
    // the one for slot 1 still offers it. Ring 5 is free and appears in both.
    CCharaRef(2).EquipRing(1, 7);
    std::vector<int32_t> slot0, slot1;
    for (RingIterator it(2, 0); it.Get(); it.Next()) slot0.push_back(it.Get()->m_id);
    for (RingIterator it(2, 1); it.Get(); it.Next()) slot1.push_back(it.Get()->m_id);
    EXPECT_EQ(slot0, (std::vector<int32_t>{5}));
    EXPECT_EQ(slot1, (std::vector<int32_t>{5, 7}));
    struct Case {
        int32_t m_character, m_group;
        std::vector<int32_t> m_ids;
    };
    BuyWeapon(19);
    BuyWeapon(20);
    // Weapons 19 and 20 join 18, which character 4 owns from the start. Characters without weapons
    // of their own and groups that do not exist give an empty list, not an error.
    const Case cases[] = {
        {0, 0, {0}},  {0, 1, {3}}, {2, 2, {15}}, {4, 0, {18, 19, 20}}, {6, 1, {29}},
        {1, 0, {}},   {8, 0, {}},  {0, 3, {}},   {4, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> ids;
        for (WeaponIterator it(c.m_character, c.m_group); it.Get(); it.Next())
            ids.push_back(it.Get()->m_id);
        EXPECT_EQ(ids, c.m_ids) << c.m_character << " " << c.m_group;
    }
}

TEST_F(Items, SeenMarksAndInstalmentsAreKeptPerRow) {
    // No item is owned here: seen marks and instalments are kept independently of ownership. 102
    // and 34 are the last skill and weapon ids, so the ends of the tables are covered.
    MarkConsumableSeen(3);
    MarkSkillSeen(102);
    MarkWeaponSeen(34);
    EXPECT_FALSE(IsConsumableNew(3));
    EXPECT_TRUE(IsConsumableNew(4));
    EXPECT_FALSE(IsSkillNew(102));
    EXPECT_FALSE(IsWeaponNew(34));
    SetPaidWeapon(7, 120);
    SetPaidSkill(102, 5);
    SetPaidSkill(103, 5);  // outside the table: ignored
    EXPECT_EQ(GetPaidWeapon(7), 120);
    EXPECT_EQ(GetPaidSkill(102), 5);
    EXPECT_EQ(GetPaidSkill(103), 0);
    EXPECT_EQ(GetItemData()->m_consumableSeen[3], 1);
}

}  // namespace
