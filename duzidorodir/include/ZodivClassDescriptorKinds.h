#pragma once
// The kinds of class descriptors, one template instantiation per class. The
// kind decides what can be constructed through the descriptor.
#include <memory>
#include <new>
#include <type_traits>

#include "ZodivClassChildVisitor.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"

namespace Zodiv {

// The member registration of a class: builds its function-static records.
using PRegisterMembersFunction = void (*)(PClassDescriptor* descriptor);
// Per-class construct and destroy operations (slots 10 and 11).
using PConstructFunction = bool (*)(void* blockStart);
using PDestructFunction = bool (*)(void* objectStart);
// A header class's child walk: reports the children of the object at a base address.
using PVisitChildrenFunction = void (*)(void* baseAddress, PIChildClassVisitor* visitor);

// What every kind provides for T: the member registration, which registers the
// type, builds the records and completes the registration.
template <class T>
class PClassDescriptorForType : public PClassDescriptor {
public:
    PClassDescriptorForType(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                            PRegisterMembersFunction registerFunction)
        : PClassDescriptor(PNamespace::GetGlobalNamespace(), name, sizeof(T), alignof(T), parent,
                           offsetFromParent),
          m_registerFunction(registerFunction) {}
    PClassDescriptorForType(const char* name, PRegisterMembersFunction registerFunction)
        : PClassDescriptor(PNamespace::GetGlobalNamespace(), name, sizeof(T), alignof(T)),
          m_registerFunction(registerFunction) {}

    void registerMembers() override {
        registerType(this);
        if (m_registerFunction) m_registerFunction(this);
        completeRegistration();
    }

    // The three image buffers of T.
    void useStaticBuffers() {
        alignas(16) static uint8_t s_default[sizeof(T)];
        alignas(16) static uint8_t s_validation[sizeof(T)];
        alignas(16) static uint8_t s_writeMask[sizeof(T)];
        setDefaultBuffer(s_default);
        setValidationBuffer(s_validation);
        setWriteMaskBuffer(s_writeMask);
    }

    // Standard script conversions: the object itself crosses, never a copy.
    void putValueToScriptContext(lua_State* state, const void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
        script.m_pushObject(state, baseOf(value), const_cast<PClassDescriptorForType*>(this));
    }
    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putPointerToScriptContext(state, pointerAddress);
        const void* object = *static_cast<const void* const*>(pointerAddress);
        if (!object)
            script.m_pushNil(state);
        else
            script.m_pushObject(state, baseOf(object), const_cast<PClassDescriptorForType*>(this));
    }
    void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::getPointerFromScriptContext(state, pointerAddress);
        void* base = script.m_getObjectPointer(state, this);
        *static_cast<T**>(pointerAddress) = base ? objectAt(base) : nullptr;
    }

protected:
    // Reads an object of T (or a subclass) from the script into the value by copy assignment.
    void copyValueFromScript(lua_State* state, void* value) const {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::getValueFromScriptContext(state, value);
        void* base = script.m_getObjectReference(state, this);
        if constexpr (std::is_copy_assignable_v<T>) {
            if (base && static_cast<void*>(objectAt(base)) != value) *static_cast<T*>(value) = *objectAt(base);
        }
    }
    void* baseOf(const void* object) const {
        return const_cast<uint8_t*>(static_cast<const uint8_t*>(object)) + m_offsetToBase;
    }
    T* objectAt(void* baseAddress) const {
        return reinterpret_cast<T*>(static_cast<uint8_t*>(baseAddress) - m_offsetToBase);
    }

    PRegisterMembersFunction m_registerFunction;
};

// No object can be constructed; destruction goes through T's virtual destructor.
// A class may record a larger alignment than its C++ type has (a stored layout's).
template <class T>
class PClassDescriptorAbstract : public PClassDescriptorForType<T> {
public:
    PClassDescriptorAbstract(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                             PRegisterMembersFunction registerFunction, uint32_t alignment = 0)
        : PClassDescriptorForType<T>(name, parent, offsetFromParent, registerFunction) {
        this->useStaticBuffers();
        this->m_flags |= PClassDescriptor::FLAG_ABSTRACT;
        if (alignment > this->m_alignment) this->m_alignment = alignment;
    }
    bool constructInPlace(void*) const override { return false; }
    bool destructInPlace(void* baseAddress) const override {
        if constexpr (std::has_virtual_destructor_v<T>) std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    void getValueFromScriptContext(lua_State*, void*) const override {
        PrintTTY(PTTY_MESSAGE, "PClassDescriptorAbstract::getValueFromScriptContext: Getting a value for an "
                               "abstract class from the script context is not supported\n");
    }
};

// Objects are default-constructed in place. Kinds that add a post-load step
// derive from it.
template <class T>
class PClassDescriptorConcrete : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorConcrete(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                             PRegisterMembersFunction registerFunction)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
    }
    bool constructInPlace(void* blockStart) const override {
        new (blockStart) T();
        return true;
    }
    bool destructInPlace(void* baseAddress) const override {
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    void getValueFromScriptContext(lua_State* state, void* value) const override {
        this->copyValueFromScript(state, value);
    }
};

// The class has no usable default constructor; it may construct a loading-state object.
template <class T>
class PClassDescriptorWithoutDefaultConstructor : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorWithoutDefaultConstructor(const char* name, PClassDescriptor* parent,
                                              int32_t offsetFromParent,
                                              PRegisterMembersFunction registerFunction,
                                              PConstructFunction construct = nullptr,
                                              PDestructFunction destruct = nullptr)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction),
          m_construct(construct), m_destruct(destruct) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void* blockStart) const override {
        return m_construct ? m_construct(blockStart) : false;
    }
    bool destructInPlace(void* baseAddress) const override {
        if (m_destruct) return m_destruct(this->objectAt(baseAddress));
        return PClassDescriptorAbstract<T>::destructInPlace(baseAddress);
    }
    // A class with a static T::AfterLoad(list) completes its loaded lists there.
    PResult postLoad(PInstanceList* list) override {
        if constexpr (requires { T::AfterLoad(list); })
            return T::AfterLoad(list);
        else
            return PE_NOERR;
    }
    // A class with a static T::ScriptLookup(T*, state, key) answers script keys
    // that are none of its members.
    int32_t scriptLookup(void* baseAddress, lua_State* state, const char* key) const override {
        if constexpr (requires { T::ScriptLookup(static_cast<T*>(nullptr), state, key); })
            return baseAddress ? T::ScriptLookup(this->objectAt(baseAddress), state, key) : -1;
        else
            return -1;
    }
    void getValueFromScriptContext(lua_State*, void*) const override {}

    PConstructFunction m_construct;
    PDestructFunction m_destruct;
};

// A header class: an object followed by child data of variable size, which
// its child walk reports. Destroying one in place destroys the children.
template <class T>
class PClassDescriptorHeader final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorHeader(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                           PRegisterMembersFunction registerFunction, PVisitChildrenFunction visitChildren,
                           PConstructFunction construct = nullptr)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction),
          m_visitChildren(visitChildren), m_construct(construct) {
        this->m_flags &= ~(PClassDescriptor::FLAG_ABSTRACT | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR);
        this->m_flags |= PClassDescriptor::FLAG_HEADER;
    }
    bool constructInPlace(void* blockStart) const override {
        if (m_construct) return m_construct(blockStart);
        if constexpr (std::is_default_constructible_v<T>) {
            new (blockStart) T();
            return true;
        }
        return false;
    }
    bool destructInPlace(void* baseAddress) const override {
        PInternal::PDeleteChildrenVisitor visitor;
        visitChildren(baseAddress, &visitor);
        return true;
    }
    // A class with a static T::AfterLoad(list) checks or completes its loaded lists there.
    PResult postLoad(PInstanceList* list) override {
        if constexpr (requires { T::AfterLoad(list); })
            return T::AfterLoad(list);
        else
            return PE_NOERR;
    }
    void visitChildren(void* baseAddress, PIChildClassVisitor* visitor) const override {
        if (m_visitChildren) m_visitChildren(baseAddress, visitor);
    }

    PVisitChildrenFunction m_visitChildren;
    PConstructFunction m_construct;
};

// A header class without a usable default constructor: construct and destroy are its own.
template <class T>
class PClassDescriptorHeaderWithoutDefaultConstructor final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorHeaderWithoutDefaultConstructor(const char* name, PClassDescriptor* parent,
                                                    int32_t offsetFromParent,
                                                    PRegisterMembersFunction registerFunction,
                                                    PVisitChildrenFunction visitChildren,
                                                    PConstructFunction construct = nullptr,
                                                    PDestructFunction destruct = nullptr)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction),
          m_visitChildren(visitChildren), m_construct(construct), m_destruct(destruct) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_HEADER | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void* blockStart) const override {
        return m_construct ? m_construct(blockStart) : false;
    }
    bool destructInPlace(void* baseAddress) const override {
        if (m_destruct) return m_destruct(this->objectAt(baseAddress));
        return PClassDescriptorAbstract<T>::destructInPlace(baseAddress);
    }
    void visitChildren(void* baseAddress, PIChildClassVisitor* visitor) const override {
        if (m_visitChildren) m_visitChildren(baseAddress, visitor);
    }

    PVisitChildrenFunction m_visitChildren;
    PConstructFunction m_construct;
    PDestructFunction m_destruct;
};

// A value type of another part of the engine, described without touching it:
// parentless, no images, constructed and destroyed as a plain value.
template <class T>
class PClassDescriptorWrapper : public PClassDescriptorForType<T> {
public:
    PClassDescriptorWrapper(const char* name, PRegisterMembersFunction registerFunction)
        : PClassDescriptorForType<T>(name, registerFunction) {}
    void registerMembers() override {
        // Wrapped types are not listed in a namespace: only the type registry knows them.
        if (this->membersRegistered()) return;
        PType::registerType(this);
        if (this->m_registerFunction) this->m_registerFunction(this);
        this->m_flags |= PClassDescriptor::FLAG_MEMBERS_REGISTERED;
    }
    bool constructInPlace(void* blockStart) const override {
        new (blockStart) T();
        return true;
    }
    bool destructInPlace(void* baseAddress) const override {
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    void getValueFromScriptContext(lua_State* state, void* value) const override {
        this->copyValueFromScript(state, value);
    }
};

// "PBase": the root of every class; size 0, no members.
class PClassDescriptorBase final : public PClassDescriptor {
public:
    PClassDescriptorBase();
    void registerMembers() override {}
    bool constructInPlace(void*) const override { return false; }
    bool destructInPlace(void*) const override { return true; }
};

// The offset of T's Parent part inside a T. Works on raw storage, so the
// sanitizer's dynamic-type check (which would read a vtable) is kept out.
template <class T, class Parent>
__attribute__((no_sanitize("vptr"))) inline int32_t ParentOffsetOf() {
    if constexpr (std::is_same_v<Parent, void>) {
        return 0;
    } else {
        alignas(T) static uint8_t probe[sizeof(T)];
        T* object = reinterpret_cast<T*>(probe);
        return static_cast<int32_t>(reinterpret_cast<uint8_t*>(static_cast<Parent*>(object)) - probe);
    }
}

template <>
struct PTypeDescriptorOf<PBase> {
    static PClassDescriptor* get();
};

// "PClassDescriptor": files and scripts refer to classes through it, by name.
template <>
struct PTypeDescriptorOf<PClassDescriptor> {
    static PClassDescriptor* get();
};

}  // namespace Zodiv
