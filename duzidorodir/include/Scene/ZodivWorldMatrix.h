#pragma once
// One placement in the world, in the packed 4x3 layout every user reads and
// writes the same way: nodes write their world matrix into one, entities,
// mesh instances, lights and cameras are placed by one.
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

namespace Zodiv {

class PWorldMatrix : public PBase {
    ZODIV_CLASS(PWorldMatrix);

public:
    PWorldMatrix() : m_matrix(PMatrix4x3::identity()) {}

    const PMatrix4x3& getMatrix() const { return m_matrix; }
    // Packs the 4x4 matrix; its fourth row is dropped.
    void setMatrix(const Vectormath::Aos::Matrix4& matrix) { Matrix4ToMatrix4x3(&m_matrix, &matrix); }
    void setMatrix4x3(const PMatrix4x3& matrix) { m_matrix = matrix; }
    // The expansion to 4x4, fourth row 0, 0, 0, 1.
    Vectormath::Aos::Matrix4 getMatrix4() const { return m_matrix.toMatrix4(); }
    // Turns this placement, camera-style (looking down its -z), at the
    // target's position, keeping the position and using the current y axis as up.
    void lookAtWorldMatrix(const PWorldMatrix* target);

    PMatrix4x3 m_matrix;
};

}  // namespace Zodiv
