#pragma once
// A script method's matrix reference argument: the script's "Matrix" itself,
// kept alive until the call returns and written in place (any other value
// gives a scratch matrix that no script sees). Include it beside
// ZodivScriptingCaller.h where a method takes a Matrix4&.
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivMatrix.h"

namespace Zodiv::PScripting::PCallerDetail {

template <>
struct PArgument<Vectormath::Scalar::Aos::Matrix4&> {
    using Stored = Vectormath::Scalar::Aos::Matrix4*;
    static Stored read(lua_State* state);
    static PType* type();
};

}  // namespace Zodiv::PScripting::PCallerDetail
