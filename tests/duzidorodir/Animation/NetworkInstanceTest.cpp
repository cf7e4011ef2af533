// Network instances: the data-source list, slot arrays and buffer areas a
// rebuild lays out, the evaluation on the job pool with its batches and the
// nodes left out, the evaluation queue, and a clip played through a
// controller into a scene node.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "AnimationDataSupport.h"
#include "TestSupport.h"
#include "Engine/ZodivEngine.h"
#include "ZodivFreelist.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

// A data source whose kernel writes its preprocessed value plus the sum of
// its present inputs into every slot of the batch.
class FakeSource : public PAnimationDataSource {
public:
    // The inputs are plain pointers that this class does not delete, so the tests declare leaves
    // before the sources that read them. m_animationSet belongs to the base class and therefore
    // has to be assigned in the body rather than in the initialiser list.
    explicit FakeSource(PAnimationSet* set, float value = 0.0f, std::vector<PAnimationDataSource*> inputs = {})
        : m_value(value), m_inputs(std::move(inputs)) {
        m_animationSet = set;
    }

    uint32_t getInputCount() const override { return uint32_t(m_inputs.size()); }
    PAnimationDataSource* getInput(uint32_t i) const override { return i < m_inputs.size() ? m_inputs[i] : nullptr; }
    // Walks depth first, this node before its inputs, and reports leaving only after every present
    // input was walked. A false from the visitor or from an input ends the walk at once, without
    // the matching leaveDataSource call. Null inputs are skipped, as getInput may return them too.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override {
        if (!visitor->visitDataSource(this, parent)) return false;
        for (PAnimationDataSource* input : m_inputs) {
            if (input != nullptr && !input->accept(visitor, this)) return false;
        }
        visitor->leaveDataSource(this, parent);
        return true;
    }
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return m_persistentSize; }
    uint32_t getPreprocessBufferSize() const override { return m_preprocessSize; }
    bool isEvaluationRequired(const uint8_t*) const override { return m_alwaysEvaluate; }
    // Input j counts as needed unless m_unneededInputs holds true for it, so the empty default
    // needs them all. The flag to set is found through inputs[j], not j. Flags are only raised, so
    // a source that another consumer already asked for stays required.
    void markRequiredInputs(uint8_t* flags, const uint32_t* inputs, uint32_t count) const override {
        for (uint32_t j = 0; j < count; ++j) {
            if (j >= m_unneededInputs.size() || !m_unneededInputs[j]) flags[inputs[j]] = 1;
        }
    }
    bool preparesAnywhere() const override { return m_preparesAnywhere; }
    // Copies the value into the area because Kernel is static and sees nothing of this object. The
    // thread and the persistent address are kept for the tests: the first shows where the
    // preparation ran, the second lets a test read the kernel's run counter after the evaluation.
    uint32_t preprocess(PAnimationNetworkInstance*, void* area, void* persistent) override {
        ++m_preprocessCalls;
        m_preprocessThread = std::this_thread::get_id();
        std::memcpy(area, &m_value, sizeof(float));
        m_lastPersistent = persistent;
        return m_preprocessSize;
    }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &Kernel; }

    // The first four bytes of the persistent area count the calls, one for each batch rather than
    // one for each slot. That count starts from zero only because a rebuild clears the persistent
    // buffer. Both areas must hold at least four bytes, which is also the smallest size a test
    // sets.
    static int32_t Kernel(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                          uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch) {
        float value;
        std::memcpy(&value, preprocess, sizeof(value));
        uint32_t runs;
        std::memcpy(&runs, persistent, sizeof(runs));
        ++runs;
        std::memcpy(persistent, &runs, sizeof(runs));
        for (uint32_t i = 0; i < batch.m_count; ++i) {
            float sum = value;
            for (uint32_t j = 0; j < inputCount; ++j) {
                // Each input is reached through one more level of pointer than the output. A
                // record without a key type holds no value for the slot and adds nothing to the
                // sum.
                const PAnimationSlotValue& in = (*inputs[j])[i];
                if (in.m_keyType != nullptr) sum += in.m_value[0];
            }
            PAnimationSlotValue& out = (*output)[i];
            // The index i restarts at 0 in each batch while m_first gives the batch's place in the
            // whole list, so the slot's number is their sum. A batch of one slot with m_first = 2
            // adds 2000, the same as slot 2 of an undivided run. The slot list itself is already
            // offset to the batch and is indexed with i alone.
            out.m_value[0] = sum + float(batch.m_first + i) * 1000.0f;
            out.m_keyType = batch.m_slotListIndices[i].m_animKeyType;
            out.m_targetIndex = batch.m_slotListIndices[i].m_targetIndex;
        }
        return 0;
    }

    // The fields below are public so that a test can shape a source before the rebuild, or before
    // the kick for the evaluation flags, and read the counters afterwards. The preprocess counter
    // and thread id are plain variables: read them while no job can be preparing the source.
    float m_value;
    std::vector<PAnimationDataSource*> m_inputs;
    std::vector<bool> m_unneededInputs;
    uint32_t m_persistentSize = 16;
    uint32_t m_preprocessSize = 16;
    bool m_alwaysEvaluate = false;
    bool m_preparesAnywhere = false;
    uint32_t m_preprocessCalls = 0;
    std::thread::id m_preprocessThread;
    void* m_lastPersistent = nullptr;
};


// A set of `slots` translation slots on targets 0 .. slots - 1, each a
// scene-node target, without clips.
void MakeSet(PAnimationSet& set, uint32_t slots) {
    // ASSERT_EQ returns from this helper only, which is why it has to return void; the caller goes
    // on after a failure here.
    ASSERT_EQ(set.m_targets.resize(slots), PE_NOERR);
    ASSERT_EQ(set.m_slotArrayIndices.resize(slots), PE_NOERR);
    for (uint32_t i = 0; i < slots; ++i) {
        set.m_targets[i].m_type = PANIMATION_TARGET_SCENE_NODE;
        PAnimationSlotListIndex& slot = set.m_slotArrayIndices[i];
        slot.m_animKeyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
        slot.m_interp = PANIMATION_INTERP_LINEAR;
        slot.m_targetIndex = i;
        slot.m_nodeCentricReIndex = i;
    }
}

std::vector<PAnimationDataSource*> ListedSources(const PAnimationNetworkInstance& instance) {
    std::vector<PAnimationDataSource*> sources;
    for (const PAnimationDataSourceListEntry& entry : instance.m_animationDataSources) sources.push_back(entry.m_dataSource);
    return sources;
}

class NetworkInstance : public ::testing::Test {
protected:
    // The set and the root are ready after this, but the instance is not rebuilt: a test first
    // hangs its sources on m_root.m_animDataSource, since a rebuild lays out what it finds there.
    void SetUp() override {
        animtest::StartEvaluation();
        MakeSet(m_set, 3);
        m_root.m_animationSet = &m_set;
    }

    PAnimationSet m_set;
    PAnimationTargetBlenderController m_root;
    PAnimationNetworkInstance m_instance;
};

// While b is computed, the results of c1 and c2 are both still needed, so b takes a third array.
// After that the two are free again and c3 can write into the one c1 had. Three arrays of three
// slots make the nine elements expected below.
TEST_F(NetworkInstance, NestedBlendersNeedThreeSlotArraysAndTheRootsInputWritesArrayZero) {
    // A over (B over c1, c2) and c3.
    FakeSource c1(&m_set, 1.0f), c2(&m_set, 2.0f), c3(&m_set, 3.0f);
    FakeSource b(&m_set, 0.0f, {&c1, &c2});
    FakeSource a(&m_set, 0.0f, {&b, &c3});
    // Two odd sizes show the rounding: 4 bytes of persistent data take 16 and 20 bytes of
    // preprocess data take 32, while the other sources keep 16.
    c1.m_persistentSize = 4;
    c2.m_preprocessSize = 20;
    m_root.m_animDataSource = &a;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);

    ASSERT_EQ(ListedSources(m_instance),
              (std::vector<PAnimationDataSource*>{&a, &c3, &b, &c2, &c1}));  // reverse evaluation order
    ASSERT_EQ(m_instance.m_slotArrays.getCount(), 3u);
    const auto& list = m_instance.m_animationDataSources;
    EXPECT_EQ(list[0].m_destSlotArray, 0u);
    EXPECT_EQ(list[0].m_inputCount, 2u);
    EXPECT_EQ(list[0].m_inputIndex[0], list[2].m_destSlotArray);
    EXPECT_EQ(list[0].m_inputIndex[1], list[1].m_destSlotArray);
    // The third controller reuses the array of B's first input.
    EXPECT_EQ(list[1].m_destSlotArray, list[4].m_destSlotArray);
    EXPECT_NE(list[3].m_destSlotArray, list[4].m_destSlotArray);
    EXPECT_EQ(m_instance.getSlotArrayElementsRequired(), 9u);

    // Areas in evaluation order (c1, c2, b, c3, a), each rounded up to 16 bytes.
    const uint32_t persistent[] = {64, 48, 32, 16, 0};
    // Here c2 takes 32 bytes, which moves everything evaluated after it: c1 at 0, c2 at 16, b at
    // 48, c3 at 64, a at 80. The last area ends at 96, and m_preprocessBufferSize counts bytes,
    // not units.
    const uint32_t preprocess[] = {80, 64, 48, 16, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].m_persistentBufferOffset, persistent[i]) << i;
        EXPECT_EQ(list[i].m_preprocessBufferOffset, preprocess[i]) << i;
    }
    EXPECT_EQ(m_instance.m_persistentBuffer.getCount(), 5u);
    EXPECT_EQ(m_instance.m_preprocessBufferSize, 96u);
}

// All four inputs must be held until the blend reads them together, so none of their arrays can be
// reused: four for the inputs and one for the result.
TEST_F(NetworkInstance, WeightedBlenderOverKControllersUsesKPlusOneArrays) {
    FakeSource c1(&m_set), c2(&m_set), c3(&m_set), c4(&m_set);
    FakeSource blend(&m_set, 0.0f, {&c1, &c2, &c3, &c4});
    m_root.m_animDataSource = &blend;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    EXPECT_EQ(m_instance.m_slotArrays.getCount(), 5u);
    EXPECT_EQ(m_instance.m_animationDataSources[0].m_dataSource, &blend);
    EXPECT_EQ(m_instance.m_animationDataSources[0].m_destSlotArray, 0u);
}

// The list is in reverse evaluation order, so a source that stands after both of its consumers is
// evaluated before either. Only the two ends are checked, as left and right may stand in either
// order. One entry also means one preprocess call, although two sources read the result.
TEST_F(NetworkInstance, SharedSourceStandsOnceAfterBothConsumers) {
    FakeSource shared(&m_set, 5.0f);
    FakeSource left(&m_set, 0.0f, {&shared}), right(&m_set, 0.0f, {&shared});
    FakeSource top(&m_set, 0.0f, {&left, &right});
    m_root.m_animDataSource = &top;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    const std::vector<PAnimationDataSource*> listed = ListedSources(m_instance);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], &top);
    EXPECT_EQ(listed[3], &shared);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(shared.m_preprocessCalls, 1u);
}

TEST_F(NetworkInstance, ResetForgetsEverythingAndRebuildClearsThePersistentBuffer) {
    FakeSource c(&m_set);
    m_root.m_animDataSource = &c;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    // Dirties the whole area of the single source, 16 bytes, so that zeros after the second
    // rebuild can only come from clearing. Kernels that count or accumulate in this buffer depend
    // on that.
    std::memset(m_instance.m_persistentBuffer.getData(), 0xAB, 16);
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_instance.m_persistentBuffer.getData());
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0u);

    ASSERT_EQ(m_instance.reset(), PE_NOERR);
    EXPECT_EQ(m_instance.m_targetBlender, nullptr);
    EXPECT_EQ(m_instance.m_animationDataSources.getCount(), 0u);
    EXPECT_EQ(m_instance.m_slotArrays.getCount(), 0u);
    EXPECT_EQ(m_instance.m_persistentBuffer.getCount(), 0u);
    EXPECT_EQ(m_instance.m_instanceTargetNodes.getCount(), 0u);
    EXPECT_EQ(m_instance.getSlotArrayElementsRequired(), 0u);
    EXPECT_EQ(m_instance.m_preprocessBufferSize, 0u);
    EXPECT_EQ(m_instance.getBoundSet(), nullptr);
}

// No slot budget is reserved here: with nothing to evaluate, the kick succeeds without starting a
// job and the finish has nothing to wait for. The three target records are still made, one for
// each target of the set.
TEST_F(NetworkInstance, RootWithoutDataSourceBindsTargetsButEvaluatesNothing) {
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    EXPECT_EQ(m_instance.getBoundSet(), &m_set);
    EXPECT_EQ(m_instance.m_instanceTargetNodes.getCount(), 3u);
    EXPECT_EQ(m_instance.m_animationDataSources.getCount(), 0u);
    EXPECT_EQ(m_instance.m_slotArrays.getCount(), 0u);
    EXPECT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    EXPECT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(m_instance.getJobInFlight(), nullptr);
}

TEST_F(NetworkInstance, NodesNoConsumerNeedsAreNotPreprocessed) {
    FakeSource used(&m_set, 1.0f), unused(&m_set, 2.0f), forced(&m_set, 3.0f);
    forced.m_alwaysEvaluate = true;
    FakeSource blend(&m_set, 0.0f, {&used, &unused, &forced});
    // The blend asks for its first input only. The second is left out, while the third runs all
    // the same because its isEvaluationRequired returns true, whatever its consumer says.
    blend.m_unneededInputs = {false, true, true};
    m_root.m_animDataSource = &blend;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(blend.m_preprocessCalls, 1u);
    EXPECT_EQ(used.m_preprocessCalls, 1u);
    EXPECT_EQ(unused.m_preprocessCalls, 0u);
    EXPECT_EQ(forced.m_preprocessCalls, 1u);
}

// Each slot's target is a 4 x 4 matrix whose translation receives the slot's value.
class BoundNetwork : public NetworkInstance {
protected:
    void SetUp() override {
        NetworkInstance::SetUp();
        std::memset(m_matrices, 0, sizeof(m_matrices));
    }
    // Call this after the rebuild, which makes the target records that are pointed at the matrices
    // here. The 64 bytes are sixteen floats of four bytes. The matrices belong to the fixture and
    // must stay in place while a job may write to them.
    void bindMatrices() {
        ASSERT_EQ(m_instance.m_instanceTargetNodes.getCount(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            PAnimationNetworkInstanceTarget& record = m_instance.m_instanceTargetNodes[i];
            record.m_kind = PAnimationNetworkInstanceTarget::MEMORY;
            record.m_address = m_matrices[i];
            record.m_size = 64;
        }
    }
    // Elements 12 to 14 of the sixteen hold the translation, and the kernel fills only its first
    // component. SetUp zeroes the matrices, so 0 means that nothing was written, since the sources
    // used here give at least 1.
    float translationX(uint32_t slot) const { return m_matrices[slot][12]; }

    float m_matrices[3][16];
};

TEST_F(BoundNetwork, EvaluationWritesEverySlotIntoItsTargetThroughTheJobPool) {
    FakeSource leaf(&m_set, 1.0f);
    FakeSource top(&m_set, 10.0f, {&leaf});
    m_root.m_animDataSource = &top;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    bindMatrices();
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(m_instance.getJobInFlight(), nullptr);
    // top = 10 + leaf, each adding 1000 x the slot.
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(translationX(s), 11.0f + 2000.0f * float(s)) << s;
}

TEST_F(BoundNetwork, ASmallScratchEvaluatesInBatchesWithTheSameResult) {
    FakeSource leaf(&m_set, 1.0f);
    FakeSource top(&m_set, 10.0f, {&leaf});
    m_root.m_animDataSource = &top;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    bindMatrices();
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    // A normal evaluation has to come first: it prepares the sources, and leaf.m_lastPersistent
    // stays null until preprocess has run. The matrices are then cleared so that the values
    // checked below come from the direct evaluate call.
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    std::memset(m_matrices, 0, sizeof(m_matrices));
    const uint32_t runsBefore = *static_cast<uint32_t*>(leaf.m_lastPersistent);

    // One input pointer, all three final records and one record for the
    // leaf's array: three batches of one slot.
    alignas(16) uint8_t scratch[8 + 3 * 40 + 40 + 39];
    m_instance.evaluate(scratch, sizeof(scratch));
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(translationX(s), 11.0f + 2000.0f * float(s)) << s;
    EXPECT_EQ(*static_cast<uint32_t*>(leaf.m_lastPersistent), runsBefore + 3);

    // No room left for the leaf's array: nothing is evaluated or written.
    std::memset(m_matrices, 0, sizeof(m_matrices));
    m_instance.evaluate(scratch, 8 + 3 * 40);
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(translationX(s), 0.0f) << s;
}

TEST_F(BoundNetwork, ANetworkAboveTheSlotBudgetIsNotEvaluated) {
    PAnimationSet wide;
    // The budget is shared by the whole process and may have been raised by an earlier test, so
    // the set is sized from its present value. One source needs one array, which puts the
    // requirement exactly one element above the budget.
    MakeSet(wide, PAnimationNetworkInstance::GetSlotArrayElementCapacity() + 1);
    PAnimationTargetBlenderController root;
    root.m_animationSet = &wide;
    FakeSource leaf(&wide, 1.0f);
    root.m_animDataSource = &leaf;
    PAnimationNetworkInstance instance;
    ASSERT_EQ(instance.rebuild(&root, nullptr, 0), PE_NOERR);
    // The refusal comes before any source is prepared, as the zero calls below show. The same
    // instance can be kicked once the budget is raised, without another rebuild.
    EXPECT_EQ(instance.kickEvaluation(), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(leaf.m_preprocessCalls, 0u);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(instance.getSlotArrayElementsRequired()), PE_NOERR);
    EXPECT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(1), PE_NOERR);  // never lowers it
    EXPECT_EQ(PAnimationNetworkInstance::GetSlotArrayElementCapacity(), instance.getSlotArrayElementsRequired());
    EXPECT_EQ(instance.kickEvaluation(), PE_NOERR);
    EXPECT_EQ(instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(leaf.m_preprocessCalls, 1u);
}

TEST_F(BoundNetwork, AStoppedNetworkStartsNoJobAndKeepsItsTargets) {
    FakeSource leaf(&m_set, 4.0f);
    m_root.m_animDataSource = &leaf;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    bindMatrices();
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    // Taking the set away from the root after the rebuild is what stops the network. Kick and
    // finish both report success, so a caller cannot tell a stopped network by the result alone;
    // the missing job and the untouched matrix show it.
    m_root.m_animationSet = nullptr;
    EXPECT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    EXPECT_EQ(m_instance.getJobInFlight(), nullptr);
    EXPECT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(leaf.m_preprocessCalls, 0u);
    EXPECT_EQ(translationX(0), 0.0f);
}

TEST_F(NetworkInstance, QueueFlushesAtHalfItsCapacityAndDrainFinishesEveryInstance) {
    FakeSource leaf(&m_set, 1.0f);
    m_root.m_animDataSource = &leaf;
    // All nine instances share one leaf and one root, yet each has its own persistent buffer, so
    // kernels running at the same time do not count in the same place. The leaf does not allow
    // preparation on a worker, which keeps its plain call counter on this thread.
    PAnimationNetworkInstance instances[9];
    for (PAnimationNetworkInstance& instance : instances) ASSERT_EQ(instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(instances[0].getSlotArrayElementsRequired()), PE_NOERR);

    PAnimationNetworkInstance* cells[16] = {};
    PAnimationEvaluationQueue queue(cells, 16);
    queue.drain();  // nothing queued: nothing happens
    EXPECT_EQ(queue.getRunningCount(), 0u);
    // Sixteen cells make groups of eight. Eight networks fit without any of them starting; the
    // ninth first sends those eight off and is then queued alone. The drain has to start that last
    // one as well before it can finish everything, which gives nine preprocess calls in total.
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(queue.enqueue(&instances[i]), PE_NOERR);
    EXPECT_EQ(queue.getQueuedCount(), 8u);
    EXPECT_EQ(queue.getRunningCount(), 0u);
    ASSERT_EQ(queue.enqueue(&instances[8]), PE_NOERR);  // flushes first
    EXPECT_EQ(queue.getRunningCount(), 8u);
    EXPECT_EQ(queue.getQueuedCount(), 1u);
    queue.drain();
    EXPECT_EQ(queue.getRunningCount(), 0u);
    EXPECT_EQ(queue.getQueuedCount(), 0u);
    for (PAnimationNetworkInstance& instance : instances) EXPECT_EQ(instance.getJobInFlight(), nullptr);
    EXPECT_EQ(leaf.m_preprocessCalls, 9u);
}

TEST_F(NetworkInstance, TheModulesShutDownClearsTheBudgetAndItsStartUpMakesTheJobRecordsAgain) {
    FakeSource leaf(&m_set, 1.0f);
    m_root.m_animDataSource = &leaf;
    ASSERT_EQ(m_instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);

    TerminateEngine();
    EXPECT_EQ(PAnimationNetworkInstance::GetSlotArrayElementCapacity(), 0u);
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    // The instance keeps its layout through the restart, but the budget is back at 0 and must be
    // reserved again. The refused kick prepares nothing, so the leaf ends with one call.
    EXPECT_EQ(m_instance.kickEvaluation(), PE_INSUFFICIENT_DATA);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_instance.getSlotArrayElementsRequired()), PE_NOERR);
    ASSERT_EQ(m_instance.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(leaf.m_preprocessCalls, 1u);
}

TEST_F(NetworkInstance, InstalledJobRecordsServeEvaluationsAndTheListGrowsWhenTheyAreAllInUse) {
    // Static storage outlives the test, and the list may hold these records for as long as the
    // engine runs. It also lets the lambda below use the array without capturing it.
    alignas(8) static uint8_t s_records[2][32];
    EXPECT_EQ(PAnimationNetworkInstance::InstallJobRecords(nullptr, 2), PE_NULL_POINTER);
    TerminateEngine();
    EXPECT_EQ(PAnimationNetworkInstance::InstallJobRecords(s_records, 2), PE_NOT_INITIALIZED);
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::InstallJobRecords(s_records, 2), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::InstallJobRecords(s_records, 2), PE_NOERR);  // adds nothing

    FakeSource leaf(&m_set, 1.0f);
    m_root.m_animDataSource = &leaf;
    PAnimationNetworkInstance instances[3];
    for (PAnimationNetworkInstance& instance : instances) ASSERT_EQ(instance.rebuild(&m_root, nullptr, 0), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(instances[0].getSlotArrayElementsRequired()), PE_NOERR);
    auto installed = [](const void* job) {
        return job == static_cast<const void*>(s_records[0]) || job == static_cast<const void*>(s_records[1]);
    };
    // All three are kicked before any is finished, because an instance holds its job record until
    // finishEvaluation. Finishing in between would free a record for reuse, and the list would
    // have no reason to grow.
    for (PAnimationNetworkInstance& instance : instances) ASSERT_EQ(instance.kickEvaluation(), PE_NOERR);
    EXPECT_TRUE(installed(instances[0].getJobInFlight()));
    EXPECT_TRUE(installed(instances[1].getJobInFlight()));
    EXPECT_NE(instances[0].getJobInFlight(), instances[1].getJobInFlight());
    // Both in use: the third comes from a block of the list's own.
    EXPECT_FALSE(installed(instances[2].getJobInFlight()));
    EXPECT_NE(PAnimationNetworkInstance::GetJobRecordPool()->m_blocks, nullptr);
    for (PAnimationNetworkInstance& instance : instances) ASSERT_EQ(instance.finishEvaluation(), PE_NOERR);
    EXPECT_EQ(leaf.m_preprocessCalls, 3u);
    // The engine's shut-down leaves the caller's storage alone.
    TerminateEngine();
    // Starts the engine again so that it is running for whatever comes next in this process. The
    // budget is not restored, which is why the tests reserve their own before a kick.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
}

// The pool is chosen once per process: the checks below run in a fresh
// process whose pool has four workers, and report what failed on stderr.
bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// The worker count must be set before StartEvaluation, as it has no effect on a pool that already
// exists. The checks are skipped when the pool does not have four workers, since they rely on jobs
// running beside this thread.
bool RunsWithWorkers(bool (*checks)()) {
    SetWorkerThreadCount(4);
    animtest::StartEvaluation();
    return Check(PThreadPool::GetInstance()->getWorkerCount() == 4u, "four workers") && checks();
}

// Two sources on three translation slots, top = 10 + leaf = 1, each adding
// 1000 x the slot: prepared in the job only when both allow it.
bool PreparesInTheJobOnlyWhenEveryNodeAllows() {
    struct Case {
        bool leafAnywhere, topAnywhere, inJob;
    };
    bool ok = true;
    // The mixed cases matter most: a single source that does not allow it keeps the whole
    // network's preparation on the calling thread, whether that is the leaf or the top.
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        PAnimationSet set;
        MakeSet(set, 3);
        PAnimationTargetBlenderController root;
        root.m_animationSet = &set;
        FakeSource leaf(&set, 1.0f);
        FakeSource top(&set, 10.0f, {&leaf});
        leaf.m_preparesAnywhere = c.leafAnywhere;
        top.m_preparesAnywhere = c.topAnywhere;
        root.m_animDataSource = &top;
        PAnimationNetworkInstance instance;
        if (!Check(instance.rebuild(&root, nullptr, 0) == PE_NOERR, "rebuild")) return false;
        float matrices[3][16] = {};
        for (uint32_t i = 0; i < 3; ++i) {
            PAnimationNetworkInstanceTarget& record = instance.m_instanceTargetNodes[i];
            record.m_kind = PAnimationNetworkInstanceTarget::MEMORY;
            record.m_address = matrices[i];
            record.m_size = 64;
        }
        // The checks are joined with &= rather than &&, so a failed one does not stop those after
        // it and each failure prints its own line.
        ok &= Check(PAnimationNetworkInstance::ReserveSlotArrayElements(instance.getSlotArrayElementsRequired()) ==
                        PE_NOERR,
                    "budget");
        ok &= Check(instance.kickEvaluation() == PE_NOERR, "kick");
        // Not kicked to the workers yet: a job that prepares has not run.
        ok &= Check(leaf.m_preprocessCalls + top.m_preprocessCalls == (c.inJob ? 0u : 2u), "prepared when queued");
        ok &= Check(instance.finishEvaluation() == PE_NOERR, "finish");
        ok &= Check(leaf.m_preprocessCalls == 1u && top.m_preprocessCalls == 1u, "each prepared once");
        // The two conditions are not opposites: each demands the same of both sources, so a
        // network prepared half here and half on a worker fails in every case.
        const bool here = leaf.m_preprocessThread == std::this_thread::get_id() &&
                          top.m_preprocessThread == std::this_thread::get_id();
        const bool onWorker = leaf.m_preprocessThread != std::this_thread::get_id() &&
                              top.m_preprocessThread != std::this_thread::get_id();
        ok &= Check(c.inJob ? onWorker : here, "prepared on the expected thread");
        for (uint32_t s = 0; s < 3; ++s) ok &= Check(matrices[s][12] == 11.0f + 2000.0f * float(s), "the result");
    }
    return ok;
}

// The threadsafe style starts the test program anew for the child, which gives it a pool of its
// own. This is a plain TEST because the fixture's SetUp would call StartEvaluation before the
// worker count is set. The child's exit code carries the outcome: 0 when all checks held, 1
// otherwise.
TEST(NetworkInstanceDeathTest, ANetworkWhoseNodesAllPrepareAnywherePreparesInItsJobWithTheSameResult) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunsWithWorkers(&PreparesInTheJobOnlyWhenEveryNodeAllows) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// A leaf whose kernel, for the network queued first, waits until the network
// queued after it has started evaluating (giving up after a long time); its
// preprocess area carries the leaf.
struct Meeting {
    // Atomic because two kernels on different workers use them at the same time: the later network
    // sets the first, and the earlier one polls it.
    std::atomic<bool> laterStarted{false};
    std::atomic<bool> earlierSawLater{false};
};

class MeetingSource : public FakeSource {
public:
    MeetingSource(PAnimationSet* set, Meeting* meeting, bool earlier)
        : FakeSource(set), m_meeting(meeting), m_earlier(earlier) {}
    // Puts the object's own address in the area, as the static kernel has no other way to reach
    // the meeting. The source must therefore stay alive until its job is finished. The pointer
    // fits the 16 bytes reported here and reserved by the base class.
    uint32_t preprocess(PAnimationNetworkInstance*, void* area, void*) override {
        MeetingSource* self = this;
        std::memcpy(area, &self, sizeof(self));
        return 16;
    }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &Meet; }

    static int32_t Meet(PAnimationSlotValue* const*, PAnimationSlotValue* const* const*, uint32_t,
                        const void* preprocess, void*, PAnimationSlotBatch) {
        MeetingSource* self;
        std::memcpy(&self, preprocess, sizeof(self));
        Meeting& meeting = *self->m_meeting;
        // The later network only announces itself and leaves, so it cannot hold up the earlier
        // one. Neither branch writes the output records, as the test looks at the order of the
        // jobs and not at values.
        if (!self->m_earlier) {
            meeting.laterStarted = true;
            return 0;
        }
        // Bounded by waits, not by the clock: a loaded machine starts the
        // later job late, never too late.
        for (int32_t wait = 0; !meeting.laterStarted && wait < testsupport::kWaitFrameLimit; ++wait)
            testsupport::PaceWaitingFrame(wait);
        // Records how the wait ended. When the limit ran out first this stays false, so a wrong
        // order shows up as a failed check instead of a hang.
        meeting.earlierSawLater = meeting.laterStarted.load();
        return 0;
    }

    Meeting* m_meeting;
    bool m_earlier;
};

bool AFlushStartsTheQueuedGroupFirst() {
    PAnimationSet set;
    MakeSet(set, 3);
    Meeting meeting;
    MeetingSource earlierLeaf(&set, &meeting, true), laterLeaf(&set, &meeting, false);
    PAnimationTargetBlenderController earlierRoot, laterRoot;
    earlierRoot.m_animationSet = laterRoot.m_animationSet = &set;
    earlierRoot.m_animDataSource = &earlierLeaf;
    laterRoot.m_animDataSource = &laterLeaf;
    PAnimationNetworkInstance earlier, later;
    bool ok = Check(earlier.rebuild(&earlierRoot, nullptr, 0) == PE_NOERR, "rebuild");
    ok &= Check(later.rebuild(&laterRoot, nullptr, 0) == PE_NOERR, "rebuild");
    // One reservation serves both networks: each has a single source on the same three slots and
    // so needs three elements.
    ok &= Check(PAnimationNetworkInstance::ReserveSlotArrayElements(earlier.getSlotArrayElementsRequired()) == PE_NOERR,
                "budget");

    // Two cells: each group is one network.
    PAnimationNetworkInstance* cells[2] = {};
    // Half of two cells is one, so the second enqueue starts the earlier network and leaves the
    // later one queued. The earlier job then occupies a worker while it waits, and the later one
    // needs another worker to run on.
    PAnimationEvaluationQueue queue(cells, 2);
    ok &= Check(queue.enqueue(&earlier) == PE_NOERR, "enqueue");
    ok &= Check(queue.enqueue(&later) == PE_NOERR, "enqueue");  // starts the earlier one
    ok &= Check(queue.getRunningCount() == 1u, "the earlier one runs");
    // Finishing the earlier network waits for its job, which waits for the
    // later one: the later one must have gone to the workers first.
    queue.drain();
    ok &= Check(meeting.earlierSawLater, "the later network started while the earlier one ran");
    ok &= Check(earlier.getJobInFlight() == nullptr && later.getJobInFlight() == nullptr, "both finished");
    return ok;
}

TEST(NetworkInstanceDeathTest, AFlushStartsTheQueuedGroupBeforeItFinishesTheRunningOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunsWithWorkers(&AFlushStartsTheQueuedGroupFirst) ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

}  // namespace
