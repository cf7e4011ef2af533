#pragma once
// Reflected objects in Lua: every engine object reaches a script as one
// "ZodivObject" userdata {class descriptor, base address}; fields, methods and
// functions are found through the class descriptor. Also the accessors with
// which script-callable methods read their object arguments.
#include <cstdint>

#include "ZodivClassDescriptor.h"
#include "ZodivPrint.h"

struct lua_State;

namespace Zodiv::PScripting {

// The 16-byte userdata behind every script object.
struct PScriptObject {
    PClassDescriptor* m_classDescriptor;
    PBase* m_object;  // base address; null for an object-less script object
};
static_assert(sizeof(PScriptObject) == 16, "a script object is two pointers");

// The script object at index, or null when the value there is none.
PScriptObject* CheckZodivObject(lua_State* state, int index);
// Pushes {descriptor, object}; a null object still gives a script object.
void PushObject(lua_State* state, void* baseAddress, PClassDescriptor* descriptor);
// A component (its base address) under the class it records for itself; nil for null.
void PushObjectOfRuntimeType(lua_State* state, void* baseAddress);
// A class descriptor as the script object that stands for its class.
void PushClassObject(lua_State* state, PClassDescriptor* described);
// Pops the top value: a PString object gives its text, anything else
// lua_tolstring's text (null when it has none).
const char* PopStringArgument(lua_State* state);

void PushArrayToScript(lua_State* state, uint32_t count, const void* elements, PType* elementType);
void PushPointerArrayToScript(lua_State* state, uint32_t count, const void* elements, PType* elementType);
void PullArrayFromScript(lua_State* state, uint32_t count, void* elements, PType* elementType);

// The metatables, the global "Zodiv" and the vector and matrix types; once per state.
void InitializeBindings(lua_State* state);

// "__index" and "__newindex" of "ZodivObject", and "Zodiv.GetTypeOf".
int IndexHandler(lua_State* state);
int NewIndexHandler(lua_State* state);
int ZodivGetTypeOf(lua_State* state);

// Raises a Lua error with the formatted message (never returns).
[[noreturn]] void RaiseScriptError(lua_State* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace PScriptAccessors {

// The accessors' checks, shared by every T.
void* GetObjectReference(lua_State* state, const PClassDescriptor* required);
void* GetObjectPointer(lua_State* state, const PClassDescriptor* required);

template <class T>
struct PObjectAccessor;

// Pops the top value; raises unless it is an object of T or a subclass.
template <class T>
struct PObjectAccessor<T&> {
    static T& Get(lua_State* state) {
        GetReportLocation() = {"Scripting/ZodivScripting.h", __LINE__, __PRETTY_FUNCTION__};
        PClassDescriptor* descriptor = GetTypeDescriptor<T>();
        void* base = GetObjectReference(state, descriptor);
        return *reinterpret_cast<T*>(static_cast<uint8_t*>(base) - descriptor->m_offsetToBase);
    }
};

// Null for nil or an object-less script object; raises for other classes and other values.
template <class T>
struct PObjectAccessor<T*> {
    static T* Get(lua_State* state) {
        GetReportLocation() = {"Scripting/ZodivScripting.h", __LINE__, __PRETTY_FUNCTION__};
        PClassDescriptor* descriptor = GetTypeDescriptor<T>();
        void* base = GetObjectPointer(state, descriptor);
        return base ? reinterpret_cast<T*>(static_cast<uint8_t*>(base) - descriptor->m_offsetToBase) : nullptr;
    }
};

}  // namespace PScriptAccessors

}  // namespace Zodiv::PScripting
