// Attachable components: attaching and the update that follows.
#include "Gameplay/ZodivAttachableComponent.h"

#include <cstring>

#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PGameplay {

using Vectormath::Aos::Matrix4;

ZODIV_LOAD_HOOKED_CLASS(PAttachableComponent, PComponent) {
    ZODIV_MEMBER(m_offsetMatrix);
    ZODIV_MEMBER(m_targetObject);
    ZODIV_MEMBER(m_targetName);
    ZODIV_MEMBER(m_nodeToUpdate);
    ZODIV_MEMBER(m_boneIndex);
    ZODIV_MEMBER(m_attachedObject);
    ZODIV_MEMBER(m_isEnabled);
    ZODIV_SCRIPT_METHOD(attachToBoneInMeshInstance);
    ZODIV_SCRIPT_METHOD(attachToNode);
    ZODIV_SCRIPT_METHOD(detach);
    ZODIV_SCRIPT_METHOD(update);
    ZODIV_SCRIPT_METHOD(setIsEnabled);
    ZODIV_SCRIPT_METHOD(getIsEnabled);
    ZODIV_SCRIPT_METHOD(setOffsetMatrix);
    ZODIV_SCRIPT_METHOD(getOffsetMatrix);
    ZODIV_SCRIPT_METHOD(getTargetName);
    ZODIV_SCRIPT_METHOD(getTargetObject);
}

namespace {

// The cast to PBase settles which address is stored, since a base may lie at another offset than T
// itself. The descriptor of T goes with it, so that update can tell the kind and cast back.
template <class T>
PTypedObject TypedObjectOf(T* object) {
    PTypedObject typed;
    typed.m_object = static_cast<PBase*>(object);
    typed.m_classDescriptor = GetTypeDescriptor<T>();
    return typed;
}

}  // namespace

// With a bone name, the mesh instance itself is followed and m_boneIndex picks the matrix. Without
// one, the instance's world matrix is followed and the index is -1. A missing mesh, bone or matrix
// returns PE_NOT_FOUND and leaves the earlier attachment in place.
PResult PAttachableComponent::attachToBoneInMeshInstance(PRendering::PMeshInstance& meshInstance,
                                                         const char* boneName) {
    if (boneName && boneName[0]) {
        const PGeometry::PMesh* mesh = meshInstance.m_mesh;
        if (!mesh) return PE_NOT_FOUND;  // no mesh, no bones
        // As many names as the default pose has matrices.
        uint32_t names = mesh->m_matrixNames.getCount();
        // The index found here later selects a pose matrix, so names without one are not searched:
        // with 40 names and 38 matrices only 0 to 37 count.
        if (names > mesh->m_defaultPose.getCount()) names = mesh->m_defaultPose.getCount();
        for (uint32_t i = 0; i < names; ++i) {
            const char* name = mesh->m_matrixNames[i].text();
            if (!name || !name[0] || std::strcmp(name, boneName) != 0) continue;
            // The copy can fail, so it comes before the index and the objects change; a failure
            // then leaves those as they were.
            const PResult copied = AssignDuplicateString(m_targetName, boneName);
            if (copied != PE_NOERR) return copied;
            m_boneIndex = int32_t(i);
            m_targetObject = m_attachedObject = TypedObjectOf(&meshInstance);
            return PE_NOERR;
        }
        return PE_NOT_FOUND;
    }
    PWorldMatrix* world = meshInstance.getLocalToWorldMatrix();
    if (!world) return PE_NOT_FOUND;
    m_targetObject = TypedObjectOf(&meshInstance);
    AssignDuplicateString(m_targetName, nullptr);
    m_boneIndex = -1;
    m_attachedObject = TypedObjectOf(world);
    return PE_NOERR;
}

// m_targetObject keeps the node that was passed in, while m_attachedObject holds the child that is
// really followed. With a null or empty name both are the same node. A child that isn't found
// changes nothing.
PResult PAttachableComponent::attachToNode(PScene::PNode& node, const char* childName) {
    PScene::PNode* followed = (childName && childName[0]) ? node.findChildNodeWithName(childName) : &node;
    if (!followed) return PE_NOT_FOUND;
    const PResult copied = AssignDuplicateString(m_targetName, childName);
    if (copied != PE_NOERR) return copied;
    m_targetObject = TypedObjectOf(&node);
    m_attachedObject = TypedObjectOf(followed);
    m_boneIndex = -1;
    return PE_NOERR;
}

// Clears what is followed but keeps the offset, the enabled flag and m_nodeToUpdate, so a later
// attach goes on with them. Until then update returns early.
void PAttachableComponent::detach() {
    m_targetObject = PTypedObject();
    m_attachedObject = PTypedObject();
    AssignDuplicateString(m_targetName, nullptr);
    m_boneIndex = -1;
}

// Takes the world matrix of the followed object, combines it with m_offsetMatrix and writes the
// result to m_nodeToUpdate, or to the entity's matrix if no node is set. With neither of the two
// there is nothing to move and it returns.
void PAttachableComponent::update() {
    if (!m_isEnabled) return;
    PWorldMatrix* entityMatrix = m_entity ? m_entity->getWorldMatrix() : nullptr;
    if (!m_nodeToUpdate && !entityMatrix) return;
    if (!m_attachedObject.m_object || !m_attachedObject.m_classDescriptor) return;
    const PClassDescriptor* kind = m_attachedObject.m_classDescriptor;
    Matrix4 source;
    // The stored descriptor decides how the matrix is obtained. The attach methods store a mesh
    // instance only together with a bone they found, so the index -1 belongs to the matrix and
    // node cases, which don't read it.
    if (kind->isTypeOf(GetTypeDescriptor<PWorldMatrix>())) {
        source = static_cast<PWorldMatrix*>(m_attachedObject.m_object)->getMatrix4();
    } else if (kind->isTypeOf(GetTypeDescriptor<PRendering::PMeshInstance>())) {
        auto* instance = static_cast<PRendering::PMeshInstance*>(m_attachedObject.m_object);
        instance->getWorldPoseMatrix(&source, uint32_t(m_boneIndex));
    } else if (PScene::PNode* node = m_attachedObject.asNode()) {
        node->calculateWorldMatrix(&source);
    } else {
        return;
    }
    Matrix4 world;
    AffineMultiply(&source, &world, &m_offsetMatrix);
    if (m_nodeToUpdate)
        m_nodeToUpdate->setMatricesForWorldMatrix(world);
    else
        entityMatrix->setMatrix(world);
}

}  // namespace Zodiv::PGameplay
