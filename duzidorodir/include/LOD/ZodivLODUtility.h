#pragma once
// The engine module "LOD": levels of detail, their metric and blend types.
#include "ZodivUtility.h"

namespace Zodiv::PLOD {

class PUtilityLOD : public PUtility {
public:
    PUtilityLOD();
};

}  // namespace Zodiv::PLOD
