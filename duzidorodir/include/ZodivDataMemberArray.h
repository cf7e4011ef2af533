#pragma once
// Engine arrays and short arrays held by value as data members (array kinds 3
// and 4), and the class records of the containers themselves ("PArray<PUInt8>",
// "PSharray<PPhysicsShape *>", ...).
#include <cstddef>
#include <cstdio>
#include <new>
#include <type_traits>
#include <utility>

#include "ZodivArray.h"
#include "ZodivClassDescriptorKinds.h"

namespace Zodiv {

template <class T, size_t A>
class PClassDataMemberZodivArray final : public PClassDataMemberArray {
public:
    using Array = PArray<T, A>;
    using Element = std::remove_pointer_t<T>;

    PClassDataMemberZodivArray(PClassDescriptor* owner, PType* containerClass, const char* name, uint32_t offset,
                               uint32_t flags)
        : PClassDataMemberArray(owner, containerClass, name, offset, flags, PARRAY_ZODIV_ARRAY, A) {}

    uint32_t getCount(const void* baseAddress) const override { return arrayIn(baseAddress)->getCount(); }
    // A reflected resize keeps the first min(old, new) elements.
    PResult resize(void* baseAddress, uint32_t count) override {
        return arrayIn(baseAddress)->resizeWithPreserve(count);
    }
    void* getData(void* baseAddress) const override { return arrayIn(baseAddress)->m_els; }
    // Takes the elements without owning them (loaded or copied storage).
    PResult adopt(void* baseAddress, void* elements, int32_t count) override {
        return AdoptElements(arrayIn(baseAddress), elements, count);
    }
    PType* getElementType() const override { return GetTypeDescriptor<Element>(); }
    // The element type names the class; whether elements are pointers to it is T's.
    bool elementsArePointers() const override { return std::is_pointer_v<T>; }

    static PResult AdoptElements(Array* array, void* elements, int32_t count) {
        if (count < 0) return PE_INVALID;
        array->setArray(static_cast<T*>(elements), uint32_t(count) | PARRAY_NOT_OWNED);
        return PE_NOERR;
    }

private:
    Array* arrayIn(const void* baseAddress) const { return reinterpret_cast<Array*>(addressIn(baseAddress)); }
};

// The class record of PArray<T, A>: "m_count" (bit 31 never written) and the
// out-of-line elements "m_els".
template <class T, size_t A>
PClassDescriptor* GetArrayClassDescriptor() {
    using Array = PArray<T, A>;
    static char s_name[96];
    static PClassDescriptorConcrete<Array> s_descriptor(nullptr, GetTypeDescriptor<PBase>(), 0, nullptr);
    if (s_descriptor.m_name) return &s_descriptor;

    const char* element = GetTypeDescriptor<std::remove_pointer_t<T>>()->m_name;
    // Storage aligned other than its elements is part of the name: "PArray<PUInt8,4>".
    if constexpr (A != alignof(T))
        std::snprintf(s_name, sizeof(s_name), "PArray<%s%s,%u>", element, std::is_pointer_v<T> ? " *" : "",
                      unsigned(A));
    else
        std::snprintf(s_name, sizeof(s_name), "PArray<%s%s>", element, std::is_pointer_v<T> ? " *" : "");
    s_descriptor.m_name = s_name;
    static PClassDataMember s_count(&s_descriptor, GetTypeDescriptor<uint32_t>(), "m_count", 0, 0);
    static PAnnotationWithValue<unsigned int> s_mask(GetWriteMaskAnnotationKind(), GetTypeDescriptor<uint32_t>(),
                                                     PARRAY_COUNT_MASK);
    if (!s_mask.isLinked()) s_count.addAnnotation(&s_mask);
    static PClassDataMemberArrayDynamic<T> s_elements(
        &s_descriptor, GetTypeDescriptor<std::remove_pointer_t<T>>(), "m_els", uint32_t(offsetof(Array, m_els)), 0,
        uint32_t(A),
        [](const void* object) { return static_cast<const Array*>(object)->getCount(); }, nullptr,
        [](void* object, void* elements, int32_t count) {
            return PClassDataMemberZodivArray<T, A>::AdoptElements(static_cast<Array*>(object), elements, count);
        });
    PType::registerType(&s_descriptor);
    s_descriptor.completeRegistration();
    return &s_descriptor;
}

template <class T, size_t A>
struct PTypeDescriptorOf<PArray<T, A>> {
    static PClassDescriptor* get() { return GetArrayClassDescriptor<T, A>(); }
};

// Adopting elements into a short array. One element always lives in the
// array's own field: loaded in place it stays (a class element gets its
// uncovered bytes repaired), from elsewhere it is copy-constructed in, so a
// string element gets a text of its own rather than a second owner. Two or
// more are borrowed: the array points at them with bit 31 set, never frees them.
template <class T>
PResult AdoptSharrayElements(PSharray<T>* array, void* elements, int32_t count) {
    if (count < 0) return PE_INVALID;
    T* const inlineField = array->inlineStorage();
    if (count == 1) {
        if (elements == inlineField) {
            if constexpr (!std::is_pointer_v<T>) {
                if (PClassDescriptor* c = AsClass(GetTypeDescriptor<T>()))
                    c->restoreMaskedDefaults(
                        reinterpret_cast<uint8_t*>(inlineField) + c->m_offsetToBaseInAllocatedBlock, 1);
            }
            array->m_count = 1 | PARRAY_NOT_OWNED;
            return PE_NOERR;
        }
        if (!elements) return PE_INVALID;
        T element(*static_cast<const T*>(elements));  // it may lie in storage about to be freed
        if (array->getCount() == 1) PArrayDetail::DestroyElements(inlineField, 1);
        array->setStorage(inlineField, 1 | PARRAY_NOT_OWNED);
        ::new (static_cast<void*>(inlineField)) T(std::move(element));
        return PE_NOERR;
    }
    // The field holds one element at most; it cannot be the storage of more.
    if (count > 1 && elements == inlineField) return PE_INVALID;
    array->setStorage(static_cast<T*>(elements), uint32_t(count) | PARRAY_NOT_OWNED);
    return PE_NOERR;
}

template <class T>
class PClassDataMemberZodivSharray final : public PClassDataMemberArray {
public:
    using Sharray = PSharray<T>;
    using Element = std::remove_pointer_t<T>;

    PClassDataMemberZodivSharray(PClassDescriptor* owner, PType* containerClass, const char* name, uint32_t offset,
                                 uint32_t flags)
        : PClassDataMemberArray(owner, containerClass, name, offset, flags, PARRAY_ZODIV_SHARRAY, uint32_t(alignof(T))) {}

    uint32_t getCount(const void* baseAddress) const override { return sharrayIn(baseAddress)->getCount(); }
    PResult resize(void* baseAddress, uint32_t count) override {
        return sharrayIn(baseAddress)->resizeWithPreserve(count);
    }
    void* getData(void* baseAddress) const override { return sharrayIn(baseAddress)->getData(); }
    PResult adopt(void* baseAddress, void* elements, int32_t count) override {
        return AdoptSharrayElements(sharrayIn(baseAddress), elements, count);
    }
    PType* getElementType() const override { return GetTypeDescriptor<Element>(); }
    bool elementsArePointers() const override { return false; }

private:
    Sharray* sharrayIn(const void* baseAddress) const { return reinterpret_cast<Sharray*>(addressIn(baseAddress)); }
};

// Where the element field "m_u" stands in a short array's class record: after
// "m_count" unless the element's class asks for it first.
template <class T>
struct PSharrayElementsFirst : std::false_type {};
// The switch keys and the selected levels list their elements first.
template <>
struct PSharrayElementsFirst<uint32_t> : std::true_type {};

// The class record of PSharray<T>: "m_count" (bit 31 never written) and the
// element field "m_u", which holds a single element itself (flag 0x40): a
// pointer, an 8-byte value or an object of any size.
template <class T>
PClassDescriptor* GetSharrayClassDescriptor() {
    using Sharray = PSharray<T>;
    using Element = std::remove_pointer_t<T>;
    static char s_name[96];
    static PClassDescriptorConcrete<Sharray> s_descriptor(nullptr, GetTypeDescriptor<PBase>(), 0, nullptr);
    if (s_descriptor.m_name) return &s_descriptor;

    std::snprintf(s_name, sizeof(s_name), "PSharray<%s%s>", GetTypeDescriptor<Element>()->m_name,
                  std::is_pointer_v<T> ? " *" : "");
    s_descriptor.m_name = s_name;
    // Pointer elements are pointers to objects; values are held as such.
    constexpr uint32_t pointer = std::is_pointer_v<T> ? uint32_t(PCLASSMEMBER_POINTER) : 0u;
    // Built by its first call, in the order the records are to be listed.
    const auto buildElements = [] {
        static PClassDataMemberArrayDynamic<T> s_elements(
            &s_descriptor, GetTypeDescriptor<Element>(), "m_u", uint32_t(offsetof(Sharray, m_u)),
            pointer | PCLASSMEMBER_INLINE_SINGLE, uint32_t(alignof(T)),
            [](const void* object) { return static_cast<const Sharray*>(object)->getCount(); },
            [](void* object) -> void* { return static_cast<Sharray*>(object)->getData(); },
            [](void* object, void* elements, int32_t count) {
                return AdoptSharrayElements(static_cast<Sharray*>(object), elements, count);
            });
    };
    if constexpr (PSharrayElementsFirst<T>::value) buildElements();
    static PClassDataMember s_count(&s_descriptor, GetTypeDescriptor<uint32_t>(), "m_count", 0, 0);
    static PAnnotationWithValue<unsigned int> s_mask(GetWriteMaskAnnotationKind(), GetTypeDescriptor<uint32_t>(),
                                                     PARRAY_COUNT_MASK);
    if (!s_mask.isLinked()) s_count.addAnnotation(&s_mask);
    if constexpr (!PSharrayElementsFirst<T>::value) buildElements();
    PType::registerType(&s_descriptor);
    s_descriptor.completeRegistration();
    return &s_descriptor;
}

template <class T>
struct PTypeDescriptorOf<PSharray<T>> {
    static PClassDescriptor* get() { return GetSharrayClassDescriptor<T>(); }
};

}  // namespace Zodiv
