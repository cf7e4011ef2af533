// The ranking screen on the sample data and the offline client's staged
// boards: the page that holds the player, names drawn in the rows, page
// arrows, the difficulty triggers, and a board without the player.
#include <gtest/gtest.h>

#include <array>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "CGlyphText.h"
#include "RankingTasks.h"
#include "ScreenLayout.h"
#include "ScriptListeners.h"
#include "TAvsRun.h"
#include "TRankingMenu.h"
#include "TextSlotTable.h"
#include "client/ClientTesting.h"
#include "win32/Win32System.h"

namespace {

namespace pct = platform::client::testing;
using menutest::Near;

// Users of different boards differ by their base.
std::vector<pct::BoardEntry> RankingMenuBoard(int32_t count, int32_t ownRank, const char* prefix, uint64_t base) {
    std::vector<pct::BoardEntry> entries;
    for (int32_t rank = 1; rank <= count; ++rank) {
        const uint64_t user = rank == ownRank ? pct::LocalUserId() : base + uint64_t(rank);
        entries.push_back({user, 500000 - 100 * rank});
        pct::SetPersonaName(user, rank == ownRank ? "Me" : (prefix + std::to_string(rank)).c_str());
    }
    return entries;
}

class RankingScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("ranking");
        m_packages.push_back("mission_select");
        m_savedDifficulty = VariableHandle("$difficulty").Get();
    }
    void TearDown() override {
        while (GetRankingWorkerCount() != 0) std::this_thread::yield();
        MenuScreen::TearDown();
        VariableHandle("$difficulty").Set(m_savedDifficulty);
        VariableHandle("$ranking_state").Set(0);
        VariableHandle("$ranking_listtop_id").Set(0);
        VariableHandle("$ranking_board").Set(0);
    }
    void Open(int32_t difficulty) {
        VariableHandle("$difficulty").Set(difficulty);
        m_ranking = static_cast<TRankingMenu*>(m_root->AddChild(new TRankingMenu));
        ASSERT_TRUE(FramesUntil(
            [&] { return m_ranking->GetView()->GetUpdateStep() == RankingView::Step::BoardChoice; }));
        Frames(2);
    }
    // Picks a board in the script's list and waits for its page.
    void Choose(int32_t board) {
        for (int32_t i = 0; i < board; ++i) Press(vor::PAD_DOWN);
        Press(vor::PAD_CROSS);
        ASSERT_TRUE(PageShown());
    }
    bool PageShown() {
        return FramesUntil([&] {
            return m_ranking->GetView()->GetUpdateStep() == RankingView::Step::BoardView ||
                   m_ranking->GetView()->GetUpdateStep() == RankingView::Step::BoardChoice;
        }) && m_ranking->GetView()->GetUpdateStep() == RankingView::Step::BoardView;
    }
    const RankingView& View() const { return *m_ranking->GetView(); }
    TRankingMenu* m_ranking = nullptr;
    int32_t m_savedDifficulty = 1;
};

TEST_F(RankingScreen, APlayerRankedFiftySeventhOpensOnPageSixWithNames) {
    pct::SetLeaderboard("24", RankingMenuBoard(80, 57, "Runner", 0x7000));
    Open(2);
    Choose(3);  // mission 3
    EXPECT_EQ(View().GetPageTop(), 51);
    for (int32_t row = 0; row < 10; ++row) {
        EXPECT_EQ(std::string(View().GetRankText(row)), std::to_string(51 + row));
        EXPECT_EQ(std::string(View().GetScoreText(row)), std::to_string(500000 - 100 * (51 + row)));
    }
    EXPECT_STREQ(View().GetNameText(0), "Runner51");
    EXPECT_STREQ(View().GetNameText(6), "Me");
    EXPECT_STREQ(View().GetRankText(10), "57");
    EXPECT_STREQ(View().GetNameText(10), "Me");
    EXPECT_FALSE(View().UsesGlyphNames()) << "English user interface: names in the text slots";
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("name1")), "Runner51");

    // The page panel is drawn with both page arrows (page 6 of 8).
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, 300.0f, 100.0f), 0x20, 0x30, 0x40)) << std::hex << At(pixels, 300.0f, 100.0f);
    EXPECT_TRUE(Near(At(pixels, 50.0f, 290.0f), 0xC0, 0xC0, 0xC0)) << "previous page";
    EXPECT_TRUE(Near(At(pixels, 550.0f, 290.0f), 0xC0, 0xC0, 0xC0)) << "next page";

    // Right: the next page; the first-page button goes back to ranks 1 to 10.
    Press(vor::PAD_RIGHT);
    ASSERT_TRUE(PageShown());
    EXPECT_EQ(View().GetPageTop(), 61);
    EXPECT_STREQ(View().GetNameText(0), "Runner61");
    Press(vor::PAD_SQUARE);
    ASSERT_TRUE(PageShown());
    EXPECT_EQ(View().GetPageTop(), 1);
    EXPECT_STREQ(View().GetRankText(0), "1");
    // Page 1: left does nothing.
    Press(vor::PAD_LEFT);
    Frames(2);
    EXPECT_EQ(View().GetPageTop(), 1);
}

// The page panel's digits show their cells: the page (units first) and the
// page count, each digit's own colour in the sample strip.
TEST_F(RankingScreen, ThePageDigitsShowThePageAndTheCount) {
    pct::SetLeaderboard("24", RankingMenuBoard(80, 57, "Runner", 0x7000));
    Open(2);
    Choose(3);
    ASSERT_EQ(View().GetPageTop(), 51);
    const auto digit = [](int32_t d) { return std::array<int32_t, 3>{30 + 22 * d, 0xE0, 240 - 22 * d}; };
    const auto shows = [&](const std::vector<uint32_t>& pixels, float x, int32_t d) {
        const std::array<int32_t, 3> c = digit(d);
        return Near(At(pixels, x, 290.0f), c[0], c[1], c[2]);
    };
    std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(shows(pixels, 200.0f, 6)) << std::hex << At(pixels, 200.0f, 290.0f) << " page 6";
    EXPECT_TRUE(shows(pixels, 168.0f, 0)) << "its tens";
    EXPECT_TRUE(shows(pixels, 400.0f, 8)) << std::hex << At(pixels, 400.0f, 290.0f) << " of 8";
    Press(vor::PAD_RIGHT);
    ASSERT_TRUE(PageShown());
    Frames(2);
    pixels = Screenshot();
    EXPECT_TRUE(shows(pixels, 200.0f, 7)) << std::hex << At(pixels, 200.0f, 290.0f) << " page 7";
    EXPECT_TRUE(shows(pixels, 400.0f, 8));
}

TEST_F(RankingScreen, TheTriggersSwitchTheDifficultyWithinItsRange) {
    pct::SetLeaderboard("45", RankingMenuBoard(30, 12, "Hard", 0x8000));
    pct::SetLeaderboard("24", RankingMenuBoard(30, 3, "Mid", 0x9000));
    Open(2);
    Choose(3);
    EXPECT_STREQ(View().GetNameText(0), "Mid1");
    Press(vor::PAD_R2);
    ASSERT_TRUE(PageShown());
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 3);
    EXPECT_EQ(View().GetPageTop(), 11) << "the own entry first: rank 12";
    EXPECT_STREQ(View().GetNameText(0), "Hard11");
    // At the top difficulty the right trigger does nothing; 30 entries end on page 3.
    Press(vor::PAD_R2);
    Frames(2);
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 3);
    Press(vor::PAD_RIGHT);
    ASSERT_TRUE(PageShown());
    EXPECT_EQ(View().GetPageTop(), 21);
    Press(vor::PAD_RIGHT);
    Frames(2);
    EXPECT_EQ(View().GetPageTop(), 21) << "no fourth page";
}

// The script owns the difficulty, the board and the list's top: values at
// either end of int32 show the nearest difficulty's name, light no board and
// fetch nothing, and the screen goes back to its boards.
TEST_F(RankingScreen, ScriptValuesAtInt32sEndsReachNoBoard) {
    pct::SetLeaderboard("24", RankingMenuBoard(30, 3, "Mid", 0x9000));
    const struct {
        int32_t m_value;
        int16_t m_difficultyRow;  // the source row of the difficulty's name
    } cases[] = {{INT32_MAX, 3 * 56}, {INT32_MIN, 56}};
    Open(2);
    const CgParams* shown = FindLayoutPart(TAvsRun::GetAvsImage(menutest::Find<TAvsRun>(m_ranking->GetFirstChild())),
                                           "difficulty");
    ASSERT_NE(shown, nullptr);
    for (const auto& c : cases) {
        const int32_t value = c.m_value;
        SCOPED_TRACE(value);
        VariableHandle("$ranking_listtop_id").Set(value);
        Click(1);
        VariableHandle("$difficulty").Set(value);
        VariableHandle("$ranking_board").Set(value);
        VariableHandle("$ranking_state").Set(1);
        Frame(0);
        EXPECT_EQ(shown->m_sourceY, c.m_difficultyRow);
        ASSERT_TRUE(FramesUntil([&] { return View().GetUpdateStep() == RankingView::Step::BoardChoice; }));
        EXPECT_EQ(VariableHandle("$ranking_state").Get(), 0);
    }
}

// The layout's end while a download is pending is the screen's end, not the
// download's result: the screen leaves and reads no rows.
TEST_F(RankingScreen, ALayoutThatEndsDuringADownloadEndsTheScreen) {
    pct::SetLeaderboard("24", RankingMenuBoard(30, 3, "Mid", 0x9000));
    pct::SetNoCallResultAnswer(true);
    struct Answers {
        ~Answers() { pct::SetNoCallResultAnswer(false); }
    } answers;
    Open(2);
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_DOWN);
    Frame(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return menutest::Find<TRankingDownload>(m_ranking->GetFirstChild()) != nullptr; }))
        << "the download waits";
    m_root->m_events.clear();
    menutest::EndLayout(m_ranking);
    Frame(0);
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
    EXPECT_EQ(menutest::Find<TRankingMenu>(m_root->GetFirstChild()), nullptr);
}

// Under a user-interface language other than English and Japanese the names
// may need glyphs the bitmap font lacks: once the page shows they leave the
// text slots and are drawn by the glyph-text renderer over the screen.
TEST_F(RankingScreen, OtherLanguagesDrawTheNamesAsGlyphText) {
    namespace w32 = platform::win32;
    const w32::LANGID language = w32::GetUserDefaultUILanguage();
    w32::testing::SetUserInterfaceLanguage(1049);
    pct::SetLeaderboard("24", RankingMenuBoard(30, 3, "Mid", 0x9000));
    Open(2);
    EXPECT_TRUE(View().UsesGlyphNames());
    Choose(3);
    Frames(40);
    for (int32_t row = 0; row < 10; ++row) {
        EXPECT_STREQ(View().GetNameText(row), "") << row;
        EXPECT_EQ(std::string(View().GetRankText(row)), std::to_string(1 + row)) << "ranks stay in the slots";
    }
    EXPECT_STREQ(View().GetNameText(10), "") << "the own name is drawn once, as glyph text";
    EXPECT_STREQ(View().GetRankText(10), "3");
    // The frame's glyph-text step draws the names.
    const std::vector<uint32_t> without = Screenshot();
    m_renderer.setCamera(&m_camera);
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), Zodiv::PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(Zodiv::PRendering::PCLEAR_COLOUR | Zodiv::PRendering::PCLEAR_DEPTH), Zodiv::PE_NOERR);
    vor::Task::DrawTree(m_root, &m_renderer);
    m_renderer.insertCallback(vor::zodiv::RenderGlyphTexts, nullptr);
    ASSERT_EQ(m_renderer.endScene(), Zodiv::PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), Zodiv::PE_NOERR);
    m_renderer.waitForRenderThread();
    std::vector<uint8_t> with;
    {
        Zodiv::PRenderContextLock lock;
        with = renderingtest::ReadBackBuffer(Zodiv::PRendering::PRenderInterface::GetInstance());
    }
    ASSERT_FALSE(with.empty());
    size_t changed = 0;
    const size_t pitch = with.size() / HEIGHT;
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x)
            changed += std::memcmp(&with[pitch * y + x * 4], &without[size_t(y) * WIDTH + x], 4) != 0;
    EXPECT_GT(changed, 50u) << "the names' glyphs";
    w32::testing::SetUserInterfaceLanguage(language);
}

TEST_F(RankingScreen, WithoutAnOwnEntryTheFirstPageShowsAndTheOwnRowReadsDashes) {
    pct::SetLeaderboard("00", RankingMenuBoard(15, 0, "Other", 0xA000));
    Open(1);
    Choose(0);  // the story
    EXPECT_EQ(View().GetPageTop(), 1);
    EXPECT_STREQ(View().GetRankText(10), "-");
    EXPECT_STREQ(View().GetScoreText(10), "-");
    EXPECT_STREQ(View().GetNameText(0), "Other1");
    // A board the platform does not know returns to the list.
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return View().GetUpdateStep() == RankingView::Step::BoardChoice; }));
    EXPECT_EQ(VariableHandle("$ranking_state").Get(), 0);
}

}  // namespace
