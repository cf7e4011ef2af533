// Taking a cluster file apart and putting it together again: the layout and
// the fix-up decoding are the loader's own (ZodivSerializationClusterFormat.h,
// ZodivSerializationPackedFixups.h).
#include "ZodivClusterImage.h"

#include <cstring>

#include "Serialization/ZodivSerializationPackedFixups.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PSerialization::PBinary;

namespace {

// Copies the object as it lies in memory, padding and host byte order included, so T must be a
// plain struct without pointers or containers of its own.
template <class T>
void AppendRaw(std::vector<uint8_t>& out, const T& value) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), b, b + sizeof(T));
}

// The elements go out back to back with no count before them; the reader takes the count from a
// header. An empty vector adds nothing.
template <class T>
void AppendAll(std::vector<uint8_t>& out, const std::vector<T>& values) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(values.data());
    out.insert(out.end(), b, b + values.size() * sizeof(T));
}

// EncodeVarint returns how many bytes it wrote, and only those are appended, so the length of an
// entry varies with its values.
void AppendVarint(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    out.insert(out.end(), bytes, bytes + EncodeVarint(v, bytes));
}

// A decoded member (index, or offset with bit 31) as the coding stores it.
uint32_t MemberCode(uint32_t member) {
    // Moves the flag from bit 31 to bit 0, which keeps small members small as varints. Index 3
    // becomes 6; offset 12 with the flag set becomes 25.
    return (member & FIXUP_MEMBER_BY_OFFSET) ? ((member & ~FIXUP_MEMBER_BY_OFFSET) << 1) | 1u : member << 1;
}

// The count is in elements, not bytes, and the caller must have checked that they lie within the
// file. Going through memcpy means the source needs no alignment for T.
template <class T>
void Copy(const uint8_t* from, size_t count, std::vector<T>& to) {
    to.resize(count);
    if (count) std::memcpy(to.data(), from, count * sizeof(T));
}

}  // namespace

// Writes the member once for the whole group, so all entries from first on must share it, and
// there must be at least one. n is the object count of the list: with a single object the index
// can only be 0 and is left out. For n = 1, member index 3 and one entry of count 4 at offset 16,
// the mode byte is followed by 6, 1, 4, 16.
void AppendArrayFixupGroup(std::vector<uint8_t>& out, uint32_t n, const PArrayFixup* first, uint32_t count) {
    out.push_back(FIXUP_MODE_ENTRIES);
    AppendVarint(out, MemberCode(first->m_member));
    AppendVarint(out, count);
    for (uint32_t k = 0; k < count; ++k) {
        if (n != 1) AppendVarint(out, first[k].m_objectIndex);
        AppendVarint(out, first[k].m_count);
        AppendVarint(out, first[k].m_offset);
    }
}

// Always a group of one entry. As with arrays, n must be the same object count the reader passes
// to the decoder, or the two disagree on whether an object index is present.
void AppendPointerFixupGroup(std::vector<uint8_t>& out, uint32_t n, const PPointerFixup& fixup) {
    out.push_back(FIXUP_MODE_ENTRIES);
    AppendVarint(out, MemberCode(fixup.m_member));
    AppendVarint(out, 1);
    if (n != 1) AppendVarint(out, fixup.m_objectIndex);
    // The index is stored plus one because 0 marks an ordinary target: user fix-up 0 is written as
    // 1, and a negative index takes the path below.
    if (fixup.m_userFixupIndex >= 0) {
        // The target is the user fix-up's value: only the element follows.
        AppendVarint(out, uint32_t(fixup.m_userFixupIndex) + 1);
        AppendVarint(out, fixup.m_elementIndex);
        return;
    }
    AppendVarint(out, 0);
    AppendVarint(out, fixup.m_targetObjectIndex);
    AppendVarint(out, fixup.m_targetListIndex);
    AppendVarint(out, fixup.m_targetOffset);
    AppendVarint(out, fixup.m_elementIndex);
}

// Fills the image as it goes, so after PE_CORRUPT it may hold parts of the file and must not be
// used. Fields are taken as they lie, without byte swapping. maxFixups limits the fix-ups of all
// lists together.
PResult ReadClusterImage(const void* bytes, size_t size, PClusterImage* image, uint32_t maxFixups) {
    const uint8_t* file = static_cast<const uint8_t*>(bytes);
    if (!file || !image || size < sizeof(PClusterHeader) || size > 0xFFFFFFFFu) return PE_CORRUPT;
    PClusterImage& out = *image;
    std::memcpy(&out.m_header, file, sizeof(PClusterHeader));
    const PClusterHeader& h = out.m_header;
    if (h.m_zodivMarker != CLUSTER_MARKER || h.m_size != CLUSTER_HEADER_SIZE) return PE_CORRUPT;
    const PClusterSections s = ComputeClusterSections(h);
    // Has to come before any section pointer is formed from the offsets, since those follow from
    // sizes the file itself gives.
    if (s.end() > size) return PE_CORRUPT;
    const uint8_t* at[SECTION_COUNT];
    for (uint32_t k = 0; k < SECTION_COUNT; ++k) at[k] = file + s.m_offset[k];

    PPackedNamespaceView view;
    if (ViewPackedNamespace(at[SECTION_PACKED_NAMESPACE], h.m_packedNamespaceSize, &view) != PE_NOERR ||
        view.m_head->m_totalSize != h.m_packedNamespaceSize)
        return PE_CORRUPT;
    const PPackedNamespaceHeader& head = *view.m_head;
    Copy(reinterpret_cast<const uint8_t*>(view.m_types), head.m_typeCount, out.m_types);
    Copy(reinterpret_cast<const uint8_t*>(view.m_classes), head.m_classCount, out.m_classes);
    Copy(reinterpret_cast<const uint8_t*>(view.m_members), head.m_dataMemberCount, out.m_members);
    Copy(reinterpret_cast<const uint8_t*>(view.m_strings), head.m_stringTableSize, out.m_strings);
    Copy(view.m_defaultData, head.m_defaultDataSize, out.m_defaultData);
    // Kept only so that WriteClusterImage can put the same value back.
    out.m_namespaceUnused = head.m_unused;

    // The lists' blocks follow each other; their sizes must add up to the section.
    out.m_lists.assign(h.m_instanceListCount, {});
    // 64-bit sums, so that adding 32-bit sizes and counts from many lists can't wrap around and
    // slip under the limits.
    uint64_t data = 0, fixups = 0;
    for (uint32_t i = 0; i < h.m_instanceListCount; ++i) {
        PClusterImage::List& list = out.m_lists[i];
        std::memcpy(&list.m_header, at[SECTION_INSTANCE_LIST_HEADERS] + size_t(i) * sizeof(list.m_header),
                    sizeof(list.m_header));
        const PClusterImage::PListHeader& lh = list.m_header;
        // Checked before the block is copied, so the range stays inside the instance data.
        if (data + lh.m_size > h.m_totalDataSize) return PE_CORRUPT;
        list.m_block.assign(at[SECTION_INSTANCE_DATA] + data, at[SECTION_INSTANCE_DATA] + data + lh.m_size);
        data += lh.m_size;
        fixups += uint64_t(lh.m_pointerArrayFixupCount) + lh.m_pointerFixupCount + lh.m_arrayFixupCount;
        // These counts size the vectors further down, so the limit is applied before anything is
        // allocated for them.
        if (fixups > maxFixups) return PE_CORRUPT;
    }
    // Lists of 64 and 32 bytes need a total of exactly 96; with a total of 100 every list fits,
    // but the file is refused here.
    if (data != h.m_totalDataSize) return PE_CORRUPT;

    Copy(at[SECTION_USER_FIXUP_DATA], h.m_userFixupDataSize, out.m_userFixupData);
    Copy(at[SECTION_USER_FIXUPS], h.m_userFixupCount, out.m_userFixups);
    Copy(at[SECTION_HEADER_CLASS_COUNTS], h.m_headerClassInstanceCount, out.m_headerClassChildCounts);
    Copy(at[SECTION_HEADER_CLASS_CHILDREN], h.m_headerClassChildCount, out.m_headerClassChildren);

    // Each section holds the lists' fix-ups one list after the other.
    PFixupCursor pointerArrays(at[SECTION_POINTER_ARRAY_FIXUPS], h.m_pointerArrayFixupSize);
    PFixupCursor pointers(at[SECTION_POINTER_FIXUPS], h.m_pointerFixupSize);
    PFixupCursor arrays(at[SECTION_ARRAY_FIXUPS], h.m_arrayFixupSize);
    // The cursors are made once, outside the loop, and carry on where the previous list stopped,
    // so the lists must be decoded in file order.
    for (PClusterImage::List& list : out.m_lists) {
        const PClusterImage::PListHeader& lh = list.m_header;
        // The decoders write through data(), so the vectors need their full size first.
        list.m_pointerArrays.resize(lh.m_pointerArrayFixupCount);
        list.m_pointers.resize(lh.m_pointerFixupCount);
        list.m_arrays.resize(lh.m_arrayFixupCount);
        if (DecodeArrayFixups(pointerArrays, lh.m_pointerArrayFixupCount, lh.m_count, list.m_pointerArrays.data()) !=
                PE_NOERR ||
            DecodePointerFixups(pointers, lh.m_pointerFixupCount, lh.m_count, list.m_pointers.data()) != PE_NOERR ||
            DecodeArrayFixups(arrays, lh.m_arrayFixupCount, lh.m_count, list.m_arrays.data()) != PE_NOERR)
            return PE_CORRUPT;
    }

    Copy(at[SECTION_INDEX_DATA], h.m_indexBufferSize, out.m_indexData);
    Copy(at[SECTION_VERTEX_DATA], h.m_vertexBufferSize, out.m_vertexData);
    // The texture data is taken from its offset to the end of the file, whatever its length.
    const uint64_t texture = s.m_offset[SECTION_TEXTURE_DATA];
    out.m_textureData.assign(file + texture, file + size);
    return PE_NOERR;
}

// Counts and sizes are worked out again from the vectors, so a caller can edit those without
// touching the totals. Header fields not set here, and the m_count of each list, are written as
// the image holds them.
void WriteClusterImage(const PClusterImage& image, std::vector<uint8_t>& file) {
    // The namespace, its totals from its parts.
    PPackedNamespaceHeader head = {};
    head.m_byteOrderCheck = PACKED_NAMESPACE_BYTE_ORDER;
    head.m_typeCount = uint32_t(image.m_types.size());
    head.m_classCount = uint32_t(image.m_classes.size());
    head.m_dataMemberCount = uint32_t(image.m_members.size());
    head.m_stringTableSize = uint32_t(image.m_strings.size());
    head.m_unused = image.m_namespaceUnused;
    head.m_defaultDataSize = uint32_t(image.m_defaultData.size());
    // Computed last, because PackedNamespaceSize reads the counts set above.
    head.m_totalSize = uint32_t(PackedNamespaceSize(head));

    std::vector<PClusterImage::PListHeader> headers;
    std::vector<uint8_t> data, pointerArrays, pointers, arrays;
    PClusterHeader header = image.m_header;
    header.m_size = CLUSTER_HEADER_SIZE;
    // Cleared because the loop adds up the share of each list.
    header.m_pointerArrayFixupCount = header.m_pointerFixupCount = header.m_arrayFixupCount = 0;
    header.m_pointersInArraysCount = 0;
    for (const PClusterImage::List& list : image.m_lists) {
        PClusterImage::PListHeader h = list.m_header;
        const uint32_t n = h.m_count;
        h.m_size = uint32_t(list.m_block.size());
        h.m_pointerArrayFixupCount = uint32_t(list.m_pointerArrays.size());
        h.m_pointerFixupCount = uint32_t(list.m_pointers.size());
        h.m_arrayFixupCount = uint32_t(list.m_arrays.size());
        h.m_pointersInArraysCount = 0;
        for (const PArrayFixup& f : list.m_pointerArrays) {
            AppendArrayFixupGroup(pointerArrays, n, &f, 1);
            // Two fix-ups of 2 and 3 pointers give 5 for the list.
            h.m_pointersInArraysCount += f.m_count;
        }
        for (const PPointerFixup& f : list.m_pointers) AppendPointerFixupGroup(pointers, n, f);
        // Neighbours with the same member share one group. Entries aren't sorted, so their order
        // is kept: members A, A, B, A give three groups.
        for (size_t a = 0; a < list.m_arrays.size();) {
            size_t end = a + 1;
            while (end < list.m_arrays.size() && list.m_arrays[end].m_member == list.m_arrays[a].m_member) ++end;
            AppendArrayFixupGroup(arrays, n, &list.m_arrays[a], uint32_t(end - a));
            a = end;
        }
        header.m_pointerArrayFixupCount += h.m_pointerArrayFixupCount;
        header.m_pointerFixupCount += h.m_pointerFixupCount;
        header.m_arrayFixupCount += h.m_arrayFixupCount;
        header.m_pointersInArraysCount += h.m_pointersInArraysCount;
        data.insert(data.end(), list.m_block.begin(), list.m_block.end());
        headers.push_back(h);
    }
    // The sizes of the data and fix-up sections are known only once the loop has encoded every
    // list.
    header.m_packedNamespaceSize = head.m_totalSize;
    header.m_instanceListCount = uint32_t(image.m_lists.size());
    header.m_totalDataSize = uint32_t(data.size());
    header.m_userFixupDataSize = uint32_t(image.m_userFixupData.size());
    header.m_userFixupCount = uint32_t(image.m_userFixups.size());
    header.m_headerClassInstanceCount = uint32_t(image.m_headerClassChildCounts.size());
    header.m_headerClassChildCount = uint32_t(image.m_headerClassChildren.size());
    header.m_pointerArrayFixupSize = uint32_t(pointerArrays.size());
    header.m_pointerFixupSize = uint32_t(pointers.size());
    header.m_arrayFixupSize = uint32_t(arrays.size());
    header.m_indexBufferSize = uint32_t(image.m_indexData.size());
    header.m_vertexBufferSize = uint32_t(image.m_vertexData.size());

    // Sections are found by offsets computed from the header, so this order must match
    // ComputeClusterSections, and nothing may be put between them.
    file.clear();
    AppendRaw(file, header);
    AppendRaw(file, head);
    AppendAll(file, image.m_types);
    AppendAll(file, image.m_classes);
    AppendAll(file, image.m_members);
    AppendAll(file, image.m_strings);
    AppendAll(file, image.m_defaultData);
    AppendAll(file, headers);
    file.insert(file.end(), data.begin(), data.end());
    AppendAll(file, image.m_userFixupData);
    AppendAll(file, image.m_userFixups);
    AppendAll(file, image.m_headerClassChildCounts);
    AppendAll(file, image.m_headerClassChildren);
    file.insert(file.end(), pointerArrays.begin(), pointerArrays.end());
    file.insert(file.end(), pointers.begin(), pointers.end());
    file.insert(file.end(), arrays.begin(), arrays.end());
    AppendAll(file, image.m_indexData);
    AppendAll(file, image.m_vertexData);
    // Must stay last, since the reader takes everything from here to the end of the file as
    // texture data.
    AppendAll(file, image.m_textureData);
}

}  // namespace zodivtools
