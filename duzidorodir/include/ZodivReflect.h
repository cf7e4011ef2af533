#pragma once
// Declaring a class's reflection. A class is reflected in two places:
//
//   // PFoo.h: in the class body, so its registration may read private members
//   class PFoo : public PBase {
//       ZODIV_CLASS(PFoo);
//       ...
//   };
//
//   // PFoo.cpp: in the class's namespace; one line per member or method
//   ZODIV_CONCRETE_CLASS(PFoo, PBase) {
//       ZODIV_MEMBER(m_count);
//       ZODIV_MEMBER(m_owner, PCLASSMEMBER_READ_ONLY);   // a pointer: flag 0x2 is added
//       ZODIV_METHOD(reset);
//   }
//
// A value type of another file is reflected without touching it: in a header
// of its own, in the type's namespace, ZODIV_DECLARE_CLASS(Vector3); in its
// .cpp, ZODIV_WRAPPED_CLASS(Vector3) { ... }.
//
// The descriptor is a function-static built by a start-up initialiser before
// main; any initialiser of another file that asks for it first simply builds it
// earlier. Member records are function-statics built by the first registration.
#include <cstddef>
#include <type_traits>

#include "ZodivClassDescriptorKinds.h"
#include "ZodivDataMemberArray.h"

namespace Zodiv {

// Any reflected class: its descriptor is found through the class's namespace.
template <class T>
struct PTypeDescriptorOf<T, std::void_t<decltype(ZodivClassDescriptorOf(static_cast<const T*>(nullptr)))>> {
    static PClassDescriptor* get() { return ZodivClassDescriptorOf(static_cast<const T*>(nullptr)); }
};

// Offset of a member from the start of a T. Computed on raw storage, so the
// sanitizer's dynamic-type check stays out.
template <class T, class M>
__attribute__((no_sanitize("vptr"))) inline uint32_t OffsetOfMember(M T::*member) {
    alignas(T) static uint8_t probe[sizeof(T)];
    const T* object = reinterpret_cast<const T*>(probe);
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(&(object->*member)) - probe);
}

constexpr uint32_t PMemberFlags() { return 0; }
constexpr uint32_t PMemberFlags(uint32_t flags) { return flags; }

// The data-member record for a member declared as M: plain values and
// classes, pointers (flag 0x2) and fixed-size arrays (kind 1).
template <class M>
struct PMemberOf {
    static PClassDataMember make(PClassDescriptor* owner, const char* name, uint32_t offset, uint32_t flags) {
        return PClassDataMember(owner, GetTypeDescriptor<M>(), name, offset, flags);
    }
};
template <class M>
struct PMemberOf<M*> {
    static PClassDataMember make(PClassDescriptor* owner, const char* name, uint32_t offset, uint32_t flags) {
        return PClassDataMember(owner, GetTypeDescriptor<M>(), name, offset, flags | PCLASSMEMBER_POINTER);
    }
};
template <class M, size_t N>
struct PMemberOf<M[N]> {
    static PClassDataMemberArrayFixedSize make(PClassDescriptor* owner, const char* name, uint32_t offset,
                                               uint32_t flags) {
        using Element = std::remove_pointer_t<M>;
        const uint32_t pointer = std::is_pointer_v<M> ? uint32_t(PCLASSMEMBER_POINTER) : 0u;
        return PClassDataMemberArrayFixedSize(owner, GetTypeDescriptor<Element>(), name, offset, flags | pointer,
                                              uint32_t(N));
    }
};

// Engine arrays held by value (kind 3); the array's class record gets its members first.
template <class T, size_t A>
struct PMemberOf<PArray<T, A>> {
    static PClassDataMemberZodivArray<T, A> make(PClassDescriptor* owner, const char* name, uint32_t offset,
                                                 uint32_t flags) {
        return PClassDataMemberZodivArray<T, A>(owner, GetArrayClassDescriptor<T, A>(), name, offset, flags);
    }
};

// Short arrays held by value (kind 4), likewise.
template <class T>
struct PMemberOf<PSharray<T>> {
    static PClassDataMemberZodivSharray<T> make(PClassDescriptor* owner, const char* name, uint32_t offset,
                                                uint32_t flags) {
        return PClassDataMemberZodivSharray<T>(owner, GetSharrayClassDescriptor<T>(), name, offset, flags);
    }
};

}  // namespace Zodiv

#define ZODIV_CAT_(a, b) a##b
#define ZODIV_CAT(a, b) ZODIV_CAT_(a, b)

// ---- In the class body, or beside a class of another file ----

#define ZODIV_CLASS(T)                                                   \
    friend ::Zodiv::PClassDescriptor* ZodivClassDescriptorOf(const T*); \
    friend void ZodivRegisterMembers(T*, ::Zodiv::PClassDescriptor*)

#define ZODIV_DECLARE_CLASS(T)                                    \
    ::Zodiv::PClassDescriptor* ZodivClassDescriptorOf(const T*); \
    void ZodivRegisterMembers(T*, ::Zodiv::PClassDescriptor*)

// ---- In the .cpp: the descriptor, then the body of the member registration ----

#define ZODIV_REGISTRATION_BODY(T) \
    void ZodivRegisterMembers([[maybe_unused]] T* zodivSelf, [[maybe_unused]] ::Zodiv::PClassDescriptor* zodivClass)

#define ZODIV_REGISTER_FUNCTION(T) \
    [](::Zodiv::PClassDescriptor* descriptor) { ZodivRegisterMembers(static_cast<T*>(nullptr), descriptor); }

// Kind is one of PClassDescriptorConcrete, PClassDescriptorAbstract,
// PClassDescriptorWithoutDefaultConstructor and the two header kinds; the
// trailing arguments go to its constructor (child walk, construct and destroy
// operations).
#define ZODIV_DEFINE_CLASS(Kind, T, NAME, Parent, ...)                                                   \
    ::Zodiv::PClassDescriptor* ZodivClassDescriptorOf(const T*) {                                        \
        static ::Zodiv::Kind<T> s_descriptor(NAME, ::Zodiv::GetTypeDescriptor<Parent>(),                 \
                                             ::Zodiv::ParentOffsetOf<T, Parent>(),                        \
                                             ZODIV_REGISTER_FUNCTION(T) __VA_OPT__(, ) __VA_ARGS__);     \
        return &s_descriptor;                                                                            \
    }                                                                                                    \
    [[maybe_unused]] static ::Zodiv::PClassDescriptor* const ZODIV_CAT(zodivBuiltBeforeMain_, __COUNTER__) = \
        ZodivClassDescriptorOf(static_cast<const T*>(nullptr));                                          \
    ZODIV_REGISTRATION_BODY(T)

#define ZODIV_CONCRETE_CLASS(T, Parent) ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, T, #T, Parent)
#define ZODIV_ABSTRACT_CLASS(T, Parent) ZODIV_DEFINE_CLASS(PClassDescriptorAbstract, T, #T, Parent)
#define ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(T, Parent, construct, destruct) \
    ZODIV_DEFINE_CLASS(PClassDescriptorWithoutDefaultConstructor, T, #T, Parent, construct, destruct)
// Header classes: visitChildren(base address, visitor) reports the child data.
#define ZODIV_HEADER_CLASS(T, Parent, visitChildren) \
    ZODIV_DEFINE_CLASS(PClassDescriptorHeader, T, #T, Parent, visitChildren)
#define ZODIV_HEADER_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(T, Parent, visitChildren, construct, destruct)              \
    ZODIV_DEFINE_CLASS(PClassDescriptorHeaderWithoutDefaultConstructor, T, #T, Parent, visitChildren, construct, \
                       destruct)

// A value type reflected as it stands: parentless, no images, built on first request.
#define ZODIV_WRAPPED_CLASS_NAMED(T, NAME)                                                      \
    ::Zodiv::PClassDescriptor* ZodivClassDescriptorOf(const T*) {                               \
        static ::Zodiv::PClassDescriptorWrapper<T> s_descriptor(NAME, ZODIV_REGISTER_FUNCTION(T)); \
        return &s_descriptor;                                                                   \
    }                                                                                           \
    ZODIV_REGISTRATION_BODY(T)
#define ZODIV_WRAPPED_CLASS(T) ZODIV_WRAPPED_CLASS_NAMED(T, #T)

// ---- Inside the registration body ----

#define ZODIV_SELF std::remove_pointer_t<decltype(zodivSelf)>
// Named with both types, so that a member a class inherits converts to one of the class.
#define ZODIV_OFFSET_OF(name) \
    ::Zodiv::OffsetOfMember<ZODIV_SELF, decltype(ZODIV_SELF::name)>(&ZODIV_SELF::name)

// A member of any declared type: value, class (strings too), pointer, fixed-size
// array, engine array or short array.
#define ZODIV_MEMBER(name, ...)                                                                       \
    static auto zodivMember_##name = ::Zodiv::PMemberOf<decltype(ZODIV_SELF::name)>::make(           \
        zodivClass, #name, ZODIV_OFFSET_OF(name), ::Zodiv::PMemberFlags(__VA_ARGS__))

// An enumeration member with the largest value of its enumeration.
#define ZODIV_ENUM_MEMBER(name, largest, ...)                                                          \
    static ::Zodiv::PClassDataMemberEnum zodivMember_##name(                                          \
        zodivClass, ::Zodiv::GetTypeDescriptor<decltype(ZODIV_SELF::name)>(), #name, ZODIV_OFFSET_OF(name), \
        ::Zodiv::PMemberFlags(__VA_ARGS__), largest)

// An out-of-line array (kind 2) of Element, reached through its hooks (any may be null).
#define ZODIV_DYNAMIC_ARRAY(name, Element, alignment, countHook, dataHook, adoptHook, ...)          \
    static ::Zodiv::PClassDataMemberArrayDynamic<Element> zodivMember_##name(                       \
        zodivClass, ::Zodiv::GetTypeDescriptor<Element>(), #name, ZODIV_OFFSET_OF(name),           \
        ::Zodiv::PMemberFlags(__VA_ARGS__), alignment, countHook, dataHook, adoptHook)

// The bits of a member's bytes that writers store (Part of the write-mask image).
#define ZODIV_WRITE_MASK(name, value)                                                          \
    static ::Zodiv::PAnnotationWithValue<unsigned int> zodivWriteMask_##name(                  \
        ::Zodiv::GetWriteMaskAnnotationKind(), ::Zodiv::GetTypeDescriptor<unsigned int>(), value); \
    if (!zodivWriteMask_##name.isLinked()) zodivMember_##name.addAnnotation(&zodivWriteMask_##name)

// Script-callable method and static function records; their callers are attached by the script binding.
#define ZODIV_METHOD(name, ...)                                                                  \
    static ::Zodiv::PClassMethod zodivMethod_##name(zodivClass, #name, ::Zodiv::PMemberFlags(__VA_ARGS__)); \
    if (!zodivMethod_##name.isLinked()) zodivClass->addMethod(&zodivMethod_##name)
#define ZODIV_FUNCTION(name, ...)                                                                  \
    static ::Zodiv::PClassMethod zodivFunction_##name(zodivClass, #name, ::Zodiv::PMemberFlags(__VA_ARGS__)); \
    if (!zodivFunction_##name.isLinked()) zodivClass->addFunction(&zodivFunction_##name)

namespace Zodiv {
// The reflection's own records, reflected beside their declarations.
class PNamespace;
ZODIV_DECLARE_CLASS(PClassMember);
ZODIV_DECLARE_CLASS(PNamespace);
// "PString": its text is an out-of-line array "m_buffer" and may be borrowed.
ZODIV_DECLARE_CLASS(PString);
}  // namespace Zodiv
