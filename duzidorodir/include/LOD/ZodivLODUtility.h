#pragma once
// The engine module "LOD": levels of detail, their metric and blend types.
#include "ZodivUtility.h"

namespace Zodiv::PLOD {

class PUtilityLOD : public PUtility {
public:
    PUtilityLOD();
    // Registers the group and level classes and lets drawing read the
    // instances' shader levels.
    PResult initialize() override;
};

}  // namespace Zodiv::PLOD
