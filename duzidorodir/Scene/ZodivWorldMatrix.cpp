// The world-matrix object and its script-visible operations.
#include "Scene/ZodivWorldMatrix.h"

#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {

using namespace Vectormath::Aos;

// Registers a world matrix with scripts, which may read the stored matrix but change it only
// through calls such as the setters, and rebuilds its axes and position from another matrix in one
// such call.
ZODIV_CONCRETE_CLASS(PWorldMatrix, PBase) {
    ZODIV_MEMBER(m_matrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getMatrix);
    ZODIV_SCRIPT_METHOD(setMatrix);
    ZODIV_SCRIPT_METHOD(setMatrix4x3);
    ZODIV_SCRIPT_METHOD_NEEDING_OBJECTS(lookAtWorldMatrix);
}

void PWorldMatrix::lookAtWorldMatrix(const PWorldMatrix* target) {
    const float* e = m_matrix.m_elements;
    const Vector3 eye(e[8], e[9], e[10]);
    const Vector3 up(e[0], e[1], e[2]);
    const Vector3 forward = normalize(target->m_matrix.getTranslation() - eye);
    // Y is derived from X and forward rather than taken from up, so the axes stay perpendicular
    // for a slanted up.
    const Vector3 xAxis = normalize(cross(forward, normalize(up)));
    const Vector3 yAxis = normalize(cross(xAxis, forward));
    const Matrix4 frame(Matrix3(xAxis, yAxis, -forward), eye);
    setMatrix(frame);
}

}  // namespace Zodiv
