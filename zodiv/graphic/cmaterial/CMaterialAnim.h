#pragma once
// Material animation: the clips of a model's cluster that animate UV
// parameters of materials, copied into the model's animation cluster, bound
// to the materials of its mesh instances whose texture answers to the same
// asset name, and played in a loop by a simple animation component; the
// cluster is registered so that its animations are evaluated once per frame.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMemory.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PAnimation {
class PAnimationChannel;
class PAnimationClip;
class PAnimationSet;
}  // namespace Zodiv::PAnimation
namespace Zodiv::PRendering {
class PMaterial;
class PMeshInstance;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

class CMaterialSwapTable;

class CMaterialAnim : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t MATERIAL_ANIM_CLIP_NUM = 64;
    static constexpr int32_t MAX_BOUND = 64;

    CMaterialAnim();
    // Takes the animation cluster out of the registry.
    virtual ~CMaterialAnim();

    // The clips of the clip cluster, each copied into the animation cluster
    // (the lookup cluster when useLookupCluster, else the default one) with
    // a set, an entity, an instances component holding the cluster's mesh
    // instances and a simple animation component looping the copy; channels
    // bound through the lookup cluster, then each extra cluster. The
    // animation cluster is registered. Nothing without clips.
    void Setup(Zodiv::PCluster* defaultCluster, Zodiv::PCluster* clipCluster, Zodiv::PCluster* lookupCluster,
               const Zodiv::PArray<Zodiv::PCluster*>* extraClusters, CMaterialSwapTable* swapTable,
               bool useLookupCluster);
    // Each unbound material-parameter channel of the clip goes to the first
    // material of the instance, not bound yet, that has UV parameters and a
    // texture of the same asset name as the material the channel was made
    // for; "vecEyeDir" of the materials on the way looks at the player.
    void BindChannels(Zodiv::PCluster* lookupCluster, Zodiv::PRendering::PMeshInstance* instance,
                      Zodiv::PAnimation::PAnimationClip* clip);

    Zodiv::PCluster* m_cluster;
    Zodiv::PAnimation::PAnimationSet* m_animationSets[MATERIAL_ANIM_CLIP_NUM];
    CMaterialSwapTable* m_swapTable;
    int32_t m_boundChannelCount;
    int32_t m_boundMaterialCount;
    Zodiv::PAnimation::PAnimationChannel* m_boundChannels[MAX_BOUND];
    Zodiv::PRendering::PMaterial* m_boundMaterials[MAX_BOUND];
};

// A copy of the clip in the cluster: its fields, each channel a new channel
// with its own name and keys. Null when the cluster cannot make it.
Zodiv::PAnimation::PAnimationClip* CloneAnimationClip(Zodiv::PCluster* cluster,
                                                      const Zodiv::PAnimation::PAnimationClip* clip);
// The name of the cluster's first ".dds" import that resolves to the texture,
// or (with a swap table) to the texture it replaced; null when none does.
const char* FindTextureAssetName(Zodiv::PCluster* cluster, const Zodiv::PRendering::PTexture2D* texture,
                                 const CMaterialSwapTable* swapTable);
// Whether the material's effect has one of the UV-animation parameters.
bool HasUvAnimationParameters(const Zodiv::PRendering::PMaterial* material);

}  // namespace vor::zodiv
