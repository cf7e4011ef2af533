/*
 * Turns a menu code into a newly allocated mode task, or null, and registers that function with
 * the start-up flow.
 */
#include "GameModes.h"

#include "MissionMode.h"
#include "Practice.h"
#include "StoryMode.h"
#include "TStartup.h"

vor::Task* MakeGameMode(int32_t menuCode) {
    switch (menuCode) {
    case 1:
    case 2:
    case 3: return new TStoryMode(menuCode);
    case 4: return new TMissionMode;
    case 5: return new TPractice(false);
    default: return nullptr;
    }
}

void InstallGameModes() { TStartup::SetModeMaker(&MakeGameMode); }
