#pragma once
// An index of a set's slot list by (key type, target index), built while a
// clip is bound so that each channel finds its slot without a linear search.
#include <cstdint>

#include "ZodivRedBlackTree.h"

namespace Zodiv::PAnimation {

class PAnimationSet;
class PAnimationSlotListIndex;

class PAnimationSetSlotLookup {
public:
    PAnimationSetSlotLookup() = default;
    ~PAnimationSetSlotLookup() { destroy(); }
    PAnimationSetSlotLookup(const PAnimationSetSlotLookup&) = delete;
    PAnimationSetSlotLookup& operator=(const PAnimationSetSlotLookup&) = delete;

    // Indexes every slot of the set; of slots with the same key the first is kept.
    void build(const PAnimationSet* set);
    // The slot whose key type and target index are the probe's; -1 when none.
    // Without node storage (out of memory) the set is searched one by one.
    int32_t findSlot(const PAnimationSlotListIndex& probe) const;
    void destroy();

    struct Node;

private:
    PRedBlackTree m_tree;
    Node* m_nodes = nullptr;
    const PAnimationSet* m_set = nullptr;
};

}  // namespace Zodiv::PAnimation
