/*
 * Checks the clocks that drive animation, from the global time up to chains of clocks. A plain or
 * scaling clock without a parent reads the global time; one with a parent works out its time from
 * the parent's at each getTime call. The global time is static state shared by the tests, so they
 * measure from the value they find, and the test that sets it to an extreme puts it back. The walk
 * over a chain and the classes' reflection are covered last.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Animation/ZodivAnimationTimeController.h"

namespace {

using Zodiv::PAnimation::PTimeController;

TEST(TimeController, GlobalTimeAdvancesByNonNegativeStepsOnly) {
    const float start = PTimeController::GetGlobalTime();
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(0.5f), Zodiv::PE_NOERR);
    EXPECT_EQ(PTimeController::GetGlobalTime(), start + 0.5f);
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(0.0f), Zodiv::PE_NOERR);
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(-0.25f), Zodiv::PE_OUT_OF_RANGE);
    EXPECT_EQ(PTimeController::GetGlobalTime(), start + 0.5f);
}

// A step that is no finite number, or one that would carry the time past
// every float, is refused and leaves the time where it was.
TEST(TimeController, GlobalTimeRefusesStepsThatLeaveItNoFiniteNumber) {
    const float start = PTimeController::GetGlobalTime();
    // NaN compares false with everything, so a plain test for a step below zero would let it pass;
    // both of its signs are tried, along with both infinities.
    for (float step : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(PTimeController::AdvanceGlobalTime(step), Zodiv::PE_OUT_OF_RANGE) << step;
        EXPECT_EQ(PTimeController::GetGlobalTime(), start) << step;
    }
    // The largest float plus itself overflows to infinity, so a step that is finite and positive
    // must still be refused here because of the sum it would give.
    PTimeController::SetGlobalTime(std::numeric_limits<float>::max());
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(std::numeric_limits<float>::max()), Zodiv::PE_OUT_OF_RANGE);
    EXPECT_EQ(PTimeController::GetGlobalTime(), std::numeric_limits<float>::max());
    // Later tests share this time. Left at the largest float, it would swallow a step such as 1.25
    // in rounding and their clocks would stand still.
    PTimeController::SetGlobalTime(start);
}

}  // namespace

namespace {

using namespace Zodiv::PAnimation;

// A clock whose parent is a clock at a chosen time.
class ParentClock : public PTimeController {
public:
    explicit ParentClock(float time) : m_time(time) {}
    float getTime() const override { return m_time; }
    float m_time;
};

TEST(TimeController, AScaleOffsetClockScalesItsParentOrTheGlobalTime) {
    PTimeScaleOffsetController clock;
    EXPECT_EQ(clock.getTime(), PTimeController::GetGlobalTime()) << "defaults read the global time";
    ParentClock parent(3.0f);
    clock.m_parent = &parent;
    clock.m_scale = 2.0f;
    clock.m_offset = 0.5f;
    // 3 * 2 + 0.5 = 6.5: the parent's time is scaled first, then the offset is added.
    EXPECT_FLOAT_EQ(clock.getTime(), 6.5f);
    // A new rate keeps the time; the time then runs at the new rate.
    clock.setScaleKeepingTime(0.5f);
    // For the time to stay 6.5 at scale 0.5 the offset has to become 5, since 3 * 0.5 + 5 = 6.5;
    // the parent at 5 then gives 5 * 0.5 + 5 = 7.5.
    EXPECT_FLOAT_EQ(clock.getTime(), 6.5f);
    parent.m_time = 5.0f;
    EXPECT_FLOAT_EQ(clock.getTime(), 7.5f);
}

TEST(TimeController, AnIntervalClockWrapsForwardOrBackward) {
    ParentClock parent(0.0f);
    PTimeIntervalController clock;
    clock.m_parent = &parent;
    clock.m_localBase = 2.0f;
    struct Row {
        float range, parentTime, time;
    };
    // With a range of 3 from base 2, parent time 2.5 gives 4.5, 3 wraps to 2, and -1 wraps to 2
    // above the base, which is 4. A range of -3 runs down from the base by the same wrapped
    // amount: 2.5 gives -0.5 and -1 gives 0.
    const Row rows[] = {{3, 0, 2.0f},  {3, 2.5f, 4.5f},  {3, 3, 2.0f},  {3, -1, 4.0f},
                        {-3, 0, 2.0f}, {-3, 2.5f, -0.5f}, {-3, 3, 2.0f}, {-3, -1, 0.0f}};
    for (const Row& row : rows) {
        clock.m_localRange = row.range;
        parent.m_time = row.parentTime;
        EXPECT_FLOAT_EQ(clock.getTime(), row.time) << row.range << " at " << row.parentTime;
    }
    clock.m_parentBase = 1.0f;
    clock.m_localRange = 3.0f;
    parent.m_time = 1.5f;
    // The parent's base is subtracted before the wrap: 1.5 - 1 = 0.5 above the local base of 2.
    EXPECT_FLOAT_EQ(clock.getTime(), 2.5f);
}

// Records the walk: + on a visit, - on a leave, stopping at a chosen clock.
class ClockWalk : public PAnimationHierarchyVisitContext {
public:
    bool visitTimeController(PTimeController* clock, PAnimationHierarchyNode* parent) override {
        m_walk.push_back({clock, parent, true});
        return clock != m_stopAt;
    }
    void leaveTimeController(PTimeController* clock, PAnimationHierarchyNode* parent) override {
        m_walk.push_back({clock, parent, false});
    }
    struct Step {
        PTimeController* clock;
        PAnimationHierarchyNode* parent;
        bool visit;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> m_walk;
    PTimeController* m_stopAt = nullptr;
};

TEST(TimeController, AChainResolvesAndIsWalkedThroughEveryParent) {
    const float global = PTimeController::GetGlobalTime();
    PTimeController root;
    PTimeScaleOffsetController scaled;
    scaled.m_parent = &root;
    scaled.m_scale = 2.0f;
    // Cancels the global time read above, so this clock stands at 0 before the step and at 1.25 *
    // 2 = 2.5 after it, whatever earlier tests added.
    scaled.m_offset = -global * 2.0f;
    PTimeIntervalController looped;
    looped.m_parent = &scaled;
    looped.m_localRange = 10.0f;
    ASSERT_EQ(PTimeController::AdvanceGlobalTime(1.25f), Zodiv::PE_NOERR);
    EXPECT_FLOAT_EQ(looped.getTime(), 2.5f);

    ClockWalk recorder;
    EXPECT_TRUE(looped.accept(&recorder, nullptr));
    // The walk goes from a clock to its parent and leaves in reverse order. The second value is
    // the node the walk came from, so the root is reported with scaled.
    const std::vector<ClockWalk::Step> walk = {{&looped, nullptr, true},  {&scaled, &looped, true},
                                               {&root, &scaled, true},    {&root, &scaled, false},
                                               {&scaled, &looped, false}, {&looped, nullptr, false}};
    EXPECT_EQ(recorder.m_walk, walk);

    ClockWalk stopping;
    stopping.m_stopAt = &scaled;
    EXPECT_FALSE(looped.accept(&stopping, nullptr));
    // The two steps are the visits to looped and scaled; looped was entered but gets no leave call
    // either.
    EXPECT_EQ(stopping.m_walk.size(), 2u) << "nothing is left after a stop";
}

}  // namespace

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

TEST(TimeController, ClocksAreReflectedWithReadOnlyMembers) {
    RegisterTimeControllerClasses();
    PClassDescriptor* interval = GetTypeDescriptor<PTimeIntervalController>();
    PClassDescriptor* scaled = GetTypeDescriptor<PTimeScaleOffsetController>();
    PClassDescriptor* plain = GetTypeDescriptor<PTimeController>();
    EXPECT_EQ(interval->getParent(), plain);
    EXPECT_EQ(scaled->getParent(), plain);
    EXPECT_EQ(plain->getParent(), GetTypeDescriptor<PAnimationHierarchyNode>());
    for (const char* name : {"m_parent", "m_parentBase", "m_localBase", "m_localRange"}) {
        const PClassDataMember* member = interval->findDataMember(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u) << name;
    }
    for (const char* name : {"m_parent", "m_scale", "m_offset"}) EXPECT_NE(scaled->findDataMember(name), nullptr);
    EXPECT_NE(plain->findFunction("GetGlobalTime"), nullptr);
}

}  // namespace
