// Types, class descriptors, data members, methods and namespaces.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ReflectionTestClasses.h"
#include "TestSupport.h"
#include "ZodivNamespace.h"
#include "ZodivReflectScriptEnumeration.h"
#include "ZodivTypedObject.h"

namespace reflectiontest {
namespace {

using namespace Zodiv;
using testsupport::CapturedOutput;

// Starts reflection once for the whole suite. The type registry and the global namespace then live
// on from test to test, so a test that links an object of its own into them has to take it out
// again before that object dies.
class Reflection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartReflection(); }
};

// ---- Types ----

TEST_F(Reflection, BasicTypesHaveTheirNamesSizesAndRegistryEntries) {
    struct Row {
        PType* type;
        const char* name;
        uint32_t size;
    };
    const Row rows[] = {
        {GetTypeDescriptor<char>(), "PChar", 1},         {GetTypeDescriptor<uint8_t>(), "PUInt8", 1},
        {GetTypeDescriptor<int16_t>(), "PInt16", 2},      {GetTypeDescriptor<uint16_t>(), "PUInt16", 2},
        {GetTypeDescriptor<int32_t>(), "PInt32", 4},      {GetTypeDescriptor<uint32_t>(), "PUInt32", 4},
        {GetTypeDescriptor<float>(), "float", 4},         {GetTypeDescriptor<double>(), "double", 8},
        {GetTypeDescriptor<PQWord>(), "PUInt128", 16},    {GetTypeDescriptor<int64_t>(), "PInt64", 8},
        {GetTypeDescriptor<uint64_t>(), "PUInt64", 8},    {GetTypeDescriptor<bool>(), "bool", 1},
        {GetTypeTypeDescriptor(), "PType", sizeof(PType)}, {GetTypeDescriptor<PClassDescriptor>(), "PClassDescriptor", sizeof(PClassDescriptor)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.type->m_name, row.name);
        EXPECT_EQ(row.type->m_size, row.size);
        EXPECT_EQ(row.type->m_alignment, row.name[0] == 'P' && row.size == 16 ? 16u : row.type->m_alignment);
        // The lookup must return the very same record, since types are compared by address
        // throughout these tests.
        EXPECT_EQ(PType::FindType(row.name), row.type);
        EXPECT_EQ(row.type->m_hash, HashTypeName(row.name));
    }
    // The fixed-width 64-bit and 8-bit types are other C++ types on Linux, same records.
    EXPECT_EQ(GetTypeDescriptor<long>(), GetTypeDescriptor<long long>());
    EXPECT_EQ(GetTypeDescriptor<int8_t>(), GetTypeDescriptor<char>());
    // The result type has a record that can be reached through its own function, but the registry
    // does not know it by name.
    EXPECT_EQ(GetResultTypeDescriptor()->m_size, 4u);
    EXPECT_EQ(PType::FindType("Zodiv::PResult"), nullptr);
}

TEST_F(Reflection, RegistryRefusesRepeatedAndUnnamedTypes) {
    EXPECT_FALSE(PType::registerType(GetTypeDescriptor<char>()));
    // The name decides and not the record: this is another object for another C++ type, yet
    // "PChar" is taken and the first record keeps it.
    PTypeDefault<int> sameName("PChar");
    EXPECT_FALSE(PType::registerType(&sameName));
    EXPECT_EQ(PType::FindType("PChar"), GetTypeDescriptor<char>());
    PTypeDefault<int> unnamed(nullptr);
    EXPECT_FALSE(PType::registerType(&unnamed));
    EXPECT_EQ(PType::FindType("NoSuchType"), nullptr);

    // The registry keeps the record itself and no copy, as the lookup returns &local. It therefore
    // has to be unregistered while this local object still exists.
    PTypeDefault<int> local("ReflectionLocalType");
    ASSERT_TRUE(PType::registerType(&local));
    EXPECT_EQ(PType::FindType("ReflectionLocalType"), &local);
    PType::unregisterType(&local);
    EXPECT_EQ(PType::FindType("ReflectionLocalType"), nullptr);
    EXPECT_FALSE(local.isRegistered());
}

TEST_F(Reflection, NameHashFollowsTheRegistryFormula) {
    // The empty name leaves the starting value 1973. Each byte then multiplies by 33 and adds its
    // low five bits: "A" gives 1973 * 33 + 1 = 65110.
    EXPECT_EQ(HashTypeName(""), 1973u);
    EXPECT_EQ(HashTypeName("A"), 1973u * 33 + ('A' & 31));
    // Only the low five bits of each byte count: case does not change the hash.
    EXPECT_EQ(HashTypeName("pchar"), HashTypeName("PCHAR"));
}

TEST_F(Reflection, EndianSwapOfBasicTypes) {
    uint8_t byte = 0xAB;
    // A single byte has nothing to swap, but the call still counts as done and returns true.
    EXPECT_TRUE(GetTypeDescriptor<uint8_t>()->endianSwap(&byte, true));
    EXPECT_EQ(byte, 0xAB);
    uint32_t word = 0x11223344;
    EXPECT_TRUE(GetTypeDescriptor<uint32_t>()->endianSwap(&word, true));
    EXPECT_EQ(word, 0x44332211u);
    uint8_t wide[16];
    for (int i = 0; i < 16; ++i) wide[i] = uint8_t(i);
    // The 16 bytes are reversed as one value, byte 0 changing places with byte 15, and not as four
    // separate words.
    EXPECT_TRUE(GetTypeDescriptor<PQWord>()->endianSwap(wide, false));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wide[i], 15 - i);
    uint16_t values[3] = {0x0102, 0x0304, 0x0506};
    // The count is 2 for an array of 3, so the last element must keep its value; this shows that
    // the swap stops at the count.
    EXPECT_TRUE(GetTypeDescriptor<uint16_t>()->endianSwapArray(values, 2, true));
    EXPECT_EQ(values[0], 0x0201);
    EXPECT_EQ(values[1], 0x0403);
    EXPECT_EQ(values[2], 0x0506);
    // The plain type record swaps nothing and says so.
    EXPECT_FALSE(GetTypeTypeDescriptor()->endianSwap(&word, true));
}

TEST_F(Reflection, TypeRecordWritesAndResolvesTypesByName) {
    PType* record = GetTypeTypeDescriptor();
    const void* data = nullptr;
    uint32_t size = 0;
    // A pointer to a type is written as the bytes of its name, and resolveUserFixup() turns them
    // back into a pointer by looking the name up.
    ASSERT_EQ(record->m_userFixupWriter(GetTypeDescriptor<float>(), &data, &size), PE_NOERR);
    // Five characters of "float" and the terminating zero. The zero is part of the size, and the
    // resolver insists on it.
    EXPECT_EQ(size, 6u);
    void* found = nullptr;
    EXPECT_EQ(record->resolveUserFixup(&found, data, size, nullptr), PE_NOERR);
    EXPECT_EQ(found, GetTypeDescriptor<float>());
    EXPECT_EQ(record->resolveUserFixup(&found, "Missing", 8, nullptr), PE_NOT_FOUND);
    // Bytes from a file without their terminating zero are refused, not read past.
    EXPECT_EQ(record->resolveUserFixup(&found, "float", 5, nullptr), PE_NOT_FOUND);
    // The record for int has no resolver at all, which is reported differently from a name that is
    // not found.
    EXPECT_EQ(GetTypeDescriptor<int>()->resolveUserFixup(&found, "x", 2, nullptr), PE_NOT_INITIALIZED);

    PType* classRecord = GetTypeDescriptor<PClassDescriptor>();
    // Class descriptors are written by name in the same way, but their resolver accepts only names
    // that belong to classes: "float" is a registered type and is still refused below.
    ASSERT_EQ(classRecord->m_userFixupWriter(GetTypeDescriptor<PCircle>(), &data, &size), PE_NOERR);
    EXPECT_STREQ(static_cast<const char*>(data), "PCircle");
    EXPECT_EQ(classRecord->resolveUserFixup(&found, data, size, nullptr), PE_NOERR);
    EXPECT_EQ(found, GetTypeDescriptor<PCircle>());
    EXPECT_EQ(classRecord->resolveUserFixup(&found, "float", 6, nullptr), PE_NOT_FOUND);  // not a class
}

TEST_F(Reflection, UnimplementedScriptConversionsPrintTheTypeName) {
    CapturedOutput out;
    int value = 0;
    // These default conversions only print a message, so a null context will do here.
    GetTypeTypeDescriptor()->getValueFromScriptContext(nullptr, &value);
    PTypeDefault<int> unnamed(nullptr);
    unnamed.putPointerToScriptContext(nullptr, &value);
    // Neither message ends in a newline, so the two run together in the captured text. A record
    // without a name is reported as 'Unnamed'.
    EXPECT_EQ(out.take(), "Type::getValueFromScriptContext: Not implemented for 'PType' type"
                          "Type::putPointerToScriptContext: Not implemented for 'Unnamed' type");
}

// ---- Descriptors ----

TEST_F(Reflection, DescriptorsAreBuiltBeforeMainAndRegistered) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    EXPECT_STREQ(circle->m_name, "PCircle");
    EXPECT_EQ(circle->m_size, sizeof(PCircle));
    EXPECT_EQ(circle->m_alignment, alignof(PCircle));
    EXPECT_EQ(circle->m_parent, GetTypeDescriptor<PShape>());
    EXPECT_EQ(GetTypeDescriptor<PShape>()->m_parent, GetTypeDescriptor<PBase>());
    EXPECT_TRUE(circle->membersRegistered());
    // One descriptor can be reached in two ways, through the registry of all types and through the
    // global namespace of classes; both must lead to the same object.
    EXPECT_EQ(PType::FindType("PCircle"), circle);
    EXPECT_EQ(PNamespace::GetGlobalNamespace()->getClassDescriptor("PCircle"), circle);
    // Sequential indices follow construction, all before the first test ran.
    EXPECT_LT(circle->m_sequentialTypeIndex, PClassDescriptor::GetSequentialTypeIndexCount());
    EXPECT_NE(GetTypeDescriptor<PShape>()->m_sequentialTypeIndex, circle->m_sequentialTypeIndex);

    PClassDescriptor* base = GetTypeDescriptor<PBase>();
    EXPECT_STREQ(base->m_name, "PBase");
    // sizeof is never 0 in C++, so this size cannot have been taken from the class. PBase is the
    // root of the hierarchy, hence the null parent.
    EXPECT_EQ(base->m_size, 0u);
    EXPECT_EQ(base->m_parent, nullptr);
}

TEST_F(Reflection, KindFlags) {
    // The mask keeps the four low bits, which tell the kind of class, and leaves the other flags
    // out of the comparison. An ordinary class such as PCircle has none of the four set.
    EXPECT_EQ(GetTypeDescriptor<PCircle>()->m_flags & 0xF, 0u);
    EXPECT_EQ(GetTypeDescriptor<PAbstractThing>()->m_flags & 0xF, 0x2u);
    EXPECT_EQ(GetTypeDescriptor<PClassMember>()->m_flags & 0xF, 0x8u);
    EXPECT_EQ(GetTypeDescriptor<PTypedObject>()->m_flags & 0xF, 0x8u);
    EXPECT_EQ(GetTypeDescriptor<PNamespace>()->m_flags & 0xF, 0x2u);
    EXPECT_EQ(GetTypeDescriptor<PClassDescriptor>()->m_flags & 0xF, 0x2u);
}

TEST_F(Reflection, BaseOffsetsFollowTheParentParts) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // PCircle adds a virtual-table pointer in front of its PShape part.
    EXPECT_EQ(circle->m_offsetFromParent, 8);
    // The offsets add up along the parents: 8 from PCircle to its PShape part and 0 from there to
    // PBase make 8.
    EXPECT_EQ(circle->m_offsetToBase, 8);
    EXPECT_EQ(circle->m_offsetToBaseInAllocatedBlock, 8);
    EXPECT_EQ(GetTypeDescriptor<PShape>()->m_offsetToBase, 0);
    PCircle object;
    // The cast moves the pointer to the PBase part inside the object, so this measures the real
    // layout and compares it with the recorded 8.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(static_cast<PBase*>(&object)) - reinterpret_cast<uint8_t*>(&object), 8);
}

TEST_F(Reflection, IsTypeOfWalksTheParents) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // A class counts as its own type, so the walk starts at the class itself and not at its
    // parent.
    EXPECT_TRUE(circle->isTypeOf(circle));
    EXPECT_TRUE(circle->isTypeOf(GetTypeDescriptor<PShape>()));
    EXPECT_TRUE(circle->isTypeOf(GetTypeDescriptor<PBase>()));
    // The walk goes from child to parent only: a circle is a shape, but a shape is not a circle.
    EXPECT_FALSE(GetTypeDescriptor<PShape>()->isTypeOf(circle));
    // PCircle holds a PCovered as a member, but holding a class does not make it a parent.
    EXPECT_FALSE(circle->isTypeOf(GetTypeDescriptor<PCovered>()));
}

TEST_F(Reflection, ClassIdsGiveEverySubtreeAContiguousRange) {
    // Tests that ran before in this process may have added classes since the
    // start: the ids are given anew over every class now listed.
    ASSERT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
    // The root takes 0 and a parent is numbered before its descendants. If PShape gets n, PCircle
    // gets n + 1.
    EXPECT_EQ(GetTypeDescriptor<PBase>()->m_classId, 0);
    PNamespace* global = PNamespace::GetGlobalNamespace();
    uint32_t listed = 0;
    for (PClassDescriptor* c = global->firstClass(); c; c = global->nextClass(c)) {
        ++listed;
        // A negative id would mean that a listed class was passed over when the ids were given.
        ASSERT_GE(c->m_classId, 0) << c->m_name;
        // Every class lies inside each ancestor's range.
        for (PClassDescriptor* a = c->m_parent; a; a = a->m_parent) EXPECT_GT(c->m_classId, a->m_classId);
    }
    // The class count has to agree with the walk through the list, so no class is counted without
    // being listed or listed without being counted.
    EXPECT_EQ(PClassDescriptor::GetClassCount(), listed);
    // PShape's only descendant is PCircle: it takes the next id.
    EXPECT_EQ(GetTypeDescriptor<PCircle>()->m_classId, GetTypeDescriptor<PShape>()->m_classId + 1);
}

TEST_F(Reflection, SequentialIndexIsGivenBackOnlyByTheLastDescriptor) {
    struct PLocal {};
    const uint32_t before = PClassDescriptor::GetSequentialTypeIndexCount();
    // The descriptors are made with new so that the test can choose the order in which they are
    // destroyed.
    auto* first = new PClassDescriptorAbstract<PLocal>("ReflectionFirst", nullptr, 0, nullptr);
    auto* second = new PClassDescriptorAbstract<PLocal>("ReflectionSecond", nullptr, 0, nullptr);
    EXPECT_EQ(first->m_sequentialTypeIndex, before);
    EXPECT_EQ(second->m_sequentialTypeIndex, before + 1);
    delete first;  // not the last: its number stays used
    EXPECT_EQ(PClassDescriptor::GetSequentialTypeIndexCount(), before + 2);
    delete second;
    // Only the number of the second descriptor comes back. The first one's stays used although the
    // object is gone, so the count ends one above where it began, and the third descriptor takes
    // before + 1 again.
    EXPECT_EQ(PClassDescriptor::GetSequentialTypeIndexCount(), before + 1);
    auto* third = new PClassDescriptorAbstract<PLocal>("ReflectionThird", nullptr, 0, nullptr);
    EXPECT_EQ(third->m_sequentialTypeIndex, before + 1);
    delete third;
}

// ---- Members and methods ----

TEST_F(Reflection, MembersOfEveryKindAreFoundThroughTheHierarchy) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    struct Row {
        const char* name;
        PType* type;
        uint32_t flags;
        uint32_t arrayKind;
        PClassDescriptor* declaredBy;
    };
    // m_id and m_flags are declared in PShape and are found through PCircle. m_next holds a
    // pointer, but its row names the class pointed to; its flags set it apart from m_inner, which
    // is held by value. m_mode is an enumeration listed with its storage type uint8_t and the flag
    // 0x20.
    const Row rows[] = {
        {"m_id", GetTypeDescriptor<int32_t>(), 0, PARRAY_NONE, GetTypeDescriptor<PShape>()},
        {"m_flags", GetTypeDescriptor<uint16_t>(), 0, PARRAY_NONE, GetTypeDescriptor<PShape>()},
        {"m_inner", GetTypeDescriptor<PCovered>(), 0, PARRAY_NONE, circle},
        {"m_next", GetTypeDescriptor<PShape>(), 0x12, PARRAY_NONE, circle},
        {"m_fixed", GetTypeDescriptor<int16_t>(), 0, PARRAY_FIXED_SIZE, circle},
        {"m_wide", GetTypeDescriptor<PQWord>(), 0, PARRAY_NONE, circle},
        {"m_mode", GetTypeDescriptor<uint8_t>(), 0x20, PARRAY_NONE, circle},
        {"m_count", GetTypeDescriptor<uint32_t>(), 0, PARRAY_NONE, circle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PClassDataMember* member = circle->findDataMember(row.name);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->m_type, row.type);
        EXPECT_EQ(member->m_flags, row.flags);
        EXPECT_EQ(member->getArrayKind(), row.arrayKind);
        EXPECT_EQ(member->m_classDescriptor, row.declaredBy);
    }
    EXPECT_EQ(circle->findDataMember("m_missing"), nullptr);
    EXPECT_EQ(circle->findDataMember(nullptr), nullptr);
    // The search climbs to parents and never goes down, so PShape does not see what PCircle adds.
    EXPECT_EQ(GetTypeDescriptor<PShape>()->findDataMember("m_inner"), nullptr);

    // The cast is valid because the loop above has found PARRAY_FIXED_SIZE for this member; a
    // plain member must not be cast this way. The same care applies to m_mode below, which is an
    // enumeration member.
    auto* fixed = static_cast<PClassDataMemberArrayFixedSize*>(circle->findDataMember("m_fixed"));
    EXPECT_EQ(fixed->m_count, 3u);
    EXPECT_EQ(fixed->m_elementAlignment, 2u);
    EXPECT_EQ(static_cast<PClassDataMemberEnum*>(circle->findDataMember("m_mode"))->m_enumValue, 3u);

    // Members lie where the compiler put them, counted from the declaring class's start.
    PCircle object;
    // addressIn() is given the address of the PBase part, 8 bytes into a PCircle. That one address
    // serves members declared in PShape and in PCircle; with &object instead, the results would
    // lie 8 bytes too low.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(static_cast<PBase*>(&object));
    EXPECT_EQ(circle->findDataMember("m_inner")->addressIn(base), reinterpret_cast<const uint8_t*>(&object.m_inner));
    EXPECT_EQ(circle->findDataMember("m_wide")->addressIn(base), reinterpret_cast<const uint8_t*>(&object.m_wide));
    // Reading the value back, 7 here and 5 for m_count, shows that the address leads to the right
    // member.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(circle->findDataMember("m_id")->addressIn(base)), 7);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(circle->findDataMember("m_count")->addressIn(base)), 5u);
}

TEST_F(Reflection, StorageSizeOfMembers) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // A pointer member takes the 8 bytes of the pointer, whatever the size of the class it points
    // to.
    EXPECT_EQ(PClassDescriptor::memberStorageSize(circle->findDataMember("m_next"), nullptr), 8u);
    // The whole array takes 3 * 2 = 6 bytes, so a caller that needs its full size has to multiply
    // by the count.
    EXPECT_EQ(PClassDescriptor::memberStorageSize(circle->findDataMember("m_fixed"), nullptr), 2u);  // one element
    EXPECT_EQ(PClassDescriptor::memberStorageSize(circle->findDataMember("m_inner"), nullptr), sizeof(PCovered));
    PClassDataMember* values = GetTypeDescriptor<PSamples>()->findDataMember("m_values");
    EXPECT_EQ(PClassDescriptor::memberStorageSize(values, nullptr), 8u);  // the stored pointer
    // With this flag the element itself is stored in place of a pointer, so the size falls from 8
    // to the 4 of one float. The record is shared by all tests: the flag is cleared again below,
    // since the next test expects m_flags to be 0.
    values->m_flags |= PCLASSMEMBER_INLINE_SINGLE;
    EXPECT_EQ(PClassDescriptor::memberStorageSize(values, nullptr), 4u);  // one element held inline
    values->m_flags &= ~PCLASSMEMBER_INLINE_SINGLE;
}

TEST_F(Reflection, OutOfLineArraysGoThroughTheirHooks) {
    PClassDescriptor* samples = GetTypeDescriptor<PSamples>();
    // asArray() returns null for a member that is not an array, as m_id shows further down, so the
    // result is checked before use.
    PClassDataMemberArray* values = samples->findDataMember("m_values")->asArray();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_arrayKind, PARRAY_DYNAMIC);
    EXPECT_EQ(values->m_flags, 0u);  // seen as a pointer only while being added
    PSamples object;
    float data[2] = {1.0f, 2.0f};
    EXPECT_EQ(values->adopt(&object, data, 2), PE_NOERR);
    EXPECT_EQ(values->getCount(&object), 2u);
    // The same address comes back, so adopting takes over the pointer and copies no elements.
    EXPECT_EQ(values->getData(&object), data);  // no data hook: the stored pointer
    // A negative count is refused as invalid, while the resize that this array does not offer is
    // reported as unsupported.
    EXPECT_EQ(values->adopt(&object, data, -1), PE_INVALID);
    EXPECT_EQ(values->resize(&object, 4), PE_UNSUPPORTED);

    PClassDataMemberArray* fixed = GetTypeDescriptor<PCircle>()->findDataMember("m_fixed")->asArray();
    PCircle circle;
    // The elements of a fixed array lie inside the object, so it cannot take over storage from
    // elsewhere. Its count of 3 belongs to the record.
    EXPECT_EQ(fixed->adopt(static_cast<PBase*>(&circle), data, 1), PE_UNSUPPORTED);
    EXPECT_EQ(fixed->getCount(&circle), 3u);
    EXPECT_EQ(GetTypeDescriptor<PCircle>()->findDataMember("m_id")->asArray(), nullptr);

    // Kind 3: an engine array held by value, with its own class record.
    PClassDataMemberArray* ids = samples->findDataMember("m_ids")->asArray();
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->m_arrayKind, PARRAY_ZODIV_ARRAY);
    // The array is a class in its own right, so its member's type is a class descriptor named
    // after the element type. Inside that class, m_els is again an array member, this time of the
    // dynamic kind.
    PClassDescriptor* arrayClass = AsClass(ids->m_type);
    ASSERT_NE(arrayClass, nullptr);
    EXPECT_STREQ(arrayClass->m_name, "PArray<PUInt16>");
    EXPECT_EQ(PType::FindType("PArray<PUInt16>"), arrayClass);
    EXPECT_EQ(arrayClass->findDataMember("m_els")->getArrayKind(), PARRAY_DYNAMIC);
    // The element type is found through the array class: the type of m_ids is the array, and that
    // of its elements is uint16_t.
    EXPECT_EQ(ids->getElementType(), GetTypeDescriptor<uint16_t>());
    EXPECT_FALSE(ids->elementsArePointers());
    EXPECT_EQ(ids->resize(&object, 3), PE_NOERR);
    EXPECT_EQ(ids->getCount(&object), 3u);
    uint16_t loaded[2] = {5, 6};
    EXPECT_EQ(ids->adopt(&object, loaded, -2), PE_INVALID);
    EXPECT_EQ(ids->adopt(&object, loaded, 2), PE_NOERR);  // the owned storage is freed
    EXPECT_EQ(ids->getData(&object), loaded);
    // The ownership mark shares one word with the count. Two adopted elements are stored as 2 |
    // PARRAY_NOT_OWNED, and getCount() takes the mark off again. The mark matters here because
    // loaded is a local array that must not be freed.
    EXPECT_EQ(object.m_ids.m_count, 2u | PARRAY_NOT_OWNED);
    EXPECT_EQ(ids->getCount(&object), 2u);

    PClassDataMemberArrayDynamic<float> noHooks(nullptr, GetTypeDescriptor<float>(), "m_none", 0, 0, 4, nullptr,
                                                nullptr, nullptr);
    // Without hooks an array member reads as empty, and adopting into it fails with
    // PE_NOT_INITIALIZED. The null class in the constructor keeps it out of every class.
    EXPECT_EQ(noHooks.getCount(&object), 0u);
    EXPECT_EQ(noHooks.adopt(&object, data, 1), PE_NOT_INITIALIZED);
}

TEST_F(Reflection, RefusedDataMembersAreNotLinked) {
    PClassDescriptor* covered = GetTypeDescriptor<PCovered>();
    // Same name as an existing member: the first registration wins.
    PClassDataMember duplicate(covered, GetTypeDescriptor<int32_t>(), "m_a", 4, 0);
    // The constructor itself tries to link the member and can return no code, so isLinked() tells
    // the outcome, and the explicit addDataMember() call shows the reason.
    EXPECT_FALSE(duplicate.isLinked());
    EXPECT_NE(covered->findDataMember("m_a"), &duplicate);
    EXPECT_EQ(covered->addDataMember(&duplicate, nullptr), PE_DUPLICATE);
    // Past the end of the class.
    PClassDataMember outside(covered, GetTypeDescriptor<int32_t>(), "m_outside", 6, 0);
    // The member would cover bytes 6 to 9, and the class ends before that.
    EXPECT_FALSE(outside.isLinked());
    EXPECT_EQ(covered->addDataMember(&outside, nullptr), PE_INVALID);
    // Unnamed.
    PClassDataMember unnamed(covered, GetTypeDescriptor<int32_t>(), nullptr, 0, 0);
    // Without a name the member could never be found by findDataMember(), so it is not linked at
    // all.
    EXPECT_FALSE(unnamed.isLinked());
    EXPECT_EQ(covered->addDataMember(&unnamed, nullptr), PE_NOT_INITIALIZED);
    // A parent's member name is taken for the child too.
    PClassDataMember shadow(GetTypeDescriptor<PCircle>(), GetTypeDescriptor<int32_t>(), "m_id", 8, 0);
    // Data members are stricter than methods here: the next test adds a method whose name exists
    // in the parent, and it is accepted.
    EXPECT_FALSE(shadow.isLinked());
}

TEST_F(Reflection, MethodsFunctionsAndStaticData) {
    PClassDescriptor* shape = GetTypeDescriptor<PShape>();
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // Own method wins; a parent's is found when the class has none.
    EXPECT_EQ(circle->findMethodInHierarchy("area")->m_classDescriptor, circle);
    EXPECT_EQ(circle->findMethodInHierarchy("describe")->m_classDescriptor, shape);
    EXPECT_EQ(circle->findMethod("describe"), nullptr);
    // Functions are inherited in the same way as methods: PCircle has no Create of its own and
    // gets PShape's record, not a copy.
    EXPECT_EQ(circle->findFunctionInHierarchy("Create"), shape->findFunction("Create"));
    EXPECT_EQ(circle->findFunction("Create"), nullptr);
    EXPECT_EQ(circle->findMethodInHierarchy(nullptr), nullptr);

    PClassMethod again(circle, "area");
    // Duplicates are judged within the class alone, and PCircle already has an area().
    EXPECT_EQ(circle->addMethod(&again), PE_DUPLICATE);
    PClassMethod unnamed(circle, nullptr);
    EXPECT_EQ(circle->addMethod(&unnamed), PE_NOT_INITIALIZED);
    PClassMethod inParent(circle, "describe");  // present only in the parent: accepted
    // Constructing a PClassMethod does not link it, unlike a data member; if it did, this call
    // would report a duplicate.
    EXPECT_EQ(circle->addMethod(&inParent), PE_NOERR);
    EXPECT_EQ(circle->findMethodInHierarchy("describe"), &inParent);
    // The method is a local object, so it has to leave the list of PCircle before the test ends,
    // or the class would keep a pointer to it. Once it is out, describe is again found in PShape.
    inParent.PSimpleDoubleListElement<PClassMember>::unlink();

    int32_t variable = 3;
    PClassStaticData data(shape, "s_counter", 0, GetTypeDescriptor<int32_t>(), &variable);
    EXPECT_EQ(shape->addStaticData(&data), PE_NOERR);
    // Static data is looked up through the parents too: the entry belongs to PShape and is found
    // from PCircle.
    EXPECT_EQ(circle->findStaticDataInHierarchy("s_counter"), &data);
    EXPECT_EQ(circle->findStaticDataInHierarchy("s_none"), nullptr);
    // This record and the variable it points to are both local, so it is unlinked as well.
    data.PSimpleDoubleListElement<PClassMember>::unlink();

    // The reflection classes describe themselves, with methods and functions that are found like
    // those of any other class.
    EXPECT_NE(GetTypeDescriptor<PClassDescriptor>()->findMethod("isTypeOf"), nullptr);
    EXPECT_NE(GetTypeDescriptor<PNamespace>()->findFunction("GetGlobalNamespace"), nullptr);
    EXPECT_NE(GetTypeDescriptor<PNamespace>()->findMethod("getClassDescriptor"), nullptr);
}

TEST_F(Reflection, OwnedNamesAreCopies) {
    char name[] = "temporary";
    PClassMember owned(nullptr, name, PCLASSMEMBER_OWNED_NAME);
    // The source is changed after construction, so a member that had only kept the pointer would
    // now read "Xemporary".
    name[0] = 'X';
    EXPECT_STREQ(owned.m_name, "temporary");
    EXPECT_NE(owned.m_name, name);
}

TEST_F(Reflection, AnnotationsAreFoundByKindIdentity) {
    PClassDataMember* count = GetTypeDescriptor<PCircle>()->findDataMember("m_count");
    PAnnotation* mask = count->findAnnotation(GetWriteMaskAnnotationKind());
    ASSERT_NE(mask, nullptr);
    // The value is handed out as an untyped address, so the reader has to know that this kind
    // stores a uint32_t. The mask has every bit set but the highest.
    EXPECT_EQ(*static_cast<const uint32_t*>(mask->getValueAddress()), 0x7FFFFFFFu);
    // The kind is compared by address. This one has the same name but is another object, so it
    // matches nothing; callers must use the shared kind that GetWriteMaskAnnotationKind() returns.
    PAnnotationKind lookalike = {"WriteMask", nullptr};
    EXPECT_EQ(count->findAnnotation(&lookalike), nullptr);
}

TEST_F(Reflection, DynamicTypeInterfaceAnswersPerObject) {
    struct PTypeByFlag final : PIClassDataMemberDynamicType {
        using PIClassDataMemberDynamicType::PIClassDataMemberDynamicType;
        PType* getTypeForInstance(const void* object) const override {
            // The choice is made from the object's own data: the int32_t at its start selects
            // float when it is not zero and int32_t when it is.
            return *static_cast<const int32_t*>(object) ? GetTypeDescriptor<float>() : GetTypeDescriptor<int32_t>();
        }
    };
    PClassDataMember member(nullptr, GetTypeDescriptor<int32_t>(), "m_value", 0, 0);
    {
        // Constructing the interface ties it to the member and sets the flag. The inner block ends
        // its life early, so that the checks after it can see the member let go of it.
        PTypeByFlag dynamicType(&member);
        EXPECT_EQ(member.m_flags & PCLASSMEMBER_DYNAMIC_TYPE, PCLASSMEMBER_DYNAMIC_TYPE);
        const int32_t on = 1, off = 0;
        EXPECT_EQ(member.getTypeForInstance(&on), GetTypeDescriptor<float>());
        EXPECT_EQ(member.getTypeForInstance(&off), GetTypeDescriptor<int32_t>());
    }
    EXPECT_EQ(member.m_dynamicType, nullptr);
    // With no interface attached the declared type is returned and the object is not looked at, so
    // null can be passed.
    EXPECT_EQ(member.getTypeForInstance(nullptr), GetTypeDescriptor<int32_t>());
}

// ---- Namespaces ----

// A parentless class of its own for namespace tests, moved into a given namespace.
struct PNamespaceProbe {};
// Only names the namespace it belongs to; construction does not add it there. Each test calls
// addClass() itself and so controls the order of arrival. The objects are locals, so the ones that
// were added also have to be removed.
class LocalClass : public PClassDescriptorAbstract<PNamespaceProbe> {
public:
    LocalClass(PNamespace* ns, const char* name, PClassDescriptor* parent)
        : PClassDescriptorAbstract(name, parent, 0, nullptr) {
        m_namespace = ns;
    }
};

// Puts a space after each name, the last one too, so the expected strings end in a space.
std::string Order(const PNamespace& ns) {
    std::string order;
    for (PClassDescriptor* c = ns.firstClass(); c; c = ns.nextClass(c)) order += std::string(c->m_name) + " ";
    return order;
}

TEST_F(Reflection, ClassesFollowTheirParentsInANamespace) {
    PNamespace cluster;
    LocalClass a(&cluster, "A", nullptr), b(&cluster, "B", &a), c(&cluster, "C", &a), d(&cluster, "D", &b);
    // D completes before its parent: it waits in B's ring, outside the list.
    cluster.addClass(&d);
    // A class whose parent is not listed yet cannot be found by name.
    EXPECT_EQ(cluster.getClassDescriptor("D"), nullptr);
    cluster.addClass(&a);
    cluster.addClass(&b);
    cluster.addClass(&c);
    // A new class goes straight behind its parent, in front of the children already there. A and B
    // give "A B D", since the waiting D comes in with B, and C then goes between A and B.
    EXPECT_EQ(Order(cluster), "A C B D ");
    cluster.addClass(&b);  // already there: nothing changes
    EXPECT_EQ(Order(cluster), "A C B D ");
    EXPECT_EQ(cluster.getClassDescriptor(nullptr), nullptr);
    // The classes are destroyed before the namespace, which was declared first, so they are taken
    // out while they still exist.
    for (LocalClass* x : {&a, &b, &c, &d}) cluster.removeClass(x);
}

TEST_F(Reflection, DuplicateClassNamesAreRefusedWithAMessage) {
    PNamespace cluster;
    LocalClass first(&cluster, "Twin", nullptr), second(&cluster, "Twin", nullptr);
    CapturedOutput out;
    cluster.addClass(&first);
    // The refused class is not listed, so only the first one is removed at the end.
    cluster.addClass(&second);
    EXPECT_EQ(out.take(), "A class descriptor with the name \"Twin\" already exists in this namespace\n");
    EXPECT_EQ(Order(cluster), "Twin ");
    EXPECT_EQ(cluster.getClassDescriptor("Twin"), &first);
    cluster.removeClass(&first);
}

TEST_F(Reflection, ClusterNamespacesJoinAndLeaveTheGlobalOne) {
    PNamespace* global = PNamespace::GetGlobalNamespace();
    PNamespace cluster;
    // Same name as a global class: the cluster does not see the global one.
    LocalClass local(&cluster, "PCircle", nullptr);
    cluster.addClass(&local);
    EXPECT_EQ(cluster.getClassDescriptor("PCircle"), &local);
    // The global namespace searches its own classes first, so the class of the same name in the
    // cluster does not hide PCircle.
    EXPECT_EQ(global->getClassDescriptor("PCircle"), GetTypeDescriptor<PCircle>());
    // Adding the first class made the cluster a child of the global namespace. Removing the last
    // one takes it out again, and the next addClass() lets it rejoin.
    EXPECT_EQ(global->m_children.first(), &cluster);

    LocalClass onlyHere(&cluster, "ReflectionOnlyInCluster", nullptr);
    cluster.addClass(&onlyHere);
    EXPECT_EQ(global->getClassDescriptor("ReflectionOnlyInCluster"), &onlyHere);  // through the child

    cluster.removeClass(&local);
    cluster.removeClass(&onlyHere);
    EXPECT_TRUE(global->m_children.isEmpty());
    cluster.addClass(&local);
    EXPECT_EQ(global->m_children.first(), &cluster);
    // Leaving the cluster empty also takes it off the global list of children, which would
    // otherwise point to a local object after the test.
    cluster.removeClass(&local);
}

TEST_F(Reflection, AddingAfterInitialisationWarnsAndComputesOffsets) {
    PNamespace ns;
    // The state is set by hand, which lets the test add a late class without running the
    // initialisation.
    ns.m_state = PNamespace::STATE_INITIALISED;
    LocalClass late(&ns, "Late", nullptr);
    late.m_offsetFromParent = 8;
    CapturedOutput out;
    ns.addClass(&late);
    EXPECT_EQ(out.take(), "Adding class 'Late' to namespace after initialization\n");
    // The class is accepted in spite of the warning, and addClass() works out its offset at once.
    // It has no parent, so the 8 is carried over unchanged.
    EXPECT_EQ(late.m_offsetToBase, 8);
    ns.removeClass(&late);
}

TEST_F(Reflection, TerminationEmptiesTheNamespaceAndClearsRegistration) {
    PNamespace ns;
    LocalClass a(&ns, "A", nullptr), b(&ns, "B", &a);
    // Completing the registration sets the state that terminate() has to clear, which addClass()
    // is not shown to do here; b is checked once in between so that the later checks mean
    // something.
    a.completeRegistration();
    b.completeRegistration();
    EXPECT_TRUE(b.membersRegistered());
    ns.terminate();
    // Termination takes out parent and child alike, so no removeClass() is needed before the local
    // classes are destroyed.
    EXPECT_TRUE(ns.isEmpty());
    EXPECT_FALSE(a.membersRegistered());
    EXPECT_FALSE(b.membersRegistered());
    EXPECT_EQ(ns.m_state, PNamespace::STATE_NOT_INITIALISED);
}

// ---- Script enumerations ----

TEST_F(Reflection, ScriptEnumerationsAreFoundByName) {
    using namespace Zodiv::PScripting;
    // Nothing takes these enumerations out of the list again, so the table and both objects are
    // static and outlive the test. "Dynamic" appears twice, with the values 1 and 9.
    static const PScriptEnumerationValue kinds[] = {{"Static", 0}, {"Dynamic", 1}, {"Kinematic", 2}, {"Dynamic", 9}};
    static PScriptEnumeration kindEnum("ReflectionKinds");
    static PScriptEnumeration again("ReflectionKinds");
    RegisterScriptEnumeration(&kindEnum, kinds, 4);
    RegisterScriptEnumeration(&again, kinds, 1);  // same name: not linked
    // The first registration of a name stays, as with types; the second has just one entry and
    // would not know "Dynamic".
    EXPECT_EQ(FindScriptEnumeration("ReflectionKinds"), &kindEnum);
    EXPECT_EQ(FindScriptEnumeration("Nothing"), nullptr);
    EXPECT_EQ(FindScriptEnumeration(nullptr), nullptr);
    uint32_t value = 0;
    // The search stops at the first match, so the entry with the value 9 can never be reached by
    // name.
    EXPECT_TRUE(kindEnum.findValue("Dynamic", &value));
    EXPECT_EQ(value, 1u);  // the first entry of that name
    EXPECT_FALSE(kindEnum.findValue("Ghost", &value));
    EXPECT_FALSE(kindEnum.findValue(nullptr, &value));
}

}  // namespace
}  // namespace reflectiontest
