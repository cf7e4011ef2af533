#pragma once
// The node of the transform hierarchy: a local matrix relative to its parent,
// parent, first-child and next-sibling links, a name, and optionally the
// world-matrix object that receives its world matrix. Nodes own neither their
// children nor their world-matrix object; both belong to their clusters.
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv {

class PCluster;
class PWorldMatrix;

namespace PScene {

class PNode : public PBase {
    ZODIV_CLASS(PNode);

public:
    PNode() : m_localMatrix(PMatrix4::identity()) {}
    // A value copy: links and local matrix as they are, the name duplicated.
    PNode(const PNode& other) = default;
    PNode& operator=(const PNode&) = delete;
    // Leaves the parent's child list and lets the children go as roots.
    ~PNode();

    PNode* getParent() const { return m_parent; }
    PNode* getFirstChild() const { return m_firstChild; }
    PNode* getNextSibling() const { return m_next; }
    PWorldMatrix* getLocalToWorldMatrix() const { return m_worldMatrix; }
    // No matrix is computed here.
    void setLocalToWorldMatrix(PWorldMatrix* worldMatrix) { m_worldMatrix = worldMatrix; }
    const PMatrix4& getLocalMatrix() const { return m_localMatrix; }
    // World matrices are not touched.
    void setLocalMatrix(const Vectormath::Aos::Matrix4& matrix) { m_localMatrix = matrix; }
    // An owned copy; out of memory keeps the old name.
    void setName(const char* name);
    const PString& getName() const { return m_name; }

    // False for this node and its ancestors: as a child, either would close a
    // loop in the parent chain, and every walk up or down the hierarchy would run forever.
    bool canTakeChild(const PNode* child) const;
    // The child goes to the front of this node's child list, out of its old
    // parent's; nothing when this node cannot take it (above).
    void addChild(PNode* child);
    // Nothing unless the child's parent is this node.
    void removeChild(PNode* child);
    // The child goes right after `previous` (a child of this node), out of its
    // old parent's list; nothing when child and previous are the same node or
    // when this node cannot take the child.
    void insertChildAfter(PNode* child, PNode* previous);
    // Computes the world matrix into the world-matrix object, when there is one.
    void updateWorldMatrix() const;
    // Sets the local matrix so that the world matrix becomes `world`, and
    // stores `world` into this node's world-matrix object. Children are not touched.
    void setMatricesForWorldMatrix(const Vectormath::Aos::Matrix4& world);
    // The last node of this subtree, in pre-order, with exactly that name; null when none.
    PNode* findChildNodeWithName(const char* name);

    // The world matrix from local matrices alone: each ancestor's local
    // matrix times the result, as affine products. A root gives its local
    // matrix unchanged, bottom row included.
    static Vectormath::Aos::Matrix4* CalculateWorldMatrix(const PNode* node, Vectormath::Aos::Matrix4* out);
    Vectormath::Aos::Matrix4* calculateWorldMatrix(Vectormath::Aos::Matrix4* out) const {
        return CalculateWorldMatrix(this, out);
    }
    // The first live node of the cluster, in list and slot order, placed by worldMatrix.
    static PNode* FindNodeForWorldMatrix(const PCluster* cluster, const PWorldMatrix* worldMatrix);

    PNode* m_next = nullptr;
    PNode* m_parent = nullptr;
    PNode* m_firstChild = nullptr;
    PWorldMatrix* m_worldMatrix = nullptr;
    PMatrix4 m_localMatrix;
    PString m_name;

private:
    // Takes the child out of this node's list (when it is there) and clears its link.
    void unlinkChild(PNode* child);
};

}  // namespace PScene
}  // namespace Zodiv
