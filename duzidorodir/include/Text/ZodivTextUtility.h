#pragma once
// The engine module "Text": bitmap fonts and the scene render pass types of
// the seven text styles.
#include <cstdint>

#include "ZodivUtility.h"

namespace Zodiv::PRendering {
class PSceneRenderPassType;
}

namespace Zodiv::PText {

class PUtilityText : public PUtility {
public:
    PUtilityText();
    // Registers the font classes; 0.
    PResult initialize() override;

    // The pass type of a text style: the table's entry, else the style's name
    // looked up among the registered types (and kept, found or not). Null
    // for a style past the seven.
    static PRendering::PSceneRenderPassType* getRenderPassType(uint32_t mode);
    // The style's pass-type name ("RenderText_..."); null past the seven.
    static const char* GetRenderModeName(uint32_t mode);
};

}  // namespace Zodiv::PText
