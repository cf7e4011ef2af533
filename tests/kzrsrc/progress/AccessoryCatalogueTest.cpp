// The accessory catalogue as the character data uses it: display names by
// accessory name across the list trees, the catalogue's placement with each
// character's overrides, ownership marks counting towards quest 9, and the
// character data's display names and default accessories built on them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AccessoryCatalogue.h"
#include "AccessoryWriter.h"
#include "AvsScriptWriter.h"
#include "ProgressTestSupport.h"
#include "TestSupport.h"

namespace {

using accessorytools::Accessory;
using accessorytools::Placement;
using progresstest::ProgressTest;

NameHash Hash(const char* name) {
    return vor::CalcNameHash(name);
}

// Accessory rows take the joint as a signed number. The cast keeps the hash's 32 bits, so it can
// still be compared with the unsigned hash.
int32_t JointHash(const char* bone) {
    return int32_t(vor::CalcNameHash(bone));
}

// The catalogue is handed the addresses of the byte vectors kept here, so these must stay
// unchanged while it exists. TearDown destroys it before the members go.
class Catalogue : public ProgressTest {
protected:
    void SetUp() override {
        ProgressTest::SetUp();
        ResetCustomData();
        CreateAccessoryCatalogue();
    }
    void TearDown() override {
        DestroyAccessoryCatalogue();
        ProgressTest::TearDown();
    }

    // Character 8 has no defaults; character 1's default clothes are gone.
    void Load(const std::vector<Accessory>& base) {
        // There is one entry for each character from 0 to 8, holding the default names for
        // clothes, hair and the first item. Character 1's names are in no list, which forces the
        // fallbacks; character 8's are empty in both tables, so nothing can be filled in.
        std::vector<std::array<std::string, 3>> defaults(9, {"coat", "braid", "band"});
        defaults[1] = {"gone_coat", "", "gone_band"};
        defaults[8] = {"", "", ""};
        std::vector<std::array<std::string, 3>> fallbacks(9, {"plain", "", "band"});
        fallbacks[8] = {"", "", ""};
        m_defaults = accessorytools::WriteAccessoryDefaults(defaults);
        m_fallbacks = accessorytools::WriteAccessoryDefaults(fallbacks);
        m_base = accessorytools::WriteAccessoryList(base);
        SetAccessoryTrees(Tree(m_defaults), Tree(m_fallbacks), Tree(m_base));
    }
    void AddDlc(const std::vector<Accessory>& list) {
        // The package number is the position in m_dlc, starting at 0. When m_dlc grows, the inner
        // vectors are moved and their bytes stay where they are, so trees added earlier remain
        // valid.
        m_dlc.push_back(accessorytools::WriteAccessoryList(list));
        AddPackageTree(m_dlc.back().data(), uint32_t(m_dlc.back().size()), int32_t(m_dlc.size()) - 1);
    }
    static AccessoryTree Tree(const std::vector<uint8_t>& bytes) {
        return {bytes.data(), uint32_t(bytes.size())};
    }
    static std::vector<std::string> Listed(int32_t slot, int32_t character, int32_t category) {
        std::vector<std::string> names;
        // The iterator ends when Get returns null. The entry for wearing nothing is no end: it
        // appears in the result as an empty name.
        for (CAccessoryIterator it(slot, character, category); it.Get() != nullptr; it.Next()) {
            names.push_back(it.Get()->m_name);
        }
        return names;
    }
    static bool Owned(const char* name) {
        return IsAccessoryOwned(Hash(name));
    }

    std::vector<uint8_t> m_defaults, m_fallbacks, m_base;
    std::vector<std::vector<uint8_t>> m_dlc;
    // take returns what was printed since the last take, so a test can check that a message came
    // once and was not repeated.
    testsupport::CapturedOutput m_output;
};

// In the placement parts 18 is position, 19 rotation and 20 scale. An override ends with a mask of
// the axes it replaces, 1 for x, 2 for y and 4 for z. For the band, character 1's {20, {0, 0.5,
// 0}, 2} changes the scale from 2, 2, 2 to 2, 0.5, 2, and the zeros are not used.
const std::vector<Accessory> kBase = {
    {0, "coat", "Coat", JointHash("long"), -1, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
    {0, "plain", "Plain", 0, -1, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
    {1, "braid", "Braid", 0, -1, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
    {3, "band", "Band", JointHash("hand_R"), -1, {0, 1, 2},
     {{18, {1.0f, 2.0f, 3.0f}}, {19, {10.0f, 20.0f, 30.0f}}, {20, {2.0f, 2.0f, 2.0f}}},
     {{1, {{20, {0.0f, 0.5f, 0.0f}, 2}}}, {2, {{18, {0.0f, 0.0f, 9.0f}, 4}, {19, {-5.0f, 0.0f, 0.0f}, 1}}}}},
    {4, "nameless", "", 0, -1, {0}, {}, {}},
    {5, "oddjoint", "Odd", JointHash("tail"), -1, {0}, {{18, {7.0f, 7.0f, 7.0f}}}, {}},
};

// An empty display name does not count as an answer: the base list has "nameless" without a text,
// so the search goes on to the package's list. The band has a text in the base list, so its second
// listing is not used.
TEST_F(Catalogue, DisplayNamesComeFromTheFirstListTreeThatGivesOne) {
    Load(kBase);
    AddDlc({{4, "nameless", "Named later", 0, -1, {0}, {}, {}}, {3, "band", "Other band", 0, -1, {0}, {}, {}},
            {3, "dlc_cap", "Cap", 0, -1, {0}, {}, {}}});
    EXPECT_STREQ(FindAccessoryDisplayName(Hash("coat")), "Coat");
    EXPECT_STREQ(FindAccessoryDisplayName(Hash("band")), "Band") << "the base list comes first";
    EXPECT_STREQ(FindAccessoryDisplayName(Hash("nameless")), "Named later");
    EXPECT_STREQ(FindAccessoryDisplayName(Hash("dlc_cap")), "Cap");
    EXPECT_EQ(FindAccessoryDisplayName(Hash("unknown")), nullptr);
    // The text lives in its tree: the row and the lookup share it.
    EXPECT_EQ(FindAccessoryDisplayName(Hash("braid")), GetAccessoryRow(3)->m_displayName);
    // TearDown destroys the catalogue again, so DestroyAccessoryCatalogue has to accept one that
    // is already gone.
    DestroyAccessoryCatalogue();
    EXPECT_EQ(FindAccessoryDisplayName(Hash("coat")), nullptr) << "no catalogue";
}

TEST_F(Catalogue, PlacementStartsFromTheHeadAndTakesEachCharactersOverrides) {
    Load(kBase);
    // This second band differs in kind, joint and scale, and none of that may show up. The first
    // tree that has the accessory decides its whole placement; the trees are not merged.
    AddDlc({{6, "band", "Other band", JointHash("toe_L"), -1, {0}, {{20, {3.0f, 3.0f, 3.0f}}}, {}}});
    struct Case {
        int32_t character;
        std::array<float, 3> position, rotation, scale;
    } cases[] = {
        {0, {1, 2, 3}, {10, 20, 30}, {2, 2, 2}},
        {1, {1, 2, 3}, {10, 20, 30}, {2, 0.5f, 2}},   // only the y scale is its own
        {2, {1, 2, 9}, {-5, 20, 30}, {2, 2, 2}},      // z position and x rotation
        {8, {1, 2, 3}, {10, 20, 30}, {2, 2, 2}},      // no child of its own
    };
    for (const Case& c : cases) {
        AccessoryEntry entry{};
        // The stale kind and position show that the entry is overwritten and not added to: x has
        // to come out as 1, not 99 or 100.
        entry.m_kind = 77;
        entry.m_position[0] = 99.0f;
        ApplyAccessoryPlacement(&entry, Hash("band"), c.character);
        CAccessoryRef ref(&entry);
        EXPECT_EQ(entry.m_kind, 3) << "the kind of the first tree's element";
        EXPECT_STREQ(GetJointBoneName(ref.GetJointIndex()), "hand_R");
        for (int32_t axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(entry.m_position[axis], c.position[size_t(axis)]) << c.character << " axis " << axis;
            EXPECT_FLOAT_EQ(entry.m_rotation[axis], c.rotation[size_t(axis)]) << c.character << " axis " << axis;
            EXPECT_FLOAT_EQ(entry.m_scale[axis], c.scale[size_t(axis)]) << c.character << " axis " << axis;
        }
    }

    // An unknown accessory leaves the neutral placement and the kind; a joint
    // the table does not know leaves the head.
    AccessoryEntry entry{};
    // The lookup fails here, yet the old rotation still has to go: the neutral placement is
    // written before anything is searched for. The kind is the one value that is kept.
    entry.m_kind = 5;
    entry.m_rotation[1] = 45.0f;
    ApplyAccessoryPlacement(&entry, Hash("unknown"), 0);
    EXPECT_EQ(entry.m_kind, 5);
    EXPECT_EQ(entry.m_joint, Hash("head"));
    EXPECT_EQ(entry.m_rotation[1], 0.0f);
    EXPECT_EQ(entry.m_scale[2], 1.0f);
    // An unknown joint name does not reject the accessory. Its position of 7 is taken, and only
    // the joint stays at the head.
    ApplyAccessoryPlacement(&entry, Hash("oddjoint"), 0);
    EXPECT_EQ(entry.m_joint, Hash("head"));
    EXPECT_EQ(entry.m_position[1], 7.0f);
    // A null entry must be accepted. There is nothing to compare, so the call passes by returning.
    ApplyAccessoryPlacement(nullptr, Hash("band"), 0);
}

TEST_F(Catalogue, PlacementAttributesOfOtherKindsAreIgnoredWhateverTheirNumber) {
    // A position child whose attributes carry kinds far outside 4 to 6.
    avstools::ScriptWriter writer;
    const int root = writer.AddRoot(0);
    // Node kind 4 comes back as accessory kind 3, one less, as checked at the end.
    const int element = writer.AddNode(root, 4);
    writer.AddText(element, 0, "odd");
    const int position = writer.AddNode(element, 18);
    // Attributes 4, 5 and 6 are x, y and z. Only 5 is in range here, so y becomes 13 and the
    // others stay 0. Taking kind minus 4 as an index unchecked would write outside the three
    // floats: 7 gives index 3, and the smallest integer would overflow.
    writer.AddFloat(position, INT32_MIN, 11.0f);
    writer.AddFloat(position, -1, 12.0f);
    writer.AddFloat(position, 5, 13.0f);
    writer.AddFloat(position, 7, 14.0f);
    writer.AddFloat(position, INT32_MAX, 15.0f);
    std::vector<uint8_t> bytes;
    writer.Write(bytes, nullptr);
    // The base list is empty, so the hand-made tree is the only one that can supply "odd".
    Load({});
    AddPackageTree(bytes.data(), uint32_t(bytes.size()), 0);
    AccessoryEntry entry{};
    ApplyAccessoryPlacement(&entry, Hash("odd"), 0);
    EXPECT_EQ(entry.m_kind, 3);
    EXPECT_EQ(entry.m_position[0], 0.0f);
    EXPECT_EQ(entry.m_position[1], 13.0f);
    EXPECT_EQ(entry.m_position[2], 0.0f);
}

// The quest counter is the share of base accessories owned beyond the first thirty, in percent.
// With 34 in the base list there are 4 to earn, so each is worth 25.
TEST_F(Catalogue, OwnedBaseAccessoriesBeyondTheStartingThirtyCountTowardsTheQuest) {
    std::vector<Accessory> base;
    for (int32_t i = 0; i < 34; ++i) base.push_back({3, "acc" + std::to_string(i), "Acc", 0, -1, {0}, {}, {}});
    Load(base);
    AddDlc({{3, "dlc_cap", "Cap", 0, -1, {0}, {}, {}}});
    EXPECT_EQ(Listed(2, 0, 0), (std::vector<std::string>{"", "dlc_cap"})) << "base rows wait to be owned";

    const int32_t before = GetQuestCounter(9);
    for (int32_t i = 0; i < 30; ++i) MarkAccessoryOwned(Hash(("acc" + std::to_string(i)).c_str()));
    EXPECT_EQ(GetQuestCounter(9), before) << "thirty owned count nothing";
    // The 32 entries are the empty choice, the 30 owned base rows and the package's cap, which is
    // listed without being owned.
    EXPECT_EQ(Listed(2, 0, 0).size(), 32u);
    MarkAccessoryOwned(Hash("dlc_cap"));
    EXPECT_EQ(GetQuestCounter(9), before) << "additional content counts nothing";
    MarkAccessoryOwned(Hash("acc30"));
    EXPECT_EQ(GetQuestCounter(9), 25);  // 1 of the 4 beyond thirty
    // Marking the same accessory twice must not count twice; otherwise the counter would read 50.
    MarkAccessoryOwned(Hash("acc30"));
    EXPECT_EQ(GetQuestCounter(9), 25);
    // The last three bring the count to 4 of 4. One notice is pending at the end, although the
    // counter had already moved to 25 earlier.
    for (int32_t i = 31; i < 34; ++i) MarkAccessoryOwned(Hash(("acc" + std::to_string(i)).c_str()));
    EXPECT_EQ(GetQuestCounter(9), 100);
    EXPECT_EQ(GetPendingQuestNotices(9), 1);
}

TEST_F(Catalogue, LoadingTheSectionMarksTheOwnedAccessoriesWithoutNotices) {
    std::vector<Accessory> base;
    // With 31 base accessories just one lies beyond the thirty, so owning all of them takes the
    // counter straight to 100.
    for (int32_t i = 0; i < 31; ++i) base.push_back({3, "acc" + std::to_string(i), "Acc", 0, -1, {0}, {}, {}});
    Load(base);
    for (int32_t i = 0; i < 31; ++i) UnlockAccessory(Hash(("acc" + std::to_string(i)).c_str()));
    std::vector<uint8_t> section(GetCustomSaveSize());
    SaveCustomData(section.data());
    // Read after the unlocking, which may raise notices of its own, so that the later comparison
    // covers the load alone.
    const int32_t pending = GetPendingQuestNotices(9);

    RebuildAccessoryRows();  // the rows forget their marks
    EXPECT_EQ(Listed(2, 0, 0), std::vector<std::string>{""});
    LoadCustomData(section.data());
    // The marks come back from the saved section: the empty choice and 31 owned rows make 32.
    EXPECT_EQ(Listed(2, 0, 0).size(), 32u);
    EXPECT_EQ(GetQuestCounter(9), 100);
    EXPECT_EQ(GetPendingQuestNotices(9), pending) << "a load announces nothing";
    // acc0 is already owned and the counter is full, yet marking it again raises a notice. That
    // makes it a simple test of whether notices are switched back on after the load.
    MarkAccessoryOwned(Hash("acc0"));
    EXPECT_EQ(GetPendingQuestNotices(9), pending + 1) << "the notices are on again";
}

TEST_F(Catalogue, DisplayNamesOfEntriesAreResolvedOnceAndLostOnesEmptied) {
    Load(kBase);
    CCharaRef chara(0);
    // A slot with nothing in it and a null entry both read "None", so callers need not check for
    // either first.
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(3)).GetDisplayName(), "None");
    EXPECT_STREQ(CAccessoryRef(nullptr).GetDisplayName(), "None");
    chara.SetAccessory(3, "band", -1, 0);
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(3)).GetDisplayName(), "Band");
    // The pointers are compared, not the texts: the entry keeps the address of the text inside its
    // tree after the first lookup.
    EXPECT_EQ(chara.GetAccessory(3)->m_displayName, FindAccessoryDisplayName(Hash("band")));
    EXPECT_EQ(m_output.take(), "");

    // No list has this name. The lookup prints the message and clears the entry, so the next
    // lookup finds an empty slot and has nothing left to report.
    chara.SetAccessory(4, "dlc_gone", 3, 0);
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(4)).GetDisplayName(), "None");
    EXPECT_EQ(m_output.take(), "DLC accessory lost! dlc_gone\n");
    EXPECT_EQ(CAccessoryRef(chara.GetAccessory(4)).GetName(), nullptr);
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(4)).GetDisplayName(), "None");
    EXPECT_EQ(m_output.take(), "") << "reported once";
}

TEST_F(Catalogue, AnEmptyClothesSlotTakesTheDefaultsOfClothesAndItemOne) {
    Load(kBase);
    // The dress is for character 3 only, so it must not turn up in the list of character 2 below.
    AddDlc({{0, "dlc_dress", "Dress", 0, -1, {3}, {}, {}}});
    CCharaRef chara(2);
    // Asking for slot 0 fills slot 2 as well, but not the hair in slot 1, which is why the braid
    // is still not owned further down.
    chara.EnsureDefaultAccessory(0);
    const AccessoryEntry* clothes = chara.GetAccessory(0);
    const AccessoryEntry* item = chara.GetAccessory(2);
    EXPECT_STREQ(clothes->m_name, "coat");
    EXPECT_STREQ(clothes->m_displayName, "Coat");
    EXPECT_EQ(clothes->m_packageNo, -1);
    EXPECT_EQ(chara.GetClothesLength(), 1) << "the catalogue's joint \"long\"";
    EXPECT_STREQ(item->m_name, "band");
    EXPECT_STREQ(item->m_displayName, "Band");
    EXPECT_EQ(item->m_kind, 3);
    EXPECT_FLOAT_EQ(item->m_position[2], 9.0f) << "character 2's own placement";
    EXPECT_TRUE(Owned("coat") && Owned("band"));
    EXPECT_FALSE(Owned("braid"));
    // The clothes list has no empty choice, unlike the item lists, and "plain" is left out because
    // it is not owned.
    EXPECT_EQ(Listed(0, 2, 0), std::vector<std::string>{"coat"});
    EXPECT_EQ(GetCustomData()->m_ownedCount, 2);

    // A named entry that resolves keeps what it has.
    chara.SetAccessory(2, "braid", -1, 0);
    // Both slots hold known names, so no default is applied. The count stays at 2, which also
    // shows that neither SetAccessory nor keeping an entry marks an accessory as owned.
    chara.EnsureDefaultAccessory(0);
    EXPECT_STREQ(item->m_name, "braid");
    EXPECT_EQ(GetCustomData()->m_ownedCount, 2);

    // Hairstyles take their own default only.
    chara.EnsureDefaultAccessory(1);
    EXPECT_STREQ(chara.GetAccessory(1)->m_name, "braid");
    EXPECT_STREQ(item->m_name, "braid");
    // The braid is counted now because it was put in as a default, after the coat and the band.
    EXPECT_EQ(GetCustomData()->m_ownedCount, 3);
    EXPECT_EQ(m_output.take(), "");
}

TEST_F(Catalogue, ALostAccessoryIsReportedAndTheFallbackTakesAMissingDefaultsPlace) {
    Load(kBase);
    AddDlc({{0, "dlc_dress", "Dress", 0, -1, {1}, {}, {}}});
    CCharaRef chara(1);
    chara.SetAccessory(0, "dlc_dress", 0, 0);
    chara.EnsureDefaultAccessory(0);
    EXPECT_STREQ(chara.GetAccessory(0)->m_name, "dlc_dress") << "known: kept";
    // The dress was already there and is known, so it is kept without being marked as owned.
    EXPECT_EQ(GetCustomData()->m_ownedCount, 0);

    // The name is in no list, so the entry counts as lost and is emptied first. The slot is then
    // treated like any empty clothes slot and gets the defaults.
    chara.SetAccessory(0, "dlc_vanished", 4, 0);
    chara.EnsureDefaultAccessory(0);
    EXPECT_EQ(m_output.take(), "DLC accessory lost! dlc_vanished\n");
    // Character 1's defaults name accessories no tree knows: the fallbacks come in.
    EXPECT_STREQ(chara.GetAccessory(0)->m_name, "plain");
    EXPECT_STREQ(chara.GetAccessory(2)->m_name, "band");
    // The fallback band still takes character 1's own override, so its y scale is 0.5 and not 2.
    EXPECT_FLOAT_EQ(chara.GetAccessory(2)->m_scale[1], 0.5f);
    EXPECT_TRUE(Owned("plain") && Owned("band"));

    // An item slot that lost its accessory stays empty.
    chara.SetAccessory(5, "dlc_vanished", 4, 0);
    // Slot 5 has no default to fall back on, so the loss is reported and the slot is simply left
    // empty.
    chara.EnsureDefaultAccessory(5);
    EXPECT_EQ(CAccessoryRef(chara.GetAccessory(5)).GetName(), nullptr);
    EXPECT_EQ(m_output.take(), "DLC accessory lost! dlc_vanished\n");

    // Neither tree names anything for character 8.
    CCharaRef ninth(8);
    ninth.EnsureDefaultAccessory(0);
    ninth.EnsureDefaultAccessory(1);
    EXPECT_EQ(CAccessoryRef(ninth.GetAccessory(0)).GetName(), nullptr);
    EXPECT_EQ(CAccessoryRef(ninth.GetAccessory(2)).GetName(), nullptr);
    // The two accessories are those marked for character 1; an empty default name marks nothing.
    EXPECT_EQ(GetCustomData()->m_ownedCount, 2);
}

TEST_F(Catalogue, ANameMayFillAllThirtyTwoBytesOfItsEntry) {
    // 32 characters fill the entry's name with no room for a closing zero, so it must be read with
    // a length limit and not as an ordinary C string.
    const std::string full(32, 'x');
    Load({{3, full, "Full", 0, -1, {0}, {}, {}}});
    CCharaRef chara(0);
    chara.SetAccessory(3, full.c_str(), -1, 0);
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(3)).GetDisplayName(), "Full");
    // A longer name keeps its first 32 bytes.
    chara.SetAccessory(4, (full + "yz").c_str(), -1, 0);
    // The 34 characters are cut to 32, which is exactly the known name, so the lookup succeeds.
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(4)).GetDisplayName(), "Full");
    chara.SetAccessory(5, (std::string(32, 'w') + "yz").c_str(), -1, 0);
    EXPECT_STREQ(CAccessoryRef(chara.GetAccessory(5)).GetDisplayName(), "None");
    // The message shows the 32 characters that were stored, without "yz" and without anything that
    // lies behind the name in memory.
    EXPECT_EQ(m_output.take(), "DLC accessory lost! " + std::string(32, 'w') + "\n");
}

}  // namespace
