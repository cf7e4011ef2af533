#pragma once
// The engine module "Character": character controllers and locomotion.
#include "ZodivUtility.h"

namespace Zodiv::PCharacter {

class PUtilityCharacter : public PUtility {
public:
    PUtilityCharacter();
};

}  // namespace Zodiv::PCharacter
