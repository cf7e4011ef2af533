#pragma once
// The framework's material services for model code: copies of materials and
// of a mesh instance's material set in another cluster (so one model can
// change its colours without touching the shared asset), texture swaps
// remembered in a swap table, and the registry of clusters whose material
// animations are evaluated once per frame.
#include <cstdint>

#include "ZodivMemory.h"

class CCatAssetManager;

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PEffect;
class PMaterial;
class PMeshInstance;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// Pairs of textures replaced by others (old[i] by new[i]), at most 64.
class CMaterialSwapTable : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t SWAP_TEX_BUFF_INFO = 64;

    CMaterialSwapTable() { Clear(); }
    void Clear();
    // Appends the pair unless it is there; a full table reports and refuses.
    void Add(Zodiv::PRendering::PTexture2D* oldTexture, Zodiv::PRendering::PTexture2D* newTexture);
    // The old texture of the first pair whose new texture is this one; null for none.
    Zodiv::PRendering::PTexture2D* FindOld(const Zodiv::PRendering::PTexture2D* texture) const;
    int32_t GetCount() const { return m_iSwapCnt; }

    int32_t m_iSwapCnt;
    Zodiv::PRendering::PTexture2D* m_oldTextures[SWAP_TEX_BUFF_INFO];
    Zodiv::PRendering::PTexture2D* m_newTextures[SWAP_TEX_BUFF_INFO];
};

// A copy of the material in the cluster with a parameter buffer of its own
// (when it has a variant); null when the cluster cannot make it.
Zodiv::PRendering::PMaterial* CloneMaterial(Zodiv::PCluster* cluster, Zodiv::PRendering::PMaterial* material);
// When the material's variant belongs to the old effect: the new effect's
// variant of the same switches, a new buffer of it in the cluster with every
// value of a parameter both have (by exact name), and the material bound to
// them. Reports and leaves the material when a piece cannot be had.
void ReplaceMaterialEffect(Zodiv::PRendering::PMaterial* material, Zodiv::PCluster* cluster,
                           Zodiv::PRendering::PEffect* newEffect, Zodiv::PRendering::PEffect* oldEffect);
// The instance's set copied into a new set in the cluster, which it then
// uses; without room, the instance falls back to its mesh's own set. True.
bool CloneMaterialSet(Zodiv::PCluster* cluster, Zodiv::PRendering::PMeshInstance* instance);
// Slot i of the target's set becomes copies[k] where the source's slot i
// holds sources[k] (k < count); unmapped and empty slots are reported and kept.
void RemapMaterials(Zodiv::PRendering::PMeshInstance* source, Zodiv::PRendering::PMeshInstance* target,
                    Zodiv::PRendering::PMaterial* const* sources, Zodiv::PRendering::PMaterial* const* copies,
                    int32_t count);
// The texture of the material's "TextureSampler"; null for none.
Zodiv::PRendering::PTexture2D* GetMaterialTexture(const Zodiv::PRendering::PMaterial* material);

class CMaterial {
public:
    // Every texture parameter of every material of the instance's set that
    // holds the old texture holds the new one. True.
    static bool ReplaceTexture(Zodiv::PRendering::PMeshInstance* holder, Zodiv::PRendering::PTexture2D* oldTexture,
                               Zodiv::PRendering::PTexture2D* newTexture);
    // For each texture entry of the destination package: the first texture of
    // its entry named like the destination name (the entry at that index
    // without a name) is replaced in the holder's materials by the first
    // texture of the source package's entry named like the source name, and
    // the pair goes into the swap table when one is given. False, with nothing
    // replaced, when either package or its first texture is missing.
    static bool SetTexture(Zodiv::PRendering::PMeshInstance* holder, CCatAssetManager* destinationManager,
                           int32_t destinationSlot, const char* destinationName, CCatAssetManager* sourceManager,
                           int32_t sourceSlot, const char* sourceName, CMaterialSwapTable* swapTable = nullptr);
    static bool SetTextureWithSwap(CMaterialSwapTable* swapTable, Zodiv::PRendering::PMeshInstance* holder,
                                   CCatAssetManager* destinationManager, int32_t destinationSlot,
                                   const char* destinationName, CCatAssetManager* sourceManager, int32_t sourceSlot,
                                   const char* sourceName);
};

// Whether the cluster holds an animation clip.
bool HasMaterialAnimation(Zodiv::PCluster* cluster);
// The registry of clusters with material animations: no duplicates, in
// order of registration; unregistering removes every entry of the cluster.
void RegisterMaterialAnimCluster(Zodiv::PCluster* cluster);
void UnregisterMaterialAnimCluster(Zodiv::PCluster* cluster);
int32_t GetMaterialAnimClusterCount();
// Once per frame: the animation components of every registered cluster
// evaluated (on the job pool, all finished on return) and their times updated.
void UpdateMaterialAnimations();
// The drawing layer's clock while the game is paused: the pause notes the
// animation time; the resume moves every material animation back by the
// time since, so that it goes on where it stood. A resume without a pause
// changes nothing.
void PauseDrawClock();
void ResumeDrawClock();

}  // namespace vor::zodiv
