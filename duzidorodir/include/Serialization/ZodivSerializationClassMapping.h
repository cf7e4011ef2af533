#pragma once
// The entries of a load's class mapping, as converters see them: a stored
// member and the program's member of the same name.
#include <cstdint>

#include "Serialization/ZodivSerializationClusterFormat.h"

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
};

}  // namespace Zodiv::PSerialization
