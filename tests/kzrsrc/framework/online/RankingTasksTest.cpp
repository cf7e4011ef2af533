// Uploads and downloads against the offline client's staged leaderboards:
// board names, pages and the player's own row, persona names, failures,
// time-outs on the virtual clock and the cancel button.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ClientTableWriter.h"
#include "Leaderboards.h"
#include "Pad.h"
#include "PlatformClient.h"
#include "RankingTasks.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "client/Client.h"
#include "client/ClientTesting.h"
#include "win32/Win32Time.h"

namespace {

namespace pct = platform::client::testing;
namespace w32t = platform::win32::testing;

// A board of count entries, scores 100000 down in steps of 10; the user of
// this machine takes rank ownRank (0: absent). Every user has a name.
std::vector<pct::BoardEntry> RankingBoard(int32_t count, int32_t ownRank) {
    std::vector<pct::BoardEntry> entries;
    for (int32_t rank = 1; rank <= count; ++rank) {
        const uint64_t user = rank == ownRank ? pct::LocalUserId() : 0x9000 + uint64_t(rank);
        entries.push_back({user, 100000 - 10 * rank});
        pct::SetPersonaName(user, rank == ownRank ? "me" : ("player" + std::to_string(rank)).c_str());
    }
    return entries;
}

class RankingTasks : public ::testing::Test {
protected:
    void SetUp() override {
        pct::Reset();
        ResetRankingTables();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        platform::client::ClientTable table;
        table.appId = 0x4B5135;
        ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
        ASSERT_TRUE(PlatformClientInit());
        w32t::UseVirtualClock(true);
        // Only the workers' sleeps move time.
        w32t::SetVirtualClockStep(0);
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);
        m_savedDifficulty = m_difficulty.Get();
    }
    void TearDown() override {
        // Every worker ends within its waits; none may outlive the test.
        while (GetRankingWorkerCount() != 0) std::this_thread::yield();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        m_difficulty.Set(m_savedDifficulty);
        w32t::UseVirtualClock(false);
        PlatformClientShutdown();
        pct::Reset();
        ResetRankingTables();
        std::filesystem::current_path(m_previous);
    }
    // Runs the task under a recorder until it posts; its one code.
    int32_t run(vor::Task* task) {
        testsupport::EventRecorder root;
        root.AddChild(task);
        const int32_t frames = testsupport::RunFramesUntil(&root, [&] { return !root.m_events.empty(); });
        EXPECT_GE(frames, 0);
        EXPECT_EQ(root.m_events.size(), 1u);
        // Let the finished task go.
        root.RunRoot(1.0f / 60.0f);
        return root.m_events.empty() ? 0 : root.m_events[0];
    }
    bool logged(const std::string& entry) const {
        const std::vector<std::string> log = pct::CallLog();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    vor::PadState m_pad{};
    VariableHandle m_difficulty{"$difficulty"};
    int32_t m_savedDifficulty = 1;
};

TEST_F(RankingTasks, BoardsAreFoundByTheirIndexInTwoDigits) {
    struct Case {
        int32_t board, difficulty;
        const char* name;
    };
    for (const Case& c : {Case{0, 1, "00"}, Case{3, 2, "24"}, Case{0, 3, "42"}, Case{20, 3, "62"}}) {
        pct::SetLeaderboard(c.name, RankingBoard(3, 2));
        EXPECT_EQ(run(new TRankingDownload(c.board, c.difficulty, 0)), 1) << c.name;
        EXPECT_TRUE(logged(std::string("FindLeaderboard ") + c.name)) << c.name;
        EXPECT_EQ(GetRankingBoardTotal(GetRankingBoardIndex(c.difficulty, c.board)), 3) << c.name;
    }
}

TEST_F(RankingTasks, APageFromRankElevenFillsTenRowsWithNames) {
    pct::SetLeaderboard("24", RankingBoard(25, 0));
    EXPECT_EQ(run(new TRankingDownload(3, 2, 11)), 10);
    for (int32_t i = 0; i < 10; ++i) {
        RankingEntry entry{};
        ASSERT_TRUE(GetRankingRow(i, &entry)) << i;
        EXPECT_EQ(entry.m_rank, 11 + i);
        EXPECT_EQ(entry.m_score, 100000 - 10 * (11 + i));
        EXPECT_EQ(std::string(entry.m_name), "player" + std::to_string(11 + i));
        EXPECT_EQ(entry.m_valid, 1);
        EXPECT_EQ(entry.m_shown, 1);
    }
    RankingEntry past{};
    EXPECT_FALSE(GetRankingRow(10, &past));
    EXPECT_EQ(GetRankingEntryCount(), 25);
    EXPECT_EQ(GetRankingPageHistoryCount(), 10);

    // The last page is short: ranks 21 to 25.
    EXPECT_EQ(run(new TRankingDownload(3, 2, 21)), 5);
    RankingEntry fifth{};
    EXPECT_TRUE(GetRankingRow(4, &fifth));
    EXPECT_EQ(fifth.m_rank, 25);
    EXPECT_FALSE(GetRankingRow(5, &fifth));
    // Beyond the last rank nothing is filled.
    EXPECT_EQ(run(new TRankingDownload(3, 2, 31)), -1);
}

TEST_F(RankingTasks, TheOwnRowIsThePlayersEntry) {
    pct::SetLeaderboard("00", RankingBoard(80, 57));
    EXPECT_EQ(run(new TRankingDownload(0, 1, 0)), 1);
    RankingEntry own{};
    ASSERT_TRUE(GetMyRankingRow(&own));
    EXPECT_EQ(own.m_rank, 57);
    EXPECT_EQ(own.m_score, 100000 - 570);
    EXPECT_STREQ(own.m_name, "me");
    EXPECT_EQ(GetRankingOwnHistoryCount(), 1);

    // Without an entry of the player: -1, and the own row reads empty.
    pct::SetLeaderboard("00", RankingBoard(80, 0));
    EXPECT_EQ(run(new TRankingDownload(0, 1, 0)), -1);
    RankingEntry none{};
    none.m_rank = 9;
    none.m_name[0] = 'x';
    EXPECT_FALSE(GetMyRankingRow(&none));
    EXPECT_EQ(none.m_rank, 0);
    EXPECT_STREQ(none.m_name, "");
}

TEST_F(RankingTasks, AnUnknownBoardTimesOutAfterAboutFiveSeconds) {
    const uint32_t before = platform::win32::timeGetTime();
    EXPECT_EQ(run(new TRankingDownload(5, 1, 1)), -1);
    const uint32_t waited = platform::win32::timeGetTime() - before;
    EXPECT_GE(waited, 4700u);
    EXPECT_LE(waited, 5100u);
    EXPECT_EQ(GetRankingBoardTotal(5), -1);
}

TEST_F(RankingTasks, HoldingTheCancelButtonCutsTheWait) {
    m_pad.m_held = TRankingDownload::CANCEL_BUTTON;
    const uint32_t before = platform::win32::timeGetTime();
    EXPECT_EQ(run(new TRankingDownload(5, 1, 1)), -1);
    EXPECT_LT(platform::win32::timeGetTime() - before, 100u);
}

TEST_F(RankingTasks, LateAnswersStillArriveAndFailuresReportMinusOne) {
    pct::SetLeaderboard("01", RankingBoard(12, 3));
    pct::SetAnswerDelay(20);
    EXPECT_EQ(run(new TRankingDownload(1, 1, 1)), 10);
    pct::SetAnswerDelay(0);

    pct::FailNextCallResult("DownloadLeaderboardEntries");
    EXPECT_EQ(run(new TRankingDownload(1, 1, 1)), -1);
    pct::FailNextCallResult("FindLeaderboard");
    EXPECT_EQ(run(new TRankingDownload(1, 1, 1)), -1);
    // An empty board has nothing to download.
    pct::SetLeaderboard("02", {});
    EXPECT_EQ(run(new TRankingDownload(2, 1, 1)), -1);
    EXPECT_EQ(pct::RegisteredCallbackCount(), 0);
    EXPECT_EQ(pct::PendingCallResultCount(), 0);
}

// A download whose task went with its screen may answer after the next
// download began: that answer is not the next one's, and its rows are not
// shown as the next one's.
TEST_F(RankingTasks, AnOldDownloadsLateAnswerIsNotTheNewOnes) {
    pct::SetLeaderboard("01", RankingBoard(12, 3));
    // Each answer of the old download comes hundreds of pumps later.
    pct::SetAnswerDelay(200);
    {
        testsupport::EventRecorder closed;
        closed.AddChild(new TRankingDownload(1, 1, 1));
    }
    // An unknown board: the new download times out after the old one's answer.
    EXPECT_EQ(run(new TRankingDownload(5, 1, 1)), -1);
    while (GetRankingWorkerCount() != 0) std::this_thread::yield();
    EXPECT_EQ(GetRankingDownloadResult(), -1);
    RankingEntry entry{};
    EXPECT_FALSE(GetRankingRow(0, &entry));
    pct::SetAnswerDelay(0);
}

TEST_F(RankingTasks, AnUploadOutsideTheDifficultiesPostsZeroAtOnce) {
    m_difficulty.Set(0);
    testsupport::EventRecorder root;
    root.AddChild(new TRankingUpload(0));
    root.RunRoot(1.0f / 60.0f);
    ASSERT_EQ(root.m_events.size(), 1u);
    EXPECT_EQ(root.m_events[0], 0);
    EXPECT_EQ(GetRankingWorkerCount(), 0);
    EXPECT_FALSE(logged("FindLeaderboard 00"));
}

TEST_F(RankingTasks, UploadsKeepTheBestScoreOfTheMission) {
    MissionRecord* record = GetMissionRecord(2, 2);
    const MissionRecord saved = *record;
    m_difficulty.Set(2);
    pct::SetLeaderboard("24", RankingBoard(3, 0));

    record->m_score = 99975;  // between ranks 2 and 3
    EXPECT_EQ(run(new TRankingUpload(3)), 0);
    EXPECT_TRUE(logged("UploadLeaderboardScore 1 1 99975"));
    std::vector<pct::BoardEntry> board = pct::GetLeaderboard("24");
    ASSERT_EQ(board.size(), 4u);
    EXPECT_EQ(board[2].user, pct::LocalUserId());

    record->m_score = 5;  // worse: the board keeps the best
    EXPECT_EQ(run(new TRankingUpload(3)), 0);
    board = pct::GetLeaderboard("24");
    EXPECT_EQ(board[2].score, 99975);

    pct::FailNextCallResult("UploadLeaderboardScore");
    EXPECT_EQ(run(new TRankingUpload(3)), 1);
    // A board the platform does not know: the find times out.
    EXPECT_EQ(run(new TRankingUpload(4)), 1);
    *record = saved;
}

// The story board ranks one number: the run's score total. The run's time
// total, kept beside it, is not uploaded.
TEST_F(RankingTasks, TheStoryBoardTakesTheRunsScoreTotalAlone) {
    RecordData* records = GetRecordData();
    const RecordData saved = *records;
    m_difficulty.Set(2);
    pct::SetLeaderboard("21", RankingBoard(3, 0));
    std::fill(std::begin(records->m_runScore), std::end(records->m_runScore), 0);
    std::fill(std::begin(records->m_runTime), std::end(records->m_runTime), 0);
    records->m_runScore[0] = 1000;
    records->m_runScore[5] = 2500;
    records->m_runTime[0] = 7000;
    records->m_runTime[5] = 9000;
    ASSERT_EQ(GetRunScoreTotal(), 3500);
    ASSERT_EQ(GetRunTimeTotal(), 16000);
    EXPECT_EQ(run(new TRankingUpload(0)), 0);
    EXPECT_TRUE(logged("UploadLeaderboardScore 1 1 3500"));
    const std::vector<pct::BoardEntry> board = pct::GetLeaderboard("21");
    ASSERT_EQ(board.size(), 4u);
    EXPECT_EQ(board.back().user, pct::LocalUserId());
    EXPECT_EQ(board.back().score, 3500);
    *records = saved;
}

}  // namespace
