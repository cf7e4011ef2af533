// Scene nodes: hierarchy edits, world matrices from local ones, name lookups.
#include "Scene/ZodivSceneNode.h"

#include <cstring>

#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {
namespace PScene {

using namespace Vectormath::Aos;

ZODIV_CONCRETE_CLASS(PNode, PBase) {
    ZODIV_MEMBER(m_parent, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_firstChild, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_worldMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_name, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getParent);
    ZODIV_SCRIPT_METHOD(getFirstChild);
    ZODIV_SCRIPT_METHOD(getNextSibling);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(setLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(getLocalMatrix);
    ZODIV_SCRIPT_METHOD(setLocalMatrix);
    ZODIV_SCRIPT_METHOD(setName);
    ZODIV_SCRIPT_METHOD(getName);
    ZODIV_SCRIPT_METHOD(addChild);
    ZODIV_SCRIPT_METHOD(removeChild);
    ZODIV_SCRIPT_METHOD(updateWorldMatrix);
    ZODIV_SCRIPT_METHOD(setMatricesForWorldMatrix);
    ZODIV_SCRIPT_METHOD(findChildNodeWithName);
}

PNode::~PNode() {
    if (m_parent) m_parent->unlinkChild(this);
    // Only children that name this node as parent are ours: a value copy shares the
    // original's links and must not cut its children loose.
    PNode* child = m_firstChild;
    while (child && child->m_parent == this) {
        PNode* next = child->m_next;
        child->m_parent = nullptr;
        child->m_next = nullptr;
        child = next;
    }
    m_firstChild = nullptr;
}

void PNode::unlinkChild(PNode* child) {
    for (PNode** link = &m_firstChild; *link; link = &(*link)->m_next) {
        if (*link == child) {
            *link = child->m_next;
            child->m_next = nullptr;
            break;
        }
    }
    child->m_parent = nullptr;
}

void PNode::setName(const char* name) {
    AssignDuplicateString(m_name, name);
}

void PNode::addChild(PNode* child) {
    if (child->m_parent) child->m_parent->unlinkChild(child);
    child->m_parent = this;
    child->m_next = m_firstChild;
    m_firstChild = child;
}

void PNode::insertChildAfter(PNode* child, PNode* previous) {
    if (child == previous) return;
    if (child->m_parent) child->m_parent->unlinkChild(child);
    child->m_parent = this;
    child->m_next = previous->m_next;
    previous->m_next = child;
}

void PNode::removeChild(PNode* child) {
    if (child->m_parent != this) return;
    unlinkChild(child);
}

Matrix4* PNode::CalculateWorldMatrix(const PNode* node, Matrix4* out) {
    *out = node->m_localMatrix;
    for (const PNode* ancestor = node->m_parent; ancestor; ancestor = ancestor->m_parent)
        AffineMultiply(&ancestor->m_localMatrix, out, out);
    return out;
}

void PNode::updateWorldMatrix() const {
    if (!m_worldMatrix) return;
    Matrix4 world;
    m_worldMatrix->setMatrix(*CalculateWorldMatrix(this, &world));
}

void PNode::setMatricesForWorldMatrix(const Matrix4& world) {
    if (!m_parent) {
        m_localMatrix = world;
    } else {
        Matrix4 parentWorld;
        if (m_parent->m_worldMatrix)
            parentWorld = m_parent->m_worldMatrix->getMatrix4();
        else
            CalculateWorldMatrix(m_parent, &parentWorld);
        Matrix4 inverse;
        AffineInverse(&inverse, &parentWorld);
        AffineMultiply(&inverse, &m_localMatrix, &world);
    }
    if (m_worldMatrix) m_worldMatrix->setMatrix(world);
}

PNode* PNode::findChildNodeWithName(const char* name) {
    if (!name || !*name) return nullptr;
    PNode* found = nullptr;
    PNode* node = this;
    while (node) {
        const char* text = node->m_name.text();
        if (text && std::strcmp(text, name) == 0) found = node;
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        // Climb until a sibling is found, never past this node.
        while (node != this && !node->m_next) node = node->m_parent;
        node = node == this ? nullptr : node->m_next;
    }
    return found;
}

PNode* PNode::FindNodeForWorldMatrix(const PCluster* cluster, const PWorldMatrix* worldMatrix) {
    PClassDescriptor* nodeClass = GetTypeDescriptor<PNode>();
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_liveCount == 0 || !list->m_classDescriptor->isTypeOf(nodeClass)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* base = list->objectAtIndex(i);
            if (!base) continue;
            PNode* node = static_cast<PNode*>(static_cast<PBase*>(base));
            if (node->m_worldMatrix == worldMatrix) return node;
        }
    }
    return nullptr;
}

}  // namespace PScene
}  // namespace Zodiv

namespace Zodiv {

PScene::PNode* PTypedObject::asNode() const {
    if (!m_object || !m_classDescriptor || !m_classDescriptor->isTypeOf(GetTypeDescriptor<PScene::PNode>()))
        return nullptr;
    return static_cast<PScene::PNode*>(m_object);
}

}  // namespace Zodiv
