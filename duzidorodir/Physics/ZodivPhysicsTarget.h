#pragma once
// What bodies and characters are placed by, for the physics sources.
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"

namespace Zodiv::PPhysics::PInternal {

// The target's world matrix: the node's, its local matrices multiplied up its
// parents; else the world matrix's; else identity.
inline Vectormath::Aos::Matrix4 CalculateTargetMatrix(const PScene::PNode* node, const PWorldMatrix* worldMatrix) {
    Vectormath::Aos::Matrix4 m = Vectormath::Aos::Matrix4::identity();
    if (node)
        PScene::PNode::CalculateWorldMatrix(node, &m);
    else if (worldMatrix)
        m = worldMatrix->getMatrix4();
    return m;
}

// A result for the target: the node's matrices, else the world matrix.
inline void WriteTarget(PScene::PNode* node, PWorldMatrix* worldMatrix, const Vectormath::Aos::Matrix4& m) {
    if (node)
        node->setMatricesForWorldMatrix(m);
    else if (worldMatrix)
        worldMatrix->setMatrix(m);
}

}  // namespace Zodiv::PPhysics::PInternal
