// Header classes: their kinds, their child walk and the visitor that destroys children.
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "ZodivClassChildVisitor.h"
#include "ZodivReflect.h"

namespace reflectiontest {
namespace {

using namespace Zodiv;

// Adds up destructions in a static, so a test can tell how many children a walk really destroyed.
struct PChild : PBase {
    ~PChild() { ++s_destroyed; }
    int32_t m_value = 1;
    static int s_destroyed;
};
int PChild::s_destroyed = 0;

// A header: a count, then raw room for children built in place.
struct PPack : PBase {
    uint32_t m_count = 0;
    // Raw bytes with room for three children. PPack's own destructor does nothing for them, so a
    // child built here is destroyed by the descriptor's walk or not at all.
    alignas(PChild) uint8_t m_children[3 * sizeof(PChild)];
    PChild* m_pointers[2] = {};
};

// VisitPack is a plain function with no context argument, so the child descriptor reaches it
// through this static.
PClassDescriptor* s_childClass = nullptr;

// Reports the children by value, then pointers and a basic value, which the deleting visitor leaves alone.
void VisitPack(void* baseAddress, PIChildClassVisitor* visitor) {
    PPack* pack = static_cast<PPack*>(baseAddress);
    visitor->visit(pack->m_children, pack->m_count, s_childClass, 0);
    visitor->visitAgain(pack->m_pointers, 2, s_childClass, PCLASSMEMBER_POINTER);
    visitor->visit(&pack->m_count, 1, GetTypeDescriptor<uint32_t>(), 0);
}

class ReflectionHeaders : public ::testing::Test {
protected:
    ReflectionHeaders()
        : m_child("PHeaderTestChild", GetTypeDescriptor<PBase>(), 0, nullptr),
          m_pack("PHeaderTestPack", GetTypeDescriptor<PBase>(), 0, nullptr, VisitPack) {
        // Must be set before a walk. The fixture is rebuilt for each test, so the pointer has to
        // follow the new m_child.
        s_childClass = &m_child;
        PChild::s_destroyed = 0;
    }
    PClassDescriptorConcrete<PChild> m_child;
    PClassDescriptorHeader<PPack> m_pack;
};

TEST_F(ReflectionHeaders, KindsSetTheHeaderFlag) {
    EXPECT_EQ(m_pack.m_flags & 0xF, uint32_t(PClassDescriptor::FLAG_HEADER));
    PClassDescriptorHeaderWithoutDefaultConstructor<PPack> loadingOnly("PHeaderTestLoadingOnly",
                                                                       GetTypeDescriptor<PBase>(), 0, nullptr,
                                                                       VisitPack);
    EXPECT_EQ(loadingOnly.m_flags & 0xF,
              uint32_t(PClassDescriptor::FLAG_HEADER | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR));
    alignas(PPack) uint8_t storage[sizeof(PPack)];
    EXPECT_FALSE(loadingOnly.constructInPlace(storage));  // no construct operation given
    // Fills the block with a non-zero pattern, so that a zero m_count afterwards proves the
    // constructor ran.
    std::memset(storage, 0x5A, sizeof(storage));
    EXPECT_TRUE(m_pack.constructInPlace(storage));
    EXPECT_EQ(reinterpret_cast<PPack*>(storage)->m_count, 0u);
}

TEST_F(ReflectionHeaders, DestroyingAHeaderDestroysItsChildrenByValueOnly) {
    for (uint32_t count : {0u, 1u, 3u}) {
        SCOPED_TRACE(count);
        PChild::s_destroyed = 0;
        PPack pack;
        // These are reached by pointer alone. They die at the end of the loop body, after the
        // check, and the reset at the top discards the two destructions they add.
        PChild elsewhere[2];
        pack.m_pointers[0] = &elsewhere[0];
        pack.m_pointers[1] = &elsewhere[1];
        pack.m_count = count;
        for (uint32_t i = 0; i < count; ++i) new (pack.m_children + i * sizeof(PChild)) PChild();
        EXPECT_TRUE(m_pack.destructInPlace(&pack));
        EXPECT_EQ(PChild::s_destroyed, int(count));
    }
}

TEST_F(ReflectionHeaders, VisitorsAnswerTheirQuery) {
    PInternal::PDeleteChildrenVisitor deleting;
    EXPECT_TRUE(deleting.query());
    EXPECT_NE(deleting.m_layout, nullptr);

    struct PCounting final : PIChildClassVisitor {
        PCounting() : PIChildClassVisitor(nullptr) {}
        // Overrides visit but not visitAgain, so the two pointers can only be added if visitAgain
        // forwards here.
        void visit(void*, uint32_t count, PType*, uint32_t) override { m_total += count; }
        uint32_t m_total = 0;
    } counting;
    EXPECT_FALSE(counting.query());
    PPack pack;
    // No children are built in the raw room. That is fine here, because the counting visitor adds
    // up counts and does not touch the elements.
    pack.m_count = 2;
    m_pack.visitChildren(&pack, &counting);
    EXPECT_EQ(counting.m_total, 2u + 2u + 1u);  // the second entry forwards to the first
}

}  // namespace
}  // namespace reflectiontest
