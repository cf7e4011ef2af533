#pragma once
// Glues an entity (or a chosen node) to a bone of a mesh instance, a mesh
// instance as a whole or a node. Each update takes the current world matrix
// of what it follows, applies the offset in that object's space and writes
// the result into the node to update or, without one, into the entity's
// world-matrix object. It keeps raw references and owns none of them.
#include <cstdint>

#include "Scene/ZodivEntity.h"
#include "ZodivMatrix.h"
#include "ZodivString.h"
#include "ZodivTypedObject.h"

namespace Zodiv::PRendering {
class PMeshInstance;
}

namespace Zodiv::PGameplay {

class PAttachableComponent : public PComponent {
    ZODIV_CLASS(PAttachableComponent);

public:
    PAttachableComponent() : PComponent(GetTypeDescriptor<PAttachableComponent>()) {}

    // To the bone of that name (the lowest matrix index with it), or with no
    // name to the instance's world-matrix object: 0, 19 (no such bone, or no
    // world matrix), 13 (no memory for the name). A failure changes nothing.
    PResult attachToBoneInMeshInstance(PRendering::PMeshInstance& meshInstance, const char* boneName);
    // To the last node of that name in the node's subtree, or with no name to
    // the node itself: 0, 19 or 13 as above. An empty name is kept as given.
    PResult attachToNode(PScene::PNode& node, const char* childName);
    // Follows nothing; node to update, offset and switch stay.
    void detach();
    void update();
    void setIsEnabled(bool enabled) { m_isEnabled = enabled; }
    bool getIsEnabled() const { return m_isEnabled; }
    void setOffsetMatrix(const PMatrix4& matrix) { m_offsetMatrix = matrix; }
    PMatrix4 getOffsetMatrix() const { return m_offsetMatrix; }
    const char* getTargetName() const { return m_targetName.text(); }
    PTypedObject getTargetObject() const { return m_targetObject; }

    PMatrix4 m_offsetMatrix = PMatrix4::identity();
    PTypedObject m_targetObject;
    PString m_targetName;
    PScene::PNode* m_nodeToUpdate = nullptr;  // not owned
    int32_t m_boneIndex = -1;
    PTypedObject m_attachedObject;
    bool m_isEnabled = true;
};

}  // namespace Zodiv::PGameplay
