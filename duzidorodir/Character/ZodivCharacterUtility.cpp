#include "Character/ZodivCharacterUtility.h"

namespace Zodiv::PCharacter {

PUtilityCharacter::PUtilityCharacter() : PUtility("Character") {}

}  // namespace Zodiv::PCharacter
