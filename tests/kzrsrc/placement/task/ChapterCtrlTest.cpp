// The chapter control: its end list (the done entries a chapter's
// placements finished, kind 4 left out, each once), a new chapter tag that
// empties it, the twelve gimmick records with their chapter demos, and their
// saved form, which a checkpoint writes and the chapter brings back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ChapterCtrl.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "ScriptVariables.h"
#include "TGameSave.h"
#include "TPlacementSave.h"
#include "TaskTestSupport.h"
#include "ZodivPrint.h"

namespace {

// What the engine prints while it lives.
struct ChapterPrintCapture : Zodiv::PTTYCallback {
    // GetCurrent hands out the address of the current callback pointer, so the old callback is
    // read in the initializer before the body overwrites it with this object.
    ChapterPrintCapture() : m_previous(*GetCurrent()) { *GetCurrent() = this; }
    // Puts back the callback found at construction, so nested captures must end in reverse order
    // of their creation.
    ~ChapterPrintCapture() override { *GetCurrent() = m_previous; }
    // Appends rather than replaces, so a test can search for one message among several. The first
    // argument is ignored.
    void print(uint32_t, const char* text) override { m_text += text; }
    Zodiv::PTTYCallback* m_previous;
    std::string m_text;
};

// Runs the chapter control under a recording root task. Placement block 0 and four script
// variables live outside that tree, so SetUp copies them and TearDown writes them back.
class ChapterControl : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(&m_block, GetPlacementState(0), sizeof m_block);
        for (const char* name : {"$warp_id", "$chapter", "$mission", "$is_chapter_select_start"})
            m_values.push_back(VariableHandle(name).Get());
        // The variables are set before the control is created. $warp_id gets 3 so that reading 0
        // after the creation proves the control cleared it.
        VariableHandle("$chapter").Set(2);
        VariableHandle("$mission").Set(0);
        VariableHandle("$is_chapter_select_start").Set(0);
        VariableHandle("$warp_id").Set(3);
        m_root = new testsupport::EventRecorder;
        m_chapter = static_cast<TChapterCtrl*>(m_root->AddChild(TChapterCtrl::Create()));
        EXPECT_EQ(TChapterCtrl::GetInstance(), m_chapter);
        EXPECT_EQ(VariableHandle("$warp_id").Get(), 0) << "a chapter starts without a warp";
        m_root->RunRoot(1.0f / 60.0f);
    }
    void TearDown() override {
        // The root goes first and takes the control with it, as the null instance shows. The block
        // and the variables are restored only after that, so the control's end cannot change them
        // again.
        delete m_root;
        EXPECT_EQ(TChapterCtrl::GetInstance(), nullptr);
        std::memcpy(GetPlacementState(0), &m_block, sizeof m_block);
        size_t i = 0;
        // Values are matched to names by position, so this list must keep the same order as the
        // one in SetUp.
        for (const char* name : {"$warp_id", "$chapter", "$mission", "$is_chapter_select_start"})
            VariableHandle(name).Set(m_values[i++]);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(1.0f / 60.0f);
    }

    PlacementStateBlock m_block;
    std::vector<int32_t> m_values;
    testsupport::EventRecorder* m_root = nullptr;
    TChapterCtrl* m_chapter = nullptr;
};

TEST_F(ChapterControl, AddingTheSameStateTwiceAddsNothingMore) {
    // Four calls give two list entries: the second appear entry repeats the first, and the load
    // entry is of the kind the list leaves out.
    PlacementState state;
    state.AddDone(DONE_ENEMY_APPEAR, 3);
    state.AddDone(DONE_LOAD, 3);
    state.AddDone(DONE_ENEMY_DEAD, 3);
    state.AddDone(DONE_ENEMY_APPEAR, 3);
    // The return value tells whether the tag changed: "CH2" is new, "CH2" again is not, and "CH3"
    // is new and empties the list.
    EXPECT_TRUE(m_chapter->SetChapterTag("CH2"));
    EXPECT_FALSE(m_chapter->SetChapterTag("CH2")) << "the same tag keeps the list";
    m_chapter->AddEndInfo(state);
    m_chapter->AddEndInfo(state);
    const std::vector<DoneInfo> list = m_chapter->GetEndList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_kind, DONE_ENEMY_APPEAR);
    EXPECT_EQ(list[1].m_kind, DONE_ENEMY_DEAD);
    EXPECT_TRUE(m_chapter->SetChapterTag("CH3"));
    EXPECT_TRUE(m_chapter->GetEndList().empty());
}

TEST_F(ChapterControl, TwelveGimmickRecordsWithTheirDemosAndSavedForm) {
    // SetState(1) is what takes a record. While its state is 0 it counts as free, and the next
    // GetFreeGimmick would return it again.
    for (int32_t i = 0; i < TChapterCtrl::GIMMICK_COUNT; ++i) {
        CGimmick* free = m_chapter->GetFreeGimmick();
        ASSERT_EQ(free, &m_chapter->GetGimmick(i));
        std::snprintf(free->m_name, sizeof free->m_name, "gimmick_%02d_with_a_long_name_beyond_31", i);
        free->SetState(1);
    }
    ChapterPrintCapture output;
    // All twelve records are taken, so the thirteenth request gives null and prints a message.
    EXPECT_EQ(m_chapter->GetFreeGimmick(), nullptr);
    EXPECT_NE(output.m_text.find("ギミックが一杯一杯"), std::string::npos);
    EXPECT_EQ(m_chapter->FindGimmick("gimmick_03_with_a_long_name_beyond_31"), &m_chapter->GetGimmick(3));
    EXPECT_EQ(m_chapter->FindGimmick("gimmick_99"), nullptr);

    // A record switched on with a demo number asks for that demo.
    EXPECT_EQ(m_chapter->GetRequestedDemo(), -1);
    m_chapter->GetGimmick(5).m_number = 44;
    m_chapter->GetGimmick(5).SetState(2);
    EXPECT_EQ(m_chapter->GetRequestedDemo(), 44);
    m_chapter->OnDemoStarted(44);
    EXPECT_EQ(m_chapter->GetGimmick(5).m_requested, 4);

    // The live name has 37 characters, but a saved slot has 32 bytes, which leaves 31 characters
    // and the terminator.
    const SavedGimmickSlot saved = m_chapter->GetGimmickSave(5);
    EXPECT_STREQ(saved.m_name, "gimmick_05_with_a_long_name_bey") << "31 characters";
    EXPECT_EQ(saved.m_state, 2);
    // The valid indexes are 0 to 11, so 12 is the first one outside and yields an empty slot.
    const SavedGimmickSlot outside = m_chapter->GetGimmickSave(12);
    EXPECT_STREQ(outside.m_name, "");
    EXPECT_EQ(outside.m_state, 0);

    // A checkpoint saves the twelve slots and its game save goes under the
    // chapter control.
    PlacementState state;
    std::snprintf(state.m_name, sizeof state.m_name, "61");
    m_root->AddChild(new TPlacementSave(1, &state, false));
    Frames(2);
    PlacementStateBlock* block = GetPlacementState(0);
    EXPECT_STREQ(block->m_name, "61");
    EXPECT_STREQ(block->m_gimmicks[5].m_name, "gimmick_05_with_a_long_name_bey");
    EXPECT_EQ(block->m_gimmicks[5].m_state, 2);
    bool gameSave = false;
    for (vor::Task* child = m_chapter->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        gameSave = gameSave || dynamic_cast<TGameSave*>(child) != nullptr;
    EXPECT_TRUE(gameSave);

    // Back from the block: names and states, whatever the records held.
    for (int32_t i = 0; i < TChapterCtrl::GIMMICK_COUNT; ++i) m_chapter->GetGimmick(i).SetState(0);
    // Fills the whole 32-byte field without a terminator. The restore has to stop at the field's
    // size, and the record then holds exactly 32 characters.
    std::memset(block->m_gimmicks[7].m_name, 'x', sizeof block->m_gimmicks[7].m_name);
    m_chapter->RestoreGimmicks();
    EXPECT_EQ(m_chapter->GetGimmick(5).m_state, 2);
    EXPECT_STREQ(m_chapter->GetGimmick(5).m_name, "gimmick_05_with_a_long_name_bey");
    EXPECT_EQ(std::string(m_chapter->GetGimmick(7).m_name), std::string(32, 'x')) << "an unended name is cut";
}

}  // namespace
