/*
 * Checks blending of slot values, from the kernels that mix inputs up to the root that writes the
 * results into targets. The Blend fixture sizes a blender's record, lets preprocess fill it and
 * passes it to the evaluate function along with the inputs, for a single slot. Further tests cover
 * how sources are attached, how a visit walks the tree, and what the classes reflect. The
 * ApplyToTargets fixture starts from finished slot values and checks what reaches matrices, plain
 * memory, a method and a function. A null key type marks a slot without a value throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormath.h"
#include "ZodivVectormathReflect.h"
#include "Animation/ZodivAnimationSet.h"

namespace {

using namespace animtest;

// Slot values of one slot per input, blended by a blender's kernel over a
// one-slot batch as a network instance would run it.
class Blend : public ::testing::Test {
protected:
    // The target index 5 matches no input, since Value leaves it at zero. Finding 5 in an output
    // proves that it was taken from the slot.
    Blend() {
        m_slot.m_animKeyType = Key(PANIMATION_KEY_TRANSLATION);
        m_slot.m_targetIndex = 5;
    }

    static PAnimationSlotValue Value(std::vector<float> v, uint32_t interp = 0) {
        v.resize(4, 0.0f);
        PAnimationSlotValue value{};
        std::memcpy(value.m_value, v.data(), sizeof(value.m_value));
        value.m_keyType = Key(PANIMATION_KEY_TRANSLATION);
        value.m_interp = interp;
        return value;
    }
    // Value-initialising leaves the key type null, and that, not four zero floats, is what makes
    // an input count as missing.
    static PAnimationSlotValue Empty() { return PAnimationSlotValue{}; }

    // The blender's output for these inputs (empty ones included).
    template <class Blender>
    PAnimationSlotValue run(Blender& blender, std::vector<PAnimationSlotValue> inputs) {
        // The record is sized by the blender, and preprocess has to report the same size it
        // announced. A mismatch would mean that the kernel's record and the space reserved for it
        // disagree.
        std::vector<uint8_t> record(blender.getPreprocessBufferSize() + 16);
        EXPECT_EQ(blender.preprocess(nullptr, record.data(), nullptr), blender.getPreprocessBufferSize());
        std::vector<PAnimationSlotValue*> words;
        for (PAnimationSlotValue& input : inputs) words.push_back(&input);
        std::vector<PAnimationSlotValue* const*> inputWords;
        // The kernel takes a pointer to each input's pointer. The loop variable must be a
        // reference, or the stored address would be that of a loop copy, and words must be
        // complete by now, since a later push_back could move its elements.
        for (PAnimationSlotValue*& word : words) inputWords.push_back(&word);
        PAnimationSlotValue out{};
        PAnimationSlotValue* outWord = &out;
        blender.getEvaluateFunction()(&outWord, inputWords.data(), uint32_t(inputs.size()), record.data(), nullptr,
                                      PAnimationSlotBatch{&m_slot, 1, 0});
        return out;
    }
    template <class Blender>
    static void Weigh(Blender& blender, std::vector<float> weights) {
        // The source count comes first because it sizes m_sourceWeights. The weights are then
        // written directly, which lets the kernel run without any source controllers attached.
        ASSERT_EQ(blender.setSourceCount(uint32_t(weights.size())), PE_NOERR);
        for (uint32_t j = 0; j < weights.size(); ++j) blender.m_sourceWeights[j] = weights[j];
    }
    static void ExpectValue(const PAnimationSlotValue& value, std::vector<float> expected, const char* what) {
        expected.resize(4, 0.0f);
        // Without this check a missing value, whose floats are zero, would pass where zeros are
        // expected.
        EXPECT_NE(value.m_keyType, nullptr) << what;
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(value.m_value[c], expected[size_t(c)], 1e-5f) << what << " [" << c << "]";
    }

    PAnimationSlotListIndex m_slot;
};

TEST_F(Blend, WeightedMeansOfLinearValues) {
    PAnimationWeightedBlenderController blender;
    Weigh(blender, {1, 3});
    // Each component is divided by the weight sum: (1 * 0 + 3 * 4) / 4 = 3 and (1 * 2 + 3 * 2) / 4
    // = 2.
    const PAnimationSlotValue out = run(blender, {Value({0, 2}), Value({4, 2})});
    ExpectValue(out, {3, 2}, "1 and 3");
    EXPECT_EQ(out.m_keyType, Key(PANIMATION_KEY_TRANSLATION)) << "the slot's key type";
    EXPECT_EQ(out.m_targetIndex, 5u);
    EXPECT_EQ(out.m_interp, 0u);

    // An input without a value takes no part, weight and all.
    Weigh(blender, {1, 3, 100});
    // The sum is taken over present inputs: 3 * 4 / (1 + 3) = 3. Had the missing input's 100
    // counted, the result would be 12 / 104, about 0.12.
    ExpectValue(run(blender, {Value({0}), Value({4}), Empty()}), {3}, "empty input");

    struct Row {
        std::vector<float> weights;
        const char* what;
    };
    // Sums of 0 and -1 both yield no value. The output is left without a key type, so a later
    // stage sees a missing slot and not a division by zero or a flipped mean.
    for (const Row& row : {Row{{0, 0}, "all zero"}, Row{{1, -2}, "negative sum"}}) {
        Weigh(blender, row.weights);
        EXPECT_EQ(run(blender, {Value({1}), Value({4})}).m_keyType, nullptr) << row.what;
    }
    Weigh(blender, {1, 1});
    EXPECT_EQ(run(blender, {Empty(), Empty()}).m_keyType, nullptr) << "no input";
}

TEST_F(Blend, WeightedQuaternionsJoinOnOneSide) {
    PAnimationWeightedBlenderController blender;
    Weigh(blender, {1, 1});
    // h is both the sine and the cosine of 45 degrees, so {0, 0, h, h} is a quarter turn about z.
    // The mean with the identity is about (0.354, 0.854) in z and w, of length 0.92, so whoever
    // turns such a result into a matrix has to normalise it first.
    const float h = std::sqrt(0.5f);
    // q and -q are one rotation: the mean is q, not zero.
    ExpectValue(run(blender, {Value({0, 0, h, h}, 1), Value({0, 0, -h, -h}, 1)}), {0, 0, h, h}, "q and -q");
    // Not normalised: the mean of the identity and a quarter turn.
    ExpectValue(run(blender, {Value({0, 0, 0, 1}, 1), Value({0, 0, h, h}, 1)}), {0, 0, h / 2, (1 + h) / 2}, "mean");
}

TEST_F(Blend, StepTakesTheHeaviestAndTheLargestKindWins) {
    PAnimationWeightedBlenderController blender;
    Weigh(blender, {0.2f, 0.2f});
    EXPECT_EQ(run(blender, {Value({1}, 2), Value({2}, 2)}).m_value[0], 1.0f) << "a tie keeps the first";
    Weigh(blender, {0.2f, 0.5f});
    EXPECT_EQ(run(blender, {Value({1}, 2), Value({2}, 2)}).m_value[0], 2.0f);
    // Zero weights leave a linear slot empty, but a step slot still takes a present input, because
    // it picks one value and never divides by the sum.
    Weigh(blender, {0.0f, 0.0f});
    EXPECT_EQ(run(blender, {Empty(), Value({2}, 2)}).m_value[0], 2.0f) << "the first present whatever its weight";

    // A step input makes the slot step.
    Weigh(blender, {0.9f, 0.1f});
    // Kinds 0 and 2 meet, and the larger one decides for the whole slot. The result is the value
    // of the input weighing 0.9, which is 1, and not the mean of 1.1.
    const PAnimationSlotValue out = run(blender, {Value({1}, 0), Value({2}, 2)});
    EXPECT_EQ(out.m_interp, 2u);
    EXPECT_EQ(out.m_value[0], 1.0f);
    // The largest kind rules even when no blend exists for it, so a single input of kind 3 leaves
    // the slot without a value although the other input is linear.
    EXPECT_EQ(run(blender, {Value({1}, 3), Value({2}, 0)}).m_keyType, nullptr) << "an unknown kind";
}

TEST_F(Blend, AdditiveLayersOntoTheBase) {
    PAnimationAdditiveBlenderController blender;
    // The base's weight of 0 has no effect on linear values: the base enters whole, and just the
    // layers are scaled by their weights.
    Weigh(blender, {0.0f, 0.5f, 2.0f});
    ExpectValue(run(blender, {Value({1, 2, 3}), Empty(), Empty()}), {1, 2, 3}, "base alone");
    // The sum is not divided by the weights: x is 1 + 0.5 * 2 = 2, y is 2 + 2 * 1 = 4, and z stays
    // 3.
    ExpectValue(run(blender, {Value({1, 2, 3}), Value({2, 0, 0}), Value({0, 1, 0})}), {2, 4, 3}, "layers");
    ExpectValue(run(blender, {Empty(), Value({2, 0, 0}), Empty()}), {1, 0, 0}, "no base: zeros");

    const float h = std::sqrt(0.5f);
    const PAnimationSlotValue base = Value({0, 0, h, h}, 1);
    // Scaling the identity rotation gives the identity at any weight, including 3, which lies
    // outside the range 0 to 1. The base must come through unchanged.
    for (float weight : {0.25f, 1.0f, 3.0f}) {
        Weigh(blender, {1.0f, weight});
        ExpectValue(run(blender, {base, Value({0, 0, 0, 1}, 1)}), {0, 0, h, h}, "identity layer");
    }
    // A quarter turn about z on no base is that turn; on a quarter turn about
    // z, a half turn. Half its weight: an eighth of a turn.
    Weigh(blender, {1.0f, 1.0f});
    ExpectValue(run(blender, {Empty(), Value({0, 0, h, h}, 1)}), {0, 0, h, h}, "onto identity");
    // Multiplying the two quarter turns gives z = h * h + h * h = 1 and w = h * h - h * h = 0, a
    // half turn.
    ExpectValue(run(blender, {base, Value({0, 0, h, h}, 1)}), {0, 0, 1, 0}, "onto a quarter turn");
    Weigh(blender, {1.0f, 0.5f});
    // A quarter turn has half-angle pi / 4, so half its weight gives sin and cos of pi / 8, about
    // 0.383 and 0.924. Unlike the weighted mean above, this result has unit length.
    ExpectValue(run(blender, {Empty(), Value({0, 0, h, h}, 1)}),
                {0, 0, std::sin(float(M_PI) / 8), std::cos(float(M_PI) / 8)}, "half weight");

    // Step: the base competes with its own weight.
    Weigh(blender, {0.5f, 0.4f});
    // This is the one case here where the base's weight counts: 0.5 beats the layer's 0.4, so the
    // base's value is taken and nothing is added to it.
    EXPECT_EQ(run(blender, {Value({1}, 2), Value({2}, 2)}).m_value[0], 1.0f);
}

TEST_F(Blend, OnlyInputsOfNonZeroWeightAreNeeded) {
    PAnimationWeightedBlenderController weighted;
    // NaN compares unequal to zero, so the third source counts as needed, and a broken weight does
    // not silently drop its input.
    Weigh(weighted, {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f});
    const uint32_t inputs[] = {3, 5, 7, 9};
    uint8_t flags[10] = {};
    // The second array maps source j to its position in the flags: sources 1 and 2 mark flags 5
    // and 7. The flags start at zero so that just the marks of this call show.
    weighted.markRequiredInputs(flags, inputs, 4);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 10), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 1, 0, 0}));

    PAnimationAdditiveBlenderController additive;
    Weigh(additive, {0.0f, 0.0f, 2.0f});
    uint8_t additiveFlags[10] = {};
    additive.markRequiredInputs(additiveFlags, inputs, 3);
    EXPECT_EQ(std::vector<uint8_t>(additiveFlags, additiveFlags + 10),
              (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}))
        << "the base always, a layer of weight 0 never";
}

TEST_F(Blend, TheWeightRecordHeadsThePreprocessArea) {
    PAnimationWeightedBlenderController blender;
    // Without sources the record is its 16-byte header alone. Five weights take 20 bytes, rounded
    // up to 32, which makes 48 with the header.
    EXPECT_EQ(blender.getPreprocessBufferSize(), 16u);
    Weigh(blender, {1, 2, 3, 4, 5});
    EXPECT_EQ(blender.getPreprocessBufferSize(), 48u);
    // The area starts as 0xCD bytes, so the zeros found later in the header and in the three
    // floats after the fifth weight must have been written by preprocess.
    std::vector<uint8_t> area(48, 0xCD);
    ASSERT_EQ(blender.preprocess(nullptr, area.data(), nullptr), 48u);
    uint32_t words[4];
    std::memcpy(words, area.data(), sizeof(words));
    // The first word equals the byte offset at which the weights are read back below.
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[1] | words[2] | words[3], 0u);
    float weights[8];
    std::memcpy(weights, area.data() + 16, sizeof(weights));
    EXPECT_EQ(std::vector<float>(weights, weights + 8), (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Blender, SourcesJoinOnlyFromTheBlendersSetAndGrowNull) {
    PAnimationSet set, other;
    PAnimationWeightedBlenderController blender;
    PAnimationController source, stranger;
    source.m_animationSet = &set;
    stranger.m_animationSet = &other;
    ASSERT_EQ(blender.setSourceCount(1), PE_NOERR);
    // A source can be judged only against the blender's own set, so that set has to be assigned
    // before the first setSource. Afterwards a source from another set is refused as not found.
    EXPECT_EQ(blender.setSource(0, &source), PE_INSUFFICIENT_DATA) << "no set";
    blender.m_animationSet = &set;
    EXPECT_EQ(blender.setSource(0, &stranger), PE_NOT_FOUND);
    EXPECT_EQ(blender.setSource(1, &source), PE_OUT_OF_RANGE);
    EXPECT_EQ(blender.setSource(0, &source), PE_NOERR);
    ASSERT_EQ(blender.setSourceWeight(0, 0.75f), PE_NOERR);
    EXPECT_EQ(blender.setSourceWeight(1, 1.0f), PE_OUT_OF_RANGE);

    // Growing keeps what was there: source 0 and its 0.75 survive, while the new entries get a
    // null source and weight 0, and so take no part until both are filled in.
    ASSERT_EQ(blender.setSourceCount(3), PE_NOERR);
    EXPECT_EQ(blender.getInputCount(), 3u);
    EXPECT_EQ(blender.getInput(0), &source);
    EXPECT_EQ(blender.getInput(1), nullptr);
    EXPECT_EQ(blender.getInput(3), nullptr);
    EXPECT_EQ(std::vector<float>(blender.m_sourceWeights.begin(), blender.m_sourceWeights.end()),
              (std::vector<float>{0.75f, 0.0f, 0.0f}));

    // A copy has sources and weights of its own.
    PAnimationWeightedBlenderController copy;
    // The arrays are duplicated, but the source pointers in them are not followed: both blenders
    // refer to the same controller, which has to outlive them both.
    copy = blender;
    EXPECT_EQ(copy.m_animationSet, &set);
    EXPECT_NE(copy.m_sources.getData(), blender.m_sources.getData());
    EXPECT_EQ(copy.getInput(0), &source);
    EXPECT_EQ(copy.m_sourceWeights[0], 0.75f);

    PAnimationTargetBlenderController root;
    // The root has the same rule as a blender: without a set of its own it refuses a source, and
    // with one it accepts a source of that set alone.
    EXPECT_EQ(root.setAnimDataSource(&blender), PE_INSUFFICIENT_DATA);
    root.m_animationSet = &other;
    EXPECT_EQ(root.setAnimDataSource(&blender), PE_NOT_FOUND);
    root.m_animationSet = &set;
    EXPECT_EQ(root.setAnimDataSource(&blender), PE_NOERR);
    EXPECT_EQ(root.getInputCount(), 1u);
    EXPECT_EQ(root.getInput(0), &blender);
    EXPECT_EQ(root.getInput(1), nullptr);
}

TEST(Blender, TheBlendersAreReflectedWithReadOnlyMembers) {
    // Registration has to run before the lookups below, which need the parents and data members of
    // the descriptors in place.
    RegisterBlenderClasses();
    PClassDescriptor* blender = GetTypeDescriptor<PAnimationBlenderController>();
    PClassDescriptor* source = GetTypeDescriptor<PAnimationDataSource>();
    struct Row {
        PClassDescriptor* descriptor;
        PClassDescriptor* parent;
        const char* member;
    };
    const Row rows[] = {{blender, source, "m_sources"},
                        {GetTypeDescriptor<PAnimationWeightedBlenderController>(), blender, "m_sourceWeights"},
                        {GetTypeDescriptor<PAnimationAdditiveBlenderController>(), blender, "m_sourceWeights"},
                        {GetTypeDescriptor<PAnimationTargetBlenderController>(), source, "m_animDataSource"},
                        {GetTypeDescriptor<PAnimationKernelTargetBlenderController>(), source, "m_animDataSource"}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.descriptor->getParent(), row.parent) << row.member;
        const PClassDataMember* member = row.descriptor->findDataMember(row.member);
        ASSERT_NE(member, nullptr) << row.member;
        // Scripts and tools that honour the flag can't assign these members directly, which would
        // pass by the checks in the setters.
        EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u) << row.member;
    }
}

// Counts visits; stops on entering a chosen node.
class Stopper : public PAnimationHierarchyVisitContext {
public:
    bool visitDataSource(PAnimationDataSource* node, PAnimationHierarchyNode*) override {
        // The node is recorded before the decision, so the one that stops the walk is itself the
        // last entry in the list.
        m_visited.push_back(node);
        return node != m_stopAt;
    }
    std::vector<PAnimationDataSource*> m_visited;
    PAnimationDataSource* m_stopAt = nullptr;
};

TEST(Blender, AStopInOneSourceEndsTheWalk) {
    PAnimationController first, second;
    PAnimationAdditiveBlenderController blender;
    ASSERT_EQ(blender.setSourceCount(3), PE_NOERR);
    // Writing the array directly avoids the set check of setSource, since neither the blender nor
    // the controllers have a set here.
    blender.m_sources[0] = &first;
    blender.m_sources[2] = &second;  // a null source between is passed over
    PAnimationTargetBlenderController root;
    root.m_animDataSource = &blender;

    Stopper all;
    // A node is visited before its sources, and sources are taken in index order, so the root
    // comes first and the second controller last.
    EXPECT_TRUE(root.accept(&all, nullptr));
    EXPECT_EQ(all.m_visited, (std::vector<PAnimationDataSource*>{&root, &blender, &first, &second}));
    Stopper stopping;
    stopping.m_stopAt = &first;
    // The false from the first controller has to travel up through the blender to the root. If the
    // blender dropped it, the second controller would still be visited.
    EXPECT_FALSE(root.accept(&stopping, nullptr));
    EXPECT_EQ(stopping.m_visited, (std::vector<PAnimationDataSource*>{&root, &blender, &first}));
}

TEST(Blender, TheKernelTargetBlenderCopiesItsInputThrough) {
    PAnimationSet set;
    set.m_slotArrayIndices.resize(3);
    PAnimationKernelTargetBlenderController root;
    EXPECT_EQ(root.getPreprocessBufferSize(), 48u);
    root.m_animationSet = &set;
    // The size depends on the set: 48 bytes without one, 80 with these three slots. Space for the
    // record must therefore be measured after the set is assigned.
    EXPECT_EQ(root.getPreprocessBufferSize(), 16u + 64u);
    alignas(16) uint8_t area[80];
    // The non-zero fill proves that the words expected to be zero were written and not just left
    // alone.
    std::memset(area, 0xCD, sizeof(area));
    ASSERT_EQ(root.preprocess(nullptr, area, nullptr), 80u);
    uint64_t words[10];
    std::memcpy(words, area, sizeof(words));
    // The first word is the byte offset of the key type table, which starts at words[2], 16 bytes
    // in. The types stand there in the order Rotation, Scale, Translation.
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], uint64_t(uintptr_t(Key(PANIMATION_KEY_ROTATION))));
    EXPECT_EQ(words[3], uint64_t(uintptr_t(Key(PANIMATION_KEY_SCALE))));
    EXPECT_EQ(words[4], uint64_t(uintptr_t(Key(PANIMATION_KEY_TRANSLATION))));
    for (int i = 5; i < 9; ++i) EXPECT_EQ(words[i], 0u) << i;

    // The second value is empty on purpose: the copy has to carry a missing value along as
    // missing, with no default put in its place.
    PAnimationSlotValue input[2] = {PAnimationSlotValue{{1, 2, 3, 4}, Key(PANIMATION_KEY_SCALE), 2, 7, 0},
                                    PAnimationSlotValue{}};
    PAnimationSlotValue output[2] = {};
    PAnimationSlotValue* inputWord = input;
    PAnimationSlotValue* const* inputs[] = {&inputWord};
    PAnimationSlotValue* outputWord = output;
    // The batch has a count of 2 but a null slot list, so this kernel must do its copying without
    // reading slot entries.
    root.getEvaluateFunction()(&outputWord, inputs, 1, area, nullptr, PAnimationSlotBatch{nullptr, 2, 0});
    EXPECT_EQ(std::memcmp(output, input, sizeof(input)), 0);
}


}  // namespace

// Reflected classes need a namespace of their own (not an anonymous one).
namespace blendertest {

using Vectormath::Aos::Vector4;
using namespace Zodiv;

// A class whose method and function take an animated value.
class PApplyLampT : public PBase {
    ZODIV_CLASS(PApplyLampT);

public:
    // The value arrives by pointer and is copied at once, so nothing here depends on the caller's
    // slot values staying alive after the call.
    void setColour(const Vector4* value) { m_colour = *value; }
    static void Pulse(const Vector4* value) { s_pulse = *value; }

    Vector4 m_colour{0.0f};
    // Being static, this outlives each test's fixture and is not reset by SetUp, so a test that
    // checks it must first cause a write of its own.
    static inline Vector4 s_pulse{0.0f};
};

ZODIV_CONCRETE_CLASS(PApplyLampT, PBase) {
    // The fixture finds these two by the names "setColour" and "Pulse", so the registered names
    // and the strings in SetUp have to change together.
    ZODIV_SCRIPT_METHOD(setColour);
    ZODIV_SCRIPT_FUNCTION(Pulse);
}

}  // namespace blendertest

namespace {

using blendertest::PApplyLampT;

// Final slot values written into an instance's target records.
class ApplyToTargets : public ::testing::Test {
protected:
    // Targets 0-4; slots in key-type order: (LightColor 2) (LightColor 3)
    // (Rotation 0) (Scale 1) (ShaderParameterF4 4) (Translation 0) (Translation 1).
    void SetUp() override {
        const std::pair<uint32_t, uint32_t> slots[] = {
            {PANIMATION_KEY_LIGHT_COLOR, 2}, {PANIMATION_KEY_LIGHT_COLOR, 3}, {PANIMATION_KEY_ROTATION, 0},
            {PANIMATION_KEY_SCALE, 1},       {PANIMATION_KEY_SHADER_PARAMETER_F4, 4},
            {PANIMATION_KEY_TRANSLATION, 0}, {PANIMATION_KEY_TRANSLATION, 1}};
        ASSERT_EQ(m_set.m_slotArrayIndices.resize(7), PE_NOERR);
        for (uint32_t i = 0; i < 7; ++i) {
            m_set.m_slotArrayIndices[i].m_animKeyType = Key(slots[i].first);
            m_set.m_slotArrayIndices[i].m_targetIndex = slots[i].second;
            // Values run parallel to the slots: entry i has the key type and target of slot i. A
            // test that changes a slot's target changes just the slot, and the apply step has to
            // work from that.
            m_values[i] = PAnimationSlotValue{{0, 0, 0, 0}, Key(slots[i].first), 0, slots[i].second, 0};
        }
        // Target-major: (0 Rotation) (0 Translation) (1 Scale) (1 Translation) (2) (3) (4).
        const uint32_t targetMajor[] = {2, 5, 3, 6, 0, 1, 4};
        // Position q receives a slot number: positions 0 and 1 hold slots 2 and 5, the rotation
        // and translation of target 0. Having them side by side lets one target's parts be
        // gathered into one matrix write.
        for (uint32_t q = 0; q < 7; ++q) m_set.m_slotArrayIndices[q].m_nodeCentricReIndex = targetMajor[q];
        m_root.m_animationSet = &m_set;
        ASSERT_EQ(m_instance.m_instanceTargetNodes.resize(5), PE_NOERR);
        // Elements run from 100 to 115, values no test writes, so an element that was left alone
        // can be told from one that was written.
        for (float* matrix : {m_matrixA, m_matrixB})
            for (int e = 0; e < 16; ++e) matrix[e] = float(100 + e);
        memoryTarget(0, m_matrixA, 64);
        memoryTarget(1, m_matrixB, 64);
        // The size is 8 although the array has 16 bytes, so the last two floats show whether a
        // write went past the stated size.
        memoryTarget(2, m_colour, 8);
        PClassDescriptor* lamp = GetTypeDescriptor<PApplyLampT>();
        // SetUp runs before each test, but the descriptor is shared by the whole process, so the
        // members are registered just once.
        if (!lamp->membersRegistered()) lamp->registerMembers();
        PAnimationNetworkInstanceTarget& method = m_instanceTargetNodes()[3];
        method.m_kind = PAnimationNetworkInstanceTarget::METHOD;
        method.m_object = &m_lamp;
        method.m_method = lamp->findMethodInHierarchy("setColour");
        ASSERT_NE(method.m_method, nullptr);
        PAnimationNetworkInstanceTarget& function = m_instanceTargetNodes()[4];
        // A function target needs no object, unlike the method target above, which has to name the
        // lamp it is called on.
        function.m_kind = PAnimationNetworkInstanceTarget::FUNCTION;
        function.m_function = lamp->findFunctionInHierarchy("Pulse");
        ASSERT_NE(function.m_function, nullptr);
    }
    PArray<PAnimationNetworkInstanceTarget>& m_instanceTargetNodes() { return m_instance.m_instanceTargetNodes; }
    void memoryTarget(uint32_t index, void* address, uint32_t size) {
        PAnimationNetworkInstanceTarget& target = m_instanceTargetNodes()[index];
        target.m_kind = PAnimationNetworkInstanceTarget::MEMORY;
        target.m_address = address;
        target.m_size = size;
    }
    // The key type is left as it is, so a slot whose key type a test has cleared stays empty until
    // that is restored too.
    void set(uint32_t slot, std::vector<float> value) {
        value.resize(4, 0.0f);
        std::memcpy(m_values[slot].m_value, value.data(), sizeof(float) * 4);
    }

    PAnimationSet m_set;
    PAnimationTargetBlenderController m_root;
    PAnimationNetworkInstance m_instance;
    PAnimationSlotValue m_values[7];
    float m_matrixA[16], m_matrixB[16];
    float m_colour[4] = {-1, -1, -1, -1};
    PApplyLampT m_lamp;
};

TEST_F(ApplyToTargets, MatricesValuesMethodsAndFunctions) {
    // The rotation given to A has length 2, since each of its two parts is 2h. It must be
    // normalised before it becomes a matrix, or the axes would come out scaled.
    const float h = std::sqrt(0.5f);
    set(2, {0, 0, 2 * h, 2 * h});  // a quarter turn about z, not normalised
    set(5, {1, 2, 3});
    set(3, {2, 3, 4});             // B: scale only
    set(6, {7, 8, 9});
    set(0, {0.5f, 0.25f, 9, 9});   // an 8-byte member takes two floats
    set(1, {1, 2, 3, 4});
    set(4, {5, 6, 7, 8});
    EXPECT_EQ(m_root.applyToTargets(nullptr, m_values), PE_NULL_POINTER);
    ASSERT_EQ(m_root.applyToTargets(&m_instance, m_values), PE_NOERR);

    // Columns are stored one after another. A quarter turn about z sends x to (0, 1, 0) and y to
    // (-1, 0, 0), and elements 12 to 14 take the translation. Elements 3, 7, 11 and 15 keep their
    // old numbers.
    const float turned[16] = {0, 1, 0, 103, -1, 0, 0, 107, 0, 0, 1, 111, 1, 2, 3, 115};
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(m_matrixA[e], turned[e], 1e-6f) << "A " << e;
    // B has no rotation slot, so its scale stands alone as a diagonal. The old off-diagonal
    // elements are replaced with zeros, not scaled.
    const float scaled[16] = {2, 0, 0, 103, 0, 3, 0, 107, 0, 0, 4, 111, 7, 8, 9, 115};
    for (int e = 0; e < 16; ++e) EXPECT_EQ(m_matrixB[e], scaled[e]) << "B " << e;
    EXPECT_EQ(std::vector<float>(m_colour, m_colour + 4), (std::vector<float>{0.5f, 0.25f, -1, -1}));
    EXPECT_EQ(m_lamp.m_colour.getW(), 4.0f);
    EXPECT_EQ(m_lamp.m_colour.getX(), 1.0f);
    EXPECT_EQ(PApplyLampT::s_pulse.getX(), 5.0f);
    EXPECT_EQ(PApplyLampT::s_pulse.getW(), 8.0f);
}

TEST_F(ApplyToTargets, EmptyAndUnboundSlotsAreSkippedAndScaleJoinsRotation) {
    const float h = std::sqrt(0.5f);
    // A: a translation alone keeps the upper 3x3; B: rotation and scale
    // compose; target 2 is unbound.
    m_values[2].m_keyType = nullptr;
    set(5, {1, 2, 3});
    m_instanceTargetNodes()[2].m_kind = PAnimationNetworkInstanceTarget::UNBOUND;
    ASSERT_EQ(m_root.applyToTargets(&m_instance, m_values), PE_NOERR);
    // With neither rotation nor scale present, nothing can rebuild the upper part, so just
    // elements 12 to 14 change.
    const float moved[16] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 1, 2, 3, 115};
    EXPECT_EQ(std::vector<float>(m_matrixA, m_matrixA + 16), std::vector<float>(moved, moved + 16));
    EXPECT_EQ(m_colour[0], -1.0f) << "unbound";

    // Scale (2, 3, 4) after a quarter turn about z: the columns scaled.
    m_set.m_slotArrayIndices[2].m_targetIndex = 1;
    // Clearing the key type earlier made the slot empty, and writing floats with set would not
    // bring it back, so it is restored here.
    m_values[2].m_keyType = Key(PANIMATION_KEY_ROTATION);
    set(2, {0, 0, h, h});
    set(3, {2, 3, 4});
    // Re-grouped target-major: (0 Translation) (1 Rotation) (1 Scale) (1 Translation) ...
    const uint32_t targetMajor[] = {5, 2, 3, 6, 0, 1, 4};
    // Moving slot 2 to target 1 makes the old grouping wrong. Positions 1 and 2 now hold slots 2
    // and 3, so the rotation and scale of target 1 are neighbours again.
    for (uint32_t q = 0; q < 7; ++q) m_set.m_slotArrayIndices[q].m_nodeCentricReIndex = targetMajor[q];
    ASSERT_EQ(m_root.applyToTargets(&m_instance, m_values), PE_NOERR);
    // Scale acts before rotation, so each column is multiplied by its own factor: 2 * (0, 1, 0), 3
    // * (-1, 0, 0) and 4 * (0, 0, 1).
    const float composed[12] = {0, 2, 0, 103, -3, 0, 0, 107, 0, 0, 4, 111};
    for (int e = 0; e < 12; ++e) EXPECT_NEAR(m_matrixB[e], composed[e], 1e-6f) << e;
}

TEST(Blender, AMatrixValueNeverWritesPastANarrowTarget) {
    PAnimationSet set;
    ASSERT_EQ(set.m_slotArrayIndices.resize(1), PE_NOERR);
    // The target index and re-index are not set here: the test relies on both being zero after
    // resize, so that the slot leads to target 0.
    set.m_slotArrayIndices[0].m_animKeyType = Key(PANIMATION_KEY_TRANSLATION);
    PAnimationTargetBlenderController root;
    root.m_animationSet = &set;
    PAnimationNetworkInstance instance;
    ASSERT_EQ(instance.m_instanceTargetNodes.resize(1), PE_NOERR);
    float narrow[4] = {1, 2, 3, 4};
    // The stated size is 16 bytes, but a translation goes to elements 12 to 14 of a matrix, bytes
    // 48 to 59, well past this array.
    instance.m_instanceTargetNodes[0] = PAnimationNetworkInstanceTarget{PAnimationNetworkInstanceTarget::MEMORY, narrow, 16, nullptr, nullptr, nullptr};
    const PAnimationSlotValue value{{7, 8, 9, 0}, Key(PANIMATION_KEY_TRANSLATION), 0, 0, 0};
    // A target too small for a matrix is passed over and the call still succeeds, so a caller
    // can't tell from the result that nothing was written.
    ASSERT_EQ(root.applyToTargets(&instance, &value), PE_NOERR);
    EXPECT_EQ(std::vector<float>(narrow, narrow + 4), (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
