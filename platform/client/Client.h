#pragma once
// The platform client, as the game calls it: start-up, shutdown and callback
// pumping, callback registration, and the user-statistics and utility
// interfaces for achievements and statistics. This client works offline: its
// achievement and statistic table comes from a file of the data folder
// (ClientTable.h), the user's achievements and statistics live in the process,
// and nothing leaves the machine. Messages are queued by the calls that
// cause them and delivered to the registered callbacks by
// SteamAPI_RunCallbacks on the thread that calls it.
#include <cstdint>

namespace platform::client {

using AppId_t = uint32_t;
using EResult = int32_t;
constexpr EResult k_EResultOK = 1;
constexpr EResult k_EResultFail = 2;

// Callback ids and the messages they carry, laid out as the platform sends them.
constexpr int32_t k_iUserStatsReceived = 1101;
constexpr int32_t k_iUserStatsStored = 1102;

struct UserStatsReceived_t {
    uint64_t m_nGameID;
    EResult m_eResult;
    uint64_t m_steamIDUser;
};
static_assert(sizeof(UserStatsReceived_t) == 24);

struct UserStatsStored_t {
    uint64_t m_nGameID;
    EResult m_eResult;
};
static_assert(sizeof(UserStatsStored_t) == 16);

// Asynchronous calls: a call returns a handle, and its result message later
// reaches the call result registered for that handle.
using SteamAPICall_t = uint64_t;
constexpr SteamAPICall_t k_uAPICallInvalid = 0;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;

constexpr int32_t k_iLeaderboardFindResult = 1104;
constexpr int32_t k_iLeaderboardScoresDownloaded = 1105;
constexpr int32_t k_iLeaderboardScoreUploaded = 1106;

struct LeaderboardFindResult_t {
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8_t m_bLeaderboardFound;
};
static_assert(sizeof(LeaderboardFindResult_t) == 16);

struct LeaderboardScoreUploaded_t {
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    int32_t m_nGlobalRankPrevious;
};
static_assert(sizeof(LeaderboardScoreUploaded_t) == 32);

struct LeaderboardScoresDownloaded_t {
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int32_t m_cEntryCount;
};
static_assert(sizeof(LeaderboardScoresDownloaded_t) == 24);

struct LeaderboardEntry_t {
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};
static_assert(sizeof(LeaderboardEntry_t) == 32);

enum ELeaderboardUploadScoreMethod : int32_t {
    k_ELeaderboardUploadScoreMethodNone = 0,
    k_ELeaderboardUploadScoreMethodKeepBest = 1,
    k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

enum ELeaderboardDataRequest : int32_t {
    k_ELeaderboardDataRequestGlobal = 0,
    k_ELeaderboardDataRequestGlobalAroundUser = 1,
    k_ELeaderboardDataRequestFriends = 2,
};

// The receiver of one asynchronous call's result. ioFailure: the call never
// got an answer of its own (the message is then zeroed).
class CCallResultBase {
public:
    virtual ~CCallResultBase() = default;
    virtual void Run(void* message, bool ioFailure, SteamAPICall_t call) = 0;
};

// A registered receiver of one callback id.
class CCallbackBase {
public:
    virtual ~CCallbackBase() = default;
    // The message, of the size the id's layout has.
    virtual void Run(void* message) = 0;
};

class ISteamUserStats {
public:
    // Asks for the current user's statistics; their message follows. False
    // when the request cannot be sent.
    bool RequestCurrentStats();
    uint32_t GetNumAchievements();
    // The API name of achievement i in the table's order; "" past the end.
    const char* GetAchievementName(uint32_t i);
    // Whether the user has the named achievement; false for an unknown name.
    bool GetAchievement(const char* name, bool* achieved);
    bool SetAchievement(const char* name);
    // A statistic of the table.
    bool SetStat(const char* name, int32_t value);
    // Keeps what was set; the stored message follows.
    bool StoreStats();
    // Leaderboards, found by name. Each request returns the handle of its
    // call result (k_uAPICallInvalid when it cannot be sent).
    SteamAPICall_t FindLeaderboard(const char* name);
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                          int32_t score, const int32_t* details, int32_t detailCount);
    // Global: ranks first..last (1-based). Around the user: from first ranks
    // before the user's entry to last ranks after it (first <= 0).
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request, int32_t first,
                                              int32_t last);
    // Entry i of a downloaded set; details up to detailsMax values.
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t i, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t detailsMax);
    // 0 for a board that is not known.
    int32_t GetLeaderboardEntryCount(SteamLeaderboard_t board);
};

class ISteamFriends {
public:
    // The persona name of a user; "" for one the client does not know. The
    // text stays valid until the client is reset.
    const char* GetFriendPersonaName(uint64_t user);
};

class ISteamUtils {
public:
    AppId_t GetAppID();
};

// False when the client cannot start: its table is missing or corrupt (the
// reason goes to the error stream), or a test made it fail.
bool SteamAPI_Init();
void SteamAPI_Shutdown();
// Delivers every message that is due to the callbacks registered for its id.
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);
// A call result receives the result of that call once it is due; results
// that arrive before their registration wait for it. Unregistering drops
// the call's result.
void SteamAPI_RegisterCallResult(CCallResultBase* result, SteamAPICall_t call);
void SteamAPI_UnregisterCallResult(CCallResultBase* result, SteamAPICall_t call);
// Null while the client is not started.
ISteamUserStats* SteamUserStats();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();

}  // namespace platform::client
