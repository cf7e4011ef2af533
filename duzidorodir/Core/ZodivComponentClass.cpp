// The component class and the type field of its objects.
#include "ZodivComponentClass.h"

#include <cstring>

#include "ZodivClassDescriptor.h"

namespace Zodiv {

namespace {

// Null until SetComponentClass is called; until then no type is recorded or read.
PClassDescriptor* s_componentClass = nullptr;
uint32_t s_typeFieldOffset = 0;

}  // namespace

void SetComponentClass(PClassDescriptor* componentClass, uint32_t typeFieldOffset) {
    s_componentClass = componentClass;
    s_typeFieldOffset = typeFieldOffset;
}

PClassDescriptor* GetComponentClass() { return s_componentClass; }

PClassDescriptor* GetRecordedComponentType(const void* baseAddress) {
    PClassDescriptor* type = nullptr;
    // Copied bytewise, so the field needs no particular alignment. baseAddress must belong to a
    // component object, which is not checked here.
    if (baseAddress && s_componentClass)
        std::memcpy(&type, static_cast<const uint8_t*>(baseAddress) + s_typeFieldOffset, sizeof(type));
    return type;
}

void StampComponentType(PClassDescriptor* descriptor) {
    if (!s_componentClass || !descriptor || !descriptor->m_defaultBuffer) return;
    // The image starts at the block, the field is counted from the base. A base at 8 and a field
    // at 16 give 24, so the class needs at least 32 bytes with 8-byte pointers.
    const uint64_t field = uint64_t(descriptor->m_offsetToBaseInAllocatedBlock) + s_typeFieldOffset;
    if (field + sizeof(descriptor) > descriptor->m_size || !descriptor->isTypeOf(s_componentClass)) return;
    std::memcpy(descriptor->m_defaultBuffer + field, &descriptor, sizeof(descriptor));
}

}  // namespace Zodiv
