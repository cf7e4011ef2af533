/*
 * Checks an array that keeps a single element in a field of its own object and moves to the heap
 * from two elements up. The tests push arrays across that boundary in both directions, and switch
 * between owned and borrowed storage through the PARRAY_NOT_OWNED bit carried in the count word.
 * Element lifetimes are followed through the static counter in Tracked, so the test that reads it
 * has to zero it first.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "ZodivArray.h"
#include "ZodivString.h"

namespace {

using containertest::AddressSpaceCap;
using containertest::Tracked;
using Zodiv::PARRAY_NOT_OWNED;
using Zodiv::PSharray;

// Reads through begin() and end(), so one comparison checks both length and order, wherever the
// elements are stored.
std::vector<const void*> Elements(const PSharray<const void*>& array) {
    return std::vector<const void*>(array.begin(), array.end());
}

TEST(Sharray, OneElementLivesInItsOwnField) {
    int a = 0, b = 0;
    PSharray<const void*> array;
    EXPECT_EQ(array.getData(), nullptr);
    ASSERT_EQ(array.append(&a), Zodiv::PE_NOERR);
    EXPECT_EQ(array.getData(), array.inlineStorage());
    EXPECT_EQ(array.m_u.m_one, &a);

    PSharray<const void*> copy(array);  // no allocation: the copy keeps it in place too
    EXPECT_EQ(copy.getData(), copy.inlineStorage());
    EXPECT_EQ(Elements(copy), (std::vector<const void*>{&a}));

    ASSERT_EQ(array.append(&b), Zodiv::PE_NOERR);  // two: the element moves to the heap
    EXPECT_NE(array.getData(), array.inlineStorage());
    EXPECT_EQ(Elements(array), (std::vector<const void*>{&a, &b}));

    ASSERT_EQ(array.resizeWithPreserve(1), Zodiv::PE_NOERR);  // and back in place
    EXPECT_EQ(array.getData(), array.inlineStorage());
    EXPECT_EQ(Elements(array), (std::vector<const void*>{&a}));
    ASSERT_EQ(array.resizeWithPreserve(3), Zodiv::PE_NOERR);
    EXPECT_EQ(Elements(array), (std::vector<const void*>{&a, nullptr, nullptr}));
    // Unlike the preserving form above, resize drops the old contents even when shrinking: going
    // from 3 to 2 loses &a and leaves two nulls.
    ASSERT_EQ(array.resize(2), Zodiv::PE_NOERR);
    EXPECT_EQ(Elements(array), (std::vector<const void*>{nullptr, nullptr}));
    ASSERT_EQ(array.resize(0), Zodiv::PE_NOERR);
    EXPECT_EQ(array.getData(), nullptr);
}

TEST(Sharray, BorrowedStorageIsNeverFreedAndCopiesOwnTheirs) {
    int a = 0, b = 0, c = 0;
    const void* loaded[3] = {&a, &b, &c};
    PSharray<const void*> copy;
    {
        PSharray<const void*> borrowed;
        borrowed.setStorage(loaded, 3 | PARRAY_NOT_OWNED);
        EXPECT_EQ(borrowed.getData(), loaded);
        EXPECT_FALSE(borrowed.isOwned());
        ASSERT_EQ(copy.copyFrom(borrowed), Zodiv::PE_NOERR);
    }  // freeing `loaded` here would be caught by the sanitizer
    EXPECT_TRUE(copy.isOwned());
    EXPECT_NE(copy.getData(), loaded);
    EXPECT_EQ(Elements(copy), (std::vector<const void*>{&a, &b, &c}));

    // A one-element array borrowed from loaded data keeps its element in place.
    PSharray<const void*> single;
    // setStorage receives only an address and a count word, so the element must already be in
    // m_one when the in-place field is passed as the storage.
    single.m_u.m_one = &b;
    single.setStorage(single.inlineStorage(), 1 | PARRAY_NOT_OWNED);
    EXPECT_EQ(Elements(single), (std::vector<const void*>{&b}));
    ASSERT_EQ(single.resizeWithPreserve(1), Zodiv::PE_NOERR);  // bit 31 differs: becomes owned
    EXPECT_TRUE(single.isOwned());
    EXPECT_EQ(Elements(single), (std::vector<const void*>{&b}));
}

TEST(Sharray, SetStorageReleasesOwnedHeapStorageOnly) {
    int a = 0;
    PSharray<const void*> array;
    ASSERT_EQ(array.resize(4), Zodiv::PE_NOERR);
    const void** heap = array.getData();
    array.setStorage(heap, 4);  // its own storage: kept
    // Writing through the old pointer and reading through the array shows that both still refer to
    // the same live block.
    heap[3] = &a;
    EXPECT_EQ(array[3], &a);

    const void* loaded[2] = {&a, &a};
    array.setStorage(loaded, 2 | PARRAY_NOT_OWNED);  // `heap` is freed (a leak otherwise)
    EXPECT_EQ(array.getData(), loaded);
    array.setStorage(nullptr, 0);  // borrowed storage stays
    EXPECT_EQ(array.getData(), nullptr);
    EXPECT_EQ(loaded[1], &a);
}

TEST(Sharray, StringElementsAreDuplicatedAndDestroyed) {
    Tracked::s_live = 0;
    {
        PSharray<Tracked> tracked;
        // The live count runs 1 after resize, 2 after the first append once its temporary is gone,
        // and 3 after the second. That one passes a reference into the storage being replaced, so
        // the value has to be copied before the old element is destroyed. The copy then adds 3,
        // and cutting it to one element removes 2, leaving 4.
        ASSERT_EQ(tracked.resize(1), Zodiv::PE_NOERR);
        ASSERT_EQ(tracked.append(Tracked(4)), Zodiv::PE_NOERR);
        ASSERT_EQ(tracked.append(tracked[0]), Zodiv::PE_NOERR);
        EXPECT_EQ(Tracked::s_live, 3);
        PSharray<Tracked> copy = tracked;
        EXPECT_EQ(Tracked::s_live, 6);
        ASSERT_EQ(copy.resizeWithPreserve(1), Zodiv::PE_NOERR);
        EXPECT_EQ(Tracked::s_live, 4);
    }
    EXPECT_EQ(Tracked::s_live, 0);

    PSharray<Zodiv::PString> names;
    ASSERT_EQ(names.resize(1), Zodiv::PE_NOERR);
    names[0].assign("only");
    PSharray<Zodiv::PString> copy(names);
    EXPECT_NE(copy[0].text(), names[0].text());
    EXPECT_STREQ(copy[0].text(), "only");
    ASSERT_EQ(names.append(Zodiv::PString("second")), Zodiv::PE_NOERR);
    ASSERT_EQ(copy.copyFrom(names), Zodiv::PE_NOERR);  // replaces the in-place string
    EXPECT_STREQ(copy[1].text(), "second");
}

TEST(Sharray, RefusedStorageLeavesTheArrayAlone) {
    int a = 0;
    PSharray<const void*> array;
    ASSERT_EQ(array.append(&a), Zodiv::PE_NOERR);
    {
        AddressSpaceCap cap(size_t(256) << 20);
        // The count is valid because bit 31 is clear, but 0x7FFFFFFF pointers of 8 bytes need
        // almost 16 GiB, far above the cap.
        EXPECT_EQ(array.resizeWithPreserve(0x7FFFFFFF), Zodiv::PE_OUT_OF_MEMORY);
        EXPECT_EQ(array.resize(0x7FFFFFFF), Zodiv::PE_OUT_OF_MEMORY);
    }
    EXPECT_EQ(Elements(array), (std::vector<const void*>{&a}));
    // Here bit 31 is set, which the count word reserves for ownership, so the value itself is
    // refused.
    EXPECT_EQ(array.resize(0x80000000u), Zodiv::PE_INVALID);
}

}  // namespace
