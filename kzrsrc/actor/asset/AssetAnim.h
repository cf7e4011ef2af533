#pragma once
// A child asset: the animation set built from the motion clusters of one
// package slot, added on top of an actor asset's own model.
#include <cstdint>
#include <vector>

#include "ZodivMemory.h"

class CAcrAsset;
class CCatAssetManager;

namespace Zodiv {
class PCluster;
namespace PAnimation {
class PAnimationClip;
class PAnimationSet;
}
}  // namespace Zodiv

class CAssetAnim : public Zodiv::PMemoryBase {
public:
    virtual ~CAssetAnim() = default;
    virtual const char* GetClassName() const { return "CAssetAnim"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(CAssetAnim)); }
    virtual void Build(CAcrAsset*) {}
    // Forgets the set.
    virtual bool Forget() {
        m_set = nullptr;
        return true;
    }
    virtual bool Matches(CCatAssetManager*, int32_t) const { return false; }

    Zodiv::PAnimation::PAnimationSet* GetAnimationSet() const { return m_set; }

protected:
    Zodiv::PAnimation::PAnimationSet* m_set = nullptr;
};

class CCreateAssetAnim : public CAssetAnim {
public:
    // Builds itself at once.
    CCreateAssetAnim(CCatAssetManager* package, int32_t index, CAcrAsset* parent);
    ~CCreateAssetAnim() override;

    const char* GetClassName() const override { return "CCreateAssetAnim"; }
    int32_t GetSize() const override { return static_cast<int32_t>(sizeof(CCreateAssetAnim)); }
    // Once: every motion cluster's first clip, renamed after its entry, into
    // one set made in a cluster of its own, then compiled.
    void Build(CAcrAsset* parent) override;
    bool Forget() override { return false; }
    bool Matches(CCatAssetManager* package, int32_t index) const override {
        return package == m_package && index == m_index;
    }

    using CAssetAnim::GetAnimationSet;
    bool GetAnimationSet(Zodiv::PAnimation::PAnimationSet** out) const;
    // The motion clusters, one per motion entry (null where an entry has none).
    const std::vector<Zodiv::PCluster*>& GetClipClusters() const { return m_clipClusters; }
    // The motion cluster a clip of the set came from; null for another clip.
    Zodiv::PCluster* FindClipCluster(const Zodiv::PAnimation::PAnimationClip* clip) const;

private:
    std::vector<Zodiv::PCluster*> m_clipClusters;
    std::vector<const Zodiv::PAnimation::PAnimationClip*> m_clips;  // each cluster's clip
    CCatAssetManager* m_package;
    Zodiv::PCluster* m_copy = nullptr;
    int32_t m_index;
};
