#pragma once
// A named clip: keyed channels (owned by the cluster), constant channels held
// by value over one interval, and the packed binding its set's compile builds.
#include <cstdint>

#include "Animation/ZodivAnimationChannel.h"

namespace Zodiv {
class PCluster;
class PInstanceList;
}  // namespace Zodiv

namespace Zodiv::PAnimation {

class PAnimationClipBinding;
class PAnimationSet;

class PAnimationClip : public PBase {
    ZODIV_CLASS(PAnimationClip);

public:
    PAnimationClip() = default;
    // The binding is forgotten, never released: it belongs to its cluster.
    ~PAnimationClip() { m_binding = nullptr; }
    PAnimationClip(const PAnimationClip&) = delete;
    PAnimationClip& operator=(const PAnimationClip&) = delete;

    // ---- Script methods ----
    // A copy of the text (null clears the name); the old name stays when out of memory.
    void setName(const char* text);
    const PString& getName() const { return m_name; }
    // Deletes the binding from the cluster when both are there; forgets it always.
    void purgeBinding(PCluster* cluster);
    uint32_t getAnimationChannelCount() const { return m_channels.getCount(); }
    uint32_t getAnimationConstantChannelCount() const { return m_constantChannels.getCount(); }
    // End minus start of the time range; 0 when there is none.
    float getDuration() const;
    // Null past the end.
    PAnimationChannel* getAnimationChannel(uint32_t index) const;
    PAnimationConstantChannel* getAnimationConstantChannel(uint32_t index) const;
    // 3 past the end, 13 out of memory; the last channel takes the removed
    // one's place and the binding is dropped. The channel object stays.
    PResult removeAnimationChannel(uint32_t index);
    PResult removeAnimationConstantChannel(uint32_t index);

    // ---- Engine operations ----
    // The union of the keyed channels' key times and the constant interval
    // when present; 7 for a keyed channel without (or with empty) key times,
    // and when there is neither a keyed channel nor a constant interval.
    PResult getTimeRange(float* start, float* end) const;
    // Distinct kind indices among the keyed channels.
    uint32_t countChannelKinds() const;
    // Replaces the binding with a new one made in the cluster for the set (the
    // old one is deleted from the cluster); null when it cannot be made.
    PAnimationClipBinding* createBinding(PCluster* cluster, PAnimationSet* set);
    bool hasConstantInterval() const { return m_constantChannelStartTime <= m_constantChannelEndTime; }

    // Post-load step of a loaded list of clips: each binding's key-array
    // caches point into its clip again. 6 for a channel whose key arrays are
    // shorter than its key counts say; the first failure stops the step.
    static PResult AfterLoad(PInstanceList* list);

    PArray<PAnimationChannel*> m_channels;  // never null entries
    PArray<PAnimationConstantChannel> m_constantChannels;
    float m_constantChannelStartTime = 1.0f;  // start above end: no constant interval
    float m_constantChannelEndTime = -1.0f;
    PAnimationClipBinding* m_binding = nullptr;
    PString m_name;
};

}  // namespace Zodiv::PAnimation
