#pragma once
// Score uploads and ranking downloads. Each runs on a detached worker
// thread that finds the board named by its index ("%02d"), makes its
// request and waits for the answer, pumping the platform's callbacks, for
// at most about 5 seconds per wait; its task reports the result to its
// parent. One request at a time: the results are single.
#include <cstdint>

#include "ZodivTask.h"

// -1 while an upload runs, then 0 (done) or 1 (failed).
int32_t GetRankingUploadResult();
// 0 while a download runs, then the rows filled (at least 1) or -1.
int32_t GetRankingDownloadResult();
// Workers still running, for shutdown and tests.
int32_t GetRankingWorkerCount();

class TRankingUpload : public vor::zodiv::ZodivTask {
public:
    // The player's score of the board (0 the total, 1 to 20 the missions)
    // at the current "$difficulty".
    explicit TRankingUpload(int32_t board);
    int32_t Update() override;
};

class TRankingDownload : public vor::zodiv::ZodivTask {
public:
    static constexpr uint32_t CANCEL_BUTTON = 0x10;

    // Ten rows from firstRank, or the player's own row when it is 0.
    TRankingDownload(int32_t board, int32_t difficulty, int32_t firstRank);
    int32_t Update() override;
};
