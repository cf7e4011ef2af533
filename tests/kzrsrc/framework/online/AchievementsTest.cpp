// Achievements over the offline platform client: the table filled when the
// user's statistics arrive, unlocks sent once and kept, the set-up task's
// retries, and the client's start and shutdown guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Achievements.h"
#include "ClientTableWriter.h"
#include "PlatformClient.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "client/Client.h"
#include "client/ClientTesting.h"

namespace {

namespace pct = platform::client::testing;

constexpr uint32_t kAppId = 0x4B5135;

platform::client::ClientTable Table(int32_t achievements) {
    platform::client::ClientTable table;
    table.appId = kAppId;
    for (int32_t n = 0; n < achievements; ++n) table.achievements.push_back("ACH_" + std::to_string(n));
    table.statistics = {"STAT_PLAY_SECONDS"};
    return table;
}

int32_t Count(const std::vector<std::string>& log, const std::string& entry) {
    return int32_t(std::count(log.begin(), log.end(), entry));
}

// The working folder holds the client's table; the client is started.
class Achievements : public ::testing::Test {
protected:
    void SetUp() override {
        pct::Reset();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        writeTable(Table(44));
        ASSERT_TRUE(PlatformClientInit());
    }
    void TearDown() override {
        AchievementsShutdown();
        PlatformClientShutdown();
        pct::Reset();
        std::filesystem::current_path(m_previous);
    }
    void writeTable(const platform::client::ClientTable& table) {
        ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
    }
    // Starts the achievements and lets the statistics arrive.
    void startReady() {
        AchievementsInit();
        PlatformClientRunCallbacks();
        ASSERT_TRUE(AchievementsReady());
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
};

TEST_F(Achievements, TheClientStartsOnceAndShutsDownOnce) {
    EXPECT_TRUE(PlatformClientInit());  // already started: not called again
    EXPECT_EQ(Count(pct::CallLog(), "SteamAPI_Init"), 1);
    PlatformClientShutdown();
    PlatformClientShutdown();
    EXPECT_EQ(Count(pct::CallLog(), "SteamAPI_Shutdown"), 1);
    EXPECT_FALSE(pct::IsRunning());

    // A client that does not start is still started once; nothing answers.
    pct::FailNextCall("SteamAPI_Init");
    EXPECT_FALSE(PlatformClientInit());
    EXPECT_TRUE(PlatformClientInit());
    EXPECT_EQ(Count(pct::CallLog(), "SteamAPI_Init"), 2);
    AchievementsInit();
    PlatformClientRunCallbacks();
    EXPECT_FALSE(AchievementsReady());
    EXPECT_EQ(Count(pct::CallLog(), "RequestCurrentStats"), 0);
    UnlockAchievement(0);
    EXPECT_FALSE(IsAchievementUnlocked(0));
}

TEST_F(Achievements, TheTableFillsWhenTheStatisticsArrive) {
    pct::SetUserAchievement("ACH_5", true);
    AchievementsInit();
    AchievementsInit();  // a second start replaces the listener
    EXPECT_FALSE(AchievementsReady());
    EXPECT_FALSE(IsAchievementUnlocked(5));
    EXPECT_EQ(pct::RegisteredCallbackCount(), 2);
    PlatformClientRunCallbacks();
    ASSERT_TRUE(AchievementsReady());
    EXPECT_STREQ(GetAchievementSlot(0)->m_apiName, "ACH_0");
    EXPECT_STREQ(GetAchievementSlot(43)->m_apiName, "ACH_43");
    EXPECT_EQ(GetAchievementSlot(44)->m_apiName[0], 0);
    EXPECT_TRUE(IsAchievementUnlocked(5));
    EXPECT_FALSE(IsAchievementUnlocked(4));
    EXPECT_FALSE(IsAchievementUnlocked(-1));
    EXPECT_FALSE(IsAchievementUnlocked(128));
    EXPECT_EQ(GetAchievementSlot(128), nullptr);

    AchievementsShutdown();
    EXPECT_FALSE(AchievementsReady());
    EXPECT_EQ(pct::RegisteredCallbackCount(), 0);
    EXPECT_EQ(GetAchievementSlot(0)->m_apiName[0], 0);
}

TEST_F(Achievements, AnAchievementIsAwardedOnceAndKept) {
    UnlockAchievement(3);  // before the statistics: nothing sent, nothing marked
    startReady();
    EXPECT_FALSE(IsAchievementUnlocked(3));
    EXPECT_EQ(Count(pct::CallLog(), "SetAchievement ACH_3"), 0);

    UnlockAchievement(3);
    EXPECT_TRUE(IsAchievementUnlocked(3));
    EXPECT_TRUE(pct::GetUserAchievement("ACH_3"));
    UnlockAchievement(3);
    UnlockAchievement(-1);
    UnlockAchievement(128);
    std::vector<std::string> log = pct::CallLog();
    EXPECT_EQ(Count(log, "SetAchievement ACH_3"), 1);
    EXPECT_EQ(Count(log, "StoreStats"), 1);

    // Asked anew (and after a client restart) the platform still has it: no second award.
    AchievementsShutdown();
    PlatformClientShutdown();
    ASSERT_TRUE(PlatformClientInit());
    startReady();
    EXPECT_TRUE(IsAchievementUnlocked(3));
    UnlockAchievement(3);
    EXPECT_EQ(Count(pct::CallLog(), "SetAchievement ACH_3"), 1);
}

TEST_F(Achievements, AnUnlockIsSentOncePerSlotWhateverThePlatformAnswers) {
    startReady();
    pct::FailNextCall("SetAchievement");
    UnlockAchievement(7);
    EXPECT_TRUE(IsAchievementUnlocked(7));
    EXPECT_FALSE(pct::GetUserAchievement("ACH_7"));
    UnlockAchievement(7);
    EXPECT_EQ(Count(pct::CallLog(), "SetAchievement ACH_7"), 1);
}

TEST_F(Achievements, StatisticsOfAnotherGameChangeNothing) {
    pct::SetAnswerGameId(kAppId + 1);
    AchievementsInit();
    PlatformClientRunCallbacks();
    EXPECT_FALSE(AchievementsReady());
    EXPECT_EQ(GetAchievementSlot(0)->m_apiName[0], 0);

    // Received table, then a foreign message: the table stays.
    pct::SetAnswerGameId(0);
    AchievementsShutdown();
    startReady();
    UnlockAchievement(1);
    pct::SetAnswerGameId(kAppId + 1);
    platform::client::SteamUserStats()->RequestCurrentStats();
    PlatformClientRunCallbacks();
    EXPECT_TRUE(AchievementsReady());
    EXPECT_TRUE(IsAchievementUnlocked(1));
}

TEST_F(Achievements, ThePlatformsFirst128AchievementsAreKept) {
    AchievementsShutdown();
    PlatformClientShutdown();
    writeTable(Table(130));
    ASSERT_TRUE(PlatformClientInit());
    startReady();
    EXPECT_STREQ(GetAchievementSlot(127)->m_apiName, "ACH_127");
    UnlockAchievement(127);
    EXPECT_TRUE(pct::GetUserAchievement("ACH_127"));
}

TEST_F(Achievements, NamesKeepThirtyOneCharacters) {
    AchievementsShutdown();
    PlatformClientShutdown();
    platform::client::ClientTable table = Table(1);
    table.achievements[0] = std::string(40, 'N');
    writeTable(table);
    ASSERT_TRUE(PlatformClientInit());
    startReady();
    EXPECT_EQ(std::string(GetAchievementSlot(0)->m_apiName, 31), std::string(31, 'N'));
    UnlockAchievement(0);
    // The platform hears the 31 characters the slot keeps.
    EXPECT_EQ(Count(pct::CallLog(), "SetAchievement " + std::string(31, 'N')), 1);
}

// The set-up task waits for the statistics, asking again every 10 seconds,
// and reports 0 once they are ready.
TEST_F(Achievements, TheSetUpTaskRetriesUntilReady) {
    pct::SetNoAnswer(true);
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new TAchievementSetup);
    EXPECT_EQ(Count(pct::CallLog(), "RequestCurrentStats"), 1);
    auto frames = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            root->RunRoot(0.5f);
            PlatformClientRunCallbacks();
        }
    };
    frames(20);  // 10 seconds: not beyond them yet
    EXPECT_EQ(Count(pct::CallLog(), "RequestCurrentStats"), 1);
    frames(1);
    EXPECT_EQ(Count(pct::CallLog(), "RequestCurrentStats"), 2);
    EXPECT_EQ(pct::RegisteredCallbackCount(), 2);  // the old listener went first
    EXPECT_TRUE(root->m_events.empty());

    pct::SetNoAnswer(false);
    frames(21);
    EXPECT_EQ(Count(pct::CallLog(), "RequestCurrentStats"), 3);
    EXPECT_TRUE(AchievementsReady());
    frames(1);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(root->GetFirstChild(), nullptr);  // it ended
    delete root;
}

}  // namespace
