// The trackers' class records: layout as stored, which can be constructed,
// and registration on first need.
#include <gtest/gtest.h>

#include <cstring>

#include "Inputs/ZodivInputsVision.h"
#include "ZodivClassDescriptor.h"
#include "ZodivType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PVision;

// Six rows, two chains of three classes below PBase, go through the same checks. In each chain
// only the last class can be constructed, and it records an alignment of 8 where the abstract ones
// above it record 16.
TEST(VisionTracker, ClassRecordsFollowTheStoredLayouts) {
    const struct {
        PClassDescriptor* descriptor;
        const char* name;
        PClassDescriptor* parent;
        uint32_t alignment;
        bool abstract;
    } cases[] = {
        {GetTypeDescriptor<PVisionTrackerBase>(), "PVisionTrackerBase", GetTypeDescriptor<PBase>(), 16, true},
        {GetTypeDescriptor<PVisionTrackerWin32>(), "PVisionTrackerWin32", GetTypeDescriptor<PVisionTrackerBase>(), 16,
         true},
        {GetTypeDescriptor<PVisionTracker>(), "PVisionTracker", GetTypeDescriptor<PVisionTrackerWin32>(), 8, false},
        {GetTypeDescriptor<PVisionMotionTrackerBase>(), "PVisionMotionTrackerBase", GetTypeDescriptor<PBase>(), 16,
         true},
        {GetTypeDescriptor<PVisionMotionTrackerWin32>(), "PVisionMotionTrackerWin32",
         GetTypeDescriptor<PVisionMotionTrackerBase>(), 16, true},
        {GetTypeDescriptor<PVisionMotionTracker>(), "PVisionMotionTracker",
         GetTypeDescriptor<PVisionMotionTrackerWin32>(), 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PClassDescriptor* d = c.descriptor;
        EXPECT_STREQ(d->m_name, c.name);
        EXPECT_EQ(d->getParent(), c.parent);
        EXPECT_EQ(d->m_size, 8u);
        EXPECT_EQ(d->m_alignment, c.alignment);
        EXPECT_EQ((d->getFlags() & PClassDescriptor::FLAG_ABSTRACT) != 0, c.abstract);
        EXPECT_EQ(d->firstDataMember(), nullptr);

        // Eight bytes hold one object, since m_size is checked to be 8, and the alignment of 16
        // suits the strictest rows. The 0xA5 fill makes the later comparison with zeros prove that
        // construction wrote the whole block.
        alignas(16) uint8_t block[8];
        std::memset(block, 0xA5, sizeof(block));
        // Construction must answer false for the abstract classes, so the block is examined and
        // destroyed just for the concrete ones.
        EXPECT_EQ(d->constructInPlace(block), !c.abstract);
        if (!c.abstract) {
            const uint8_t zeros[8] = {};
            EXPECT_EQ(std::memcmp(block, zeros, sizeof(block)), 0);
            EXPECT_TRUE(d->destructInPlace(block));
        }

        // Registration on first need puts the class in the type registry.
        if (!d->membersRegistered()) d->registerMembers();
        EXPECT_TRUE(d->membersRegistered());
        // Pointers are compared, so the registry must hand back this very descriptor and not
        // another of the same name.
        EXPECT_EQ(PType::FindType(c.name), d);
    }
}

}  // namespace
