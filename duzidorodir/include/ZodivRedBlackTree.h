#pragma once
// Intrusive red-black tree. The tree never compares keys: a user finds the
// insertion place with its own ordering, links the new node as a red leaf
// (insertLeaf does both steps) and the tree rebalances.
//
// The tree object begins with its nil node, so the tree's own address stands
// for "no node"; a header node follows whose left link is the root, and the
// root's parent is the header.
#include <cstddef>
#include <cstdint>

namespace Zodiv {

struct PRedBlackTreeNode {
    PRedBlackTreeNode* m_left;
    PRedBlackTreeNode* m_right;
    uintptr_t m_parentAndColour;  // parent pointer; bit 0: 1 red, 0 black

    // A node outside any tree has all three links pointing at itself.
    PRedBlackTreeNode() { unlink(); }
    PRedBlackTreeNode(const PRedBlackTreeNode&) = delete;
    PRedBlackTreeNode& operator=(const PRedBlackTreeNode&) = delete;

    PRedBlackTreeNode* parent() const { return reinterpret_cast<PRedBlackTreeNode*>(m_parentAndColour & ~uintptr_t(1)); }
    bool isRed() const { return (m_parentAndColour & 1) != 0; }
    void setParent(PRedBlackTreeNode* parent) {
        m_parentAndColour = reinterpret_cast<uintptr_t>(parent) | (m_parentAndColour & 1);
    }
    void setRed(bool red) { m_parentAndColour = (m_parentAndColour & ~uintptr_t(1)) | (red ? 1 : 0); }
    bool isUnlinked() const { return m_left == this && m_right == this && parent() == this; }
    void unlink() {
        m_left = this;
        m_right = this;
        m_parentAndColour = reinterpret_cast<uintptr_t>(this);
    }
};

static_assert(sizeof(PRedBlackTreeNode) == 24, "a tree node is three links");

class PRedBlackTree {
public:
    PRedBlackTreeNode m_nil;
    PRedBlackTreeNode m_header;  // m_left: the root

    // Empty: the header's links point at the nil node. Re-running it on a live
    // tree empties the tree without touching the nodes.
    PRedBlackTree() { reset(); }
    PRedBlackTree(const PRedBlackTree&) = delete;
    PRedBlackTree& operator=(const PRedBlackTree&) = delete;

    void reset();

    PRedBlackTreeNode* nil() { return &m_nil; }
    PRedBlackTreeNode* header() { return &m_header; }
    PRedBlackTreeNode* root() { return m_header.m_left; }
    bool isEmpty() const { return m_header.m_left == &m_nil; }

    // Leftmost node, or nil() for an empty tree.
    PRedBlackTreeNode* first();
    // In-order successor; nil() after the last node.
    PRedBlackTreeNode* next(PRedBlackTreeNode* node);

    // Links node as a red leaf below parent (header() for an empty tree, whose
    // root is then node) on the given side, then rebalances.
    void insertLeaf(PRedBlackTreeNode* parent, bool left, PRedBlackTreeNode* node);
    // After the user has linked a red leaf: restore the red-black rules.
    void rebalanceAfterInsert(PRedBlackTreeNode* node);
    // Unlinks node (its in-order successor takes over a node with two
    // children); the node's links then point at itself.
    void removeNode(PRedBlackTreeNode* node);
    // Removes the root until the tree is empty.
    void removeAll();

private:
    void rebalanceAfterRemove(PRedBlackTreeNode* node);
    void rotateLeft(PRedBlackTreeNode* node);
    void rotateRight(PRedBlackTreeNode* node);
    void replaceChild(PRedBlackTreeNode* parent, PRedBlackTreeNode* from, PRedBlackTreeNode* to);
};

static_assert(offsetof(PRedBlackTree, m_nil) == 0, "the tree's address is its nil node");
static_assert(sizeof(PRedBlackTree) == 48);

}  // namespace Zodiv
