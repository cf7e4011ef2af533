#pragma once
// The script value types "Vector" (four floats) and "Matrix" (sixteen floats,
// four columns) and their exchange with the engine's vector-maths types.
#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

struct lua_State;

namespace Zodiv {

struct PScriptConversions;

// The 4x4 view matrix of an eye looking at target: columns (right, 0),
// (up, 0), (-forward, 0), (eye, 1). No check for zero lengths; returns out.
Vectormath::Scalar::Aos::Matrix4* lookAtMatrix(Vectormath::Scalar::Aos::Matrix4* out,
                                               const Vectormath::Scalar::Aos::Point3* eye,
                                               const Vectormath::Scalar::Aos::Point3* target,
                                               const Vectormath::Scalar::Aos::Vector3* up);

namespace PScripting {

// The storage of the value at index, or null when it is of another kind.
float* CheckVector(lua_State* state, int index);
float* CheckMatrix(lua_State* state, int index);
// Pop the top value: its storage, or the zero vector (matrix) for another kind.
const float* PopVectorArgument(lua_State* state);
const float* PopMatrixArgument(lua_State* state);
// Push a new value and return its storage for the caller to fill.
float* NewVector(lua_State* state);
float* NewMatrix(lua_State* state);

void PushVector2(lua_State* state, const Vectormath::Scalar::Aos::Vector2& v);
void PushVector3(lua_State* state, const Vectormath::Scalar::Aos::Vector3& v);
void PushPoint3(lua_State* state, const Vectormath::Scalar::Aos::Point3& p);
void PushVector4(lua_State* state, const Vectormath::Scalar::Aos::Vector4& v);
void PushQuat(lua_State* state, const Vectormath::Scalar::Aos::Quat& q);
void PushMatrix3(lua_State* state, const Vectormath::Scalar::Aos::Matrix3& m);
void PushMatrix(lua_State* state, const Vectormath::Scalar::Aos::Matrix4& m);
void PushPMatrix4x3(lua_State* state, const PMatrix4x3& m);

// Both metatables, the global table "Matrix" and the constructor "Vector".
void InitializeVectorBindings(lua_State* state);
// Fills the vector and matrix entries of the reflection's conversion table.
void InstallVectorConversions(PScriptConversions& conversions);

}  // namespace PScripting
}  // namespace Zodiv
