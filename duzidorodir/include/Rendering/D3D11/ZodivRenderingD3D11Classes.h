#pragma once
// The Direct3D 11 classes' part of engine start-up: their registration
// completed after every module has started, in the order files expect.
#include "ZodivResult.h"

namespace Zodiv::PRendering {

void RegisterD3D11Classes();

}  // namespace Zodiv::PRendering
