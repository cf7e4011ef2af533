#pragma once
// The engine module "Game": game settings.
#include "ZodivUtility.h"

namespace Zodiv::PGame {

class PUtilityGame : public PUtility {
public:
    PUtilityGame();
    PResult initialize() override;
};

}  // namespace Zodiv::PGame
