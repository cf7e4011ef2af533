#pragma once
// The engine module "Character": character controllers and locomotion.
#include "ZodivUtility.h"

namespace Zodiv::PCharacter {

class PUtilityCharacter : public PUtility {
public:
    PUtilityCharacter();
    // Registers the character components and their configuration classes.
    PResult initialize() override;
};

}  // namespace Zodiv::PCharacter
