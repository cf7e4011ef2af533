#pragma once
// The engine module "Rendering": rendering classes, texture formats, scene-wide parameters and render passes.
#include "ZodivUtility.h"

namespace Zodiv::PRendering {

class PUtilityRendering : public PUtility {
public:
    PUtilityRendering();
};

}  // namespace Zodiv::PRendering
