#pragma once
// Engine arrays held by value as data members (array kind 3), and the class
// records of the arrays themselves ("PArray<PUInt8>", ...).
#include <cstddef>
#include <cstdio>
#include <type_traits>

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
    PResult resize(void* baseAddress, uint32_t count) override { return arrayIn(baseAddress)->resize(count); }
    void* getData(void* baseAddress) const override { return arrayIn(baseAddress)->m_els; }
    // Takes the elements without owning them (loaded or copied storage).
    PResult adopt(void* baseAddress, void* elements, int32_t count) override {
        return AdoptElements(arrayIn(baseAddress), elements, count);
    }
    PType* getElementType() const override { return GetTypeDescriptor<Element>(); }
    bool elementsArePointers() const override { return false; }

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

}  // namespace Zodiv
