#include "Leaderboards.h"

#include <vector>

namespace {

struct HistoryRow {
    RankingRow m_row;
    int32_t m_boardIndex;
};

int32_t s_entryCount = 0;
int32_t s_boardTotals[RANKING_BOARD_COUNT] = {};
std::vector<HistoryRow> s_pageHistory;
std::vector<HistoryRow> s_ownHistory;

}  // namespace

int32_t GetRankingBoardIndex(int32_t difficulty, int32_t board) {
    return (difficulty - 1) * 21 + board;
}

void ResetRankingTables() {
    // The memory goes too: the lists grow again from nothing.
    std::vector<HistoryRow>().swap(s_pageHistory);
    std::vector<HistoryRow>().swap(s_ownHistory);
    for (int32_t& total : s_boardTotals) total = -1;
}

int32_t GetRankingEntryCount() {
    return s_entryCount;
}

int32_t GetRankingBoardTotal(int32_t boardIndex) {
    if (boardIndex < 0 || boardIndex >= RANKING_BOARD_COUNT) return -1;
    return s_boardTotals[boardIndex];
}

int32_t GetRankingPageHistoryCount() {
    return static_cast<int32_t>(s_pageHistory.size());
}

int32_t GetRankingOwnHistoryCount() {
    return static_cast<int32_t>(s_ownHistory.size());
}

void AddRankingHistory(bool ownRow, const RankingRow& row, int32_t boardIndex) {
    (ownRow ? s_ownHistory : s_pageHistory).push_back(HistoryRow{row, boardIndex});
}

void SetRankingBoardTotal(int32_t boardIndex, int32_t total) {
    s_entryCount = total;
    if (boardIndex >= 0 && boardIndex < RANKING_BOARD_COUNT) s_boardTotals[boardIndex] = total;
}
