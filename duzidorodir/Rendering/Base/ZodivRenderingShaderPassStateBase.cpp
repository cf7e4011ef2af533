/*
 * Lists the abstract pass state's one described field, flagged read-only.
 */
#include "Rendering/Base/ZodivRenderingShaderPassStateBase.h"

namespace Zodiv::PRendering {

ZODIV_ABSTRACT_CLASS(PShaderPassStateBase, PBase) {
    ZODIV_MEMBER(m_importantState, PCLASSMEMBER_READ_ONLY);
}

}  // namespace Zodiv::PRendering
