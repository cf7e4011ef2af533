// Methods written in Lua: their post-load fix-up, their caller, and the copy
// of values between two script contexts.
#include "Scripting/ZodivScriptingMethod.h"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <new>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingNumbers.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "Serialization/ZodivInstanceList.h"

namespace Zodiv {

namespace {

// The kind of PClassCallableMethodScript: nothing is default-constructed,
// destruction leaves the class's method list, and a loaded list is fixed up.
template <class T>
class PClassDescriptorCallableMethodScript final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorCallableMethodScript(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                         PRegisterMembersFunction registerFunction)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void*) const override { return false; }
    bool destructInPlace(void* baseAddress) const override {
        T* method = this->objectAt(baseAddress);
        // A method whose cluster goes before its finish never had its caller
        // set up: it gets one, so that what is destroyed was built.
        if (method->m_caller != &method->m_embeddedCaller)
            new (&method->m_embeddedCaller) typename T::PCallerScript(method);
        std::destroy_at(method);
        return true;
    }
    void getValueFromScriptContext(lua_State*, void*) const override {}

    PResult postLoad(PInstanceList* list) override {
        for (uint32_t i = 0; i < list->m_count; ++i) {
            // Slots are the class's size apart (the list's own helpers live with the loader).
            uint8_t* slot = static_cast<uint8_t*>(list->m_storage) + uint64_t(i) * this->m_size;
            if (isFree(list, slot)) continue;
            this->objectAt(slot + this->m_offsetToBaseInAllocatedBlock)->fixUpAfterLoad();
        }
        return PE_NOERR;
    }

private:
    // The list's free chain runs in address order; a loaded list has none.
    static bool isFree(const PInstanceList* list, const void* slot) {
        for (void* free = list->m_freeSlots.m_free; free && free <= slot;) {
            if (free == slot) return true;
            std::memcpy(&free, free, sizeof(free));
        }
        return false;
    }
};

}  // namespace

namespace PScripting {

ZODIV_DEFINE_CLASS(PClassDescriptorCallableMethodScript, PClassCallableMethodScript, "PClassCallableMethodScript",
                   PClassMember) {
    ZODIV_MEMBER(m_script);
    // The method's record name is this string's text: scripts read it.
    ZODIV_MEMBER(m_nameAsString, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_entryPoint);
}

namespace {

PScheduler* s_scriptMethodScheduler = nullptr;

// Loads and runs the script's chunk in the context, which defines its functions there.
bool RunChunk(lua_State* context, const PScript* script) {
    if (!script || !LoadScriptChunk(context, script)) return false;
    const int status = lua_pcall(context, 0, 0, 0);
    if (status == LUA_OK) return true;
    ReportFailedCall(context, status);
    return false;
}

// A pooled context of the scheduler, borrowed; null when it has none free.
lua_State* BorrowFrom(PScheduler* scheduler) { return scheduler ? scheduler->borrowContext() : nullptr; }

bool IsType(const PType* entry, const PType* type) { return entry == type; }

// Pushes the next argument of the list by its type entry; false when the type cannot cross.
bool PushArgument(lua_State* context, PType* entry, va_list& arguments) {
    PType* const pointerToBase =
        reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<PBase>()) | 1);
    if (IsType(entry, GetTypeDescriptor<bool>())) {
        lua_pushboolean(context, va_arg(arguments, int) != 0);
    } else if (IsType(entry, GetTypeDescriptor<char>())) {
        PushScriptInteger(context, static_cast<signed char>(va_arg(arguments, int)));
    } else if (IsType(entry, GetTypeDescriptor<uint8_t>())) {
        PushScriptInteger(context, static_cast<uint8_t>(va_arg(arguments, int)));
    } else if (IsType(entry, GetTypeDescriptor<int16_t>())) {
        PushScriptInteger(context, static_cast<int16_t>(va_arg(arguments, int)));
    } else if (IsType(entry, GetTypeDescriptor<uint16_t>())) {
        PushScriptInteger(context, static_cast<uint16_t>(va_arg(arguments, int)));
    } else if (IsType(entry, GetTypeDescriptor<int32_t>())) {
        PushScriptInteger(context, va_arg(arguments, int32_t));
    } else if (IsType(entry, GetTypeDescriptor<uint32_t>())) {
        PushScriptInteger(context, va_arg(arguments, uint32_t));
    } else if (IsType(entry, GetTypeDescriptor<int64_t>())) {
        PushScriptInteger(context, va_arg(arguments, int64_t));
    } else if (IsType(entry, GetTypeDescriptor<uint64_t>())) {
        PushScriptNumber(context, static_cast<double>(va_arg(arguments, uint64_t)));
    } else if (IsType(entry, GetTypeDescriptor<float>()) || IsType(entry, GetTypeDescriptor<double>())) {
        PushScriptNumber(context, va_arg(arguments, double));
    } else if (entry == pointerToBase) {
        PBase* object = va_arg(arguments, PBase*);
        if (object)
            PushObject(context, object, GetTypeDescriptor<PBase>());
        else
            lua_pushnil(context);
    } else {
        return false;
    }
    return true;
}

template <class T>
void Store(PCallResult* result, T value) {
    std::memcpy(&result->m_value, &value, sizeof(T));
}

// Takes the result at the top of the context into the record; false for a type that cannot cross.
bool StoreResult(lua_State* context, PType* type, PCallResult* result) {
    const auto integer = [context]() {
        const lua_Integer value = lua_tointegerx(context, -1, nullptr);
        lua_settop(context, -2);
        return value;
    };
    if (IsType(type, GetTypeDescriptor<bool>())) {
        Store<bool>(result, lua_toboolean(context, -1) != 0);
        lua_settop(context, -2);
    } else if (IsType(type, GetTypeDescriptor<char>()) || IsType(type, GetTypeDescriptor<uint8_t>())) {
        Store<uint8_t>(result, static_cast<uint8_t>(integer()));
    } else if (IsType(type, GetTypeDescriptor<int16_t>()) || IsType(type, GetTypeDescriptor<uint16_t>())) {
        Store<uint16_t>(result, static_cast<uint16_t>(integer()));
    } else if (IsType(type, GetTypeDescriptor<int32_t>()) || IsType(type, GetTypeDescriptor<uint32_t>())) {
        Store<uint32_t>(result, static_cast<uint32_t>(integer()));
    } else if (IsType(type, GetTypeDescriptor<int64_t>()) || IsType(type, GetTypeDescriptor<uint64_t>())) {
        Store<int64_t>(result, static_cast<int64_t>(integer()));
    } else if (IsType(type, GetTypeDescriptor<float>()) || IsType(type, GetTypeDescriptor<double>())) {
        const float number = static_cast<float>(lua_tonumberx(context, -1, nullptr));
        lua_settop(context, -2);
        if (IsType(type, GetTypeDescriptor<float>()))
            Store<float>(result, number);
        else
            Store<double>(result, static_cast<double>(number));
    } else if (IsType(type, GetTypeDescriptor<PBase>())) {
        // Read without raising: no protected call surrounds engine code here.
        const PScriptObject* object = CheckZodivObject(context, -1);
        Store<PBase*>(result, object ? object->m_object : nullptr);
        lua_settop(context, -2);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void SetScriptMethodScheduler(PScheduler* scheduler) { s_scriptMethodScheduler = scheduler; }
PScheduler* GetScriptMethodScheduler() { return s_scriptMethodScheduler; }

void PClassCallableMethodScript::fixUpAfterLoad() {
    // The load left it unlinked; one finished before (its cluster absorbed
    // into an unfinished one) is still in its class's list and leaves it
    // first, so that it is listed once and its neighbours stay linked.
    PSimpleDoubleListElement<PClassMember>::unlink();
    // The name is the string's own text from now on, never a copy to free.
    m_flags &= ~PCLASSMEMBER_OWNED_NAME;
    m_name = m_nameAsString.text();
    if (m_name && m_name[0] && m_classDescriptor && !m_classDescriptor->findMethod(m_name))
        m_classDescriptor->m_methods.append(this);
    new (&m_embeddedCaller) PCallerScript(this);
    m_caller = &m_embeddedCaller;
}

int PClassCallableMethodScript::PCallerScript::callFromScript(lua_State* state) const {
    const PClassCallableMethodScript* method = m_method;
    const char* entryPoint = method ? method->m_entryPoint.text() : nullptr;
    if (!entryPoint || !entryPoint[0]) return 0;

    PScheduler* scheduler = PScheduler::GetCurrentScheduler();
    lua_State* borrowed = BorrowFrom(scheduler);
    lua_State* context = borrowed ? borrowed : state;
    int results = 0;
    if (RunChunk(context, method->m_script)) {
        const int n = lua_gettop(state);
        const int c = lua_gettop(context);
        lua_getglobal(context, entryPoint);
        if (!lua_isnil(context, -1)) {
            if (context == state) {
                for (int i = 1; i <= n; ++i) lua_pushvalue(state, i);
            } else {
                CopyScriptValues(state, context, 1, n);
            }
            const int status = lua_pcall(context, n, 1, 0);
            if (status != LUA_OK) {
                ReportFailedCall(context, status);
            } else {
                if (context != state) CopyScriptValues(context, state, c + 1, 1);
                results = lua_gettop(state) - n;
            }
        }
    }
    if (borrowed) scheduler->returnContext(borrowed);
    return results;
}

bool PClassCallableMethodScript::PCallerScript::callWithArguments(void* object, PType* resultType,
                                                                 PCallResult* result, va_list arguments) const {
    const PClassCallableMethodScript* method = m_method;
    const char* entryPoint = method ? method->m_entryPoint.text() : nullptr;
    if (!result || !result->m_argumentTypes || !entryPoint || !entryPoint[0]) return false;

    // Engine calls never run in a caller's state.
    PScheduler* scheduler = s_scriptMethodScheduler;
    lua_State* context = BorrowFrom(scheduler);
    if (!context) {
        scheduler = PScheduler::GetCurrentScheduler();
        context = BorrowFrom(scheduler);
    }
    if (!context) return false;

    bool called = false;
    if (RunChunk(context, method->m_script)) {
        lua_getglobal(context, entryPoint);
        if (!lua_isnil(context, -1)) {
            if (object)
                PushObject(context, object, GetTypeDescriptor<PBase>());
            else
                lua_pushnil(context);
            va_list list;
            va_copy(list, arguments);
            int count = 0;
            for (PType* const* entry = result->m_argumentTypes; *entry; ++entry) {
                ++count;
                if (PushArgument(context, *entry, list)) continue;
                PrintTTY(PTTY_WARNING, "Unable to copy argument %d from varargs list to context\n", count);
                // The call still gets every position.
                lua_pushnil(context);
            }
            va_end(list);
            const int status = lua_pcall(context, 1 + count, 1, 0);
            if (status != LUA_OK) {
                ReportFailedCall(context, status);
            } else if (StoreResult(context, resultType, result)) {
                result->m_argumentTypes = nullptr;
                called = true;
            } else {
                PrintTTY(PTTY_WARNING, "Unable to get return value context\n");
            }
        }
    }
    scheduler->returnContext(context);
    return called;
}

PResult CopyScriptValues(lua_State* from, lua_State* to, int first, int count) {
    if (!from || !to) return PE_NULL_POINTER;
    if (from == to || first == 0) return PE_INVALID;
    if (!lua_checkstack(to, count > 0 ? count : 0)) return PE_UNKNOWN_ERROR;
    first = lua_absindex(from, first);
    const int top = lua_gettop(from);
    for (int i = first; i < first + count && i <= top; ++i) {
        switch (lua_type(from, i)) {
        case LUA_TNIL:
            lua_pushnil(to);
            break;
        case LUA_TBOOLEAN:
            lua_pushboolean(to, lua_toboolean(from, i));
            break;
        case LUA_TLIGHTUSERDATA:
            lua_pushlightuserdata(to, lua_touserdata(from, i));
            break;
        case LUA_TNUMBER:
            lua_pushnumber(to, lua_tonumberx(from, i, nullptr));
            break;
        case LUA_TSTRING:
            lua_pushstring(to, lua_tolstring(from, i, nullptr));
            break;
        case LUA_TUSERDATA:
            if (const float* vector = CheckVector(from, i)) {
                std::memcpy(NewVector(to), vector, 4 * sizeof(float));
            } else if (const float* matrix = CheckMatrix(from, i)) {
                std::memcpy(NewMatrix(to), matrix, 16 * sizeof(float));
            } else if (const PScriptObject* object = CheckZodivObject(from, i)) {
                PushObject(to, object->m_object, object->m_classDescriptor);
            } else {
                PrintTTY(PTTY_WARNING, "Unsupported user data being copied between script contexts\n");
                lua_pushnil(to);  // keeps the later values in their positions
            }
            break;
        default:
            PrintTTY(PTTY_WARNING, "Unsupported type being copied between script contexts: '%s'\n",
                     luaL_typename(from, i));
            lua_pushnil(to);
            break;
        }
    }
    return PE_NOERR;
}

}  // namespace PScripting
}  // namespace Zodiv
