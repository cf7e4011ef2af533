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
// Null while the client is not started.
ISteamUserStats* SteamUserStats();
ISteamUtils* SteamUtils();

}  // namespace platform::client
