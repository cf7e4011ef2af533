// Cluster files written by the tools writer read back through the layout
// types in both byte orders; the packed fix-up coding in every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationPackedFixups.h"
#include "ZodivClusterWriter.h"

namespace clusterformattest {

using namespace Zodiv;
using namespace Zodiv::PSerialization::PBinary;
// The file's list headers, not the reflection's internal visitors.
namespace PInternal = Zodiv::PSerialization::PBinary::PInternal;

// The main sample class: a plain word, a fixed array, a pointer, a double and a counted float
// array, so that one object exercises value swapping, pointer fix-ups and array fix-ups together.
// Its defaults (m_id 0, m_scale 1.0) are compared with the default image stored in the file, so a
// change here must be matched in the writer test.
struct PPart : PBase {
    ZODIV_CLASS(PPart);
    uint32_t m_id = 0;
    int16_t m_weights[2] = {0, 0};
    PPart* m_next = nullptr;
    double m_scale = 1.0;
    float* m_values = nullptr;
    uint32_t m_valueCount = 0;
};

// Holds two plain values and neither pointers nor arrays, so a list of it needs no fix-ups. The
// tests use it as a second list beside PPart, and where a small file is enough.
struct PCovered : PBase {
    ZODIV_CLASS(PCovered);
    int32_t m_a = 1;
    float m_b = 2.0f;
};

ZODIV_CONCRETE_CLASS(PCovered, PBase) {
    ZODIV_MEMBER(m_a);
    ZODIV_MEMBER(m_b);
}

// The array member m_values knows nothing of its own length; its descriptor asks this function
// instead. The argument is cast without a check, so it must be the address of a PPart.
static uint32_t CountOf(const void* base) { return static_cast<const PPart*>(base)->m_valueCount; }

// Six members are registered here, and the writer test expects exactly that many in the stored
// class. The names given here are also the ones that addPointer and addArray look up and that the
// fix-ups are traced back to.
ZODIV_CONCRETE_CLASS(PPart, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_weights);
    ZODIV_MEMBER(m_next);
    ZODIV_MEMBER(m_scale);
    ZODIV_DYNAMIC_ARRAY(m_values, float, 4, CountOf, nullptr, nullptr);
    ZODIV_MEMBER(m_valueCount);
}

// What a reader sees of one file.
struct Parsed {
    PClusterHeader m_header;
    // True when the file was written in the byte order opposite to this machine's. The header,
    // namespace and list headers held here are in native order by then; the instance data in the
    // file is not, so callers swap that themselves.
    bool m_swapped;
    std::vector<uint8_t> m_namespace;
    std::vector<PInternal::PInstanceListHeader> m_lists;
    PClusterSections m_sections;
};

// Reads a file as a loader would: header first, then the section offsets worked out from it, then
// the namespace and the list headers. It returns a value, so it can use EXPECT but not ASSERT; a
// failed check is reported and parsing goes on.
Parsed Parse(const std::vector<uint8_t>& file) {
    Parsed p;
    EXPECT_GE(file.size(), sizeof(PClusterHeader));
    std::memcpy(&p.m_header, file.data(), sizeof(PClusterHeader));
    // The marker alone tells the byte order. The header must be swapped before
    // ComputeClusterSections, because the offsets are sums of its size fields and would be
    // nonsense in the wrong order.
    p.m_swapped = p.m_header.m_zodivMarker == CLUSTER_MARKER_SWAPPED;
    if (p.m_swapped) SwapClusterHeader(p.m_header);
    EXPECT_EQ(p.m_header.m_zodivMarker, CLUSTER_MARKER);
    p.m_sections = ComputeClusterSections(p.m_header);
    EXPECT_EQ(p.m_sections.end(), file.size());
    const uint8_t* ns = file.data() + p.m_sections.m_offset[SECTION_PACKED_NAMESPACE];
    // The namespace is copied out so that the swap below changes the copy and leaves the file's
    // bytes as written.
    p.m_namespace.assign(ns, ns + p.m_header.m_packedNamespaceSize);
    if (p.m_swapped) {
        EXPECT_EQ(EndianSwapPackedNamespace(p.m_namespace.data(), uint32_t(p.m_namespace.size())), PE_NOERR);
    }
    // Copied rather than read in place: the sections follow each other without padding, so nothing
    // guarantees that the list headers are aligned within the file.
    p.m_lists.resize(p.m_header.m_instanceListCount);
    std::memcpy(p.m_lists.data(), file.data() + p.m_sections.m_offset[SECTION_INSTANCE_LIST_HEADERS],
                p.m_lists.size() * sizeof(PInternal::PInstanceListHeader));
    // List headers are swapped through their reflected class, so that class must have its images
    // built before endianSwap is called on it.
    PClassDescriptor* listHeader = GetTypeDescriptor<PInternal::PInstanceListHeader>();
    listHeader->ensureImagesBuilt();  // the serialization module registers it at start-up
    if (p.m_swapped)
        for (auto& h : p.m_lists) listHeader->endianSwap(&h, true);
    return p;
}

// Checks that the sections lie end to end without padding. From the 84-byte header, the 100
// namespace bytes lead to 184, two list headers of 36 bytes to 256 and the 64 data bytes to 320.
// The 3 bytes of user fix-up data give 323, then come steps of 12, 4 and 32 (two child records of
// 16) to 371, and 5, 6, 7, 8 and 9 more bytes end at 406.
TEST(ClusterFormat, DefaultHeaderAndSectionOffsets) {
    PClusterHeader h;
    EXPECT_EQ(h.m_zodivMarker, 0x5A4F4456u);
    EXPECT_EQ(h.m_size, 84u);
    EXPECT_EQ(h.m_platformID, 0u);
    h.m_packedNamespaceSize = 100;
    h.m_instanceListCount = 2;
    h.m_totalDataSize = 64;
    h.m_userFixupDataSize = 3;
    h.m_userFixupCount = 1;
    h.m_headerClassInstanceCount = 1;
    h.m_headerClassChildCount = 2;
    h.m_pointerArrayFixupSize = 5;
    h.m_pointerFixupSize = 6;
    h.m_arrayFixupSize = 7;
    h.m_indexBufferSize = 8;
    h.m_vertexBufferSize = 9;
    const PClusterSections s = ComputeClusterSections(h);
    const uint64_t expected[SECTION_COUNT] = {0, 84, 184, 256, 320, 323, 335, 339, 371, 376, 382, 389, 397, 406};
    for (uint32_t i = 0; i < SECTION_COUNT; ++i) EXPECT_EQ(s.m_offset[i], expected[i]) << "section " << i;
}

// Walks the base header's members in the order they were registered and expects each to carry the
// hidden flag and no other. The order is part of the layout, so moving a registration fails here.
TEST(ClusterFormat, HeaderClassesAreReflectedInRegistrationOrder) {
    PClassDescriptor* base = GetTypeDescriptor<PClusterHeaderBase>();
    base->ensureImagesBuilt();
    const char* names[] = {"m_zodivMarker", "m_size", "m_instanceListCount", "m_packedNamespaceSize"};
    PClassDataMember* m = base->firstDataMember();
    for (const char* name : names) {
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->m_name, name);
        EXPECT_EQ(m->m_flags, uint32_t(PCLASSMEMBER_HIDDEN));
        m = base->nextDataMember(m);
    }
    PClassDescriptor* header = GetTypeDescriptor<PClusterHeader>();
    EXPECT_EQ(header->m_size, 84u);
    EXPECT_EQ(header->m_parent, GetTypeDescriptor<PClusterHeaderD3D11>());
    // Swapping through the descriptor swaps every word.
    PClusterHeader h;
    // The four bytes all differ, so a swap that was skipped, or that exchanged 16-bit halves
    // alone, could not give the expected 0x04030201.
    h.m_maxTextureBufferSize = 0x01020304;
    header->ensureImagesBuilt();
    header->endianSwap(&h, true);
    EXPECT_EQ(h.m_zodivMarker, CLUSTER_MARKER_SWAPPED);
    EXPECT_EQ(h.m_maxTextureBufferSize, 0x04030201u);
}

// The parameter goes to the writer: false writes in this machine's byte order, true in the
// opposite one.
class ClusterWriterBothOrders : public ::testing::TestWithParam<bool> {};

// Writes one file and follows it section by section: header, namespace, list headers, objects,
// array data, fix-ups and index data. What is expected is the same for both byte orders; the
// swapped run differs just in the extra swaps before values are compared.
TEST_P(ClusterWriterBothOrders, ReadsBackThroughTheLayoutTypes) {
    const bool other = GetParam();
    PPart parts[3];
    for (uint32_t i = 0; i < 3; ++i) {
        parts[i].m_id = 0x100 + i;
        // Negative values show that the sign survives the swap. The subtraction is done in
        // unsigned arithmetic and wraps, and the cast brings it back to -2, -3 and -4.
        parts[i].m_weights[1] = int16_t(-2 - i);
        parts[i].m_scale = 0.5 * i;
        parts[i].m_next = &parts[(i + 1) % 3];  // must not reach the file
    }
    const float values[2] = {1.5f, -3.0f};
    zodivtools::PClusterWriter writer(other);
    writer.setPhysicsEngineID(CLUSTER_PHYSICS_BULLET);
    const uint8_t indices[6] = {1, 2, 3, 4, 5, 6};
    writer.setIndexData(indices, 6);
    ASSERT_EQ(writer.addInstanceList(GetTypeDescriptor<PPart>(), &parts[0], 3), 0u);
    PCovered covered;
    ASSERT_EQ(writer.addInstanceList(GetTypeDescriptor<PCovered>(), &covered, 1), 1u);
    // The arguments are list, object and member, then target list, target object and an optional
    // offset into the target. Object 2 is added before object 0 on purpose: the decoded fix-ups
    // are expected in the order of the calls, not sorted by object.
    ASSERT_EQ(writer.addPointer(0, 2, "m_next", 0, 0), PE_NOERR);
    ASSERT_EQ(writer.addPointer(0, 0, "m_next", 0, 1, 8), PE_NOERR);
    ASSERT_EQ(writer.addArray(0, 1, "m_values", values, sizeof(values), 2), PE_NOERR);
    // The list holds three objects, so the valid indices are 0 to 2.
    EXPECT_EQ(writer.addPointer(0, 3, "m_next", 0, 0), PE_INVALID);  // no object 3
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_INVALID);  // the bad call spoils the file

    // The refused call cannot be taken back, so the same content is built again in a fresh writer,
    // without that call.
    zodivtools::PClusterWriter good(other);
    good.setPhysicsEngineID(CLUSTER_PHYSICS_BULLET);
    good.setIndexData(indices, 6);
    good.addInstanceList(GetTypeDescriptor<PPart>(), &parts[0], 3);
    good.addInstanceList(GetTypeDescriptor<PCovered>(), &covered, 1);
    good.addPointer(0, 2, "m_next", 0, 0);
    good.addPointer(0, 0, "m_next", 0, 1, 8);
    good.addArray(0, 1, "m_values", values, sizeof(values), 2);
    ASSERT_EQ(good.write(file), PE_NOERR);

    Parsed p = Parse(file);
    EXPECT_EQ(p.m_swapped, other);
    // The writer fills in the platform; a default-made PClusterHeader has 0 there.
    EXPECT_EQ(p.m_header.m_platformID, CLUSTER_PLATFORM_D3D11_X64);
    EXPECT_EQ(p.m_header.m_physicsEngineID, CLUSTER_PHYSICS_BULLET);

    PPackedNamespaceView view;
    ASSERT_EQ(ViewPackedNamespace(p.m_namespace.data(), uint32_t(p.m_namespace.size()), &view), PE_NOERR);
    // Every class the file needs is described, PClusterHeader among them, parents first.
    std::vector<std::string> classes;
    for (uint32_t i = 0; i < view.m_head->m_classCount; ++i) {
        const PPackedClass& c = view.m_classes[i];
        ASSERT_NE(view.string(c.m_nameOffset), nullptr);
        classes.push_back(view.string(c.m_nameOffset));
        // Class ids count from 1: the class at index i has id i + 1. A parent id of at most i
        // therefore names a class that came earlier, or is 0. A reader can then build the classes
        // in one pass.
        EXPECT_LE(c.m_parentClassId, i);
    }
    EXPECT_NE(std::find(classes.begin(), classes.end(), "PClusterHeader"), classes.end());
    auto partIt = std::find(classes.begin(), classes.end(), "PPart");
    ASSERT_NE(partIt, classes.end());
    const PPackedClass& part = view.m_classes[partIt - classes.begin()];
    EXPECT_EQ(part.instanceSize(), sizeof(PPart));
    EXPECT_EQ(part.alignment(), alignof(PPart));
    EXPECT_EQ(part.m_dataMemberCount, 6u);
    // The offset of the default image is stored plus one, so that 0 can mean that the class has
    // none. That is why 1 is taken off again in the copy below.
    ASSERT_NE(part.m_defaultData, 0u);
    PPart defaults;
    // No swap is needed even for a file of the other byte order, since Parse already brought its
    // copy of the namespace, these defaults included, into native order.
    std::memcpy(static_cast<void*>(&defaults), view.m_defaultData + part.m_defaultData - 1, sizeof(PPart));
    EXPECT_EQ(defaults.m_id, 0u);
    EXPECT_EQ(defaults.m_scale, 1.0);

    ASSERT_EQ(p.m_lists.size(), 2u);
    // A list names its class by id, which is the index in the class table plus one.
    EXPECT_EQ(p.m_lists[0].m_classID, uint32_t(partIt - classes.begin()) + 1);
    EXPECT_EQ(p.m_lists[0].m_count, 3u);
    EXPECT_EQ(p.m_lists[0].m_objectsSize, 3 * sizeof(PPart));
    EXPECT_EQ(p.m_lists[0].m_arraysSize, sizeof(values));
    EXPECT_EQ(p.m_lists[0].m_pointerFixupCount, 2u);
    EXPECT_EQ(p.m_lists[0].m_arrayFixupCount, 1u);
    // The instance data is nothing but the lists' blocks, so their sizes must add up to the total.
    // A reader steps from one list to the next by m_size.
    EXPECT_EQ(p.m_lists[0].m_size + p.m_lists[1].m_size, p.m_header.m_totalDataSize);

    // Objects: members as written, pointers zero; swapped back from the other order.
    std::vector<uint8_t> data(file.begin() + long(p.m_sections.m_offset[SECTION_INSTANCE_DATA]),
                              file.begin() + long(p.m_sections.m_offset[SECTION_INSTANCE_DATA] + p.m_header.m_totalDataSize));
    // The first list starts at the beginning of the instance data, so object i lies at i *
    // sizeof(PPart). The objects came from a ring of pointers, yet m_next must read as null: where
    // it points is told by the fix-ups alone.
    for (uint32_t i = 0; i < 3; ++i) {
        PPart* stored = reinterpret_cast<PPart*>(data.data() + i * sizeof(PPart));
        if (other) GetTypeDescriptor<PPart>()->endianSwapMembers(stored, true);
        EXPECT_EQ(stored->m_id, 0x100 + i);
        EXPECT_EQ(stored->m_weights[1], int16_t(-2 - int(i)));
        EXPECT_EQ(stored->m_scale, 0.5 * i);
        EXPECT_EQ(stored->m_next, nullptr);
    }
    float storedValues[2];
    // A list's array data follows its objects, so the two floats lie right behind the third PPart.
    // The array fix-up's offset of 0, checked further down, counts from that place.
    std::memcpy(storedValues, data.data() + 3 * sizeof(PPart), sizeof(storedValues));
    if (other) GetTypeDescriptor<float>()->endianSwapArray(storedValues, 2, true);
    EXPECT_EQ(storedValues[0], 1.5f);
    EXPECT_EQ(storedValues[1], -3.0f);

    // Fix-ups decode to what was added; their bytes are never swapped.
    PFixupCursor pointers(file.data() + p.m_sections.m_offset[SECTION_POINTER_FIXUPS], p.m_header.m_pointerFixupSize);
    PPointerFixup decoded[2];
    // The decoder is told how many fix-ups to produce (2) and how many objects the list has (3),
    // as neither number is in the coded bytes.
    ASSERT_EQ(DecodePointerFixups(pointers, 2, 3, decoded), PE_NOERR);
    // Both pointer fix-ups belong to the first list, so decoding them must use up the section to
    // its last byte.
    EXPECT_EQ(pointers.m_position, p.m_header.m_pointerFixupSize);
    // The decoded member number is an index into the namespace's member table, from which the name
    // is fetched.
    EXPECT_STREQ(view.string(view.m_members[decoded[0].m_member].m_nameOffset), "m_next");
    EXPECT_EQ(decoded[0].m_objectIndex, 2u);
    EXPECT_EQ(decoded[0].m_targetObjectIndex, 0u);
    EXPECT_EQ(decoded[1].m_objectIndex, 0u);
    EXPECT_EQ(decoded[1].m_targetObjectIndex, 1u);
    EXPECT_EQ(decoded[1].m_targetOffset, 8u);
    // -1 says that the pointer leads to an object in the file and not to a user fix-up.
    EXPECT_EQ(decoded[1].m_userFixupIndex, -1);
    PFixupCursor arrays(file.data() + p.m_sections.m_offset[SECTION_ARRAY_FIXUPS], p.m_header.m_arrayFixupSize);
    PArrayFixup array;
    ASSERT_EQ(DecodeArrayFixups(arrays, 1, 3, &array), PE_NOERR);
    EXPECT_STREQ(view.string(view.m_members[array.m_member].m_nameOffset), "m_values");
    EXPECT_EQ(array.m_objectIndex, 1u);
    EXPECT_EQ(array.m_count, 2u);
    EXPECT_EQ(array.m_offset, 0u);
    // Index data is raw bytes to the writer and is stored unchanged in either byte order.
    EXPECT_EQ(std::memcmp(file.data() + p.m_sections.m_offset[SECTION_INDEX_DATA], indices, 6), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ClusterWriterBothOrders, ::testing::Values(false, true));

TEST(ClusterFormat, BothByteOrdersShareFixupAndTailBytes) {
    PCovered objects[2];
    zodivtools::PClusterWriter native(false), swapped(true);
    std::vector<uint8_t> a, b;
    for (auto* w : {&native, &swapped}) {
        w->addInstanceList(GetTypeDescriptor<PCovered>(), &objects[0], 2);
        const uint8_t vertices[3] = {7, 8, 9};
        w->setVertexData(vertices, 3);
    }
    ASSERT_EQ(native.write(a), PE_NOERR);
    ASSERT_EQ(swapped.write(b), PE_NOERR);
    ASSERT_EQ(a.size(), b.size());
    // The vertex data ends the file, so the last three bytes must be 7, 8, 9 in both files.
    EXPECT_TRUE(std::equal(a.end() - 3, a.end(), b.end() - 3));
    // The files have the same size but differ in the words that are swapped, the marker among
    // them.
    EXPECT_NE(a, b);
}

// Spoils one thing at a time in an otherwise sound namespace and restores the copy in between, so
// that each refusal has a single cause.
TEST(ClusterFormat, PackedNamespaceChecksRefuseBadBlocks) {
    std::vector<uint8_t> file;
    PCovered covered;
    zodivtools::PClusterWriter writer;
    writer.addInstanceList(GetTypeDescriptor<PCovered>(), &covered, 1);
    ASSERT_EQ(writer.write(file), PE_NOERR);
    Parsed p = Parse(file);
    std::vector<uint8_t> ns = p.m_namespace;
    EXPECT_EQ(CheckPackedNamespace(ns.data(), uint32_t(ns.size())), PE_NOERR);
    EXPECT_EQ(CheckPackedNamespace(ns.data(), uint32_t(ns.size() - 1)), PE_CORRUPT);  // truncated
    reinterpret_cast<PPackedNamespaceHeader*>(ns.data())->m_stringTableSize += 1;
    EXPECT_EQ(CheckPackedNamespace(ns.data(), uint32_t(ns.size())), PE_CORRUPT);  // sizes disagree
    ns = p.m_namespace;
    reinterpret_cast<PPackedNamespaceHeader*>(ns.data())->m_byteOrderCheck = 0x04030201;
    EXPECT_EQ(CheckPackedNamespace(ns.data(), uint32_t(ns.size())), PE_CORRUPT);
    // Counts that would run the swap past the block are refused.
    ns = p.m_namespace;
    reinterpret_cast<PPackedNamespaceHeader*>(ns.data())->m_classCount = 0x10000000;
    // Turns the words at the head around, as if the block came from the other byte order.
    // EndianSwapPackedNamespace turns them back, finds a count of 0x10000000 classes and must
    // refuse it before it walks that many records.
    SwapWords(ns.data(), 8);
    EXPECT_EQ(EndianSwapPackedNamespace(ns.data(), uint32_t(ns.size())), PE_CORRUPT);
}

// ---- Fix-up coding by hand: every mode ----

struct ModeCase {
    const char* m_name;
    std::vector<uint8_t> m_bytes;
    // How many fix-ups the group must yield; it is also the size of the output array.
    uint32_t m_count;
    // The number of objects in the list. It bounds the object indices, sets the length of the
    // bitmap and decides how an index is coded.
    uint32_t m_n;
    std::vector<uint32_t> m_objects;  // decoded object indices
    std::vector<uint32_t> m_counts;   // decoded element counts
};

// Some of the cases traced: "except" names object 1 of 3, which leaves 0 and 2. The bitmap for 9
// objects takes two bytes, where 0x05 sets objects 0 and 2 and 0x01 sets object 8. "stride" starts
// at 1 and takes 2 objects in steps of 2, giving 1 and 3. In "sub-groups" a list gives count 5 to
// objects 2 and 1, then a stride gives count 8 to object 2.
TEST(PackedFixups, ArrayFixupsInEveryMode) {
    // Group byte, member varint (member 3 -> 6), then the mode's coding; values: count, offset.
    const ModeCase cases[] = {
        {"all", {0x00, 6, 1, 0, 2, 8}, 2, 2, {0, 1}, {1, 2}},
        {"list", {0x02, 6, 2, 4, 1, 5, 0, 6, 16}, 2, 9, {4, 1}, {5, 6}},
        {"except", {0x03, 6, 1, 1, 3, 0, 4, 8}, 2, 3, {0, 2}, {3, 4}},
        {"bitmap", {0x04, 6, 0x05, 0x01, 1, 0, 2, 0, 3, 0}, 3, 9, {0, 2, 8}, {1, 2, 3}},
        {"entries", {0x05, 6, 2, 3, 7, 0, 1, 9, 0}, 2, 4, {3, 1}, {7, 9}},
        {"one object, no index", {0x05, 6, 1, 4, 0}, 1, 1, {0}, {4}},
        {"stride", {0x06, 6, 1, 2, 2, 1, 0, 2, 0}, 2, 5, {1, 3}, {1, 2}},
        {"sub-groups", {0x01, 6, 2, 5, 0, 2, 2, 1, 6, 8, 0, 2, 0, 1}, 3, 3, {2, 1, 2}, {5, 5, 8}},
        {"no count flag", {0x08 | 0x05, 6, 1, 0, 12}, 1, 2, {0}, {0}},
        {"index as varint when n >= 256", {0x02, 6, 1, 0x80, 0x02, 3, 0}, 1, 300, {256}, {3}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<PArrayFixup> out(c.m_count);
        PFixupCursor cursor(c.m_bytes.data(), uint32_t(c.m_bytes.size()));
        ASSERT_EQ(DecodeArrayFixups(cursor, c.m_count, c.m_n, out.data()), PE_NOERR);
        // Groups follow each other without a length, so a mode that reads a byte too few or too
        // many would spoil whatever comes next.
        EXPECT_EQ(cursor.m_position, c.m_bytes.size());
        for (uint32_t i = 0; i < c.m_count; ++i) {
            EXPECT_EQ(out[i].m_member, 3u);
            EXPECT_EQ(out[i].m_objectIndex, c.m_objects[i]) << i;
            EXPECT_EQ(out[i].m_count, c.m_counts[i]) << i;
        }
    }
}

// The bytes after the flags: 25 is odd, so the member is given by offset, 25 / 2 = 12; 4 is the
// target list for the whole group and 2 the number of entries. The first entry reads object 0, u
// 0, target 9, element 1; the second reads object 1, u 3, element 2 and has no target.
TEST(PackedFixups, PointerValuesFlagsAndMemberByOffset) {
    // Member by offset (v odd: offset 12), group target list 4, no target offset.
    const std::vector<uint8_t> bytes = {0x05 | 0x20 | 0x40, 25, 4, 2, 0, 0, 9, 1, 1, 3, 2};
    PPointerFixup out[2];
    PFixupCursor cursor(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(DecodePointerFixups(cursor, 2, 3, out), PE_NOERR);
    EXPECT_EQ(out[0].m_member, 12u | FIXUP_MEMBER_BY_OFFSET);
    EXPECT_EQ(out[0].m_targetListIndex, 4u);
    EXPECT_EQ(out[0].m_targetObjectIndex, 9u);
    EXPECT_EQ(out[0].m_elementIndex, 1u);
    EXPECT_EQ(out[0].m_userFixupIndex, -1);
    EXPECT_EQ(out[1].m_objectIndex, 1u);
    // u is the user fix-up's index plus one, with 0 kept for a pointer to an object.
    EXPECT_EQ(out[1].m_userFixupIndex, 2);  // u = 3: user fix-up 2, then only the element index
    EXPECT_EQ(out[1].m_targetListIndex, 4u);
    EXPECT_EQ(out[1].m_elementIndex, 2u);
    EXPECT_EQ(cursor.m_position, bytes.size());
}

// Sub-groups share one template: a user fix-up of one sub-group must not
// stay with the next, whose u of 0 names a target object.
TEST(PackedFixups, SubGroupsEachSayWhetherTheyUseAUserFixup) {
    // Mode 1, member 3; sub-group "list": u = 2 (user fix-up 1), element 0,
    // object 0; sub-group "list": u = 0, target 5 in list 1, offset 0,
    // element 0, object 1.
    const std::vector<uint8_t> bytes = {0x01, 6, 2, 2, 0, 1, 0, 2, 0, 5, 1, 0, 0, 1, 1};
    PPointerFixup out[2];
    PFixupCursor cursor(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(DecodePointerFixups(cursor, 2, 2, out), PE_NOERR);
    EXPECT_EQ(cursor.m_position, bytes.size());
    EXPECT_EQ(out[0].m_objectIndex, 0u);
    EXPECT_EQ(out[0].m_userFixupIndex, 1);
    EXPECT_EQ(out[1].m_objectIndex, 1u);
    EXPECT_EQ(out[1].m_userFixupIndex, -1);
    EXPECT_EQ(out[1].m_targetObjectIndex, 5u);
    EXPECT_EQ(out[1].m_targetListIndex, 1u);
}

// Each case must end in PE_CORRUPT with the cursor still inside its bytes. In "more entries than
// the count", mode 0 covers all 3 objects while the output has room for 2, so the decoder has to
// compare the two before it writes.
TEST(PackedFixups, BadInputIsRefusedWithoutOverrun) {
    struct Bad {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
        uint32_t m_count, m_n;
    } cases[] = {
        {"mode 7", {0x07, 2}, 1, 1},
        {"bad sub-kind", {0x01, 2, 5, 0, 0}, 1, 1},
        {"truncated", {0x00, 2, 1}, 2, 2},
        {"more entries than the count", {0x00, 2, 1, 0, 1, 0, 1, 0}, 2, 3},
        {"sub-groups overshoot n", {0x01, 2, 2, 1, 0, 2, 0, 1}, 3, 1},
        {"endless varint", {0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 1},
        {"empty", {}, 1, 1},
    };
    // Captures what the decoder may print about the bad input, so that it does not clutter the
    // test output; the text itself is not checked.
    testing::internal::CaptureStderr();
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<PArrayFixup> out(c.m_count);
        PFixupCursor cursor(c.m_bytes.data(), uint32_t(c.m_bytes.size()));
        EXPECT_EQ(DecodeArrayFixups(cursor, c.m_count, c.m_n, out.data()), PE_CORRUPT);
        EXPECT_LE(cursor.m_position, c.m_bytes.size());
    }
    testing::internal::GetCapturedStderr();
}

// A varint holds 7 bits a byte, lowest first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02. The values sit at the edges where the length grows, such as 127 and 128 (one
// and two bytes) or 16383 and 16384 (two and three).
TEST(PackedFixups, VarintRoundTrip) {
    const uint32_t values[] = {0u, 1u, 127u, 128u, 300u, 16383u, 16384u, 0x0FFFFFFFu, 0xFFFFFFFFu};
    std::vector<uint8_t> all;
    for (uint32_t v : values) {
        // Five bytes are enough for any 32-bit value, since 5 * 7 = 35.
        uint8_t bytes[5];
        const uint32_t n = EncodeVarint(v, bytes);
        all.insert(all.end(), bytes, bytes + n);
        PFixupCursor cursor(bytes, n);  // alone: the last bytes of a section
        EXPECT_EQ(cursor.readVarint(), v);
        EXPECT_FALSE(cursor.m_failed);
        EXPECT_EQ(cursor.m_position, n);
    }
    // One after another, most with room behind them.
    PFixupCursor cursor(all.data(), uint32_t(all.size()));
    for (uint32_t v : values) EXPECT_EQ(cursor.readVarint(), v);
    EXPECT_FALSE(cursor.m_failed);
    EXPECT_EQ(cursor.m_position, all.size());
    // Six bytes are one too many, with room behind them or without.
    const uint8_t tooLong[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00, 0x00};
    // Size 6 ends the input exactly at the overlong varint, size 8 leaves two bytes behind it.
    // Both must fail, return 0 and keep the position within the input.
    for (const uint32_t size : {6u, 8u}) {
        PFixupCursor longer(tooLong, size);
        EXPECT_EQ(longer.readVarint(), 0u);
        EXPECT_TRUE(longer.m_failed);
        EXPECT_LE(longer.m_position, size);
    }
}

}  // namespace clusterformattest
