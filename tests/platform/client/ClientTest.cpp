// The offline platform client: its table file read (and refused when
// corrupt), messages queued by the calls and delivered by the pump, and the
// answers, delays and failures that tests stage.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientTableWriter.h"
#include "TestSupport.h"
#include "client/Client.h"
#include "client/ClientTable.h"
#include "client/ClientTesting.h"
#include "win32/Win32File.h"

namespace {

using namespace platform::client;
namespace pct = platform::client::testing;

ClientTable Table() {
    ClientTable table;
    table.appId = 77;
    table.achievements = {"ACH_A", "ACH_B", "ACH_C"};
    table.statistics = {"STAT_X"};
    return table;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

TEST(ClientTable, AWrittenTableReadsBack) {
    const std::vector<uint8_t> bytes = tools::client::WriteClientTable(Table());
    ClientTable read;
    std::string error;
    ASSERT_TRUE(ReadClientTable(bytes.data(), bytes.size(), &read, &error)) << error;
    EXPECT_EQ(read.appId, 77u);
    EXPECT_EQ(read.achievements, Table().achievements);
    EXPECT_EQ(read.statistics, Table().statistics);
}

TEST(ClientTable, TruncatedOrCorruptTablesAreRefused) {
    const std::vector<uint8_t> good = tools::client::WriteClientTable(Table());
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    ClientTable twice = Table();
    twice.achievements.push_back("ACH_B");
    ClientTable empty = Table();
    empty.statistics = {""};
    ClientTable overlong = Table();
    overlong.achievements[1] = std::string(kMaxNameLength + 1, 'a');
    std::vector<uint8_t> trailing = good;
    trailing.push_back('x');
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no bytes", {}, "the header is truncated"},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 19), "the header is truncated"},
        {"wrong magic", with(0, 'x'), "it is no platform client table"},
        {"wrong version", with(4, 2), "its version is not 1"},
        {"counts past the bytes", with(12, 200), "its name counts do not fit the file"},
        {"huge count", with(19, 0xFF), "its name counts do not fit the file"},
        {"cut in a name", std::vector<uint8_t>(good.begin(), good.end() - 2), "statistic name 0 is unterminated"},
        {"a name twice", tools::client::WriteClientTable(twice), "achievement ACH_B is listed twice"},
        {"empty name", tools::client::WriteClientTable(empty), "statistic name 0 is empty or too long"},
        {"overlong name", tools::client::WriteClientTable(overlong), "achievement name 1 is empty or too long"},
        {"bytes after the names", trailing, "bytes follow the last name"},
    };
    for (const Case& c : cases) {
        ClientTable read = Table();
        std::string error;
        EXPECT_FALSE(ReadClientTable(c.bytes.data(), c.bytes.size(), &read, &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
        EXPECT_EQ(read.achievements, Table().achievements) << c.name;  // left as it was
    }
}

// A data folder as the working folder, with the client's table in it.
class OfflineClient : public ::testing::Test {
protected:
    void SetUp() override {
        pct::Reset();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    void TearDown() override {
        SteamAPI_Shutdown();
        pct::Reset();
        std::filesystem::current_path(m_previous);
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
};

// The largest table (both lists full of the longest names) loads; one byte
// more is refused by its size, before a byte of it is read.
TEST_F(OfflineClient, AFileLargerThanTheLargestTableIsRefusedUnread) {
    ClientTable largest;
    largest.appId = 77;
    for (uint32_t i = 0; i < kMaxTableNames; ++i) {
        std::string name = std::to_string(i);
        largest.achievements.push_back("A" + name + std::string(kMaxNameLength - 1 - name.size(), 'a'));
        largest.statistics.push_back("S" + name + std::string(kMaxNameLength - 1 - name.size(), 's'));
    }
    std::vector<uint8_t> bytes = tools::client::WriteClientTable(largest);
    ASSERT_EQ(bytes.size(), kMaxTableBytes);
    ASSERT_TRUE(WriteFile(kTableFile, bytes));
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(SteamUserStats()->GetNumAchievements(), kMaxTableNames);
    SteamAPI_Shutdown();

    bytes.push_back(0);
    ASSERT_TRUE(WriteFile(kTableFile, bytes));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SteamAPI_Init());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("System/PlatformClient.bin is corrupt: it is larger than any table"), std::string::npos)
        << printed;
    EXPECT_EQ(SteamUserStats(), nullptr);
}

struct Recorder : CCallbackBase {
    void Run(void* message) override {
        std::vector<uint8_t> bytes(24);
        std::memcpy(bytes.data(), message, 16);  // both messages start with these 16 bytes
        m_messages.push_back(bytes);
    }
    uint64_t gameId(size_t i) const {
        uint64_t id;
        std::memcpy(&id, m_messages[i].data(), 8);
        return id;
    }
    std::vector<std::vector<uint8_t>> m_messages;
};

TEST_F(OfflineClient, StartsOnlyWithAReadableTable) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SteamAPI_Init());
    const std::string missing = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(missing.find("System/PlatformClient.bin cannot be read"), std::string::npos) << missing;
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);

    std::vector<uint8_t> corrupt = tools::client::WriteClientTable(Table());
    corrupt.resize(10);
    ASSERT_TRUE(WriteFile(kTableFile, corrupt));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SteamAPI_Init());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is corrupt: the header is truncated"), std::string::npos);

    // Windows path rules: the name is found whatever its case.
    std::filesystem::remove_all("System");
    ASSERT_TRUE(tools::client::WriteClientTableFile("system/platformclient.BIN", Table()));
    pct::FailNextCall("SteamAPI_Init");
    EXPECT_FALSE(SteamAPI_Init());
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_NE(SteamUtils(), nullptr);
    EXPECT_EQ(SteamUtils()->GetAppID(), 77u);
    ISteamUserStats* stats = SteamUserStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetNumAchievements(), 3u);
    EXPECT_STREQ(stats->GetAchievementName(2), "ACH_C");
    EXPECT_STREQ(stats->GetAchievementName(3), "");
}

TEST_F(OfflineClient, MessagesArriveAtThePumpAfterTheStagedDelay) {
    ASSERT_TRUE(tools::client::WriteClientTableFile(kTableFile, Table()));
    ASSERT_TRUE(SteamAPI_Init());
    Recorder received;
    Recorder stored;
    SteamAPI_RegisterCallback(&received, k_iUserStatsReceived);
    SteamAPI_RegisterCallback(&stored, k_iUserStatsStored);

    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    EXPECT_TRUE(received.m_messages.empty());  // nothing before the pump
    SteamAPI_RunCallbacks();
    ASSERT_EQ(received.m_messages.size(), 1u);
    EXPECT_EQ(received.gameId(0), 77u);
    EXPECT_TRUE(stored.m_messages.empty());

    pct::SetAnswerDelay(2);
    ASSERT_TRUE(SteamUserStats()->StoreStats());
    SteamAPI_RunCallbacks();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(stored.m_messages.empty());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(stored.m_messages.size(), 1u);

    pct::SetAnswerDelay(0);
    pct::SetNoAnswer(true);
    EXPECT_TRUE(SteamUserStats()->RequestCurrentStats());
    pct::SetNoAnswer(false);
    pct::SetAnswerGameId(5);
    EXPECT_TRUE(SteamUserStats()->RequestCurrentStats());
    for (int i = 0; i < 3; ++i) SteamAPI_RunCallbacks();
    ASSERT_EQ(received.m_messages.size(), 2u);  // the unanswered request never comes
    EXPECT_EQ(received.gameId(1), 5u);

    // An unregistered callback hears nothing more; a stopped client drops its queue.
    SteamAPI_UnregisterCallback(&received);
    EXPECT_EQ(pct::RegisteredCallbackCount(), 1);
    SteamUserStats()->RequestCurrentStats();
    SteamUserStats()->StoreStats();
    SteamAPI_Shutdown();
    ASSERT_TRUE(SteamAPI_Init());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(received.m_messages.size(), 2u);
    EXPECT_EQ(stored.m_messages.size(), 1u);
    SteamAPI_UnregisterCallback(&stored);
}

TEST_F(OfflineClient, AchievementsAndStatisticsAreKeptForTheUserAcrossRestarts) {
    ASSERT_TRUE(tools::client::WriteClientTableFile(kTableFile, Table()));
    ASSERT_TRUE(SteamAPI_Init());
    ISteamUserStats* stats = SteamUserStats();
    bool achieved = true;
    ASSERT_TRUE(stats->GetAchievement("ACH_B", &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_FALSE(stats->GetAchievement("ACH_UNKNOWN", &achieved));
    EXPECT_FALSE(stats->SetAchievement("ACH_UNKNOWN"));
    EXPECT_FALSE(stats->SetStat("STAT_UNKNOWN", 1));

    pct::FailNextCall("SetAchievement");
    EXPECT_FALSE(stats->SetAchievement("ACH_B"));
    EXPECT_FALSE(pct::GetUserAchievement("ACH_B"));
    EXPECT_TRUE(stats->SetAchievement("ACH_B"));
    EXPECT_TRUE(stats->SetStat("STAT_X", 12));
    pct::FailNextCall("StoreStats");
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_EQ(pct::GetStoreCount(), 1);

    SteamAPI_Shutdown();
    EXPECT_EQ(SteamUserStats(), nullptr);
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_TRUE(SteamUserStats()->GetAchievement("ACH_B", &achieved));
    EXPECT_TRUE(achieved);
    EXPECT_EQ(pct::GetUserStat("STAT_X"), 12);
    EXPECT_EQ(pct::CallLog(),
              (std::vector<std::string>{"SteamAPI_Init", "SetAchievement ACH_UNKNOWN", "SetStat STAT_UNKNOWN 1",
                                        "SetAchievement ACH_B", "SetAchievement ACH_B", "SetStat STAT_X 12",
                                        "StoreStats", "StoreStats", "SteamAPI_Shutdown", "SteamAPI_Init"}));
}

struct ClientCallResultRecorder : CCallResultBase {
    void Run(void* message, bool ioFailure, SteamAPICall_t call) override {
        std::vector<uint8_t> bytes(32);
        std::memcpy(bytes.data(), message, m_size);
        m_messages.push_back(bytes);
        m_failures.push_back(ioFailure);
        m_calls.push_back(call);
    }
    size_t m_size = 16;
    std::vector<std::vector<uint8_t>> m_messages;
    std::vector<bool> m_failures;
    std::vector<SteamAPICall_t> m_calls;
};

TEST_F(OfflineClient, CallResultsReachTheirRegistrationOnceEvenWhenItComesLate) {
    ASSERT_TRUE(tools::client::WriteClientTableFile(kTableFile, Table()));
    ASSERT_TRUE(SteamAPI_Init());
    pct::SetLeaderboard("07", {{5, 10}, {6, 30}});
    const SteamAPICall_t find = SteamUserStats()->FindLeaderboard("07");
    ASSERT_NE(find, k_uAPICallInvalid);
    SteamAPI_RunCallbacks();  // nobody waits yet: the answer stays
    ClientCallResultRecorder recorder;
    SteamAPI_RegisterCallResult(&recorder, find);
    SteamAPI_RunCallbacks();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(recorder.m_messages.size(), 1u);
    LeaderboardFindResult_t found;
    std::memcpy(&found, recorder.m_messages[0].data(), sizeof(found));
    EXPECT_EQ(found.m_bLeaderboardFound, 1);
    EXPECT_EQ(SteamUserStats()->GetLeaderboardEntryCount(found.m_hSteamLeaderboard), 2);

    // Dropped with its registration.
    const SteamAPICall_t again = SteamUserStats()->FindLeaderboard("07");
    SteamAPI_RegisterCallResult(&recorder, again);
    SteamAPI_UnregisterCallResult(&recorder, again);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(recorder.m_messages.size(), 1u);
    EXPECT_EQ(pct::PendingCallResultCount(), 0);

    // An unknown board is never answered; a staged failure answers zeroed.
    const SteamAPICall_t unknown = SteamUserStats()->FindLeaderboard("99");
    SteamAPI_RegisterCallResult(&recorder, unknown);
    pct::FailNextCallResult("FindLeaderboard");
    const SteamAPICall_t failing = SteamUserStats()->FindLeaderboard("07");
    SteamAPI_RegisterCallResult(&recorder, failing);
    for (int i = 0; i < 5; ++i) SteamAPI_RunCallbacks();
    ASSERT_EQ(recorder.m_messages.size(), 2u);
    EXPECT_EQ(recorder.m_calls[1], failing);
    EXPECT_TRUE(recorder.m_failures[1]);
    EXPECT_EQ(recorder.m_messages[1], std::vector<uint8_t>(32, 0));
    SteamAPI_UnregisterCallResult(&recorder, unknown);
}

TEST_F(OfflineClient, DownloadsAroundTheUserClipToTheBoard) {
    ASSERT_TRUE(tools::client::WriteClientTableFile(kTableFile, Table()));
    ASSERT_TRUE(SteamAPI_Init());
    // Equal scores keep their order; the user is third.
    pct::SetLeaderboard("00", {{11, 50}, {12, 90}, {pct::LocalUserId(), 50}, {14, 20}});
    ISteamUserStats* stats = SteamUserStats();
    ClientCallResultRecorder recorder;
    SteamAPI_RegisterCallResult(&recorder, stats->FindLeaderboard("00"));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(recorder.m_messages.size(), 1u);
    SteamLeaderboard_t board;
    std::memcpy(&board, recorder.m_messages[0].data(), 8);

    struct Case {
        ELeaderboardDataRequest request;
        int32_t first, last;
        std::vector<int32_t> ranks;
    };
    const Case cases[] = {
        {k_ELeaderboardDataRequestGlobalAroundUser, 0, 0, {3}},
        {k_ELeaderboardDataRequestGlobalAroundUser, -5, 1, {1, 2, 3, 4}},
        {k_ELeaderboardDataRequestGlobal, 2, 9, {2, 3, 4}},
        {k_ELeaderboardDataRequestGlobal, 5, 14, {}},
    };
    recorder.m_size = 24;
    for (const Case& c : cases) {
        SteamAPI_RegisterCallResult(&recorder, stats->DownloadLeaderboardEntries(board, c.request, c.first, c.last));
        SteamAPI_RunCallbacks();
        LeaderboardScoresDownloaded_t downloaded;
        std::memcpy(&downloaded, recorder.m_messages.back().data(), sizeof(downloaded));
        ASSERT_EQ(downloaded.m_cEntryCount, int32_t(c.ranks.size())) << c.first;
        for (size_t i = 0; i < c.ranks.size(); ++i) {
            LeaderboardEntry_t entry{};
            ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(downloaded.m_hSteamLeaderboardEntries, int32_t(i), &entry,
                                                             nullptr, 0));
            EXPECT_EQ(entry.m_nGlobalRank, c.ranks[i]);
        }
        LeaderboardEntry_t past{};
        EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(downloaded.m_hSteamLeaderboardEntries,
                                                          int32_t(c.ranks.size()), &past, nullptr, 0));
    }
    pct::SetPersonaName(12, "Aoi");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(12), "Aoi");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(99), "");
}

}  // namespace
