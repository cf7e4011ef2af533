#include "Rendering/Base/ZodivRenderingMaterial.h"

namespace Zodiv::PRendering {

// Its members name the effect classes of the renderer, which register them.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PMaterial, PBase, nullptr, nullptr) {}

}  // namespace Zodiv::PRendering
