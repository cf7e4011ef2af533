#pragma once
// The codes a stage posts to the mode that plays it: the pause's restart and
// give-up, the mission check's verdicts, and the story's stage changes and
// chapter clears. Anything else is a script or loader that has finished.
#include <cstdint>

enum : int32_t {
    STAGE_RESTART = 2988,
    STAGE_GIVE_UP = 171,
    STAGE_MISSION_CLEARED = 0xFF00,
    STAGE_MISSION_FAILED = 0xFF01,
};

// Bits 24-30 set with bit 31 clear; a negative code is a stage change.
inline bool IsChapterClearCode(int32_t code) {
    return code >= 0 && (uint32_t(code) & 0x7F000000u) == 0x7F000000u;
}

// The start script that follows a stage change.
inline int32_t GetStageChangeStart(int32_t code) {
    return int32_t((uint32_t(code) >> 8) & 0xFFu);
}
