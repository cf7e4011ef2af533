// Classes built at load time: layout of added and removed members, refusals,
// images and merging of default bytes, destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "ReflectionTestClasses.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivNamespace.h"

namespace dynamicclasstest {

using namespace Zodiv;

// A super class of 20 bytes, alignment 4.
struct PTwenty : PBase {
    ZODIV_CLASS(PTwenty);
    uint32_t m_words[5] = {1, 2, 3, 4, 5};
};
ZODIV_CONCRETE_CLASS(PTwenty, PBase) { ZODIV_MEMBER(m_words); }

// Counts its destructions by tag.
struct PTagged : PBase {
    ZODIV_CLASS(PTagged);
    ~PTagged() { ++s_destroyed[m_tag & 3]; }
    uint32_t m_tag = 0;
    static inline uint32_t s_destroyed[4] = {};
};
ZODIV_CONCRETE_CLASS(PTagged, PBase) { ZODIV_MEMBER(m_tag); }

class DynamicClass : public ::testing::Test {
protected:
    void SetUp() override {
        reflectiontest::StartReflection();
        m_super = GetTypeDescriptor<PTwenty>();
        m_super->ensureImagesBuilt();
        ASSERT_EQ(m_super->m_size, 20u);
        m_class = new PClassDescriptorDynamic(&m_namespace, "PGrown", m_super);
        m_class->completeRegistration();
    }

    PNamespace m_namespace;  // deletes the classes built in it
    PClassDescriptor* m_super = nullptr;
    PClassDescriptorDynamic* m_class = nullptr;
};

TEST_F(DynamicClass, StartsAsItsSuperClass) {
    EXPECT_EQ(m_class->m_size, 20u);
    EXPECT_EQ(m_class->m_actualSize, 20u);
    EXPECT_EQ(m_class->m_alignment, 4u);
    EXPECT_EQ(m_class->m_offsetFromParent, -20);
    EXPECT_TRUE(m_class->getFlags() & PClassDescriptor::FLAG_DYNAMIC);
    EXPECT_STREQ(m_class->m_name, "PGrown");
    EXPECT_EQ(PType::FindType("PGrown"), m_class);
    EXPECT_EQ(m_namespace.getClassDescriptor("PGrown"), m_class);
    // Its default image begins with the super class's.
    PTwenty expected;
    EXPECT_EQ(std::memcmp(m_class->getDefaultImage(), &expected, 20), 0);
}

TEST_F(DynamicClass, MembersAreLaidOutAfterTheSuperClass) {
    PClassDataMemberDynamic* a = CreateDynamicDataMember(m_class, "m_a", GetTypeDescriptor<uint8_t>(), 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_offset, 0u);
    EXPECT_EQ(m_class->m_size, 24u);  // only the byte: 21 rounded to 4
    PClassDataMemberDynamic* b = CreateDynamicDataMember(m_class, "m_b", GetTypeDescriptor<uint32_t>(), 0, nullptr);
    PClassDataMemberDynamic* c =
        CreateDynamicDataMember(m_class, "m_c", GetTypeDescriptor<float>(), PCLASSMEMBER_POINTER, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(b->m_offset, 4u);
    EXPECT_EQ(c->m_offset, 12u);
    EXPECT_EQ(m_class->m_actualSize, 40u);
    EXPECT_EQ(m_class->m_alignment, 8u);
    EXPECT_EQ(m_class->m_size, 40u);
    EXPECT_EQ(m_class->m_currentMemberCount, 3);
    EXPECT_EQ(c->m_flags & (PCLASSMEMBER_OWNED_NAME | PCLASSMEMBER_POINTER),
              uint32_t(PCLASSMEMBER_OWNED_NAME | PCLASSMEMBER_POINTER));
    EXPECT_STREQ(b->m_name, "m_b");

    // Removing the middle member closes the gap; the alignment stays.
    m_class->removeDataMember(b);
    EXPECT_EQ(c->m_offset, 4u);
    EXPECT_EQ(m_class->m_size, 32u);
    EXPECT_EQ(m_class->m_alignment, 8u);
    delete b;
}

TEST_F(DynamicClass, RefusesTakenNamesAndSelfContainment) {
    EXPECT_EQ(CreateDynamicDataMember(m_class, "m_words", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
    EXPECT_EQ(CreateDynamicDataMember(m_class, nullptr, GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
    EXPECT_EQ(CreateDynamicDataMember(m_class, "m_self", m_class, 0, nullptr), nullptr);
    PClassDescriptorDynamic* derived = new PClassDescriptorDynamic(&m_namespace, "PGrownMore", m_class);
    derived->completeRegistration();
    EXPECT_EQ(CreateDynamicDataMember(m_class, "m_child", derived, 0, nullptr), nullptr);
    EXPECT_NE(CreateDynamicDataMember(m_class, "m_link", m_class, PCLASSMEMBER_POINTER, nullptr), nullptr);
    PClassDescriptor* abstract = GetTypeDescriptor<reflectiontest::PAbstractThing>();
    EXPECT_EQ(CreateDynamicDataMember(m_class, "m_abstract", abstract, 0, nullptr), nullptr);
    EXPECT_NE(CreateDynamicDataMember(m_class, "m_embedded", GetTypeDescriptor<reflectiontest::PCovered>(), 0, nullptr),
              nullptr);
    EXPECT_EQ(m_class->m_currentMemberCount, 2);
}

TEST_F(DynamicClass, MergingDefaultsTouchesOnlyMemberBytes) {
    ASSERT_NE(CreateDynamicDataMember(m_class, "m_a", GetTypeDescriptor<uint8_t>(), 0, nullptr), nullptr);
    ASSERT_NE(CreateDynamicDataMember(m_class, "m_b", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
    ASSERT_EQ(m_class->m_size, 28u);
    const uint8_t* image = m_class->getDefaultImage();
    uint8_t before[28];
    std::memcpy(before, image, 28);
    uint8_t given[28];
    std::memset(given, 0x5C, sizeof(given));
    MergeDefaultImage(m_class, given);
    for (uint32_t i = 0; i < 28; ++i) {
        const bool member = i < 21 || i >= 24;  // padding 21..23
        EXPECT_EQ(image[i], member ? 0x5C : before[i]) << i;
    }
    MergeDefaultImage(m_class, nullptr);  // nothing
    // Objects of the class start from the merged image.
    alignas(8) uint8_t object[28] = {};
    ASSERT_NE(m_class->constructObject(object + m_class->m_offsetToBaseInAllocatedBlock), nullptr);
    EXPECT_EQ(object[25], 0x5C);
}

TEST_F(DynamicClass, DestroyingTheClassGivesBackItsTypeIndex) {
    const uint32_t count = PClassDescriptor::GetSequentialTypeIndexCount();
    auto* last = new PClassDescriptorDynamic(&m_namespace, "PLast", m_super);
    EXPECT_EQ(last->m_sequentialTypeIndex, count);
    last->completeRegistration();
    CreateDynamicDataMember(last, "m_x", GetTypeDescriptor<double>(), 0, nullptr);
    delete last;
    EXPECT_EQ(PClassDescriptor::GetSequentialTypeIndexCount(), count);
    EXPECT_EQ(PType::FindType("PLast"), nullptr);
    EXPECT_EQ(m_namespace.getClassDescriptor("PLast"), nullptr);
}

// A class built at load time held by value in another is destroyed where its
// bytes lie, its super class's part first in them.
TEST_F(DynamicClass, DestroyingAnObjectDestroysTheObjectsItHoldsByValueInPlace) {
    PClassDescriptor* tagged = GetTypeDescriptor<PTagged>();
    ASSERT_GT(tagged->m_size, 0u);
    auto* inner = new PClassDescriptorDynamic(&m_namespace, "PTaggedInner", tagged);
    inner->completeRegistration();
    ASSERT_NE(CreateDynamicDataMember(inner, "m_weight", GetTypeDescriptor<float>(), 0, nullptr), nullptr);
    auto* outer = new PClassDescriptorDynamic(&m_namespace, "PTaggedOuter", tagged);
    outer->completeRegistration();
    PClassDataMemberDynamic* held = CreateDynamicDataMember(outer, "m_inner", inner, 0, nullptr);
    ASSERT_NE(held, nullptr);

    alignas(16) uint8_t block[128] = {};
    ASSERT_LE(outer->m_size, sizeof(block));
    auto* outerPart = new (block) PTagged;
    auto* innerPart = new (block + tagged->m_size + held->m_offset) PTagged;
    outerPart->m_tag = 1;
    innerPart->m_tag = 2;
    for (uint32_t& n : PTagged::s_destroyed) n = 0;
    EXPECT_TRUE(outer->destructInPlace(block + outer->m_offsetToBaseInAllocatedBlock));
    EXPECT_EQ(PTagged::s_destroyed[1], 1u) << "the holder's own super class part";
    EXPECT_EQ(PTagged::s_destroyed[2], 1u) << "the object held by value";
}

// A class whose super class cannot be constructed builds its image from parts:
// an object it holds by value takes its class's image where its bytes lie.
TEST_F(DynamicClass, AnImageFromPartsHoldsTheImageOfAnObjectHeldByValueWhereItLies) {
    PClassDescriptor* abstract = GetTypeDescriptor<reflectiontest::PAbstractThing>();
    ASSERT_NE(CreateDynamicDataMember(m_class, "m_x", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
    auto* holder = new PClassDescriptorDynamic(&m_namespace, "PPartsHolder", abstract);
    holder->completeRegistration();
    PClassDataMemberDynamic* held = CreateDynamicDataMember(holder, "m_inner", m_class, 0, nullptr);
    ASSERT_NE(held, nullptr);
    const uint8_t* image = holder->getDefaultImage();
    ASSERT_NE(image, nullptr);
    ASSERT_LE(abstract->m_size + held->m_offset + m_class->m_size, holder->m_size);
    EXPECT_EQ(std::memcmp(image + abstract->m_size + held->m_offset, m_class->getDefaultImage(), m_class->m_size), 0);
}

// Objects laid out for one class built at load time may live on as objects of
// another only when both lay out the same super class and the same members.
TEST_F(DynamicClass, TheSameLayoutIsTheSameSuperClassAndMembers) {
    // Registered, so that the namespace deletes them; none or two members, m_a and m_b.
    auto build = [this](const char* name, PClassDescriptor* super, PType* second, uint32_t secondFlags) {
        auto* c = new PClassDescriptorDynamic(&m_namespace, name, super);
        c->completeRegistration();
        if (!second) return c;
        CreateDynamicDataMember(c, "m_a", GetTypeDescriptor<uint32_t>(), 0, nullptr);
        CreateDynamicDataMember(c, "m_b", second, secondFlags, nullptr);
        return c;
    };
    PClassDescriptor* tagged = GetTypeDescriptor<PTagged>();
    PClassDescriptorDynamic* one = build("POne", m_super, GetTypeDescriptor<uint64_t>(), 0);
    ASSERT_EQ(one->m_size, 32u);
    EXPECT_TRUE(HasSameLayout(one, one));
    EXPECT_TRUE(HasSameLayout(one, build("PSame", m_super, GetTypeDescriptor<uint64_t>(), 0)));
    PClassDescriptorDynamic* again = build("POneAgain", m_super, GetTypeDescriptor<uint64_t>(), 0);
    EXPECT_TRUE(HasSameLayout(build("PHoldsOne", m_super, one, 0), build("PHoldsAgain", m_super, again, 0)));
    struct Case {
        const char* m_what;
        PClassDescriptor* m_other;
    };
    const Case differ[] = {
        {"another member type", build("PDouble", m_super, GetTypeDescriptor<double>(), 0)},
        {"a pointer for a value", build("PPointer", m_super, tagged, PCLASSMEMBER_POINTER)},
        {"another super class", build("POnTagged", tagged, GetTypeDescriptor<uint64_t>(), 0)},
        {"no members", build("PNoMembers", m_super, nullptr, 0)},
        {"a class of the program", m_super},
        {"none", nullptr},
    };
    for (const Case& c : differ) {
        EXPECT_FALSE(HasSameLayout(one, c.m_other)) << c.m_what;
        EXPECT_FALSE(HasSameLayout(c.m_other, one)) << c.m_what;
    }
    // Held by value, a class of the same size but another layout differs too.
    EXPECT_FALSE(
        HasSameLayout(build("PHoldsOneToo", m_super, one, 0), build("PHoldsDouble", m_super, differ[0].m_other, 0)));
}

// The record classes' default instances: what a stored class or member
// starts from before a load fills it in.
TEST(DynamicRecords, DefaultInstancesAreAnUnnamedClassAndThePlaceholderMember) {
    reflectiontest::StartReflection();
    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassDataMemberDynamic>();
    EXPECT_STREQ(classRecord->m_name, "PClassDescriptorDynamic");
    EXPECT_STREQ(memberRecord->m_name, "PClassDataMemberDynamic");
    auto* defaultClass =
        static_cast<PClassDescriptorDynamic*>(static_cast<PBase*>(classRecord->getDefaultInstance()));
    ASSERT_NE(defaultClass, nullptr);
    EXPECT_EQ(defaultClass->m_name, nullptr);
    EXPECT_EQ(defaultClass->m_parent, GetTypeDescriptor<PBase>());
    EXPECT_NE(defaultClass->m_flags & PClassDescriptor::FLAG_DYNAMIC, 0u);
    auto* defaultMember =
        static_cast<PClassDataMemberDynamic*>(static_cast<PBase*>(memberRecord->getDefaultInstance()));
    ASSERT_NE(defaultMember, nullptr);
    EXPECT_EQ(defaultMember->m_name, g_dynamicDataMemberPlaceholderName);
    EXPECT_EQ(defaultMember->m_type, GetTypeDescriptor<PBase>());
    EXPECT_EQ(defaultMember->m_classDescriptor, static_cast<PClassDescriptor*>(defaultClass));
    // Both are stored with their names and the member with its class.
    for (const char* name : {"m_nameAsString", "m_defaultBufferStorage", "m_parent", "m_currentMemberCount"})
        EXPECT_NE(classRecord->findDataMember(name), nullptr) << name;
    for (const char* name : {"m_nameAsString", "m_type", "m_classDescriptor", "m_flags"})
        EXPECT_NE(memberRecord->findDataMember(name), nullptr) << name;
    // A stored member is a member record: its flags and class are the record's members.
    EXPECT_EQ(memberRecord->m_parent, GetTypeDescriptor<PClassMember>());
    EXPECT_EQ(classRecord->m_parent, GetTypeDescriptor<PClassDescriptor>());
    EXPECT_EQ(memberRecord->findDataMember("m_classDescriptor")->m_classDescriptor, GetTypeDescriptor<PClassMember>());
}

}  // namespace dynamicclasstest
