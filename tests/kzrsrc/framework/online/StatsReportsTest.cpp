// The statistics-report pacer: one pending entry a second while enabled, in
// turn from the entry after the last one sent, each sent to the platform
// client as a statistic and cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientTableWriter.h"
#include "PlatformClient.h"
#include "StatsReports.h"
#include "TestSupport.h"
#include "client/ClientTesting.h"

namespace {

namespace pct = platform::client::testing;

class StatsReports : public ::testing::Test {
protected:
    void SetUp() override {
        pct::Reset();
        ResetStatsReports();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        platform::client::ClientTable table;
        table.appId = 1;
        table.statistics = {"A", "B", "C", "D"};
        ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
        ASSERT_TRUE(PlatformClientInit());
    }
    void TearDown() override {
        PlatformClientShutdown();
        ResetStatsReports();
        pct::Reset();
        std::filesystem::current_path(m_previous);
    }

    // The statistics sent so far, as "name value".
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string& call : pct::CallLog()) {
            if (call.rfind("SetStat ", 0) == 0) sent.push_back(call.substr(8));
        }
        return sent;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
};

TEST_F(StatsReports, OneEntryASecondInTurnWhileEnabled) {
    ASSERT_TRUE(QueueStatsReport("A", 1));
    ASSERT_TRUE(QueueStatsReport("B", 2));
    PaceStatsReports(5.0f);  // disabled: nothing counts
    EXPECT_TRUE(Sent().empty());

    SetStatsReportsEnabled(true);
    PaceStatsReports(0.5f);
    EXPECT_TRUE(Sent().empty());
    PaceStatsReports(0.5f);  // a second of raw frame time
    EXPECT_EQ(Sent(), std::vector<std::string>{"A 1"});
    EXPECT_EQ(GetStatsReport(0)->m_name[0], 0);  // cleared
    EXPECT_EQ(pct::GetUserStat("A"), 1);
    EXPECT_EQ(pct::GetStoreCount(), 1);

    // Entry 0 comes free again; the turn goes on after entry 0: B first.
    ASSERT_TRUE(QueueStatsReport("C", 3));
    EXPECT_STREQ(GetStatsReport(0)->m_name, "C");
    PaceStatsReports(2.5f);  // one entry however long the frame
    PaceStatsReports(0.5f);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"A 1", "B 2"}));
    PaceStatsReports(0.5f);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"A 1", "B 2", "C 3"}));
    PaceStatsReports(1.0f);  // nothing pending: the second passes quietly
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(StatsReports, AStatisticQueuedAgainTakesTheNewValue) {
    ASSERT_TRUE(QueueStatsReport("D", 1));
    ASSERT_TRUE(QueueStatsReport("D", 9));
    EXPECT_EQ(GetStatsReport(1)->m_name[0], 0);
    EXPECT_FALSE(QueueStatsReport("", 1));
    EXPECT_FALSE(QueueStatsReport(nullptr, 1));
    EXPECT_FALSE(QueueStatsReport(std::string(STATS_REPORT_NAME_SIZE, 'x').c_str(), 1));
    for (int32_t n = 1; n < STATS_REPORT_COUNT; ++n) ASSERT_TRUE(QueueStatsReport(("S" + std::to_string(n)).c_str(), n));
    EXPECT_FALSE(QueueStatsReport("ONE_TOO_MANY", 1));
    SetStatsReportsEnabled(true);
    PaceStatsReports(1.0f);
    EXPECT_EQ(Sent(), std::vector<std::string>{"D 9"});
    // A statistic the platform does not know is sent, refused and cleared.
    PaceStatsReports(1.0f);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"D 9", "S1 1"}));
    EXPECT_EQ(GetStatsReport(1)->m_name[0], 0);
    EXPECT_EQ(pct::GetStoreCount(), 1);
}

TEST_F(StatsReports, WithoutAClientEntriesAreStillTakenInTurn) {
    PlatformClientShutdown();
    ASSERT_TRUE(QueueStatsReport("A", 1));
    SetStatsReportsEnabled(true);
    PaceStatsReports(1.0f);
    EXPECT_EQ(GetStatsReport(0)->m_name[0], 0);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
