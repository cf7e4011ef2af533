#pragma once
// The game's settings as files and scripts see them: every input map of the
// game and the one in use. Nothing in the program reads them directly.
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PInputs {
class PInputMap;
}

namespace Zodiv::PGame {

class PGameSettings : public PBase {
    ZODIV_CLASS(PGameSettings);

public:
    // The maps are shared, never owned: copies share them, destruction leaves them.
    PArray<PInputs::PInputMap*> m_inputMaps;
    PInputs::PInputMap* m_inputMap = nullptr;
};

static_assert(sizeof(PGameSettings) == 24 && alignof(PGameSettings) == 8);

}  // namespace Zodiv::PGame
