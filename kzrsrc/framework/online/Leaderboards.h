#pragma once
// The leaderboards' shared results, read by the ranking screens: one board
// per difficulty (1 to 3) and board (0 the total, 1 to 20 the missions),
// board index (difficulty - 1) x 21 + board, each board's entry total as
// last downloaded, and the rows every download filled, kept in two history
// lists. The boot empties them once.
#include <cstdint>

constexpr int32_t RANKING_BOARD_COUNT = 63;
constexpr int32_t RANKING_PAGE_ROWS = 10;
constexpr int32_t RANKING_NAME_SIZE = 65;  // 64 characters and the NUL

struct RankingRow {
    int32_t m_valid;  // 1 once filled
    int32_t m_rank;   // the global rank
    int32_t m_score;
    char m_name[RANKING_NAME_SIZE];  // the user's persona name
};

// A row as the ranking screen keeps it.
struct RankingEntry {
    char m_name[RANKING_NAME_SIZE];
    int16_t m_rank;
    int32_t m_valid;
    int32_t m_score;
    int32_t m_shown;
};

// (difficulty - 1) x 21 + board; -1 when that is no board.
int32_t GetRankingBoardIndex(int32_t difficulty, int32_t board);

// Empties both history lists and sets every board's total to -1 (not yet
// downloaded).
void ResetRankingTables();

// The entry total of the board last looked up.
int32_t GetRankingEntryCount();
// The total the last download of that board found; -1 before one, and for
// an index outside the boards.
int32_t GetRankingBoardTotal(int32_t boardIndex);
// Rows the downloads filled since the reset: pages, and the player's own rows.
int32_t GetRankingPageHistoryCount();
int32_t GetRankingOwnHistoryCount();
// Appends a filled row with its board index to the page or the own list.
void AddRankingHistory(bool ownRow, const RankingRow& row, int32_t boardIndex);
// The worker's side: the rows of the download being published, before its
// result (ten page rows, or the own row).
void StoreRankingRows(bool ownRow, const RankingRow* rows);

// The main thread's side, valid once the download task posted its result.
// Page row i while i is below the download result.
bool GetRankingRow(int32_t i, RankingEntry* out);
// The player's own row; else an empty name and rank 0.
bool GetMyRankingRow(RankingEntry* out);

// Keeps a download's entry total: as the board's total and as the last looked up.
void SetRankingBoardTotal(int32_t boardIndex, int32_t total);
