#pragma once
// The engine module "PostProcessing": post effects.
#include "ZodivUtility.h"

namespace Zodiv::PPostProcessing {

class PUtilityPostProcessing : public PUtility {
public:
    PUtilityPostProcessing();
};

}  // namespace Zodiv::PPostProcessing
