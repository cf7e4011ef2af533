// Matrix reference arguments of script methods.
#include "Scripting/ZodivScriptingMatrixArgument.h"

#include <lua.hpp>

#include "Scripting/ZodivScriptingVectormath.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PScripting::PCallerDetail {

// Reads a script matrix from the top of the stack as a Matrix4 reference: a match moves to the
// stack's bottom, staying alive during the call, while anything else is popped and replaced by a
// shared static scratch matrix.
Vectormath::Scalar::Aos::Matrix4* PArgument<Vectormath::Scalar::Aos::Matrix4&>::read(lua_State* state) {
    static Vectormath::Scalar::Aos::Matrix4 s_scratch;
    float* matrix = CheckMatrix(state, -1);
    if (!matrix) {
        lua_settop(state, -2);
        return &s_scratch;
    }
    lua_insert(state, 1);
    return reinterpret_cast<Vectormath::Scalar::Aos::Matrix4*>(matrix);
}

PType* PArgument<Vectormath::Scalar::Aos::Matrix4&>::type() {
    return GetTypeDescriptor<Vectormath::Scalar::Aos::Matrix4>();
}

}  // namespace Zodiv::PScripting::PCallerDetail
