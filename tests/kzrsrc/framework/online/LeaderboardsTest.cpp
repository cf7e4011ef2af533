/*
 * Checks how difficulty and board map to one flat ranking index, and that one reset clears the
 * totals and download histories kept in shared tables.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Leaderboards.h"

namespace {

TEST(Leaderboards, BoardsAreNumberedByDifficultyThenBoard) {
    EXPECT_EQ(GetRankingBoardIndex(1, 0), 0);
    // Each difficulty spans 21 boards: (2 - 1) * 21 + 3 = 24.
    EXPECT_EQ(GetRankingBoardIndex(2, 3), 24);
    EXPECT_EQ(GetRankingBoardIndex(3, 20), RANKING_BOARD_COUNT - 1);
    // Script values past every board, at both ends of int32, are none.
    const int32_t none[][2] = {{4, 0},         {1, -1},        {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},
                               {INT32_MIN, 5}, {2, INT32_MAX}, {1, INT32_MIN}};
    for (const auto& c : none) EXPECT_EQ(GetRankingBoardIndex(c[0], c[1]), -1) << c[0] << " " << c[1];
}

TEST(Leaderboards, TheResetForgetsEveryBoardsTotalAndTheRowsDownloaded) {
    RankingRow row{1, 7, 12000, "someone"};
    SetRankingBoardTotal(24, 90);
    SetRankingBoardTotal(0, 3);
    AddRankingHistory(false, row, 24);
    // The same row added twice counts twice: histories don't merge duplicates.
    AddRankingHistory(false, row, 24);
    AddRankingHistory(true, row, 0);
    EXPECT_EQ(GetRankingBoardTotal(24), 90);
    // Reading board 24's total just above doesn't move this count, which stays with board 0.
    EXPECT_EQ(GetRankingEntryCount(), 3);  // the board last looked up
    EXPECT_EQ(GetRankingPageHistoryCount(), 2);
    EXPECT_EQ(GetRankingOwnHistoryCount(), 1);

    ResetRankingTables();
    for (int32_t board = 0; board < RANKING_BOARD_COUNT; ++board) EXPECT_EQ(GetRankingBoardTotal(board), -1) << board;
    EXPECT_EQ(GetRankingPageHistoryCount(), 0);
    EXPECT_EQ(GetRankingOwnHistoryCount(), 0);
    // Indexes outside the table also read -1, so a failed GetRankingBoardIndex result can be
    // passed straight in.
    EXPECT_EQ(GetRankingBoardTotal(-1), -1);
    EXPECT_EQ(GetRankingBoardTotal(RANKING_BOARD_COUNT), -1);
}

}  // namespace
