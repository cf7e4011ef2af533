/*
 * Tests how an animation controller samples one clip of a compiled set and writes the results into
 * slots. The sampling tests build clips, compile them into the fixture's set, bind a clip and a
 * clock, then evaluate at chosen times and compare with expected values. The order matters: a clip
 * is refused until the controller has a set, and the persistent area takes its size from that set.
 * The area keeps a cached key index for each keyed channel between runs, so several tests jump
 * about in time to start the search from different keys. The remaining tests check buffer sizes,
 * the preprocess record and reflection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationClipBinding.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Engine/ZodivEngine.h"
#include "Serialization/ZodivCluster.h"

namespace {

using namespace animtest;

// The controller holds the clock by pointer, so run() can move time by writing m_time without
// setting the clock again.
class FixedClock : public PTimeController {
public:
    float getTime() const override { return m_time; }
    float m_time = 0.0f;
};

// A clip player over a compiled set, run batch by batch as a network
// instance would: its persistent area lives from run to run.
class Controller : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without the engine.
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }

    // Gets the controller ready for play(). The persistent size is asked for last because it
    // depends on the compiled set. It comes in bytes and is divided by 4, as the area is kept in
    // 32-bit words, and the zeros mean that every cached key starts at key 0.
    void compile(const std::vector<PAnimationClip*>& clips) {
        for (PAnimationClip* clip : clips) ASSERT_EQ(m_set.appendAnimation(clip), PE_NOERR);
        ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
        m_controller.m_animationSet = &m_set;
        m_persistent.assign(m_controller.getPersistentBufferSize() / 4, 0u);
    }
    // Needs compile() first: without a set the controller answers PE_INSUFFICIENT_DATA, and a clip
    // that is not in its set is PE_NOT_FOUND.
    void play(PAnimationClip* clip) {
        ASSERT_EQ(m_controller.setAnimationClip(clip), PE_NOERR);
        ASSERT_EQ(m_controller.setTimeController(&m_clock), PE_NOERR);
    }
    // The slots [first, first + count) at a time.
    std::vector<PAnimationSlotValue> run(float time, uint32_t first = 0, uint32_t count = ~0u) {
        // The clock has to be set before preprocess, which copies the time into the record. The
        // static evaluate sees no controller and works from that record, the persistent words and
        // the batch.
        m_clock.m_time = time;
        // ~0u stands for every slot from first to the end of the set.
        if (count == ~0u) count = m_set.m_slotArrayIndices.getCount() - first;
        alignas(16) uint8_t record[sizeof(PAnimationControllerRecord)];
        EXPECT_EQ(m_controller.preprocess(nullptr, record, nullptr), 64u);
        // The outputs are value-initialised, so a slot that evaluate leaves alone still has a null
        // key type. Tests use this to tell an unwritten slot from one written with zeros.
        std::vector<PAnimationSlotValue> out(count, PAnimationSlotValue{});
        PAnimationSlotValue* word = out.data();
        // The slot list is advanced by first but the output is not, so out[0] belongs to slot
        // first. With first = 2 and count = 1 the value of slot 2 lands in out[0].
        const PAnimationSlotBatch batch{m_set.m_slotArrayIndices.getData() + first, count, first};
        PAnimationController::evaluate(&word, nullptr, 0, record, m_persistent.data(), batch);
        return out;
    }
    // The index counts over the whole set, so it can index the result of run() directly only when
    // the batch starts at slot 0.
    int32_t slotOf(uint32_t keyType, uint32_t target) const { return m_set.findSlotListIndex(Key(keyType), target); }
    // Position of the slot's keyed channel in the binding of the clip.
    uint32_t bindingPosition(const PAnimationClip& clip, int32_t slot) const {
        // Cached keys are stored by this position and not by slot, so tests need it to find a
        // channel's word in m_persistent. If two channels share the slot the first one is
        // returned, and ~0u means that no channel writes it.
        const PAnimationClipBinding* binding = clip.m_binding;
        for (uint32_t p = 0; p < binding->m_channelCount; ++p)
            if (binding->channelMaps()[p].m_destSlotArrayIndex == slot) return p;
        return ~0u;
    }

    // Members are destroyed in reverse order, so the controller goes before the clock and the set
    // it points to, and the channels go last.
    Channels m_channels;
    PCluster m_cluster;
    PAnimationSet m_set;
    FixedClock m_clock;
    PAnimationController m_controller;
    std::vector<uint32_t> m_persistent;
};

// Components left out of expected are filled with 0 and still compared, so a three-component key
// must leave the fourth value at 0.
void ExpectValue(const PAnimationSlotValue& value, std::vector<float> expected, const char* what) {
    expected.resize(4, 0.0f);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(value.m_value[c], expected[size_t(c)], 1e-5f) << what << " [" << c << "]";
}

// Keys lie at times 1, 2 and 3. Between them the value is linear: 2.75 is three quarters of the
// way from (10, 0, 0) to (20, 1, 0), which gives (17.5, 0.75, 0). Outside them the end key holds,
// so -4 gives the first key and 5 the last.
TEST_F(Controller, SamplesAKeyedChannelWithoutExtrapolating) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {1, 2, 3}, {5, 0, 0, 10, 0, 0, 20, 1, 0})});
    compile({&clip});
    // Only the clip is set here and not the clock, so the 7 passed to run() below has no effect.
    ASSERT_EQ(m_controller.setAnimationClip(&clip), PE_NOERR);
    // Without a clock the time is 0: before the first key.
    std::vector<PAnimationSlotValue> out = run(7.0f);
    ExpectValue(out[0], {5, 0, 0}, "no clock");
    EXPECT_EQ(out[0].m_keyType, Key(PANIMATION_KEY_TRANSLATION));
    EXPECT_EQ(out[0].m_interp, 0u);
    EXPECT_EQ(out[0].m_targetIndex, 0u);

    play(&clip);
    struct Row {
        float time;
        std::vector<float> value;
    };
    // Visited out of order, so that the search starts from other cached keys.
    const Row rows[] = {{0.0f, {5, 0, 0}},   {1.0f, {5, 0, 0}},  {1.5f, {7.5f, 0, 0}}, {5.0f, {20, 1, 0}},
                        {2.0f, {10, 0, 0}},  {3.0f, {20, 1, 0}}, {2.5f, {15, 0.5f, 0}}, {-4.0f, {5, 0, 0}},
                        {2.75f, {17.5f, 0.75f, 0}}};
    for (const Row& row : rows) ExpectValue(run(row.time)[0], row.value, std::to_string(row.time).c_str());
}

TEST_F(Controller, LongChannelsMatchTheChannelsOwnEvaluationFromAnyCachedKey) {
    // 1-component keys scan 31 keys before searching, 4-component ones 7.
    std::vector<float> times, scalars, vectors;
    // The key times advance by 0.6, 0.6 and 0.3 in turn and end at 49.5. The uneven steps mean
    // that a key cannot be found by dividing the time, and 100 keys are more than either scan
    // covers.
    for (int k = 0; k < 100; ++k) {
        times.push_back(float(k) * 0.5f + (k % 3) * 0.1f);
        scalars.push_back(float(k * k));
        for (int c = 0; c < 4; ++c) vectors.push_back(float(k + c));
    }
    PAnimationChannel* scalar = m_channels.add(PANIMATION_KEY_CAMERA_FOV, "Camera", times, scalars);
    PAnimationChannel* vector = m_channels.add(PANIMATION_KEY_SHADER_PARAMETER_F4, "Material", times, vectors);
    PAnimationClip clip;
    AddChannels(clip, {scalar, vector});
    compile({&clip});
    play(&clip);
    const int32_t scalarSlot = slotOf(PANIMATION_KEY_CAMERA_FOV, 0);
    const int32_t vectorSlot = slotOf(PANIMATION_KEY_SHADER_PARAMETER_F4, 1);
    // The visits mix short and long moves, forward and back. From 1.05 to 20 the search goes from
    // key 1 (time 0.6) to key 39 (time 19.5), 38 keys on and so beyond both scans. 49.6 and 60 lie
    // past the last key.
    const float visits[] = {0.0f, 0.3f, 1.0f, 1.05f, 20.0f, 20.1f, 3.0f, 49.0f, 49.6f, 60.0f, 25.5f, 24.0f, 0.5f,
                            10.2f, 10.7f, 30.0f, 2.0f};
    for (float t : visits) {
        const std::vector<PAnimationSlotValue> out = run(t);
        float expected[4];
        ASSERT_EQ(scalar->evaluate(t, expected), PE_NOERR);
        // The scalar keys grow to 99 * 99 = 9801, where neighbouring floats are about 0.001 apart.
        // A fixed tolerance of 1e-4 would be finer than that, so it is scaled by the expected
        // value.
        EXPECT_NEAR(out[size_t(scalarSlot)].m_value[0], expected[0], 1e-4f * std::max(1.0f, expected[0])) << t;
        ASSERT_EQ(vector->evaluate(t, expected), PE_NOERR);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[size_t(vectorSlot)].m_value[c], expected[c], 1e-4f) << t;
    }
}

TEST_F(Controller, QuaternionsTakeTheShortArcAndMixCloseKeysLinearly) {
    const float h = std::sqrt(0.5f);
    PAnimationClip clip;
    // A: a 90-degree turn about z written with the far sign (dot -0.707).
    // B: a half turn (dot 0): spherical.
    AddChannels(clip, {m_channels.add(PANIMATION_KEY_ROTATION, "A", {0, 1}, {0, 0, 0, 1, 0, 0, -h, -h},
                                      PANIMATION_INTERP_QUATERNION),
                       m_channels.add(PANIMATION_KEY_ROTATION, "B", {0, 1}, {0, 0, 0, 1, 0, 0, 1, 0},
                                      PANIMATION_INTERP_QUATERNION)});
    compile({&clip});
    play(&clip);
    // For A the halfway mix is about (0, 0, -0.354, -0.854), whose length is 0.92. A reader of the
    // slot therefore cannot count on a unit quaternion.
    const std::vector<PAnimationSlotValue> out = run(0.5f);
    // The first key negated, then mixed component-wise, not normalised.
    ExpectValue(out[size_t(slotOf(PANIMATION_KEY_ROTATION, 0))], {0, 0, -h / 2, -(1 + h) / 2}, "short arc");
    // Halfway through the spherical mix both keys get the weight sin 45 / sin 90 = 0.707, which is
    // h. A linear mix would give 0.5 for both components.
    ExpectValue(out[size_t(slotOf(PANIMATION_KEY_ROTATION, 1))], {0, 0, h, h}, "spherical");
    EXPECT_EQ(out[0].m_interp, 1u);
}

TEST_F(Controller, StepHoldsTheEarlierKeyUntilTheNextKeyTime) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.add(PANIMATION_KEY_SCALE, "A", {0, 1, 2}, {1, 1, 1, 2, 2, 2, 3, 3, 3},
                                      PANIMATION_INTERP_STEP)});
    compile({&clip});
    play(&clip);
    // A time equal to a key's time already takes that key, so 1.0 gives 2 while 0.99 still gives
    // 1. The step back from 2.0 to 0.25 starts from a later cached key, and 9.0 holds the last
    // key. Nothing is mixed, so the values are compared exactly.
    const std::pair<float, float> rows[] = {{0.0f, 1}, {0.5f, 1}, {0.99f, 1}, {1.0f, 2}, {1.7f, 2},
                                            {2.0f, 3}, {0.25f, 1}, {1.0f, 2}, {9.0f, 3}};
    for (auto [time, x] : rows) {
        const std::vector<PAnimationSlotValue> out = run(time);
        EXPECT_EQ(out[0].m_value[0], x) << time;
        EXPECT_EQ(out[0].m_interp, 2u);
    }
}

TEST_F(Controller, ASlotOutsideTheBatchIsSkippedButEveryCachedKeyStaysInPlace) {
    PAnimationClip clip;
    PAnimationChannel* rotation = m_channels.add(PANIMATION_KEY_ROTATION, "A", {0, 1}, {0, 0, 0, 1, 0, 0, 0, 1},
                                                 PANIMATION_INTERP_QUATERNION);
    PAnimationChannel* moveA = m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1, 2, 3}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
    PAnimationChannel* moveB = m_channels.add(PANIMATION_KEY_TRANSLATION, "B", {0, 1, 2, 3, 4, 5},
                                              {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0});
    AddChannels(clip, {moveA, rotation, moveB});
    compile({&clip});
    play(&clip);
    const int32_t slotB = slotOf(PANIMATION_KEY_TRANSLATION, 1);
    // The set orders its slots differently from the clip: slot 0 is A's rotation, slot 1 A's
    // translation and slot 2 B's translation. The batches below depend on this.
    ASSERT_EQ(slotB, 2);

    // A batch of B's slot alone: one record, B's value.
    std::vector<PAnimationSlotValue> out = run(4.5f, uint32_t(slotB), 1);
    ASSERT_EQ(out.size(), 1u);
    ExpectValue(out[0], {45, 0, 0}, "B alone");
    EXPECT_EQ(out[0].m_targetIndex, 1u);
    // B's key is cached at B's own position; A's channels were walked past.
    std::vector<uint32_t> cached(m_persistent.size(), 0u);
    // Time 4.5 lies between keys 4 and 5, and the earlier one is cached. The other words must
    // still be 0, since a channel outside the batch is not searched.
    cached[bindingPosition(clip, slotB)] = 4;
    EXPECT_EQ(m_persistent, cached);

    // The first two slots: B's record is not written.
    out = run(2.5f, 0, 2);
    ExpectValue(out[1], {2.5f, 0, 0}, "A");
    // A search at 2.5 would have changed B's word to 2, so the 4 left from the run before shows
    // that the channel was skipped.
    EXPECT_EQ(m_persistent[bindingPosition(clip, slotB)], 4u) << "outside the batch: not searched";
    EXPECT_EQ(m_persistent[bindingPosition(clip, slotOf(PANIMATION_KEY_TRANSLATION, 0))], 2u);
}

TEST_F(Controller, SlotsTheClipDoesNotAnimateKeepANullKeyType) {
    // The first clip is needed only to bring B's translation slot into the set. The second, which
    // is played, has no channel for it.
    PAnimationClip walk, wave;
    AddChannels(walk, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1),
                       m_channels.span(PANIMATION_KEY_TRANSLATION, "B", 0, 1)});
    AddChannels(wave, {m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0}, {1, 2, 3})});
    wave.m_constantChannels.resize(1);
    wave.m_constantChannels[0] = Constant(PANIMATION_KEY_LIGHT_COLOR, "Lamp");
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(wave.m_constantChannels[0].m_value, colour, sizeof(colour));
    wave.m_constantChannelStartTime = 0.0f;
    wave.m_constantChannelEndTime = 1.0f;
    compile({&walk, &wave});
    play(&wave);
    const std::vector<PAnimationSlotValue> out = run(0.5f);
    ASSERT_EQ(out.size(), 3u);
    const int32_t lamp = slotOf(PANIMATION_KEY_LIGHT_COLOR, 2);
    ExpectValue(out[size_t(lamp)], {0.25f, 0.5f, 0.75f, 1.0f}, "constant");
    EXPECT_EQ(out[size_t(lamp)].m_keyType, Key(PANIMATION_KEY_LIGHT_COLOR));
    // A channel with a single key has nothing to mix and gives that key at any time, here at 0.5
    // from a key at 0.
    ExpectValue(out[size_t(slotOf(PANIMATION_KEY_TRANSLATION, 0))], {1, 2, 3}, "single key");
    EXPECT_EQ(out[size_t(slotOf(PANIMATION_KEY_TRANSLATION, 1))].m_keyType, nullptr);
    // A constant outside the batch is not written.
    ASSERT_EQ(lamp, 0);
    // The batch covers slots 1 and 2, and the lamp is slot 0.
    for (const PAnimationSlotValue& value : run(0.5f, 1, 2)) EXPECT_NE(value.m_keyType, Key(PANIMATION_KEY_LIGHT_COLOR));
}

TEST_F(Controller, AClipIsTakenOnlyFromTheControllersOwnSet) {
    PAnimationClip mine, other;
    AddChannels(mine, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1)});
    EXPECT_EQ(m_controller.setAnimationClip(&mine), PE_INSUFFICIENT_DATA) << "no set";
    compile({&mine});
    EXPECT_EQ(m_controller.setAnimationClip(&other), PE_NOT_FOUND);
    EXPECT_EQ(m_controller.setAnimationClip(nullptr), PE_NOT_FOUND);
    // The refused calls must leave the controller without a clip.
    EXPECT_EQ(m_controller.m_animationClip, nullptr);
    EXPECT_EQ(m_controller.setAnimationClip(&mine), PE_NOERR);
    EXPECT_EQ(m_controller.m_animationClip, &mine);
    EXPECT_EQ(m_controller.setTimeController(nullptr), PE_NOERR);
}

TEST_F(Controller, SizesAndThePreprocessRecord) {
    PAnimationController bare;
    EXPECT_EQ(bare.getPersistentBufferSize(), 0u);
    EXPECT_EQ(bare.getPreprocessBufferSize(), sizeof(PAnimationControllerRecord)) << "its record, even without a set";
    EXPECT_EQ(bare.getClipDataSize(), 0u);

    PAnimationClip small, big;
    AddChannels(small, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1)});
    AddChannels(big, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 2), m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1),
                      m_channels.span(PANIMATION_KEY_ROTATION, "B", 0, 1)});
    big.m_constantChannels.resize(1);
    big.m_constantChannels[0] = Constant(PANIMATION_KEY_CAMERA_FOV, "Camera");
    ASSERT_EQ(m_set.appendAnimation(nullptr), PE_NULL_POINTER);  // a null entry counts for nothing
    compile({&small, &big});
    // The slots are A's translation and scale, B's rotation and the camera's field of view. The
    // constant's slot counts too, so the area is 16 bytes although the larger clip has only three
    // keyed channels.
    EXPECT_EQ(m_controller.getPersistentBufferSize(), 4u * 4);  // four slots
    // 32a + 48 + ((6a + 17) rounded down to 16) for the largest clip, a = 3.
    EXPECT_EQ(m_controller.getPreprocessBufferSize(), 32u * 3 + 48 + 32);
    play(&big);
    // The fixed part is 88 + 528 = 616 bytes, and the binding's own kernel size comes on top.
    EXPECT_EQ(m_controller.getClipDataSize(), 88u + 176u * 3 + big.m_binding->m_kernelBindingSize);

    m_clock.m_time = 1.25f;
    alignas(16) uint8_t bytes[64];
    ASSERT_EQ(m_controller.preprocess(nullptr, bytes, nullptr), 64u);
    PAnimationControllerRecord record;
    // Copying the bytes out avoids reading a byte array through a pointer to another type.
    std::memcpy(&record, bytes, sizeof(record));
    EXPECT_EQ(record.m_timeOffset, 48u);
    EXPECT_EQ(record.m_two, 2u);
    EXPECT_EQ(record.m_zero[0] | record.m_zero[1], 0u);
    EXPECT_EQ(record.m_kernelBindingSize, big.m_binding->m_kernelBindingSize);
    EXPECT_EQ(record.m_binding, big.m_binding);
    EXPECT_EQ(record.m_constantDataSize, 96u);
    EXPECT_EQ(record.m_constantChannels, big.m_constantChannels.getData());
    EXPECT_EQ(record.m_time, 1.25f);
    EXPECT_EQ(record.m_channelCount, 3u);
    EXPECT_EQ(record.m_constantChannelCount, 1u);
}

// A clip player over a set without a clip still writes its whole record:
// the room it asks for holds it, and the record stops there (the bytes the
// network lays out behind it belong to the next node).
TEST_F(Controller, APlayerOverASetWithoutAClipAsksRoomForItsRecord) {
    compile({});
    const uint32_t room = m_controller.getPreprocessBufferSize();
    EXPECT_EQ(room, sizeof(PAnimationControllerRecord));
    // The 16 bytes of 0xEE behind the room act as a guard: a write past the reported size changes
    // one of them.
    std::vector<uint8_t> area(room + 16, 0xEE);
    EXPECT_LE(m_controller.preprocess(nullptr, area.data(), nullptr), room);
    for (uint32_t i = room; i < area.size(); ++i) EXPECT_EQ(area[i], 0xEE) << "byte " << i;
}

TEST_F(Controller, TwoChannelsOnOneSlotStayInsideThePersistentArea) {
    // Both channels write the one slot; each keeps a cached key of its own.
    PAnimationClip clip;
    AddChannels(clip, {m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0}),
                       m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0})});
    compile({&clip});
    ASSERT_EQ(m_set.m_slotArrayIndices.getCount(), 1u);
    // One slot alone would need 4 bytes. The two channels need a word each, or the second cached
    // key would be written behind the area.
    EXPECT_EQ(m_controller.getPersistentBufferSize(), 8u);
    play(&clip);
    ExpectValue(run(1.5f)[0], {1.5f, 0, 0}, "shared slot");
    // Time 1.5 lies between keys 1 and 2, so both channels cache key 1.
    EXPECT_EQ(m_persistent, (std::vector<uint32_t>{1, 1}));
}

TEST_F(Controller, AClipWithoutBindingWritesNothing) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1)});
    compile({&clip});
    play(&clip);
    // The binding goes away after the clip was accepted, so the controller still holds the clip.
    // Preprocess must still fill its 64 bytes, and evaluate must then leave the slot as run()
    // prepared it.
    clip.purgeBinding(nullptr);
    EXPECT_EQ(run(0.5f)[0].m_keyType, nullptr);
}


TEST_F(Controller, IsReflectedWithReadOnlyPointers) {
    PClassDescriptor* controller = GetTypeDescriptor<PAnimationController>();
    EXPECT_EQ(controller->getParent(), GetTypeDescriptor<PAnimationDataSource>());
    for (const char* name : {"m_animationClip", "m_timeController"}) {
        const PClassDataMember* member = controller->findDataMember(name);
        ASSERT_NE(member, nullptr) << name;
        // The mask limits the check to these two flags, so others on the member do not matter.
        EXPECT_EQ(member->m_flags & (PCLASSMEMBER_READ_ONLY | PCLASSMEMBER_POINTER),
                  uint32_t(PCLASSMEMBER_READ_ONLY | PCLASSMEMBER_POINTER))
            << name;
    }
}

}  // namespace
