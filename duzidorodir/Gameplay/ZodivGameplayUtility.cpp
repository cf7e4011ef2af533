#include "Gameplay/ZodivGameplayUtility.h"

namespace Zodiv::PGameplay {

PUtilityGameplay::PUtilityGameplay() : PUtility("Gameplay") {}

}  // namespace Zodiv::PGameplay
