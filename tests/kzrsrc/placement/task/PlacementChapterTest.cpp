// Placements of one chapter in a row: what a placement finished is carried
// to the next placement of the same chapter through the chapter control (its
// zones that depend on it are done from the start) and dropped at a new
// chapter.
#include "ChapterCtrl.h"
#include "PlacementFixture.h"

namespace {

using placementtest::PlacementStage;

// Chapter 6's "61" and "62", chapter 7's "71". "62" has the demo zone of
// "61" (id 11) and an enemy zone of group 10, defeated in "61".
constexpr const char* kPlacement61 =
    "event type=700 pos=0,0,0\n"
    "event type=906 pos=0,0,1000 size=200,200,200 id=11 p1=21 cond=1,0\n";
constexpr const char* kPlacement62 =
    "event type=700 pos=0,0,0\n"
    "event type=906 pos=0,0,1000 size=200,200,200 id=11 p1=21 cond=1,0\n"
    "event type=1300 pos=0,0,3000 size=200,200,200 id=12 p1=10 cond=2,0\n"
    "event type=1900 pos=500,0,0 size=200,200,200 id=13 p1=9 cond=1,0\n"
    "group type=3 cast=10 pos=0,0,3000 end=0,0 members=3:1\n";
constexpr const char* kPlacement71 =
    "event type=700 pos=0,0,0\n"
    "event type=906 pos=0,0,1000 size=200,200,200 id=11 p1=21 cond=1,0\n";

class PlacementChapter : public PlacementStage {
protected:
    std::vector<PlacementRow> Placements() const override {
        return {{"61", "CH6", kPlacement61}, {"62", "CH6", kPlacement62}, {"71", "CH7", kPlacement71}};
    }
    void SetUp() override {
        PlacementStage::SetUp();
        VariableHandle("$warp_id").Set(3);
        m_chapter = static_cast<TChapterCtrl*>(m_root->AddChild(TChapterCtrl::Create()));
        EXPECT_EQ(TChapterCtrl::GetInstance(), m_chapter);
        EXPECT_EQ(Var("$warp_id"), 0) << "a chapter starts without a warp";
    }
    // Runs the placement through its end with these done entries.
    void Finish(TPlacementCtrl* placement, std::initializer_list<DoneInfo> done) {
        for (const DoneInfo& entry : done) placement->GetPlacementState().m_done.push_back(entry);
        VariableHandle("$placement_end").Set(2);
        Frame();
        ASSERT_EQ(m_root->m_events.size(), 1u);
        m_root->m_events.clear();
        placement->SetState(vor::TASK_FINISHED);
        Frame();
    }
    static DoneInfo Entry(int32_t kind, int32_t param, int32_t id = 0) {
        DoneInfo entry{};
        entry.m_kind = kind;
        entry.m_param = param;
        entry.m_request[0] = id;
        return entry;
    }

    TChapterCtrl* m_chapter = nullptr;
};

TEST_F(PlacementChapter, APlacementOfTheSameChapterStartsWithWhatTheLastFinished) {
    TPlacementCtrl* first = Run("61");
    EXPECT_STREQ(m_chapter->GetChapterTag(), "CH6");
    Finish(first, {Entry(DONE_ENEMY_DEAD, 10), Entry(DONE_DEMO, 21, 11), Entry(DONE_LOAD, 1), Entry(DONE_TALK_WINDOW, 9, 13)});
    ASSERT_EQ(m_chapter->GetEndList().size(), 3u) << "every entry but the load";

    TPlacementCtrl* second = Run("62");
    const PlacementState& state = second->GetPlacementState();
    EXPECT_TRUE(state.IsDone(DONE_ENEMY_DEAD, 10));
    EXPECT_TRUE(state.IsDone(DONE_DEMO, 21));
    EXPECT_FALSE(state.IsDone(DONE_LOAD, 1));
    // The zones that depend on them are done from the start: the demo zone
    // by its id, the enemy zone by its group, the talk window by its id.
    ASSERT_EQ(state.m_eventStates.size(), 4u);
    EXPECT_EQ(state.m_eventStates[1], PlacementState::EVENT_DONE);
    EXPECT_EQ(state.m_eventStates[2], PlacementState::EVENT_DONE);
    EXPECT_EQ(state.m_eventStates[3], PlacementState::EVENT_DONE);
    EXPECT_EQ(state.m_eventStates[0], PlacementState::EVENT_IDLE) << "no id, nothing to match";
    Stand(0.0f, 0.0f, 1000.0f);
    Frames(3);
    EXPECT_EQ(second->GetPendingKind(), -1) << "the demo is not played again";
    Finish(second, {});

    TPlacementCtrl* third = Run("71");
    EXPECT_STREQ(m_chapter->GetChapterTag(), "CH7");
    EXPECT_TRUE(third->GetPlacementState().m_done.empty()) << "a new chapter carries nothing over";
    EXPECT_TRUE(m_chapter->GetEndList().empty());
    Stand(0.0f, 0.0f, 1000.0f);
    Frames(2);
    EXPECT_EQ(third->GetPendingKind(), TPlacementCtrl::TRIGGER_DEMO_END);
}

}  // namespace
