#pragma once
// The clips one animated object can play, and what compiling them works out
// once: the distinct targets, the slots (one per target and key type, ordered
// by key type, then target) with a target-major re-index, and each clip's
// packed binding.
#include <cstdint>

#include "Animation/ZodivAnimationChannel.h"
#include "ZodivRedBlackTree.h"

namespace Zodiv {
class PCluster;
}

namespace Zodiv::PAnimation {

class PAnimationClip;

// One animation slot.
class PAnimationSlotListIndex : public PBase {
    ZODIV_CLASS(PAnimationSlotListIndex);

public:
    PAnimationKeyDataType* m_animKeyType = nullptr;
    int32_t m_interp = PANIMATION_INTERP_NOT_SET;  // of the first channel found for the slot
    uint32_t m_targetIndex = 0;                    // into the set's m_targets
    // Entry q: the position in the slot list of the q-th (target, key type)
    // pair in target-major order.
    uint32_t m_nodeCentricReIndex = 0;
};

// Where one array of slot values lies during an evaluation (the network
// instance's). Default construction leaves it untouched.
class PAnimationSlotArray : public PBase {
    ZODIV_CLASS(PAnimationSlotArray);

public:
    PAnimationSlotArray() {}
    void* m_slotValues;
};

class PAnimationSet : public PBase {
    ZODIV_CLASS(PAnimationSet);

public:
    PAnimationSet() = default;
    PAnimationSet(const PAnimationSet&) = delete;
    PAnimationSet& operator=(const PAnimationSet&) = delete;

    // ---- Script methods ----
    // Grows the clip list by one (13 when it cannot, set unchanged); 1 for a
    // null clip, which stays as a null entry.
    PResult appendAnimation(PAnimationClip* clip);
    // Rebuilds the targets, the slot list and every clip's binding (made in
    // the cluster). 13 when the targets or the slot list cannot be had.
    PResult compile(PCluster* cluster);
    // Null past the end.
    PAnimationClip* getAnimationClip(uint32_t index) const;

    // ---- Engine operations ----
    uint32_t getAnimationClipCount() const { return m_animationClips.getCount(); }
    // The clip when the set holds that pointer, else null.
    PAnimationClip* containsAnimationClip(const PAnimationClip* clip) const;
    // The first clip named exactly text, else the first whose name contains
    // it; null for a null text.
    PAnimationClip* findAnimationClipByName(const char* text) const;
    // Position of the first slot of that key type and target; -1 when none.
    int32_t findSlotListIndex(const PAnimationKeyDataType* keyType, uint32_t targetIndex) const;
    // The slot list of the current targets (a compile step): 13 out of memory.
    PResult buildSlotArrayIndices();

    PSharray<PAnimationClip*> m_animationClips;
    PArray<PAnimationChannelTarget> m_targets;
    PArray<PAnimationSlotListIndex> m_slotArrayIndices;
};

// A compile's index of the set's targets: an entry per target, found by the
// target's kind, objects, index and name. An entry's position is the target's index.
class PAnimationSetTargetLookup {
public:
    PAnimationSetTargetLookup() = default;
    ~PAnimationSetTargetLookup() { destroy(); }
    PAnimationSetTargetLookup(const PAnimationSetTargetLookup&) = delete;
    PAnimationSetTargetLookup& operator=(const PAnimationSetTargetLookup&) = delete;

    // Indexes the set's m_targets in order. A target equal to an earlier one
    // is reported as a hash collision and left out (the first one is found).
    void build(const PAnimationSet* set);
    // The target's index in the set, or -1. Without entry storage (out of
    // memory) the set's targets are searched one by one.
    int32_t indexOf(const PAnimationChannelTarget& target) const;
    void destroy();

    struct Entry;

private:
    PRedBlackTree m_tree;
    Entry* m_entries = nullptr;
    const PAnimationSet* m_set = nullptr;
};

// Registers the members of the target, channel, clip, set and binding classes
// and the key data types' type (the animation module's start-up).
void RegisterAnimationDataClasses();

}  // namespace Zodiv::PAnimation
