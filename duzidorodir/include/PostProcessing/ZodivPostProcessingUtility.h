#pragma once
// The engine module "PostProcessing": it registers the post-effect classes
// at start-up and owns the post-processing cluster, whose objects it destroys
// at shut-down (effects must not be rendered after that).
#include "ZodivUtility.h"

namespace Zodiv::PPostProcessing {

class PUtilityPostProcessing : public PUtility {
public:
    PUtilityPostProcessing();
    // Every post-processing class in its registration order; always 0.
    PResult initialize() override;
    // Every instance list of the post-processing cluster; always 0.
    PResult terminate() override;
};

// The classes' registration in the module's order (also run by initialize).
void RegisterPostProcessingClasses();

}  // namespace Zodiv::PPostProcessing
