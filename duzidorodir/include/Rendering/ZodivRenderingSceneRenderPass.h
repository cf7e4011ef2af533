#pragma once
// The passes of an effect variant: for one scene render pass type, one
// shader per context variant of the effect, the entry points and profiles of
// their programs and the per-stage indices of each context variant.
#include <cstdint>

#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShader.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PRendering {

// Entry point and profile of each stage's program.
class PShaderPassInfo : public PBase {
    ZODIV_CLASS(PShaderPassInfo);

public:
    PString m_vertexEntryPoint;
    uint32_t m_vertexProfile = 0;
    PString m_fragmentEntryPoint;
    uint32_t m_fragmentProfile = 0;
    PString m_geometryEntryPoint;
    uint32_t m_geometryProfile = 0;
    PString m_computeEntryPoint;
    uint32_t m_computeProfile = 0;
};

// A context variant and, for it, an index per stage.
class PContextVariantFoldingTable : public PBase {
    ZODIV_CLASS(PContextVariantFoldingTable);

public:
    uint32_t m_contextVariantIndex = 0;
    uint32_t m_contextVariantVpIndex = 0;
    uint32_t m_contextVariantFpIndex = 0;
    uint32_t m_contextVariantGsIndex = 0;
    uint32_t m_contextVariantCsIndex = 0;
};

class PSceneRenderPass : public PBase {
    ZODIV_CLASS(PSceneRenderPass);

public:
    PSceneRenderPass() : m_passType(&GetNullPassType()) {}

    PSceneRenderPassType* m_passType;
    // Entry i is the shader of context variant i.
    PArray<PShader> m_shaders;
    PArray<PShaderPassInfo> m_entryPoints;
    PArray<PContextVariantFoldingTable, 4> m_variantsFoldingTable;
    PArray<PString> m_platforms;
    bool m_platformsAreInclude = false;  // m_platforms lists included (true) or excluded platforms
};

}  // namespace Zodiv::PRendering
