// Section arithmetic, swapping and checks of the cluster file layout, and the
// reflection of the stored header classes.
#include "Serialization/ZodivSerializationClusterFormat.h"

#include <cstring>

namespace Zodiv::PSerialization::PBinary {

ZODIV_ABSTRACT_CLASS(PClusterHeaderBase, PBase) {
    ZODIV_MEMBER(m_zodivMarker, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_size, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_instanceListCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_packedNamespaceSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_arrayFixupSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_arrayFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerFixupSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerArrayFixupSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerArrayFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointersInArraysCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_userFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_userFixupDataSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_totalDataSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_headerClassInstanceCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_headerClassChildCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_platformID, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_physicsEngineID, PCLASSMEMBER_HIDDEN);
}

// The index and vertex sizes become section sizes in ComputeClusterSections;
// m_maxTextureBufferSize takes no part in that arithmetic.
ZODIV_ABSTRACT_CLASS(PClusterHeaderD3D11, PClusterHeaderBase) {
    ZODIV_MEMBER(m_indexBufferSize);
    ZODIV_MEMBER(m_vertexBufferSize);
    ZODIV_MEMBER(m_maxTextureBufferSize);
}

ZODIV_ABSTRACT_CLASS(PClusterHeader, PClusterHeaderD3D11) {}

namespace PInternal {
ZODIV_ABSTRACT_CLASS(PInstanceListHeader, PBase) {
    ZODIV_MEMBER(m_classID, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_count, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_size, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_objectsSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_arraysSize, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointersInArraysCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_arrayFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerFixupCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pointerArrayFixupCount, PCLASSMEMBER_HIDDEN);
}
}  // namespace PInternal

// Sections lie back to back in enum order with no padding, so each offset is the sum of the sizes
// before it. The header must already be in native byte order, since its counts are used as they
// stand.
PClusterSections ComputeClusterSections(const PClusterHeader& h) {
    PClusterSections s = {};
    // The stored size is used rather than sizeof(PClusterHeader), so the header's own value
    // decides where the next section starts.
    s.m_size[SECTION_HEADER] = h.m_size;
    s.m_size[SECTION_PACKED_NAMESPACE] = h.m_packedNamespaceSize;
    s.m_size[SECTION_INSTANCE_LIST_HEADERS] = uint64_t(sizeof(PInternal::PInstanceListHeader)) * h.m_instanceListCount;
    s.m_size[SECTION_INSTANCE_DATA] = h.m_totalDataSize;
    s.m_size[SECTION_USER_FIXUP_DATA] = h.m_userFixupDataSize;
    s.m_size[SECTION_USER_FIXUPS] = uint64_t(sizeof(PUserFixup)) * h.m_userFixupCount;
    // Widening before the multiply keeps large counts exact: 0x40000000 entries of 4 bytes give
    // 2^32, which would wrap to 0 in 32 bits.
    s.m_size[SECTION_HEADER_CLASS_COUNTS] = uint64_t(4) * h.m_headerClassInstanceCount;
    s.m_size[SECTION_HEADER_CLASS_CHILDREN] = uint64_t(sizeof(PHeaderClassChild)) * h.m_headerClassChildCount;
    s.m_size[SECTION_POINTER_ARRAY_FIXUPS] = h.m_pointerArrayFixupSize;
    s.m_size[SECTION_POINTER_FIXUPS] = h.m_pointerFixupSize;
    s.m_size[SECTION_ARRAY_FIXUPS] = h.m_arrayFixupSize;
    s.m_size[SECTION_INDEX_DATA] = h.m_indexBufferSize;
    s.m_size[SECTION_VERTEX_DATA] = h.m_vertexBufferSize;
    // Texture data gets an offset but no size here, so it moves no later offset.
    s.m_size[SECTION_TEXTURE_DATA] = 0;
    uint64_t at = 0;
    // Sizes of 100, 40 and 72 in the first three slots give offsets 0, 100 and 140, and the fourth
    // slot starts at 212.
    for (uint32_t i = 0; i < SECTION_COUNT; ++i) {
        s.m_offset[i] = at;
        at += s.m_size[i];
    }
    return s;
}

// Count is in 32-bit words, not bytes. Going through memcpy allows unaligned input, and a second
// call restores the original bytes.
void SwapWords(void* words, uint32_t count) {
    uint8_t* w = static_cast<uint8_t*>(words);
    for (uint32_t i = 0; i < count; ++i, w += 4) {
        uint32_t v;
        std::memcpy(&v, w, 4);
        v = __builtin_bswap32(v);
        std::memcpy(w, &v, 4);
    }
}

// Treats the whole header as 32-bit words, so a field of any other width would come out scrambled.
void SwapClusterHeader(PClusterHeader& header) { SwapWords(&header, sizeof(PClusterHeader) / 4); }

uint64_t PackedNamespaceSize(const PPackedNamespaceHeader& head) {
    return sizeof(PPackedNamespaceHeader) + uint64_t(4) * head.m_typeCount +
           uint64_t(sizeof(PPackedClass)) * head.m_classCount +
           uint64_t(sizeof(PPackedDataMember)) * head.m_dataMemberCount + head.m_stringTableSize +
           head.m_defaultDataSize;
}

// Converts header and word tables in place, leaving string and default data bytes alone. It does
// not look at the byte order mark, so the caller must know the block is in foreign order; a native
// block would be reversed.
PResult EndianSwapPackedNamespace(void* block, uint32_t size) {
    if (size < sizeof(PPackedNamespaceHeader)) return PE_CORRUPT;
    PPackedNamespaceHeader* head = static_cast<PPackedNamespaceHeader*>(block);
    // The header goes first because the counts below are read from it. If the next check fails,
    // the block is returned with its header already swapped.
    SwapWords(head, sizeof(PPackedNamespaceHeader) / 4);
    // The word tables must lie inside the block before anything is swapped.
    const uint64_t words = uint64_t(head->m_typeCount) + uint64_t(9) * head->m_classCount +
                           uint64_t(6) * head->m_dataMemberCount;
    if (sizeof(PPackedNamespaceHeader) + words * 4 > size) return PE_CORRUPT;
    // The type, class and member tables are contiguous, so one pass covers them. The factors 9 and
    // 6 are words per record and must follow any change to PPackedClass or PPackedDataMember. The
    // narrowing is lossless because words * 4 has been held to a 32-bit size.
    SwapWords(head + 1, uint32_t(words));
    return PE_NOERR;
}

PResult CheckPackedNamespace(const void* block, uint32_t size) {
    if (!block || size < sizeof(PPackedNamespaceHeader)) return PE_CORRUPT;
    const PPackedNamespaceHeader* head = static_cast<const PPackedNamespaceHeader*>(block);
    // A block still in foreign byte order stops here, before its counts are used;
    // EndianSwapPackedNamespace has to run first.
    if (head->m_byteOrderCheck != PACKED_NAMESPACE_BYTE_ORDER) return PE_CORRUPT;
    const uint64_t total = PackedNamespaceSize(*head);
    // The computed total must equal the stored one exactly, but the buffer may be longer: a total
    // of 180 passes with size 200 and fails with size 179.
    if (total != head->m_totalSize || total > size) return PE_CORRUPT;
    return PE_NOERR;
}

// Fills the view with pointers into the block and copies nothing, so the block must outlive the
// view. On failure the view is left untouched.
PResult ViewPackedNamespace(const void* block, uint32_t size, PPackedNamespaceView* view) {
    const PResult result = CheckPackedNamespace(block, size);
    if (result != PE_NOERR) return result;
    const uint8_t* at = static_cast<const uint8_t*>(block);
    const PPackedNamespaceHeader* head = reinterpret_cast<const PPackedNamespaceHeader*>(at);
    view->m_head = head;
    at += sizeof(PPackedNamespaceHeader);
    view->m_types = reinterpret_cast<const uint32_t*>(at);
    // This 32-bit product cannot wrap, because the check above held the whole total to a 32-bit
    // size. The steps must keep the order in which EndianSwapPackedNamespace expects the tables.
    at += 4 * head->m_typeCount;
    view->m_classes = reinterpret_cast<const PPackedClass*>(at);
    at += sizeof(PPackedClass) * head->m_classCount;
    view->m_members = reinterpret_cast<const PPackedDataMember*>(at);
    at += sizeof(PPackedDataMember) * head->m_dataMemberCount;
    view->m_strings = reinterpret_cast<const char*>(at);
    at += head->m_stringTableSize;
    // Default data follows the strings without padding, so it may start at any alignment.
    view->m_defaultData = at;
    return PE_NOERR;
}

// Returns null unless a terminator lies between the offset and the table's end. With the 5 bytes
// "ab", 0, "cd", offset 1 gives "b", while 3 finds no terminator and 5 is out of range.
const char* PPackedNamespaceView::string(uint32_t offset) const {
    const uint32_t size = m_head->m_stringTableSize;
    if (offset >= size) return nullptr;
    if (!std::memchr(m_strings + offset, 0, size - offset)) return nullptr;
    return m_strings + offset;
}

}  // namespace Zodiv::PSerialization::PBinary
