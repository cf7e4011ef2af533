#include "Rendering/ZodivRenderingUtility.h"

namespace Zodiv::PRendering {

PUtilityRendering::PUtilityRendering() : PUtility("Rendering") {}

}  // namespace Zodiv::PRendering
