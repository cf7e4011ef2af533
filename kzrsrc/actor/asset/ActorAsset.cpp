/*
 * Gathers the mesh instances, LOD groups and animation clips of one model, or of a package slot's
 * named parts, and clones what actors may change into a copy cluster the asset owns. A model
 * change runs in a fixed order: Release drops the old copies, BindCluster refills the lists,
 * AddPartsCluster appends to them, and BuildCopies clones from the finished mesh list. Child
 * motion assets and the actor list live in slots that are nulled rather than erased, so indices
 * stay put and entries can be cleared during a loop. A child's motions leave the ready actors'
 * models before the child is deleted. The raw blobs are kept as plain pointers from the package
 * lookup, without a copy.
 */
#include "ActorAsset.h"

#include <cstring>
#include <new>

#include "AcnManager.h"
#include "AssetAnim.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "CMaterial.h"
#include "CMaterialAnim.h"
#include "Animation/ZodivAnimationClip.h"
#include "Geometry/ZodivMaterialSet.h"
#include "ZodivPrint.h"
#include "CCatAssetManager.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAtMdl.h"

// IsPartsName passes every entry to strcmp, so the list must fill all PARTS_CLUSTER_NAMES places:
// a shorter list would compile and leave null pointers at its end.
const char* const kPartsClusterNames[PARTS_CLUSTER_NAMES] = {
    "PARTS_ARML",     "PARTS_ARMR",     "PARTS_ARMR1",   "PARTS_ARMR2",    "PARTS_ARML1",    "PARTS_ARML2",
    "PARTS_BODYL",    "PARTS_BODYR",    "PARTS_BOTTOML", "PARTS_BOTTOMR",  "PARTS_HEADL",    "PARTS_HEADR",
    "PARTS_LEGL",     "PARTS_LEGR",     "PARTS_CORE",    "PARTS_WINGL",    "PARTS_WINGR",    "PARTS_WING",
    "PARTS_HANDL",    "PARTS_HANDR",    "PARTS_TOPSL",   "PARTS_TOPSR",    "PARTS_BODY",     "PARTS_DAMAGE",
    "PARTS_WINGL1",   "PARTS_WINGL2",   "PARTS_WINGR1",  "PARTS_WINGR2",   "PARTS_TAILL",    "PARTS_TAILR",
    "PARTS_DAMAGER",  "PARTS_DAMAGEL",  "PARTS_BODYR1",  "PARTS_BODYL1",   "PARTS_BODYR2",   "PARTS_BODYL2",
    "PARTS_HEAD",     "PARTS_WINGBACK", "PARTS_SHILD1",  "PARTS_SHILDBR1", "PARTS_SHILD2",   "PARTS_SHILDBR2",
    "PARTS_ARM1",     "PARTS_ARM2",     "PARTS_ARM2BR",  "PARTS_ARM3",     "PARTS_ARM3BR",   "PARTS_ARM4",
    "PARTS_ARM5",     "PARTS_ONE_SKIN",
};

namespace {

// The two types select which run of a slot's entries a lookup covers, through GetFirstIndex and
// GetCount.
enum : int32_t {
    ASSET_MODEL_TYPE = 1,
    ASSET_RAW_TYPE = 9,
    // Byte size of the zeroed buffer that LoadComBone allocates.
    COM_BONE_WORK = 16,
};

// The whole name must match, case included: "PARTS_ARM1" is a part, "PARTS_ARM" is not.
bool IsPartsName(const char* name) {
    for (const char* part : kPartsClusterNames)
        if (std::strcmp(name, part) == 0) return true;
    return false;
}

// A null package gives a null slot, so callers have one test to make for both cases.
CCatAsset* AssetSlot(CCatAssetManager* package, int32_t index) {
    return package != nullptr ? package->GetAsset(index) : nullptr;
}

// A failed lookup returns null and also writes 0 to the size, so a caller that stores both results
// cannot keep an old length beside a null pointer.
const uint8_t* FindRaw(CCatAssetManager* package, int32_t index, const char* name, int32_t k, int32_t* size) {
    CCatAsset* slot = AssetSlot(package, index);
    uint32_t bytes = 0;
    const uint8_t* data =
        slot != nullptr ? CCatAssetManager::FindData(slot, name, k, CCatAssetManager::GetFirstIndex(slot, ASSET_RAW_TYPE),
                                                     CCatAssetManager::GetCount(slot, ASSET_RAW_TYPE), &bytes)
                        : nullptr;
    if (size != nullptr) *size = data != nullptr ? static_cast<int32_t>(bytes) : 0;
    return data;
}

}  // namespace

// Every live object of the cluster's lists whose class is T or derives from it.
template <class T>
void CollectObjects(Zodiv::PCluster* cluster, std::vector<T*>& out) {
    // Appends without clearing. BindCluster empties its lists beforehand, while AddPartsCluster
    // relies on the append to extend them.
    vor::zodiv::ForEachInstance<T>(cluster, [&out](T* object) { out.push_back(object); });
}

CPartsModelData::CPartsModelData(CCatAssetManager* package, int32_t index) : m_package(package), m_packageIndex(index) {
    CCatAsset* slot = AssetSlot(package, index);
    if (slot == nullptr) return;
    const int32_t first = CCatAssetManager::GetFirstIndex(slot, ASSET_MODEL_TYPE);
    const int32_t count = CCatAssetManager::GetCount(slot, ASSET_MODEL_TYPE);
    for (int32_t j = 0; j < count; ++j) {
        // Names are looked up by the index within the whole slot, clusters by the index within the
        // model type. With first = 5 and j = 2, the name comes from entry 7 and the cluster is
        // model 2.
        const CatEntryName* entry = CCatAssetManager::GetEntryName(slot, first + j);
        Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(slot, j, ASSET_MODEL_TYPE);
        if (entry != nullptr && cluster != nullptr && IsPartsName(entry->m_name)) m_clusters.push_back(cluster);
    }
}

// Runs the same scan as the constructor, so the answer agrees with the choice CAcrAsset makes
// between parts and a single model.
bool HasPartsClusters(CCatAssetManager* package, int32_t index) {
    return !CPartsModelData(package, index).GetClusters().empty();
}

CAcrAsset::CAcrAsset(const CAssetEntryParam& param)
    : m_name(param.m_name != nullptr ? static_cast<const HashStr&>(*param.m_name) : HashStr{nullptr, 0}),
      m_copyFlags(param.m_copyFlags) {
    m_physicsCluster = param.m_physicsCluster;
    m_fixedCollision = param.m_fixedCollision;
    m_package = param.m_package;
    m_packageIndex = param.m_packageIndex;
    Zodiv::PCluster* cluster = param.m_cluster;
    CCatAsset* slot = AssetSlot(m_package, m_packageIndex);
    // The slot's first model entry stands in when the caller gave no cluster of its own.
    if (slot != nullptr && cluster == nullptr) cluster = CCatAssetManager::GetCluster(slot, 0, ASSET_MODEL_TYPE);
    const CPartsModelData partsModel(m_package, m_packageIndex);
    const std::vector<Zodiv::PCluster*>& parts = partsModel.GetClusters();
    // Named parts take precedence, even over a cluster the caller passed in.
    if (!parts.empty()) {
        Release();
        // The first part must be bound before the others are added, because BindCluster clears the
        // mesh and LOD lists.
        BindCluster(parts[0]);
        for (size_t i = 1; i < parts.size(); ++i) AddPartsCluster(parts[i]);
    } else if (cluster != nullptr) {
        Release();
        BindCluster(cluster);
    }
    // Runs once, after the last part is in, so that the copies cover the full mesh list. With no
    // model bound there is no copy cluster and the copy list stays empty.
    BuildCopies();
}

void CAcrAsset::BindCluster(Zodiv::PCluster* cluster) {
    // Release deletes the copy cluster, so binding after it starts with a fresh one.
    if (m_copyCluster == nullptr) m_copyCluster = new Zodiv::PCluster;
    m_sourceCluster = cluster;
    m_meshes.clear();
    CollectObjects(cluster, m_meshes);
    // The skinned mesh leads: the model's pose and bones are read from it.
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        // Moves the first mesh that has poses to the front and keeps the rest in order: with B
        // skinned, A, B, C becomes B, A, C. Without a skinned mesh the order is unchanged.
        if (m_meshes[i]->getPoseCount() == 0) continue;
        Zodiv::PRendering::PMeshInstance* skinned = m_meshes[i];
        m_meshes.erase(m_meshes.begin() + static_cast<std::ptrdiff_t>(i));
        m_meshes.insert(m_meshes.begin(), skinned);
        break;
    }
    m_lodGroups.clear();
    CollectObjects(cluster, m_lodGroups);
    // The model's own clips, copied beside the other copies.
    std::vector<Zodiv::PAnimation::PAnimationClip*> clips;
    CollectObjects(cluster, clips);
    if (m_copyCluster != nullptr)
        for (Zodiv::PAnimation::PAnimationClip* clip : clips) vor::zodiv::CloneAnimationClip(m_copyCluster, clip);
    // Children stay in their slots through Release, so each is built again here for the newly
    // bound model. In the constructor all the slots are still empty.
    for (CCreateAssetAnim* child : m_children)
        if (child != nullptr) child->Build(this);
}

// Materials are cloned first, so that the mesh pass has a complete source-to-copy table. The two
// arrays are parallel: copies[k] replaces sources[k].
void CAcrAsset::BuildCopies() {
    m_copies.clear();
    if (m_copyCluster == nullptr) return;
    constexpr int32_t MATERIAL_COPY_MAX = 128;
    Zodiv::PRendering::PMaterial* sources[MATERIAL_COPY_MAX] = {};
    Zodiv::PRendering::PMaterial* copies[MATERIAL_COPY_MAX] = {};
    int32_t count = 0;
    if ((m_copyFlags & 2) != 0) {
        for (Zodiv::PRendering::PMeshInstance* instance : m_meshes) {
            if (instance == nullptr || instance->m_materialSet == nullptr) continue;
            const Zodiv::PGeometry::PMaterialSet& set = *instance->m_materialSet;
            for (uint32_t j = 0; j < set.getMaterialCount(); ++j) {
                Zodiv::PRendering::PMaterial* material = set.getMaterial(j);
                bool known = material == nullptr;
                // A material shared by several meshes is cloned once. If two meshes both use M,
                // sources[0] is M, count stays 1, and both mesh copies get the same clone.
                for (int32_t k = 0; k < count && !known; ++k) known = sources[k] == material;
                if (known) continue;
                if (count >= MATERIAL_COPY_MAX) {
                    // Further materials stay shared with the model cluster.
                    Zodiv::ReportAssertionFailure("kzrsrc/actor/asset/actor_asset", 577, "MATERIAL_COPY_BUFF empty !!\n");
                    continue;
                }
                Zodiv::PRendering::PMaterial* copy = vor::zodiv::CloneMaterial(m_copyCluster, material);
                sources[count] = material;
                // A failed clone maps the material to itself, so the remap leaves the original in
                // use.
                copies[count] = copy != nullptr ? copy : material;
                ++count;
            }
        }
    }
    // Without bit 0 the copy list stays empty, and GetMeshList hands out the model's own meshes
    // instead.
    if ((m_copyFlags & 1) == 0) return;
    for (Zodiv::PRendering::PMeshInstance* instance : m_meshes) {
        Zodiv::PRendering::PMeshInstance* copy = CopyMeshInstance(m_copyCluster, instance);
        if (copy == nullptr) copy = instance;  // a copy that cannot be made: the model's own is drawn
        // One entry is pushed per mesh, failed copies included, so the copy list has the length
        // and order of the mesh list.
        m_copies.push_back(copy);
        // A mesh that fell back to the model's own instance is left out, since remapping it would
        // change the source model. The material set is cloned before the remap so that the swap
        // works on the copy's set.
        if (copy != instance && count > 0) {
            vor::zodiv::CloneMaterialSet(m_copyCluster, copy);
            vor::zodiv::RemapMaterials(instance, copy, sources, copies, count);
        }
    }
}

// The copy cluster marks whether a model is bound: without one, nothing is released. The skeleton
// blob, bone cluster, action data and children are kept.
void CAcrAsset::Release() {
    if (m_copyCluster == nullptr) return;
    // The actors' models drop the children's motions first; the child objects themselves stay for
    // BindCluster to rebuild.
    for (CCreateAssetAnim* child : m_children)
        if (child != nullptr) DetachChild(child);
    // The entries point into the copy cluster, so the list is emptied before the cluster is
    // deleted.
    m_copies.clear();
    delete m_copyCluster;
    m_copyCluster = nullptr;
    m_sourceCluster = nullptr;
    // These two blobs must be loaded again after a Rebuild.
    m_shk = m_sgb = nullptr;
    m_shkSize = m_sgbSize = 0;
}

void CAcrAsset::Rebuild(Zodiv::PCluster* cluster) {
    // Tested before Release, so a null cluster leaves the current model in place.
    if (cluster == nullptr) return;
    Release();
    BindCluster(cluster);
    BuildCopies();
}

bool CAcrAsset::ReplaceTextures(CCatAssetManager* target, int32_t targetIndex, const char* targetName,
                                CCatAssetManager* source, int32_t sourceIndex, const char* sourceName) {
    // Each result is joined with |=, which still makes the call when the flag is already true. One
    // success therefore does not stop the remaining meshes, pieces and actors from being handled.
    bool replaced = false;
    for (Zodiv::PRendering::PMeshInstance* instance : GetMeshList()) {
        if (instance == nullptr) continue;
        replaced |= vor::zodiv::CMaterial::SetTexture(instance, target, targetIndex, targetName, source, sourceIndex,
                                                      sourceName);
    }
    // The pieces wear the kind's colours too.
    for (int32_t i = 0; i < m_lostParts.GetCount(); ++i)
        if (CAcrAsset* piece = m_lostParts.GetAsset(i))
            replaced |= piece->ReplaceTextures(target, targetIndex, targetName, source, sourceIndex, sourceName);
    // Each actor draws with its model's own instances.
    for (TActor* actor : m_actors) {
        // Skips cleared list entries, and actors whose entity and model are not to be used yet.
        if (actor == nullptr || !actor->IsReady()) continue;
        TAcrModel* model = actor->GetEntity()->GetModel();
        TAtMdl* own = model != nullptr ? model->GetAtModel() : nullptr;
        if (own != nullptr) replaced |= own->ReplaceTextures(target, targetIndex, targetName, source, sourceIndex, sourceName);
    }
    return replaced;
}

bool CAcrAsset::CopySrcColToDstCol(CCatAssetManager* package, int32_t index) {
    // The target pair comes first: textures of "ATR_SRCCOL" are the ones looked for, and those of
    // "ATR_DSTCOL" take their place.
    return ReplaceTextures(package, index, "ATR_SRCCOL", package, index, "ATR_DSTCOL");
}

bool CAcrAsset::CopyDstColToSrcCol(CCatAssetManager* package, int32_t index) {
    return ReplaceTextures(package, index, "ATR_DSTCOL", package, index, "ATR_SRCCOL");
}

bool CAcrAsset::CopyColFromDefault(CCatAssetManager* package, int32_t index, int32_t defaultIndex) {
    // The two sides may come from different packages: the target is looked up in the asset's own
    // package, the source in the one passed in.
    return ReplaceTextures(m_package, defaultIndex, "ATR_DSTCOL", package, index, "ATR_SRCCOL");
}

void CAcrAsset::AddPartsCluster(Zodiv::PCluster* cluster) {
    // These meshes go behind those already listed, so a skinned mesh in a later part does not move
    // to the front.
    m_partsClusters.push_back(cluster);
    CollectObjects(cluster, m_meshes);
    CollectObjects(cluster, m_lodGroups);
}

CAcrAsset::~CAcrAsset() {
    // RemoveActor nulls entries without erasing them, so this loop stays valid if destroying an
    // actor takes it off the list.
    for (TActor* actor : m_actors)
        if (actor != nullptr && !actor->IsReleasable()) actor->Destroy();
    // Destroy released them; a releasable one that remains still points here.
    for (TActor* actor : m_actors)
        if (actor != nullptr) actor->ForgetAsset();
    delete m_actionData;
    for (CCreateAssetAnim*& child : m_children) {
        if (child != nullptr) DetachChild(child);
        delete child;
        child = nullptr;
    }
    m_copies.clear();
    // Of the clusters the asset points to, this is the one it deletes; the source, part, bone and
    // physics clusters are left alone.
    delete m_copyCluster;
    m_copyCluster = nullptr;
    m_pairTable.Clear();
    delete[] m_comBoneWork;
}

void CAcrAsset::LoadLostParts(CCatAssetManager* package, int32_t index) {
    m_lostParts.Build(package, index);
}

// The models of the ready actors; actors made later take the children when
// their model is built.
template <class F>
void CAcrAsset::ForEachActorModel(F f) const {
    for (TActor* actor : m_actors) {
        // Cleared entries and actors that are not ready are passed over, as are actors without a
        // model.
        if (actor == nullptr || !actor->IsReady()) continue;
        TAcrModel* model = actor->GetEntity()->GetModel();
        if (TAtMdl* own = model != nullptr ? model->GetAtModel() : nullptr) f(own);
    }
}

void CAcrAsset::DetachChild(CCreateAssetAnim* child) {
    // The child itself is neither deleted nor taken out of its slot; that is left to the caller.
    ForEachActorModel([child](TAtMdl* model) { model->RemoveMotionPackage(child); });
}

CCreateAssetAnim* CAcrAsset::AddChildAsset(CCatAssetManager* package, int32_t index) {
    CCreateAssetAnim* child = new CCreateAssetAnim(package, index, this);
    if (child == nullptr) return nullptr;  // the engine heap answers null when exhausted
    bool placed = false;
    // Reusing a gap keeps the numbers of the other children unchanged.
    for (CCreateAssetAnim*& slot : m_children) {
        if (slot == nullptr) {
            slot = child;
            placed = true;
            break;
        }
    }
    if (!placed) {
        const size_t first = m_children.size();
        // With 4 full slots the list grows to 8, the child takes index 4, and 5 to 7 stay null. An
        // empty list grows to 1, since doubling 0 would give no room.
        m_children.resize(first == 0 ? 1 : first * 2, nullptr);
        m_children[first] = child;
    }
    // A child without an animation set still takes a slot and is returned, but the models are not
    // given it.
    if (child->GetAnimationSet() != nullptr)
        ForEachActorModel([child](TAtMdl* model) { model->AddMotionPackage(child); });
    return child;
}

void CAcrAsset::RemoveChildAsset(CCatAssetManager* package, int32_t index) {
    // Stops at the first match, so a package slot added twice has to be removed twice. The slot is
    // nulled and the list keeps its length.
    for (CCreateAssetAnim*& slot : m_children) {
        if (slot != nullptr && slot->Matches(package, index)) {
            // The actors' clips point into the child's animation set.
            DetachChild(slot);
            delete slot;
            slot = nullptr;
            return;
        }
    }
}

Zodiv::PAnimation::PAnimationSet* CAcrAsset::GetChildAnimationSet(int32_t n) const {
    // The child count is the number of slots, empty ones included: a new asset reports 4. Callers
    // looping up to it must expect null.
    if (n < 0 || n >= GetChildCount() || m_children[static_cast<size_t>(n)] == nullptr) return nullptr;
    return m_children[static_cast<size_t>(n)]->GetAnimationSet();
}

const std::vector<Zodiv::PCluster*>* CAcrAsset::GetChildClips(int32_t n) const {
    const CCreateAssetAnim* child = GetChild(n);
    // The pointer leads into the child, so it is valid no longer than the child is.
    return child != nullptr ? &child->GetClipClusters() : nullptr;
}

bool CAcrAsset::LoadActBin(CCatAssetManager* package, int32_t index, int32_t k) {
    // The skeleton is loaded whether or not action data follows, and its result is not part of the
    // return value.
    LoadSkl(package, index, k);
    int32_t size = 0;
    const uint8_t* data = FindRaw(package, index, "ACT_BIN", k, &size);
    // A missing entry leaves earlier action data in place, because SetActionData is not reached.
    // Data that is found but refused removes it.
    return data != nullptr && SetActionData(data, size);
}

bool CAcrAsset::LoadSkl(CCatAssetManager* package, int32_t index, int32_t k) {
    // A failed lookup replaces the earlier blob with null and size 0.
    m_skl = FindRaw(package, index, "SKL", k, &m_sklSize);
    return m_skl != nullptr;
}

bool CAcrAsset::LoadShk(CCatAssetManager* package, int32_t index, int32_t k) {
    m_shk = FindRaw(package, index, "SHK", k, &m_shkSize);
    return m_shk != nullptr;
}

bool CAcrAsset::LoadSgb(CCatAssetManager* package, int32_t index, int32_t k) {
    m_sgb = FindRaw(package, index, "SGB", k, &m_sgbSize);
    return m_sgb != nullptr;
}

bool CAcrAsset::LoadComBone(CCatAssetManager* package, int32_t index, int32_t k) {
    CCatAsset* slot = AssetSlot(package, index);
    if (slot == nullptr) return false;
    // A missing entry clears the earlier bone cluster, whereas the null slot above leaves it as it
    // was.
    m_comBone = CCatAssetManager::FindCluster(slot, "COM_BONE", k, CCatAssetManager::GetFirstIndex(slot, ASSET_MODEL_TYPE),
                                              CCatAssetManager::GetCount(slot, ASSET_MODEL_TYPE));
    if (m_comBone == nullptr) return false;
    // Allocated on the first success and kept for later loads; the trailing parentheses zero it.
    // The return value depends on the cluster, not on this allocation.
    if (m_comBoneWork == nullptr) m_comBoneWork = new (std::nothrow) uint8_t[COM_BONE_WORK]();
    return true;
}

const uint8_t* CAcrAsset::GetSgb(int32_t* size) const {
    if (size != nullptr) *size = m_sgbSize;
    return m_sgb;
}

const uint8_t* CAcrAsset::GetShk(int32_t* size) const {
    if (size != nullptr) *size = m_shkSize;
    return m_shk;
}

bool CAcrAsset::SetActionData(const void* bytes, int32_t length) {
    // The old data goes before the new is tried, so pointers obtained from GetActionData end with
    // any call here, even a failing one.
    delete m_actionData;
    m_actionData = new (std::nothrow) CAcnManager;
    if (m_actionData != nullptr && m_actionData->Load(bytes, length)) return true;
    delete m_actionData;
    m_actionData = nullptr;
    return false;
}

bool CAcrAsset::GetActionData(CAcnManager** out) const {
    // The asset keeps ownership of what it hands out, and the caller must pass a valid out
    // pointer.
    if (m_actionData == nullptr) return false;
    *out = m_actionData;
    return true;
}

void CAcrAsset::AddActor(TActor* actor) {
    // There is no check for duplicates: an actor added twice holds two entries.
    for (TActor*& entry : m_actors) {
        if (entry == nullptr) {
            entry = actor;
            return;
        }
    }
    m_actors.push_back(actor);
}

void CAcrAsset::RemoveActor(TActor* actor) {
    // Goes through the whole list, so an actor entered more than once is cleared everywhere.
    for (TActor*& entry : m_actors)
        if (entry == actor) entry = nullptr;
}

void CAcrAsset::KillActors() {
    for (TActor* actor : m_actors)
        if (actor != nullptr && actor->IsReady()) actor->Kill();
}

void CAcrAsset::HideActors() {
    // One key object serves the calls to all the actors.
    CHash hide("ATN_HIDE");
    for (TActor* actor : m_actors)
        if (actor != nullptr && actor->IsReady()) actor->SendAction(&hide, false, true, 1.0f, true);
}
