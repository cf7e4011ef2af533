// The saved placement state: its two blocks, the block the current play
// picks, save section 6 and the variables a continue restores.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameControl.h"
#include "PlacementState.h"
#include "ScriptVariables.h"

namespace {

// The two blocks and the script variables are shared by the whole process. The fixture copies them
// before a test and restores them after it, so tests may overwrite either freely.
class PlacementStateBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) std::memcpy(&m_saved[i], GetPlacementState(i), sizeof(PlacementStateBlock));
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        // Comes last because it changes variables that the loop above has to save first. It leaves
        // a play that picks block 0.
        SetPlay(0, 0, 0);
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) std::memcpy(GetPlacementState(i), &m_saved[i], sizeof(PlacementStateBlock));
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }
    static void SetPlay(int32_t chapter, int32_t mission, int32_t chapterSelect) {
        VariableHandle("$chapter").Set(chapter);
        VariableHandle("$mission").Set(mission);
        VariableHandle("$is_chapter_select_start").Set(chapterSelect);
    }

    PlacementStateBlock m_saved[2];
    std::vector<int32_t> m_variables;
};

// An index of -1 asks for the block of the current play. Practice mode gives none, and so does a
// mission with chapter 0. With a chapter set the mission number doesn't matter, and a
// chapter-select start moves the pick from block 0 to block 1.
TEST_F(PlacementStateBlocks, ThePlayPicksTheBlock) {
    struct Case {
        int32_t chapter, mission, chapterSelect;
        bool practice;
        int32_t block;  // -1 none
    };
    const Case cases[] = {
        {3, 0, 0, false, 0},  {3, 2, 0, false, 0},  {3, 0, 1, false, 1},
        {0, 4, 0, false, -1}, {0, 4, 1, false, -1}, {0, 0, 0, false, 0},
        {3, 0, 0, true, -1},  {3, 0, 1, true, -1},
    };
    for (const Case& c : cases) {
        SetPlay(c.chapter, c.mission, c.chapterSelect);
        CGameControl control;
        CGameControl::SetPracticeMode(c.practice);
        PlacementStateBlock* expected = c.block < 0 ? nullptr : GetPlacementState(c.block);
        EXPECT_EQ(GetPlacementState(-1), expected) << c.chapter << " " << c.mission << " " << c.chapterSelect;
        // Just block 0 is marked resumable, so a true answer for -1 shows that block 0 was picked.
        // Picking block 1 or none must both give false.
        GetPlacementState(0)->m_resumable = 1;
        GetPlacementState(1)->m_resumable = 0;
        EXPECT_EQ(IsPlacementStateResumable(-1), c.block == 0);
    }
    EXPECT_EQ(GetPlacementState(2), nullptr);
    EXPECT_FALSE(IsPlacementStateResumable(2));
    // The save section is a plain copy of the block, so this is also the section's size, and a
    // changed layout no longer fits existing saves.
    EXPECT_EQ(GetPlacementStateSize(), 83912u);
}

TEST_F(PlacementStateBlocks, SectionSixIsBlockZeroByteForByte) {
    std::vector<uint8_t> section(GetPlacementStateSize());
    // Multiplying by 13 gives neighbouring bytes different values and repeats after 256, so bytes
    // shifted by a few places would not compare equal.
    for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * 13 + 1);
    LoadPlacementSection(section.data());
    EXPECT_EQ(std::memcmp(GetPlacementState(0), section.data(), section.size()), 0);
    // Block 1 gets other contents before the save, so output equal to the section shows that block
    // 0 was the source.
    std::memset(GetPlacementState(1), 0x77, sizeof(PlacementStateBlock));
    std::vector<uint8_t> out(section.size(), 0);
    SavePlacementSection(out.data());
    EXPECT_EQ(out, section);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetPlacementState(1))[0], 0x77);
}

// Checks that the stored variables and party ids reach their script variables in the order of the
// two name lists. The difficulty goes back as stored, 3 to 3, without the step up that reading a
// block into a running state makes.
TEST_F(PlacementStateBlocks, AContinueRestoresTheSavedVariables) {
    PlacementStateBlock* block = GetPlacementState(0);
    const int32_t values[7] = {3, 1, 0, 1, 0, 1, 1};
    std::memcpy(block->m_variables, values, sizeof values);
    const int32_t party[4] = {0, 2, 0, 4};
    std::memcpy(block->m_partyCharaIds, party, sizeof party);
    RestorePlacementVariables();
    const char* names[7] = {"$difficulty", "$hide_elder", "$chapter6", "$chapter7", "$chapter8", "$chapter9", "$chapter10"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(VariableHandle(names[i]).Get(), values[i]) << names[i];
    const char* players[4] = {"$player1", "$player2", "$player3", "$player4"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VariableHandle(players[i]).Get(), party[i]) << players[i];

    // Mission play keeps no block: nothing is written.
    SetPlay(0, 5, 0);
    // Makes the block differ from the variable, so the 3 found afterwards shows that the second
    // call wrote nothing.
    block->m_variables[0] = 4;
    RestorePlacementVariables();
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 3);
}

}  // namespace
