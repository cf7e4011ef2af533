#pragma once
// The modes the main menu starts: 1 a new story, 2 the story continued, 3 a
// chapter chosen in the chapter select, 4 a mission, 5 practice (straight to
// the party choice). Installed into the start-up flow by the program.
#include <cstdint>

namespace vor {
class Task;
}

// Null for any other code.
vor::Task* MakeGameMode(int32_t menuCode);
void InstallGameModes();
