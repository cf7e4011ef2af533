// The quest screen on the sample data: cursor moves with their wraps and
// edges, shoulder paging that pulls the cursor into view, a half-full bar
// (drawn), the left stick's repeat timing, and the code it posts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "RecordData.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TQuestMode.h"
#include "TestSupport.h"

namespace {

using menutest::Near;

// Runs the quest screen under a root that records posted events, and judges it by its cursor, its
// column offset, the sounds playing and the drawn pixels. Quests are numbered down columns of
// five, so quest / 5 is the column and quest % 5 the row; three of the six columns are in view at
// a time. The system sounds are loaded before a case starts, and the events so far are cleared so
// that only the screen's own remain. A case opens the screen, which waits for its input state, and
// then drives it through the pad.
class QuestScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        m_root->m_events.clear();
    }
    void TearDown() override {
        StopBgm();
        MenuScreen::TearDown();
    }
    // The assertion leaves only this helper when it fails; the calling test goes on.
    void Open() {
        m_quests = static_cast<TQuestMode*>(m_root->AddChild(new TQuestMode));
        ASSERT_TRUE(FramesUntil([&] { return m_quests->GetState() == TQuestMode::STATE_INPUT; }));
    }
    // Starts the cursor at a quest by clicks-free moves: right then down.
    void MoveTo(int32_t quest) {
        // Counts from quest 0, so the cursor must stand there first: quest 17 takes three moves
        // right and two down.
        for (int32_t i = 0; i < quest / 5; ++i) Press(vor::PAD_RIGHT);
        for (int32_t i = 0; i < quest % 5; ++i) Press(vor::PAD_DOWN);
        ASSERT_EQ(m_quests->GetCursor(), quest);
    }
    // Looks through all sound slots, since the cue may sit in any of them. A negative id counts as
    // not playing.
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }

    TQuestMode* m_quests = nullptr;
};

TEST_F(QuestScreen, MovesWrapInTheirColumnAndStopAtTheGridsSides) {
    struct Case {
        int32_t start;
        uint32_t button;
        int32_t cursor;
        bool sound;
    };
    // Up and down wrap inside a column: 4 goes to 0 and 29 to 25, not on to the next column. Left
    // and right stop at the outer columns without a sound, as 27 does in the last one.
    const Case cases[] = {
        {0, vor::PAD_UP, 4, true},      {4, vor::PAD_DOWN, 0, true},    {7, vor::PAD_UP, 6, true},
        {0, vor::PAD_RIGHT, 5, true},   {0, vor::PAD_LEFT, 0, false},   {27, vor::PAD_RIGHT, 27, false},
        {27, vor::PAD_LEFT, 22, true},  {29, vor::PAD_DOWN, 25, true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Back to quest 0, then to the start.
        while (m_quests->GetCursor() >= 5) Press(vor::PAD_LEFT);
        while (m_quests->GetCursor() != 0) Press(vor::PAD_UP);
        MoveTo(c.start);
        // The moves to the start have played the cursor sound themselves, so it is silenced before
        // the press under test.
        CSound::StopAll();
        Press(c.button);
        EXPECT_EQ(m_quests->GetCursor(), c.cursor);
        EXPECT_EQ(Plays("008_sys_cursor"), c.sound);
        // The column must lie from the offset to the offset plus 2: quest 27 is in column 5, which
        // needs an offset of 3.
        EXPECT_GE(m_quests->GetCursor() / 5, m_quests->GetColumnOffset());
        EXPECT_LE(m_quests->GetCursor() / 5, m_quests->GetColumnOffset() + 2) << "the cursor stays in view";
    }
}

TEST_F(QuestScreen, TheShouldersPageAndPullTheCursorIntoView) {
    Open();
    MoveTo(2);
    CSound::StopAll();
    Press(vor::PAD_L1);
    EXPECT_EQ(m_quests->GetColumnOffset(), 0);
    EXPECT_FALSE(Plays("008_sys_cursor"));
    // Paging right leaves the cursor's column behind the left edge, so the cursor is drawn along:
    // from row 2 of column 0 it ends at 3 * 5 + 2 = 17.
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_R1);
    EXPECT_EQ(m_quests->GetColumnOffset(), 3);
    EXPECT_EQ(m_quests->GetCursor(), 17) << "column 3, the same row";
    // With six columns and three in view, 3 is the last offset, so a fourth press changes nothing.
    Press(vor::PAD_R1);
    EXPECT_EQ(m_quests->GetColumnOffset(), 3);
    // The windows scroll: column 3 comes to where column 0 was.
    Frames(40);
    CgParams* root = nullptr;
    m_quests->GetImage()->FindPart(int32_t(vor::CalcNameHash("quest_window_root")), &root);
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->m_x, -3.0f * 227.0f, 1.0f);
}

TEST_F(QuestScreen, AQuestHalfwayToItsSecondPrizeShowsAHalfBar) {
    const QuestPrizeRow* row = GetQuestPrizeRow(1);
    ASSERT_NE(row, nullptr);
    // The counter is a whole number; an odd distance between the thresholds would round the
    // halfway point down and miss the exact 1.5 below.
    ASSERT_EQ((row->m_levels[1].m_threshold - row->m_levels[0].m_threshold) % 2, 0) << "a counter halfway exists";
    GetQuestData()->m_counters[1] = (row->m_levels[0].m_threshold + row->m_levels[1].m_threshold) / 2;
    GetQuestData()->m_counters[2] = GetQuestPrizeRow(2)->m_levels[2].m_threshold * 4;
    Open();
    // The whole part counts the prizes reached and the fraction is the way to the next, which is
    // what the bar shows.
    EXPECT_FLOAT_EQ(GetQuestLevel(1), 1.5f);
    EXPECT_FLOAT_EQ(m_quests->GetRatio(1), 0.5f);
    EXPECT_FLOAT_EQ(m_quests->GetRatio(2), 1.0f) << "clamped";
    EXPECT_FLOAT_EQ(m_quests->GetRatio(0), 0.0f);
    // Quest 1's window sits at (-393, -94), its bar 18 lower and 252 long.
    const std::vector<uint32_t> pixels = Screenshot();
    // The bar is centred on -393 and so runs from -519 to -267, and half full it ends at -393. The
    // first two samples lie left of that point and the next two right of it.
    const float barY = -94.0f + 18.0f;
    for (float x : {-500.0f, -420.0f}) {
        EXPECT_TRUE(Near(At(pixels, x, barY), 0x60, 0xC0, 0x30)) << x << " " << std::hex << At(pixels, x, barY);
    }
    for (float x : {-360.0f, -290.0f}) {
        EXPECT_TRUE(Near(At(pixels, x, barY), 0x30, 0x30, 0x30)) << x << " past the fill " << std::hex << At(pixels, x, barY);
    }
    // Quest 2's bar is 90 lower. At x = -300 a half bar would already have ended, so the fill
    // colour here shows a full one.
    EXPECT_TRUE(Near(At(pixels, -300.0f, barY + 90.0f), 0x60, 0xC0, 0x30)) << "quest 2 full";
}

TEST_F(QuestScreen, AHeldStickStepsAtOnceThenAfterAPauseThenQuickly) {
    Open();
    std::vector<int32_t> steps;
    int32_t last = m_quests->GetCursor();
    // The stick stays pushed over all the frames, while Frame(0) presses no button.
    m_pad.m_leftStickX = 1.0f;
    for (int32_t frame = 0; frame < 40; ++frame) {
        Frame(0);
        if (m_quests->GetCursor() != last) {
            last = m_quests->GetCursor();
            steps.push_back(frame);
        }
    }
    m_pad.m_leftStickX = 0.0f;
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], 0);
    // At 60 frames a second the pause of 0.35 s is 21 frames and the repeat of 0.05 s is 3, so the
    // steps fall near frames 0, 21 and 24.
    EXPECT_NEAR(steps[1] - steps[0], 21, 1) << "0.35 s";
    EXPECT_EQ(steps[2] - steps[1], 3) << "0.05 s";
}

// A layout that ends while the screen is open takes its parts along: the
// screen leaves as a cancel does, touching none of them; one that ends before
// the screen found its parts ends it too, named.
TEST_F(QuestScreen, ALayoutThatEndsEarlyEndsTheScreen) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "in its set-up" : "while open");
        // Events left from the pass before would end the wait below at once.
        m_root->m_events.clear();
        // Captured anew in each pass, so the message from the first cannot count for the second.
        testsupport::CapturedOutput output;
        if (atOnce) {
            m_quests = static_cast<TQuestMode*>(m_root->AddChild(new TQuestMode));
            // A single frame starts the screen but leaves it in its set-up, before it has its
            // parts.
            Frame(0);
            ASSERT_EQ(m_quests->GetState(), TQuestMode::STATE_SETUP);
        } else {
            Open();
        }
        menutest::EndLayout(m_quests);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{TQuestMode::EXIT_CODE});
        Frame(0);
        EXPECT_EQ(menutest::Find<TQuestMode>(m_root->GetFirstChild()), nullptr);
        const bool named =
            output.take().find("menu layout \"questmode\" ended before its parts were found") != std::string::npos;
        EXPECT_EQ(named, atOnce);
    }
}

TEST_F(QuestScreen, CancelSlidesOutAndPostsFourteen) {
    Open();
    Press(vor::PAD_CIRCLE);
    // The code is posted only after the slide, so the state is checked before waiting for the
    // event.
    EXPECT_EQ(m_quests->GetState(), TQuestMode::STATE_SLIDE_OUT);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{TQuestMode::EXIT_CODE});
}

}  // namespace
