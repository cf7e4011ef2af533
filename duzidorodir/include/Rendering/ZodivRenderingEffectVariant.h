#pragma once
// Effect variants: an effect compiled for one setting of its material
// switches. A variant holds one pass per scene render pass type it can be
// drawn in, and the definitions of its shader parameters with the sizes of
// their blocks. Right after loading it builds a lookup of its passes by pass
// type index, in storage the cluster reserved with it.
#include <cstdint>

#include "Rendering/ZodivRenderingMaterialSwitch.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PCluster;
class PInstanceList;
}  // namespace Zodiv

namespace Zodiv::PRendering {

class PEffect;
class PMaterial;

// The pass type a material is drawn with while the renderer draws type T:
// its remap swaps the two types it names, both ways; other types stay.
const PSceneRenderPassType* GetMaterialPassType(const PMaterial& material, const PSceneRenderPassType* type);

class PEffectVariant : public PBase {
    ZODIV_CLASS(PEffectVariant);

public:
    explicit PEffectVariant(PEffect* effect) : m_effect(effect) {}

    // The first pass of that type (by identity); null when none.
    PSceneRenderPass* findSceneRenderPass(const PSceneRenderPassType* type) const;
    // The lookup's entry; null at or past its count (so -1 gives null).
    PSceneRenderPass* getSceneRenderPassByIndex(uint32_t index) const {
        return index < m_sceneRenderPassLookup.getCount() ? m_sceneRenderPassLookup[index] : nullptr;
    }
    // The pass a draw of type T uses: by T's index, else by search (types
    // made at run time have no index).
    PSceneRenderPass* getSceneRenderPass(const PSceneRenderPassType* type) const;

    // The post-load hook of a loaded list of variants: freezes the pass type
    // numbers and fills each variant's lookup in the list's extra storage.
    // 7 when types are numbered but the list brought no storage.
    static PResult BuildSceneRenderPassLookups(PInstanceList* list);
    // The load check of a list of variants: every tweakable parameter lies
    // behind the parameter buffer's header, which holds the buffer's size,
    // variant and definitions. 6, with the variant named, otherwise.
    static PResult CheckLoadedVariants(PInstanceList* list);

    // A new, zeroed parameter buffer in the cluster for a material of this
    // variant; null when the cluster cannot make it.
    PParameterBuffer* createParameterBuffer(PCluster* cluster);
    // A new material of this variant over a new parameter buffer, both in the
    // cluster, without a pass type remap; null (and no buffer left behind)
    // when the cluster cannot make them.
    PMaterial* createMaterial(PCluster* cluster);

    PEffect* m_effect;
    PArray<PMaterialSwitch> m_switches;
    PArray<PSceneRenderPass> m_sceneRenderPasses;
    // By pass type index; storage borrowed from the cluster's list.
    PArray<PSceneRenderPass*> m_sceneRenderPassLookup;
    uint16_t m_largestShaderPassCount = 0;
    PArray<PShaderParameterDefinition> m_tweakableShaderParameterDefinitions;
    PArray<PShaderParameterDefinition> m_untweakableShaderParameterDefinitions;
    uint16_t m_tweakableParameterBufferSize = 0;  // 0, or at least the 32-byte header
    uint16_t m_untweakableParameterBufferSize = 0;
};

}  // namespace Zodiv::PRendering
