/*
 * Registers the character animation classes and then the controller classes when the "Character"
 * utility is initialised, and reports success.
 */
#include "Character/ZodivCharacterUtility.h"

#include "Character/ZodivCharacterAnimationComponent.h"
#include "Character/ZodivCharacterController.h"

namespace Zodiv::PCharacter {

PUtilityCharacter::PUtilityCharacter() : PUtility("Character") {}

PResult PUtilityCharacter::initialize() {
    RegisterCharacterAnimationClasses();
    RegisterCharacterControllerClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PCharacter
