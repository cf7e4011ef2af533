#include "Rendering/Base/ZodivRenderingMaterial.h"

namespace Zodiv::PRendering {

// The record lives here, beside the class, so that material sets below the
// renderer can name it; its members, methods and default instance name the
// renderer's effect classes, and RegisterMaterialClass (in the renderer) adds them.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PMaterial, PBase, nullptr, nullptr) {}

}  // namespace Zodiv::PRendering
