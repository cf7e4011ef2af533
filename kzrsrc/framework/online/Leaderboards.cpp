/*
 * Holds the rows of the latest downloads, the boards' totals and two growing history lists behind
 * one mutex, so that workers can write while the main thread reads. A worker stores its rows
 * first, then the history and the total, and the download result follows last. The row readers
 * look at that result before they touch the rows. A new publish replaces the page rows or the own
 * row, while the history lists grow until the reset.
 */
#include "Leaderboards.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "RankingTasks.h"

namespace {

struct HistoryRow {
    RankingRow m_row;
    int32_t m_boardIndex;
};

// The rows, lists and totals are written by the download workers and read
// by the main thread.
std::mutex s_tableLock;
// One value for all boards: the latest total stored, whichever board it came from. The reset
// leaves it alone.
int32_t s_entryCount = 0;
RankingRow s_pageRows[RANKING_PAGE_ROWS];
RankingRow s_ownRow;
int32_t s_boardTotals[RANKING_BOARD_COUNT] = {};
std::vector<HistoryRow> s_pageHistory;
std::vector<HistoryRow> s_ownHistory;

}  // namespace

int32_t GetRankingBoardIndex(int32_t difficulty, int32_t board) {
    // Both come from script variables: taken wide, and a sum past every board
    // is none rather than an overflow.
    const int64_t index = (int64_t(difficulty) - 1) * 21 + board;
    // Difficulty 2, board 3 gives 21 + 3 = 24, and difficulty 3, board 20 gives 62, the last
    // board. Difficulty 4, board 0 gives 63 and so -1.
    return index >= 0 && index < RANKING_BOARD_COUNT ? int32_t(index) : -1;
}

void ResetRankingTables() {
    std::lock_guard<std::mutex> guard(s_tableLock);
    // The memory goes too: the lists grow again from nothing.
    std::vector<HistoryRow>().swap(s_pageHistory);
    std::vector<HistoryRow>().swap(s_ownHistory);
    for (int32_t& total : s_boardTotals) total = -1;
}

int32_t GetRankingEntryCount() {
    std::lock_guard<std::mutex> guard(s_tableLock);
    return s_entryCount;
}

int32_t GetRankingBoardTotal(int32_t boardIndex) {
    std::lock_guard<std::mutex> guard(s_tableLock);
    if (boardIndex < 0 || boardIndex >= RANKING_BOARD_COUNT) return -1;
    return s_boardTotals[boardIndex];
}

int32_t GetRankingPageHistoryCount() {
    std::lock_guard<std::mutex> guard(s_tableLock);
    return static_cast<int32_t>(s_pageHistory.size());
}

int32_t GetRankingOwnHistoryCount() {
    std::lock_guard<std::mutex> guard(s_tableLock);
    return static_cast<int32_t>(s_ownHistory.size());
}

void AddRankingHistory(bool ownRow, const RankingRow& row, int32_t boardIndex) {
    std::lock_guard<std::mutex> guard(s_tableLock);
    (ownRow ? s_ownHistory : s_pageHistory).push_back(HistoryRow{row, boardIndex});
}

void SetRankingBoardTotal(int32_t boardIndex, int32_t total) {
    std::lock_guard<std::mutex> guard(s_tableLock);
    s_entryCount = total;
    // An index outside the boards still changes the last looked-up count above, but no board's
    // total.
    if (boardIndex >= 0 && boardIndex < RANKING_BOARD_COUNT) s_boardTotals[boardIndex] = total;
}

void StoreRankingRows(bool ownRow, const RankingRow* rows) {
    std::lock_guard<std::mutex> guard(s_tableLock);
    if (ownRow) {
        s_ownRow = rows[0];
    } else {
        // Copies all ten rows, so the caller must pass a full page; rows it did not fill arrive
        // with m_valid 0.
        std::memcpy(s_pageRows, rows, sizeof(s_pageRows));
    }
}

namespace {

void CopyRankingRow(const RankingRow& row, RankingEntry* out) {
    std::memcpy(out->m_name, row.m_name, sizeof(out->m_name));
    // A name that fills the whole array would otherwise have no end.
    out->m_name[RANKING_NAME_SIZE - 1] = 0;
    out->m_score = row.m_score;
    out->m_rank = static_cast<int16_t>(row.m_rank);
    out->m_valid = 1;
    out->m_shown = 1;
}

}  // namespace

bool GetRankingRow(int32_t i, RankingEntry* out) {
    // The download result doubles as the row count: a result of 3 allows rows 0 to 2, while 0
    // (running) and -1 (failed) allow none.
    if (out == nullptr || i < 0 || i >= RANKING_PAGE_ROWS || i >= GetRankingDownloadResult()) return false;
    std::lock_guard<std::mutex> guard(s_tableLock);
    CopyRankingRow(s_pageRows[i], out);
    return true;
}

bool GetMyRankingRow(RankingEntry* out) {
    if (out == nullptr) return false;
    if (GetRankingDownloadResult() > 0) {
        std::lock_guard<std::mutex> guard(s_tableLock);
        if (s_ownRow.m_valid == 1) {
            CopyRankingRow(s_ownRow, out);
            return true;
        }
    }
    // Only the name and the rank are cleared; the other fields of the entry keep what the caller
    // had in them.
    out->m_name[0] = 0;
    out->m_rank = 0;
    return false;
}
