// The placement's checkpoint tasks: a save writes the state with the
// player's position into the block of the current play and marks it
// resumable or not; a load puts it back; neither touches a block in mission
// play.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "CustomData.h"
#include "GameControl.h"
#include "NameHash.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TPlacementSave.h"
#include "TaskTestSupport.h"

namespace {

// These tests work on process-wide data, the state blocks and the script variables, so SetUp
// copies both aside and TearDown writes them back. The tasks under test are children of an event
// recorder, which runs them frame by frame and keeps the codes they post.
class PlacementCheckpoint : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) std::memcpy(&m_saved[i], GetPlacementState(i), sizeof(PlacementStateBlock));
        // The table ends at the entry without a name. Values are kept by position only, so
        // TearDown has to walk the table in the same order.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        Play(3, 0);
        m_root = new testsupport::EventRecorder;
        m_root->RunRoot(1.0f / 60.0f);
    }
    void TearDown() override {
        // The tasks go before the restore, so anything they still write on their way out is
        // overwritten by the kept copies.
        delete m_root;
        for (int i = 0; i < 2; ++i) std::memcpy(GetPlacementState(i), &m_saved[i], sizeof(PlacementStateBlock));
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        // The party is set up again last, once the party variables hold their old values.
        CGameControl::InitParty();
    }
    // A chapter with mission 0 is chapter play, chapter 0 with a mission is mission play; the
    // mission test below relies on that difference.
    static void Play(int32_t chapter, int32_t mission) {
        VariableHandle("$chapter").Set(chapter);
        VariableHandle("$mission").Set(mission);
        VariableHandle("$is_chapter_select_start").Set(0);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    // The controlled heroine as an actor of her name, standing at x, y, z.
    TActor* Player(float x, float y, float z, float yaw) {
        VariableHandle party("$player1");
        // Advance steps through the four party variables in a row: 0 for the first and -1 for the
        // other three leaves character 0 as the only member.
        for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i == 0 ? 0 : -1);
        CGameControl::InitParty();
        auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        const CHash asset("checkpoint_asset");
        manager->EntryAsset(asset, 3);
        // The actor has to carry the character's own name, because the control finds the player's
        // actor by it; the check below confirms that it does.
        TActor* actor = manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
        actor->SetPosition(x, y, z);
        actor->SetRotation(0.0f, yaw, 0.0f);
        EXPECT_EQ(CGameControl::GetPlayerActor(), actor);
        return actor;
    }

    PlacementStateBlock m_saved[2];
    std::vector<int32_t> m_variables;
    testsupport::EventRecorder* m_root = nullptr;
};

TEST_F(PlacementCheckpoint, ASaveWritesTheStateWithThePlayerWhereSheStandsAndWaits) {
    Player(120.0f, 4.0f, -30.0f, 1.5f);
    PlacementState state;
    std::snprintf(state.m_name, sizeof state.m_name, "12");
    state.m_running = 1;
    state.AddDone(DONE_ENEMY_DEAD, 10);
    VariableHandle("$difficulty").Set(1);
    // A value other than 0, so that the 0 read below can only come from the save.
    GetPlacementState(0)->m_zeroWord = 5;
    // No frame has run when the next two checks read the block, so the mark and the cleared word
    // come from creating and adding the task.
    auto* save = m_root->AddChild(new TPlacementSave(77, &state, false));
    EXPECT_EQ(GetPlacementState(0)->m_resumable, 1) << "marked at once";
    EXPECT_EQ(GetPlacementState(0)->m_zeroWord, 0);
    Frames(3);
    const PlacementStateBlock* block = GetPlacementState(0);
    EXPECT_STREQ(block->m_name, "12");
    EXPECT_EQ(block->m_doneCount, 1);
    // The first saved variable is $difficulty, set to 1 above.
    EXPECT_EQ(block->m_variables[0], 1);
    EXPECT_EQ(block->m_partyCharaIds[0], 0);
    float player[4];
    // The player is saved as floats: x, y and z at 0 to 2, then the yaw at 3.
    std::memcpy(player, block->m_player, sizeof player);
    EXPECT_FLOAT_EQ(player[0], 120.0f);
    EXPECT_FLOAT_EQ(player[2], -30.0f);
    EXPECT_FLOAT_EQ(player[3], 1.5f);
    EXPECT_TRUE(m_root->m_events.empty()) << "it waits";
    // The save has written its block but holds back its code, 77, until event 1 arrives.
    save->PostEvent(1);
    Frames(2);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{77});
}

TEST_F(PlacementCheckpoint, ACheckpointThatCannotBeResumedSaysSo) {
    PlacementState state;
    // The last argument says that the checkpoint cannot be resumed. The second save goes to the
    // same block and turns the mark round again.
    m_root->AddChild(new TPlacementSave(9, &state, true));
    Frames(1);
    EXPECT_FALSE(IsPlacementStateResumable(0));
    m_root->AddChild(new TPlacementSave(9, &state, false));
    Frames(1);
    EXPECT_TRUE(IsPlacementStateResumable(0));
}

TEST_F(PlacementCheckpoint, ALoadRestoresTheSavedStateAndReports) {
    PlacementState state;
    std::snprintf(state.m_name, sizeof state.m_name, "13");
    state.m_running = 1;
    state.m_killCount = 40;
    // Three event states of different values, so that a wrong count or order shows after the load.
    state.m_eventStates = {3, 3, 1};
    VariableHandle("$difficulty").Set(3);
    m_root->AddChild(new TPlacementSave(1, &state, false));
    Frames(1);

    PlacementState back;
    // The load takes its copy of the block while it is constructed, before it joins the task tree.
    auto* load = new TPlacementLoad(2, &back);
    std::memset(GetPlacementState(0)->m_name, 0, 4);  // later changes of the block are not seen
    m_root->AddChild(load);
    Frames(2);
    EXPECT_STREQ(back.m_name, "13");
    // Not all comes back as it was: the state was saved running and returns stopped, and the
    // $difficulty of 3 comes back as 4 in m_difficulty.
    EXPECT_EQ(back.m_running, 0);
    EXPECT_EQ(back.m_killCount, 40);
    EXPECT_EQ(back.m_difficulty, 4);
    EXPECT_EQ(back.m_eventStates, state.m_eventStates);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{2});
}

TEST_F(PlacementCheckpoint, MissionPlayHasNoBlockToSaveOrLoad) {
    Play(0, 4);
    // With each byte 0x11, an untouched 32-bit field reads 0x11111111, while a save would have
    // left the kill count of 3 there.
    std::memset(GetPlacementState(0), 0x11, sizeof(PlacementStateBlock));
    PlacementState state;
    state.m_killCount = 3;
    m_root->AddChild(new TPlacementSave(5, &state, false));
    // No event 1 is posted here, unlike in chapter play: with nothing saved, the task does not
    // wait.
    Frames(2);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{5}) << "posted on its first update";
    EXPECT_EQ(GetPlacementState(0)->m_killCount, 0x11111111);
    m_root->AddChild(new TPlacementLoad(6, &state));
    Frames(2);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{5, 6}));
    // Had the load read the block, the count would now be 0x11111111.
    EXPECT_EQ(state.m_killCount, 3);
}

}  // namespace
