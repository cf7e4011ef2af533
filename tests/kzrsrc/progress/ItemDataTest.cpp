#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ItemData.h"
#include "ScriptVariables.h"

namespace {

class ItemBlock : public testing::Test {
protected:
    void SetUp() override {
        m_saved.resize(GetItemSaveSize());
        SaveItemData(m_saved.data());
        m_mirage = VariableHandle("$mirage").Get();
    }
    void TearDown() override {
        LoadItemData(m_saved.data());
        VariableHandle("$mirage").Set(m_mirage);
    }
    std::vector<uint8_t> m_saved;
    int32_t m_mirage = 0;
};

TEST_F(ItemBlock, SaveSectionRoundTripsByteForByte) {
    EXPECT_EQ(GetItemSaveSize(), 2044u);
    std::vector<uint8_t> image(2044);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
    LoadItemData(image.data());
    std::vector<uint8_t> copy(2044, 0);
    SaveItemData(copy.data());
    EXPECT_EQ(copy, image);
}

TEST_F(ItemBlock, LearnedSkillsAreReadFromTheirFlags) {
    ItemData block{};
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
    const Case cases[] = {
        {256 + 2 * 16 + 1, 2},  // equipped by character 2
        {256 + 6 * 16, 6},
        {-1, -1},  // owned and free
        {0, 77},   // not owned: unchanged
    };
    for (const Case& c : cases) {
        VariableHandle("$mirage").Set(77);
        ItemData block{};
        block.m_vampSkillOwner[4] = c.m_owner;
        LoadItemData(&block);
        EXPECT_EQ(VariableHandle("$mirage").Get(), c.m_mirage) << c.m_owner;
    }
}

}  // namespace
