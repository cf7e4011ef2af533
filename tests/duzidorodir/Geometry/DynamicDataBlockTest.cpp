// Dynamic data blocks: vertex data held on the CPU, owning its arrays unless
// they lie in loaded or caller-supplied storage.
#include <gtest/gtest.h>

#include "Engine/ZodivEngine.h"
#include "Geometry/Base/ZodivGeometryDynamicDataBlock.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"

namespace {

using namespace Zodiv;
using PGeometry::PDynamicDataBlock;
using PGeometry::PVertexStream;

TEST(PDynamicDataBlock, CopiesOwnTheirArraysAndBorrowedArraysAreNeverFreed) {
    PDynamicDataBlock empty;
    EXPECT_EQ(empty.m_stride, 0u);
    EXPECT_EQ(empty.m_streams.getCount(), 0u);
    EXPECT_EQ(empty.m_data.getData(), nullptr);

    // Both arrays are declared outside the inner scope, so they are still there to be checked once
    // the two blocks are gone.
    PVertexStream streams[2];
    streams[1].m_offset = 12;
    uint8_t bytes[32] = {1, 2, 3};
    {
        PDynamicDataBlock borrowed;
        borrowed.m_stride = 16;
        borrowed.m_elementCount = 2;
        // The flag is joined to the count, and it alone tells the block not to free an array that
        // lies on the stack.
        borrowed.m_streams.setArray(streams, 2 | PARRAY_NOT_OWNED);
        borrowed.m_data.setArray(bytes, 32 | PARRAY_NOT_OWNED);

        // Copying does not pass the flag on: the copy gets arrays of its own, even though its
        // source only borrows.
        PDynamicDataBlock copy = borrowed;
        EXPECT_EQ(copy.m_stride, 16u);
        EXPECT_EQ(copy.m_elementCount, 2u);
        ASSERT_EQ(copy.m_streams.getCount(), 2u);
        EXPECT_TRUE(copy.m_streams.isOwned() && copy.m_data.isOwned());
        EXPECT_NE(copy.m_data.getData(), bytes);
        // Writes to the copy must not reach the source, so bytes[0] stays 1 and the offset stays
        // 12, while the untouched third byte still reads 3.
        copy.m_data[0] = 9;
        copy.m_streams[1].m_offset = 4;
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(streams[1].m_offset, 12u);
        EXPECT_EQ(copy.m_data[2], 3);
    }  // the borrowed block frees neither array (the sanitizer would see it)
    EXPECT_EQ(bytes[2], 3);
}

TEST(PDynamicDataBlock, ReflectsItsMembersReadOnlyInOrder) {
    // Once the engine is initialized the members can be walked at once, with no call to register
    // them here.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    PClassDescriptor* descriptor = GetTypeDescriptor<PDynamicDataBlock>();
    EXPECT_STREQ(descriptor->m_name, "PDynamicDataBlock");
    PClassDataMember* member = descriptor->firstDataMember();
    for (const char* name : {"m_stride", "m_elementCount", "m_streams", "m_data"}) {
        ASSERT_NE(member, nullptr) << name;
        EXPECT_STREQ(member->getName(), name);
        EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u) << name;
        member = descriptor->nextDataMember(member);
    }
    // A fifth member would make this fail, so the four names are the complete list.
    EXPECT_EQ(member, nullptr);
    TerminateEngine();
}

}  // namespace
