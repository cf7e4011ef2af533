#include "client/Client.h"

#include <algorithm>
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
    SteamAPICall_t call = k_uAPICallInvalid;  // a call result's handle
    bool ioFailure = false;
};

struct CallResultRegistration {
    CCallResultBase* result;
    SteamAPICall_t call;
};

struct Board {
    std::string name;
    std::vector<testing::BoardEntry> entries;  // in rank order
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
    std::vector<CallResultRegistration> callResults;
    SteamAPICall_t nextCall = 1;
    // Leaderboards: handle = index + 1.
    std::vector<Board> boards;
    std::map<SteamLeaderboardEntries_t, std::vector<LeaderboardEntry_t>> downloads;
    SteamLeaderboardEntries_t nextDownload = 1;
    std::map<uint64_t, std::string> personaNames;
    std::set<std::string> failNextResult;
    bool noCallResultAnswer = false;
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
ISteamFriends g_friends;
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

// Queues the result of a new call; its handle, or invalid when unanswered.
template <class T>
SteamAPICall_t QueueCallResult(ClientState& s, const char* function, int32_t id, T message) {
    const SteamAPICall_t call = s.nextCall++;
    if (s.noCallResultAnswer) return call;
    const bool ioFailure = s.failNextResult.erase(function) != 0;
    if (ioFailure) message = T{};
    Queue(s, id, message);
    s.queue.back().call = call;
    s.queue.back().ioFailure = ioFailure;
    return call;
}

Board* FindBoard(ClientState& s, SteamLeaderboard_t board) {
    if (board == 0 || board > s.boards.size()) return nullptr;
    return &s.boards[board - 1];
}

// Stable: equal scores keep their order.
void SortBoard(Board* board) {
    std::stable_sort(board->entries.begin(), board->entries.end(),
                     [](const testing::BoardEntry& a, const testing::BoardEntry& b) { return a.score > b.score; });
}

int32_t RankOf(const Board& board, uint64_t user) {
    for (size_t i = 0; i < board.entries.size(); ++i) {
        if (board.entries[i].user == user) return int32_t(i) + 1;
    }
    return 0;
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
    // Sized before it is read: a file larger than any table is refused unread.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || uint64_t(size) > kMaxTableBytes) {
        std::fprintf(stderr, "client: the table %s is corrupt: it is larger than any table (%zu bytes)\n", kTableFile,
                     kMaxTableBytes);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0, std::ios::beg);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        std::fprintf(stderr, "client: the table %s cannot be read\n", kTableFile);
        return false;
    }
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
    s.callResults.clear();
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
        if (message.call != k_uAPICallInvalid) {
            auto it = std::find_if(s.callResults.begin(), s.callResults.end(),
                                   [&](const CallResultRegistration& r) { return r.call == message.call; });
            if (it == s.callResults.end()) {
                // Not registered yet: it waits, due at once.
                message.waitPumps = 0;
                s.queue.push_back(std::move(message));
                continue;
            }
            // A call result is delivered once.
            CCallResultBase* result = it->result;
            s.callResults.erase(it);
            result->Run(message.bytes.data(), message.ioFailure, message.call);
            continue;
        }
        // A callback may unregister itself or others: look each one up afresh.
        for (size_t i = 0; i < s.callbacks.size(); ++i) {
            if (s.callbacks[i].id == message.id) s.callbacks[i].callback->Run(message.bytes.data());
        }
    }
}

void SteamAPI_RegisterCallResult(CCallResultBase* result, SteamAPICall_t call) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (result == nullptr || call == k_uAPICallInvalid) return;
    s.callResults.push_back({result, call});
}

void SteamAPI_UnregisterCallResult(CCallResultBase* result, SteamAPICall_t call) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::erase_if(s.callResults,
                  [&](const CallResultRegistration& r) { return r.result == result && r.call == call; });
    std::erase_if(s.queue, [&](const Message& m) { return m.call == call; });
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

ISteamFriends* SteamFriends() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.running ? &g_friends : nullptr;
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

SteamAPICall_t ISteamUserStats::FindLeaderboard(const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, std::string("FindLeaderboard ") + (name != nullptr ? name : ""));
    if (!s.running || name == nullptr || TakeFailure(s, "FindLeaderboard")) return k_uAPICallInvalid;
    LeaderboardFindResult_t found{};
    for (size_t i = 0; i < s.boards.size(); ++i) {
        if (s.boards[i].name == name) {
            found.m_hSteamLeaderboard = i + 1;
            found.m_bLeaderboardFound = 1;
        }
    }
    // A board the platform does not know is never answered.
    if (found.m_bLeaderboardFound == 0) return s.nextCall++;
    return QueueCallResult(s, "FindLeaderboard", k_iLeaderboardFindResult, found);
}

SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(SteamLeaderboard_t handle, ELeaderboardUploadScoreMethod method,
                                                       int32_t score, const int32_t*, int32_t) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "UploadLeaderboardScore " + std::to_string(handle) + " " + std::to_string(int32_t(method)) + " " +
               std::to_string(score));
    Board* board = FindBoard(s, handle);
    if (!s.running || board == nullptr || TakeFailure(s, "UploadLeaderboardScore")) return k_uAPICallInvalid;
    LeaderboardScoreUploaded_t uploaded{};
    uploaded.m_bSuccess = 1;
    uploaded.m_hSteamLeaderboard = handle;
    uploaded.m_nScore = score;
    const uint64_t user = kUserId;
    uploaded.m_nGlobalRankPrevious = RankOf(*board, user);
    auto own = std::find_if(board->entries.begin(), board->entries.end(),
                            [&](const testing::BoardEntry& e) { return e.user == user; });
    const bool better = own == board->entries.end() || method == k_ELeaderboardUploadScoreMethodForceUpdate ||
                        score > own->score;
    if (better) {
        if (own != board->entries.end()) board->entries.erase(own);
        board->entries.push_back({user, score});
        SortBoard(board);
        uploaded.m_bScoreChanged = 1;
    }
    uploaded.m_nGlobalRankNew = RankOf(*board, user);
    return QueueCallResult(s, "UploadLeaderboardScore", k_iLeaderboardScoreUploaded, uploaded);
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(SteamLeaderboard_t handle, ELeaderboardDataRequest request,
                                                           int32_t first, int32_t last) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Log(s, "DownloadLeaderboardEntries " + std::to_string(handle) + " " + std::to_string(int32_t(request)) + " " +
               std::to_string(first) + " " + std::to_string(last));
    const Board* board = FindBoard(s, handle);
    if (!s.running || board == nullptr || TakeFailure(s, "DownloadLeaderboardEntries")) return k_uAPICallInvalid;
    int64_t from = first;
    int64_t to = last;
    if (request == k_ELeaderboardDataRequestGlobalAroundUser) {
        const int32_t own = RankOf(*board, kUserId);
        // No entry of the user: nothing around it.
        from = own == 0 ? 1 : int64_t(own) + first;
        to = own == 0 ? 0 : int64_t(own) + last;
    }
    from = std::max<int64_t>(from, 1);
    to = std::min<int64_t>(to, int64_t(board->entries.size()));
    std::vector<LeaderboardEntry_t> entries;
    for (int64_t rank = from; rank <= to; ++rank) {
        const testing::BoardEntry& e = board->entries[size_t(rank - 1)];
        entries.push_back(LeaderboardEntry_t{e.user, int32_t(rank), e.score, 0, 0});
    }
    const SteamLeaderboardEntries_t set = s.nextDownload++;
    LeaderboardScoresDownloaded_t downloaded{handle, set, int32_t(entries.size())};
    s.downloads[set] = std::move(entries);
    return QueueCallResult(s, "DownloadLeaderboardEntries", k_iLeaderboardScoresDownloaded, downloaded);
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t set, int32_t i, LeaderboardEntry_t* entry,
                                                    int32_t*, int32_t) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto it = s.downloads.find(set);
    if (!s.running || entry == nullptr || it == s.downloads.end() || i < 0 || size_t(i) >= it->second.size()) {
        return false;
    }
    *entry = it->second[size_t(i)];
    return true;
}

int32_t ISteamUserStats::GetLeaderboardEntryCount(SteamLeaderboard_t handle) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const Board* board = FindBoard(s, handle);
    return s.running && board != nullptr ? int32_t(board->entries.size()) : 0;
}

const char* ISteamFriends::GetFriendPersonaName(uint64_t user) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto it = s.personaNames.find(user);
    return it != s.personaNames.end() ? it->second.c_str() : "";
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

void SetLeaderboard(const char* name, const std::vector<BoardEntry>& entries) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (Board& board : s.boards) {
        if (board.name == name) {
            board.entries = entries;
            SortBoard(&board);
            return;
        }
    }
    s.boards.push_back({name, entries});
    SortBoard(&s.boards.back());
}

std::vector<BoardEntry> GetLeaderboard(const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (const Board& board : s.boards) {
        if (board.name == name) return board.entries;
    }
    return {};
}

void SetPersonaName(uint64_t user, const char* name) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.personaNames[user] = name;
}

uint64_t LocalUserId() {
    return kUserId;
}

void FailNextCallResult(const char* function) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.failNextResult.insert(function);
}

void SetNoCallResultAnswer(bool never) {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.noCallResultAnswer = never;
}

int32_t PendingCallResultCount() {
    ClientState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    int32_t count = 0;
    for (const Message& m : s.queue) count += m.call != k_uAPICallInvalid ? 1 : 0;
    return count;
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
    s.callResults.clear();
    s.nextCall = 1;
    s.boards.clear();
    s.downloads.clear();
    s.nextDownload = 1;
    s.personaNames.clear();
    s.failNextResult.clear();
    s.noCallResultAnswer = false;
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
