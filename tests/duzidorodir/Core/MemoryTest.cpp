/*
 * Checks the engine heap and the table of result texts. Plain and aligned blocks are requested,
 * filled over their full size and given back through one common free call. Objects derived from
 * the memory base go through new and delete and must keep the alignment of their type.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace {

using testsupport::AlignedTo;

TEST(AlignedHeap, AllocateMemoryIs16AlignedEvenForZeroBytes) {
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(4096)}) {
        void* block = Zodiv::AllocateMemory(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AlignedTo(block, 16)) << size;
        std::memset(block, 0xAB, size);  // the whole size is usable
        Zodiv::FreeMemory(block);
    }
}

TEST(AlignedHeap, AlignedBlocksHonourEveryAlignment) {
    for (size_t alignment : {size_t(1), size_t(2), size_t(8), size_t(16), size_t(64), size_t(128), size_t(4096)}) {
        for (size_t size : {size_t(0), size_t(3), size_t(100)}) {
            void* block = Zodiv::AllocateAlignedMemory(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(AlignedTo(block, alignment)) << alignment;
            std::memset(block, 0xCD, size);
            // Freeing takes neither size nor alignment, so the block itself must lead back to its
            // start, whichever call allocated it.
            Zodiv::FreeMemory(block);
        }
    }
}

TEST(AlignedHeap, FreeingNullDoesNothing) {
    // Reading the word below a null block would end the process with a signal.
    EXPECT_ZERO_EXIT_IN_FRESH_PROCESS({
        Zodiv::FreeMemory(nullptr);
        std::exit(0);
    });
}

TEST(AlignedHeap, RefusedAllocationReturnsNull) {
    // Sizes whose request would wrap round must not hand out a tiny block.
    EXPECT_EQ(Zodiv::AllocateMemory(SIZE_MAX - 8), nullptr);
    // Adding 128 bytes for the alignment to this size would wrap round to 27.
    EXPECT_EQ(Zodiv::AllocateAlignedMemory(SIZE_MAX - 100, 128), nullptr);
    // This size does not wrap; the request is simply too large to be met.
    EXPECT_EQ(Zodiv::AllocateMemory(size_t(1) << 50), nullptr);
}

// Asks for more than the 16 bytes that plain blocks guarantee, so new has to pass the type's
// alignment on.
struct alignas(64) Wide : Zodiv::PMemoryBase {
    char bytes[64];
};
struct Plain : Zodiv::PMemoryBase {
    int value = 7;
};

TEST(AlignedHeap, EngineObjectsLiveOnTheEngineHeap) {
    Plain* plain = new Plain;
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(AlignedTo(plain, 16));
    EXPECT_EQ(plain->value, 7);
    delete plain;
    Wide* wide = new Wide;
    EXPECT_TRUE(AlignedTo(wide, 64));
    delete wide;
    Plain* many = new Plain[5];
    EXPECT_EQ(many[4].value, 7);
    delete[] many;
}

TEST(ResultCodes, TableRunsInCodeOrderAndIsClosed) {
    // The table is indexed by code, so an entry out of order would give another code's text. A
    // null text closes it.
    for (Zodiv::PResult code = 0; code < Zodiv::PE_COUNT; ++code) {
        EXPECT_EQ(Zodiv::g_resultTexts[code].m_code, code);
        ASSERT_NE(Zodiv::g_resultTexts[code].m_text, nullptr);
    }
    EXPECT_EQ(Zodiv::g_resultTexts[Zodiv::PE_COUNT].m_text, nullptr);
    EXPECT_EQ(Zodiv::g_resultTexts[Zodiv::PE_COUNT].m_code, 24u);
    EXPECT_STREQ(Zodiv::GetResultText(6), "The data source was corrupt");
    EXPECT_STREQ(Zodiv::GetResultText(13), "Application is out of memory");
    // A code beyond the table gets the unknown-error text instead of a read past the end.
    EXPECT_STREQ(Zodiv::GetResultText(1000), "The function generated an unknown error");
}

}  // namespace
