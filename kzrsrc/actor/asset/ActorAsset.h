#pragma once
// The actor asset: what every actor of one kind shares, registered by name
// with the actor manager. It keeps the list of its actors, so that releasing
// it can retire them first. An asset registered without a package or cluster
// has an empty model.
#include <cstdint>
#include <vector>

#include "CMaterial.h"
#include "LostPartsSet.h"
#include "NameHash.h"
#include "ZodivMemory.h"

class CAcnManager;
class CCatAssetManager;
class CCreateAssetAnim;
class TActor;
class TAtMdl;

namespace Zodiv {
class PCluster;
namespace PAnimation {
class PAnimationSet;
}
namespace PLOD {
class PLODGroup;
}
namespace PRendering {
class PMeshInstance;
}
}  // namespace Zodiv

// One registration request.
struct CAssetEntryParam {
    const CHash* m_name = nullptr;
    // A cluster the caller holds, bound as the model.
    Zodiv::PCluster* m_cluster = nullptr;
    // The loaded packages and the slot holding the actor's package.
    CCatAssetManager* m_package = nullptr;
    int32_t m_packageIndex = 0;
    // Bit 0: per-asset copies of the mesh instances; bit 1: of their materials.
    int32_t m_copyFlags = 3;
    // A cluster the caller holds with the asset's collision (meshes and
    // physics models), which field models copy; and whether that collision
    // keeps its own place instead of following the actor.
    Zodiv::PCluster* m_physicsCluster = nullptr;
    uint8_t m_fixedCollision = 0;
};

enum : int32_t {
    PARTS_CLUSTER_NAMES = 50,
};
extern const char* const kPartsClusterNames[PARTS_CLUSTER_NAMES];

// The part models of a package slot, for a kind made of several: every
// model cluster whose entry bears one of the part names, in entry order.
class CPartsModelData : public Zodiv::PMemoryBase {
public:
    CPartsModelData(CCatAssetManager* package, int32_t index);
    virtual ~CPartsModelData() = default;

    virtual const char* GetClassName() const { return "CPartsModelData"; }
    CCatAssetManager* GetPackage() const { return m_package; }
    int32_t GetPackageIndex() const { return m_packageIndex; }
    const std::vector<Zodiv::PCluster*>& GetClusters() const { return m_clusters; }

private:
    CCatAssetManager* m_package;
    int32_t m_packageIndex;
    std::vector<Zodiv::PCluster*> m_clusters;
};

// Whether the package slot holds a model cluster with a part name.
bool HasPartsClusters(CCatAssetManager* package, int32_t index);

class CAcrAsset : public Zodiv::PMemoryBase {
public:
    explicit CAcrAsset(const CAssetEntryParam& param);
    // Destroys every actor still using the asset first.
    virtual ~CAcrAsset();
    CAcrAsset(const CAcrAsset&) = delete;
    CAcrAsset& operator=(const CAcrAsset&) = delete;

    virtual const char* GetClassName() const { return "CAcrAsset"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(CAcrAsset)); }
    // The package of the package list's one entry.
    virtual void SetPackage(CCatAssetManager* package) { m_package = package; }

    // The registration's text is not copied: it must outlive the asset.
    const char* GetName() const { return m_name.m_name; }
    NameHash GetNameHash() const { return static_cast<NameHash>(m_name.m_hash); }
    int32_t GetCopyFlags() const { return m_copyFlags; }

    // Loads the skeleton blob, then builds the action data from the k-th raw
    // entry "ACT_BIN"; false when it is missing or refused.
    bool LoadActBin(CCatAssetManager* package, int32_t index, int32_t k);
    bool LoadSkl(CCatAssetManager* package, int32_t index, int32_t k);
    bool LoadShk(CCatAssetManager* package, int32_t index, int32_t k);
    bool LoadSgb(CCatAssetManager* package, int32_t index, int32_t k);
    bool LoadComBone(CCatAssetManager* package, int32_t index, int32_t k);
    // Byte count out; null without the blob.
    const uint8_t* GetSgb(int32_t* size) const;
    const uint8_t* GetShk(int32_t* size) const;
    const uint8_t* GetSkl() const { return m_skl; }
    // The sub-bone name table's bytes; null without the blob.
    const uint8_t* GetSkl(int32_t* size) const {
        if (size != nullptr) *size = m_sklSize;
        return m_skl;
    }
    Zodiv::PCluster* GetComBone() const { return m_comBone; }
    // The registration's collision cluster (null: none) and its fixed flag.
    Zodiv::PCluster* GetPhysicsCluster() const { return m_physicsCluster; }
    void SetPhysicsCluster(Zodiv::PCluster* cluster) { m_physicsCluster = cluster; }
    bool IsFixedCollision() const { return m_fixedCollision != 0; }
    void SetFixedCollision(bool on) { m_fixedCollision = on ? 1 : 0; }

    // Per-asset copies in the copy cluster: with copy flag bit 1 one copy of
    // each distinct material of the mesh list (128 at most; further ones stay
    // shared), with bit 0 one copy of each mesh instance (using the material
    // copies when both are set). The copy list is emptied first.
    void BuildCopies();
    // With a copy cluster: it goes with every copy, and the source cluster
    // and the "SHK" and "SGB" blobs are forgotten.
    void Release();
    // A new model cluster (a costume): Release, bind it, BuildCopies.
    // Nothing without a cluster.
    void Rebuild(Zodiv::PCluster* cluster);
    // The copy list with copy flag bit 0, else the mesh list.
    const std::vector<Zodiv::PRendering::PMeshInstance*>& GetMeshList() const {
        return (m_copyFlags & 1) != 0 ? m_copies : m_meshes;
    }
    Zodiv::PCluster* GetCopyCluster() const { return m_copyCluster; }

    // Colour textures of a package entry: in every mesh of GetMeshList the
    // textures of the entries named "ATR_SRCCOL" give way to those of
    // "ATR_DSTCOL" (and back); CopyColFromDefault puts the entry's
    // "ATR_SRCCOL" textures in place of the asset's own "ATR_DSTCOL" ones
    // (its package entry at the default index). False when nothing could be
    // replaced.
    bool CopySrcColToDstCol(CCatAssetManager* package, int32_t index);
    bool CopyDstColToSrcCol(CCatAssetManager* package, int32_t index);
    bool CopyColFromDefault(CCatAssetManager* package, int32_t index, int32_t defaultIndex);

    // The model cluster bound first, and the part clusters added after it.
    Zodiv::PCluster* GetSourceCluster() const { return m_sourceCluster; }
    const std::vector<Zodiv::PCluster*>& GetPartsClusters() const { return m_partsClusters; }
    // The mesh instances of the bound clusters: the first skinned one first,
    // the others in cluster order, then those of the part clusters.
    const std::vector<Zodiv::PRendering::PMeshInstance*>& GetSourceMeshList() const { return m_meshes; }
    const std::vector<Zodiv::PLOD::PLODGroup*>& GetLodGroups() const { return m_lodGroups; }
    CCatAssetManager* GetPackage(int32_t) const { return m_package; }
    int32_t GetPackageIndex() const { return m_packageIndex; }

    // A child asset of the package slot's motions: into the first empty
    // child slot, or the slots double (4 at first); the models of the ready
    // actors take its motions at once.
    CCreateAssetAnim* AddChildAsset(CCatAssetManager* package, int32_t index);
    // The first child of that slot leaves the ready actors' models and goes;
    // its place is emptied.
    void RemoveChildAsset(CCatAssetManager* package, int32_t index);
    int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
    Zodiv::PAnimation::PAnimationSet* GetChildAnimationSet(int32_t n) const;
    // Child slot n's motion clusters, one per motion entry; null when the
    // slot is empty or outside.
    const std::vector<Zodiv::PCluster*>* GetChildClips(int32_t n) const;
    // Child slot n; null when empty or outside.
    CCreateAssetAnim* GetChild(int32_t n) const {
        return n >= 0 && n < GetChildCount() ? m_children[static_cast<size_t>(n)] : nullptr;
    }

    // Builds the action data from the bytes; false (no action data) when
    // they are refused.
    bool SetActionData(const void* bytes, int32_t length);
    // The action data into out; false (out untouched) without.
    bool GetActionData(CAcnManager** out) const;
    bool HasActionData() const { return m_actionData != nullptr; }
    // The piece models of the kind's severed parts.
    CLostPartsSet* GetLostParts() { return &m_lostParts; }
    // One piece asset per severed-part model of the package slot, released
    // with this asset.
    void LoadLostParts(CCatAssetManager* package, int32_t index);

    // Into the first cleared entry of the actor list, or appended.
    void AddActor(TActor* actor);
    // Clears the actor's entry; the next actor added reuses it.
    void RemoveActor(TActor* actor);
    void KillActors();
    // "ATN_HIDE" at once to every ready actor.
    void HideActors();
    const std::vector<TActor*>& GetActors() const { return m_actors; }

    // Texture pairs kept for the actors' models; empty while the asset is
    // new and once it goes.
    vor::zodiv::CMaterialSwapTable* GetPairTable() { return &m_pairTable; }
    // x, y, z, w: what the entity takes off its world position.
    void GetOriginOffset(float* out) const {
        for (int32_t i = 0; i < 4; ++i) out[i] = m_originOffset[i];
    }

private:
    const uint8_t* m_shk = nullptr;
    int32_t m_shkSize = 0;
    const uint8_t* m_sgb = nullptr;
    int32_t m_sgbSize = 0;
    CCatAssetManager* m_package = nullptr;
    int32_t m_packageIndex = 0;
    void BindCluster(Zodiv::PCluster* cluster);
    void AddPartsCluster(Zodiv::PCluster* cluster);
    template <class F>
    void ForEachActorModel(F f) const;
    // The ready actors' models let go of the child's motions.
    void DetachChild(CCreateAssetAnim* child);

    bool ReplaceTextures(CCatAssetManager* target, int32_t targetIndex, const char* targetName,
                         CCatAssetManager* source, int32_t sourceIndex, const char* sourceName);

    Zodiv::PCluster* m_sourceCluster = nullptr;
    Zodiv::PCluster* m_copyCluster = nullptr;
    std::vector<Zodiv::PRendering::PMeshInstance*> m_copies;
    std::vector<Zodiv::PRendering::PMeshInstance*> m_meshes;
    std::vector<Zodiv::PLOD::PLODGroup*> m_lodGroups;
    std::vector<Zodiv::PCluster*> m_partsClusters;
    std::vector<CCreateAssetAnim*> m_children = std::vector<CCreateAssetAnim*>(4, nullptr);
    Zodiv::PCluster* m_comBone = nullptr;
    uint8_t* m_comBoneWork = nullptr;
    const uint8_t* m_skl = nullptr;
    int32_t m_sklSize = 0;
    HashStr m_name;
    CAcnManager* m_actionData = nullptr;
    CLostPartsSet m_lostParts;
    Zodiv::PCluster* m_physicsCluster = nullptr;
    uint8_t m_fixedCollision = 0;
    std::vector<TActor*> m_actors;
    int32_t m_copyFlags;
    vor::zodiv::CMaterialSwapTable m_pairTable;
    float m_originOffset[4] = {};
};

// An asset built over a cluster its caller already holds.
class CAtAfterAsset : public CAcrAsset {
public:
    using CAcrAsset::CAcrAsset;
};
