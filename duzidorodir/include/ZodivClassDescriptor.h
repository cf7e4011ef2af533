#pragma once
// The run-time record of a reflected class: parent, namespace, member lists,
// the three instance images, type index, class id and base offsets.
#include <cstdint>

#include "ZodivDataMember.h"
#include "ZodivType.h"

namespace Zodiv {

class PNamespace;
class PClassLayoutInterface;
class PIChildClassVisitor;
class PInstanceList;

class PClassDescriptor : public PType,
                         public PSimpleDoubleListElement<PClassDescriptor>,
                         public PAnnotatable {
public:
    enum : uint32_t {
        FLAG_DYNAMIC = 0x1,                    // built at load time
        FLAG_ABSTRACT = 0x2,                   // nothing can be constructed through it
        FLAG_HEADER = 0x4,                     // followed by child data of variable size
        FLAG_NO_DEFAULT_CONSTRUCTOR = 0x8,
        FLAG_PACK_CHILDREN = 0x10,
        FLAG_HAS_SHARRAY = 0x08000000,         // the class or a parent has an array-kind-4 member
        FLAG_FULLY_COVERED = 0x10000000,       // every byte is covered by a member
        FLAG_DEFAULT_INSTANCE_GIVEN = 0x20000000,
        FLAG_MEMBERS_REGISTERED = 0x40000000,
        FLAG_IMAGES_BUILT = 0x80000000,
    };

    // The main constructor; `parent` may be null only for root classes.
    PClassDescriptor(PNamespace* nameSpace, const char* name, uint32_t size, uint32_t alignment,
                     PClassDescriptor* parent, int32_t offsetFromParent);
    // The parentless constructor (wrapped value types, PBase).
    PClassDescriptor(PNamespace* nameSpace, const char* name, uint32_t size, uint32_t alignment);
    ~PClassDescriptor() override;

    // PType slots.
    bool endianSwap(void* objectStart, bool fromFile) const override;
    PClassDescriptor* asClassDescriptor() override { return this; }
    using PType::asClassDescriptor;

    // Class slots.
    virtual PResult addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout);
    virtual void removeDataMember(PClassDataMember* member);
    virtual bool constructInPlace(void* blockStart) const;
    virtual bool destructInPlace(void* baseAddress) const;
    virtual void registerMembers() = 0;
    virtual int32_t scriptLookup(void* object, lua_State* state, const char* key) const;
    virtual PResult postLoad(PInstanceList* instanceList);
    virtual void visitChildren(void* object, PIChildClassVisitor* visitor) const;

    // Set-up by the declaring code.
    void setDefaultBuffer(void* bytes) { m_defaultBuffer = static_cast<uint8_t*>(bytes); }
    void setValidationBuffer(void* bytes) { m_validationBuffer = static_cast<uint8_t*>(bytes); }
    void setWriteMaskBuffer(void* bytes) { m_writeMaskBuffer = static_cast<uint8_t*>(bytes); }
    void setInstanceExtraStorage(uint32_t size, uint32_t alignment) {
        m_instanceExtraSize = size;
        m_instanceExtraAlignment = alignment;
    }

    // Queries.
    bool membersRegistered() const { return (m_flags & FLAG_MEMBERS_REGISTERED) != 0; }
    bool isTypeOf(const PClassDescriptor* other) const;
    PClassDescriptor* getParent() const { return m_parent; }
    PNamespace* getNamespace() const { return m_namespace; }
    uint32_t getFlags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }

    // Lookups through the hierarchy: the class first, then each ancestor.
    PClassDataMember* findDataMember(const char* name) const;
    PClassMethod* findMethod(const char* name) const;
    PClassMethod* findFunction(const char* name) const;
    PClassMethod* findMethodInHierarchy(const char* name) const;
    PClassMethod* findFunctionInHierarchy(const char* name) const;
    PClassStaticData* findStaticDataInHierarchy(const char* name) const;
    PResult addMethod(PClassMethod* method);
    PResult addFunction(PClassMethod* function);
    PResult addStaticData(PClassStaticData* data);

    // The data member's storage in bytes (one element for fixed-size arrays).
    static uint32_t memberStorageSize(const PClassDataMember* member, const PClassLayoutInterface* layout);

    // Registration (PNamespace holds the class afterwards).
    void completeRegistration();
    void computeBaseOffsets();
    static PResult AssignClassIds();
    static uint32_t GetClassCount();
    static uint32_t GetSequentialTypeIndexCount();
    // Counts changes to any class's members, methods or functions (and
    // classes going away); caches of lookups by name compare it.
    static uint32_t GetMemberListGeneration();
    static void MemberListsChanged();

    // Images and member-wise operations; all addresses are base addresses.
    const uint8_t* getDefaultImage();
    const uint8_t* getValidationImage();
    const uint8_t* getWriteMaskImage();
    void* getDefaultInstance();
    void* constructObject(void* baseAddress);
    bool restoreMaskedDefaults(void* baseAddress, uint32_t count);
    void endianSwapMembers(void* baseAddress, bool fromFile) const;
    void copyMembers(void* destination, const void* source) const;
    bool buildDefaultImage(const PClassLayoutInterface* layout);
    bool buildImageFromParts(const PClassLayoutInterface* layout);
    bool buildMemberMasks(const PClassLayoutInterface* layout);
    void ensureImagesBuilt();

    struct PCopyContext {
        const uint8_t* m_source;
        uint8_t* m_destination;
        bool m_container;
    };
    // The member walk behind copyMembers: this class, then each ancestor.
    void copyMembersWalk(PCopyContext& context) const;

    // The member walk of a swap: this class, then each ancestor; forwards
    // when reading from a file, newest member first otherwise.
    void endianSwapMembersOf(const PClassDescriptor* walked, void* baseAddress, bool fromFile) const;

    PNamespace* m_namespace;
    PClassDescriptor* m_parent;
    PSimpleDoubleList<PClassMember> m_dataMembers;
    PSimpleDoubleList<PClassMember> m_methods;
    PSimpleDoubleList<PClassMember> m_functions;
    PSimpleDoubleList<PClassMember> m_staticData;
    uint8_t* m_defaultBuffer = nullptr;
    uint8_t* m_validationBuffer = nullptr;
    uint8_t* m_writeMaskBuffer = nullptr;
    void* m_defaultInstance = nullptr;
    uint32_t m_instanceExtraSize = 0;
    uint32_t m_instanceExtraAlignment = 0;
    uint32_t m_sequentialTypeIndex;
    int32_t m_classId = -1;
    int32_t m_offsetFromParent;
    int32_t m_offsetToBase = 0;
    int32_t m_offsetToBaseInAllocatedBlock = 0;
    uint32_t m_flags = 0;

    // An object held by value (an embedded member, an array element) starts
    // its block where its bytes are stored. A class built at load time counts
    // m_offsetToBase from its own part, behind its super class's bytes, so the
    // base address lies m_offsetToBaseInAllocatedBlock into the storage, and
    // its own part (the address its value operations and pointers to it take)
    // that minus m_offsetToBase. For a program class the own part is the storage.
    int32_t storageToBase() const { return m_offsetToBaseInAllocatedBlock; }
    int32_t storageToOwnPart() const { return m_offsetToBaseInAllocatedBlock - m_offsetToBase; }

    // Data members in registration order.
    PClassDataMember* firstDataMember() const {
        return static_cast<PClassDataMember*>(m_dataMembers.first());
    }
    PClassDataMember* nextDataMember(const PClassDataMember* member) const {
        return static_cast<PClassDataMember*>(m_dataMembers.next(member));
    }
    PClassDataMember* lastDataMember() const {
        return static_cast<PClassDataMember*>(m_dataMembers.last());
    }
    PClassDataMember* prevDataMember(const PClassDataMember* member) const {
        return static_cast<PClassDataMember*>(m_dataMembers.prev(member));
    }

private:
    void init(PNamespace* nameSpace, PClassDescriptor* parent, int32_t offsetFromParent);
};

// The descriptor of a class from a type record, or null.
inline PClassDescriptor* AsClass(PType* type) { return type ? type->asClassDescriptor() : nullptr; }

// The address a type's value operations take for a value stored at `storage`.
inline void* ValueInStorage(const PType* type, const void* storage) {
    uint8_t* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(storage));
    const PClassDescriptor* c = type ? type->asClassDescriptor() : nullptr;
    return c && bytes ? bytes + c->storageToOwnPart() : bytes;
}

}  // namespace Zodiv
