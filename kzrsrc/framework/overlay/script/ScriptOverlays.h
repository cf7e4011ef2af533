#pragma once
// Where the script overlays meet their scripts: the script folder and the
// text-bank texts they show.
#include <cstdint>

namespace overlay {

// The folder of the exit window's and the loading tips' scripts.
inline constexpr const char* SCRIPT_FOLDER = "make_data/AvsScript/Q5/game";

// The exit question: text 12 of group 0.
inline constexpr int32_t EXIT_TEXT_GROUP = 0;
inline constexpr int32_t EXIT_TEXT_NUMBER = 12;
// The tips: texts 0 to 27 of group 5.
inline constexpr int32_t TIP_TEXT_GROUP = 5;
inline constexpr int32_t TIP_COUNT = 28;

}  // namespace overlay
