// Object images and the member-wise construct, repair, swap and copy.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReflectionTestClasses.h"
#include "TestSupport.h"
#include "ZodivNamespace.h"

namespace reflectiontest {
namespace {

using namespace Zodiv;
using testsupport::CapturedOutput;

class ReflectionImages : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. StartReflection ignores repeated calls, so
    // other suites can call it as well.
    static void SetUpTestSuite() { StartReflection(); }
};

// Offset of a member from the start of a PCircle.
template <class M>
size_t At(const PCircle& object, const M& member) {
    // Measured on a live object, because offsetof is only conditionally supported for a class with
    // virtual functions and a base that holds data.
    return size_t(reinterpret_cast<const uint8_t*>(&member) - reinterpret_cast<const uint8_t*>(&object));
}

TEST_F(ReflectionImages, DefaultImageIsAFreshObject) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    EXPECT_TRUE(circle->m_flags & PClassDescriptor::FLAG_IMAGES_BUILT);
    const uint8_t* image = circle->getDefaultImage();
    ASSERT_NE(image, nullptr);
    PCircle fresh;
    // Compare member bytes only: padding is whatever the constructor left.
    const PCircle& copy = *reinterpret_cast<const PCircle*>(image);
    EXPECT_EQ(copy.m_id, 7);
    EXPECT_EQ(copy.m_inner.m_a, 0x11223344);
    EXPECT_EQ(copy.m_fixed[2], 3);
    EXPECT_EQ(copy.m_wide.m_high, fresh.m_wide.m_high);
    EXPECT_EQ(copy.count(), 5u);
    // Its vtable pointer is that of a real PCircle.
    EXPECT_EQ(std::memcmp(image, &fresh, 8), 0);
}

TEST_F(ReflectionImages, ValidationAndWriteMaskCoverMembersOnly) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // In the validation image 0xFF marks a byte that no member covers and 0x00 a covered one. The
    // write mask is not simply its inverse: a pointer is covered, yet has 0x00 in both.
    const uint8_t* v = circle->getValidationImage();
    const uint8_t* w = circle->getWriteMaskImage();
    PCircle o;
    struct Row {
        size_t offset;
        size_t size;
        uint8_t validation;
        uint8_t writeMask;
        const char* what;
    };
    const Row rows[] = {
        {0, 8, 0xFF, 0x00, "vtable pointer"},
        {At(o, o.m_id), 4, 0x00, 0xFF, "m_id"},
        {At(o, o.m_flags), 2, 0x00, 0xFF, "m_flags"},
        {At(o, o.m_flags) + 2, 2, 0xFF, 0x00, "padding after m_flags"},
        {At(o, o.m_inner), sizeof(PCovered), 0x00, 0xFF, "embedded class"},
        {At(o, o.m_next), 8, 0x00, 0x00, "pointer"},
        {At(o, o.m_fixed), 6, 0x00, 0xFF, "fixed-size array"},
        {At(o, o.m_wide), 16, 0x00, 0xFF, "m_wide"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (size_t i = 0; i < row.size; ++i) {
            EXPECT_EQ(v[row.offset + i], row.validation);
            EXPECT_EQ(w[row.offset + i], row.writeMask);
        }
    }
    // The "WriteMask" annotation: bit 31 of the count is never written.
    const uint8_t countMask[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    // m_count is private, so its offset is derived from m_mode, the one-byte member before it, by
    // going up to the next multiple of 4. With m_mode at 56 this gives 60 - 0 = 60, and at 57 it
    // would give 61 - 1 = 60. The mask 0x7FFFFFFF is stored low byte first, which puts 0x7F last.
    EXPECT_EQ(std::memcmp(w + At(o, o.m_mode) + 4 - (At(o, o.m_mode) + 4) % 4, countMask, 4), 0);
    // The vtable pointer and the padding are enough to deny PCircle this flag.
    EXPECT_FALSE(circle->m_flags & PClassDescriptor::FLAG_FULLY_COVERED);
}

TEST_F(ReflectionImages, FullyCoveredClassesSkipRepair) {
    PClassDescriptor* covered = GetTypeDescriptor<PCovered>();
    EXPECT_TRUE(covered->m_flags & PClassDescriptor::FLAG_FULLY_COVERED);
    PCovered object;
    object.m_a = 99;
    // Two four-byte members fill PCovered, so there is no byte to restore. The call still reports
    // success, and the changed value survives.
    EXPECT_TRUE(covered->restoreMaskedDefaults(&object, 1));
    EXPECT_EQ(object.m_a, 99);
}

TEST_F(ReflectionImages, RestoreMaskedDefaultsRepairsUncoveredBytesOnly) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    // Two objects back to back, so that the step from one to the next is tested as well.
    alignas(PCircle) uint8_t loaded[2][sizeof(PCircle)];
    std::memset(loaded, 0x5A, sizeof(loaded));
    // The descriptor takes the address of the PBase part, not the start of the block. In PCircle
    // the vtable pointer comes first, so the two differ; the copy test below writes the difference
    // out as 8.
    void* base = loaded[0] + circle->m_offsetToBaseInAllocatedBlock;
    ASSERT_TRUE(circle->restoreMaskedDefaults(base, 2));
    const uint8_t* image = circle->getDefaultImage();
    const uint8_t* v = circle->getValidationImage();
    // Uncovered bytes must now come from the default image, the vtable pointer among them. Covered
    // bytes must still hold the loaded 0x5A, or the repair would destroy data read from a file.
    for (int object = 0; object < 2; ++object)
        for (size_t i = 0; i < sizeof(PCircle); ++i)
            ASSERT_EQ(loaded[object][i], v[i] ? image[i] : 0x5A) << object << ":" << i;
    EXPECT_FALSE(circle->restoreMaskedDefaults(nullptr, 1));
}

TEST_F(ReflectionImages, ConstructObjectCopiesTheDefaultImage) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    alignas(PCircle) uint8_t storage[sizeof(PCircle)];
    std::memset(storage, 0, sizeof(storage));
    void* base = storage + circle->m_offsetToBaseInAllocatedBlock;
    EXPECT_EQ(circle->constructObject(base), base);
    // Padding can be compared here because the object is a byte copy of the image. Running the
    // constructor would promise nothing about those bytes.
    EXPECT_EQ(std::memcmp(storage, circle->getDefaultImage(), sizeof(PCircle)), 0);
    PCircle* object = reinterpret_cast<PCircle*>(storage);
    EXPECT_EQ(object->m_fixed[1], 2);
    EXPECT_TRUE(circle->destructInPlace(base));
}

TEST_F(ReflectionImages, DefaultInstanceLivesInTheDefaultBuffer) {
    PClassDescriptor* shape = GetTypeDescriptor<PShape>();
    void* instance = shape->getDefaultInstance();
    // The instance is not a copy. It is the default image seen from its base address, so a write
    // through it changes the image.
    EXPECT_EQ(instance, shape->getDefaultImage() + shape->m_offsetToBaseInAllocatedBlock);
    EXPECT_TRUE(shape->m_flags & PClassDescriptor::FLAG_DEFAULT_INSTANCE_GIVEN);
    EXPECT_EQ(static_cast<PShape*>(instance)->m_id, 7);
}

TEST_F(ReflectionImages, AbstractClassesKeepTheFillPattern) {
    PClassDescriptor* thing = GetTypeDescriptor<PAbstractThing>();
    const uint8_t* image = thing->getDefaultImage();
    // An abstract class cannot be built, so there is no object to take an image from and the
    // buffer keeps its fill.
    for (uint32_t i = 0; i < thing->m_size; ++i) ASSERT_EQ(image[i], 0xA5);
    alignas(PAbstractThing) uint8_t storage[sizeof(PAbstractThing)] = {};
    // The address comes back even though no object was built: the storage now holds the fill
    // pattern. A non-null result therefore does not prove that there is a live object.
    EXPECT_EQ(thing->constructObject(storage + thing->m_offsetToBaseInAllocatedBlock),
              storage + thing->m_offsetToBaseInAllocatedBlock);
    EXPECT_EQ(storage[0], 0xA5);
}

// A class built here, so the warning of its first image build can be seen.
struct PLocalSelfAware : PBase {
    // Stores its own address, so two objects built in different buffers differ in these bytes.
    // That difference is what the image build reports.
    PLocalSelfAware() : m_self(this) {}
    PLocalSelfAware* m_self;
};

TEST_F(ReflectionImages, PositionDependentConstructorIsReported) {
    // Declared before the descriptor that points to it, so that it outlives that descriptor.
    PNamespace scratch;
    PClassDescriptorConcrete<PLocalSelfAware> local("PLocalSelfAware", GetTypeDescriptor<PBase>(), 0, nullptr);
    local.m_namespace = &scratch;
    // Capturing has to start before the first image build, since that is when the warning is
    // printed.
    CapturedOutput out;
    const uint8_t* image = local.getDefaultImage();
    EXPECT_EQ(out.take(), "Class 'PLocalSelfAware' has a position dependant constructor and should be marked as "
                          "having no default constructor to avoid usage of the default buffer\n");
    // The image holds the object built in the validation buffer.
    void* self;
    std::memcpy(&self, image, sizeof(self));
    EXPECT_EQ(self, local.m_validationBuffer);
    // The descriptor is a local variable. It has to be out of the type registry before the
    // function returns, or the registry could be left with a dangling pointer.
    PType::unregisterType(&local);

    // Marked as having no default constructor: one object, no comparison, no warning.
    PClassDescriptorWithoutDefaultConstructor<PLocalSelfAware> quiet(
        "PLocalSelfAwareQuiet", GetTypeDescriptor<PBase>(), 0, nullptr,
        [](void* block) { return new (block) PLocalSelfAware() != nullptr; });
    quiet.m_namespace = &scratch;
    quiet.getDefaultImage();
    EXPECT_EQ(out.take(), "");
    PType::unregisterType(&quiet);
}

TEST_F(ReflectionImages, OverlappingMembersStopTheMaskBuild) {
    struct PTwoInts : PBase {
        int32_t m_x = 1;
        int32_t m_y = 2;
    };
    PNamespace scratch;
    PClassDescriptorConcrete<PTwoInts> local("PTwoInts", GetTypeDescriptor<PBase>(), 0, nullptr);
    local.m_namespace = &scratch;
    // m_x takes bytes 0 to 3. m_wide then claims 0 to 7 and collides with it, which ends the build
    // before m_y can claim 4 to 7.
    PClassDataMember x(&local, GetTypeDescriptor<int32_t>(), "m_x", 0, 0);
    PClassDataMember wide(&local, GetTypeDescriptor<int64_t>(), "m_wide", 0, 0);
    PClassDataMember y(&local, GetTypeDescriptor<int32_t>(), "m_y", 4, 0);
    CapturedOutput out;
    const uint8_t* v = local.getValidationImage();
    EXPECT_EQ(out.take(), "Data Member m_wide on class PTwoInts overlaps existing data members\n");
    // As after the first member: m_y was never entered.
    const uint8_t expected[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(v, expected, 8), 0);
    // A stopped build still counts as built, so this flag alone does not prove that the masks are
    // complete.
    EXPECT_TRUE(local.m_flags & PClassDescriptor::FLAG_IMAGES_BUILT);
    EXPECT_FALSE(local.m_flags & PClassDescriptor::FLAG_FULLY_COVERED);
    PType::unregisterType(&local);
}

// ---- Member-wise walks ----

TEST_F(ReflectionImages, CopyMembersCopiesMembersAndPointersButNotOtherBytes) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    PShape target;
    PCircle source;
    source.m_id = 41;
    source.m_inner.m_b = 8.5f;
    source.m_next = &target;
    source.m_fixed[2] = -9;
    source.m_wide = {1, 2};
    source.m_mode = 1;
    alignas(PCircle) uint8_t destination[sizeof(PCircle)];
    // The destination is not constructed. The fill makes each byte that the copy leaves alone
    // recognisable.
    std::memset(destination, 0xEE, sizeof(destination));
    // Adds the 8 bytes of the vtable pointer by hand, as copyMembers takes base addresses on both
    // sides. The cast of the source does the same adjustment.
    circle->copyMembers(destination + 8, static_cast<PBase*>(&source));

    const uint8_t* v = circle->getValidationImage();
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&source);
    // The vtable pointer is among the bytes left at 0xEE, so copyMembers alone does not make a
    // usable PCircle out of raw memory.
    for (size_t i = 0; i < sizeof(PCircle); ++i)
        ASSERT_EQ(destination[i], v[i] ? 0xEE : from[i]) << i;
    PCircle* copy = reinterpret_cast<PCircle*>(destination);
    EXPECT_EQ(copy->m_next, &target);
    EXPECT_EQ(copy->m_inner.m_b, 8.5f);
}

TEST_F(ReflectionImages, CopyMembersLetsArraysAdoptTheSourceElements) {
    PClassDescriptor* samples = GetTypeDescriptor<PSamples>();
    float values[3] = {1, 2, 3};
    PSamples source, copy;
    source.m_values = values;
    source.m_valueCount = 3;
    ASSERT_EQ(source.m_ids.resize(2), PE_NOERR);
    source.m_ids[1] = 77;
    // Arrays are shared, not duplicated: m_values goes through the AdoptSamples hook, which stores
    // the pointer it is given. The copy depends on the source's storage from here on.
    samples->copyMembers(&copy, &source);
    EXPECT_EQ(copy.m_values, values);
    EXPECT_EQ(copy.m_valueCount, 3u);
    // The engine array borrows the source's storage: bit 31 marks it not owned.
    EXPECT_EQ(copy.m_ids.m_els, source.m_ids.m_els);
    // The low bits still hold the count of 2. Without the mark both objects would claim to own one
    // block.
    EXPECT_EQ(copy.m_ids.m_count, 2u | PARRAY_NOT_OWNED);
}

TEST_F(ReflectionImages, EngineArrayMembersAreMaskedAsCountAndPointer) {
    PClassDescriptor* samples = GetTypeDescriptor<PSamples>();
    PSamples o;
    const size_t at = size_t(reinterpret_cast<uint8_t*>(&o.m_ids) - reinterpret_cast<uint8_t*>(&o));
    const uint8_t* v = samples->getValidationImage() + at;
    const uint8_t* w = samples->getWriteMaskImage() + at;
    // The layout is a four-byte count, four bytes of padding and an eight-byte pointer. Only the
    // padding is uncovered.
    const uint8_t validation[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    // The count may be written except for bit 31, which carries the ownership mark. The pointer
    // may not be written at all.
    const uint8_t writeMask[16] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(v, validation, 16), 0);
    EXPECT_EQ(std::memcmp(w, writeMask, 16), 0);
}

TEST_F(ReflectionImages, SwappedObjectRoundTrips) {
    PClassDescriptor* circle = GetTypeDescriptor<PCircle>();
    PShape target;
    PCircle original;
    original.m_id = 0x01020304;
    original.m_next = &target;
    original.m_fixed[0] = 0x0A0B;
    PCircle object = original;
    void* base = static_cast<PBase*>(&object);

    // Swaps the members in place. Until the second swap below the object holds reversed values and
    // must not be used as a normal PCircle.
    circle->endianSwapMembers(base, true);
    EXPECT_EQ(uint32_t(object.m_id), 0x04030201u);
    EXPECT_EQ(object.m_fixed[0], 0x0B0A);
    EXPECT_EQ(object.m_inner.m_a, 0x44332211);       // embedded class swapped through its own members
    // Reversing all 16 bytes also exchanges the halves: m_low receives the old m_high,
    // 0x1112131415161718, with its bytes turned round.
    EXPECT_EQ(object.m_wide.m_low, 0x1817161514131211ull);  // 16 bytes reversed end to end
    EXPECT_EQ(object.m_next, &target);               // pointers are left alone
    EXPECT_EQ(object.m_mode, 2);

    // Slot 0 takes the object's start and converts it to the base address.
    EXPECT_TRUE(circle->endianSwap(&object, false));
    const uint8_t* v = circle->getValidationImage();
    const uint8_t* back = reinterpret_cast<const uint8_t*>(&object);
    const uint8_t* before = reinterpret_cast<const uint8_t*>(&original);
    for (size_t i = 0; i < sizeof(PCircle); ++i) {
        // Uncovered bytes are skipped because the copy made from the original need not carry its
        // padding over.
        if (v[i] == 0x00) {
            ASSERT_EQ(back[i], before[i]) << i;
        }
    }
}

// Records the order in which values are swapped.
class PRecordingType final : public PType {
public:
    explicit PRecordingType(std::vector<int>* order) : PType("PRecording", 4, 4), m_order(order) {}
    // Notes the value but leaves it unswapped, so both walks below see the same 1, 2 and 3.
    bool endianSwap(void* value, bool) const override {
        m_order->push_back(*static_cast<int*>(value));
        return true;
    }
    std::vector<int>* m_order;
};

TEST_F(ReflectionImages, SwapWalksMembersForwardsFromFilesAndBackwardsOtherwise) {
    struct PThree : PBase {
        int32_t m_a = 1, m_b = 2, m_c = 3;
    };
    std::vector<int> order;
    PRecordingType recording(&order);
    // The parent is null, so the walk meets just the three members added below.
    PClassDescriptorConcrete<PThree> local("PThree", nullptr, 0, nullptr);
    PClassDataMember a(&local, &recording, "m_a", 0, 0), b(&local, &recording, "m_b", 4, 0),
        c(&local, &recording, "m_c", 8, 0);
    PThree object;
    local.endianSwapMembers(&object, true);
    local.endianSwapMembers(&object, false);
    // The first walk, with true, gives 1, 2, 3 and the second, with false, gives 3, 2, 1.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 3, 2, 1}));
}

}  // namespace
}  // namespace reflectiontest
