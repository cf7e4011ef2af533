/*
 * Builds one animation set from the motion clusters of a package slot and tells which cluster a
 * clip came from. The constructor runs Build at once, which makes the set in a cluster this object
 * owns, appends the first clip of each motion cluster and compiles the result. The clips stay in
 * the package's clusters and are only pointed at, so those clusters must stay loaded while the set
 * is in use.
 */
#include "AssetAnim.h"

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "CCatAssetManager.h"
#include "ClusterObject.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace {

enum : int32_t {
    ASSET_MOTION_TYPE = 2,
};

Zodiv::PAnimation::PAnimationClip* FirstClip(Zodiv::PCluster* cluster) {
    return vor::zodiv::FirstInstance<Zodiv::PAnimation::PAnimationClip>(cluster);
}

}  // namespace

CCreateAssetAnim::CCreateAssetAnim(CCatAssetManager* package, int32_t index, CAcrAsset* parent)
    : m_package(package), m_index(index) {
    Build(parent);
}

CCreateAssetAnim::~CCreateAssetAnim() {
    delete m_copy;  // the set and its bindings with it
}

void CCreateAssetAnim::Build(CAcrAsset*) {
    if (m_copy != nullptr) return;
    m_copy = new Zodiv::PCluster;
    if (m_copy == nullptr) return;
    m_set = static_cast<Zodiv::PAnimation::PAnimationSet*>(
        m_copy->createInstances(1, Zodiv::GetTypeDescriptor<Zodiv::PAnimation::PAnimationSet>(), 0));
    // The set is made before the slot is looked up, so a missing slot leaves an empty, uncompiled
    // set that GetAnimationSet still hands out.
    CCatAsset* slot = m_package != nullptr ? m_package->GetAsset(m_index) : nullptr;
    if (m_set == nullptr || slot == nullptr) return;
    const int32_t first = CCatAssetManager::GetFirstIndex(slot, ASSET_MOTION_TYPE);
    const int32_t count = CCatAssetManager::GetCount(slot, ASSET_MOTION_TYPE);
    // Both arrays are indexed by motion entry and keep their gaps: with three entries and no clip
    // in the second, m_clips holds clip, null, clip.
    m_clipClusters.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
    m_clips.assign(m_clipClusters.size(), nullptr);
    Zodiv::PCluster* last = nullptr;
    for (int32_t j = 0; j < count; ++j) {
        Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(slot, j, ASSET_MOTION_TYPE);
        Zodiv::PAnimation::PAnimationClip* clip = cluster != nullptr ? FirstClip(cluster) : nullptr;
        if (clip == nullptr) continue;
        m_clipClusters[static_cast<size_t>(j)] = cluster;
        m_clips[static_cast<size_t>(j)] = clip;
        last = cluster;
        const CatEntryName* entry = CCatAssetManager::GetEntryName(slot, first + j);
        if (entry != nullptr && entry->m_name[0] != '\0') clip->setName(entry->m_name);
        m_set->appendAnimation(clip);
    }
    // The clips' bindings are made beside the clips, so that no clip keeps a
    // binding that goes before it.
    if (last != nullptr) m_set->compile(last);
}

bool CCreateAssetAnim::GetAnimationSet(Zodiv::PAnimation::PAnimationSet** out) const {
    if (m_set == nullptr) return false;
    *out = m_set;
    return true;
}

Zodiv::PCluster* CCreateAssetAnim::FindClipCluster(const Zodiv::PAnimation::PAnimationClip* clip) const {
    // Null is refused first because it would match the gap of an entry without a clip.
    if (clip == nullptr) return nullptr;
    for (size_t j = 0; j < m_clips.size(); ++j)
        if (m_clips[j] == clip) return m_clipClusters[j];
    return nullptr;
}
