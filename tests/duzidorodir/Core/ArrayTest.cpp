/*
 * Checks the general counted array, whose count word holds both the length and the
 * PARRAY_NOT_OWNED bit. The tests cover which storage is released on destruction and replacement,
 * what each kind of resize keeps, and how an array behaves when memory is refused. Character,
 * pointer and class elements are tried separately because they differ in what is zeroed,
 * constructed or reported. Tests that read the static counter in Tracked zero it before creating
 * elements.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "TestSupport.h"
#include "ZodivArray.h"
#include "ZodivString.h"

namespace {

using containertest::AddressSpaceCap;
using containertest::Tracked;
using testsupport::CapturedOutput;
using Zodiv::PArray;
using Zodiv::PARRAY_NOT_OWNED;

// Far more than a capped address space can give, still a valid count.
constexpr uint32_t HUGE_COUNT = 0x7FFFFFFF;
// With this 256 MiB, HUGE_COUNT fails for both element sizes used below: about 2 GiB for
// characters and about 16 GiB for pointers.
constexpr size_t CAP_HEADROOM = size_t(256) << 20;

TEST(Array, DestroyingBorrowedStorageReleasesNothing) {
    Tracked::s_live = 0;
    {
        // Declared outside the inner block so that the elements outlive the array borrowing them;
        // a live count below 3 afterwards would mean the array destroyed some.
        Tracked elements[3] = {1, 2, 3};
        {
            PArray<Tracked> borrowed;
            borrowed.setArray(elements, 3 | PARRAY_NOT_OWNED);
            EXPECT_EQ(borrowed.getCount(), 3u);
            EXPECT_FALSE(borrowed.isOwned());
        }
        EXPECT_EQ(Tracked::s_live, 3);  // no element destroyed, nothing freed
        EXPECT_EQ(elements[2].m_value, 3);
    }
    EXPECT_EQ(Tracked::s_live, 0);
}

TEST(Array, DestructorDestroysOwnedElements) {
    Tracked::s_live = 0;
    {
        PArray<Tracked> array;
        ASSERT_EQ(array.resize(4), Zodiv::PE_NOERR);
        EXPECT_EQ(Tracked::s_live, 4);
    }
    EXPECT_EQ(Tracked::s_live, 0);
}

TEST(Array, SetArrayReleasesOnlyOwnedStorageThatIsReplaced) {
    PArray<const void*, 8> array;
    // The block comes from the array's own allocation function because setArray will later free
    // it. With zero elements to copy, a null source is enough.
    const void** first = PArray<const void*, 8>::copyToNewStorage(2, nullptr, 0);
    ASSERT_NE(first, nullptr);
    array.setArray(first, 2);
    array.setArray(first, 2);  // the same storage: kept, not freed
    array[1] = &array;
    EXPECT_EQ(array[1], &array);

    const void* borrowed[2] = {nullptr, nullptr};
    array.setArray(borrowed, 2 | PARRAY_NOT_OWNED);  // frees `first` (a leak otherwise)
    // m_count is the raw word with the ownership bit still in it, whereas getCount() returns the
    // length alone.
    EXPECT_EQ(array.m_count, 2u | PARRAY_NOT_OWNED);
    EXPECT_EQ(array.m_els, borrowed);
    array.setArray(nullptr, 0);  // borrowed storage is not freed
    EXPECT_EQ(array.getData(), nullptr);
}

TEST(Array, CopyToNewStorageCopiesThePrefixAndZeroesTheRest) {
    const uint64_t old[3] = {11, 22, 33};
    struct Case {
        uint32_t count, n;
        std::vector<uint64_t> expected;
    } cases[] = {
        {5, 3, {11, 22, 33, 0, 0}},
        {3, 1, {11, 0, 0}},
        {2, 3, {11, 22}},  // never reads or writes past count
        {4, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The number copied is the smaller of count and n: {5, 3} copies three values and zeroes
        // two, while {2, 3} stops after 22. The caller owns the returned block and must free it.
        uint64_t* storage = PArray<uint64_t, 8>::copyToNewStorage(c.count, old, c.n);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(storage) % 8, 0u);
        EXPECT_EQ(std::vector<uint64_t>(storage, storage + c.count), c.expected) << c.count << "/" << c.n;
        Zodiv::FreeMemory(storage);
    }
    // A count of zero yields null even though three source elements are offered.
    EXPECT_EQ((PArray<uint64_t, 8>::copyToNewStorage(0, old, 3)), nullptr);

    char* bytes = PArray<char, 1>::copyToNewStorage(4, "abc", 2);
    ASSERT_NE(bytes, nullptr);
    // Only the two copied characters are compared; what the remaining two bytes hold is not
    // checked for this element type.
    EXPECT_EQ(std::string(bytes, 2), "ab");
    Zodiv::FreeMemory(bytes);
}

TEST(Array, CharacterResizeKeepsThePrefixAndTakesOwnership) {
    PArray<char, 1> text;
    ASSERT_EQ(text.resizeWithPreserve(4), Zodiv::PE_NOERR);
    std::memcpy(text.m_els, "abcd", 4);
    char* before = text.m_els;
    EXPECT_EQ(text.resizeWithPreserve(4), Zodiv::PE_NOERR);
    EXPECT_EQ(text.m_els, before);  // same count word: nothing happens

    ASSERT_EQ(text.resizeWithPreserve(6), Zodiv::PE_NOERR);
    EXPECT_EQ(std::string(text.m_els, 4), "abcd");
    ASSERT_EQ(text.resizeWithPreserve(2), Zodiv::PE_NOERR);
    EXPECT_EQ(std::string(text.m_els, 2), "ab");
    ASSERT_EQ(text.resizeWithPreserve(0), Zodiv::PE_NOERR);
    EXPECT_EQ(text.m_els, nullptr);

    // A borrowed array resized to its own length becomes an owned copy.
    char loaded[] = "xyz";
    text.setArray(loaded, 3 | PARRAY_NOT_OWNED);
    // The length is equal but the count words differ by the ownership bit, so the shortcut for an
    // unchanged count word does not apply and the characters are copied.
    ASSERT_EQ(text.resizeWithPreserve(3), Zodiv::PE_NOERR);
    EXPECT_TRUE(text.isOwned());
    EXPECT_NE(text.m_els, loaded);
    EXPECT_EQ(std::string(text.m_els, 3), "xyz");
}

TEST(Array, PointerResizeKeepsOrZeroesElements) {
    int a = 0, b = 0, c = 0;
    PArray<int*, 8> array;
    ASSERT_EQ(array.resize(3), Zodiv::PE_NOERR);
    for (int* element : array) EXPECT_EQ(element, nullptr);
    array[0] = &a;
    array[1] = &b;
    array[2] = &c;
    ASSERT_EQ(array.resizeWithPreserve(5), Zodiv::PE_NOERR);
    EXPECT_EQ(array[2], &c);
    EXPECT_EQ(array[3], nullptr);
    EXPECT_EQ(array[4], nullptr);
    ASSERT_EQ(array.resize(2), Zodiv::PE_NOERR);  // resize drops the contents
    EXPECT_EQ(array[0], nullptr);
    EXPECT_EQ(array.resize(PARRAY_NOT_OWNED), Zodiv::PE_INVALID);  // would read as borrowed
    EXPECT_EQ(array.resizeWithPreserve(0xFFFFFFFFu), Zodiv::PE_INVALID);
    // Both refused calls leave the earlier length of 2 in place.
    EXPECT_EQ(array.getCount(), 2u);
}

TEST(Array, RefusedResizeReportsAndLeavesTheArrayAlone) {
    CapturedOutput out;
    PArray<const void*, 8> pointers;
    ASSERT_EQ(pointers.resize(2), Zodiv::PE_NOERR);
    pointers[0] = &out;
    PArray<char, 1> text;
    ASSERT_EQ(text.resizeWithPreserve(3), Zodiv::PE_NOERR);
    // Discards anything captured so far, so the text examined below comes from the refused calls
    // alone.
    out.take();
    {
        AddressSpaceCap cap(CAP_HEADROOM);
        EXPECT_EQ(pointers.resizeWithPreserve(HUGE_COUNT), Zodiv::PE_OUT_OF_MEMORY);
        std::string report = out.take();
        EXPECT_NE(report.find("resizeWithPreserve"), std::string::npos) << report;
        EXPECT_NE(report.find(": Insufficient memory to resize array\n"), std::string::npos) << report;

        EXPECT_EQ(pointers.resize(HUGE_COUNT), Zodiv::PE_OUT_OF_MEMORY);
        report = out.take();
        // The byte count is printed as a signed 32-bit value: 0x7FFFFFFF * 8 is 0x3FFFFFFF8, whose
        // low 32 bits, 0xFFFFFFF8, read as -8.
        EXPECT_NE(report.find("Insufficient memory to resize array (-8 bytes)\n"), std::string::npos) << report;

        EXPECT_EQ(pointers.append(nullptr), Zodiv::PE_NOERR);  // small requests still work
        EXPECT_EQ(text.resizeWithPreserve(HUGE_COUNT), Zodiv::PE_OUT_OF_MEMORY);
        EXPECT_EQ(out.take(), "");  // the character form is silent
    }
    // The length is 3 because the small append succeeded under the cap; the refused resizes
    // changed nothing.
    EXPECT_EQ(pointers.getCount(), 3u);
    EXPECT_EQ(pointers[0], &out);
    EXPECT_EQ(text.getCount(), 3u);
}

TEST(Array, AppendCopiesIntoNewOwnedStorage) {
    uint32_t loaded[2] = {7, 8};
    PArray<uint32_t> values;
    values.setArray(loaded, 2 | PARRAY_NOT_OWNED);
    ASSERT_EQ(values.append(9), Zodiv::PE_NOERR);
    EXPECT_TRUE(values.isOwned());
    EXPECT_EQ(std::vector<uint32_t>(values.begin(), values.end()), (std::vector<uint32_t>{7, 8, 9}));
    // The argument refers into the storage that append replaces, so its value must be taken before
    // that storage is released.
    ASSERT_EQ(values.append(values[0]), Zodiv::PE_NOERR);  // an element of the array itself
    EXPECT_EQ(values[3], 7u);
    EXPECT_EQ(loaded[0], 7u);
}

TEST(Array, ElementsWithLifetimesAreCopiedAndDestroyed) {
    Tracked::s_live = 0;
    {
        PArray<Tracked> array;
        ASSERT_EQ(array.resize(2), Zodiv::PE_NOERR);
        array[0].m_value = 5;
        // Three live elements, not five, means the two old ones were destroyed once their values
        // had been carried over.
        ASSERT_EQ(array.resizeWithPreserve(3), Zodiv::PE_NOERR);
        EXPECT_EQ(Tracked::s_live, 3);
        EXPECT_EQ(array[0].m_value, 5);
        PArray<Tracked> copy(array);
        EXPECT_NE(copy.m_els, array.m_els);
        EXPECT_EQ(copy[0].m_value, 5);
        EXPECT_EQ(Tracked::s_live, 6);
        // Assigning an empty array destroys the three elements the copy held, taking the live
        // count from 6 back to 3.
        copy = PArray<Tracked>();
        EXPECT_EQ(copy.getCount(), 0u);
        EXPECT_EQ(Tracked::s_live, 3);
    }
    EXPECT_EQ(Tracked::s_live, 0);
}

TEST(Array, StringArraysOwnTheirCopies) {
    PArray<Zodiv::PString> names;
    ASSERT_EQ(names.resize(2), Zodiv::PE_NOERR);
    // The even address keeps the lowest bit of the pointer clear, since a string marks a borrowed
    // buffer with that bit.
    alignas(2) static const char beta[] = "beta";
    names[0].assign("alpha");
    ASSERT_EQ(names[1].adopt(beta), Zodiv::PE_NOERR);
    PArray<Zodiv::PString> copy;
    copy = names;
    EXPECT_NE(copy[0].text(), names[0].text());
    // names[1] only borrows its characters, yet its copy owns a duplicate.
    EXPECT_TRUE(copy[1].isOwned());
    EXPECT_STREQ(copy[1].text(), "beta");
}

TEST(Array, FindTextMatchesPointerOrCharacters) {
    alignas(2) static const char shared[] = "shared";
    PArray<Zodiv::PString> names;
    ASSERT_EQ(names.resize(5), Zodiv::PE_NOERR);
    names[0].assign("one");
    ASSERT_EQ(names[1].adopt(shared), Zodiv::PE_NOERR);
    // names[2] stays null
    names[3].assign("one");
    // Only the borrowed mark is set and the address beneath it is null, so a search for null from
    // index 3 must stop here, at 4.
    names[4].m_buffer = reinterpret_cast<const char*>(1);  // borrowed null
    struct Case {
        const char* text;
        uint32_t start;
        int32_t expected;
    } cases[] = {
        {"one", 0, 0}, {"one", 1, 3},   {shared, 0, 1},     {"shared", 0, 1}, {nullptr, 0, 2},
        {nullptr, 3, 4}, {"two", 0, -1}, {"one", 5, -1}, {"one", 100, -1},
    };
    // Searching for "one" from 1 skips index 0 and finds 3. A start at or past the length of 5
    // gives -1 and reads no element.
    for (const Case& c : cases) {
        EXPECT_EQ(names.findText(c.text, c.start), c.expected) << (c.text ? c.text : "null") << " from " << c.start;
    }
    // Put back to a plain null so that the array's destructor meets an ordinary empty string.
    names[4].m_buffer = nullptr;
}

}  // namespace
