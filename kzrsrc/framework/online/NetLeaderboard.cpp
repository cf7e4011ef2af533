/*
 * Wraps Steam's asynchronous leaderboard calls in an object that its user polls. Find must have
 * stored a board handle before an upload or a download does anything. Each request leaves its call
 * id in the slot of its kind, and the client's pump later hands the answer to CallResult::Run,
 * which compares the ids and passes it to OnResult. OnResult stores the handle, marks a failure or
 * fills the caller's entries. One recursive mutex guards the fields, and it is released before
 * calls are registered or unregistered, because the pump takes the client's lock first.
 */
#include "NetLeaderboard.h"

#include <algorithm>
#include <cstring>

namespace client = platform::client;

namespace stw::net {

namespace {

// An entry with more room than this still gets at most 64 detail values.
constexpr int32_t kLeaderboardDetailBuffer = 64;

}  // namespace

// The call results live on the heap and point back to this object, which is why it cannot be
// copied.
leaderboard::leaderboard() : m_block(new CallResultBlock(this)) {}

leaderboard::~leaderboard() {
    // Must come before the delete: the client still holds pointers to the call results in the
    // block until they are unregistered.
    Cancel();
    delete m_block;
}

void leaderboard::CallResult::Run(void* message, bool ioFailure, client::SteamAPICall_t call) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_owner->m_lock);
        // An answer whose id is no longer the awaited one belongs to a call that was replaced or
        // cancelled, and is dropped.
        if (call != m_pending) return;
        m_pending = 0;
    }
    m_owner->OnResult(m_kind, message, ioFailure);
}

bool leaderboard::IsPending(int32_t kind) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_block != nullptr && m_block->m_results[kind].m_pending != 0;
}

// Swaps the new id in under the lock, then unregisters the old call and registers the new one
// outside it. An id of 0 means that no call was made, so nothing is registered and the kind does
// not count as pending.
void leaderboard::Await(int32_t kind, client::SteamAPICall_t call) {
    CallResult* result = &m_block->m_results[kind];
    client::SteamAPICall_t older;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        older = result->m_pending;
        result->m_pending = call;
    }
    // The client's calls are never made under the own lock: its answers take
    // the client's lock first and then this one.
    if (older != 0) client::SteamAPI_UnregisterCallResult(result, older);
    if (call != 0) client::SteamAPI_RegisterCallResult(result, call);
}

void leaderboard::Find(const char* name) {
    // Calling it again is harmless while the search runs or once the board is known; a new name is
    // taken only after Cancel.
    if (IsPending(RESULT_FIND) || IsFound()) return;
    client::ISteamUserStats* stats = client::SteamUserStats();
    if (stats == nullptr) return;
    Await(RESULT_FIND, stats->FindLeaderboard(name));
}

bool leaderboard::IsFound() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_board != 0;
}

void leaderboard::Upload(int32_t score, const int32_t* details, int32_t detailCount) {
    // The handle is copied under the lock so that the client can be called without holding it.
    client::SteamLeaderboard_t board;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        board = m_board;
    }
    if (board == 0 || IsPending(RESULT_UPLOAD)) return;
    client::ISteamUserStats* stats = client::SteamUserStats();
    if (stats == nullptr) return;
    // With the keep-best method Steam replaces the user's stored score only when the new one is
    // better.
    Await(RESULT_UPLOAD, stats->UploadLeaderboardScore(board, client::k_ELeaderboardUploadScoreMethodKeepBest, score,
                                                       details, detailCount));
}

bool leaderboard::IsUploading() {
    return IsPending(RESULT_UPLOAD);
}

// Claims the download by setting m_entries under the lock, so a second caller is turned away even
// before the call id is known. The caller's array must stay alive until the answer has come or
// Cancel has dropped the pointer.
void leaderboard::StartDownload(impl::leaderboard_entry_base* entries, int32_t count,
                                client::ELeaderboardDataRequest request, int32_t first, int32_t last) {
    client::SteamLeaderboard_t board;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_board == 0 || m_block->m_results[RESULT_DOWNLOAD].m_pending != 0 || m_entries != nullptr) return;
        board = m_board;
        m_entries = entries;
        m_entryCount = count;
        // Cleared before the request: an early answer fills them afresh.
        impl::leaderboard_entry_base* entry = entries;
        // The step goes through next() because the real entry type, and so its size, depends on
        // its number of details.
        for (int32_t i = 0; i < count && entry != nullptr; ++i, entry = entry->next()) {
            entry->m_user = 0;
            entry->m_rank = 0;
            entry->m_score = 0;
            for (uint64_t d = 0; d < entry->m_detailCapacity; ++d) entry->m_details[d] = 0;
        }
    }
    client::ISteamUserStats* stats = client::SteamUserStats();
    const client::SteamAPICall_t call = stats != nullptr ? stats->DownloadLeaderboardEntries(board, request, first, last) : 0;
    // No request went out, so no answer will release the claim; it is given back here, or later
    // downloads would be refused.
    if (call == 0) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_entries = nullptr;
        m_entryCount = 0;
        return;
    }
    Await(RESULT_DOWNLOAD, call);
}

void leaderboard::DownloadRange(impl::leaderboard_entry_base* entries, int32_t count, int32_t first, int32_t last) {
    StartDownload(entries, count, client::k_ELeaderboardDataRequestGlobal, first, last);
}

void leaderboard::DownloadAroundUser(impl::leaderboard_entry_base* entries, int32_t count, int32_t before,
                                     int32_t after) {
    // The range is relative to the user's own place: 2 before and 3 after become -2 to 3, and 0
    // and 0 ask for the user's row alone.
    StartDownload(entries, count, client::k_ELeaderboardDataRequestGlobalAroundUser, -before, after);
}

bool leaderboard::IsDownloading() {
    return IsPending(RESULT_DOWNLOAD);
}

int32_t leaderboard::GetEntryCount() {
    client::SteamLeaderboard_t board;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        board = m_board;
    }
    client::ISteamUserStats* stats = client::SteamUserStats();
    // 0 stands for an empty board as well as for no board or no client.
    return board != 0 && stats != nullptr ? stats->GetLeaderboardEntryCount(board) : 0;
}

bool leaderboard::IsFailed() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The failed state covers all three kinds of request and stays for the object's life; Cancel
    // does not clear it.
    return m_block == nullptr || m_block->m_state == STATE_FAILED;
}

// Zeroes the ids under the lock first, so that an answer arriving meanwhile no longer matches in
// Run, and only then unregisters the calls outside the lock. The entries pointer is dropped as
// well, so the caller may release its array afterwards.
void leaderboard::Cancel() {
    client::SteamAPICall_t pending[RESULT_COUNT];
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_board = 0;
        for (int32_t kind = 0; kind < RESULT_COUNT; ++kind) {
            pending[kind] = m_block->m_results[kind].m_pending;
            m_block->m_results[kind].m_pending = 0;
        }
        m_entries = nullptr;
        m_entryCount = 0;
    }
    for (int32_t kind = 0; kind < RESULT_COUNT; ++kind) {
        if (pending[kind] != 0) client::SteamAPI_UnregisterCallResult(&m_block->m_results[kind], pending[kind]);
    }
}

void leaderboard::OnResult(int32_t kind, const void* message, bool ioFailure) {
    // Runs inside the client's pump, which holds the client's lock.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (kind == RESULT_FIND) {
        client::LeaderboardFindResult_t found;
        std::memcpy(&found, message, sizeof(found));
        if (ioFailure || found.m_bLeaderboardFound == 0) {
            m_block->m_state = STATE_FAILED;
        } else {
            m_board = found.m_hSteamLeaderboard;
        }
        return;
    }
    if (kind == RESULT_UPLOAD) {
        client::LeaderboardScoreUploaded_t uploaded;
        std::memcpy(&uploaded, message, sizeof(uploaded));
        if (ioFailure || uploaded.m_bSuccess == 0) m_block->m_state = STATE_FAILED;
        return;
    }
    if (ioFailure) {
        m_block->m_state = STATE_FAILED;
        return;
    }
    client::LeaderboardScoresDownloaded_t downloaded;
    std::memcpy(&downloaded, message, sizeof(downloaded));
    client::ISteamUserStats* stats = client::SteamUserStats();
    // The shorter side wins: ten entries asked of a board that returns seven fill seven, and the
    // other three keep user 0.
    const int32_t count = std::min(m_entryCount, downloaded.m_cEntryCount);
    impl::leaderboard_entry_base* entry = m_entries;
    for (int32_t i = 0; i < count && entry != nullptr && stats != nullptr; ++i, entry = entry->next()) {
        client::LeaderboardEntry_t got{};
        int32_t details[kLeaderboardDetailBuffer] = {};
        const int32_t capacity = int32_t(std::min<uint64_t>(entry->m_detailCapacity, kLeaderboardDetailBuffer));
        if (!stats->GetDownloadedLeaderboardEntry(downloaded.m_hSteamLeaderboardEntries, i, &got, details, capacity)) {
            // The loop still moves to the next entry, so entry i keeps matching row i; the one
            // passed over stays empty with user 0.
            continue;
        }
        entry->m_user = got.m_steamIDUser;
        entry->m_rank = got.m_nGlobalRank;
        entry->m_score = got.m_nScore;
        // The reported count may exceed the room given, so it is cut to the capacity. An entry
        // without details has capacity 0 and its null m_details is not touched.
        const int32_t copied = std::clamp(got.m_cDetails, 0, capacity);
        for (int32_t d = 0; d < copied; ++d) entry->m_details[d] = details[d];
    }
    // Releases the claim made in StartDownload, so that the next download can start.
    m_entries = nullptr;
    m_entryCount = 0;
}

}  // namespace stw::net
