#pragma once
// The engine module "Rendering": rendering classes, texture formats, scene-wide parameters and render passes.
#include "ZodivUtility.h"

namespace Zodiv::PRendering {

class PUtilityRendering : public PUtility {
public:
    PUtilityRendering();
    // The rendering classes' members, the texture formats, the
    // render-context lock's wake-up event, then the pass types' numbers.
    PResult initialize() override;
    PResult terminate() override;
};

}  // namespace Zodiv::PRendering
