#pragma once
// The sample scene's lit effect as effect data: the effect, its one variant
// with the scene passes "Opaque", "Transparent", "Shadow" and
// "ShadowTransparent", one shader per context variant in each (plain or
// skinned, lit with or without the light's cascaded shadow, or unlit), their
// programs compiled from LitEffect.hlsl and their location tables laid out
// as LitEffectLayout.h says. The variant is published under an id, so that
// the materials of other clusters import it.
#include <cstdint>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

// The id the lit effect's cluster publishes its variant under.
inline constexpr char LIT_EFFECT_VARIANT_ID[] = "LitEffect";

// Where a material's values lie in its parameter buffer: the offsets the
// variant's tweakable definitions give the colour (four floats), the texture
// record and the sampler record, and the buffer's whole size, its 32-byte
// header included.
struct PLitMaterialLayout {
    uint32_t m_color = 0;
    uint32_t m_texture = 0;
    uint32_t m_sampler = 0;
    uint32_t m_size = 0;
};

// The layout every material of the lit effect has; needs the engine running.
// The packer's failure, else 0.
Zodiv::PResult GetLitMaterialLayout(PLitMaterialLayout* layout);

// The effect's cluster, written while the engine runs (its reflection lays
// the objects out and knows the scene-wide block); 5 for a program or value
// the layout names but the effect lacks. With a material, the cluster also
// holds one white material of the variant (as each cluster of the game's
// shader set does).
Zodiv::PResult WriteLitEffectCluster(std::vector<uint8_t>& file, bool withMaterial = false);

}  // namespace zodivtools
