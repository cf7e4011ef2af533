// The package container in either byte order: accessors, the one swap, and
// containers whose tables or lists do not fit their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "CatContainer.h"
#include "PackageTestSupport.h"
#include "TestSupport.h"

namespace {

using loadtest::SampleImage;

// Copies the value in the host's byte order and checks no bounds, so the caller must keep at + 4
// within the image. The tests below use it only on images written with bigEndian false.
void Store32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    std::memcpy(image.data() + at, &value, 4);
}

// Offset in the image of word `index` of a type's block counted from its
// file count: 0 the count, 4 + i data offset i, 4 + n + i size i.
size_t BlockWord(const std::vector<uint8_t>& image, int32_t id, size_t index) {
    // The extra 4 skips the word that precedes the file count in a block. Index 4 thus lands 4 +
    // 16 = 20 bytes into the block. The id must be in the image, since FindType returns null for
    // others and the subtraction would then mean nothing.
    return size_t(CatContainer::FindType(image.data(), id) - image.data()) + 4 + 4 * index;
}

TEST(CatContainer, BothByteOrdersReadAlikeAfterOneSwap) {
    for (bool nameOffsets : {false, true}) {
        SCOPED_TRACE(nameOffsets ? "with name offsets" : "without name offsets");
        std::vector<uint8_t> little = SampleImage(false, nameOffsets);
        std::vector<uint8_t> big = SampleImage(true, nameOffsets);
        // SwapEndian works in place, so the flags byte can only be compared with a copy taken
        // beforehand.
        const std::vector<uint8_t> bigAsWritten = big;
        ASSERT_EQ(little.size(), big.size());

        CatContainer::SwapEndian(little.data());
        EXPECT_EQ(little, SampleImage(false, nameOffsets)) << "little-endian tables are left alone";
        CatContainer::SwapEndian(big.data());
        EXPECT_EQ(big[0], bigAsWritten[0]) << "the flags keep their value";
        // Byte 0 is skipped because the swap leaves the flags as written. The size check above
        // also matters here: this form of std::equal takes no end for the second range.
        EXPECT_TRUE(std::equal(big.begin() + 1, big.end(), little.begin() + 1))
            << "one swap makes the big-endian tables those of the little-endian image";
    }
}

TEST(CatContainer, AccessorsFindTypesByTheirIds) {
    std::vector<uint8_t> image = SampleImage(true, true);
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "sample.cat"), Zodiv::PE_NOERR);
    const void* c = image.data();
    EXPECT_EQ(CatContainer::GetTypeCount(c), 5) << "types 1, 3, 7, 9 and the entry names";
    EXPECT_EQ(CatContainer::GetTypeCount(nullptr), 0);
    // Indexes count from 0 in the order 1, 3, 7, 9, so type 9 has index 3 and type 3 has index 1.
    EXPECT_EQ(CatContainer::GetTypeIndex(c, 9), 3);
    EXPECT_EQ(CatContainer::GetTypeId(c, 1), 3);
    // Five types give indexes 0 to 4, so 5 is the first one out of range and yields -1.
    EXPECT_EQ(CatContainer::GetTypeId(c, 5), -1);
    EXPECT_EQ(CatContainer::GetTypeFileNum(c, 9), 2u);

    EXPECT_EQ(CatContainer::GetFileCount(c, 1), 2);
    // The string is built from pointer and size, which checks the stored size of 6 as well as the
    // bytes and relies on no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(CatContainer::GetFileData(c, 9, 1)),
                          CatContainer::GetFileSize(c, 9, 1)),
              "beta!!");
    EXPECT_STREQ(CatContainer::GetFileName(c, 9, 1), "enm");
    EXPECT_STREQ(CatContainer::GetFileName(c, 1, 0), "body");

    // A type that is not in table C has no block.
    EXPECT_EQ(CatContainer::FindType(c, 5), nullptr);
    EXPECT_EQ(CatContainer::GetFileCount(c, 5), 0);
    EXPECT_EQ(CatContainer::GetFileData(c, 5, 0), nullptr);
    EXPECT_EQ(CatContainer::GetTypeOffset(c, 5), 0u);
    EXPECT_EQ(CatContainer::GetTypeWordB(c, 5), 0u);
}

TEST(CatContainer, AFileWithoutDataReadsNullWithItsStoredSize) {
    std::vector<uint8_t> image = SampleImage(false);
    // With one file, word 4 is its data offset and word 5 its size. Clearing only word 4 leaves
    // the size at 5, the length of "gamma", and Open still accepts the container.
    Store32(image, BlockWord(image, 7, 4), 0);  // data offset of its one file
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "x"), Zodiv::PE_NOERR);
    EXPECT_EQ(CatContainer::GetFileData(image.data(), 7, 0), nullptr);
    EXPECT_EQ(CatContainer::GetFileSize(image.data(), 7, 0), 5u);
    EXPECT_EQ(CatContainer::GetFileName(image.data(), 7, 0), nullptr) << "written without name offsets";
}

TEST(CatContainer, ContainersThatDoNotFitTheirBytesAreRefused) {
    using Mutation = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* m_what;
        Mutation m_mutate;
        const char* m_reason;
    };
    // Byte 4 holds the type count; bytes 12 and 16 hold the block offsets of the first two types.
    // Copying type 1's offset to 16 therefore makes type 3 share its block. Each reason is only a
    // fragment of the printed message.
    const Case cases[] = {
        {"header cut", [](auto& i) { i.resize(8); }, "the header is truncated"},
        {"negative type count", [](auto& i) { Store32(i, 4, 0xFFFFFFFF); }, "the type count is negative"},
        {"type count past the end", [](auto& i) { Store32(i, 4, 0x10000000); }, "the type tables are truncated"},
        {"block past the end", [](auto& i) { Store32(i, 12, uint32_t(i.size()) - 8); }, "a type block lies outside"},
        {"negative file count", [](auto& i) { Store32(i, BlockWord(i, 9, 0), 0x80000000); }, "negative file count"},
        {"file count past the end", [](auto& i) { Store32(i, BlockWord(i, 9, 0), 0x1000000); }, "file tables are truncated"},
        {"file past the end", [](auto& i) { Store32(i, BlockWord(i, 9, 4), 0x7FFFFFF0); }, "a file lies outside"},
        {"two types share a block", [](auto& i) { Store32(i, 16, CatContainer::GetTypeOffset(i.data(), 1)); }, "overlap"},
        {"entry-name count past the end",
         [](auto& i) { Store32(i, size_t(CatContainer::GetFileData(i.data(), 11, 0) - i.data()), 1000); },
         "entry-name table is truncated"},
        {"whole image cut short", [](auto& i) { i.resize(i.size() - 3); }, "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Each case starts from a fresh image, so one mutation can't hide or cause the refusal
        // expected of another.
        std::vector<uint8_t> image = SampleImage(false);
        c.m_mutate(image);
        testsupport::CapturedOutput output;
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), "bad.cat"), Zodiv::PE_CORRUPT);
        // The text is taken once and kept, because both checks below search the same message.
        const std::string printed = output.take();
        EXPECT_NE(printed.find("Package bad.cat is corrupt: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.m_reason), std::string::npos) << printed;
    }
}

TEST(CatContainer, SharedClusterListsMustHoldTerminatedPaths) {
    zodivtools::PackageWriter package;
    package.addSharedClusterList({"shared/a.clu", std::string(128, 'x')});
    // A path of 128 characters leaves no zero byte within its 128-byte entry, so Open must refuse
    // the list.
    std::vector<uint8_t> image = package.write({});
    testsupport::CapturedOutput output;
    EXPECT_EQ(CatContainer::Open(image.data(), image.size(), "list.cat"), Zodiv::PE_CORRUPT);
    EXPECT_NE(output.take().find("a shared cluster path is not terminated"), std::string::npos);

    zodivtools::PackageWriter fine;
    // One character fewer is the longest path that fits: 127 characters and the terminator fill
    // the 128 bytes.
    fine.addSharedClusterList({"shared/a.clu", std::string(127, 'x')});
    // Written big-endian this time, so the list must also pass once its container has been
    // swapped.
    image = fine.write({true, false});
    EXPECT_EQ(CatContainer::Open(image.data(), image.size(), "list.cat"), Zodiv::PE_NOERR);
}

}  // namespace
