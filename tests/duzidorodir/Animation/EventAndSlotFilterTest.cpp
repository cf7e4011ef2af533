// Event controllers report the events their clock passed to the network
// instance each time it is prepared; slot filters pass their input's slots
// through except the blocked ones. Both walk with the network's visitors.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationEvent.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSlotFilter.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AnimationDataSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

// Replaces the list's contents and numbers the events by position: the first has id 100, the
// second 101. A failing ASSERT returns only from this helper, and the calling test goes on.
void FillEvents(PAnimationEventList& list, const std::vector<float>& times) {
    ASSERT_EQ(list.m_events.resize(uint32_t(times.size())), PE_NOERR);
    for (uint32_t i = 0; i < times.size(); ++i) {
        list.m_events[i].m_time = times[i];
        list.m_events[i].m_id = 100 + i;
    }
}

// Gathers the times of the reported events in the order the callback receives them. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<float> Reported(const PAnimationEventList& list, float from, float to) {
    std::vector<float> times;
    EXPECT_EQ(list.reportEvents(from, to,
                                [](const PAnimationEvent* e, void* out) {
                                    static_cast<std::vector<float>*>(out)->push_back(e->m_time);
                                },
                                &times),
              PE_NOERR);
    return times;
}

TEST(AnimationEventList, ReportsEventsBetweenBothEndsInclusiveAndAWrapInOrder) {
    PAnimationEventList list;
    FillEvents(list, {0.5f, 1.0f, 2.0f});
    struct Row {
        float from, to;
        std::vector<float> expected;
    };
    // A start later than the end means the clock wrapped: events from the start onwards come
    // first, then those up to the end. From 2.5 to 0.5 nothing is left at the back, so only 0.5 is
    // reported; from 1.5 to 0.0 only 2.0 is. Equal ends are not a wrap, and they still report an
    // event lying exactly there.
    for (const Row& row : {Row{0.0f, 1.0f, {0.5f, 1.0f}}, Row{1.0f, 1.5f, {1.0f}}, Row{1.5f, 2.5f, {2.0f}},
                           Row{1.0f, 1.0f, {1.0f}}, Row{2.5f, 3.0f, {}}, Row{2.5f, 0.5f, {0.5f}},
                           Row{1.5f, 0.0f, {2.0f}}}) {
        EXPECT_EQ(Reported(list, row.from, row.to), row.expected) << row.from << " to " << row.to;
    }
    FillEvents(list, {0.2f, 1.0f, 2.0f});
    // Both halves of the wrap hold an event here, which shows the order: 2.0 from the old cycle
    // comes before 0.2 from the new one, although it is later in the list.
    EXPECT_EQ(Reported(list, 1.8f, 0.3f), (std::vector<float>{2.0f, 0.2f}));
    EXPECT_EQ(list.reportEvents(0.0f, 1.0f, nullptr, nullptr), PE_NULL_POINTER);
    // With a valid callback an empty list is no error: Reported also checks for PE_NOERR.
    PAnimationEventList empty;
    EXPECT_EQ(Reported(empty, 0.0f, 5.0f), std::vector<float>{});
}

// A network instance that keeps what its event hook heard.
class ListeningInstance : public PAnimationNetworkInstance {
public:
    // Keeps the id and both times by value, so the checks made after the evaluation do not depend
    // on the event pointer.
    void onAnimationEvent(const PAnimationEvent* event, float previousTime, float currentTime) override {
        m_heard.emplace_back(event->m_id, previousTime, currentTime);
    }
    std::vector<std::tuple<uint32_t, float, float>> m_heard;
};

// A source writing a slot value of 1 + its position into every slot.
class Leaf : public PAnimationDataSource {
public:
    explicit Leaf(PAnimationSet* set) { m_animationSet = set; }
    // Null is passed for what hangs below, since a leaf has no input of its own.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override {
        return acceptWithBelow(visitor, parent, nullptr);
    }
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return 0; }
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    uint32_t preprocess(PAnimationNetworkInstance*, void*, void*) override { return 0; }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &Kernel; }
    // The value comes from the position in the whole slot list, m_first + i, while the output is
    // indexed from the start of the batch. Results therefore do not depend on how the slots are
    // split into batches: slot 2 gets 3.0 in either case. The key type and target are copied from
    // the slot list so that the value can be matched to its target.
    static int32_t Kernel(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const*, uint32_t,
                          const void*, void*, PAnimationSlotBatch batch) {
        for (uint32_t i = 0; i < batch.m_count; ++i) {
            PAnimationSlotValue& out = (*output)[i];
            out.m_value[0] = 1.0f + float(batch.m_first + i);
            out.m_keyType = batch.m_slotListIndices[i].m_animKeyType;
            out.m_targetIndex = batch.m_slotListIndices[i].m_targetIndex;
        }
        return 0;
    }
};

// Builds a network of root, blender and event controller over three translation slots, with a
// clock the tests set by hand. The instance remembers the time of the previous preparation, so
// within one test the order of the prepareAt calls decides what is reported.
class EventNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        animtest::StartEvaluation();
        ASSERT_EQ(m_set.m_targets.resize(3), PE_NOERR);
        ASSERT_EQ(m_set.m_slotArrayIndices.resize(3), PE_NOERR);
        // Slot i drives target i, so a slot's position can be read directly as its target in the
        // results.
        for (uint32_t i = 0; i < 3; ++i) {
            m_set.m_targets[i].m_type = PANIMATION_TARGET_SCENE_NODE;
            PAnimationSlotListIndex& slot = m_set.m_slotArrayIndices[i];
            slot.m_animKeyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
            slot.m_targetIndex = i;
            slot.m_nodeCentricReIndex = i;
        }
        m_root.m_animationSet = &m_set;
        m_events.m_animationSet = &m_set;
        m_blend.m_animationSet = &m_set;
        // The controller hangs under a blender that gives it no weight:
        // nothing reads its output, yet it is prepared every time.
        ASSERT_EQ(m_blend.setSourceCount(1), PE_NOERR);
        ASSERT_EQ(m_blend.setSource(0, &m_events), PE_NOERR);
        m_root.m_animDataSource = &m_blend;
        m_clock.m_scale = 0.0f;  // the clock stands at its offset
        FillEvents(m_list, {0.5f, 1.0f, 2.0f});
        m_events.m_animationEventList = &m_list;
        m_events.m_timeController = &m_clock;
        // Rebuilding comes after the nodes are linked, and the reservation after the rebuild,
        // because the required element count is asked of the rebuilt instance.
        ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
        ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()),
                  PE_NOERR);
    }

    // Prepares and evaluates the network with the clock at time; the ids heard.
    std::vector<uint32_t> prepareAt(float time) {
        // The offset is the whole clock time because the scale is 0. It has to be set before the
        // kick, since the events are reported during preparation.
        m_clock.m_offset = time;
        // Clearing first limits m_heard to this preparation; the tests read it again after the
        // call for the two times.
        m_instance.m_heard.clear();
        EXPECT_EQ(m_instance.kickEvaluation(), PE_NOERR);
        EXPECT_EQ(m_instance.finishEvaluation(), PE_NOERR);
        std::vector<uint32_t> ids;
        for (const auto& heard : m_instance.m_heard) ids.push_back(std::get<0>(heard));
        return ids;
    }

    PAnimationSet m_set;
    PAnimationTargetBlenderController m_root;
    PAnimationWeightedBlenderController m_blend;
    PAnimationEventController m_events;
    PAnimationEventList m_list;
    PTimeScaleOffsetController m_clock;
    ListeningInstance m_instance;
};

TEST_F(EventNetwork, EachPreparationReportsTheEventsSinceThePreviousOne) {
    // The first window runs from 0 to 1.0 and includes its end, so the events at 0.5 and 1.0 are
    // both heard.
    EXPECT_EQ(prepareAt(1.0f), (std::vector<uint32_t>{100, 101}));
    ASSERT_EQ(m_instance.m_heard.size(), 2u);
    EXPECT_EQ(m_instance.m_heard[0], std::make_tuple(100u, 0.0f, 1.0f)) << "the previous time starts at 0";
    // The event at 1.0 lies where one preparation ended and the next began.
    EXPECT_EQ(prepareAt(1.5f), std::vector<uint32_t>{101});
    EXPECT_EQ(m_instance.m_heard[0], std::make_tuple(101u, 1.0f, 1.5f));
    EXPECT_EQ(prepareAt(2.5f), std::vector<uint32_t>{102});
    EXPECT_EQ(prepareAt(3.0f), std::vector<uint32_t>{});
}

TEST_F(EventNetwork, AClockStandingOnAnEventReportsItEveryTime) {
    EXPECT_EQ(prepareAt(2.0f), (std::vector<uint32_t>{100, 101, 102}));
    // From the second call on, the window is 2.0 to 2.0, and with both ends inclusive it still
    // contains event 102. Code that handles events has to expect such repeats while a clock is
    // paused.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prepareAt(2.0f), std::vector<uint32_t>{102}) << i;
}

TEST_F(EventNetwork, ALoopingClockReportsTheEndOfTheOldCycleThenTheStartOfTheNew) {
    // The list is refilled after the rebuild, and the next preparation already uses the new times:
    // 0.2 and 1.0 lie between 0 and 1.8.
    FillEvents(m_list, {0.2f, 1.0f, 2.0f});
    EXPECT_EQ(prepareAt(1.8f), (std::vector<uint32_t>{100, 101}));
    // The time went backwards from 1.8 to 0.3, which is taken as a wrap: 2.0 (id 102) finishes the
    // old cycle and 0.2 (id 100) opens the new one.
    EXPECT_EQ(prepareAt(0.3f), (std::vector<uint32_t>{102, 100}));
    // The hook receives the raw times, so after a wrap the previous time is greater than the
    // current one.
    EXPECT_EQ(m_instance.m_heard[1], std::make_tuple(100u, 1.8f, 0.3f));
}

TEST_F(EventNetwork, WithoutClockOrListNothingIsReportedAndThePreviousTimeStays) {
    m_events.m_timeController = nullptr;
    EXPECT_EQ(prepareAt(1.0f), std::vector<uint32_t>{});
    m_events.m_timeController = &m_clock;
    m_events.m_animationEventList = nullptr;
    EXPECT_EQ(prepareAt(1.0f), std::vector<uint32_t>{});
    // Both times the previous time stayed at 0.
    m_events.m_animationEventList = &m_list;
    // Had either earlier call moved the previous time to 1.0, this step to 0.75 would count as a
    // wrap and report 101, 102 and 100. Hearing 100 alone shows the window still began at 0.
    EXPECT_EQ(prepareAt(0.75f), std::vector<uint32_t>{100});
    EXPECT_EQ(m_instance.m_heard[0], std::make_tuple(100u, 0.0f, 0.75f));
}

// Both calls use the window 0 to 1.5. Without the reset, the second window would be 1.5 to 1.5,
// which contains no event.
TEST_F(EventNetwork, ARebuildClearsThePreviousTime) {
    EXPECT_EQ(prepareAt(1.5f), (std::vector<uint32_t>{100, 101}));
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    EXPECT_EQ(prepareAt(1.5f), (std::vector<uint32_t>{100, 101}));
}

// ---- Slot filters ----

// The filter kernel over a batch of five input slots valued 10 + position,
// after the filter's own preprocess; the value of each output slot, -1 for
// one left cleared.
std::vector<float> Filtered(const std::vector<uint32_t>& blocked, uint32_t first, uint32_t count) {
    PAnimationSlotFilter filter;
    EXPECT_EQ(filter.m_slotBlockList.resize(uint32_t(blocked.size())), PE_NOERR);
    for (uint32_t i = 0; i < blocked.size(); ++i) filter.m_slotBlockList[i] = blocked[i];
    // Room for a block list of up to nine entries, since RecordSize(9) is 64. The fill pattern
    // keeps the record from starting as zeros, so a field the kernel reads but preprocess failed
    // to write would not pass for 0.
    alignas(16) uint8_t record[64];
    std::memset(record, 0xCD, sizeof(record));
    EXPECT_EQ(filter.preprocess(nullptr, record, nullptr), PAnimationSlotFilter::RecordSize(uint32_t(blocked.size())));
    std::vector<PAnimationSlotValue> in(count), out(count);
    // Zeroed values have a null key type, the mark of a cleared slot. The last loop relies on it
    // to tell a blocked slot from a copied one.
    std::memset(in.data(), 0, count * sizeof(PAnimationSlotValue));
    std::memset(out.data(), 0, count * sizeof(PAnimationSlotValue));
    const PAnimationKeyDataType* key = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
    for (uint32_t i = 0; i < count; ++i) {
        in[i].m_value[0] = 10.0f + float(first + i);
        in[i].m_keyType = key;
    }
    // The kernel takes the address of a word that holds the array's address, for the output as
    // well as for each input, hence these two named pointers.
    PAnimationSlotValue* inWord = in.data();
    PAnimationSlotValue* outWord = out.data();
    PAnimationSlotValue* const* inputs[] = {&inWord};
    // In the batch the count comes before the first position. Both arrays start at the batch, so
    // element 0 stands for slot `first`.
    PAnimationSlotFilter::evaluate(&outWord, inputs, 1, record, nullptr, PAnimationSlotBatch{nullptr, count, first});
    std::vector<float> values;
    for (const PAnimationSlotValue& v : out) values.push_back(v.m_keyType ? v.m_value[0] : -1.0f);
    return values;
}

TEST(AnimationSlotFilter, BlockedSlotsStayClearedTheOthersAreCopied) {
    struct Row {
        std::vector<uint32_t> blocked;
        uint32_t first, count;
        std::vector<float> expected;
    };
    // Block entries are positions in the whole slot list. In the second row the batch covers slots
    // 2 to 4, so entry 3 clears its middle element. The last row shows the precondition: the list
    // must ascend, because with {3, 1} slot 3 is blocked but slot 1 passes through as 11.
    for (const Row& row : {
             Row{{1, 3}, 0, 5, {10, -1, 12, -1, 14}},
             Row{{1, 3}, 2, 3, {12, -1, 14}},  // the entry below the batch is skipped
             Row{{}, 0, 5, {10, 11, 12, 13, 14}},
             Row{{0, 1, 2, 3, 4}, 0, 5, {-1, -1, -1, -1, -1}},
             Row{{7}, 0, 5, {10, 11, 12, 13, 14}},  // beyond the slots: never matches
             Row{{3, 1}, 0, 5, {10, 11, 12, -1, 14}},  // unsorted: the smaller entry after a larger one is missed
         }) {
        EXPECT_EQ(Filtered(row.blocked, row.first, row.count), row.expected)
            << row.blocked.size() << " blocked from " << row.first;
    }
}

TEST(AnimationSlotFilter, RecordAndAreaSizesFollowTheBlockListAndTheSet) {
    PAnimationSlotFilter filter;
    ASSERT_EQ(filter.m_slotBlockList.resize(2), PE_NOERR);
    filter.m_slotBlockList[0] = 4;
    filter.m_slotBlockList[1] = 9;
    alignas(16) uint8_t record[64] = {};
    // Two entries give 2 x 4 + 19 = 27, down to 16, plus 16 makes 32.
    EXPECT_EQ(filter.preprocess(nullptr, record, nullptr), 32u);
    uint64_t head[2];
    uint32_t words[3];
    // The record is a 16-byte head of two 64-bit words followed by the entry count and the
    // entries. The first head word is 16, equal to the offset at which the count starts. Copying
    // with memcpy reads the bytes without aliasing the buffer as other types.
    std::memcpy(head, record, sizeof(head));
    std::memcpy(words, record + 16, sizeof(words));
    EXPECT_EQ(head[0], 16u);
    EXPECT_EQ(head[1], 0u);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 4u);
    EXPECT_EQ(words[2], 9u);
    // Sized for the set's slot count: ((S x 4 + 19) down to 16) + 16.
    PAnimationSet set;
    ASSERT_EQ(set.m_slotArrayIndices.resize(7), PE_NOERR);
    filter.m_animationSet = &set;
    // Seven slots give 7 x 4 + 19 = 47, down to 32, plus 16 makes 48, although the block list has
    // only two entries.
    EXPECT_EQ(filter.getPreprocessBufferSize(), 48u);
    // A block list longer than the set's slot list (as a file may hold) still
    // fits the area that preprocess writes.
    filter.m_animationSet = nullptr;
    // Without a set there is no slot count, and the size follows the two block entries alone.
    EXPECT_EQ(filter.getPreprocessBufferSize(), 32u);
    ASSERT_EQ(filter.m_slotBlockList.resize(9), PE_NOERR);
    filter.m_animationSet = &set;
    // Nine entries against seven slots: the larger count decides, giving 64 where the slot count
    // alone would give 48.
    EXPECT_EQ(filter.getPreprocessBufferSize(), PAnimationSlotFilter::RecordSize(9));
    EXPECT_EQ(PAnimationSlotFilter::RecordSize(9), 64u);
    EXPECT_EQ(filter.getInputCount(), 1u);
    EXPECT_EQ(filter.getPersistentBufferSize(), 0u);
    EXPECT_FALSE(filter.isEvaluationRequired(nullptr));
    PAnimationEventController events;
    EXPECT_EQ(events.getPersistentBufferSize(), 16u);
    EXPECT_EQ(events.getPreprocessBufferSize(), 0u);
    // The event controller asks to be evaluated, unlike the filter above. This agrees with
    // EventNetwork, where it is prepared under a blender that gives it no weight.
    EXPECT_TRUE(events.isEvaluationRequired(nullptr));
    EXPECT_EQ(events.getInputCount(), 0u);
}

TEST_F(EventNetwork, AFilterInTheNetworkKeepsItsBlockedSlotsOutOfTheResult) {
    Leaf leaf(&m_set);
    PAnimationSlotFilter filter;
    filter.m_animationSet = &m_set;
    filter.m_animDataSource = &leaf;
    ASSERT_EQ(filter.m_slotBlockList.resize(1), PE_NOERR);
    filter.m_slotBlockList[0] = 1;
    // The filter takes the blender's place below the root, so the event controller is no longer
    // part of this network. The rebuild and the new reservation follow because the node tree has
    // changed.
    m_root.m_animDataSource = &filter;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    float matrices[3][16] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        // Points each target at a plain 4x4 float matrix in this test (16 floats, 64 bytes), so no
        // scene nodes are needed.
        PAnimationNetworkInstanceTarget& record = m_instance.m_instanceTargetNodes[i];
        record.m_kind = PAnimationNetworkInstanceTarget::MEMORY;
        record.m_address = matrices[i];
        record.m_size = 64;
        // Element 12 is the x translation. The start value of -7 is one the leaf never produces,
        // so an untouched target can be told from a written one.
        matrices[i][12] = -7.0f;
    }
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    // The leaf gives slots 0, 1 and 2 the values 1, 2 and 3. The filter blocks slot 1, so its
    // target keeps -7 instead of receiving 2.
    EXPECT_EQ(matrices[0][12], 1.0f);
    EXPECT_EQ(matrices[1][12], -7.0f) << "a blocked slot writes nothing";
    EXPECT_EQ(matrices[2][12], 3.0f);
}

// ---- The walks ----

// Records every step of a walk; stops on entering the named node.
class SlotRecorder : public PAnimationHierarchyVisitContext {
public:
    // Entering is recorded with a capital letter and leaving with a small one. The step is stored
    // before the stop test, so the node that stops the walk is itself the last step.
    bool visitDataSource(PAnimationDataSource* node, PAnimationHierarchyNode* parent) override {
        m_steps.push_back({'D', node, parent});
        return node != m_stopAt;
    }
    bool visitTimeController(PTimeController* node, PAnimationHierarchyNode* parent) override {
        m_steps.push_back({'T', node, parent});
        return node != m_stopAt;
    }
    void leaveDataSource(PAnimationDataSource* node, PAnimationHierarchyNode* parent) override {
        m_steps.push_back({'d', node, parent});
    }
    void leaveTimeController(PTimeController* node, PAnimationHierarchyNode* parent) override {
        m_steps.push_back({'t', node, parent});
    }
    struct Step {
        char m_kind;
        const void* m_node;
        const void* m_parent;
        // Compares kind, node and parent, which lets a whole walk be checked as one vector.
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> m_steps;
    const void* m_stopAt = nullptr;
};

TEST(AnimationEventAndFilterWalk, VisitorsEnterEachNodeThenWhatHangsBelowThenLeave) {
    PTimeController global;
    PTimeScaleOffsetController clock;
    clock.m_parent = &global;
    PAnimationEventController events;
    events.m_timeController = &clock;
    PAnimationSlotFilter filter;
    filter.m_animDataSource = &events;

    SlotRecorder walk;
    EXPECT_TRUE(filter.accept(&walk, nullptr));
    using S = SlotRecorder::Step;
    // The walk goes down from filter to events to clock, then on to the clock's m_parent: the
    // global clock counts as hanging below the clock that refers to it. Leaving happens in reverse
    // order, with the same parents as on entry.
    EXPECT_EQ(walk.m_steps, (std::vector<S>{{'D', &filter, nullptr},
                                           {'D', &events, &filter},
                                           {'T', &clock, &events},
                                           {'T', &global, &clock},
                                           {'t', &global, &clock},
                                           {'t', &clock, &events},
                                           {'d', &events, &filter},
                                           {'d', &filter, nullptr}}));

    // A stop anywhere below ends the whole walk with false.
    for (const void* stop : {static_cast<const void*>(&filter), static_cast<const void*>(&events),
                             static_cast<const void*>(&global)}) {
        SlotRecorder stopped;
        stopped.m_stopAt = stop;
        EXPECT_FALSE(filter.accept(&stopped, nullptr));
        // The last step is the entry into the stopping node. After a stop there is no leave call,
        // neither for that node nor for those above it, so a visitor cannot count on paired calls.
        EXPECT_EQ(stopped.m_steps.back().m_node, stop);
    }

    // Without a clock or an input, only the node itself.
    PAnimationEventController bare;
    PAnimationSlotFilter open;
    SlotRecorder alone;
    EXPECT_TRUE(bare.accept(&alone, nullptr));
    EXPECT_TRUE(open.accept(&alone, nullptr));
    // Both walks go into one recorder: two nodes with an enter and a leave step each.
    EXPECT_EQ(alone.m_steps.size(), 4u);

    // Counting sees two data sources and two clocks; the list holds both sources.
    PAnimationHierarchyCountNodes count;
    EXPECT_TRUE(filter.accept(&count, nullptr));
    EXPECT_EQ(count.getDataSourceCount(), 2u);
    EXPECT_EQ(count.m_timeControllerCount, 2u);
    // Sized for the two data sources just counted. They are filled in the order they are entered,
    // so the filter comes before its input, and the clocks take no entry.
    PAnimationDataSourceListEntry entries[2];
    PAnimationHierarchyPopulateArrays populate(entries);
    EXPECT_TRUE(filter.accept(&populate, nullptr));
    ASSERT_EQ(populate.m_fillCount, 2u);
    EXPECT_EQ(entries[0].m_dataSource, &filter);
    EXPECT_EQ(entries[1].m_dataSource, &events);
}

}  // namespace
