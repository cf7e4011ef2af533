#pragma once
// Classes built at load time: a super class of the program's, its bytes
// first, then members that exist only as data. The images live in buffers of
// the class's own.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivClassDescriptor.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv {

class PClassDataMemberDynamic;
class PInstanceList;

// The placeholder member of the default instance: never added to a class.
extern const char* const g_dynamicDataMemberPlaceholderName;

class PClassDescriptorDynamic : public PClassDescriptor {
    ZODIV_CLASS(PClassDescriptorDynamic);

public:
    // The class starts as its super class's bytes. The caller completes its
    // registration, which lists it in the namespace and the type registry.
    PClassDescriptorDynamic(PNamespace* nameSpace, const char* name, PClassDescriptor* super);
    ~PClassDescriptorDynamic() override;

    PResult addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) override;
    void removeDataMember(PClassDataMember* member) override;
    bool constructInPlace(void* blockStart) const override;
    bool destructInPlace(void* baseAddress) const override;
    void registerMembers() override;
    // The super class answers for the class: its script keys and its after-load step.
    int32_t scriptLookup(void* object, lua_State* state, const char* key) const override;
    PResult postLoad(PInstanceList* instanceList) override;

    // Script conversions; an object's address is that of its own part, after the super class's bytes.
    void getValueFromScriptContext(lua_State* state, void* value) const override;
    void putValueToScriptContext(lua_State* state, const void* value) const override;
    void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const override;
    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override;

    // Lays out a member of that type at the end; its m_offset (from the class's own part).
    uint32_t reserveMemberSpace(PType* type, uint32_t flags, const PClassLayoutInterface* layout);
    // Lays out and adds a member read from a cluster.
    PResult appendDataMember(PClassDataMember* member);
    // Empties the member lists when the counts disagree (or none is live) and
    // starts the layout again from the super class; always re-points name and images.
    void resetLayout();
    // Grows the buffers to the class size and builds the images anew. 13 when a
    // buffer cannot grow: the images are then withdrawn rather than overrun.
    PResult rebuildImages(const PClassLayoutInterface* layout);

    PClassDescriptor* getSuper() const { return m_parent; }

    uint16_t m_liveMemberCount = 0;
    uint16_t m_currentMemberCount = 0;
    uint32_t m_actualSize;
    PArray<uint8_t> m_defaultBufferStorage;
    PArray<uint8_t> m_validationBufferStorage;
    PArray<uint8_t> m_writeMaskBufferStorage;
    PString m_nameAsString;

private:
    // Position of a member of that size and alignment at the end; updates the sizes.
    uint32_t place(uint32_t size, uint32_t alignment);
    uint32_t superSize() const { return m_parent ? m_parent->m_size : 0; }
};

class PClassDataMemberDynamic : public PClassDataMember {
    ZODIV_CLASS(PClassDataMemberDynamic);

public:
    // Adds itself to the class (flags without bit 0, so the base keeps the
    // given name); then owns a copy of the name unless it is the placeholder's.
    PClassDataMemberDynamic(PClassDescriptor* owner, PType* type, const char* name, uint32_t offset, uint32_t flags,
                            const PClassLayoutInterface* layout);
    ~PClassDataMemberDynamic() override;

    static void* operator new(size_t size) noexcept { return AllocateAlignedMemory(size, 8); }
    static void operator delete(void* block) noexcept { FreeMemory(block); }

    PString m_nameAsString;
};

// Null, with the class unchanged, when the member cannot be added or allocated.
PClassDataMemberDynamic* CreateDynamicDataMember(PClassDescriptorDynamic* descriptor, const char* name, PType* type,
                                                 uint32_t flags, const PClassLayoutInterface* layout);
// False for a class's own name, a class holding itself, an abstract class or
// a stored class or member record held by value.
bool CanAddDynamicDataMember(PClassDescriptor* descriptor, const char* name, PType* type, uint32_t flags);
// A member of that type holds a class or member record by value: bytes that
// only the load hooks make into a linked record, never a value to destroy.
bool HoldsStoredRecord(PType* type, uint32_t flags);
// Objects laid out for one class can live on as objects of the other: the
// same class, or two classes built at load time with the same super class
// layout and the same members (offsets, types, pointers) in the same order.
bool HasSameLayout(const PClassDescriptor* a, const PClassDescriptor* b);
// Bytes covered by a member take the given value; the others keep the default.
void MergeDefaultImage(PClassDescriptor* descriptor, const void* bytes);

// The post-load operations of the records of the two classes: what a loaded
// list of stored classes or of stored members becomes. Lists belong to
// clusters, above this library, so the loader hands them in before it runs
// them; until then the operations answer 21.
using PDynamicLoadHook = PResult (*)(PInstanceList* instanceList);
void SetDynamicLoadHooks(PDynamicLoadHook classes, PDynamicLoadHook members);

}  // namespace Zodiv
