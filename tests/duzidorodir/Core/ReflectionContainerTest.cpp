// Short arrays and strings as reflected members: their class records, masks,
// adoption, member-wise copy and byte swap; and the engine clock's record.
#include <cstring>

#include <gtest/gtest.h>

#include "ReflectionTestClasses.h"
#include "ZodivNamespace.h"
#include "ZodivTimerReflect.h"

namespace reflectiontest {
namespace {

using namespace Zodiv;

// Reflection is started once, before the first test of the suite, because the tests fetch class
// records straight away. Those records are shared between the tests, so the tests change objects
// of the reflected classes and leave the records as they are.
class ReflectionContainers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartReflection(); }
};

// Gives the byte offset of a member by subtracting addresses in a live object. The member must lie
// inside that object: a reference to anything else gives a meaningless offset, and one before it
// wraps round to a huge size_t.
template <class M>
size_t At(const PHolder& object, const M& member) {
    return size_t(reinterpret_cast<const uint8_t*>(&member) - reinterpret_cast<const uint8_t*>(&object));
}

// Null stands for two cases, no member of that name or a member that is not an array, so callers
// check the result before they use it.
const PClassDataMemberArray* ArrayMember(PClassDescriptor* c, const char* name) {
    PClassDataMember* member = c->findDataMember(name);
    return member ? member->asArray() : nullptr;
}

// Reverses all eight bytes: 0x0102030405060708 becomes 0x0807060504030201.
uint64_t Reversed(uint64_t value) { return __builtin_bswap64(value); }

// ---- Class records ----

TEST_F(ReflectionContainers, ShortArrayRecordsAreNamedAfterTheirElements) {
    struct Row {
        PClassDescriptor* record;
        const char* name;
        PType* element;
        // The pointer row has 0x42 where the value rows have 0x40. The extra bit 0x02 is what sets
        // PShape* elements apart, since the element type recorded for them is plain PShape.
        uint32_t elementFlags;
    };
    const Row rows[] = {
        {GetTypeDescriptor<PSharray<PShape*>>(), "PSharray<PShape *>", GetTypeDescriptor<PShape>(), 0x42},
        {GetTypeDescriptor<PSharray<uint64_t>>(), "PSharray<PUInt64>", GetTypeDescriptor<uint64_t>(), 0x40},
        {GetTypeDescriptor<PSharray<PString>>(), "PSharray<PString>", GetTypeDescriptor<PString>(), 0x40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.record->m_name, row.name);
        // Lookup by name must lead to the same record through the type registry and through the
        // global namespace, not to an equal copy.
        EXPECT_EQ(PType::FindType(row.name), row.record);
        EXPECT_EQ(PNamespace::GetGlobalNamespace()->getClassDescriptor(row.name), row.record);
        // 16 bytes for each element type: a 4-byte count, 4 bytes of padding and an 8-byte field
        // at offset 8. An element type wider than 8 bytes would not fit this layout.
        EXPECT_EQ(row.record->m_size, 16u);
        EXPECT_FALSE(row.record->m_flags & PClassDescriptor::FLAG_ABSTRACT);

        PClassDataMember* count = row.record->firstDataMember();
        // A fatal check, because the next lines read through the pointer. It ends the whole test,
        // not just this row.
        ASSERT_NE(count, nullptr);
        EXPECT_STREQ(count->m_name, "m_count");
        EXPECT_EQ(count->m_type, GetTypeDescriptor<uint32_t>());
        EXPECT_NE(count->findAnnotation(GetWriteMaskAnnotationKind()), nullptr);

        PClassDataMember* elements = row.record->nextDataMember(count);
        ASSERT_NE(elements, nullptr);
        EXPECT_STREQ(elements->m_name, "m_u");
        EXPECT_EQ(elements->m_offset, 8u);
        EXPECT_EQ(elements->m_flags, row.elementFlags);
        EXPECT_EQ(elements->m_type, row.element);
        ASSERT_NE(elements->asArray(), nullptr);
        // Inside its own record the element field is a plain dynamic array. The short array kind
        // belongs to a member of another class that has the PSharray as its type.
        EXPECT_EQ(elements->asArray()->m_arrayKind, uint32_t(PARRAY_DYNAMIC));
        EXPECT_EQ(elements->asArray()->m_elementAlignment, 8u);
        // The count and the element field are the whole record; a third member would show up here.
        EXPECT_EQ(row.record->nextDataMember(elements), nullptr);
    }
    // A record keeps its first name and its members are built once.
    EXPECT_EQ(GetTypeDescriptor<PSharray<PShape*>>(), rows[0].record);
    EXPECT_EQ(rows[0].record->nextDataMember(rows[0].record->nextDataMember(rows[0].record->firstDataMember())),
              nullptr);
}

TEST_F(ReflectionContainers, ShortArrayMemberIsKindFour) {
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    const PClassDataMemberArray* shapes = ArrayMember(holder, "m_shapes");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->m_arrayKind, uint32_t(PARRAY_ZODIV_SHARRAY));
    // Two levels of type: m_type is the record of the array class itself, while getElementType
    // looks through it to the class of the elements.
    EXPECT_EQ(shapes->m_type, GetTypeDescriptor<PSharray<PShape*>>());
    EXPECT_EQ(shapes->getElementType(), GetTypeDescriptor<PShape>());
    EXPECT_FALSE(shapes->elementsArePointers());
    EXPECT_EQ(PClassDescriptor::memberStorageSize(shapes, nullptr), 16u);

    // Declared before the holder, so the shapes outlive it; the array holds just their addresses.
    PShape a, b, c;
    PHolder object;
    PClassDataMemberArray* array = const_cast<PClassDataMemberArray*>(shapes);
    EXPECT_EQ(array->getCount(&object), 0u);
    EXPECT_EQ(array->getData(&object), nullptr);
    object.m_shapes.append(&a);
    EXPECT_EQ(array->getCount(&object), 1u);
    EXPECT_EQ(array->getData(&object), &object.m_shapes.m_u.m_one);  // the element lives in the field
    // The second element no longer fits the 8-byte field, so the elements move to separate storage
    // and the field then holds a pointer to it.
    object.m_shapes.append(&b);
    object.m_shapes.append(&c);
    EXPECT_EQ(array->getCount(&object), 3u);
    EXPECT_EQ(static_cast<PShape**>(array->getData(&object))[2], &c);
    // A reflected resize keeps what fits, across the field and the heap.
    ASSERT_EQ(array->resize(&object, 2), PE_NOERR);
    EXPECT_EQ(object.m_shapes.getCount(), 2u);
    EXPECT_EQ(object.m_shapes[0], &a);
    EXPECT_EQ(object.m_shapes[1], &b);
    // Going from two elements to one brings the survivor back into the field. The field held the
    // storage pointer until then, so the element has to be read through that pointer before it is
    // overwritten.
    ASSERT_EQ(array->resize(&object, 1), PE_NOERR);
    EXPECT_EQ(object.m_shapes[0], &a);
    // The opposite move: the element in the field must be saved before a storage pointer replaces
    // it. The added slots read as null, as the check on index 2 shows.
    ASSERT_EQ(array->resize(&object, 3), PE_NOERR);
    EXPECT_EQ(object.m_shapes[0], &a);
    EXPECT_EQ(object.m_shapes[2], nullptr);
}

// Compares three byte images of the holder, each indexed by offset within the object: the
// validation image, the write mask and the default image.
TEST_F(ReflectionContainers, ShortArraysAreMaskedAsCountAndField) {
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    EXPECT_TRUE(holder->m_flags & PClassDescriptor::FLAG_HAS_SHARRAY);
    EXPECT_FALSE(GetTypeDescriptor<PCircle>()->m_flags & PClassDescriptor::FLAG_HAS_SHARRAY);
    // Serves just to measure member offsets; its contents are not compared.
    PHolder o;
    const uint8_t* v = holder->getValidationImage();
    const uint8_t* w = holder->getWriteMaskImage();
    const uint8_t* image = holder->getDefaultImage();
    struct Row {
        size_t offset;
        // Sized for the largest row. The string row uses the first 8 bytes, as its size says.
        uint8_t writeMask[16];
        size_t size;
        const char* what;
    };
    // In little-endian memory order FF FF FF 7F is the word 0x7FFFFFFF, so the mask covers the
    // count but leaves out its top bit.
    const Row rows[] = {
        // Pointer elements are never written; 8-byte values are.
        {At(o, o.m_shapes), {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, "pointer elements"},
        {At(o, o.m_codes),
         {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         16,
         "value elements"},
        {At(o, o.m_name), {0, 0, 0, 0, 0, 0, 0, 0}, 8, "string text"},
        {At(o, o.m_labels), {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, "string elements"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (size_t i = 0; i < row.size; ++i) {
            // A short array's count word is followed by four bytes of padding.
            const bool padding = row.size == 16 && i >= 4 && i < 8;
            // The validation image is 0xFF just where no member lies, here bytes 4 to 7 of a short
            // array, and zero over the count, the field and the string pointer.
            EXPECT_EQ(v[row.offset + i], padding ? 0xFF : 0x00) << i;
            EXPECT_EQ(w[row.offset + i], row.writeMask[i]) << i;
            if (!padding) {
                EXPECT_EQ(image[row.offset + i], 0x00) << i;  // an empty array, no text
            }
        }
    }
}

// ---- Adoption ----

TEST_F(ReflectionContainers, ShortArrayAdoptTakesOneElementInPlaceAndBorrowsMore) {
    PClassDataMemberArray* codes =
        const_cast<PClassDataMemberArray*>(ArrayMember(GetTypeDescriptor<PHolder>(), "m_codes"));
    ASSERT_NE(codes, nullptr);
    // Lives on the stack and is declared before the object. The array may point at it but must not
    // free it, which is why adopted storage has to be marked as not owned.
    uint64_t loaded[3] = {11, 22, 33};

    PHolder object;
    ASSERT_EQ(object.m_codes.resize(4), PE_NOERR);  // owned storage, freed by the first adopt
    EXPECT_EQ(codes->adopt(&object, loaded, 3), PE_NOERR);
    // The count word holds both the number of elements and the ownership mark, so the raw m_count
    // is compared here; getCount gives the number alone.
    EXPECT_EQ(object.m_codes.m_count, 3u | PARRAY_NOT_OWNED);
    // Same address, so three elements are borrowed without a copy.
    EXPECT_EQ(object.m_codes.m_u.m_els, loaded);

    // One element is copied into the field; the borrowed storage is left alone.
    EXPECT_EQ(codes->adopt(&object, loaded + 1, 1), PE_NOERR);
    EXPECT_EQ(object.m_codes.getCount(), 1u);
    EXPECT_EQ(object.m_codes.m_u.m_one, 22u);
    EXPECT_EQ(loaded[1], 22u);

    // Loaded in place: the element stays as it is.
    object.m_codes.m_u.m_one = 77;
    // Source and destination are the same bytes here. An adopt that cleared the field before
    // reading the element would lose the 77.
    EXPECT_EQ(codes->adopt(&object, object.m_codes.inlineStorage(), 1), PE_NOERR);
    EXPECT_EQ(object.m_codes.m_u.m_one, 77u);

    // Refusals leave the array unchanged.
    EXPECT_EQ(codes->adopt(&object, loaded, -1), PE_INVALID);
    // The field has room for one 8-byte value, so a count of 2 cannot be true of storage that lies
    // there.
    EXPECT_EQ(codes->adopt(&object, object.m_codes.inlineStorage(), 2), PE_INVALID);
    // Null is refused when the count is not zero. With a count of zero it is the valid way to
    // empty the array, as the last adopt in this test shows.
    EXPECT_EQ(codes->adopt(&object, nullptr, 1), PE_INVALID);
    EXPECT_EQ(object.m_codes.getCount(), 1u);
    EXPECT_EQ(object.m_codes.m_u.m_one, 77u);

    EXPECT_EQ(codes->adopt(&object, nullptr, 0), PE_NOERR);
    EXPECT_EQ(object.m_codes.getCount(), 0u);
    EXPECT_EQ(object.m_codes.getData(), nullptr);
}

// Here the hooks belong to the array's own record, so the object passed to them is the PSharray
// itself and not a class that contains one.
TEST_F(ReflectionContainers, ElementFieldHookOfTheRecordAdoptsLikeTheMember) {
    PClassDescriptor* record = GetTypeDescriptor<PSharray<uint64_t>>();
    PClassDataMemberArray* field = const_cast<PClassDataMemberArray*>(ArrayMember(record, "m_u"));
    ASSERT_NE(field, nullptr);
    PSharray<uint64_t> array;
    uint64_t loaded[2] = {5, 6};
    EXPECT_EQ(field->adopt(&array, loaded, 2), PE_NOERR);
    EXPECT_EQ(field->getCount(&array), 2u);
    EXPECT_EQ(field->getData(&array), loaded);
    EXPECT_FALSE(array.isOwned());
    // Writing a plain 1 drops the not-owned mark and makes the field hold the element itself.
    // Nothing leaks, since the storage replaced was borrowed from the stack.
    array.m_count = 1;
    array.m_u.m_one = 9;
    // The count decides where the data is: with 2 the hook returned the pointer kept in the field,
    // with 1 it returns the address of the field.
    EXPECT_EQ(field->getData(&array), array.inlineStorage());
    EXPECT_EQ(field->adopt(&array, array.inlineStorage(), 1), PE_NOERR);
    EXPECT_EQ(array.m_u.m_one, 9u);
}

TEST_F(ReflectionContainers, StringRecordAndItsTextHooks) {
    PClassDescriptor* record = GetTypeDescriptor<PString>();
    EXPECT_STREQ(record->m_name, "PString");
    EXPECT_EQ(PType::FindType("PString"), record);
    EXPECT_EQ(record->m_parent, GetTypeDescriptor<PBase>());
    EXPECT_FALSE(record->m_flags & (PClassDescriptor::FLAG_ABSTRACT | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR));
    EXPECT_NE(record->findMethod("c_str"), nullptr);
    EXPECT_TRUE(record->m_flags & PClassDescriptor::FLAG_FULLY_COVERED);
    EXPECT_STREQ(GetTypeDescriptor<PArray<PString>>()->m_name, "PArray<PString>");

    const PClassDataMemberArray* buffer = ArrayMember(record, "m_buffer");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_arrayKind, uint32_t(PARRAY_DYNAMIC));
    EXPECT_EQ(buffer->m_flags, uint32_t(PCLASSMEMBER_READ_ONLY));
    // Text at even addresses leaves the lowest address bit free, and the string uses that bit to
    // mark borrowed text.
    EXPECT_EQ(buffer->m_elementAlignment, 2u);
    EXPECT_EQ(buffer->m_type, GetTypeDescriptor<char>());
    EXPECT_EQ(PClassDescriptor::memberStorageSize(buffer, nullptr), 8u);

    // The alignment is needed: a char array may otherwise start at an odd address, whose low bit
    // would read as the borrowed mark.
    alignas(2) static const char borrowed[] = "hello";
    alignas(2) static const char empty[] = "";
    struct Row {
        const char* buffer;
        uint32_t count;
        const char* data;
    };
    // Counts include the terminator, so "hello" gives 6 and the empty text 1. A buffer with
    // nothing but the mark also counts 1 although its data is null, so a count above zero does not
    // promise a usable pointer.
    const Row rows[] = {
        {nullptr, 0, nullptr},
        {reinterpret_cast<const char*>(uintptr_t(1)), 1, nullptr},
        {reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(borrowed) | 1), 6, borrowed},
        {empty, 1, empty},
    };
    for (const Row& row : rows) {
        PString string;
        string.m_buffer = row.buffer;
        EXPECT_EQ(buffer->getCount(&string), row.count);
        EXPECT_EQ(buffer->getDataConst(&string), row.data);
        // Clears the buffer before the destructor runs. The empty row has no borrowed mark, so the
        // string would otherwise take the static text for its own and free it.
        string.m_buffer = nullptr;  // never owned
    }
}

TEST_F(ReflectionContainers, StringAdoptBorrowsAndFreesOnlyOwnedText) {
    PClassDataMemberArray* buffer =
        const_cast<PClassDataMemberArray*>(ArrayMember(GetTypeDescriptor<PString>(), "m_buffer"));
    ASSERT_NE(buffer, nullptr);
    alignas(2) static const char loaded[] = "loaded";
    alignas(2) static const char other[] = "other";

    PString string("owned");  // freed by the adopt (the leak check sees it otherwise)
    // 7 is the six letters of "loaded" and the terminator.
    EXPECT_EQ(buffer->adopt(&string, const_cast<char*>(loaded), 7), PE_NOERR);
    EXPECT_FALSE(string.isOwned());
    EXPECT_EQ(string.text(), loaded);

    // Borrowed text is never freed (freeing a static would be fatal).
    EXPECT_EQ(buffer->adopt(&string, const_cast<char*>(other), 6), PE_NOERR);
    EXPECT_EQ(string.text(), other);

    // One past an even address is odd, and its low bit could not be told from the borrowed mark,
    // so the text is refused and the old one stays.
    EXPECT_EQ(buffer->adopt(&string, const_cast<char*>(loaded + 1), 6), PE_INVALID);
    EXPECT_EQ(string.text(), other);

    EXPECT_EQ(buffer->adopt(&string, nullptr, 0), PE_NOERR);
    EXPECT_EQ(string.m_buffer, nullptr);
}

// ---- Member-wise copy ----

TEST_F(ReflectionContainers, CopyMembersLeavesTheSourceTheOwner) {
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    PShape a, b, c;
    // The source is declared before the copy and so destroyed after it, which keeps the storage
    // that the copy borrows alive for as long as the copy.
    PHolder source;
    source.m_id = 12;
    source.m_shapes.append(&a);
    // Three values put m_codes in separate storage, while m_shapes and m_labels stay at one
    // element in the field. The copy therefore meets both layouts.
    source.m_codes.append(1);
    source.m_codes.append(2);
    source.m_codes.append(3);
    source.m_name.assign("alpha");
    source.m_labels.append(PString("only"));

    PHolder copy;
    copy.m_name.assign("old name");  // owned: freed when the copy adopts
    copy.m_shapes.append(&b);
    copy.m_shapes.append(&c);  // owned storage: freed too
    copy.m_labels.append(PString("old label"));
    // The destination comes first, the source second.
    holder->copyMembers(&copy, &source);

    EXPECT_EQ(copy.m_id, 12);
    // One element: copied into the copy's own field.
    EXPECT_EQ(copy.m_shapes.getCount(), 1u);
    EXPECT_EQ(copy.m_shapes[0], &a);
    // More: borrowed from the source, never freed by the copy.
    EXPECT_EQ(copy.m_codes.m_count, 3u | PARRAY_NOT_OWNED);
    EXPECT_EQ(copy.m_codes.getData(), source.m_codes.getData());
    // The text is borrowed: same address, borrowed bit set.
    EXPECT_FALSE(copy.m_name.isOwned());
    // Compared through text(), because the raw m_buffer values differ by the borrowed bit.
    EXPECT_EQ(copy.m_name.text(), source.m_name.text());
    EXPECT_TRUE(source.m_name.isOwned());
    // A string held in a field cannot be borrowed: it gets a text of its own.
    ASSERT_EQ(copy.m_labels.getCount(), 1u);
    EXPECT_STREQ(copy.m_labels[0].text(), "only");
    EXPECT_NE(copy.m_labels[0].text(), source.m_labels[0].text());
    EXPECT_TRUE(copy.m_labels[0].isOwned());
    // Destroying both objects frees each text once (the sanitizer checks it).
}

TEST_F(ReflectionContainers, CopyMembersOfABorrowedSourceStaysBorrowed) {
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    alignas(2) static const char name[] = "static";
    uint64_t codes[2] = {4, 5};
    PHolder source;
    source.m_name.adopt(name);
    // The mark is required: these values are on the stack, and an array that owned them would try
    // to free them.
    source.m_codes.setStorage(codes, 2 | PARRAY_NOT_OWNED);
    PHolder copy;
    holder->copyMembers(&copy, &source);
    // The copy points at the original text, not at anything inside the source object.
    EXPECT_EQ(copy.m_name.text(), name);
    EXPECT_FALSE(copy.m_name.isOwned());
    EXPECT_EQ(copy.m_codes.getData(), codes);
    EXPECT_FALSE(copy.m_codes.isOwned());
}

// ---- Byte swap ----

TEST_F(ReflectionContainers, SwappedHolderRoundTrips) {
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    struct Case {
        uint32_t codes;
        const char* what;
    };
    // The counts pick the three states of the field: unused at 0, the value itself at 1, a storage
    // pointer at 3.
    const Case cases[] = {{0, "empty"}, {1, "one value in the field"}, {3, "values out of line"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        PShape a;
        PHolder object;
        object.m_id = 0x01020304;
        object.m_shapes.append(&a);
        for (uint32_t i = 0; i < test.codes; ++i) object.m_codes.append(0x0102030405060708ull + i);
        object.m_name.assign("text");
        object.m_labels.append(PString("label"));
        // Taken before the swap, because the count that tells value from pointer is unreadable
        // while it is in file order.
        const uint64_t* outOfLine = test.codes > 1 ? object.m_codes.m_u.m_els : nullptr;
        const char* text = object.m_name.m_buffer;
        const char* label = object.m_labels[0].m_buffer;

        // To file order: each field is read before its count word is swapped.
        EXPECT_TRUE(holder->endianSwap(&object, false));
        EXPECT_EQ(uint32_t(object.m_id), 0x04030201u);
        EXPECT_EQ(object.m_shapes.m_count, 0x01000000u);
        EXPECT_EQ(object.m_shapes.m_u.m_one, &a);  // pointers are never swapped
        // 3 becomes 0x03000000, which would read as 50331648 elements, so the checks between the
        // two swaps use the raw fields and not getCount or indexing.
        EXPECT_EQ(object.m_codes.m_count, __builtin_bswap32(test.codes));
        // Just this case has a value in the field to reverse. An implementation that looked at the
        // count after swapping it would take the value for a pointer and leave it alone.
        if (test.codes == 1) {
            EXPECT_EQ(object.m_codes.m_u.m_one, Reversed(0x0102030405060708ull));
        }
        if (test.codes > 1) {
            EXPECT_EQ(object.m_codes.m_u.m_els, outOfLine);  // the storage pointer is left alone
            EXPECT_EQ(outOfLine[0], 0x0102030405060708ull);  // and so are the elements
        }
        EXPECT_EQ(object.m_name.m_buffer, text);
        EXPECT_EQ(object.m_labels.m_u.m_one.m_buffer, label);

        // From file order: each count word is swapped before its field is read.
        holder->endianSwapMembers(static_cast<PBase*>(&object), true);
        // The round trip must restore the values, the counts and the text.
        EXPECT_EQ(object.m_id, 0x01020304);
        EXPECT_EQ(object.m_shapes.getCount(), 1u);
        EXPECT_EQ(object.m_codes.getCount(), test.codes);
        for (uint32_t i = 0; i < test.codes; ++i) EXPECT_EQ(object.m_codes[i], 0x0102030405060708ull + i);
        EXPECT_STREQ(object.m_name.text(), "text");
        EXPECT_STREQ(object.m_labels[0].text(), "label");
    }
}

// ---- The record of the class-descriptor class, and the engine clock ----

TEST_F(ReflectionContainers, ClassDescriptorRecordSwapsThroughItsMembers) {
    PClassDescriptor* record = GetTypeDescriptor<PClassDescriptor>();
    EXPECT_EQ(record->firstDataMember(), nullptr);
    // A class descriptor is itself an object of the class this record describes, so a real one can
    // be passed to the swap. Its m_size would come back byte-reversed if the swap touched it.
    PClassDescriptor* holder = GetTypeDescriptor<PHolder>();
    const uint32_t size = holder->m_size;
    EXPECT_TRUE(record->endianSwap(holder, true));  // no members: nothing changes
    EXPECT_EQ(holder->m_size, size);
}

TEST_F(ReflectionContainers, TimerIsAWrappedValueClassWithOneFunction) {
    PClassDescriptor* timer = GetTypeDescriptor<PTimer>();
    EXPECT_STREQ(timer->m_name, "PTimer");
    // A C++ class has a size of at least 1 even without data members, so the record does not say
    // 0.
    EXPECT_EQ(timer->m_size, 1u);
    EXPECT_EQ(timer->m_alignment, 1u);
    EXPECT_EQ(timer->m_parent, nullptr);
    timer->registerMembers();
    // If registration were repeated, GetTime could be listed twice, and the check below that
    // nothing follows it would fail.
    timer->registerMembers();  // a second call changes nothing
    EXPECT_TRUE(timer->membersRegistered());
    EXPECT_EQ(PType::FindType("PTimer"), timer);
    EXPECT_EQ(timer->firstDataMember(), nullptr);
    EXPECT_EQ(timer->m_methods.first(), nullptr);
    // GetTime is kept in the list of functions, apart from the methods, whose list is empty for
    // this class.
    PClassMethod* getTime = timer->findFunction("GetTime");
    ASSERT_NE(getTime, nullptr);
    EXPECT_EQ(timer->m_functions.next(getTime), nullptr);
    // Value types are known to the type registry only, and have no images.
    EXPECT_EQ(PNamespace::GetGlobalNamespace()->getClassDescriptor("PTimer"), nullptr);
    // A caller that walks over records must allow for null here, unlike for PHolder, whose images
    // are read directly above.
    EXPECT_EQ(timer->getDefaultImage(), nullptr);
}

}  // namespace
}  // namespace reflectiontest
