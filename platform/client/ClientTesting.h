#pragma once
// What the platform does, staged by tests: its answers (late, never, or for
// another game), its failures and the user's achievements and statistics;
// and what the game asked of it, in a call log.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::client::testing {

// The next call of the named function returns false (and sends nothing):
// "SteamAPI_Init", "RequestCurrentStats", "SetAchievement", "SetStat", "StoreStats".
void FailNextCall(const char* function);
// Messages become due this many pumps after the call that caused them (0:
// the next pump delivers them).
void SetAnswerDelay(int32_t pumps);
// Statistics requests are accepted but never answered.
void SetNoAnswer(bool never);
// The game id that statistics messages carry; 0 for the table's app id.
void SetAnswerGameId(uint64_t gameId);

// The user's side, kept across client restarts until Reset.
void SetUserAchievement(const char* name, bool achieved);
bool GetUserAchievement(const char* name);
int32_t GetUserStat(const char* name);
int32_t GetStoreCount();

// Leaderboards live in the process until Reset. A board of that name with
// these entries (user id, score); ranks follow the score, highest first, in
// the given order between equal scores. Boards not set are not found.
struct BoardEntry {
    uint64_t user;
    int32_t score;
};
void SetLeaderboard(const char* name, const std::vector<BoardEntry>& entries);
std::vector<BoardEntry> GetLeaderboard(const char* name);
void SetPersonaName(uint64_t user, const char* name);
// The user of this machine.
uint64_t LocalUserId();
// The next call of the named call-result function ("FindLeaderboard",
// "UploadLeaderboardScore", "DownloadLeaderboardEntries") is accepted and
// answered with an I/O failure.
void FailNextCallResult(const char* function);
// Call results are accepted but never answered.
void SetNoCallResultAnswer(bool never);
// Call results waiting to be delivered.
int32_t PendingCallResultCount();

// Calls the game made, as "Name" or "Name argument", oldest first.
std::vector<std::string> CallLog();
int32_t RegisteredCallbackCount();
bool IsRunning();

// Stopped, no callbacks, no queued messages, no staging, a fresh user and log.
void Reset();

}  // namespace platform::client::testing
