#pragma once
// An ordered map from one pointer to another, a red-black tree whose nodes
// come from a record pool ("PMapPair", eight records per block). Inserting a
// key that is present keeps the first value.
#include <cstdint>
#include <functional>
#include <new>

#include "ZodivFreelist.h"
#include "ZodivRedBlackTree.h"

namespace Zodiv::PCloning {

class PPointerMap {
public:
    PPointerMap();
    ~PPointerMap() { clear(); }
    PPointerMap(const PPointerMap&) = delete;
    PPointerMap& operator=(const PPointerMap&) = delete;

    // False when no node can be had (the map is unchanged then).
    bool insert(const void* key, void* value);
    // False when the key is not present.
    bool remove(const void* key);
    // The value of the key, or null.
    void* find(const void* key);
    uint32_t getCount() const { return m_count; }
    // visit(key, value) for every pair, in key order.
    template <class F>
    void forEach(F&& visit) {
        for (PRedBlackTreeNode* node = m_tree.first(); node != m_tree.nil(); node = m_tree.next(node))
            visit(static_cast<PPair*>(node)->m_key, static_cast<PPair*>(node)->m_value);
    }
    void clear();

private:
    struct PPair : PRedBlackTreeNode {
        const void* m_key;
        void* m_value;
    };

    PRedBlackTree m_tree;
    PFreelist m_pool;
    uint32_t m_count = 0;
};

}  // namespace Zodiv::PCloning
