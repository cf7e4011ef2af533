#pragma once
// What the reflection's script conversions need of the script layer. The core
// does not link Lua: the script binding fills this table when it sets up a Lua
// state, and until then every conversion reports that it is not available.
#include <cstdint>

struct lua_State;

namespace Zodiv {

class PType;
class PClassDescriptor;
class PString;

struct PScriptConversions {
    // Take the value at the top of the stack and pop it.
    double (*m_popNumber)(lua_State* state) = nullptr;
    int64_t (*m_popInteger)(lua_State* state) = nullptr;  // truncated toward zero
    bool (*m_popBoolean)(lua_State* state) = nullptr;
    void (*m_pushNumber)(lua_State* state, double value) = nullptr;
    void (*m_pushInteger)(lua_State* state, int64_t value) = nullptr;
    void (*m_pushBoolean)(lua_State* state, bool value) = nullptr;
    void (*m_pushNil)(lua_State* state) = nullptr;

    // Script objects: an object by its base address and class.
    void (*m_pushObject)(lua_State* state, void* baseAddress, PClassDescriptor* descriptor) = nullptr;
    // The accessors' rules: a reference raises a script error unless the value
    // is an object of that class; a pointer also accepts nil.
    void* (*m_getObjectReference)(lua_State* state, const PClassDescriptor* descriptor) = nullptr;
    void* (*m_getObjectPointer)(lua_State* state, const PClassDescriptor* descriptor) = nullptr;

    // A script string or number at the top: its text is copied into the
    // string (unchanged when out of memory), the value popped, true. Any other
    // value stays on the stack: false.
    bool (*m_popTextInto)(lua_State* state, PString* string) = nullptr;

    // Array members.
    void (*m_pushArray)(lua_State* state, uint32_t count, const void* elements, PType* elementType) = nullptr;
    void (*m_pushPointerArray)(lua_State* state, uint32_t count, const void* elements, PType* elementType) = nullptr;
    void (*m_pullArray)(lua_State* state, uint32_t count, void* elements, PType* elementType) = nullptr;

    // "Vector" and "Matrix" values: push four (sixteen) floats; pop one and
    // copy its floats out, zeros when the value is of another kind.
    void (*m_pushVector)(lua_State* state, const float* xyzw) = nullptr;
    void (*m_popVector)(lua_State* state, float* xyzw) = nullptr;
    void (*m_pushMatrix)(lua_State* state, const float* elements) = nullptr;
    void (*m_popMatrix)(lua_State* state, float* elements) = nullptr;
    // A pointer argument: the value's own storage, kept alive until the call
    // returns; a writable zero value for a value of another kind; null for nil.
    float* (*m_takeVectorStorage)(lua_State* state) = nullptr;
    float* (*m_takeMatrixStorage)(lua_State* state) = nullptr;

    bool isInstalled() const { return m_pushObject != nullptr; }
};

PScriptConversions& GetScriptConversions();

}  // namespace Zodiv
