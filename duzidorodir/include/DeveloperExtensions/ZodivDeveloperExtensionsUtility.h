#pragma once
// The engine module "DeveloperExtensions": developer tools.
#include "ZodivUtility.h"

namespace Zodiv::PDeveloperExtensions {

class PUtilityDeveloperExtensions : public PUtility {
public:
    PUtilityDeveloperExtensions();
};

}  // namespace Zodiv::PDeveloperExtensions
