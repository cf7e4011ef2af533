#pragma once
// Reflection of the vector-maths value types ("Vector2" ... "PMatrix4x3"):
// members of reflected classes of these types cross into scripts as "Vector"
// and "Matrix" values.
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivVectormath.h"

namespace Vectormath::Scalar::Aos {
ZODIV_DECLARE_CLASS(Vector2);
ZODIV_DECLARE_CLASS(Vector3);
ZODIV_DECLARE_CLASS(Vector4);
ZODIV_DECLARE_CLASS(Point3);
ZODIV_DECLARE_CLASS(Quat);
ZODIV_DECLARE_CLASS(Matrix3);
ZODIV_DECLARE_CLASS(Matrix4);
}  // namespace Vectormath::Scalar::Aos

namespace Zodiv {
ZODIV_DECLARE_CLASS(PMatrix4);
ZODIV_DECLARE_CLASS(PMatrix4x3);

// Adds the nine descriptors to the type registry in start-up order: Vector2,
// Vector3, Vector4, Quat, Point3, Matrix3, Matrix4, PMatrix4, PMatrix4x3.
void RegisterVectormathTypes();
}  // namespace Zodiv
