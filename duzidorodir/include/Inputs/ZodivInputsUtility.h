#pragma once
// The engine module "Inputs": input classes and input semantics.
#include "ZodivUtility.h"

namespace Zodiv::PInputs {

class PUtilityInputs : public PUtility {
public:
    PUtilityInputs();
    PResult initialize() override;
};

}  // namespace Zodiv::PInputs
