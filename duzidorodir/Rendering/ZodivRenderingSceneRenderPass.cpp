/*
 * Lists the members of three classes for the engine's class descriptors and holds no logic of its
 * own: the entry point and profile of each shader stage, the index table for context variants, and
 * the pass record itself. A member left out of these lists stays unknown to its descriptor.
 */
#include "Rendering/ZodivRenderingSceneRenderPass.h"

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PShaderPassInfo, PBase) {
    ZODIV_MEMBER(m_vertexEntryPoint);
    ZODIV_MEMBER(m_vertexProfile);
    ZODIV_MEMBER(m_fragmentEntryPoint);
    ZODIV_MEMBER(m_fragmentProfile);
    ZODIV_MEMBER(m_geometryEntryPoint);
    ZODIV_MEMBER(m_geometryProfile);
    ZODIV_MEMBER(m_computeEntryPoint);
    ZODIV_MEMBER(m_computeProfile);
}

ZODIV_CONCRETE_CLASS(PContextVariantFoldingTable, PBase) {
    ZODIV_MEMBER(m_contextVariantIndex);
    ZODIV_MEMBER(m_contextVariantVpIndex);
    ZODIV_MEMBER(m_contextVariantFpIndex);
    ZODIV_MEMBER(m_contextVariantGsIndex);
    ZODIV_MEMBER(m_contextVariantCsIndex);
}

ZODIV_CONCRETE_CLASS(PSceneRenderPass, PBase) {
    ZODIV_MEMBER(m_passType);
    ZODIV_MEMBER(m_shaders);
    ZODIV_MEMBER(m_entryPoints);
    ZODIV_MEMBER(m_variantsFoldingTable);
    ZODIV_MEMBER(m_platforms);
    ZODIV_MEMBER(m_platformsAreInclude);
}

}  // namespace Zodiv::PRendering
