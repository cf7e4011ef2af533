#include "Game/ZodivGameSettings.h"

#include "Inputs/ZodivInputsMap.h"

namespace Zodiv::PGame {

// Declared by the "Game" module at start-up.
ZODIV_CONCRETE_CLASS(PGameSettings, PBase) {
    ZODIV_MEMBER(m_inputMap);
    ZODIV_MEMBER(m_inputMaps);
}

}  // namespace Zodiv::PGame
