/*
 * Tests the reader that serves bytes from a block of memory held by the caller. Each test builds
 * its own reader over the same ten digits, so a byte's value tells its position. A read that asks
 * for too much delivers what is left and reports an error, while skip and view either succeed in
 * full or move nothing. Closing forgets the block, after which reads, skips and views give
 * nothing. The last tests cover how readAll uses the storage an array already has.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Serialization/ZodivSerializationStreamMemory.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PSerialization;

// There is no terminating zero, so the block ends exactly at the last digit.
const unsigned char kTen[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(StreamReaderMemory, StartsAtZeroWithTheBlocksSizeAndNoName) {
    PStreamReaderMemory reader(kTen, 10);
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getPosition(), 0u);
    EXPECT_EQ(reader.getSize(), 10u);
    EXPECT_EQ(reader.getName(), nullptr);
    // The starting value of the last result, although the reader is open and usable.
    EXPECT_EQ(reader.getLastResult(), PE_ACCESS_DENIED);
    EXPECT_FALSE(reader.open("anything"));
}

TEST(StreamReaderMemory, ReadsUpToTheEndAndNoFurther) {
    PStreamReaderMemory reader(kTen, 10);
    unsigned char out[16] = {};
    EXPECT_EQ(reader.read(out, 10), PE_NOERR);
    EXPECT_EQ(std::memcmp(out, kTen, 10), 0);
    EXPECT_EQ(reader.read(out, 1), PE_UNKNOWN_ERROR);
    EXPECT_EQ(reader.getPosition(), 10u);

    ASSERT_TRUE(reader.rewind());
    EXPECT_EQ(reader.getPosition(), 0u);
    EXPECT_EQ(reader.skip(7), 7u);
    // The filler shows that only three bytes are written: 7 skipped of 10 leaves "789", and the
    // 'x' after them survives.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(reader.read(out, 5), PE_UNKNOWN_ERROR);  // a short read keeps what came
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "789x");
    EXPECT_EQ(reader.getPosition(), 10u);
    EXPECT_EQ(reader.readSome(out, 4), 0u);
}

TEST(StreamReaderMemory, SkipsOnlyWithinTheBlock) {
    struct Case {
        uint32_t start;
        uint32_t n;
        uint32_t skipped;
    };
    // The two huge counts guard against wrapping: in 32 bits 4 + 0xFFFFFFFF is 3 and 10 +
    // 0xFFFFFFFA is 4, so comparing the sum with the size of 10 would let both through.
    const Case cases[] = {
        {0, 10, 10}, {0, 11, 0}, {0, 0, 0}, {4, 6, 6}, {4, 7, 0}, {4, 0xFFFFFFFF, 0}, {10, 0xFFFFFFFA, 0},
    };
    for (const Case& c : cases) {
        PStreamReaderMemory reader(kTen, 10);
        ASSERT_EQ(reader.skip(c.start), c.start);
        EXPECT_EQ(reader.skip(c.n), c.skipped) << c.start << "+" << c.n;
        EXPECT_EQ(reader.getPosition(), c.start + c.skipped);
    }
}

TEST(StreamReaderMemory, ViewsOnlyBytesTheBlockHolds) {
    PStreamReaderMemory reader(kTen, 10);
    EXPECT_EQ(reader.skip(2), 2u);
    // A view points into the block itself and copies nothing, so it is valid only as long as the
    // block is.
    EXPECT_EQ(reader.view(3), kTen + 2);
    EXPECT_EQ(reader.getPosition(), 5u);
    EXPECT_EQ(reader.view(6), nullptr);  // one past the end: nothing moves
    EXPECT_EQ(reader.getPosition(), 5u);
    EXPECT_EQ(reader.view(5), kTen + 5);
    // An empty view at the end is still a success and gives the end pointer; null is kept for
    // failure, as after the close below.
    EXPECT_EQ(reader.view(0), kTen + 10);
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(reader.view(0), nullptr);
}

TEST(StreamReaderMemory, ClosedReaderReadsNothing) {
    PStreamReaderMemory reader(kTen, 10);
    unsigned char out[4];
    ASSERT_EQ(reader.skip(5), 5u);
    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.isOpen());
    // The position (5) is now past the forgotten block: nothing may be copied.
    EXPECT_EQ(reader.readSome(out, 4), 0u);
    EXPECT_EQ(reader.read(out, 1), PE_UNKNOWN_ERROR);
    EXPECT_EQ(reader.skip(1), 0u);
}

TEST(StreamReaderMemory, ReadAllCopiesTheRestWithOrWithoutTerminator) {
    for (bool terminator : {false, true}) {
        PStreamReaderMemory reader(kTen, 10);
        ASSERT_EQ(reader.skip(3), 3u);
        PArray<unsigned char> bytes;
        ASSERT_EQ(reader.readAll(bytes, terminator), PE_NOERR);
        // Seven bytes are left after skipping three, and the flag adds one more for the
        // terminator.
        ASSERT_EQ(bytes.getCount(), 7u + terminator);
        EXPECT_TRUE(bytes.isOwned());
        EXPECT_EQ(std::memcmp(bytes.getData(), kTen + 3, 7), 0);
        if (terminator) {
            EXPECT_EQ(bytes[7], 0);
        }
        EXPECT_EQ(reader.getPosition(), 10u);
    }
}

TEST(StreamReaderMemory, ReadAllFillsBorrowedStorageInPlaceWhenItIsLargeEnough) {
    unsigned char storage[32];
    std::memset(storage, 'x', sizeof storage);
    PArray<unsigned char> bytes;
    // The flag shares the count's word and marks the 32 bytes as borrowed, so the array must not
    // free them.
    bytes.setArray(storage, 32 | PARRAY_NOT_OWNED);
    PStreamReaderMemory reader(kTen, 10);
    ASSERT_EQ(reader.readAll(bytes, true), PE_NOERR);
    EXPECT_EQ(bytes.getData(), storage);
    EXPECT_FALSE(bytes.isOwned());
    EXPECT_EQ(bytes.getCount(), 11u);
    // Built without a length, so this relies on the terminator at index 10; index 11 is the first
    // byte that must stay untouched.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(storage)), "0123456789");
    EXPECT_EQ(storage[11], 'x');
}

TEST(StreamReaderMemory, ReadAllReplacesSmallStorageAndEmptiesOwnedArraysAtTheEnd) {
    unsigned char storage[4] = {'a', 'b', 'c', 'd'};
    PArray<unsigned char> bytes;
    bytes.setArray(storage, 4 | PARRAY_NOT_OWNED);
    PStreamReaderMemory reader(kTen, 10);
    // Ten bytes do not fit into four. This call also moves the reader to the end, which sets up
    // the empty readAll below.
    ASSERT_EQ(reader.readAll(bytes, false), PE_NOERR);
    EXPECT_NE(bytes.getData(), storage);  // too small: new owned storage, the borrowed one untouched
    EXPECT_TRUE(bytes.isOwned());
    EXPECT_EQ(bytes.getCount(), 10u);
    EXPECT_EQ(storage[0], 'a');

    // Nothing left: an owned array gives its storage back.
    ASSERT_EQ(reader.readAll(bytes, false), PE_NOERR);
    EXPECT_EQ(bytes.getCount(), 0u);
    EXPECT_EQ(bytes.getData(), nullptr);
}

}  // namespace
