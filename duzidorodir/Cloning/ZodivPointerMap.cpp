// The pointer map of cloning.
#include "Cloning/ZodivPointerMap.h"

namespace Zodiv::PCloning {

// Maps one address to another with a red-black tree ordered by std::less on the key, its records
// coming from a pool. Insert, find and remove share one walk from the root: an equal key stops it,
// a smaller one goes left, others go right. Keys and values are stored as bare pointers and are
// not freed here.
PPointerMap::PPointerMap() : m_pool(sizeof(PPair), 8, alignof(PPair), "PMapPair") {}

bool PPointerMap::insert(const void* key, void* value) {
    PRedBlackTreeNode* parent = m_tree.header();
    bool left = true;
    for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
        const PPair* pair = static_cast<PPair*>(node);
        // A key already present keeps its old value and still gives true; false means no memory
        // for a record.
        if (pair->m_key == key) return true;
        parent = node;
        left = std::less<const void*>()(key, pair->m_key);
        node = left ? node->m_left : node->m_right;
    }
    void* record = m_pool.allocate();
    if (!record) return false;
    PPair* pair = ::new (record) PPair();
    pair->m_key = key;
    pair->m_value = value;
    m_tree.insertLeaf(parent, left, pair);
    ++m_count;
    return true;
}

void* PPointerMap::find(const void* key) {
    for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
        const PPair* pair = static_cast<PPair*>(node);
        if (pair->m_key == key) return pair->m_value;
        node = std::less<const void*>()(key, pair->m_key) ? node->m_left : node->m_right;
    }
    return nullptr;
}

bool PPointerMap::remove(const void* key) {
    for (PRedBlackTreeNode* node = m_tree.root(); node != m_tree.nil();) {
        PPair* pair = static_cast<PPair*>(node);
        if (pair->m_key == key) {
            m_tree.removeNode(pair);
            pair->~PPair();
            m_pool.free(pair);
            --m_count;
            return true;
        }
        node = std::less<const void*>()(key, pair->m_key) ? node->m_left : node->m_right;
    }
    return false;
}

void PPointerMap::clear() {
    // The tree lets go of its nodes before the pool takes their memory back.
    m_tree.reset();
    m_pool.releaseAll();
    m_count = 0;
}

}  // namespace Zodiv::PCloning
