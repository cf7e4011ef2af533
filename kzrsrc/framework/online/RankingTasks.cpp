#include "RankingTasks.h"

#include <atomic>
#include <cstdio>
#include <cstring>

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
std::atomic<int32_t> s_rankingWorkers{0};
// The cancel button as the main thread last saw it; the workers do not read
// the pad, which the main thread rewrites every frame.
std::atomic<bool> s_downloadCancelHeld{false};

constexpr float kRankingWaitSeconds = 5.0f;

struct RankingWork {
    int32_t m_boardIndex;
    int32_t m_score;      // uploads
    int32_t m_firstRank;  // downloads
};

void BoardName(int32_t boardIndex, char (&name)[16]) {
    std::snprintf(name, sizeof(name), "%02d", boardIndex);
}

enum class RankingAwait { Found, Upload, Download };

// True when the wait timed out (or was cut by the cancel button).
bool RankingWait(stw::net::leaderboard& board, RankingAwait what, bool cancellable) {
    float t = 0.0f;
    for (;;) {
        const bool waiting = what == RankingAwait::Found    ? !board.IsFound()
                             : what == RankingAwait::Upload ? board.IsUploading()
                                                            : board.IsDownloading();
        if (!waiting || t >= kRankingWaitSeconds) break;
        if (cancellable && s_downloadCancelHeld.load(std::memory_order_relaxed)) {
            t = kRankingWaitSeconds;
            break;
        }
        PlatformClientRunCallbacks();
        win32::Sleep(16);
        t += 1.0f / 60.0f;
    }
    return t >= 4.999f;
}

void RunUpload(const RankingWork& work) {
    stw::net::leaderboard board;
    char name[16];
    BoardName(work.m_boardIndex, name);
    board.Find(name);
    if (RankingWait(board, RankingAwait::Found, false)) {
        board.Cancel();
        s_uploadResult.store(1, std::memory_order_release);
        return;
    }
    board.Upload(work.m_score, nullptr, 0);
    if (RankingWait(board, RankingAwait::Upload, false)) {
        board.Cancel();
        s_uploadResult.store(1, std::memory_order_release);
        return;
    }
    const int32_t result = board.IsFailed() ? 1 : 0;
    board.Cancel();
    s_uploadResult.store(result, std::memory_order_release);
}

void FillRankingRow(RankingRow* row, const stw::net::impl::leaderboard_entry_base& entry) {
    row->m_valid = 1;
    row->m_rank = entry.m_rank;
    row->m_score = entry.m_score;
    platform::client::ISteamFriends* friends = platform::client::SteamFriends();
    const char* persona = friends != nullptr ? friends->GetFriendPersonaName(entry.m_user) : "";
    std::snprintf(row->m_name, sizeof(row->m_name), "%s", persona);
}

void RunDownload(const RankingWork& work) {
    const bool ownRow = work.m_firstRank == 0;
    RankingRow* rows = ownRow ? GetRankingOwnRow() : GetRankingPageRows();
    const int32_t rowCount = ownRow ? 1 : RANKING_PAGE_ROWS;
    std::memset(rows, 0, sizeof(RankingRow) * size_t(rowCount));

    stw::net::leaderboard board;
    char name[16];
    BoardName(work.m_boardIndex, name);
    board.Find(name);
    if (RankingWait(board, RankingAwait::Found, true)) {
        board.Cancel();
        s_downloadResult.store(-1, std::memory_order_release);
        return;
    }
    const int32_t total = board.GetEntryCount();
    if (total == 0) {
        board.Cancel();
        s_downloadResult.store(-1, std::memory_order_release);
        return;
    }
    stw::net::leaderboard_entry<0> entries[RANKING_PAGE_ROWS];
    if (ownRow) {
        board.DownloadAroundUser(entries, 1, 0, 0);
    } else {
        board.DownloadRange(entries, RANKING_PAGE_ROWS, work.m_firstRank, work.m_firstRank + RANKING_PAGE_ROWS - 1);
    }
    if (RankingWait(board, RankingAwait::Download, true)) {
        board.Cancel();
        s_downloadResult.store(-1, std::memory_order_release);
        return;
    }
    int32_t filled = 0;
    if (!board.IsFailed()) {
        for (int32_t i = 0; i < rowCount; ++i) {
            if (entries[i].m_user == 0) continue;
            FillRankingRow(&rows[i], entries[i]);
            AddRankingHistory(ownRow, rows[i], work.m_boardIndex);
            ++filled;
        }
    }
    board.Cancel();
    SetRankingBoardTotal(work.m_boardIndex, total);
    s_downloadResult.store(filled > 0 ? filled : -1, std::memory_order_release);
}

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
    s_rankingWorkers.fetch_add(1, std::memory_order_acq_rel);
    win32::HANDLE thread = win32::CreateThread(nullptr, 0, main, work, 0, nullptr);
    if (thread == nullptr) {
        s_rankingWorkers.fetch_sub(1, std::memory_order_acq_rel);
        delete work;
        return false;
    }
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
    const int32_t difficulty = VariableHandle("$difficulty").Get();
    if (difficulty < 1 || difficulty > 3) {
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
    s_uploadResult.store(-1, std::memory_order_release);
    RankingWork* work = new RankingWork{GetRankingBoardIndex(difficulty, board), score, 0};
    if (!StartRankingWorker(RankingUploadMain, work)) s_uploadResult.store(1, std::memory_order_release);
}

int32_t TRankingUpload::Update() {
    const int32_t result = GetRankingUploadResult();
    if (result == -1) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(result);
    return vor::TASK_FINISHED;
}

TRankingDownload::TRankingDownload(int32_t board, int32_t difficulty, int32_t firstRank) {
    s_downloadResult.store(0, std::memory_order_release);
    s_downloadCancelHeld.store(vor::GetPad(0).IsHeld(CANCEL_BUTTON) != 0, std::memory_order_relaxed);
    const int32_t boardIndex = GetRankingBoardIndex(difficulty, board);
    if (boardIndex < 0 || boardIndex >= RANKING_BOARD_COUNT || firstRank < 0) {
        s_downloadResult.store(-1, std::memory_order_release);
        return;
    }
    RankingWork* work = new RankingWork{boardIndex, 0, firstRank};
    if (!StartRankingWorker(RankingDownloadMain, work)) s_downloadResult.store(-1, std::memory_order_release);
}

int32_t TRankingDownload::Update() {
    s_downloadCancelHeld.store(vor::GetPad(0).IsHeld(CANCEL_BUTTON) != 0, std::memory_order_relaxed);
    const int32_t result = GetRankingDownloadResult();
    if (result == 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(result);
    return vor::TASK_FINISHED;
}
