// The name matcher: keys in a red-black tree ordered by hash, length and
// bytes, then one pre-order walk of the subtree.
#include "Scene/ZodivNodeNameMatcher.h"

#include <cstring>
#include <new>

#include "Scene/ZodivSceneNode.h"
#include "ZodivMemory.h"
#include "ZodivRedBlackTree.h"

namespace Zodiv {

namespace {

// Finds the nodes for a batch of names in a single walk of the subtree. match() first sorts the
// names into the tree, one entry per distinct key, then looks up each node's name with Find().
// Both steps must order keys by the same Compare(), or look-ups take the wrong branch. An entry's
// m_index leads back to the caller's results.
struct PNameMatcherEntry : PRedBlackTreeNode {
    uint32_t m_hash;
    uint32_t m_length;
    const char* m_key;
    uint32_t m_index;
};

uint32_t HashKey(const char* text, uint32_t length) {
    uint32_t hash = 1973;
    // The mask drops the case bit of letters, so "a" and "A" both hash to 1973 * 33 + 1 = 65110;
    // Compare() still tells them apart by their bytes.
    for (uint32_t i = 0; i < length; ++i) hash = hash * 33 + (uint8_t(text[i]) & 31);
    return hash;
}

// <0, 0 or >0 as the key orders before, equal to or after the entry.
int Compare(uint32_t hash, uint32_t length, const char* key, const PNameMatcherEntry* entry) {
    if (hash != entry->m_hash) return hash < entry->m_hash ? -1 : 1;
    if (length != entry->m_length) return length < entry->m_length ? -1 : 1;
    return std::memcmp(key, entry->m_key, length);
}

PNameMatcherEntry* Find(PRedBlackTree& tree, uint32_t hash, uint32_t length, const char* key) {
    for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
        PNameMatcherEntry* entry = static_cast<PNameMatcherEntry*>(node);
        const int order = Compare(hash, length, key, entry);
        if (order == 0) return entry;
        node = order < 0 ? node->m_left : node->m_right;
    }
    return nullptr;
}

}  // namespace

PResult PNodeNameMatcher::match(PScene::PNode* root, const char* const* names, PScene::PNode** results,
                                uint32_t count) {
    if (count == 0) return PE_NOERR;
    PNameMatcherEntry* entries =
        static_cast<PNameMatcherEntry*>(AllocateAlignedMemory(sizeof(PNameMatcherEntry) * count, 8));
    if (!entries) return PE_OUT_OF_MEMORY;

    PRedBlackTree tree;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        if (!name || name[0] == '#') continue;
        const char* mark = std::strchr(name, '#');
        // The key ends at the first '#', so "Door#2" has length 4 and matches a node called
        // "Door". No terminator follows the key there, hence the stored length.
        const uint32_t length = uint32_t(mark ? mark - name : std::strlen(name));
        const uint32_t hash = HashKey(name, length ? length : uint32_t(std::strlen(name)));

        PRedBlackTreeNode* parent = tree.header();
        bool left = true;
        bool repeated = false;
        for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
            const int order = Compare(hash, length, name, static_cast<PNameMatcherEntry*>(node));
            // Given "Door" and then "Door#2", the second gets no entry and its result is left as
            // it was.
            if (order == 0) {
                repeated = true;
                break;
            }
            parent = node;
            left = order < 0;
            node = left ? node->m_left : node->m_right;
        }
        if (repeated) continue;  // the earlier name keeps the key
        PNameMatcherEntry* entry = new (&entries[i]) PNameMatcherEntry;
        entry->m_hash = hash;
        entry->m_length = length;
        entry->m_key = name;
        entry->m_index = i;
        tree.insertLeaf(parent, left, entry);
    }

    for (PScene::PNode* node = root; node;) {
        const char* name = node->m_name.text();
        if (name && name[0]) {
            const uint32_t length = uint32_t(std::strlen(name));
            PNameMatcherEntry* entry = Find(tree, HashKey(name, length), length, name);
            // Pre-order makes the first node met win; a result that is not null on entry is kept.
            if (entry && !results[entry->m_index]) results[entry->m_index] = node;
        }
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        while (node != root && !node->m_next) node = node->m_parent;
        // Coming back to root ends the walk, so root's own siblings are not visited.
        node = node == root ? nullptr : node->m_next;
    }

    // The tree's nodes lie inside the block, so the tree is emptied before the block is freed.
    tree.reset();
    FreeMemory(entries);
    return PE_NOERR;
}

}  // namespace Zodiv
