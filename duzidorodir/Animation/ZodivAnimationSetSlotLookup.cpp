/*
 * Maps a slot, given as key type and target index, to its position in an animation set's slot list
 * by way of a red-black tree. Building allocates one node per slot in list order, so a node's
 * offset in the block is the answer and needs no field. When there is no node block, the search is
 * handed to the set itself.
 */
#include "Animation/ZodivAnimationSetSlotLookup.h"

#include <new>

#include "Animation/ZodivAnimationSet.h"
#include "ZodivMemory.h"

namespace Zodiv::PAnimation {

struct PAnimationSetSlotLookup::Node : PRedBlackTreeNode {
    uint32_t m_key;
};

namespace {

// Key-type index x 2^24 + target index; no key type counts as index 0.
uint32_t SlotKey(const PAnimationSlotListIndex& slot) {
    // Key type index 3 with target 5 gives 0x03000005.
    const uint32_t typeIndex = slot.m_animKeyType ? slot.m_animKeyType->m_typeIndex : 0;
    return (typeIndex << 24) + slot.m_targetIndex;
}

}  // namespace

void PAnimationSetSlotLookup::build(const PAnimationSet* set) {
    // A rebuild releases the previous block first. The set is kept by pointer and has to outlive
    // the lookup.
    destroy();
    m_set = set;
    const uint32_t count = set ? set->m_slotArrayIndices.getCount() : 0;
    if (count == 0) return;
    m_nodes = static_cast<Node*>(AllocateAlignedMemory(sizeof(Node) * count, alignof(Node)));
    if (m_nodes == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        // A duplicate still takes up its node, unlinked, so that later nodes keep the index of
        // their slot.
        Node* entry = ::new (&m_nodes[i]) Node();
        entry->m_key = SlotKey(set->m_slotArrayIndices[i]);
        // In an empty tree the new leaf hangs from the header.
        PRedBlackTreeNode* parent = m_tree.header();
        bool left = true;
        bool present = false;
        for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
            const uint32_t key = static_cast<Node*>(node)->m_key;
            if (key == entry->m_key) {
                present = true;  // the first slot of a key wins
                break;
            }
            parent = node;
            left = entry->m_key < key;
            node = left ? node->m_left : node->m_right;
        }
        if (!present) m_tree.insertLeaf(parent, left, entry);
    }
}

int32_t PAnimationSetSlotLookup::findSlot(const PAnimationSlotListIndex& probe) const {
    if (m_set == nullptr) return -1;
    if (m_nodes == nullptr) return m_set->findSlotListIndex(probe.m_animKeyType, probe.m_targetIndex);
    const uint32_t key = SlotKey(probe);
    auto& tree = const_cast<PRedBlackTree&>(m_tree);
    for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
        const Node* entry = static_cast<Node*>(node);
        if (entry->m_key == key) return int32_t(entry - m_nodes);
        node = key < entry->m_key ? node->m_left : node->m_right;
    }
    return -1;
}

void PAnimationSetSlotLookup::destroy() {
    m_tree.reset();
    if (m_nodes) FreeMemory(m_nodes);
    m_nodes = nullptr;
    m_set = nullptr;
}

}  // namespace Zodiv::PAnimation
