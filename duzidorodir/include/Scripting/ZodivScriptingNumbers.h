#pragma once
// Script numbers are single-precision floats. The Lua library of the system
// keeps doubles, so every number the engine hands over is rounded to a float
// here, at the boundary, and read back as a float.
#include <cmath>
#include <cstdint>

#include <lua.hpp>

namespace Zodiv::PScripting {

inline double ToScriptFloat(double value) { return static_cast<double>(static_cast<float>(value)); }

inline void PushScriptNumber(lua_State* state, double value) { lua_pushnumber(state, ToScriptFloat(value)); }

// Integers are exact only up to 2^24, as with float numbers.
inline void PushScriptInteger(lua_State* state, int64_t value) {
    lua_pushnumber(state, static_cast<double>(static_cast<float>(value)));
}

// Truncated toward zero; out-of-range numbers and NaN are clamped (0 for NaN).
inline int64_t TruncateScriptNumber(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace Zodiv::PScripting
