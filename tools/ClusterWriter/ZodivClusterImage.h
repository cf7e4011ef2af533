#pragma once
// A cluster file taken apart into its sections, with the packed namespace's
// records and the fix-ups decoded, so that a tool can change one link, one
// record or one count and write the file again. Sizes, counts and the
// namespace's totals follow from the parts when the image is written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Serialization/ZodivSerializationClusterFormat.h"
#include "ZodivResult.h"

namespace zodivtools {

struct PClusterImage {
    using PClusterHeader = Zodiv::PSerialization::PBinary::PClusterHeader;
    using PPackedClass = Zodiv::PSerialization::PBinary::PPackedClass;
    using PPackedDataMember = Zodiv::PSerialization::PBinary::PPackedDataMember;
    using PUserFixup = Zodiv::PSerialization::PBinary::PUserFixup;
    using PHeaderClassChild = Zodiv::PSerialization::PBinary::PHeaderClassChild;
    using PArrayFixup = Zodiv::PSerialization::PBinary::PArrayFixup;
    using PPointerFixup = Zodiv::PSerialization::PBinary::PPointerFixup;
    using PListHeader = Zodiv::PSerialization::PBinary::PInternal::PInstanceListHeader;

    struct List {
        PListHeader m_header;         // m_size and the fix-up counts follow from the parts
        std::vector<uint8_t> m_block;  // the list's bytes of the instance data, padding included
        std::vector<PArrayFixup> m_pointerArrays;
        std::vector<PPointerFixup> m_pointers;
        std::vector<PArrayFixup> m_arrays;
    };

    PClusterHeader m_header;  // marker, platform, physics and largest texture are kept
    std::vector<uint32_t> m_types;  // string offsets of the basic types' names
    std::vector<PPackedClass> m_classes;
    std::vector<PPackedDataMember> m_members;
    std::vector<char> m_strings;
    std::vector<uint8_t> m_defaultData;
    uint32_t m_namespaceUnused = 0;
    std::vector<List> m_lists;
    std::vector<uint8_t> m_userFixupData;
    std::vector<PUserFixup> m_userFixups;
    std::vector<uint32_t> m_headerClassChildCounts;
    std::vector<PHeaderClassChild> m_headerClassChildren;
    std::vector<uint8_t> m_indexData;
    std::vector<uint8_t> m_vertexData;
    std::vector<uint8_t> m_textureData;  // everything after the vertex data
};

// Takes apart a file of this machine's byte order. 6 when a section does not
// lie where the header says, the namespace does not check or a fix-up does
// not decode; more than maxFixups fix-ups in all count as corrupt too.
Zodiv::PResult ReadClusterImage(const void* bytes, size_t size, PClusterImage* image, uint32_t maxFixups = 1u << 20);
// The file of the image, in the writer's coding: one group per fix-up, array
// fix-ups of one member that follow each other sharing one.
void WriteClusterImage(const PClusterImage& image, std::vector<uint8_t>& file);

// The group coding of the fix-up sections, shared with PClusterWriter: one
// mode-5 group, for a list of n objects, holding the fix-up(s) given.
void AppendArrayFixupGroup(std::vector<uint8_t>& out, uint32_t n, const Zodiv::PSerialization::PBinary::PArrayFixup* first,
                           uint32_t count);
void AppendPointerFixupGroup(std::vector<uint8_t>& out, uint32_t n,
                             const Zodiv::PSerialization::PBinary::PPointerFixup& fixup);

}  // namespace zodivtools
