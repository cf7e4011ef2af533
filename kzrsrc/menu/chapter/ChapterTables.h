#pragma once
// What the chapter screens know of the story's chapters: how many stages
// each of the sixteen has (the same on every difficulty).
#include <cstdint>

#include "RecordData.h"

// Chapter 1 to 16; 0 outside.
inline int32_t GetChapterStageCount(int32_t chapter) {
    constexpr int32_t kStages[STORY_CHAPTERS] = {1, 5, 3, 3, 1, 4, 4, 4, 4, 5, 9, 9, 1, 4, 1, 1};
    return chapter >= 1 && chapter <= STORY_CHAPTERS ? kStages[chapter - 1] : 0;
}
