/*
 * Tests the string that may own or borrow its text, and the builder that grows text in place. A
 * PString gets its own duplicate through assign or a copy, while adopt keeps the caller's pointer,
 * which must be even. Null means no text and stays distinct from the empty text. The builder's
 * length counts the terminating zero, so the tables here expect one more than the visible
 * characters.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "ZodivString.h"

namespace {

using containertest::AddressSpaceCap;
using Zodiv::PString;
using Zodiv::PStringBuilder;

TEST(String, DuplicatesAreOwnedAndTwoAligned) {
    EXPECT_EQ(Zodiv::DuplicateString(nullptr), nullptr);
    for (const char* text : {"", "a", "seventeen letters"}) {
        char* copy = Zodiv::DuplicateString(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        // Duplicates need an even address too, the same rule that adopt enforces on borrowed text.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 2, 0u);
        Zodiv::FreeMemory(copy);
    }
}

TEST(String, AssignOverBorrowedTextLeavesItAlone) {
    // A plain char array may start at an odd address, which adopt would refuse.
    alignas(2) static const char literal[] = "literal";
    PString string;
    ASSERT_EQ(string.adopt(literal), Zodiv::PE_NOERR);
    EXPECT_FALSE(string.isOwned());
    EXPECT_EQ(string.text(), literal);
    // Freeing the literal here would be caught by the sanitizer.
    ASSERT_EQ(Zodiv::AssignDuplicateString(string, "owned"), Zodiv::PE_NOERR);
    EXPECT_TRUE(string.isOwned());
    EXPECT_STREQ(string.text(), "owned");
    // The source is the buffer about to be replaced, so it has to be duplicated before the old one
    // is freed.
    ASSERT_EQ(string.assign(string.text()), Zodiv::PE_NOERR);  // its own text
    EXPECT_STREQ(string.text(), "owned");
    ASSERT_EQ(string.assign(static_cast<const char*>(nullptr)), Zodiv::PE_NOERR);
    // Assigning null leaves no buffer at all, not a buffer with an empty text.
    EXPECT_EQ(string.m_buffer, nullptr);
}

TEST(String, AdoptRefusesAnOddAddress) {
    alignas(2) static const char text[] = "xy";
    PString string("kept");
    // text is even, so text + 1 is certain to be odd. The refusal must come before the old text is
    // released, as the next two checks show.
    EXPECT_EQ(string.adopt(text + 1), Zodiv::PE_INVALID);
    EXPECT_STREQ(string.text(), "kept");
    EXPECT_TRUE(string.isOwned());
}

TEST(String, CopiesOwnTheirText) {
    alignas(2) static const char loaded[] = "from a cluster";
    PString borrowed;
    borrowed.adopt(loaded);
    // Copying a borrowed string makes an owned duplicate, so the copy does not depend on how long
    // the borrowed text lives.
    PString copy(borrowed);
    EXPECT_TRUE(copy.isOwned());
    EXPECT_NE(copy.text(), loaded);
    EXPECT_TRUE(copy == borrowed);

    PString other("other");
    other = copy;
    EXPECT_STREQ(other.text(), "from a cluster");
    other = std::move(copy);
    // A move hands the buffer over and leaves the source with no text.
    EXPECT_EQ(copy.m_buffer, nullptr);
}

TEST(String, EqualityComparesPointerThenCharacters) {
    alignas(2) static const char text[] = "name";
    PString borrowed;
    borrowed.adopt(text);
    PString owned("name");
    PString empty;
    // The cases cover the same pointer, equal characters at another address, a mere prefix, and
    // null against the empty text, which do not match.
    struct Case {
        const PString* string;
        const char* other;
        bool equal;
    } cases[] = {
        {&borrowed, text, true}, {&owned, text, true},      {&owned, "nam", false},
        {&empty, nullptr, true}, {&empty, "", false},       {&owned, nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(*c.string == c.other, c.equal) << (c.other ? c.other : "null");
}

TEST(String, RefusedCopyLeavesTheStringUnchanged) {
    std::string big(size_t(64) << 20, 'x');
    PString string("before");
    {
        // The 64 MiB text is built before the cap is set, so it is the duplicate that fails. The
        // inner block lifts the cap again before the remaining check.
        AddressSpaceCap cap(size_t(16) << 20);
        EXPECT_EQ(Zodiv::AssignDuplicateString(string, big.c_str()), Zodiv::PE_OUT_OF_MEMORY);
    }
    EXPECT_STREQ(string.text(), "before");
}

TEST(StringBuilder, AssignKeepsSlackAndNullKeepsStorage) {
    PStringBuilder builder("abc");
    EXPECT_STREQ(builder.text(), "abc");
    EXPECT_EQ(builder.getLength(), 4u);
    // The three letters and the zero take 4 bytes and the slack adds 128, which makes 132.
    EXPECT_EQ(builder.getCapacity(), 4u + 128u);
    char* storage = builder.m_text.m_els;
    builder.assign("xyz");  // same capacity: the storage is reused
    EXPECT_EQ(builder.m_text.m_els, storage);
    // Null resets the length to 0 but keeps the allocation, and text() still returns a readable
    // empty string.
    builder.assign(nullptr);
    EXPECT_EQ(builder.getLength(), 0u);
    EXPECT_STREQ(builder.text(), "");
    EXPECT_EQ(builder.m_text.m_els, storage);

    PStringBuilder none;
    EXPECT_EQ(none.getLength(), 0u);
    EXPECT_EQ(none.getCapacity(), 0u);
}

TEST(StringBuilder, AppendsOverTheTerminatingZero) {
    // Appending starts on the old zero, so it is not counted twice: "ab" and "cde" give 2 + 3 + 1
    // = 6. A zero inside the bytes ends the text, so "c\0e" adds one letter and gives 2 + 1 + 1 =
    // 4.
    struct Case {
        const char* start;
        const char* bytes;
        uint32_t n;
        const char* text;
        uint32_t length;
    } cases[] = {
        {"ab", "cde", 3, "abcde", 6},
        {"ab", "c\0e", 3, "abc", 4},  // cut back at the zero
        {"ab", "", 0, "ab", 3},
        {nullptr, "cde", 3, "cde", 4},
        {nullptr, "", 0, "", 1},  // the empty text, not no text
        {nullptr, "\0x", 2, "", 1},
    };
    for (const Case& c : cases) {
        PStringBuilder builder(c.start);
        ASSERT_EQ(builder.appendBytes(c.bytes, c.n), Zodiv::PE_NOERR);
        EXPECT_STREQ(builder.text(), c.text);
        EXPECT_EQ(builder.getLength(), c.length) << c.text;
    }
}

TEST(StringBuilder, GrowsKeepingTheTextAndAppendsItself) {
    // The loop produces 731 characters, 500 from the words and 231 from the numbers, far beyond
    // the initial slack, so the storage has to grow on the way.
    PStringBuilder builder("");
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        builder.append("word ");
        builder.appendNumber(i - 50);
        expected += "word " + std::to_string(i - 50);
    }
    EXPECT_EQ(builder.text(), expected);
    EXPECT_EQ(builder.getLength(), expected.size() + 1);
    EXPECT_LE(builder.getLength(), builder.getCapacity());

    // The argument points into the builder's own storage, so growing must not lose the text before
    // it has been copied.
    builder.append(builder.text());  // its own text, across a regrowth
    EXPECT_EQ(builder.text(), expected + expected);
}

TEST(StringBuilder, NullTextAndNumbers) {
    PStringBuilder builder("x=");
    // Append writes a visible marker for null, whereas assign treats null as no text.
    builder.append(nullptr);
    // The lowest 32-bit value, written this way because 2147483648 does not fit an int. It has no
    // positive counterpart, so a conversion that simply negates it would overflow.
    builder.appendNumber(-2147483647 - 1);
    EXPECT_STREQ(builder.text(), "x=NULL Pointer-2147483648");
}

}  // namespace
