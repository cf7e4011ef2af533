/*
 * Exercises a red-black tree whose nodes are part of the caller's own objects and whose ordering
 * is left to the caller. Insert() walks down by key and gives insertLeaf() a parent and a side;
 * the tree then links and rebalances. CheckTree() verifies links, colours, black heights and
 * order, and returns the keys for comparison with a sorted reference. A missing child is the
 * tree's nil node and not a null pointer, so walks end at nil(). The entries stay in vectors that
 * must not grow while their nodes are linked.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ZodivRedBlackTree.h"

namespace {

using Zodiv::PRedBlackTree;
using Zodiv::PRedBlackTreeNode;

// A user of the tree: the node first, then its key.
struct Entry : PRedBlackTreeNode {
    int m_key = 0;
};

// The cast holds only for nodes that are part of an Entry, so neither nil() nor header() may be
// passed.
int KeyOf(PRedBlackTreeNode* node) { return static_cast<Entry*>(node)->m_key; }

// Finds the place with the user's own ordering; duplicates go right.
void Insert(PRedBlackTree& tree, Entry* entry) {
    // These starting values serve the empty tree: the loop does not run, and the entry becomes the
    // left child of the header, where the root hangs.
    PRedBlackTreeNode* parent = tree.header();
    PRedBlackTreeNode* node = tree.root();
    bool left = true;
    while (node != tree.nil()) {
        parent = node;
        left = entry->m_key < KeyOf(node);
        node = left ? node->m_left : node->m_right;
    }
    tree.insertLeaf(parent, left, entry);
}

// Checks links, colours and black heights below node; returns the black height.
int CheckSubtree(PRedBlackTree& tree, PRedBlackTreeNode* node, PRedBlackTreeNode* parent) {
    // A missing child counts as one black node. Its parent link is not checked, since one nil node
    // stands in for all missing children.
    if (node == tree.nil()) return 1;
    EXPECT_EQ(node->parent(), parent);
    if (node->isRed()) {
        EXPECT_FALSE(node->m_left->isRed());
        EXPECT_FALSE(node->m_right->isRed());
    }
    // Equality is allowed on the left too, although Insert() sends duplicates right. Three equal
    // keys in a row form a chain to the right, and the rotation that balances it makes the first
    // the left child of the second.
    if (node->m_left != tree.nil()) {
        EXPECT_LE(KeyOf(node->m_left), KeyOf(node));
    }
    if (node->m_right != tree.nil()) {
        EXPECT_GE(KeyOf(node->m_right), KeyOf(node));
    }
    int left = CheckSubtree(tree, node->m_left, node);
    int right = CheckSubtree(tree, node->m_right, node);
    EXPECT_EQ(left, right);
    // A red leaf returns 1, the count of its nil children, and a black root above two such leaves
    // returns 2.
    return left + (node->isRed() ? 0 : 1);
}

// The red-black rules hold and next() walks keys in order.
std::vector<int> CheckTree(PRedBlackTree& tree) {
    EXPECT_FALSE(tree.root()->isRed());
    EXPECT_FALSE(tree.nil()->isRed());
    // The header uses its left link for the root, so the right one must stay nil through inserts
    // and removals.
    EXPECT_EQ(tree.header()->m_right, tree.nil());
    CheckSubtree(tree, tree.root(), tree.header());
    std::vector<int> keys;
    for (PRedBlackTreeNode* node = tree.first(); node != tree.nil(); node = tree.next(node)) keys.push_back(KeyOf(node));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    return keys;
}

TEST(RedBlackTree, EmptyTreeIsLinkedToItsNilNode) {
    PRedBlackTree tree;
    // The nil node lies at the start of the tree object, so each tree has its own and a walk must
    // compare with the nil() of the tree it is in.
    EXPECT_EQ(static_cast<void*>(tree.nil()), static_cast<void*>(&tree));
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.header()->m_left, tree.nil());
    EXPECT_EQ(tree.header()->m_right, tree.nil());
    EXPECT_EQ(tree.header()->parent(), tree.nil());
    EXPECT_EQ(tree.first(), tree.nil());

    Entry loose;
    EXPECT_TRUE(loose.isUnlinked());
}

TEST(RedBlackTree, StaysBalancedThroughInsertsAndRemovals) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Fixed seeds give the same keys on each run. With 500 entries and 200 possible values, at
        // least 300 entries repeat a key.
        std::mt19937 random(seed);
        std::vector<Entry> entries(500);
        std::vector<int> expected;
        PRedBlackTree tree;
        for (Entry& entry : entries) {
            entry.m_key = static_cast<int>(random() % 200);  // with duplicates
            Insert(tree, &entry);
            expected.push_back(entry.m_key);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(CheckTree(tree), expected);

        std::vector<Entry*> order;
        for (Entry& entry : entries) order.push_back(&entry);
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); ++i) {
            tree.removeNode(order[i]);
            EXPECT_TRUE(order[i]->isUnlinked());
            // Removal goes by node, so just one of several equal keys leaves the reference. The
            // key can still be read because removeNode() only unlinks the entry.
            expected.erase(std::find(expected.begin(), expected.end(), order[i]->m_key));
            // The full check visits the whole tree, so it runs on every 25th removal, 20 times per
            // seed.
            if (i % 25 == 0) {
                EXPECT_EQ(CheckTree(tree), expected);
            }
        }
        EXPECT_TRUE(tree.isEmpty());
        EXPECT_FALSE(tree.nil()->isRed());
    }
}

TEST(RedBlackTree, AscendingAndDescendingRunsRebalance) {
    for (bool ascending : {true, false}) {
        std::vector<Entry> entries(64);
        PRedBlackTree tree;
        for (int i = 0; i < 64; ++i) {
            // Sorted input would turn an unbalanced tree into a chain 64 deep. The walk below
            // follows the side on which such a chain would grow.
            entries[i].m_key = ascending ? i : 63 - i;
            Insert(tree, &entries[i]);
        }
        CheckTree(tree);
        // 64 nodes in a valid red-black tree are at most 2 log2(65) deep.
        int depth = 0;
        for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();
             node = ascending ? node->m_right : node->m_left) {
            ++depth;
        }
        // 2 log2(65) is about 12.04, so 12 is the largest whole depth.
        EXPECT_LE(depth, 12);
        tree.removeAll();
    }
}

TEST(RedBlackTree, RemoveAllEmptiesTheTreeAndUnlinksEveryNode) {
    std::vector<Entry> entries(20);
    PRedBlackTree tree;
    for (int i = 0; i < 20; ++i) {
        // 7 and 20 share no factor, so the keys run 0, 7, 14, 1, 8 and so on, through each of 0 to
        // 19 once.
        entries[i].m_key = (i * 7) % 20;
        Insert(tree, &entries[i]);
    }
    tree.removeAll();
    EXPECT_EQ(tree.header()->m_left, tree.nil());
    for (Entry& entry : entries) EXPECT_TRUE(entry.isUnlinked());

    // Re-initialising a live tree drops its nodes without touching them.
    Insert(tree, &entries[0]);
    tree.reset();
    EXPECT_TRUE(tree.isEmpty());
    // The entry was the root, so its stale parent link still names the header. After reset(),
    // unlike removeAll(), isUnlinked() tells nothing about such a node.
    EXPECT_EQ(entries[0].parent(), tree.header());
}

}  // namespace
