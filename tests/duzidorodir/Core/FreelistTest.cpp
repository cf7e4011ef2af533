/*
 * Exercises a pool that hands out fixed-size records from blocks it allocates itself or from
 * memory the caller supplies. The tests drive it by allocating, freeing, adding memory and merging
 * two pools, then read its block list and free list directly to see where records came from.
 * Records still in use stay valid when another pool takes over their block, and from then on the
 * receiving pool releases it.
 */
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "ZodivFreelist.h"

namespace {

using Zodiv::PFreelist;

using testsupport::AlignedTo;

TEST(Freelist, SizesAndAlignmentsRoundUpToEight) {
    struct Case {
        uint32_t size, alignment, roundedSize, roundedAlignment, header;
    } cases[] = {
        // Class sizes are multiples of their alignment, so every record is aligned.
        {20, 4, 24, 8, 24}, {128, 8, 128, 8, 24}, {48, 16, 48, 16, 32},
        {32, 32, 32, 32, 32}, {0, 0, 8, 8, 24},   {128, 64, 128, 64, 64},
    };
    // Size 20 with alignment 4 becomes alignment 8, record size 24 and header 24. Alignment 16
    // pushes the 24-byte header up to 32, so the first record behind it is aligned too. Size 0
    // still gives an 8-byte record.
    for (const Case& c : cases) {
        PFreelist pool(c.size, 4, c.alignment, "pool");
        EXPECT_EQ(pool.m_recordSize, c.roundedSize) << c.size;
        EXPECT_EQ(pool.m_alignment, c.roundedAlignment) << c.alignment;
        EXPECT_EQ(pool.blockHeaderSize(), c.header) << c.alignment;

        // Records are aligned, distinct and fully writable.
        std::vector<void*> records;
        // Ten records at four per block need three blocks, so alignment is also checked after
        // growth.
        for (int i = 0; i < 10; ++i) {
            void* record = pool.allocate();
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(AlignedTo(record, c.roundedAlignment));
            std::memset(record, 0xEE, pool.m_recordSize);
            records.push_back(record);
        }
        EXPECT_EQ(std::set<void*>(records.begin(), records.end()).size(), records.size());
        pool.releaseAll();
    }
}

TEST(Freelist, BlocksAreCarvedInAddressOrderAndRecordsReused) {
    PFreelist pool(24, 3, 8, "PTriggerType");
    EXPECT_FALSE(pool.addBlock(0));
    char* first = static_cast<char*>(pool.allocate());
    ASSERT_NE(pool.m_blocks, nullptr);
    EXPECT_EQ(first, reinterpret_cast<char*>(pool.m_blocks) + 24);
    EXPECT_EQ(pool.m_blocks->m_count, 3u);
    EXPECT_EQ(pool.allocate(), first + 24);
    EXPECT_EQ(pool.allocate(), first + 48);
    void* fourth = pool.allocate();  // a second block
    EXPECT_NE(pool.m_blocks->m_next, nullptr);

    pool.free(first);
    pool.free(nullptr);  // ignored: the list stays whole
    // The freed record comes back before the two records of the second block that were never
    // handed out.
    EXPECT_EQ(pool.allocate(), first);
    EXPECT_NE(pool.allocate(), fourth);
    pool.releaseAll();
    EXPECT_EQ(pool.m_blocks, nullptr);
    EXPECT_EQ(pool.m_free, nullptr);
}

TEST(Freelist, PoolWithoutGrowthLivesOnCallerMemory) {
    alignas(8) unsigned char memory[3 * 16];
    PFreelist pool(16, 0, 8, "PMyClass");
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.addMemory(memory, 0), Zodiv::PE_NOERR);
    EXPECT_EQ(pool.addMemory(nullptr, 3), Zodiv::PE_NULL_POINTER);
    EXPECT_EQ(pool.m_free, nullptr);
    // The refused calls above left the free list empty, so the buffer enters it once, as three
    // 16-byte records.
    ASSERT_EQ(pool.addMemory(memory, 3), Zodiv::PE_NOERR);
    EXPECT_EQ(pool.allocate(), memory);
    EXPECT_EQ(pool.allocate(), memory + 16);
    EXPECT_EQ(pool.allocate(), memory + 32);
    EXPECT_EQ(pool.allocate(), nullptr);
    pool.releaseAll();  // caller memory is not the pool's to free
}

TEST(Freelist, AbsorbTakesBlocksAndFreeRecords) {
    PFreelist pool(32, 2, 8, "a");
    PFreelist other(32, 2, 8, "b");
    PFreelist wider(40, 2, 8, "c");
    void* mine = pool.allocate();
    void* kept = other.allocate();  // still in use: stays valid
    void* freeRecord = other.m_free;
    // Records of 40 bytes do not match the 32 of the pool, which is why the merge below is
    // refused.
    ASSERT_TRUE(wider.addBlock(2));

    EXPECT_EQ(pool.absorb(wider), Zodiv::PE_INVALID);
    EXPECT_NE(wider.m_blocks, nullptr);  // nothing moved
    EXPECT_NE(wider.m_free, nullptr);

    ASSERT_EQ(pool.absorb(other), Zodiv::PE_NOERR);
    EXPECT_EQ(other.m_blocks, nullptr);
    EXPECT_EQ(other.m_free, nullptr);
    // The pool still had one free record of its own; the absorbed ones go in front of it.
    EXPECT_EQ(pool.m_free, freeRecord);
    int blocks = 0;
    for (Zodiv::PFreelistBlock* block = pool.m_blocks; block != nullptr; block = block->m_next) ++blocks;
    EXPECT_EQ(blocks, 2);
    std::memset(kept, 0, 32);
    pool.free(kept);
    pool.free(mine);
    other.releaseAll();
    pool.releaseAll();  // frees both pools' blocks (a leak otherwise)
    wider.releaseAll();
}

TEST(Freelist, RefusedBlockGivesNoRecord) {
    PFreelist pool(1 << 20, 4096, 8, "huge");
    {
        // 4096 records of 1 MiB make 4 GiB, far above the 256 MiB cap and one more than 32 bits
        // can hold.
        containertest::AddressSpaceCap cap(size_t(256) << 20);
        EXPECT_FALSE(pool.addBlock(4096));
        EXPECT_EQ(pool.allocate(), nullptr);
    }
    EXPECT_EQ(pool.m_blocks, nullptr);
}

}  // namespace
