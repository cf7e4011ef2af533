/*
 * Keeps caller-owned nodes in a red-black tree without comparing keys: the caller picks the parent
 * and side for insertLeaf. One shared black nil node stands for each missing child, and the
 * header's left link holds the root, so rotations and removals treat the root like other children.
 * The colour is the lowest bit of the parent link, set for red. Inserting and removing relink
 * first and then repair the colours upwards. The links of nil and header must be set by reset
 * before other calls.
 */
#include "ZodivRedBlackTree.h"

namespace Zodiv {

void PRedBlackTree::reset() {
    m_nil.m_left = &m_nil;
    m_nil.m_right = &m_nil;
    m_nil.m_parentAndColour = reinterpret_cast<uintptr_t>(&m_nil);
    m_header.m_left = &m_nil;
    m_header.m_right = &m_nil;
    m_header.m_parentAndColour = reinterpret_cast<uintptr_t>(&m_nil);  // black, so fix-ups stop at the root
}

// The leftmost node comes first in order. An empty tree gives the nil node, not a null pointer.
PRedBlackTreeNode* PRedBlackTree::first() {
    PRedBlackTreeNode* node = root();
    if (node == &m_nil) return node;
    while (node->m_left != &m_nil) node = node->m_left;
    return node;
}

// The successor is the leftmost node of the right subtree or, without one, the first ancestor
// reached from its left side. After the last node the climb ends at the header and gives nil. The
// argument must be a real node.
PRedBlackTreeNode* PRedBlackTree::next(PRedBlackTreeNode* node) {
    if (node->m_right != &m_nil) {
        node = node->m_right;
        while (node->m_left != &m_nil) node = node->m_left;
        return node;
    }
    PRedBlackTreeNode* parent = node->parent();
    while (parent != &m_header && node == parent->m_right) {
        node = parent;
        parent = parent->parent();
    }
    return parent == &m_header ? &m_nil : parent;
}

// The header holds the root in its left link, so the root needs no special case.
void PRedBlackTree::replaceChild(PRedBlackTreeNode* parent, PRedBlackTreeNode* from, PRedBlackTreeNode* to) {
    if (parent->m_left == from) {
        parent->m_left = to;
    } else {
        parent->m_right = to;
    }
}

// Lifts the right child, which must not be nil, into the node's place: 1 with right child 2
// becomes 2 with left child 1. The order of the nodes does not change.
void PRedBlackTree::rotateLeft(PRedBlackTreeNode* node) {
    PRedBlackTreeNode* pivot = node->m_right;
    node->m_right = pivot->m_left;
    if (pivot->m_left != &m_nil) pivot->m_left->setParent(node);
    pivot->setParent(node->parent());
    // Must come before the node gets its new parent below, as the old parent is still read from it
    // here.
    replaceChild(node->parent(), node, pivot);
    pivot->m_left = node;
    node->setParent(pivot);
}

void PRedBlackTree::rotateRight(PRedBlackTreeNode* node) {
    PRedBlackTreeNode* pivot = node->m_left;
    node->m_left = pivot->m_right;
    if (pivot->m_right != &m_nil) pivot->m_right->setParent(node);
    pivot->setParent(node->parent());
    replaceChild(node->parent(), node, pivot);
    pivot->m_right = node;
    node->setParent(pivot);
}

void PRedBlackTree::insertLeaf(PRedBlackTreeNode* parent, bool left, PRedBlackTreeNode* node) {
    node->m_left = &m_nil;
    node->m_right = &m_nil;
    // A new node is red, which leaves the number of black nodes on each path as it was; only a red
    // parent can now be wrong. The bit shares the word with the address, so nodes must lie at even
    // addresses.
    node->m_parentAndColour = reinterpret_cast<uintptr_t>(parent) | 1;
    // Under the header the side is ignored, because the root always hangs on the left.
    if (parent == &m_header || left) {
        parent->m_left = node;
    } else {
        parent->m_right = node;
    }
    rebalanceAfterInsert(node);
}

// Removes a red node under a red parent. A red uncle allows recolouring, which moves the problem
// up two levels; a black one is settled by one or two rotations, after which the parent is black
// and the loop ends.
void PRedBlackTree::rebalanceAfterInsert(PRedBlackTreeNode* node) {
    while (node->parent()->isRed()) {
        PRedBlackTreeNode* parent = node->parent();
        PRedBlackTreeNode* grandparent = parent->parent();  // a red parent is never the root
        if (parent == grandparent->m_left) {
            PRedBlackTreeNode* uncle = grandparent->m_right;
            if (uncle->isRed()) {
                parent->setRed(false);
                uncle->setRed(false);
                grandparent->setRed(true);
                node = grandparent;
                continue;
            }
            // An inner child is first turned into an outer one. Inserting 3, 1, 2 finds 2 to the
            // right of 1: the left turn puts 2 above 1, and the right turn at 3 leaves 2 over 1
            // and 3.
            if (node == parent->m_right) {
                node = parent;
                rotateLeft(node);
                parent = node->parent();
            }
            parent->setRed(false);
            grandparent->setRed(true);
            rotateRight(grandparent);
        } else {
            PRedBlackTreeNode* uncle = grandparent->m_left;
            if (uncle->isRed()) {
                parent->setRed(false);
                uncle->setRed(false);
                grandparent->setRed(true);
                node = grandparent;
                continue;
            }
            if (node == parent->m_left) {
                node = parent;
                rotateRight(node);
                parent = node->parent();
            }
            parent->setRed(false);
            grandparent->setRed(true);
            rotateLeft(grandparent);
        }
    }
    // Recolouring may have turned the root red; painting it black adds one black node to every
    // path alike.
    root()->setRed(false);
}

void PRedBlackTree::removeNode(PRedBlackTreeNode* node) {
    PRedBlackTreeNode* child;
    bool removedBlack = !node->isRed();
    if (node->m_left == &m_nil || node->m_right == &m_nil) {
        child = node->m_left == &m_nil ? node->m_right : node->m_left;
        replaceChild(node->parent(), node, child);
        child->setParent(node->parent());  // also for nil: the fix-up climbs from it
    } else {
        PRedBlackTreeNode* successor = node->m_right;
        while (successor->m_left != &m_nil) successor = successor->m_left;
        // The successor is painted in the node's colour, so the colour that disappears from the
        // tree is the successor's own.
        removedBlack = !successor->isRed();
        child = successor->m_right;
        if (successor->parent() == node) {
            // The child already hangs here, but it may be nil, whose parent link has to be set for
            // the fix-up.
            child->setParent(successor);
        } else {
            replaceChild(successor->parent(), successor, child);
            child->setParent(successor->parent());
            successor->m_right = node->m_right;
            successor->m_right->setParent(successor);
        }
        // The successor takes over the node's place, links and colour.
        replaceChild(node->parent(), node, successor);
        successor->setParent(node->parent());
        successor->m_left = node->m_left;
        successor->m_left->setParent(successor);
        successor->setRed(node->isRed());
    }
    // Taking out a red node changes no black count, so only a black one needs repair.
    if (removedBlack) rebalanceAfterRemove(child);
    node->unlink();
}

// The paths through the node are one black node short. Each round either repairs this with
// rotations or passes the shortage to the parent; it ends at the root or at a red node, which is
// painted black.
void PRedBlackTree::rebalanceAfterRemove(PRedBlackTreeNode* node) {
    while (node != root() && !node->isRed()) {
        PRedBlackTreeNode* parent = node->parent();
        if (node == parent->m_left) {
            PRedBlackTreeNode* sibling = parent->m_right;
            // A red sibling is rotated above the parent, so that the cases below start from a
            // black one.
            if (sibling->isRed()) {
                sibling->setRed(false);
                parent->setRed(true);
                rotateLeft(parent);
                sibling = parent->m_right;
            }
            // The sibling is not nil here, since its side has at least one more black node than
            // this one. Painting it red makes both sides equally short, and the parent takes over
            // the shortage.
            if (!sibling->m_left->isRed() && !sibling->m_right->isRed()) {
                sibling->setRed(true);
                node = parent;
                continue;
            }
            // Only the near child is red: the rotation moves the red to the far side, where the
            // last step needs it.
            if (!sibling->m_right->isRed()) {
                sibling->m_left->setRed(false);
                sibling->setRed(true);
                rotateRight(sibling);
                sibling = parent->m_right;
            }
            sibling->setRed(parent->isRed());
            parent->setRed(false);
            sibling->m_right->setRed(false);
            rotateLeft(parent);
        } else {
            PRedBlackTreeNode* sibling = parent->m_left;
            if (sibling->isRed()) {
                sibling->setRed(false);
                parent->setRed(true);
                rotateRight(parent);
                sibling = parent->m_left;
            }
            if (!sibling->m_left->isRed() && !sibling->m_right->isRed()) {
                sibling->setRed(true);
                node = parent;
                continue;
            }
            if (!sibling->m_left->isRed()) {
                sibling->m_right->setRed(false);
                sibling->setRed(true);
                rotateLeft(sibling);
                sibling = parent->m_left;
            }
            sibling->setRed(parent->isRed());
            parent->setRed(false);
            sibling->m_left->setRed(false);
            rotateRight(parent);
        }
        // The shortage is gone, and the root as node ends the loop.
        node = root();
    }
    node->setRed(false);
}

// Takes nodes out one at a time so that each one is unlinked; reset would leave their links as
// they were.
void PRedBlackTree::removeAll() {
    while (!isEmpty()) removeNode(root());
}

}  // namespace Zodiv
