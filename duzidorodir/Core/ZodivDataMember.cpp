// Member, annotation, method and data-member records.
#include "ZodivDataMember.h"

#include <cstring>

#include "ZodivClassDescriptor.h"
#include "ZodivMemory.h"
#include "ZodivScriptConversions.h"

namespace Zodiv {

PClassMember::PClassMember(PClassDescriptor* owner, const char* name, uint32_t flags)
    : m_classDescriptor(owner), m_name(name), m_flags(flags) {
    // With the owned-name flag the record keeps its own copy of the name, freed by the destructor.
    // Without it the caller's string must outlive the record.
    if ((flags & PCLASSMEMBER_OWNED_NAME) && name) {
        const size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(AllocateAlignedMemory(length, 1));
        // If the allocation fails, m_name becomes null, so an owned name can be missing even
        // though one was given.
        if (copy) std::memcpy(copy, name, length);
        m_name = copy;
    }
}

PClassMember::~PClassMember() {
    // A record leaving its class's list as it goes: lookups by name kept elsewhere must not find it.
    if (PSimpleDoubleListElement<PClassMember>::isLinked()) PClassDescriptor::MemberListsChanged();
    if (m_flags & PCLASSMEMBER_OWNED_NAME) FreeMemory(const_cast<char*>(m_name));
}

PAnnotationKind* GetWriteMaskAnnotationKind() {
    // Kinds are recognised by address, as findAnnotation does, so this single static object is the
    // identity and its text is not compared.
    static PAnnotationKind s_kind = {"WriteMask", nullptr};
    return &s_kind;
}

PAnnotation* PAnnotatable::findAnnotation(const PAnnotationKind* kind) const {
    for (PAnnotation* a = m_annotations.first(); a; a = m_annotations.next(a))
        if (a->m_kind == kind) return a;
    return nullptr;
}

PClassDataMember::PClassDataMember(PClassDescriptor* owner, PType* type, const char* name, uint32_t offset,
                                   uint32_t flags, uint32_t arrayKind, const PClassLayoutInterface* layout)
    : PClassData(owner, name, flags), m_type(type), m_offset(offset) {
    // The class sees an out-of-line array as the pointer it stores.
    const uint32_t savedFlags = m_flags;
    // Set only while the class takes the member in, so that it reserves room for a pointer and not
    // for an element. The saved flags come back afterwards, and isPointer() again speaks of the
    // elements.
    if (arrayKind == PARRAY_DYNAMIC) m_flags |= PCLASSMEMBER_POINTER;
    if (owner) owner->addDataMember(this, layout);
    m_flags = savedFlags;
}

PClassDataMember::~PClassDataMember() {
    if (isLinked() && m_classDescriptor) m_classDescriptor->removeDataMember(this);
    // The annotations are only taken off the list, not deleted; they belong to whoever made them.
    m_annotations.unlinkAll();
}

void PClassDataMember::getValueFromScriptContext(lua_State* state, void* baseAddress) const {
    void* address = addressIn(baseAddress);
    if (isPointer())
        m_type->getPointerFromScriptContext(state, address);
    else
        m_type->getValueFromScriptContext(state, ValueInStorage(m_type, address));
}

void PClassDataMember::putValueToScriptContext(lua_State* state, const void* baseAddress) const {
    const void* address = addressIn(baseAddress);
    if (isPointer())
        m_type->putPointerToScriptContext(state, address);
    else
        m_type->putValueToScriptContext(state, ValueInStorage(m_type, address));
}

uint32_t PClassDataMember::getArrayKind() const {
    const PClassDataMemberArray* array = asArray();
    return array ? array->m_arrayKind : PARRAY_NONE;
}

// A helper attached by PIClassDataMemberDynamicType can name another type for each object; without
// one the declared type holds.
PType* PClassDataMember::getTypeForInstance(const void* baseAddress) const {
    return m_dynamicType ? m_dynamicType->getTypeForInstance(baseAddress) : m_type;
}

// Goes from the base address back to the owner's own part, then on to the member. With
// m_offsetToBase -16 and m_offset 8, a base at 1000 gives 1024. The member must have an owning
// class.
uint8_t* PClassDataMember::addressIn(const void* baseAddress) const {
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(baseAddress)) + m_offset -
           m_classDescriptor->m_offsetToBase;
}

// Whether the elements are pointers. A short array's record names its
// elements' class either way; its container's element field "m_u" knows.
static bool HoldsPointers(const PClassDataMemberArray* array) {
    if (array->elementsArePointers()) return true;
    if (array->m_arrayKind != PARRAY_ZODIV_SHARRAY) return false;
    PClassDescriptor* container = array->m_type ? array->m_type->asClassDescriptor() : nullptr;
    // Each step may come up empty, in which case the elements count as values.
    const PClassDataMember* field = container ? container->findDataMember("m_u") : nullptr;
    const PClassDataMemberArray* elements = field ? field->asArray() : nullptr;
    return elements && elements->elementsArePointers();
}

void PClassDataMemberArray::getValueFromScriptContext(lua_State* state, void* baseAddress) const {
    const PScriptConversions& script = GetScriptConversions();
    if (!script.isInstalled()) return PClassDataMember::getValueFromScriptContext(state, baseAddress);
    // A table of objects cannot be copied into pointer slots: the value is taken and dropped.
    if (HoldsPointers(this)) {
        // The pop is made for its effect on the script stack; its result is not used.
        script.m_popBoolean(state);
        return;
    }
    // The existing count is passed along and the array is not resized here.
    script.m_pullArray(state, getCount(baseAddress), getData(baseAddress), getElementType());
}

void PClassDataMemberArray::putValueToScriptContext(lua_State* state, const void* baseAddress) const {
    const PScriptConversions& script = GetScriptConversions();
    if (!script.isInstalled()) return PClassDataMember::putValueToScriptContext(state, baseAddress);
    if (HoldsPointers(this))
        script.m_pushPointerArray(state, getCount(baseAddress), getDataConst(baseAddress), getElementType());
    else
        script.m_pushArray(state, getCount(baseAddress), getDataConst(baseAddress), getElementType());
}

// The defaults for arrays that can neither change their length nor take over a buffer; kinds that
// can do so override them.
PResult PClassDataMemberArray::resize(void*, uint32_t) { return PE_UNSUPPORTED; }
PResult PClassDataMemberArray::adopt(void*, void*, int32_t) { return PE_UNSUPPORTED; }

PClassDataMemberArrayFixedSize::PClassDataMemberArrayFixedSize(PClassDescriptor* owner, PType* elementType,
                                                               const char* name, uint32_t offset,
                                                               uint32_t flags, uint32_t count)
    : PClassDataMemberArray(owner, elementType, name, offset, flags, PARRAY_FIXED_SIZE,
                            elementType ? elementType->m_alignment : 1),
      m_count(count) {}

// Without a count hook the array reads as empty, whatever its data pointer holds.
uint32_t PClassDataMemberArrayDynamicBase::getCount(const void* baseAddress) const {
    return m_countHook ? m_countHook(baseAddress) : 0;
}

void* PClassDataMemberArrayDynamicBase::getData(void* baseAddress) const {
    if (m_dataHook) return m_dataHook(baseAddress);
    // Without a hook the member's storage is taken to begin with the pointer to the elements,
    // which is copied out bytewise.
    void* stored;
    std::memcpy(&stored, addressIn(baseAddress), sizeof(stored));
    return stored;
}

PResult PClassDataMemberArrayDynamicBase::adopt(void* baseAddress, void* elements, int32_t count) {
    return m_adoptHook ? m_adoptHook(baseAddress, elements, count) : PE_NOT_INITIALIZED;
}

PIClassDataMemberDynamicType::PIClassDataMemberDynamicType(PClassDataMember* member) : m_member(member) {
    // Attaches itself to the member, which keeps only a plain pointer. The member must therefore
    // outlive this helper, whose destructor writes to it again.
    member->m_flags |= PCLASSMEMBER_DYNAMIC_TYPE;
    member->m_dynamicType = this;
}

PIClassDataMemberDynamicType::~PIClassDataMemberDynamicType() { m_member->m_dynamicType = nullptr; }

}  // namespace Zodiv
