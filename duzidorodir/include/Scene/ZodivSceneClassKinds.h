#pragma once
// Class-descriptor kinds of scene classes whose loaded instance lists need
// an after-load step (T::AfterLoad, run once per loaded list). A class with a
// static T::ScriptLookup(T*, lua_State*, const char*) also answers script
// keys that are none of its members.
#include "ZodivClassDescriptorKinds.h"

namespace Zodiv {

template <class T>
class PClassDescriptorLoadHooked final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorLoadHooked(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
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
    PResult postLoad(PInstanceList* list) override { return T::AfterLoad(list); }
    // A script's value is copied in, as for any concrete class.
    void getValueFromScriptContext(lua_State* state, void* value) const override {
        this->copyValueFromScript(state, value);
    }
    int32_t scriptLookup(void* baseAddress, lua_State* state, const char* key) const override {
        if constexpr (requires { T::ScriptLookup(static_cast<T*>(nullptr), state, key); })
            return baseAddress ? T::ScriptLookup(this->objectAt(baseAddress), state, key) : -1;
        else
            return -1;
    }
};

// The same for a class registered without a default constructor: lists of it
// can still be loaded, never created empty.
template <class T>
class PClassDescriptorLoadHookedWithoutDefaultConstructor final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorLoadHookedWithoutDefaultConstructor(const char* name, PClassDescriptor* parent,
                                                        int32_t offsetFromParent,
                                                        PRegisterMembersFunction registerFunction)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void*) const override { return false; }
    bool destructInPlace(void* baseAddress) const override {
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    PResult postLoad(PInstanceList* list) override { return T::AfterLoad(list); }
    int32_t scriptLookup(void* baseAddress, lua_State* state, const char* key) const override {
        if constexpr (requires { T::ScriptLookup(static_cast<T*>(nullptr), state, key); })
            return baseAddress ? T::ScriptLookup(this->objectAt(baseAddress), state, key) : -1;
        else
            return -1;
    }
};

}  // namespace Zodiv

#define ZODIV_LOAD_HOOKED_CLASS(T, Parent) ZODIV_DEFINE_CLASS(PClassDescriptorLoadHooked, T, #T, Parent)
#define ZODIV_LOAD_HOOKED_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(T, Parent) \
    ZODIV_DEFINE_CLASS(PClassDescriptorLoadHookedWithoutDefaultConstructor, T, #T, Parent)
