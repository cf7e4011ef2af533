// Reflected objects in Lua: the "ZodivObject" userdata, the global "Zodiv",
// script enumerations and arrays.
#include "Scripting/ZodivScripting.h"

#include <lua.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingNumbers.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "ZodivComponentClass.h"
#include "ZodivNamespace.h"
#include "ZodivReflectScriptEnumeration.h"
#include "ZodivString.h"

namespace Zodiv::PScripting {

namespace {

// Puts reflected C++ objects into Lua as userdata that pair an object pointer with a class
// descriptor. InitializeBindings fills the conversion table and builds the metatables; from then
// on a script's reads, writes and comparisons arrive in the handlers, which resolve names through
// the class descriptors. Class objects are the same userdata with a descriptor as their object,
// which is how scripts reach static data and functions. Reads go through a per-thread lookup cache
// that a member-list generation keeps current. Values cross through the pop and push functions,
// which work on the top of the Lua stack, and failures leave through RaiseScriptError, which does
// not return.
const char* const kObjectMetatable = "ZodivObject";
// The registry also holds the object metatable under this address: a check
// of an object then hashes no name.
const char kObjectMetatableKey = 0;
const char* const kZodivMetatable = "Zodiv";

// A macro, not a function, so that __LINE__ is the line of the report. It has to run before the
// raise, since RaiseScriptError does not come back.
#define ZODIV_SCRIPTING_LOCATION(function) (GetReportLocation() = {"Scripting/ZodivScripting", __LINE__, function})

// The class of class objects. An object whose class is of this type holds a descriptor, and the
// handlers test for that before they call DescribedClass.
PClassDescriptor* ClassDescriptorRecord() { return GetTypeDescriptor<PClassDescriptor>(); }

// The class a class object stands for.
PClassDescriptor* DescribedClass(const PScriptObject* object) {
    // Undoes the upcast made by PushClassObject. The casts are unchecked, so the caller must first
    // know that the script object's class is of the ClassDescriptorRecord type.
    if (!object->m_object) return nullptr;
    return static_cast<PClassDescriptor*>(static_cast<PType*>(object->m_object));
}

// Gives error messages a printable name for a null descriptor or a null name, as neither may reach
// a %s.
const char* NameOf(const PClassDescriptor* descriptor) {
    return descriptor && descriptor->m_name ? descriptor->m_name : "Unnamed";
}

// Classes register their members on first use.
void EnsureRegistered(PClassDescriptor* descriptor) {
    // Parents are walked too because the hierarchy searches look at inherited members. Registering
    // can move the member-list generation on, so a generation read before this call may be stale
    // after it.
    for (PClassDescriptor* c = descriptor; c; c = c->getParent())
        if (!c->membersRegistered()) c->registerMembers();
}

// The number of type entries of a call's signature.
int SignatureLength(const PClassMethod* method) {
    // The signature ends at a null entry. Without a caller or a signature the length is 0.
    if (!method->m_caller) return 0;
    PType* const* signature = method->m_caller->getTypeSignature();
    int n = 0;
    if (signature)
        while (signature[n]) ++n;
    return n;
}

// The C function behind each closure made by PushCall; its one upvalue is the method record.
// Surplus arguments are cut from the top of the stack because conversions read from the top: with
// a signature of three entries and five arguments, slots 4 and 5 are dropped. Missing arguments
// are not filled in, and varargs methods keep what they were given.
int MethodCallHandler(lua_State* state) {
    const PClassMethod* method = static_cast<const PClassMethod*>(lua_touserdata(state, lua_upvalueindex(1)));
    if (!method) return 0;
    const int signatureLength = SignatureLength(method);
    if (!(method->m_flags & PCLASSMEMBER_VARARGS) && signatureLength < lua_gettop(state))
        lua_settop(state, signatureLength);
    return method->m_caller ? method->m_caller->callFromScript(state) : 0;
}

// The record is stored as a bare address, so it has to outlive the closure.
int PushCall(lua_State* state, const PClassMethod* method) {
    lua_pushlightuserdata(state, const_cast<PClassMethod*>(method));
    lua_pushcclosure(state, MethodCallHandler, 1);
    return 1;
}

// ---- Lookups by name, cached per class ----

// The index handler's upvalue: a method's or function's closure by its record.
void PushCachedCall(lua_State* state, const PClassMethod* method) {
    // The upvalue is that of the running C function, so this works only inside IndexHandler, whose
    // upvalue 1 is a table keyed by record address. A hit saves a new closure and gives the script
    // the same function value for repeated reads of one method.
    lua_rawgetp(state, lua_upvalueindex(1), method);
    if (lua_type(state, -1) == LUA_TFUNCTION) return;
    lua_settop(state, -2);
    PushCall(state, method);
    // One copy is consumed by the store and the other stays on the stack as the result.
    lua_pushvalue(state, -1);
    lua_rawsetp(state, lua_upvalueindex(1), method);
}

// Tells how the record pointer of a lookup may be cast: METHOD and FUNCTION to PClassMethod,
// MEMBER to PClassDataMember.
enum class PLookupKind : uint8_t { METHOD, MEMBER, FUNCTION };

// What a key last found on a class. The key's text is the script's own
// interned string, so its address identifies it while that string lives; the
// record's name is compared too, as a collected string's address may return
// with other text. Any change to any class's members retires every entry.
struct PLookupEntry {
    const PClassDescriptor* m_descriptor = nullptr;
    // Compared as an address and not read through, because the string may have been collected.
    const char* m_key = nullptr;
    // Its name may be read only once the generation has matched, as a change of members may have
    // retired the record.
    const PClassMember* m_record = nullptr;
    uint32_t m_generation = 0;
    PLookupKind m_kind = PLookupKind::METHOD;
};

// Must stay a power of two: LookupSlot masks with this value less one, 255, in place of a
// remainder.
constexpr uint32_t kLookupEntries = 256;
// One table per thread, so it needs no lock. Lua states that run on the same thread share it,
// which the name comparison in FindLookup allows for.
thread_local PLookupEntry t_lookups[kLookupEntries];

// Picks the single slot a class and key can use. A pair that lands on a taken slot overwrites it
// on its next successful search, which costs a repeated search but cannot give a wrong answer,
// since FindLookup compares the whole entry.
PLookupEntry& LookupSlot(const PClassDescriptor* descriptor, const char* key) {
    // The shifts drop low address bits that alignment tends to leave at zero. The product wraps,
    // which is well defined for unsigned values, and the fold by 17 below brings higher bits down
    // into the eight that the mask keeps.
    const uintptr_t mixed = (reinterpret_cast<uintptr_t>(descriptor) >> 4) * 0x9E3779B97F4A7C15ull ^
                            (reinterpret_cast<uintptr_t>(key) >> 3);
    return t_lookups[(mixed ^ (mixed >> 17)) & (kLookupEntries - 1)];
}

// The method, data member or function the key names on the class, in that
// order; false when none.
bool FindLookup(PClassDescriptor* descriptor, const char* key, PLookupKind* kind, const PClassMember** record) {
    const uint32_t generation = PClassDescriptor::GetMemberListGeneration();
    PLookupEntry& entry = LookupSlot(descriptor, key);
    // The order matters: the record is dereferenced last, when descriptor, key and generation have
    // shown that the entry is filled and current. An empty entry has a null descriptor and fails
    // at the first test.
    if (entry.m_descriptor == descriptor && entry.m_key == key && entry.m_generation == generation &&
        std::strcmp(entry.m_record->m_name, key) == 0) {
        *kind = entry.m_kind;
        *record = entry.m_record;
        return true;
    }
    EnsureRegistered(descriptor);
    // The first match wins, so a method hides a data member of the same name, and both hide a
    // function. On failure the record is left null, the kind is not written and nothing is cached,
    // so an unknown name is searched for again each time.
    if ((*record = descriptor->findMethodInHierarchy(key)))
        *kind = PLookupKind::METHOD;
    else if ((*record = descriptor->findDataMember(key)))
        *kind = PLookupKind::MEMBER;
    else if ((*record = descriptor->findFunctionInHierarchy(key)))
        *kind = PLookupKind::FUNCTION;
    else
        return false;
    // Registration above may itself have moved the generation on.
    entry = {descriptor, key, *record, PClassDescriptor::GetMemberListGeneration(), *kind};
    return true;
}

// Leaves a table of the top n values in their place.
int PackValues(lua_State* state, int n) {
    // For two values the stack goes from a, b, table to table, a, b. Storing from the last index
    // down lets each rawseti pop the value on top: b goes to index 2, then a to index 1, and the
    // table remains.
    lua_createtable(state, n, 0);
    lua_insert(state, -(n + 1));
    for (int i = n; i >= 1; --i) lua_rawseti(state, -(i + 1), i);
    return 1;
}

// Each push makes a new userdata, so two script values for one object differ by identity and need
// this handler. Only the object addresses count: the same address under two classes is equal, and
// so are two script objects without an object. A Zodiv object never equals a foreign userdata.
int EqualityHandler(lua_State* state) {
    const PScriptObject* a = CheckZodivObject(state, 1);
    const PScriptObject* b = CheckZodivObject(state, 2);
    const bool equal = (a && b) ? a->m_object == b->m_object : (!a && !b);
    lua_pushboolean(state, equal);
    return 1;
}

// The __index of an enumeration's table, with the enumeration as upvalue. An unknown name returns
// no result, which the script sees as nil and not as an error.
int EnumerationLookup(lua_State* state) {
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    const PScriptEnumeration* enumeration =
        static_cast<const PScriptEnumeration*>(lua_touserdata(state, lua_upvalueindex(1)));
    uint32_t value;
    if (!enumeration || !enumeration->findValue(key, &value)) return 0;
    lua_checkstack(state, 1);
    PushScriptInteger(state, value);
    return 1;
}

// Resolves a name read from the global in a fixed order: class, enumeration, then GetTypeOf, so a
// class hides an enumeration of the same name. Anything else, including a key that is not a
// string, reads as nil.
int ZodivLookup(lua_State* state) {
    if (lua_type(state, 2) != LUA_TSTRING) return 0;
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    if (PClassDescriptor* described = AsClass(PType::FindType(key))) {
        PushClassObject(state, described);
        return 1;
    }
    if (PScriptEnumeration* enumeration = FindScriptEnumeration(key)) {
        lua_createtable(state, 0, 1);
        lua_pushlightuserdata(state, enumeration);
        lua_pushcclosure(state, EnumerationLookup, 1);
        lua_setfield(state, -2, "__index");
        // The table becomes its own metatable, so one table serves as both the value and the
        // holder of __index. It has no fields for the enumerators, so reading a name falls through
        // to EnumerationLookup. A new table is made on each access.
        lua_pushvalue(state, -1);
        lua_setmetatable(state, -2);
        return 1;
    }
    if (std::strcmp(key, "GetTypeOf") == 0) {
        lua_pushcfunction(state, ZodivGetTypeOf);
        return 1;
    }
    return 0;
}

// Without this handler Lua would raise an error on an assignment to the global userdata. With it
// the assignment has no effect, so scripts cannot replace what ZodivLookup finds.
int IgnoreAssignment(lua_State*) { return 0; }

// ---- What the reflection's type records call (the core does not link Lua) ----

double PopNumber(lua_State* state) {
    // lua_tonumberx yields 0 for a value that is no number and has no numeric text, so a wrong
    // type or nil is read as 0 without an error. PopInteger relies on the same.
    const double value = ToScriptFloat(lua_tonumberx(state, -1, nullptr));
    lua_settop(state, -2);
    return value;
}

int64_t PopInteger(lua_State* state) {
    // The value passes through a Lua floating-point number first, so a fractional argument is
    // accepted and handed to the truncation.
    const int64_t value = TruncateScriptNumber(lua_tonumberx(state, -1, nullptr));
    lua_settop(state, -2);
    return value;
}

bool PopBoolean(lua_State* state) {
    // Lua's own truth applies: only nil and false are false, while 0 and the empty string are
    // true.
    const bool value = lua_toboolean(state, -1) != 0;
    lua_settop(state, -2);
    return value;
}

void PushNumber(lua_State* state, double value) {
    // Conversions may be called in a loop by code that has reserved no stack, so each push asks
    // for its own slot.
    lua_checkstack(state, 1);
    PushScriptNumber(state, value);
}

void PushInteger(lua_State* state, int64_t value) {
    lua_checkstack(state, 1);
    PushScriptInteger(state, value);
}

void PushBoolean(lua_State* state, bool value) {
    lua_checkstack(state, 1);
    lua_pushboolean(state, value);
}

void PushNil(lua_State* state) {
    lua_checkstack(state, 1);
    lua_pushnil(state);
}

// On false the value is still on the stack and the string is unchanged, so the caller has to deal
// with both. Numbers are accepted, as Lua converts them to text in place.
bool PopTextInto(lua_State* state, PString* string) {
    const int type = lua_type(state, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
    // Copied before the pop: the popped text may be collected.
    string->assign(lua_tolstring(state, -1, nullptr));
    lua_settop(state, -2);
    return true;
}

void InstallConversions() {
    PScriptConversions& conversions = GetScriptConversions();
    // The table is not tied to a Lua state, so binding a further state finds it filled and leaves
    // it alone.
    if (conversions.isInstalled()) return;
    conversions.m_popNumber = PopNumber;
    conversions.m_popInteger = PopInteger;
    conversions.m_popBoolean = PopBoolean;
    conversions.m_pushNumber = PushNumber;
    conversions.m_pushInteger = PushInteger;
    conversions.m_pushBoolean = PushBoolean;
    conversions.m_pushNil = PushNil;
    conversions.m_getObjectReference = PScriptAccessors::GetObjectReference;
    conversions.m_getObjectPointer = PScriptAccessors::GetObjectPointer;
    conversions.m_pushArray = PushArrayToScript;
    conversions.m_pushPointerArray = PushPointerArrayToScript;
    conversions.m_pullArray = PullArrayFromScript;
    conversions.m_popTextInto = PopTextInto;
    InstallVectorConversions(conversions);
    conversions.m_pushObject = PushObject;  // last: it marks the table installed
}

}  // namespace

// Formats into a fixed buffer, so text beyond 1023 characters is cut. luaL_error may leave by
// longjmp, which skips destructors: a caller must not hold a local that needs one when it raises.
void RaiseScriptError(lua_State* state, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The finished message goes through "%s" because it can contain script text, where a percent
    // sign would otherwise be read as a format.
    luaL_error(state, "%s", message);
    __builtin_unreachable();
}

// Returns null for a value that is not one of these userdata, and leaves the stack as it was. The
// returned pointer lies inside the userdata, so it is good only while Lua still holds that value.
PScriptObject* CheckZodivObject(lua_State* state, int index) {
    void* object = lua_touserdata(state, index);
    // lua_getmetatable pushes nothing when there is no metatable, so this early return has nothing
    // to pop. Past it, two tables are on the stack and settop(-3) removes both.
    if (!object || !lua_getmetatable(state, index)) return nullptr;
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kObjectMetatableKey);
    const bool isObject = lua_rawequal(state, -1, -2);
    lua_settop(state, -3);
    return isObject ? static_cast<PScriptObject*>(object) : nullptr;
}

// The address must be that of the PBase part, because the void pointer is cast back without
// adjustment. Only the pointer is stored, not a copy of the object. A null address gives a script
// object without an object, which the handlers have to check for.
void PushObject(lua_State* state, void* baseAddress, PClassDescriptor* descriptor) {
    lua_checkstack(state, 1);
    PScriptObject* object = static_cast<PScriptObject*>(lua_newuserdata(state, sizeof(PScriptObject)));
    object->m_classDescriptor = descriptor;
    object->m_object = static_cast<PBase*>(baseAddress);
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kObjectMetatableKey);
    lua_setmetatable(state, -2);
}

void PushObjectOfRuntimeType(lua_State* state, void* baseAddress) {
    if (!baseAddress) {
        lua_checkstack(state, 1);
        lua_pushnil(state);
        return;
    }
    // Without a recorded type the object is still usable in scripts, but only with what the
    // component class offers.
    PClassDescriptor* type = GetRecordedComponentType(baseAddress);
    PushObject(state, baseAddress, type ? type : GetComponentClass());
}

void PushClassObject(lua_State* state, PClassDescriptor* described) {
    // The descriptor is cast to PBase before it becomes a void pointer, to match the cast back in
    // PushObject and DescribedClass.
    PushObject(state, static_cast<PBase*>(described), ClassDescriptorRecord());
}

// Pops a string argument but returns text that outlives the pop. Text from a PString belongs to
// that object and lasts as long as it leaves its text alone. Text from Lua lasts until the next
// call that takes a Lua string, so a caller with two such arguments must copy the first. Null
// means the value was neither.
const char* PopStringArgument(lua_State* state) {
    const char* text;
    const PScriptObject* object = CheckZodivObject(state, -1);
    const PClassDescriptor* stringClass = PNamespace::GetGlobalNamespace()->getClassDescriptor("PString");
    if (object && stringClass && object->m_classDescriptor && object->m_object &&
        object->m_classDescriptor->isTypeOf(stringClass)) {
        // The script object holds the address of the PBase part, so the offset is subtracted to
        // get back to the start of the PString.
        const PString* string = reinterpret_cast<const PString*>(reinterpret_cast<uint8_t*>(object->m_object) -
                                                                 stringClass->m_offsetToBase);
        text = string->text();
        lua_settop(state, -2);
        return text;
    }
    text = lua_tolstring(state, -1, nullptr);
    // Popped, the text could be collected at the next allocation: the registry
    // keeps the latest one alive.
    if (text)
        lua_setfield(state, LUA_REGISTRYINDEX, "ZodivStringArgument");
    else
        lua_settop(state, -2);
    return text;
}

void PushArrayToScript(lua_State* state, uint32_t count, const void* elements, PType* elementType) {
    lua_createtable(state, static_cast<int>(count), 0);
    const uint8_t* element = static_cast<const uint8_t*>(elements);
    for (uint32_t i = 0; i < count; ++i, element += elementType->m_size) {
        // Lua arrays start at 1, so element 0 goes to key 1. The key is pushed first and the value
        // second, the order lua_settable expects, and the element type must leave exactly one
        // value.
        PushScriptInteger(state, i + 1);
        elementType->putValueToScriptContext(state, ValueInStorage(elementType, element));
        lua_settable(state, -3);
    }
}

void PushPointerArrayToScript(lua_State* state, uint32_t count, const void* elements, PType* elementType) {
    lua_createtable(state, static_cast<int>(count), 0);
    const uint8_t* element = static_cast<const uint8_t*>(elements);
    // The stride is that of a pointer, not of the element type: the storage is an array of
    // pointers, and each call gets the address of one.
    for (uint32_t i = 0; i < count; ++i, element += sizeof(void*)) {
        PushScriptInteger(state, i + 1);
        elementType->putPointerToScriptContext(state, element);
        lua_settable(state, -3);
    }
}

void PullArrayFromScript(lua_State* state, uint32_t count, void* elements, PType* elementType) {
    // Anything but a table leaves the elements as they are. The loop reads exactly count entries,
    // so a longer table's rest is ignored and a shorter one gives nil to the element conversion.
    // The table itself stays on the stack, unlike the values taken by the Pop functions.
    if (!lua_istable(state, -1)) return;
    uint8_t* element = static_cast<uint8_t*>(elements);
    for (uint32_t i = 0; i < count; ++i, element += elementType->m_size) {
        PushScriptInteger(state, i + 1);
        lua_gettable(state, -2);
        elementType->getValueFromScriptContext(state, ValueInStorage(elementType, element));
    }
}

// Handles object.key. The class's own methods, data members and functions come first, then its
// scriptLookup, and for a class object the static data and functions of the class it describes. So
// a member of the descriptor class hides a static of the same name. A string key that none of them
// knows raises an error; a key of another type reads as nil.
int IndexHandler(lua_State* state) {
    if (lua_type(state, 2) != LUA_TSTRING) return 0;
    PScriptObject* object = CheckZodivObject(state, 1);
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!object || !object->m_classDescriptor) {
        ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
        RaiseScriptError(state, "Trying to get member '%s' on non user data object", key);
    }
    PClassDescriptor* descriptor = object->m_classDescriptor;
    PLookupKind kind;
    const PClassMember* record;
    if (FindLookup(descriptor, key, &kind, &record)) {
        if (kind != PLookupKind::MEMBER) {
            // Returns the bare function without binding the object: the script passes the object
            // itself, as the colon call does.
            PushCachedCall(state, static_cast<const PClassMethod*>(record));
            return 1;
        }
        const PClassDataMember* member = static_cast<const PClassDataMember*>(record);
        ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
        if (member->m_flags & PCLASSMEMBER_HIDDEN)
            RaiseScriptError(state, "Member '%s' from '%s' is hidden", key, NameOf(descriptor));
        // An object-less script object has no storage to read from.
        if (!object->m_object)
            RaiseScriptError(state, "Member '%s' from '%s' read from a script object without an object", key,
                             NameOf(descriptor));
        // A type without a script conversion may push nothing. Comparing the height before and
        // after catches that, as returning 1 would otherwise hand the script whatever lay on top,
        // such as the key.
        const int top = lua_gettop(state);
        member->putValueToScriptContext(state, object->m_object);
        if (lua_gettop(state) <= top) {
            ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
            RaiseScriptError(state, "Member '%s' from '%s' cannot be read from a script", key, NameOf(descriptor));
        }
        return 1;
    }

    const int pushed = descriptor->scriptLookup(object->m_object, state, key);
    // A negative count means the class did not handle the key, and the search goes on. Zero or one
    // value is returned as it is; with three, the script receives one table with indices 1 to 3.
    if (pushed >= 0) return pushed <= 1 ? pushed : PackValues(state, pushed);

    ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
    if (!descriptor->isTypeOf(ClassDescriptorRecord())) {
        // A class with nothing registered on it gets a message that points to a missing Bind call
        // rather than to a misspelled name.
        if (descriptor->m_dataMembers.isEmpty() && descriptor->m_methods.isEmpty() &&
            descriptor->m_functions.isEmpty())
            RaiseScriptError(state,
                             "Cannot access member or method '%s' from '%s' - no methods, members or functions "
                             "found - have you bound the class? i.e. Called %s::Bind()",
                             key, NameOf(descriptor), NameOf(descriptor));
        RaiseScriptError(state, "Cannot access member or method '%s' from '%s'", key, NameOf(descriptor));
    }

    PClassDescriptor* described = DescribedClass(object);
    if (described) {
        EnsureRegistered(described);
        if (const PClassStaticData* data = described->findStaticDataInHierarchy(key)) {
            const int top = lua_gettop(state);
            // With the pointer flag the address holds a pointer to the value, so the type has to
            // push what it points at and not the storage itself.
            if (data->m_flags & PCLASSMEMBER_POINTER)
                data->m_type->putPointerToScriptContext(state, data->m_address);
            else
                data->m_type->putValueToScriptContext(state, data->m_address);
            if (lua_gettop(state) <= top) {
                ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
                RaiseScriptError(state, "Static data '%s' from '%s' cannot be read from a script", key,
                                 NameOf(described));
            }
            return 1;
        }
        // These closures are not cached, so each read of a static function through its class
        // object makes a new one.
        if (const PClassMethod* function = described->findFunctionInHierarchy(key)) return PushCall(state, function);
    }
    ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::IndexHandler");
    RaiseScriptError(state, "Cannot access member or method '%s' from '%s' or static data or function from '%s'", key,
                     NameOf(descriptor), NameOf(described));
}

// Handles object.key = value. It writes data members, or static data when the object is a class
// object; methods, functions and scriptLookup are not consulted, so assigning to their names
// raises an error.
int NewIndexHandler(lua_State* state) {
    // The key stays on the stack below the value: a number key's text lives there.
    const char* text = lua_tolstring(state, 2, nullptr);
    // A key that is neither string nor number has no text. The placeholder serves the messages
    // only; the searches test text, so a member cannot match by that name.
    const char* key = text ? text : "(null)";
    // Puts the assigned value on top, where the conversions read it.
    lua_settop(state, 3);
    PScriptObject* object = CheckZodivObject(state, 1);
    if (!object || !object->m_classDescriptor) {
        ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::NewIndexHandler");
        RaiseScriptError(state, "Trying to set member '%s' on non user data object", key);
    }
    PClassDescriptor* descriptor = object->m_classDescriptor;
    // Needed here because the search below goes straight to the descriptor, not through
    // FindLookup, which registers members itself.
    EnsureRegistered(descriptor);

    if (const PClassDataMember* member = text ? descriptor->findDataMember(text) : nullptr) {
        ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::NewIndexHandler");
        if (member->m_flags & PCLASSMEMBER_HIDDEN)
            RaiseScriptError(state, "Member '%s' from '%s' is hidden", key, NameOf(descriptor));
        if (member->m_flags & PCLASSMEMBER_READ_ONLY)
            RaiseScriptError(state, "Class member '%s' from '%s' is read only", key, NameOf(descriptor));
        if (!object->m_object)
            RaiseScriptError(state, "Member '%s' from '%s' written to a script object without an object", key,
                             NameOf(descriptor));
        member->getValueFromScriptContext(state, object->m_object);
        return 0;
    }
    ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::NewIndexHandler");
    if (descriptor->isTypeOf(ClassDescriptorRecord())) {
        PClassDescriptor* described = DescribedClass(object);
        if (described) EnsureRegistered(described);
        const PClassStaticData* data = (described && text) ? described->findStaticDataInHierarchy(text) : nullptr;
        if (!data)
            RaiseScriptError(state, "Cannot access member '%s' from '%s' or static data from '%s'", key,
                             NameOf(descriptor), NameOf(described));
        if (data->m_flags & PCLASSMEMBER_POINTER)
            data->m_type->getPointerFromScriptContext(state, data->m_address);
        else
            data->m_type->getValueFromScriptContext(state, data->m_address);
        return 0;
    }
    RaiseScriptError(state, "Cannot access member '%s' from '%s'", key, NameOf(descriptor));
}

// Takes the object as its first argument, so scripts call it with a dot: a colon call would pass
// the global in that place and raise the error.
int ZodivGetTypeOf(lua_State* state) {
    const PScriptObject* object = CheckZodivObject(state, 1);
    if (!object) {
        ZODIV_SCRIPTING_LOCATION("Zodiv::PScripting::ZodivGetTypeOf");
        RaiseScriptError(state, "Trying to get type of non user data object");
    }
    PushClassObject(state, object->m_classDescriptor);
    return 1;
}

// Can be called again on a state that is already bound: luaL_newmetatable returns 0 for a name
// that exists, so the filled tables and the global stay. It pushes the table in either case, hence
// the pop after each block.
void InitializeBindings(lua_State* state) {
    InstallConversions();
    AttachCoreCallers();
    if (luaL_newmetatable(state, kZodivMetatable)) {
        lua_pushstring(state, "__index");
        lua_pushcfunction(state, ZodivLookup);
        lua_rawset(state, -3);
        lua_pushstring(state, "__newindex");
        lua_pushcfunction(state, IgnoreAssignment);
        lua_rawset(state, -3);
        // The global needs no data, only an identity that can carry a metatable, so the userdata
        // has size 0. Being no table, it sends every read to ZodivLookup.
        lua_newuserdata(state, 0);
        luaL_setmetatable(state, kZodivMetatable);
        lua_setglobal(state, "Zodiv");
    }
    lua_settop(state, -2);
    if (luaL_newmetatable(state, kObjectMetatable)) {
        lua_pushvalue(state, -1);
        lua_rawsetp(state, LUA_REGISTRYINDEX, &kObjectMetatableKey);
        // This empty table becomes IndexHandler's upvalue, the closure cache used by
        // PushCachedCall. It belongs to this Lua state, as closures cannot be shared between
        // separate states.
        lua_newtable(state);
        lua_pushcclosure(state, IndexHandler, 1);
        lua_setfield(state, -2, "__index");
        lua_pushcfunction(state, NewIndexHandler);
        lua_setfield(state, -2, "__newindex");
        lua_pushcfunction(state, EqualityHandler);
        lua_setfield(state, -2, "__eq");
    }
    lua_settop(state, -2);
    InitializeVectorBindings(state);
}

namespace PScriptAccessors {

// For parameters that must refer to an object: nil, foreign values, a wrong class and a script
// object without an object all raise. The result is the address of the PBase part, not of the
// required class.
void* GetObjectReference(lua_State* state, const PClassDescriptor* required) {
    const PScriptObject* object = CheckZodivObject(state, -1);
    lua_settop(state, -2);
    if (!object || !object->m_classDescriptor)
        RaiseScriptError(state,
                         "Object obtained from script was not a Zodiv Object when an object of type \"%s\" was "
                         "required.\n",
                         NameOf(required));
    if (!object->m_classDescriptor->isTypeOf(required))
        RaiseScriptError(state,
                         "Object obtained from script was of type \"%s\" when an object of type \"%s\" was "
                         "required.\n",
                         NameOf(object->m_classDescriptor), NameOf(required));
    // A reference to nothing cannot be handed on.
    if (!object->m_object)
        RaiseScriptError(state, "Object obtained from script holds no object when an object of type \"%s\" was "
                                "required.\n",
                         NameOf(required));
    return object->m_object;
}

void* GetObjectPointer(lua_State* state, const PClassDescriptor* required) {
    if (const PScriptObject* object = CheckZodivObject(state, -1)) {
        lua_settop(state, -2);
        // A script object without an object passes as a null pointer whatever its class, just as
        // nil does below. GetObjectReference refuses both.
        if (!object->m_object || !object->m_classDescriptor) return object->m_object;
        if (object->m_classDescriptor->isTypeOf(required)) return object->m_object;
        RaiseScriptError(state,
                         "Object pointer obtained from script was of type \"%s\" when an object of type \"%s\" was "
                         "required.\n",
                         NameOf(object->m_classDescriptor), NameOf(required));
    }
    if (lua_isnil(state, -1)) {
        lua_settop(state, -2);
        return nullptr;
    }
    RaiseScriptError(state,
                     "Unable to obtain object pointer from script - found another type of data instead (Lua type "
                     "%d)\n",
                     lua_type(state, -1));
}

}  // namespace PScriptAccessors

}  // namespace Zodiv::PScripting
