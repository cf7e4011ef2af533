/*
 * Makes three abstract buffer bases known to reflection; the constant and structured ones expose
 * their members as read-only, and the indirect-arguments one exposes none.
 */
#include "Rendering/Base/ZodivRenderingBufferBase.h"

namespace Zodiv::PRendering {

ZODIV_ABSTRACT_CLASS(PConstantBufferBase, PBase) {
    ZODIV_MEMBER(m_size, PCLASSMEMBER_READ_ONLY);
}

ZODIV_ABSTRACT_CLASS(PStructuredBufferBase, PBase) {
    ZODIV_MEMBER(m_elementCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_elementSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_flags, PCLASSMEMBER_READ_ONLY);
}

ZODIV_ABSTRACT_CLASS(PIndirectArgsBufferBase, PBase) {}

}  // namespace Zodiv::PRendering
