#include "client/Client.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/ClientTable.h"
#include "client/ClientTesting.h"
#include "win32/Win32Path.h"

namespace platform::client {

namespace {

// The one user of this machine.
constexpr uint64_t kUserId = 0x0110000100000001ull;

struct Message {
    int32_t id;
    std::vector<uint8_t> bytes;
    int32_t waitPumps;  // pumps to pass before it is due
};

struct Registration {
    CCallbackBase* callback;
    int32_t id;
};

struct ClientState {
    std::recursive_mutex lock;
    bool running = false;
    ClientTable table;
    std::vector<Registration> callbacks;
    std::deque<Message> queue;
    // The user's side, which outlives a client restart.
    std::set<std::string> userAchievements;
    std::map<std::string, int32_t> userStats;
    int32_t storeCount = 0;
    // Staging.
    std::set<std::string> failNext;
    int32_t answerDelay = 0;
    bool noAnswer = false;
    uint64_t answerGameId = 0;
    std::vector<std::string> log;
};

ClientState& State() {
    static ClientState state;
    return state;
}

ISteamUserStats g_userStats;
ISteamUtils g_utils;

// True once when a test armed a failure of the function.
bool TakeFailure(ClientState& s, const char* function) {
    return s.failNext.erase(function) != 0;
}

void Log(ClientState& s, std::string entry) {
    s.log.push_back(std::move(entry));
}

template <class T>
void Queue(ClientState& s, int32_t id, const T& message) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &message, sizeof(T));
    s.queue.push_back({id, std::move(bytes), s.answerDelay});
}

bool Knows(const std::vector<std::string>& names, const char* name) {
    if (name == nullptr) return false;
    for (const std::string& known : names) {
        if (known == name) return true;
    }
    return false;
}

bool LoadTable(ClientTable* table) {
    const win32::MappedPath path = win32::MapPath(kTableFile);
    std::ifstream file;
    if (path.kind == win32::MappedPath::Kind::File) file.open(path.host, std::ios::binary);
    if (!file.is_open() || !file) {
        std::fprintf(stderr, "client: the table %s cannot be read\n", kTableFile);
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    if (!ReadClientTable(bytes.data(), bytes.size(), table, &error)) {
        std::fprintf(stderr, "client: the table %s is corrupt: %s\n", kTableFile, error.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SteamAPI_Init() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "SteamAPI_Init");
    if (TakeFailure(s, "SteamAPI_Init")) return false;
    ClientTable table;
    if (!LoadTable(&table)) return false;
    s.table = std::move(table);
    s.running = true;
    return true;
}

void SteamAPI_Shutdown() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "SteamAPI_Shutdown");
    s.running = false;
    s.queue.clear();
}

void SteamAPI_RunCallbacks() {
    ClientState& s = State();
    std::unique_lock<std::recursive_mutex> guard(s.lock);
    if (!s.running) return;
    // Messages due now; those a callback causes wait for the next pump.
    std::vector<Message> due;
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        if (it->waitPumps-- <= 0) {
            due.push_back(std::move(*it));
            it = s.queue.erase(it);
        } else {
            ++it;
        }
    }
    for (Message& message : due) {
        // A callback may unregister itself or others: look each one up afresh.
        for (size_t i = 0; i < s.callbacks.size(); ++i) {
            if (s.callbacks[i].id == message.id) s.callbacks[i].callback->Run(message.bytes.data());
        }
    }
}

void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t callbackId) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "SteamAPI_RegisterCallback " + std::to_string(callbackId));
    if (callback != nullptr) s.callbacks.push_back({callback, callbackId});
}

void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (auto it = s.callbacks.begin(); it != s.callbacks.end(); ++it) {
        if (it->callback == callback) {
            Log(s, "SteamAPI_UnregisterCallback " + std::to_string(it->id));
            s.callbacks.erase(it);
            return;
        }
    }
}

ISteamUserStats* SteamUserStats() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.running ? &g_userStats : nullptr;
}

ISteamUtils* SteamUtils() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.running ? &g_utils : nullptr;
}

bool ISteamUserStats::RequestCurrentStats() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "RequestCurrentStats");
    if (!s.running || TakeFailure(s, "RequestCurrentStats")) return false;
    if (!s.noAnswer) {
        const uint64_t gameId = s.answerGameId != 0 ? s.answerGameId : s.table.appId;
        Queue(s, k_iUserStatsReceived, UserStatsReceived_t{gameId, k_EResultOK, kUserId});
    }
    return true;
}

uint32_t ISteamUserStats::GetNumAchievements() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.running ? uint32_t(s.table.achievements.size()) : 0;
}

const char* ISteamUserStats::GetAchievementName(uint32_t i) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.running || i >= s.table.achievements.size()) return "";
    return s.table.achievements[i].c_str();
}

bool ISteamUserStats::GetAchievement(const char* name, bool* achieved) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.running || !Knows(s.table.achievements, name)) return false;
    if (achieved != nullptr) *achieved = s.userAchievements.count(name) != 0;
    return true;
}

bool ISteamUserStats::SetAchievement(const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, std::string("SetAchievement ") + (name != nullptr ? name : ""));
    if (!s.running || TakeFailure(s, "SetAchievement") || !Knows(s.table.achievements, name)) return false;
    s.userAchievements.insert(name);
    return true;
}

bool ISteamUserStats::SetStat(const char* name, int32_t value) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, std::string("SetStat ") + (name != nullptr ? name : "") + " " + std::to_string(value));
    if (!s.running || TakeFailure(s, "SetStat") || !Knows(s.table.statistics, name)) return false;
    s.userStats[name] = value;
    return true;
}

bool ISteamUserStats::StoreStats() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "StoreStats");
    if (!s.running || TakeFailure(s, "StoreStats")) return false;
    ++s.storeCount;
    Queue(s, k_iUserStatsStored, UserStatsStored_t{s.table.appId, k_EResultOK});
    return true;
}

AppId_t ISteamUtils::GetAppID() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.table.appId;
}

namespace testing {

void FailNextCall(const char* function) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.failNext.insert(function);
}

void SetAnswerDelay(int32_t pumps) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.answerDelay = pumps;
}

void SetNoAnswer(bool never) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.noAnswer = never;
}

void SetAnswerGameId(uint64_t gameId) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.answerGameId = gameId;
}

void SetUserAchievement(const char* name, bool achieved) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (achieved) {
        s.userAchievements.insert(name);
    } else {
        s.userAchievements.erase(name);
    }
}

bool GetUserAchievement(const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.userAchievements.count(name) != 0;
}

int32_t GetUserStat(const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto it = s.userStats.find(name);
    return it != s.userStats.end() ? it->second : 0;
}

int32_t GetStoreCount() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.storeCount;
}

std::vector<std::string> CallLog() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.log;
}

int32_t RegisteredCallbackCount() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return int32_t(s.callbacks.size());
}

bool IsRunning() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.running;
}

void Reset() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.running = false;
    s.table = ClientTable{};
    s.callbacks.clear();
    s.queue.clear();
    s.userAchievements.clear();
    s.userStats.clear();
    s.storeCount = 0;
    s.failNext.clear();
    s.answerDelay = 0;
    s.noAnswer = false;
    s.answerGameId = 0;
    s.log.clear();
}

}  // namespace testing

}  // namespace platform::client
