#pragma once
// The engine module "Rendering": rendering classes, texture formats, scene-wide parameters and render passes.
#include "ZodivUtility.h"

namespace Zodiv::PRendering {

class PUtilityRendering : public PUtility {
public:
    PUtilityRendering();
    // The resource classes' members, the texture formats, then the
    // render-context lock's wake-up event.
    PResult initialize() override;
    PResult terminate() override;
};

}  // namespace Zodiv::PRendering
