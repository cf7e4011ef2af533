// Vertex streams and the neutral halves of data blocks: defaults, resizing a
// stream array (kept, added, freed, copied out of borrowed storage) and the
// members files and scripts see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Geometry/Base/ZodivGeometryDataBlockBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "ZodivDataType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;

// Zero is a real type code, so an unset stream uses 52 instead, and 255, the largest byte, for its
// set.
void ExpectDefault(const PVertexStream& stream) {
    EXPECT_EQ(stream.m_offset, 0u);
    EXPECT_EQ(stream.m_renderDataType, nullptr);
    EXPECT_EQ(stream.m_type, 52);
    EXPECT_EQ(stream.m_streamSet, 255);
}

TEST(VertexStream, ANewStreamHasNoTypeAndNoSet) {
    PVertexStream stream;
    ExpectDefault(stream);
    EXPECT_EQ(PRendering::GetDataTypeSize(stream.m_type), 0u);
}

// One block goes from 1 stream to 3 and then to 0. The first stream gets values that differ from
// the defaults, so a resize that rebuilt it would be noticed.
TEST(VertexStream, ResizingKeepsTheFirstStreamsAndFreesOnZero) {
    PDataBlockBase block;
    ASSERT_EQ(block.m_streams.resizeWithPreserve(1), PE_NOERR);
    block.m_streams[0].m_offset = 12;
    block.m_streams[0].m_renderDataType = &g_renderDataTypeNormal;
    block.m_streams[0].m_type = 2;
    block.m_streams[0].m_streamSet = 1;
    ASSERT_EQ(block.m_streams.resizeWithPreserve(3), PE_NOERR);
    ASSERT_EQ(block.m_streams.getCount(), 3u);
    EXPECT_EQ(block.m_streams[0].m_offset, 12u);
    EXPECT_EQ(block.m_streams[0].m_renderDataType, &g_renderDataTypeNormal);
    EXPECT_EQ(block.m_streams[0].m_type, 2);
    EXPECT_EQ(block.m_streams[0].m_streamSet, 1);
    // Added elements must be constructed and not just zeroed, since a zeroed stream would have
    // type 0 instead of 52.
    ExpectDefault(block.m_streams[1]);
    ExpectDefault(block.m_streams[2]);
    // Zero is more than an empty count: the storage goes as well and the pointer becomes null.
    ASSERT_EQ(block.m_streams.resizeWithPreserve(0), PE_NOERR);
    EXPECT_EQ(block.m_streams.m_els, nullptr);
    EXPECT_EQ(block.m_streams.m_count, 0u);
}

TEST(VertexStream, BorrowedStreamsAreCopiedOnResizeAndNeverFreed) {
    // Declared before the block, so the block is destroyed first, while the streams it may still
    // point at are alive.
    PVertexStream borrowed[2];
    borrowed[0].m_type = 3;
    borrowed[1].m_offset = 16;
    borrowed[1].m_renderDataType = &g_renderDataTypeST;
    PDataBlockBase block;
    // A negative count is refused before anything is stored, so the block stays empty.
    EXPECT_EQ(block.setStreams(borrowed, -1), PE_INVALID);
    EXPECT_EQ(block.m_streams.m_els, nullptr);
    ASSERT_EQ(block.setStreams(borrowed, 2), PE_NOERR);
    // The mark for borrowed storage shares a word with the count. Code that wants the number has
    // to ask getCount(), as m_count would be wrong here.
    EXPECT_EQ(block.m_streams.m_count, 2u | PARRAY_NOT_OWNED);
    EXPECT_EQ(block.m_streams.m_els, borrowed);
    // The count stays 2, yet the streams move: borrowed storage is copied on a resize even if the
    // size already fits. The mark is gone afterwards, and the block owns the copy.
    ASSERT_EQ(block.m_streams.resizeWithPreserve(2), PE_NOERR);
    EXPECT_NE(block.m_streams.m_els, borrowed);
    EXPECT_EQ(block.m_streams.m_count, 2u);
    EXPECT_EQ(block.m_streams[0].m_type, 3);
    EXPECT_EQ(block.m_streams[1].m_offset, 16u);
    EXPECT_EQ(block.m_streams[1].m_renderDataType, &g_renderDataTypeST);
    // Owned streams go when borrowed ones replace them (the sanitizer checks the free).
    ASSERT_EQ(block.setStreams(borrowed, 1), PE_NOERR);
    EXPECT_EQ(block.m_streams.m_els, borrowed);
}

TEST(VertexStream, DataBlockBasesStartEmpty) {
    PDataBlockBase block;
    EXPECT_EQ(block.m_stride, 0u);
    EXPECT_EQ(block.m_elementCount, 0u);
    EXPECT_EQ(block.m_currentBuffer, 0u);
    EXPECT_EQ(block.m_accessState, 0);
    // The one field here that doesn't start at zero, and the index block shares this value.
    EXPECT_EQ(block.m_memoryType, 3);
    PIndexDataBlockBase indices;
    EXPECT_EQ(indices.m_type, 52);
    EXPECT_EQ(indices.m_memoryType, 3);
    EXPECT_EQ(indices.m_elementCount, 0u);
    EXPECT_EQ(indices.m_minimumIndex, 0u);
    EXPECT_EQ(indices.m_maximumIndex, 0u);
}

// One expected member: its name, the name of its type and its flags.
struct MemberRow {
    const char* name;
    const char* type;
    uint32_t flags;
};

void ExpectMembers(PClassDescriptor* c, const std::vector<MemberRow>& rows) {
    // Members are registered when first needed, so the helper does it if nobody has, and never
    // twice.
    if (!c->membersRegistered()) c->registerMembers();
    PClassDataMember* member = c->firstDataMember();
    for (const MemberRow& row : rows) {
        ASSERT_NE(member, nullptr) << row.name;
        EXPECT_STREQ(member->getName(), row.name);
        EXPECT_STREQ(member->m_type->m_name, row.type) << row.name;
        // The mask drops the lowest bit, so a difference in that bit is not reported.
        EXPECT_EQ(member->m_flags & 0xFE, row.flags) << row.name;
        member = c->nextDataMember(member);
    }
    // After the last row the list must end, so a member added to the class description fails here
    // until it gets a row.
    EXPECT_EQ(member, nullptr) << c->m_name;
}

// The order of the rows is part of the test. The pointer member m_renderDataType has 0x12 where
// the plain values have 0x10.
TEST(VertexStream, MembersAreReadOnlyAndInTheirOrder) {
    RegisterBasicTypes();
    ExpectMembers(GetTypeDescriptor<PVertexStream>(), {{"m_type", "PUInt8", 0x10},
                                                       {"m_offset", "PUInt32", 0x10},
                                                       {"m_renderDataType", "PRenderDataType", 0x12},
                                                       {"m_streamSet", "PUInt8", 0x10}});
    // m_currentBuffer and m_accessState are fields of the block as well but are deliberately
    // absent here, since they are not registered as members.
    ExpectMembers(GetTypeDescriptor<PDataBlockBase>(), {{"m_memoryType", "PUInt8", 0x10},
                                                        {"m_stride", "PUInt32", 0x10},
                                                        {"m_elementCount", "PUInt32", 0x10},
                                                        {"m_streams", "PArray<PVertexStream>", 0x10}});
    ExpectMembers(GetTypeDescriptor<PIndexDataBlockBase>(), {{"m_memoryType", "PUInt8", 0x10},
                                                             {"m_elementCount", "PUInt32", 0x10},
                                                             {"m_type", "PUInt8", 0x10},
                                                             {"m_minimumIndex", "PUInt32", 0x10},
                                                             {"m_maximumIndex", "PUInt32", 0x10}});
    EXPECT_STREQ(GetTypeDescriptor<PVertexStream>()->m_name, "PVertexStream");
    EXPECT_STREQ(GetTypeDescriptor<PDataBlockBase>()->m_name, "PDataBlockBase");
    EXPECT_STREQ(GetTypeDescriptor<PIndexDataBlockBase>()->m_name, "PIndexDataBlockBase");
}

}  // namespace
