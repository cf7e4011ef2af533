/*
 * Runs score uploads and ranking downloads on worker threads and reports their results through
 * tasks. A task's constructor numbers its request, sets the result to its running value, gathers
 * the input on the main thread and starts a worker with its own copy. The worker finds the board,
 * makes its request, polls for the answer and publishes under s_publishLock, where an outdated
 * request is dropped. The task's Update watches the atomic result, posts it to the parent and
 * ends. Uploads and downloads have separate counters and results, so one does not outdate the
 * other.
 */
#include "RankingTasks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Leaderboards.h"
#include "NetLeaderboard.h"
#include "Pad.h"
#include "PlatformClient.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "client/Client.h"
#include "win32/Win32Handle.h"
#include "win32/Win32Thread.h"
#include "win32/Win32Time.h"

namespace win32 = platform::win32;

namespace {

// Published last by a worker (release), read by the main thread (acquire):
// the rows written before are then complete.
std::atomic<int32_t> s_uploadResult{0};
std::atomic<int32_t> s_downloadResult{0};
// Raised before a thread is created and lowered as the worker's last step, so 0 means that no
// worker is still using its data.
std::atomic<int32_t> s_rankingWorkers{0};
// The cancel button as the main thread last saw it; the workers do not read
// the pad, which the main thread rewrites every frame.
std::atomic<bool> s_downloadCancelHeld{false};
// Each task numbers its request. A worker whose task has gone (the ranking
// screen closed while it waited) may answer after a newer request began:
// only the newest request's worker publishes its rows and result.
std::mutex s_publishLock;
uint32_t s_uploadRequest = 0;    // guarded by s_publishLock
uint32_t s_downloadRequest = 0;  // guarded by s_publishLock

// The limit of a single wait; a request waits twice, for the board and for the answer, so it can
// take about twice this long.
constexpr float kRankingWaitSeconds = 5.0f;

// A worker's own copy of its input, so the task may go away while the worker runs. It is allocated
// by the task and deleted by the worker, or by StartRankingWorker when no thread starts. A first
// rank of 0 in a download means the player's own row.
struct RankingWork {
    int32_t m_boardIndex;
    int32_t m_score;      // uploads
    int32_t m_firstRank;  // downloads
    uint32_t m_request;
};

// Sets the running value and takes the new number under one lock. Otherwise an older worker could
// publish between the two steps and its result would pass for the new request's.
uint32_t BeginRequest(uint32_t& counter, std::atomic<int32_t>& result, int32_t running) {
    std::lock_guard<std::mutex> guard(s_publishLock);
    result.store(running, std::memory_order_release);
    return ++counter;
}

void PublishUpload(const RankingWork& work, int32_t result) {
    std::lock_guard<std::mutex> guard(s_publishLock);
    // If request 4 is still waiting when request 5 begins, the answer of 4 finds the counter at 5
    // and is discarded.
    if (work.m_request == s_uploadRequest) s_uploadResult.store(result, std::memory_order_release);
}

// The rows first, the result last. total below 0: the board was not looked up.
void PublishDownload(const RankingWork& work, const RankingRow* rows, int32_t total, int32_t result) {
    std::lock_guard<std::mutex> guard(s_publishLock);
    if (work.m_request != s_downloadRequest) return;
    const bool ownRow = work.m_firstRank == 0;
    // A failed download arrives here with zeroed rows, so it also wipes the rows of the one
    // before.
    StoreRankingRows(ownRow, rows);
    for (int32_t i = 0; i < (ownRow ? 1 : RANKING_PAGE_ROWS); ++i) {
        if (rows[i].m_valid == 1) AddRankingHistory(ownRow, rows[i], work.m_boardIndex);
    }
    if (total >= 0) SetRankingBoardTotal(work.m_boardIndex, total);
    s_downloadResult.store(result, std::memory_order_release);
}

void BoardName(int32_t boardIndex, char (&name)[16]) {
    // Board 5 becomes "05" and board 62 becomes "62"; these are the names the boards are looked up
    // by.
    std::snprintf(name, sizeof(name), "%02d", boardIndex);
}

enum class RankingAwait { Found, Upload, Download };

// True when the wait timed out (or was cut by the cancel button).
bool RankingWait(stw::net::leaderboard& board, RankingAwait what, bool cancellable) {
    // Time is counted in passes, not measured: each adds a sixtieth, so the limit is reached after
    // about 300 passes of at least 16 ms each.
    float t = 0.0f;
    for (;;) {
        const bool waiting = what == RankingAwait::Found    ? !board.IsFound()
                             : what == RankingAwait::Upload ? board.IsUploading()
                                                            : board.IsDownloading();
        if (!waiting || t >= kRankingWaitSeconds) break;
        if (cancellable && s_downloadCancelHeld.load(std::memory_order_relaxed)) {
            // Raising the time to the limit makes a cancel return the same answer as a timeout, so
            // callers need one failure path.
            t = kRankingWaitSeconds;
            break;
        }
        PlatformClientRunCallbacks();
        win32::Sleep(16);
        t += 1.0f / 60.0f;
    }
    // The limit is a little under 5 to absorb the rounding of the added sixtieths. An answer seen
    // only on the very last pass therefore still counts as timed out.
    return t >= 4.999f;
}

void RunUpload(const RankingWork& work) {
    stw::net::leaderboard board;
    char name[16];
    BoardName(work.m_boardIndex, name);
    board.Find(name);
    // A search that fails leaves the board unset, so it too ends here after the full wait, with
    // result 1.
    if (RankingWait(board, RankingAwait::Found, false)) {
        board.Cancel();
        PublishUpload(work, 1);
        return;
    }
    board.Upload(work.m_score, nullptr, 0);
    if (RankingWait(board, RankingAwait::Upload, false)) {
        board.Cancel();
        PublishUpload(work, 1);
        return;
    }
    // The wait ends on a refused upload as well as on a good one; only the failed state tells them
    // apart.
    const int32_t result = board.IsFailed() ? 1 : 0;
    board.Cancel();
    PublishUpload(work, result);
}

void FillRankingRow(RankingRow* row, const stw::net::impl::leaderboard_entry_base& entry) {
    row->m_valid = 1;
    row->m_rank = entry.m_rank;
    row->m_score = entry.m_score;
    platform::client::ISteamFriends* friends = platform::client::SteamFriends();
    const char* persona = friends != nullptr ? friends->GetFriendPersonaName(entry.m_user) : "";
    // Cuts a longer persona name to what fits and always ends it with a NUL.
    std::snprintf(row->m_name, sizeof(row->m_name), "%s", persona);
}

// Each way out publishes a result other than 0. The task treats 0 as still running, so a path that
// published nothing would leave it waiting forever.
void RunDownload(const RankingWork& work) {
    const bool ownRow = work.m_firstRank == 0;
    const int32_t rowCount = ownRow ? 1 : RANKING_PAGE_ROWS;
    // Filled here and published whole: the shared rows belong to the newest download.
    RankingRow rows[RANKING_PAGE_ROWS] = {};

    stw::net::leaderboard board;
    char name[16];
    BoardName(work.m_boardIndex, name);
    board.Find(name);
    if (RankingWait(board, RankingAwait::Found, true)) {
        board.Cancel();
        PublishDownload(work, rows, -1, -1);
        return;
    }
    const int32_t total = board.GetEntryCount();
    // Nothing to fetch. The total is passed as -1, which leaves the stored total of the board
    // unchanged.
    if (total == 0) {
        board.Cancel();
        PublishDownload(work, rows, -1, -1);
        return;
    }
    // These live on the stack and are destroyed before board, so each path below calls Cancel
    // first to make the board forget them.
    stw::net::leaderboard_entry<0> entries[RANKING_PAGE_ROWS];
    if (ownRow) {
        board.DownloadAroundUser(entries, 1, 0, 0);
    } else {
        // Both ends are included: a first rank of 11 asks for ranks 11 to 20.
        board.DownloadRange(entries, RANKING_PAGE_ROWS, work.m_firstRank, work.m_firstRank + RANKING_PAGE_ROWS - 1);
    }
    if (RankingWait(board, RankingAwait::Download, true)) {
        board.Cancel();
        PublishDownload(work, rows, -1, -1);
        return;
    }
    int32_t filled = 0;
    if (!board.IsFailed()) {
        for (int32_t i = 0; i < rowCount; ++i) {
            // User 0 marks an entry the answer did not fill. On a board of 23, a page from rank 21
            // fills three rows and the result is 3.
            if (entries[i].m_user == 0) continue;
            FillRankingRow(&rows[i], entries[i]);
            ++filled;
        }
    }
    board.Cancel();
    // No filled row is published as -1 because 0 would read as still running. The total was looked
    // up, so it is kept even then.
    PublishDownload(work, rows, total, filled > 0 ? filled : -1);
}

// Thread entry: it owns the work, deletes it after the run and lowers the worker count last, as
// the download's entry below does too.
win32::DWORD RankingUploadMain(void* parameter) {
    RankingWork* work = static_cast<RankingWork*>(parameter);
    RunUpload(*work);
    delete work;
    s_rankingWorkers.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

win32::DWORD RankingDownloadMain(void* parameter) {
    RankingWork* work = static_cast<RankingWork*>(parameter);
    RunDownload(*work);
    delete work;
    s_rankingWorkers.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

// Starts a detached worker; false when the thread cannot start.
bool StartRankingWorker(win32::LPTHREAD_START_ROUTINE main, RankingWork* work) {
    // Counted before the thread exists; a quick worker could otherwise finish first and take the
    // count below zero.
    s_rankingWorkers.fetch_add(1, std::memory_order_acq_rel);
    win32::HANDLE thread = win32::CreateThread(nullptr, 0, main, work, 0, nullptr);
    if (thread == nullptr) {
        s_rankingWorkers.fetch_sub(1, std::memory_order_acq_rel);
        // No worker took over the work, so it is released here; the caller must not use the
        // pointer after this call either way.
        delete work;
        return false;
    }
    // Closing the handle does not stop the thread; it only means that nobody will wait for it
    // through this handle.
    win32::CloseHandle(thread);
    return true;
}

}  // namespace

int32_t GetRankingUploadResult() {
    return s_uploadResult.load(std::memory_order_acquire);
}

int32_t GetRankingDownloadResult() {
    return s_downloadResult.load(std::memory_order_acquire);
}

int32_t GetRankingWorkerCount() {
    return s_rankingWorkers.load(std::memory_order_acquire);
}

TRankingUpload::TRankingUpload(int32_t board) {
    // Whatever follows, an older worker's answer is no longer this task's.
    const uint32_t request = BeginRequest(s_uploadRequest, s_uploadResult, -1);
    const int32_t difficulty = VariableHandle("$difficulty").Get();
    if (difficulty < 1 || difficulty > 3) {
        // Without a valid difficulty nothing is sent and the upload counts as done. A plain store
        // is enough because no worker carries this request's number.
        s_uploadResult.store(0, std::memory_order_release);
        return;
    }
    // The score is read here, on the main thread that writes the records.
    int32_t score = 0;
    if (board == 0) {
        score = GetRunScoreTotal();
    } else if (const MissionRecord* record = GetMissionRecord(difficulty, board - 1)) {
        score = record->m_score;
    } else {
        s_uploadResult.store(1, std::memory_order_release);
        return;
    }
    RankingWork* work = new RankingWork{GetRankingBoardIndex(difficulty, board), score, 0, request};
    if (!StartRankingWorker(RankingUploadMain, work)) s_uploadResult.store(1, std::memory_order_release);
}

// Results set in the constructor also reach the parent through here, so it gets its event whether
// or not a worker ever started.
int32_t TRankingUpload::Update() {
    const int32_t result = GetRankingUploadResult();
    if (result == -1) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(result);
    return vor::TASK_FINISHED;
}

TRankingDownload::TRankingDownload(int32_t board, int32_t difficulty, int32_t firstRank) {
    const uint32_t request = BeginRequest(s_downloadRequest, s_downloadResult, 0);
    // Set before the worker starts, so that a press left over from an earlier download cannot cut
    // this one short.
    s_downloadCancelHeld.store(vor::GetPad(0).IsHeld(CANCEL_BUTTON) != 0, std::memory_order_relaxed);
    const int32_t boardIndex = GetRankingBoardIndex(difficulty, board);
    // Refused without a worker; difficulty 4, for example, has no board and its index comes back
    // as -1.
    if (boardIndex < 0 || boardIndex >= RANKING_BOARD_COUNT || firstRank < 0) {
        s_downloadResult.store(-1, std::memory_order_release);
        return;
    }
    RankingWork* work = new RankingWork{boardIndex, 0, firstRank, request};
    if (!StartRankingWorker(RankingDownloadMain, work)) s_downloadResult.store(-1, std::memory_order_release);
}

int32_t TRankingDownload::Update() {
    // Refreshed on each update, since the worker sees the button only through this flag. Relaxed
    // order is enough because no other data depends on it.
    s_downloadCancelHeld.store(vor::GetPad(0).IsHeld(CANCEL_BUTTON) != 0, std::memory_order_relaxed);
    const int32_t result = GetRankingDownloadResult();
    // Here 0 means running, unlike the upload, where it means done and -1 means running.
    if (result == 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(result);
    return vor::TASK_FINISHED;
}
