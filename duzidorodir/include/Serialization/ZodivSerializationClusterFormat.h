#pragma once
// The byte layout of a cluster file, shared by the loader and the writer in
// tools/. Sections follow each other without gaps in the order of
// PClusterSection; every size comes from the header.
#include <cstddef>
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PSerialization::PBinary {

constexpr uint32_t CLUSTER_MARKER = 0x5A4F4456;          // "VDOZ" in a little-endian file
constexpr uint32_t CLUSTER_MARKER_SWAPPED = 0x56444F5A;  // the file has the other byte order
constexpr uint32_t CLUSTER_HEADER_SIZE = 84;
constexpr uint32_t CLUSTER_PLATFORM_D3D11_X64 = 0x31313634;
constexpr uint32_t CLUSTER_PHYSICS_BULLET = 0x424C4C54;
constexpr uint32_t PACKED_NAMESPACE_BYTE_ORDER = 0x01020304;

// Reflected as PBase children, but plain words in memory: no virtual table.
struct PClusterHeaderBase : PBase {
    ZODIV_CLASS(PClusterHeaderBase);
    uint32_t m_zodivMarker = CLUSTER_MARKER;
    uint32_t m_size = CLUSTER_HEADER_SIZE;
    uint32_t m_packedNamespaceSize = 0;
    uint32_t m_platformID = 0;
    uint32_t m_instanceListCount = 0;
    uint32_t m_arrayFixupSize = 0;
    uint32_t m_arrayFixupCount = 0;
    uint32_t m_pointerFixupSize = 0;
    uint32_t m_pointerFixupCount = 0;
    uint32_t m_pointerArrayFixupSize = 0;
    uint32_t m_pointerArrayFixupCount = 0;
    uint32_t m_pointersInArraysCount = 0;
    uint32_t m_userFixupCount = 0;
    uint32_t m_userFixupDataSize = 0;
    uint32_t m_totalDataSize = 0;
    uint32_t m_headerClassInstanceCount = 0;
    uint32_t m_headerClassChildCount = 0;
    uint32_t m_physicsEngineID = 0;
};

struct PClusterHeaderD3D11 : PClusterHeaderBase {
    ZODIV_CLASS(PClusterHeaderD3D11);
    uint32_t m_indexBufferSize = 0;
    uint32_t m_vertexBufferSize = 0;
    uint32_t m_maxTextureBufferSize = 0;
};

struct PClusterHeader : PClusterHeaderD3D11 {
    ZODIV_CLASS(PClusterHeader);
};

// The header classes derive from each other, so they are not standard-layout;
// their layout is still plain (no virtual table), which these checks pin.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(PClusterHeaderBase) == 72 && alignof(PClusterHeaderBase) == 4);
static_assert(sizeof(PClusterHeaderD3D11) == 84 && sizeof(PClusterHeader) == 84 && alignof(PClusterHeader) == 4);
static_assert(offsetof(PClusterHeader, m_zodivMarker) == 0 && offsetof(PClusterHeader, m_size) == 4);
static_assert(offsetof(PClusterHeader, m_packedNamespaceSize) == 8 && offsetof(PClusterHeader, m_platformID) == 12);
static_assert(offsetof(PClusterHeader, m_instanceListCount) == 16 && offsetof(PClusterHeader, m_arrayFixupSize) == 20);
static_assert(offsetof(PClusterHeader, m_arrayFixupCount) == 24 && offsetof(PClusterHeader, m_pointerFixupSize) == 28);
static_assert(offsetof(PClusterHeader, m_pointerFixupCount) == 32);
static_assert(offsetof(PClusterHeader, m_pointerArrayFixupSize) == 36);
static_assert(offsetof(PClusterHeader, m_pointerArrayFixupCount) == 40);
static_assert(offsetof(PClusterHeader, m_pointersInArraysCount) == 44);
static_assert(offsetof(PClusterHeader, m_userFixupCount) == 48 && offsetof(PClusterHeader, m_userFixupDataSize) == 52);
static_assert(offsetof(PClusterHeader, m_totalDataSize) == 56);
static_assert(offsetof(PClusterHeader, m_headerClassInstanceCount) == 60);
static_assert(offsetof(PClusterHeader, m_headerClassChildCount) == 64);
static_assert(offsetof(PClusterHeader, m_physicsEngineID) == 68 && offsetof(PClusterHeader, m_indexBufferSize) == 72);
static_assert(offsetof(PClusterHeader, m_vertexBufferSize) == 76);
static_assert(offsetof(PClusterHeader, m_maxTextureBufferSize) == 80);
#pragma GCC diagnostic pop

// Head of the packed namespace: eight words.
struct PPackedNamespaceHeader {
    uint32_t m_byteOrderCheck;  // PACKED_NAMESPACE_BYTE_ORDER after any swap
    uint32_t m_totalSize;
    uint32_t m_typeCount;
    uint32_t m_classCount;
    uint32_t m_dataMemberCount;
    uint32_t m_stringTableSize;
    uint32_t m_unused;
    uint32_t m_defaultDataSize;
};
static_assert(sizeof(PPackedNamespaceHeader) == 32);

// One stored class; class ids are 1-based record numbers.
struct PPackedClass {
    enum : uint32_t { SIZE_MASK = 0x0FFFFFFF, ALIGNMENT_SHIFT = 28 };
    enum : uint32_t { FLAG_DYNAMIC = 0x1, FLAG_HEADER = 0x4 };

    uint32_t m_parentClassId;     // 0: no parent
    uint32_t m_sizeAndAlignment;  // bits 0-27 size, bits 28-31 log2 of the alignment
    uint32_t m_nameOffset;        // in the string table
    uint32_t m_dataMemberCount;
    uint32_t m_offsetFromParent;
    uint32_t m_offsetToBase;
    uint32_t m_offsetToBaseInAllocatedBlock;
    uint32_t m_flags;
    uint32_t m_defaultData;  // 1 + offset in the default-data area; 0: none

    uint32_t instanceSize() const { return m_sizeAndAlignment & SIZE_MASK; }
    uint32_t alignment() const { return 1u << (m_sizeAndAlignment >> ALIGNMENT_SHIFT); }
};
static_assert(sizeof(PPackedClass) == 36 && offsetof(PPackedClass, m_defaultData) == 32);

struct PPackedDataMember {
    uint32_t m_nameOffset;
    uint32_t m_typeId;  // below the type count: a basic type; else class id + type count
    uint32_t m_offset;
    uint32_t m_size;    // one element; 8 for pointers and arrays held through one
    uint32_t m_flags;
    uint32_t m_count;   // elements of a fixed-size array
};
static_assert(sizeof(PPackedDataMember) == 24 && offsetof(PPackedDataMember, m_count) == 20);

// A value a registered type computes at load time from bytes of section 5.
struct PUserFixup {
    uint32_t m_typeId;
    uint32_t m_dataSize;
    uint32_t m_dataOffset;
};
static_assert(sizeof(PUserFixup) == 12);

struct PHeaderClassChild {
    enum : uint32_t { FLAG_SKIP = 0x2 };
    uint32_t m_typeId;
    uint32_t m_advance;  // bytes to move on in the trailing data before this child
    uint32_t m_flags;
    uint32_t m_count;
};
static_assert(sizeof(PHeaderClassChild) == 16);

// Decoded array and pointer-array fix-ups.
struct PArrayFixup {
    uint32_t m_member;  // member record index, or byte offset with bit 31 set
    uint32_t m_objectIndex;
    uint32_t m_count;
    uint32_t m_offset;
};
static_assert(sizeof(PArrayFixup) == 16);

struct PPointerFixup {
    uint32_t m_member;
    uint32_t m_objectIndex;
    uint32_t m_targetObjectIndex;
    uint32_t m_targetListIndex;
    uint32_t m_targetOffset;
    uint32_t m_elementIndex;
    int32_t m_userFixupIndex;  // -1: none
};
static_assert(sizeof(PPointerFixup) == 28);

constexpr uint32_t FIXUP_MEMBER_BY_OFFSET = 0x80000000;

namespace PInternal {

struct PInstanceListHeader : PBase {
    ZODIV_CLASS(PInstanceListHeader);
    uint32_t m_classID = 0;  // 1-based
    uint32_t m_count = 0;
    uint32_t m_size = 0;         // the list's block in section 4, padding included
    uint32_t m_objectsSize = 0;  // header classes count their trailing child data here
    uint32_t m_arraysSize = 0;
    uint32_t m_pointersInArraysCount = 0;
    uint32_t m_arrayFixupCount = 0;
    uint32_t m_pointerFixupCount = 0;
    uint32_t m_pointerArrayFixupCount = 0;
};
static_assert(sizeof(PInstanceListHeader) == 36);
static_assert(offsetof(PInstanceListHeader, m_classID) == 0 && offsetof(PInstanceListHeader, m_pointerArrayFixupCount) == 32);

}  // namespace PInternal

// The sections in file order.
enum PClusterSection : uint32_t {
    SECTION_HEADER,
    SECTION_PACKED_NAMESPACE,
    SECTION_INSTANCE_LIST_HEADERS,
    SECTION_INSTANCE_DATA,
    SECTION_USER_FIXUP_DATA,
    SECTION_USER_FIXUPS,
    SECTION_HEADER_CLASS_COUNTS,
    SECTION_HEADER_CLASS_CHILDREN,
    SECTION_POINTER_ARRAY_FIXUPS,
    SECTION_POINTER_FIXUPS,
    SECTION_ARRAY_FIXUPS,
    SECTION_INDEX_DATA,
    SECTION_VERTEX_DATA,
    SECTION_TEXTURE_DATA,
    SECTION_COUNT
};

// Where each section starts, from the header alone. 64-bit, so no header
// can make the sums wrap. The texture section's size depends on the texture
// objects, so it is left 0 here.
struct PClusterSections {
    uint64_t m_offset[SECTION_COUNT];
    uint64_t m_size[SECTION_COUNT];
    uint64_t end() const { return m_offset[SECTION_COUNT - 1] + m_size[SECTION_COUNT - 1]; }
};
PClusterSections ComputeClusterSections(const PClusterHeader& header);

// Byte-swaps count consecutive 32-bit words.
void SwapWords(void* words, uint32_t count);
// Swaps every word of a header (all 21 fields are words).
void SwapClusterHeader(PClusterHeader& header);
// 32 + 4 x types + 36 x classes + 24 x members + strings + default data, in 64 bits.
uint64_t PackedNamespaceSize(const PPackedNamespaceHeader& head);
// Swaps the head and the word tables of a packed namespace of `size` bytes.
// 6 when the swapped counts do not fit the block; nothing is then left half done
// beyond the head, which the caller discards with the block.
PResult EndianSwapPackedNamespace(void* block, uint32_t size);
// 0 when the head's byte-order word and total size are right and the block holds it all; else 6.
PResult CheckPackedNamespace(const void* block, uint32_t size);

// The parts of a checked packed namespace block.
struct PPackedNamespaceView {
    const PPackedNamespaceHeader* m_head;
    const uint32_t* m_types;
    const PPackedClass* m_classes;
    const PPackedDataMember* m_members;
    const char* m_strings;
    const uint8_t* m_defaultData;

    // The string at a table offset; null when it runs outside the table.
    const char* string(uint32_t offset) const;
};
// 6 unless CheckPackedNamespace passes.
PResult ViewPackedNamespace(const void* block, uint32_t size, PPackedNamespaceView* view);

}  // namespace Zodiv::PSerialization::PBinary
