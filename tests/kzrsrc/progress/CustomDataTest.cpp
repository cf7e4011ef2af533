/*
 * Checks the dress-up and equipment data of the characters through one block returned by
 * GetCustomData. The fixture puts that block and the item data back to a new game, then each test
 * changes them through CCharaRef, CAccessoryRef or free functions and reads the result back.
 * Ownership, script variables and the block are compared with each other because one equip call
 * has to update several of them. Other tests feed hand-built save images to LoadCustomData to see
 * which values it corrects. The rest cover the joint, actor name and character order tables,
 * including what they return for an index outside them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ProgressTestSupport.h"

namespace {

using progresstest::ProgressTest;

class Custom : public ProgressTest {
protected:
    // The base set-up runs first, then both blocks are reset, since equipment is spread over the
    // item data (rings, weapons, skills) and the custom data (weapon choices, sets). Tests below
    // count on new-game values, such as weapon 3 in slot 1 of character 0.
    void SetUp() override {
        ProgressTest::SetUp();
        ResetCustomData();
        ResetItemData(GetItemData());
    }
};

TEST_F(Custom, ANewGameNamesEverySetAndOwnsNothing) {
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) {
        CCharaRef chara(id);
        EXPECT_EQ(chara.GetCurrentSetIndex(), 0);
        EXPECT_EQ(chara.GetHpUpCount(), 0);
        // Set names count from 1 while indices count from 0, so index 0 is CUSTOM1 and index 9 is
        // CUSTOM10. Index 10 is already outside and gives null.
        EXPECT_STREQ(chara.GetSet(0)->m_name, "CUSTOM1");
        EXPECT_STREQ(chara.GetSet(9)->m_name, "CUSTOM10");
        for (const AccessoryEntry& entry : chara.GetSet(4)->m_entries) {
            // An unused entry is marked by package -1 and an empty name. Its joint is 0, which is
            // also a valid joint, so the joint can't tell a used entry from an unused one.
            EXPECT_EQ(entry.m_packageNo, -1);
            EXPECT_EQ(entry.m_name[0], 0);
            EXPECT_EQ(entry.m_joint, 0u);
        }
    }
    EXPECT_EQ(GetCustomData()->m_ownedCount, 0);
    EXPECT_EQ(CCharaRef(0).GetSet(10), nullptr);
}

TEST_F(Custom, SaveSectionRoundTripsAndDropsStalePointers) {
    // The literal pins the size of the section, so a field added to the saved block shows up here
    // before it shifts the layout of existing saves.
    EXPECT_EQ(GetCustomSaveSize(), 106432u);
    std::vector<uint8_t> image(106432);
    // The pattern gives neighbouring bytes different values (7, 38, 69 and so on), so a field that
    // is dropped, moved or swapped on the way through makes the final comparison fail.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + 7);
    // A sane owned count and weapon choices, so that the section is used as is.
    CustomData* block = reinterpret_cast<CustomData*>(image.data());
    block->m_ownedCount = 12;
    // Only the even ids get choices, each id + slot, so every checked variable can be traced: id 2
    // slot 1 gives 3 for $kaede_weapon1, and id 6 slot 2 gives 8 for $miyu_weapon2.
    for (int32_t id = 0; id < 8; id += 2)
        for (int32_t slot = 0; slot < 3; ++slot) block->m_characters[id].m_weaponChoice[slot] = id + slot;
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) {
        // Sets 0 to 8, HP-ups 1 to 9 and kinds from -1 upwards all lie inside the limits that
        // loading enforces. Pattern bytes left here would be clamped, and the copy would then
        // differ from the image.
        block->m_characters[id].m_currentSet = id;
        block->m_characters[id].m_hpUps = id + 1;
        for (AccessorySet& set : block->m_characters[id].m_sets)
            for (int32_t slot = 0; slot < ACCESSORY_SLOTS; ++slot) set.m_entries[slot].m_kind = slot - 1;
    }
    LoadCustomData(image.data());
    std::vector<uint8_t> copy(image.size(), 0);
    SaveCustomData(copy.data());
    // Everything but the resolved pointers and the set names' last byte
    // (a name always ends within its field) comes back.
    for (CharaCustomData& chara : block->m_characters)
        for (AccessorySet& set : chara.m_sets) {
            // The block points into the image, so this edits the expected bytes to match what a
            // load and save do to them. It has to come after LoadCustomData, which should see the
            // raw pattern.
            set.m_name[sizeof(set.m_name) - 1] = 0;
            for (AccessoryEntry& entry : set.m_entries) entry.m_displayName = nullptr;
        }
    EXPECT_EQ(copy, image);
    // Loading also has to push the weapon choices into the script variables. The block alone being
    // right isn't enough, as scripts read these.
    EXPECT_EQ(VariableHandle("$hinata_weapon0").Get(), 0);
    EXPECT_EQ(VariableHandle("$kaede_weapon1").Get(), 3);
    EXPECT_EQ(VariableHandle("$ena_weapon2").Get(), 6);
    EXPECT_EQ(VariableHandle("$miyu_weapon2").Get(), 8);
}

TEST_F(Custom, CostumesAreTheCurrentSetsNamedByTheirRecords) {
    SetCharacterCostume(3, 7);
    EXPECT_EQ(GetCharacterCostume(3), 7);
    EXPECT_EQ(CCharaRef(3).GetCurrentSetIndex(), 7);
    EXPECT_EQ(GetCharacterCostume(2), 0) << "another character keeps hers";
    std::strcpy(CCharaRef(3).GetSet(7)->m_name, "SUMMER");
    // The rows after the first three step just outside the sets (10, -1) and the characters (9,
    // -1). EXPECT_STREQ accepts a null only against a null, so those rows demand a null pointer
    // and not an empty name.
    const struct {
        int32_t m_character, m_set;
        const char* m_name;
    } names[] = {{3, 7, "SUMMER"}, {3, 0, "CUSTOM1"}, {8, 9, "CUSTOM10"}, {3, 10, nullptr},
                 {3, -1, nullptr},  {9, 0, nullptr},   {-1, 0, nullptr}};
    for (const auto& name : names) {
        SCOPED_TRACE(testing::Message() << name.m_character << " " << name.m_set);
        EXPECT_STREQ(GetCostumeSetName(name.m_character, name.m_set), name.m_name);
    }
    // Outside the sets and the characters nothing changes.
    for (const auto& [character, set] : {std::pair{3, 10}, std::pair{3, -1}, std::pair{9, 2}, std::pair{-1, 2}})
        SetCharacterCostume(character, set);
    EXPECT_EQ(GetCharacterCostume(3), 7);
    // A character outside the table reads -1, which can't be mistaken for set 0.
    EXPECT_EQ(GetCharacterCostume(9), -1);
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) EXPECT_EQ(GetCharacterCostume(id), id == 3 ? 7 : 0) << id;
}

// A damaged save's dress-up set outside 0..9 becomes set 0 (it indexes the
// sets), its HP-ups are held within 0..10 (they scale the life) and an
// accessory kind below -1 is -1 (the menus count from it).
TEST_F(Custom, ALoadedSetAndHpUpsAreClamped) {
    std::vector<uint8_t> image(GetCustomSaveSize(), 0);
    CustomData* block = reinterpret_cast<CustomData*>(image.data());
    // The two arrays are indexed by character id and mix values just outside, far outside and on
    // the limits. Id 0 loads set 10 and -1 HP-ups and ends with 0 and 0; id 3 loads 9 and 10, the
    // highest allowed, and keeps both.
    const int32_t sets[CHARACTER_COUNT] = {10, -1, INT32_MAX, 9, 0, 5, INT32_MIN, 3, 11};
    const int32_t hpUps[CHARACTER_COUNT] = {-1, 11, INT32_MAX, 10, 0, 4, INT32_MIN, 7, 12};
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) {
        block->m_characters[id].m_currentSet = sets[id];
        block->m_characters[id].m_hpUps = hpUps[id];
    }
    // Character 3 is used because her current set, 9, survives the load. GetAccessory reads the
    // current set, so with a corrected set index the checks below would look at set 0 instead.
    block->m_characters[3].m_sets[9].m_entries[4].m_kind = INT32_MIN;
    block->m_characters[3].m_sets[9].m_entries[5].m_kind = 7;
    LoadCustomData(image.data());
    EXPECT_EQ(CCharaRef(3).GetAccessory(4)->m_kind, -1) << "a kind below any slot's";
    EXPECT_EQ(CCharaRef(3).GetAccessory(5)->m_kind, 7);
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) {
        SCOPED_TRACE(id);
        const CCharaRef chara(id);
        EXPECT_EQ(chara.GetCurrentSetIndex(), sets[id] >= 0 && sets[id] < ACCESSORY_SETS ? sets[id] : 0);
        // GetCurrentSet must give a set for every id, even where the loaded index was INT32_MAX or
        // INT32_MIN.
        EXPECT_NE(chara.GetCurrentSet(), nullptr);
        EXPECT_EQ(chara.GetHpUpCount(), std::clamp<int32_t>(hpUps[id], 0, HP_UP_MAX));
    }
}

TEST_F(Custom, ALoadedSetNameEndsWithinItsField) {
    std::vector<uint8_t> image(GetCustomSaveSize(), 0);
    CustomData* block = reinterpret_cast<CustomData*>(image.data());
    // Fills the whole field with no terminator. Reading back 15 letters shows that loading put the
    // zero in the field's last byte and kept everything before it.
    std::memset(block->m_characters[5].m_sets[2].m_name, 'Q', sizeof(block->m_characters[5].m_sets[2].m_name));
    std::memset(block->m_characters[5].m_sets[2].m_entries[0].m_name, 'R', 32);
    LoadCustomData(image.data());
    EXPECT_EQ(std::string(GetCostumeSetName(5, 2)), std::string(15, 'Q'));
}

TEST_F(Custom, TheOwnedListTakesEachAccessoryOnceAndStopsWhenFull) {
    EXPECT_TRUE(UnlockAccessory(77));
    // The second unlock of 77 reports false because it is already in the list; a false result
    // therefore doesn't mean that the accessory is missing.
    EXPECT_FALSE(UnlockAccessory(77));
    EXPECT_TRUE(IsAccessoryOwned(77));
    // Hashes start at 1000 to stay clear of 77 and of the 5 and 6 tried later, so each call adds
    // one entry until the list is full.
    for (uint32_t hash = 1000; GetCustomData()->m_ownedCount < OWNED_ACCESSORY_MAX; ++hash)
        EXPECT_TRUE(UnlockAccessory(hash));
    EXPECT_FALSE(UnlockAccessory(5));
    EXPECT_FALSE(IsAccessoryOwned(5));
    // A damaged count never lets a write leave the list.
    GetCustomData()->m_ownedCount = 100000;
    EXPECT_FALSE(UnlockAccessory(6));
    // A negative count is treated as an empty list: hash 6 goes to index 0 and the count becomes
    // 1, not -2.
    GetCustomData()->m_ownedCount = -3;
    EXPECT_TRUE(UnlockAccessory(6));
    EXPECT_EQ(GetCustomData()->m_ownedCount, 1);
    EXPECT_EQ(GetCustomData()->m_owned[0], 6u);
}

TEST_F(Custom, TheCharacterTableAnswersByIdAndActorName) {
    EXPECT_EQ(CCharaRef::FindByActorName("HINATA_EVOL"), 1);
    // The lookup is case-sensitive, and a miss or a null name gives 9, one past the last id, for
    // which GetActorName returns null.
    EXPECT_EQ(CCharaRef::FindByActorName("hinata"), 9);
    EXPECT_EQ(CCharaRef::FindByActorName("QUILLA"), 8);
    EXPECT_EQ(CCharaRef::FindByActorName(nullptr), 9);
    struct Case {
        int32_t m_id;
        const char *m_actor, *m_voice, *m_prefix, *m_head, *m_low, *m_high;
    };
    // Head model names are the actor name plus headLo or headHi, but the head asset follows no
    // single rule: id 3 has pl01_evol where the others have prefix plus Head. Id 3 also has no
    // voice sheet, so callers must expect null.
    const Case cases[] = {
        {0, "HINATA", "ACT_V0", "Hinata", "HinataHead", "HINATAheadLo", "HINATAheadHi"},
        {3, "KAEDE_EVOL", nullptr, "Kaede", "pl01_evol", "KAEDE_EVOLheadLo", "KAEDE_EVOLheadHi"},
        {4, "ENA", "ACT_V2", "Ena", "EnaHead", "ENAheadLo", "ENAheadHi"},
        {8, "QUILLA", "ACT_V9", "Quilla", "QuillaHead", "QUILLAheadLo", "QUILLAheadHi"},
    };
    for (const Case& c : cases) {
        CCharaRef chara(c.m_id);
        EXPECT_STREQ(chara.GetActorName(), c.m_actor);
        EXPECT_STREQ(chara.GetVoiceSheet(), c.m_voice);
        EXPECT_STREQ(chara.GetActionPrefix(), c.m_prefix);
        EXPECT_STREQ(chara.GetHeadAsset(), c.m_head);
        EXPECT_STREQ(chara.GetHeadModel(0), c.m_low);
        EXPECT_STREQ(chara.GetHeadModel(1), c.m_high);
    }
    EXPECT_EQ(CCharaRef(9).GetActorName(), nullptr);
    EXPECT_TRUE(CCharaRef(3) == CCharaRef(3));
    EXPECT_FALSE(CCharaRef(3) == CCharaRef(2));
}

TEST_F(Custom, EquipmentIsReadAndChangedThroughTheOwnerKeys) {
    CCharaRef hinata(0);
    EXPECT_EQ(hinata.GetEquippedVampSkill(0), 2);
    EXPECT_EQ(hinata.GetEquippedVampSkill(2), 4);
    EXPECT_EQ(hinata.GetEquippedWeapon(1), 3);
    EXPECT_EQ(CCharaRef(4).GetEquippedWeapon(1), 18);  // slot 1 reports slot 0
    EXPECT_EQ(CCharaRef(4).GetEquippedWeapon(2), 33);
    EXPECT_EQ(hinata.GetEquippedRing(0), 0);
    EXPECT_FALSE(hinata.EquipRing(0, 3));  // not owned
    BuyRing(3);
    BuyRing(4);
    // A slot holds one ring. Putting on ring 4 takes ring 3 off first, which leaves ring 3 with
    // owner -1 while it stays bought.
    EXPECT_TRUE(hinata.EquipRing(0, 3));
    EXPECT_TRUE(hinata.EquipRing(0, 4));
    EXPECT_EQ(GetRingOwner(3), -1);
    EXPECT_EQ(hinata.GetEquippedRing(0), 4);
    EXPECT_FALSE(hinata.EquipRing(0, 5));  // the old ring is off all the same
    EXPECT_EQ(GetRingOwner(4), -1);
    EXPECT_EQ(hinata.GetEquippedRing(0), 0);
    // A skill has a single owner. Giving skill 4 to character 6 writes her id to its key, and the
    // slot of character 0 that held it reads 0 without being touched itself.
    EXPECT_TRUE(CCharaRef(6).EquipVampSkill(1, 4));
    EXPECT_EQ(VariableHandle("$mirage").Get(), 6);
    EXPECT_EQ(hinata.GetEquippedVampSkill(2), 0);
    BuyWeapon(5);
    // Equipping a weapon updates three places: the old weapon 3 loses its owner, the block's
    // choice is set and the script variable follows. The stored choice is the place within the
    // group, 2 for weapon 5, not the weapon number.
    EXPECT_TRUE(hinata.EquipWeapon(1, 5));
    EXPECT_EQ(GetWeaponOwner(3), -1);
    EXPECT_EQ(GetCustomData()->m_characters[0].m_weaponChoice[1], 2);
    EXPECT_EQ(VariableHandle("$hinata_weapon1").Get(), 2);
    BuyWeapon(31);
    EXPECT_TRUE(CCharaRef(6).EquipWeapon(1, 31));
    EXPECT_EQ(VariableHandle("$miyu_weapon1").Get(), 2);
    EXPECT_FALSE(CCharaRef(2).EquipWeapon(0, 10));  // not owned
    EXPECT_EQ(CCharaRef(2).GetEquippedWeapon(0), WEAPON_NONE);
}

TEST_F(Custom, HpUpsStopAtTen) {
    CCharaRef chara(2);
    // Twelve calls against a limit of ten: the last two must change nothing. The count belongs to
    // one character, so id 0 stays at 0.
    for (int32_t i = 0; i < 12; ++i) chara.AddHpUp();
    EXPECT_EQ(chara.GetHpUpCount(), 10);
    EXPECT_EQ(CCharaRef(0).GetHpUpCount(), 0);
}

TEST_F(Custom, AccessoriesOfTheCurrentSet) {
    CCharaRef chara(2);
    chara.SetCurrentSetIndex(3);
    EXPECT_EQ(chara.GetCurrentSet(), chara.GetSet(3));
    chara.SetAccessory(2, "acce_head_01", 4, 1);
    AccessoryEntry* entry = chara.GetAccessory(2);
    ASSERT_NE(entry, nullptr);
    // GetAccessory returns a pointer into the current set, so edits through it change the saved
    // block directly. After SetCurrentSetIndex the old pointer still refers to the old set.
    EXPECT_EQ(entry, &chara.GetSet(3)->m_entries[2]);
    CAccessoryRef ref(entry);
    EXPECT_STREQ(ref.GetName(), "acce_head_01");
    EXPECT_EQ(ref.GetPackageNo(), 4);
    EXPECT_TRUE(ref.IsMirrored());
    EXPECT_FALSE(chara.HasHeadItem());
    // HasHeadItem goes by the entry's kind. A filled slot named acce_head_01 doesn't count until
    // its kind is 2.
    ref.SetKind(2);
    EXPECT_TRUE(ref.IsKind2());
    EXPECT_TRUE(chara.HasHeadItem());
    chara.SetAccessory(2, "a_name_longer_than_the_thirty_two_bytes", -1, 0);
    // The 32 bytes compared are all text, leaving no terminator among them. Code reading m_name
    // has to stop at the field's length, hence memcmp here.
    EXPECT_EQ(std::memcmp(entry->m_name, "a_name_longer_than_the_thirty_tw", 32), 0);
    EXPECT_EQ(chara.GetAccessory(12), nullptr);
    chara.SetCurrentSetIndex(0);
    EXPECT_EQ(chara.GetClothesLength(), 0);
    // The clothes length is taken from the joint of slot 0 in the current set: joint 26 gives 1,
    // joint 27 gives 2, and the untouched joint 0 gives 0.
    CAccessoryRef(chara.GetAccessory(0)).SetJoint(26);
    EXPECT_EQ(chara.GetClothesLength(), 1);
    CAccessoryRef(chara.GetAccessory(0)).SetJoint(27);
    EXPECT_EQ(chara.GetClothesLength(), 2);
}

TEST_F(Custom, AMirroredEntryAttachesOnTheOppositeJoint) {
    AccessoryEntry entry{};
    std::strcpy(entry.m_name, "acce_ring");
    CAccessoryRef ref(&entry);
    ref.SetJoint(14);
    EXPECT_STREQ(GetJointBoneName(ref.GetJointIndex()), "hand_R");
    EXPECT_STREQ(GetJointBoneName(GetMirrorJoint(ref.GetJointIndex())), "hand_L");
    ref.SetPositionAxis(0, 2.0f);
    ref.SetPositionAxis(1, 3.0f);
    ref.SetRotationAxis(1, 90.0f);
    ref.SetRotationAxis(2, 180.0f);
    for (int32_t axis = 0; axis < 3; ++axis) ref.SetScaleAxis(axis, 1.5f);
    float position[3], rotation[3], scale[3];
    // Mirroring negates the X position, the Y and Z rotation and the X scale. Rotations are set in
    // degrees but come back in radians, so 90 on Y becomes -1.5707964.
    ref.GetMirroredPosition(position);
    ref.GetMirroredRotation(rotation);
    ref.GetMirroredScale(scale);
    EXPECT_FLOAT_EQ(position[0], -2.0f);
    EXPECT_FLOAT_EQ(position[1], 3.0f);
    EXPECT_FLOAT_EQ(rotation[0], 0.0f);
    EXPECT_NEAR(rotation[1], -1.5707964f, 1e-6f);
    EXPECT_NEAR(rotation[2], -3.1415927f, 1e-6f);
    EXPECT_FLOAT_EQ(scale[0], -1.5f);
    EXPECT_FLOAT_EQ(scale[1], 1.5f);
    // A reference to no entry answers with neutral values: scale 1 (X becomes -1 when mirrored),
    // package -1 and the out-of-range joint JOINT_COUNT. Users of the joint must check it before
    // indexing.
    CAccessoryRef none(nullptr);
    none.GetScale(scale);
    EXPECT_FLOAT_EQ(scale[2], 1.0f);
    none.GetMirroredScale(scale);
    EXPECT_FLOAT_EQ(scale[0], -1.0f);
    EXPECT_EQ(none.GetName(), nullptr);
    EXPECT_EQ(none.GetPackageNo(), -1);
    EXPECT_EQ(none.GetJointIndex(), JOINT_COUNT);
    EXPECT_FLOAT_EQ(none.AdjustScale(0, 1), 0.0f);
}

TEST_F(Custom, AdjustmentsStepAndClamp) {
    AccessoryEntry entry{};
    CAccessoryRef ref(&entry);
    // Three steps give 1.5, so a position step is 0.5, and the result stops at 100 either way.
    // Rotation stops at 359 and doesn't wrap round.
    EXPECT_FLOAT_EQ(ref.AdjustPosition(0, 3), 1.5f);
    EXPECT_FLOAT_EQ(ref.AdjustPosition(0, 1000), 100.0f);
    EXPECT_FLOAT_EQ(ref.AdjustPosition(2, -1000), -100.0f);
    EXPECT_FLOAT_EQ(ref.AdjustRotation(1, 400), 359.0f);
    EXPECT_FLOAT_EQ(ref.AdjustRotation(1, -1000), -359.0f);
    // A scale step is 0.01, and the lower limit is 0.01 rather than 0, so an adjusted accessory
    // can't vanish or flip. Axis 3 doesn't exist and gives 0.
    EXPECT_FLOAT_EQ(ref.AdjustScale(0, 5), 0.05f);
    EXPECT_FLOAT_EQ(ref.AdjustScale(0, -100), 0.01f);
    EXPECT_FLOAT_EQ(ref.AdjustScale(1, 1000), 3.0f);
    EXPECT_FLOAT_EQ(ref.AdjustScale(3, 1), 0.0f);
    EXPECT_EQ(ref.GetKind(), 0);  // an empty entry has no kind
}

TEST_F(Custom, JointsStepThroughTheBonesOnly) {
    // Stepping wraps within 0 to 25. Joints from 26 on are left out: they have no side, and 26 has
    // no display name to show.
    EXPECT_EQ(NextJoint(25), 0);
    EXPECT_EQ(PrevJoint(0), 25);
    EXPECT_EQ(NextJoint(3), 4);
    EXPECT_EQ(PrevJoint(7), 6);
    // Left and right joints sit next to each other, so 7 mirrors to 6; a joint without a side,
    // such as 0, mirrors to itself.
    EXPECT_EQ(GetMirrorJoint(7), 6);
    EXPECT_EQ(GetMirrorJoint(0), 0);
    EXPECT_TRUE(IsSidedJoint(25));
    EXPECT_FALSE(IsSidedJoint(26));
    EXPECT_FALSE(IsSidedJoint(28));
    EXPECT_STREQ(GetJointDisplayName(3), "Solar Plexus");
    EXPECT_EQ(GetJointDisplayName(26), nullptr);
    EXPECT_STREQ(GetJointBoneName(27), "short");
    EXPECT_EQ(FindJointIndex(vor::CalcNameHash("finger_L02a")), 17);
    EXPECT_EQ(FindJointIndex(vor::CalcNameHash("tail")), JOINT_COUNT);
}

TEST_F(Custom, AccessoryActorNames) {
    // An index is group * 12 + slot, and groups after the first add their number from 2. For 28
    // that is group 2, slot 4: item3_3. For 95 it is group 7, slot 11: item10_8. Index 96 would
    // start a ninth group and gives null.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "clothes"}, {1, "hairstyle"}, {2, "item1"}, {11, "item10"},
        {12, "clothes_2"}, {24 + 4, "item3_3"}, {4 * 12 + 4, "item3_5"}, {95, "item10_8"}};
    for (auto [index, name] : cases) EXPECT_STREQ(GetAccessoryActorName(index), name) << index;
    EXPECT_EQ(GetAccessoryActorName(96), nullptr);
}

TEST_F(Custom, NextCharacterSkipsFormsNotYetUnlocked) {
    CCharaRef chara(0);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 5; ++i) {
        chara.NextCharacter();
        order.push_back(chara.GetId());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 6, 0, 2}));
    // The walk continues from id 2, where the first loop stopped. With both skills learned, 3 and
    // 7 join the order, while 1 and 5 are still passed over.
    LearnSkill(100);
    LearnSkill(102);
    order.clear();
    for (int32_t i = 0; i < 6; ++i) {
        chara.NextCharacter();
        order.push_back(chara.GetId());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 6, 7, 0, 2}));
}

}  // namespace
