// Class records of the reflection's own classes.
#include <cstring>

#include "ZodivNamespace.h"
#include "ZodivReflect.h"
#include "ZodivScriptConversions.h"
#include "ZodivString.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

// ---- "PClassDescriptor" ----

namespace {

// Represents a class by its name, which ResolveClassName turns back into a descriptor. The data is
// the descriptor's own string, not a copy, and the size counts the terminating zero: "PString"
// gives 8.
PResult WriteClassName(const void* object, const void** data, uint32_t* size) {
    const PClassDescriptor* descriptor = static_cast<const PClassDescriptor*>(object);
    if (descriptor->m_flags & PClassDescriptor::FLAG_DYNAMIC) return PE_WRONG_TYPE;
    if (!descriptor->m_name) return PE_INSUFFICIENT_DATA;
    *data = descriptor->m_name;
    *size = static_cast<uint32_t>(std::strlen(descriptor->m_name) + 1);
    return PE_NOERR;
}

PResult ResolveClassName(void** object, const void* data, uint32_t size, void*) {
    const char* name = static_cast<const char*>(data);
    // The size is tested first, because size - 1 would wrap for 0. The zero at the end keeps the
    // lookup from reading past the data.
    if (size == 0 || name[size - 1] != '\0') return PE_NOT_FOUND;  // not a terminated name
    PType* type = PType::FindType(name);
    // A type that is found but is no class counts as not found too, and the output pointer stays
    // untouched.
    PClassDescriptor* descriptor = type ? type->asClassDescriptor() : nullptr;
    if (!descriptor) return PE_NOT_FOUND;
    *object = descriptor;
    return PE_NOERR;
}

// Describes the descriptor class itself, so that class records can be handled as objects like
// those of other classes. Fix-ups go by class name, and scripts receive the PBase part of a
// descriptor.
class PClassDescriptorForClassDescriptor final : public PClassDescriptor {
public:
    PClassDescriptorForClassDescriptor()
        : PClassDescriptor(PNamespace::GetGlobalNamespace(), "PClassDescriptor", sizeof(PClassDescriptor),
                           alignof(PClassDescriptor), GetTypeDescriptor<PBase>(), BaseOffset()) {
        m_flags |= FLAG_ABSTRACT;
        m_userFixupWriter = WriteClassName;
        m_userFixupResolver = ResolveClassName;
        // The buffers are static because they have to outlive the constructor. They start out
        // zeroed, and each has room for one whole PClassDescriptor.
        alignas(16) static uint8_t s_buffers[3][sizeof(PClassDescriptor)];
        setDefaultBuffer(s_buffers[0]);
        setValidationBuffer(s_buffers[1]);
        setWriteMaskBuffer(s_buffers[2]);
    }
    void registerMembers() override {
        registerType(this);
        static PClassMethod s_isTypeOf(this, "isTypeOf");
        // The method record is static, so a second registration meets the same record; the test
        // keeps it from being added twice.
        if (!s_isTypeOf.isLinked()) addMethod(&s_isTypeOf);
        completeRegistration();
    }
    bool destructInPlace(void* baseAddress) const override {
        // The address given is that of the PBase part; going back by the offset finds the start of
        // the descriptor. With an offset of 8, 0x1008 becomes 0x1000. Only the destructor runs,
        // and the memory is not freed here.
        std::destroy_at(reinterpret_cast<PClassDescriptor*>(static_cast<uint8_t*>(baseAddress) - m_offsetToBase));
        return true;
    }
    // A descriptor crosses into scripts as a class object.
    void putValueToScriptContext(lua_State* state, const void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        // Without installed script conversions, the general PType version does the work.
        if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
        script.m_pushObject(state, baseOf(value), const_cast<PClassDescriptorForClassDescriptor*>(this));
    }
    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putPointerToScriptContext(state, pointerAddress);
        // The argument is the address of a pointer, so it is read once to reach the descriptor; a
        // null pointer becomes nil.
        const void* descriptor = *static_cast<const void* const*>(pointerAddress);
        if (!descriptor)
            script.m_pushNil(state);
        else
            script.m_pushObject(state, baseOf(descriptor), const_cast<PClassDescriptorForClassDescriptor*>(this));
    }
    // Reverses putPointerToScriptContext: the script side returns the PBase address, and the
    // offset that baseOf added is taken off again. When it returns null, null is stored without
    // the subtraction, which would turn it into a bad address.
    void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::getPointerFromScriptContext(state, pointerAddress);
        uint8_t* base = static_cast<uint8_t*>(script.m_getObjectPointer(state, this));
        *static_cast<PClassDescriptor**>(pointerAddress) =
            base ? reinterpret_cast<PClassDescriptor*>(base - m_offsetFromParent) : nullptr;
    }
    // Prints a message and leaves the target value as it was.
    void getValueFromScriptContext(lua_State*, void*) const override {
        PrintTTY(PTTY_MESSAGE, "PClassDescriptorAbstract::getValueFromScriptContext: Getting a value for an "
                               "abstract class from the script context is not supported\n");
    }

private:
    void* baseOf(const void* descriptor) const {
        // The parent is PBase itself, so this is the base offset even before the namespace computes it.
        return const_cast<uint8_t*>(static_cast<const uint8_t*>(descriptor)) + m_offsetFromParent;
    }
    // Static because it is evaluated as an argument of the base constructor, before this object
    // exists.
    static int32_t BaseOffset() { return ParentOffsetOf<PClassDescriptor, PBase>(); }
};

}  // namespace

// The record is built on the first call, so static initialisers elsewhere can ask for it in
// whatever order they run.
PClassDescriptor* PTypeDescriptorOf<PClassDescriptor>::get() {
    static PClassDescriptorForClassDescriptor s_descriptor;
    return &s_descriptor;
}
// Asks for the record during static initialisation, so it gets built even when nothing else needs
// it.
[[maybe_unused]] static PClassDescriptor* const s_classDescriptorBuiltBeforeMain =
    GetTypeDescriptor<PClassDescriptor>();
[[maybe_unused]] static PClassDescriptor* const s_baseBuiltBeforeMain = GetTypeDescriptor<PBase>();

// ---- "PClassMember": records are built by registrations, never by loading ----

static bool DestroyClassMember(void* objectStart) {
    std::destroy_at(static_cast<PClassMember*>(objectStart));
    return true;
}

// A record's flags say what its bytes hold and what it frees: scripts read them.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PClassMember, PBase, nullptr, DestroyClassMember) {
    ZODIV_MEMBER(m_flags, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_classDescriptor, PCLASSMEMBER_READ_ONLY);
}

// ---- "PTypedObject": an empty typed object is {null, PBase} ----

static bool ConstructTypedObject(void* blockStart) {
    PTypedObject* object = static_cast<PTypedObject*>(blockStart);
    object->m_object = nullptr;
    object->m_classDescriptor = GetTypeDescriptor<PBase>();
    return true;
}

namespace {

// Pushed to a script, a typed object is the object it holds, as an object of
// the class it records; nil when it holds none.
template <class T>
class PClassDescriptorTypedObject final : public PClassDescriptorWithoutDefaultConstructor<T> {
public:
    PClassDescriptorTypedObject(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                PRegisterMembersFunction registerFunction)
        : PClassDescriptorWithoutDefaultConstructor<T>(name, parent, offsetFromParent, registerFunction,
                                                       ConstructTypedObject) {}
    void putValueToScriptContext(lua_State* state, const void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
        const PTypedObject* typed = static_cast<const PTypedObject*>(value);
        if (!typed->m_object) return script.m_pushNil(state);
        // An object recorded without a class is pushed as a plain PBase.
        script.m_pushObject(state, typed->m_object,
                            typed->m_classDescriptor ? typed->m_classDescriptor : GetTypeDescriptor<PBase>());
    }
    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putPointerToScriptContext(state, pointerAddress);
        const void* typed = *static_cast<const void* const*>(pointerAddress);
        if (!typed) return script.m_pushNil(state);
        // Nil can arise at two levels: from a null pointer above, or here from a typed object that
        // holds nothing.
        putValueToScriptContext(state, typed);
    }
};

}  // namespace

// The two members belong together: a script sees m_object as the class in m_classDescriptor, so
// changing one alone would present the object as the wrong class.
ZODIV_DEFINE_CLASS(PClassDescriptorTypedObject, PTypedObject, "PTypedObject", PBase) {
    ZODIV_MEMBER(m_object, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_classDescriptor, PCLASSMEMBER_READ_ONLY);
}

// ---- "PString": the text is reached through the hooks of "m_buffer" ----

namespace {

// Text length + 1; 0 for no pointer, 1 for a pointer that is nothing but the borrowed bit.
uint32_t StringCount(const void* object) {
    const PString* string = static_cast<const PString*>(object);
    if (!string->m_buffer) return 0;
    const char* text = string->text();
    // "abc" counts 4. Adopting a null pointer leaves just the borrowed bit in m_buffer, and the
    // count of 1 keeps that state apart from an empty pointer.
    return text ? uint32_t(std::strlen(text) + 1) : 1;
}

// Goes through text(), because the raw m_buffer may carry the borrowed bit and then is not the
// address of the text.
void* StringData(void* object) { return const_cast<char*>(static_cast<PString*>(object)->text()); }

// Borrows the text (loaded or copied); the old text is freed when owned. 5 for an odd address.
PResult AdoptString(void* object, void* text, int32_t) {
    PString* string = static_cast<PString*>(object);
    // No copy is made, so the memory behind the text must live as long as the string uses it.
    if (text) return string->adopt(static_cast<const char*>(text));
    return AssignDuplicateString(*string, nullptr);  // frees an owned text, leaves null
}

// A string takes a script string or number as its text; any other value
// must be a string object.
class PClassDescriptorString final : public PClassDescriptorConcrete<PString> {
public:
    using PClassDescriptorConcrete::PClassDescriptorConcrete;
    void getValueFromScriptContext(lua_State* state, void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        // The text hook is tested separately, since conversions may be installed without it. If it
        // is absent or declines the value, the general object conversion runs.
        if (script.isInstalled() && script.m_popTextInto && script.m_popTextInto(state, static_cast<PString*>(value)))
            return;
        PClassDescriptorConcrete::getValueFromScriptContext(state, value);
    }
};

}  // namespace

// The argument only selects the overload by its type and is never read, which is why a null
// pointer will do below.
PClassDescriptor* ZodivClassDescriptorOf(const PString*) {
    static PClassDescriptorString s_descriptor("PString", GetTypeDescriptor<PBase>(), 0,
                                               ZODIV_REGISTER_FUNCTION(PString));
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_stringBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PString*>(nullptr));

ZODIV_REGISTRATION_BODY(PString) {
    // Readers get length and characters from the hooks and store new text through AdoptString, so
    // the mark in the lowest bit stays hidden from them.
    ZODIV_DYNAMIC_ARRAY(m_buffer, char, 2, StringCount, StringData, AdoptString, PCLASSMEMBER_READ_ONLY);
    ZODIV_METHOD(c_str);
}

// ---- "PNamespace" ----

namespace {
// Here destruction empties the namespace of its dynamic classes but does not run the destructor of
// the namespace itself.
class PClassDescriptorNamespace final : public PClassDescriptorAbstract<PNamespace> {
public:
    using PClassDescriptorAbstract::PClassDescriptorAbstract;
    // Destroying a namespace destroys the classes built at load time that it holds.
    bool destructInPlace(void* baseAddress) const override {
        objectAt(baseAddress)->destroyDynamicClasses();
        return true;
    }
};
}  // namespace

PClassDescriptor* ZodivClassDescriptorOf(const PNamespace*) {
    static PClassDescriptorNamespace s_descriptor("PNamespace", GetTypeDescriptor<PBase>(),
                                                  ParentOffsetOf<PNamespace, PBase>(),
                                                  ZODIV_REGISTER_FUNCTION(PNamespace));
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_namespaceBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PNamespace*>(nullptr));

ZODIV_REGISTRATION_BODY(PNamespace) {
    // The global namespace is fetched without an object, while the class lookup below needs a
    // namespace to search.
    ZODIV_FUNCTION(GetGlobalNamespace);
    ZODIV_METHOD(getClassDescriptor);
}

}  // namespace Zodiv
