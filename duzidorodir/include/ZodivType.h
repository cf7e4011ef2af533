#pragma once
// Run-time records of types: the base record PType, the basic types and the
// global type registry (a red-black tree keyed by name hash, then name).
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ZodivMemory.h"
#include "ZodivRedBlackTree.h"
#include "ZodivReflectBase.h"
#include "ZodivResult.h"
#include "ZodivScriptConversions.h"

struct lua_State;

namespace Zodiv {

class PClassDescriptor;
class PNamedSemanticDescriptor;

// The 16-byte value of the "PUInt128" basic type.
struct alignas(16) PQWord {
    uint64_t m_low;
    uint64_t m_high;
};

// Key of a registry entry: the name hash and the key text.
struct PHashEntryConstKey {
    uint32_t m_hash = 0;
    const char* m_key = nullptr;
};

// A node of a hashed red-black tree. Unregistered, the node links to itself.
class PHashEntryConst : public PRedBlackTreeNode, public PHashEntryConstKey {
public:
    PHashEntryConst() { resetNode(); }
    void resetNode() {
        unlink();
        m_hash = 0;
        m_key = nullptr;
    }
    bool isInTree() const { return !isUnlinked(); }
};

// The bytes by which a cluster file refers to an object of the type.
using PUserFixupWriter = PResult (*)(const void* object, const void** data, uint32_t* size);
// Finds the object that such bytes refer to.
using PUserFixupResolver = PResult (*)(void** object, const void* data, uint32_t size, void* loadContext);

// 1973, then h * 33 + (c & 31) per byte: the hash of the type registry.
uint32_t HashTypeName(const char* name);

class PType : public PHashEntryConst, public PBase, public PMemoryBase {
public:
    PType(const char* name, uint32_t size, uint32_t alignment);
    PType(const PType&) = delete;
    PType& operator=(const PType&) = delete;

    virtual bool endianSwap(void* value, bool fromFile) const;
    virtual PClassDescriptor* asClassDescriptor();
    virtual PNamedSemanticDescriptor* asNamedSemanticDescriptor();
    virtual void getValueFromScriptContext(lua_State* state, void* value) const;
    virtual void putValueToScriptContext(lua_State* state, const void* value) const;
    virtual void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const;
    virtual void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const;
    virtual ~PType();

    const PClassDescriptor* asClassDescriptor() const {
        return const_cast<PType*>(this)->asClassDescriptor();
    }
    const char* getName() const { return m_name; }

    // The registered resolver, or 21 when the type has none.
    PResult resolveUserFixup(void** object, const void* data, uint32_t size, void* loadContext) const;

    // Swaps count values stepping by m_size; count 0 does nothing. Always true.
    bool endianSwapArray(void* first, uint32_t count, bool fromFile) const;

    // Type registry.
    static PRedBlackTree& GetTypeRegistry();
    static bool registerType(PType* type);
    static PType* FindType(const char* name);
    static void unregisterType(PType* type);
    bool isRegistered() const { return isInTree(); }

    const char* m_name;
    uint32_t m_size;
    uint32_t m_alignment;
    PUserFixupWriter m_userFixupWriter = nullptr;
    PUserFixupResolver m_userFixupResolver = nullptr;
};

// A basic type. Values are swapped as a whole: 1-byte types not at all.
template <class T>
class PTypeDefault final : public PType {
public:
    explicit PTypeDefault(const char* name) : PType(name, sizeof(T), alignof(T)) {}
    bool endianSwap(void* value, bool) const override {
        unsigned char* bytes = static_cast<unsigned char*>(value);
        for (uint32_t i = 0, j = sizeof(T) - 1; i < j; ++i, --j) {
            unsigned char b = bytes[i];
            bytes[i] = bytes[j];
            bytes[j] = b;
        }
        return true;
    }
    // Integers keep their low bits; reading always pops the value read.
    void getValueFromScriptContext(lua_State* state, void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::getValueFromScriptContext(state, value);
        T read;
        if constexpr (std::is_same_v<T, bool>) {
            read = script.m_popBoolean(state);
        } else if constexpr (std::is_floating_point_v<T>) {
            read = static_cast<T>(script.m_popNumber(state));
        } else if constexpr (std::is_same_v<T, PQWord>) {
            read = {static_cast<uint64_t>(script.m_popInteger(state)), 0};
        } else {
            read = static_cast<T>(script.m_popInteger(state));
        }
        std::memcpy(value, &read, sizeof(T));
    }
    void putValueToScriptContext(lua_State* state, const void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
        T stored;
        std::memcpy(&stored, value, sizeof(T));
        if constexpr (std::is_same_v<T, bool>) {
            script.m_pushBoolean(state, stored);
        } else if constexpr (std::is_floating_point_v<T>) {
            script.m_pushNumber(state, static_cast<double>(stored));
        } else if constexpr (std::is_same_v<T, PQWord>) {
            script.m_pushInteger(state, static_cast<int64_t>(stored.m_low));
        } else {
            script.m_pushInteger(state, static_cast<int64_t>(stored));
        }
    }
};

// The type record of T. Basic types, PBase and every class declared with
// ZODIV_DECLARE_CLASS specialise PTypeDescriptorOf<T>; GetTypeDescriptor<T>()
// answers a PType* for basic types and a PClassDescriptor* for classes.
template <class T, class = void>
struct PTypeDescriptorOf;

template <class T>
inline auto* GetTypeDescriptor() {
    return PTypeDescriptorOf<std::remove_cv_t<T>>::get();
}

#define ZODIV_BASIC_TYPE(T)                                 \
    template <>                                             \
    struct PTypeDescriptorOf<T> {                           \
        static PType* get();                                \
    };
ZODIV_BASIC_TYPE(char)
ZODIV_BASIC_TYPE(unsigned char)
ZODIV_BASIC_TYPE(short)
ZODIV_BASIC_TYPE(unsigned short)
ZODIV_BASIC_TYPE(int)
ZODIV_BASIC_TYPE(unsigned int)
ZODIV_BASIC_TYPE(float)
ZODIV_BASIC_TYPE(double)
ZODIV_BASIC_TYPE(PQWord)
ZODIV_BASIC_TYPE(long long)
ZODIV_BASIC_TYPE(unsigned long long)
ZODIV_BASIC_TYPE(bool)
#undef ZODIV_BASIC_TYPE

// int8_t and the 64-bit fixed-width types are other C++ types on Linux.
template <>
struct PTypeDescriptorOf<signed char> {
    static PType* get() { return PTypeDescriptorOf<char>::get(); }
};
template <>
struct PTypeDescriptorOf<long> {
    static PType* get() { return PTypeDescriptorOf<long long>::get(); }
};
template <>
struct PTypeDescriptorOf<unsigned long> {
    static PType* get() { return PTypeDescriptorOf<unsigned long long>::get(); }
};
// Enumerations are stored as their underlying integer.
template <class T>
struct PTypeDescriptorOf<T, std::enable_if_t<std::is_enum_v<T>>> {
    static PType* get() { return PTypeDescriptorOf<std::underlying_type_t<T>>::get(); }
};

// The record of PType itself ("PType"): files refer to types by name.
PType* GetTypeTypeDescriptor();
// "Zodiv::PResult": the result type of reflected methods; never registered.
PType* GetResultTypeDescriptor();
// Registers the basic types in their start-up order ("PType", "PClassDescriptor", "bool", ...).
void RegisterBasicTypes();

}  // namespace Zodiv
