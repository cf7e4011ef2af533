#pragma once
// One platform leaderboard as a worker thread uses it: find it by name,
// upload a score, download a range of entries or the entries around the
// user. Each request registers a call result; the answer arrives when the
// platform's callbacks are pumped, on the worker or on the main thread, so
// the object guards its own fields.
#include <cstdint>
#include <mutex>

#include "client/Client.h"

namespace stw::net {

namespace impl {

class leaderboard_entry_base {
public:
    leaderboard_entry_base() = default;
    leaderboard_entry_base(const leaderboard_entry_base&) = delete;
    leaderboard_entry_base& operator=(const leaderboard_entry_base&) = delete;
    virtual ~leaderboard_entry_base() = default;
    // The next entry of the caller's array.
    virtual leaderboard_entry_base* next() = 0;

    uint64_t m_user = 0;  // 0: the entry is empty
    int32_t m_rank = 0;
    int32_t m_score = 0;
    uint64_t m_detailCapacity = 0;
    int32_t* m_details = nullptr;
};

}  // namespace impl

// An entry with room for N detail values.
template <int N>
class leaderboard_entry : public impl::leaderboard_entry_base {
public:
    leaderboard_entry() {
        m_detailCapacity = N;
        m_details = N > 0 ? m_values : nullptr;
    }
    impl::leaderboard_entry_base* next() override { return this + 1; }

private:
    int32_t m_values[N > 0 ? N : 1] = {};
};

class leaderboard {
public:
    static constexpr int32_t STATE_FINE = 1;
    static constexpr int32_t STATE_FAILED = 1000;

    leaderboard();
    ~leaderboard();
    leaderboard(const leaderboard&) = delete;
    leaderboard& operator=(const leaderboard&) = delete;

    void Find(const char* name);
    bool IsFound();
    void Upload(int32_t score, const int32_t* details, int32_t detailCount);
    bool IsUploading();
    void DownloadRange(impl::leaderboard_entry_base* entries, int32_t count, int32_t first, int32_t last);
    void DownloadAroundUser(impl::leaderboard_entry_base* entries, int32_t count, int32_t before, int32_t after);
    bool IsDownloading();
    int32_t GetEntryCount();
    bool IsFailed();
    // Forgets the board, every pending call and the pending entries.
    void Cancel();

private:
    enum : int32_t { RESULT_FIND, RESULT_UPLOAD, RESULT_DOWNLOAD, RESULT_COUNT };

    // One awaited call and what its answer does.
    class CallResult : public platform::client::CCallResultBase {
    public:
        CallResult(leaderboard* owner, int32_t kind) : m_owner(owner), m_kind(kind) {}
        void Run(void* message, bool ioFailure, platform::client::SteamAPICall_t call) override;

        leaderboard* m_owner;
        int32_t m_kind;
        platform::client::SteamAPICall_t m_pending = 0;
    };

    struct CallResultBlock {
        CallResult m_results[RESULT_COUNT];
        int32_t m_state = STATE_FINE;
        explicit CallResultBlock(leaderboard* owner)
            : m_results{{owner, RESULT_FIND}, {owner, RESULT_UPLOAD}, {owner, RESULT_DOWNLOAD}} {}
    };

    bool IsPending(int32_t kind);
    // Waits for the call of that kind (an older one is dropped first).
    void Await(int32_t kind, platform::client::SteamAPICall_t call);
    void StartDownload(impl::leaderboard_entry_base* entries, int32_t count, platform::client::ELeaderboardDataRequest request,
                       int32_t first, int32_t last);
    void OnResult(int32_t kind, const void* message, bool ioFailure);

    std::recursive_mutex m_lock;
    platform::client::SteamLeaderboard_t m_board = 0;
    CallResultBlock* m_block;
    impl::leaderboard_entry_base* m_entries = nullptr;
    int32_t m_entryCount = 0;
};

}  // namespace stw::net
