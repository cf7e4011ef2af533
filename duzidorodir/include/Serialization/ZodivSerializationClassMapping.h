#pragma once
// The entries of a load's class mapping, as converters see them: a stored
// member and the program's member of the same name.
#include <cstdint>

#include "Serialization/ZodivSerializationClusterFormat.h"

namespace Zodiv {
class PNamespace;
class PClassDescriptorDynamic;
}

namespace Zodiv::PSerialization {

struct PClassMappingClassEntry;

// A run of objects handed to a converter.
struct PConversionRange {
    uint32_t m_count;
    uint32_t m_sourceStride;
    uint32_t m_destinationStride;
    uint8_t m_fromFile;      // 1: source in the stored layout, destination in the program's
    uint8_t m_copyPointers;  // 0: members held through a pointer are left alone
};

struct PClassMappingMemberEntry;

// Converts one member in every object of the range. The addresses are those
// of the classes' own parts of the first objects on each side.
using PTypeConverter = void (*)(const void* source, void* destination, const PConversionRange& range,
                                const PClassMappingMemberEntry& member);

struct PClassMappingTypeEntry {
    const uint32_t* m_stored;
    PType* m_programType;
    const char* m_name;
};

struct PClassMappingMemberEntry {
    PClassMappingClassEntry* m_classEntry;
    const PBinary::PPackedDataMember* m_storedMember;
    PClassDataMember* m_programMember;
    const char* m_name;
    PType* m_storedType;
    PClassMappingClassEntry* m_storedClassEntry;
    uint32_t m_differs;
    PTypeConverter m_converter;
    // Bytes the converter reads on the stored side of one object (bounds checks).
    uint32_t m_storedReadSize;

    // Offsets of the member on the source and destination sides of a range.
    uint32_t sourceOffset(const PConversionRange& range) const {
        return range.m_fromFile ? m_storedMember->m_offset : m_programMember->m_offset;
    }
    uint32_t destinationOffset(const PConversionRange& range) const {
        return range.m_fromFile ? m_programMember->m_offset : m_storedMember->m_offset;
    }
};

struct PClassMappingClassEntry {
    PClassMappingClassEntry* m_superEntry;
    const PBinary::PPackedClass* m_storedClass;
    PClassDescriptor* m_programClass;
    const char* m_name;
    PClassMappingMemberEntry* m_memberEntries;
    uint32_t m_differenceFlags;
    const uint8_t* m_defaultData;
    uint32_t m_conversionNeeds;  // 0xFFFFFFFF: not yet computed
    uint32_t m_memberCount;      // the record's count, bounded by the member table
};

// Same type on both sides: the stored size times the element count per object.
void CopyMemberBytes(const void* source, void* destination, const PConversionRange& range,
                     const PClassMappingMemberEntry& member);
// Same one-byte type on both sides.
void CopyMemberByte(const void* source, void* destination, const PConversionRange& range,
                    const PClassMappingMemberEntry& member);

// The per-load mapping of a file's stored types, classes and members onto the
// program's. Refers into the packed namespace block, which must outlive it.
class PClassMapping {
public:
    enum : uint32_t {
        DIFFERS_MEMBER = 0x1,          // a stored member is missing or differs
        DIFFERS_PROGRAM_MEMBER = 0x2,  // the program has a member the file lacks
        DIFFERS_SIZE = 0x4,
        NEEDS_UNKNOWN = 0xFFFFFFFF,
    };

    // The block must have passed CheckPackedNamespace. isValid() tells whether
    // the entries could be allocated and the block is consistent (parents
    // without cycles, members and default images inside their classes).
    PClassMapping(const void* block, uint32_t blockSize, PNamespace* programNamespace, bool fromFile, bool report);
    ~PClassMapping();
    PClassMapping(const PClassMapping&) = delete;
    PClassMapping& operator=(const PClassMapping&) = delete;

    bool isValid() const { return m_valid; }
    // 0; 13 when a default-data buffer cannot be had; 19 when a buildable class
    // is still missing after at least one was built.
    PResult createDynamicClasses(PNamespace* clusterNamespace, bool fromFile, bool report);
    uint32_t compareClass(PClassMappingClassEntry* entry, bool report);
    void planConversion(PClassMappingClassEntry* entry, bool fromFile);
    void computeConversionNeeds();
    uint32_t conversionNeeds(PClassMappingClassEntry* entry);
    // The addresses are those of the class's own part of the first object on
    // each side. storedEnd bounds the first stored object (null: unchecked);
    // a member whose stored bytes would cross it is left alone.
    void convertObjects(PClassMappingClassEntry* entry, const PConversionRange& range, const void* source,
                        void* destination, const void* storedStart = nullptr, const void* storedEnd = nullptr);
    // Brings one stored object of the other byte order into this machine's,
    // member by member in the stored layout (own part address; bounds of its block).
    void endianSwapStored(PClassMappingClassEntry* entry, uint8_t* ownPart, const uint8_t* start, const uint8_t* end);
    PClassMappingMemberEntry* findMemberAtOffset(PClassMappingClassEntry* entry, uint8_t** address, uint32_t offset,
                                                 const PClassDescriptor* stopClass);
    PClassMappingMemberEntry* findMemberAtOffsetWithElement(PClassMappingClassEntry* entry, uint8_t** address,
                                                            uint32_t offset, uint32_t* element);
    bool lookupTypeId(uint32_t typeId, PClassMappingTypeEntry** type, PClassMappingClassEntry** classEntry);

    // 1-based class ids; null outside.
    PClassMappingClassEntry* classEntry(uint32_t classId) const {
        return classId >= 1 && classId <= m_classCount ? &m_classes[classId - 1] : nullptr;
    }
    PClassMappingMemberEntry* memberEntry(uint32_t index) const {
        // Records that no class claims belong to nothing.
        return index < m_memberCount && m_members[index].m_classEntry ? &m_members[index] : nullptr;
    }
    // The first entry matched to that program class.
    PClassMappingClassEntry* findClassEntry(const PClassDescriptor* programClass) const;
    uint32_t getDifferenceFlags() const { return m_differenceFlags; }
    uint32_t getClassCount() const { return m_classCount; }
    uint32_t getTypeCount() const { return m_typeCount; }
    const PBinary::PPackedNamespaceView& view() const { return m_view; }

private:
    friend class PFindNestedClassVisitor;
    uint32_t m_foundOffset = 0;  // the offset within the found member's object, as stored
    uint64_t m_walkBudget = 0;   // member elements a nested walk may still visit
    void matchEntries(PNamespace* programNamespace, bool fromFile, bool report);
    bool checkConsistency();
    void resolveStoredType(PClassMappingMemberEntry& member);
    // The stored members the program class lacks, laid out after its own.
    // False when a member holds a stored class or member by value: the class is refused.
    bool addDynamicMembers(PClassMappingClassEntry& entry, PClassDescriptorDynamic* dynamic, bool report);
    void convertClass(PClassMappingClassEntry* entry, const PConversionRange& range, const uint8_t* stored,
                      uint8_t* program, const uint8_t* storedStart, const uint8_t* storedEnd, uint32_t depth);
    void swapStored(PClassMappingClassEntry* entry, uint8_t* ownPart, const uint8_t* start, const uint8_t* end,
                    uint32_t depth);
    PClassMappingMemberEntry* findAtOffset(PClassMappingClassEntry* entry, uint8_t** address, uint32_t offset,
                                           const PClassDescriptor* stopClass, uint32_t depth);

    PBinary::PPackedNamespaceView m_view = {};
    PClassMappingTypeEntry* m_types = nullptr;
    PClassMappingClassEntry* m_classes = nullptr;
    PClassMappingMemberEntry* m_members = nullptr;
    uint32_t m_typeCount = 0;
    uint32_t m_classCount = 0;
    uint32_t m_memberCount = 0;
    uint32_t m_differenceFlags = 0;
    bool m_valid = false;
};

}  // namespace Zodiv::PSerialization
