#include "Game/ZodivGameUtility.h"

namespace Zodiv::PGame {

PUtilityGame::PUtilityGame() : PUtility("Game") {}

}  // namespace Zodiv::PGame
