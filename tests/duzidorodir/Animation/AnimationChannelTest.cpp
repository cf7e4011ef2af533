/*
 * Checks the animation data layer from the bottom up: the key type records, key search and
 * blending in a channel, the targets channels aim at, and clips made of channels. Only the key
 * type and target tests go through the fixture that starts the engine; the rest are plain tests
 * that build their objects directly. Keyed channels and their times belong to the Channels helper,
 * and a clip holds only pointers to them, so a test that uses both declares the helper before the
 * clip. Most cases are tables of rows, with sentinel values in the outputs to show what a call
 * wrote or left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "AnimationDataSupport.h"
#include "Engine/ZodivEngine.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "TestSupport.h"

namespace {

using namespace animtest;

class AnimationData : public ::testing::Test {
protected:
    // Runs before every test of the fixture and nothing shuts the engine down afterwards, so
    // InitializeEngine must also succeed when the engine is already running.
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
};

// ---- Key data types ----

TEST_F(AnimationData, KeyTypesAreIndexedAlphabeticallyAndListedNewestFirst) {
    const char* previous = "";
    for (uint32_t i = 0; i < PANIMATION_KEY_TYPE_COUNT; ++i) {
        const PAnimationKeyDataType* type = PAnimationKeyDataType::GetByIndex(i);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->m_typeIndex, i);
        // Strictly less, so two types sharing a name fail as surely as two in the wrong order.
        EXPECT_LT(std::strcmp(previous, type->getName()), 0) << type->getName();
        previous = type->getName();
    }
    // One past the last index gives null, so a caller can probe an index without knowing the
    // count.
    EXPECT_EQ(PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TYPE_COUNT), nullptr);
    EXPECT_EQ(Key(PANIMATION_KEY_ROTATION)->m_componentCount, 4u);
    EXPECT_EQ(Key(PANIMATION_KEY_LIGHT_FALLOFF_AND_PENUMBRA)->m_componentCount, 2u);
    EXPECT_EQ(Key(PANIMATION_KEY_TRANSLATION)->m_componentCount, 3u);

    // The start-up registered all 19: "Rotation" first, so it ends the list.
    PArray<void*> all;
    ASSERT_EQ(PAnimationKeyDataType::GetAllObjects(all), PE_NOERR);
    ASSERT_EQ(all.getCount(), 19u);
    EXPECT_STREQ(static_cast<PAnimationKeyDataType*>(all[0])->getName(), "UserAttributeVector");
    EXPECT_STREQ(static_cast<PAnimationKeyDataType*>(all[1])->getName(), "UserAttributeFloat");
    // Position 17 of 0 to 18 is the second from the end, so Translation was registered straight
    // after Rotation.
    EXPECT_STREQ(static_cast<PAnimationKeyDataType*>(all[17])->getName(), "Translation");
    EXPECT_STREQ(static_cast<PAnimationKeyDataType*>(all[18])->getName(), "Rotation");
    // Lookup by name and lookup by index must reach the same record, not equal copies, because key
    // types are compared by address.
    EXPECT_EQ(PAnimationKeyDataType::FindObject("Scale"), Key(PANIMATION_KEY_SCALE));
    // The capture has to be in place before the call, as the failing registration also prints the
    // message checked below. It names Rotation, the type registered first and so the first one met
    // again.
    testsupport::CapturedOutput output;
    EXPECT_EQ(PAnimationKeyDataType::RegisterKeyDataTypes(), PE_DUPLICATE);
    EXPECT_NE(output.take().find("Duplicate object defined (Rotation)"), std::string::npos);

    // Shut-down takes them out; start-up puts them back.
    TerminateEngine();
    EXPECT_EQ(PAnimationKeyDataType::FindObject("Scale"), nullptr);
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    // Key is asked again after the restart, so this compares the name list and the index table as
    // they are now.
    EXPECT_EQ(PAnimationKeyDataType::FindObject("Scale"), Key(PANIMATION_KEY_SCALE));
}

// ---- Key search and evaluation ----

TEST(AnimationChannelTimes, FindKeyGivesTheKeyAtOrBeforeAndTheFractionToTheNext) {
    struct Row {
        std::vector<float> keys;
        float time;
        uint32_t index;
        float fraction;
    };
    // At 6 in keys 0, 2, 4, 8 the key at or before is 4, index 2, and the fraction is (6 - 4) / (8
    // - 4) = 0.5. Before the first key the index stays 0 and the fraction goes negative: -1 in 0,
    // 1, 2 gives (-1 - 0) / 1 = -1. At or past the last key, and with one key or none, the
    // fraction is 0.
    const Row rows[] = {
        {{0, 1, 2}, -1.0f, 0, -1.0f}, {{0, 1, 2}, 0.0f, 0, 0.0f},   {{0, 1, 2}, 0.5f, 0, 0.5f},
        {{0, 1, 2}, 1.0f, 1, 0.0f},   {{0, 1, 2}, 1.25f, 1, 0.25f}, {{0, 1, 2}, 2.0f, 2, 0.0f},
        {{0, 1, 2}, 5.0f, 2, 0.0f},   {{0, 2, 4, 8}, 6.0f, 2, 0.5f}, {{0, 2, 4, 8}, 1.0f, 0, 0.5f},
        {{3}, -4.0f, 0, 0.0f},        {{3}, 9.0f, 0, 0.0f},         {{}, 1.0f, 0, 0.0f},
    };
    for (const Row& row : rows) {
        PAnimationChannelTimes times;
        Fill(times.m_timeKeys, row.keys);
        times.m_keyCount = uint32_t(row.keys.size());
        // No row expects 99, so a path that forgot to write the fraction would show up, the empty
        // key list included.
        float fraction = 99.0f;
        EXPECT_EQ(times.findKey(row.time, &fraction), row.index) << row.keys.size() << " keys at " << row.time;
        EXPECT_FLOAT_EQ(fraction, row.fraction) << row.keys.size() << " keys at " << row.time;
    }
}

TEST(AnimationChannelTimes, TimeRangeIsTheFirstAndLastKey) {
    PAnimationChannelTimes times;
    // Both start at 7 so that the failing call on empty times can be seen to leave its output
    // alone.
    float first = 7, last = 7;
    EXPECT_EQ(times.getTimeRange(&first, &last), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(first, 7.0f);
    Fill(times.m_timeKeys, {0.5f, 1.0f, 3.0f});
    // The count is a field apart from the array and Fill does not set it, so the two must be kept
    // in step by hand.
    times.m_keyCount = 3;
    EXPECT_EQ(times.getTimeRange(&first, &last), PE_NOERR);
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(last, 3.0f);
}

TEST(AnimationChannel, TranslationKeysBlendExtrapolateBackwardsAndHoldTheLast) {
    Channels channels;
    PAnimationChannel* channel =
        channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    struct Row {
        float time, x;
    };
    // Halfway from 0 to 10 gives 5. Time -1 has fraction -1 towards the second key, so x is 0 - 1
    // * (10 - 0) = -10. Time 5 lies past the last key and holds its 20 instead of running on.
    for (const Row row : {Row{0.5f, 5}, Row{2, 20}, Row{5, 20}, Row{-1, -10}, Row{1.5f, 15}}) {
        float out[4] = {9, 9, 9, 9};
        ASSERT_EQ(channel->evaluate(row.time, out), PE_NOERR);
        EXPECT_FLOAT_EQ(out[0], row.x) << row.time;
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[2], 0.0f);
    }
    // Value keys are the key type's width apart; none at the key count.
    ASSERT_NE(channel->getValueKey(2), nullptr);
    // A translation is 3 wide, so key 2 starts at value 2 * 3 = 6 of the array, which is 20.
    EXPECT_EQ(channel->getValueKey(2)[0], 20.0f);
    EXPECT_EQ(channel->getValueKey(3), nullptr);

    // A single key has no neighbour to extrapolate towards, so times before, at and after it give
    // the same value.
    PAnimationChannel* single = channels.add(PANIMATION_KEY_SCALE, "A", {1}, {2, 3, 4});
    for (float time : {-5.0f, 1.0f, 8.0f}) {
        float out[4] = {};
        ASSERT_EQ(single->evaluate(time, out), PE_NOERR);
        EXPECT_EQ(out[0], 2.0f);
        EXPECT_EQ(out[2], 4.0f);
    }
}

TEST(AnimationChannel, WithoutTimesItFailsAndWithoutKeysItGivesTheFirstValueOrZero) {
    Channels channels;
    // The time list is empty, but add takes the channel's key count from the values, 3 / 3 = 1.
    // With no times to search, evaluate gives that first value whatever the time.
    PAnimationChannel* channel = channels.add(PANIMATION_KEY_SCALE, "A", {}, {1, 2, 3});
    float out[4] = {9, 9, 9, 9};
    ASSERT_EQ(channel->evaluate(4.0f, out), PE_NOERR);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 3.0f);

    // The values are still in the array, but a count of zero means they may not be used. All four
    // outputs become zero, even the fourth, which a 3-wide scale does not otherwise need.
    channel->m_keyCount = 0;
    ASSERT_EQ(channel->evaluate(4.0f, out), PE_NOERR);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 0.0f);

    // A missing times object is an error, unlike an empty one, and the output keeps what the
    // caller had in it.
    channel->m_times = nullptr;
    float untouched[4] = {5, 5, 5, 5};
    EXPECT_EQ(channel->evaluate(0.0f, untouched), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(untouched[0], 5.0f);
}

// Rotation keys take the short way round and blend spherically when far
// apart; the key type decides, not m_interp. Other 4-wide keys blend plainly.
TEST(AnimationChannel, RotationKeysBlendAsQuaternionsByTheirKeyType) {
    // Sine and cosine of 45 degrees: halfway between no rotation and the half turn about z in the
    // third row.
    const float h = std::sqrt(0.5f);
    struct Row {
        uint32_t keyType;
        std::vector<float> keys;
        float expected[4];
        const char* what;
    };
    // Time 1 between keys at 0 and 2 gives fraction 0.5. In the first row the dot is 0.8, so the
    // blend is plain and is not normalised: z = 0.3, w = 0.9. In the fourth the dot is -0.6, so
    // the first key becomes 0, 0, 0, -1; the sum 0, 0, 0.8, -1.6 scaled to unit length gives 0.447
    // and -0.894. The colour row keeps its sign: (-1 + 0.8) / 2 = -0.1.
    const Row rows[] = {
        {PANIMATION_KEY_ROTATION, {0, 0, 0, 1, 0, 0, 0.6f, 0.8f}, {0, 0, 0.3f, 0.9f}, "close: plain blend"},
        {PANIMATION_KEY_ROTATION, {0, 0, 0, -1, 0, 0, 0.6f, 0.8f}, {0, 0, 0.3f, 0.9f}, "negative dot: first negated"},
        {PANIMATION_KEY_ROTATION, {0, 0, 0, 1, 0, 0, 1, 0}, {0, 0, h, h}, "far: spherical"},
        {PANIMATION_KEY_ROTATION, {0, 0, 0, 1, 0, 0, 0.8f, -0.6f}, {0, 0, 0.4472136f, -0.8944272f}, "far and negative"},
        {PANIMATION_KEY_LIGHT_COLOR, {0, 0, 0, -1, 0, 0, 0.6f, 0.8f}, {0, 0, 0.3f, -0.1f}, "colour: plain"},
    };
    for (const Row& row : rows) {
        Channels channels;
        // Linear is passed for the rotation rows too, so a spherical result there can only come
        // from the key type.
        PAnimationChannel* channel = channels.add(row.keyType, "A", {0, 2}, row.keys, PANIMATION_INTERP_LINEAR);
        float out[4];
        ASSERT_EQ(channel->evaluate(1.0f, out), PE_NOERR);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], row.expected[i], 1e-5f) << row.what << " " << i;
    }
    // A dot of 0.7 exactly is still far.
    Channels channels;
    // The second key is a unit quaternion, 0.71414284 squared plus 0.7 squared being 1, and its
    // dot with the first is its w of 0.7.
    PAnimationChannel* edge = channels.add(PANIMATION_KEY_ROTATION, "A", {0, 1}, {0, 0, 0, 1, 0, 0, 0.71414284f, 0.7f});
    float out[4];
    ASSERT_EQ(edge->interpolateKeys(0, 0.5f, out), PE_NOERR);
    // The spherical blend gives about 0.922 for w, well clear of (1 + 0.7) / 2 = 0.85, so the
    // small margin is enough to tell them apart.
    EXPECT_GT(std::abs(out[3] - 0.85f), 1e-3f) << "a plain blend would give 0.85";
}

// ---- Targets ----

TEST_F(AnimationData, TargetsCopyDeeplyAndCompareEveryMember) {
    PAnimationChannelTarget target;
    EXPECT_EQ(target.m_instanceObjectType, GetTypeDescriptor<PBase>());
    EXPECT_EQ(target.m_instanceObject, nullptr);
    EXPECT_EQ(target.m_type, PANIMATION_TARGET_NONE);
    EXPECT_EQ(target.getTargetName(), nullptr);

    Aim(target, "Hip");
    target.m_index = 2;
    PAnimationChannelTarget copy(target);
    EXPECT_TRUE(copy == target);
    // The texts are equal but stored apart, so the copy does not depend on the life of the
    // original.
    EXPECT_NE(copy.m_name.text(), target.m_name.text());
    EXPECT_TRUE(copy.m_name.isOwned());

    PBase object;
    // Copies the target by assignment, which tests that path beside the copy constructor above,
    // makes one change and tells whether the comparison noticed it. A member added to the target
    // needs a line of its own below.
    auto differ = [&](auto change) {
        PAnimationChannelTarget other;
        other = target;
        change(other);
        return !(other == target);
    };
    EXPECT_TRUE(differ([](PAnimationChannelTarget& t) { t.m_name.assign("Hips"); }));
    EXPECT_TRUE(differ([](PAnimationChannelTarget& t) { t.m_index = 3; }));
    EXPECT_TRUE(differ([](PAnimationChannelTarget& t) { t.m_type = PANIMATION_TARGET_DATA_MEMBER; }));
    EXPECT_TRUE(differ([&](PAnimationChannelTarget& t) { t.m_instanceObject = &object; }));
    EXPECT_TRUE(differ([&](PAnimationChannelTarget& t) { t.m_baseObject = &object; }));
    EXPECT_TRUE(differ([](PAnimationChannelTarget& t) { t.m_baseObjectType = GetTypeDescriptor<PBase>(); }));
    EXPECT_TRUE(differ([](PAnimationChannelTarget& t) {
        t.m_instanceObjectType = GetTypeDescriptor<PAnimationChannelTarget>();
    }));
    // The control case: writing the same text again is no difference, which also shows that an
    // assigned copy starts out equal.
    EXPECT_FALSE(differ([](PAnimationChannelTarget& t) { t.m_name.assign("Hip"); }));
}

TEST_F(AnimationData, AShaderParameterTargetNamesTheMaterialAndItsVariant) {
    using PRendering::PEffectVariant;
    using PRendering::PMaterial;
    // Aligned raw bytes with no variant constructed in them: the test only needs an address that
    // it can recognise as the base object.
    alignas(16) uint8_t variantBytes[16] = {};
    auto* variant = reinterpret_cast<PEffectVariant*>(variantBytes);
    PMaterial material(variant, nullptr);

    PAnimationChannelTarget target;
    Aim(target, "Old");
    // A null parameter name is refused before anything is changed, so the target still has the
    // name and type that Aim gave it.
    EXPECT_EQ(target.setShaderParameterTarget(&material, nullptr, 1), PE_NULL_POINTER);
    EXPECT_STREQ(target.getTargetName(), "Old");
    EXPECT_EQ(target.m_type, PANIMATION_TARGET_SCENE_NODE);

    ASSERT_EQ(target.setShaderParameterTarget(&material, "Tint", 2), PE_NOERR);
    EXPECT_STREQ(target.getTargetName(), "Tint");
    EXPECT_EQ(target.m_type, PANIMATION_TARGET_SHADER_PARAMETER);
    EXPECT_EQ(&target.getTargetObjectType(), GetTypeDescriptor<PMaterial>());
    EXPECT_EQ(target.m_instanceObject, static_cast<PBase*>(&material));
    EXPECT_EQ(target.getTargetBaseObjectType(), GetTypeDescriptor<PEffectVariant>());
    EXPECT_EQ(static_cast<void*>(target.m_baseObject), static_cast<void*>(variant));
    EXPECT_EQ(target.getTargetIndex(), 2u);

    // A null material is accepted. It clears the objects left by the call before, and the variant
    // goes too because it is taken from the material.
    ASSERT_EQ(target.setShaderParameterTarget(nullptr, "Glow", 0), PE_NOERR);
    EXPECT_EQ(target.m_instanceObject, nullptr);
    EXPECT_EQ(target.m_baseObject, nullptr);
}

// ---- Clips ----

TEST(AnimationClip, TimeRangeJoinsKeyedChannelsAndThePresentConstantInterval) {
    Channels channels;
    struct Row {
        std::vector<std::pair<float, float>> keyed;
        float constantStart, constantEnd;
        PResult result;
        float start, end;
    };
    // A constant interval whose start lies after its end counts as absent, which is how a new clip
    // begins: 2 to 0 leaves the keyed 1 to 4 alone. Otherwise the range runs from the lowest start
    // to the highest end, so 1 to 4, -2 to 3 and 5 to 6 join to -2 to 6.
    const Row rows[] = {
        {{}, 1.0f, -1.0f, PE_INSUFFICIENT_INFO, 0, 0},  // a new clip
        {{}, 0.0f, 3.0f, PE_NOERR, 0, 3},
        {{{1, 4}}, 0.0f, 2.0f, PE_NOERR, 0, 4},
        {{{1, 4}}, 2.0f, 0.0f, PE_NOERR, 1, 4},
        {{{1, 4}, {-2, 3}}, 5.0f, 6.0f, PE_NOERR, -2, 6},
        {{{2, 2}}, 1.0f, -1.0f, PE_NOERR, 2, 2},
    };
    for (const Row& row : rows) {
        PAnimationClip clip;
        for (auto [from, to] : row.keyed) AddChannels(clip, {channels.span(PANIMATION_KEY_SCALE, "A", from, to)});
        clip.m_constantChannelStartTime = row.constantStart;
        clip.m_constantChannelEndTime = row.constantEnd;
        float start = 99, end = 99;
        ASSERT_EQ(clip.getTimeRange(&start, &end), row.result) << row.keyed.size() << " " << row.constantStart;
        if (row.result != PE_NOERR) {
            // getDuration has no result code, so a clip without a range reports 0, the same as the
            // last row's valid range of 2 to 2.
            EXPECT_EQ(clip.getDuration(), 0.0f);
            continue;
        }
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        EXPECT_EQ(clip.getDuration(), row.end - row.start);
    }
}

TEST(AnimationClip, AChannelWithoutTimesOrTimeKeysLeavesNoRange) {
    Channels channels;
    PAnimationClip clip;
    // One channel without keys is enough to fail the whole clip, although the other channel and
    // the constant interval would give a range by themselves.
    AddChannels(clip, {channels.span(PANIMATION_KEY_SCALE, "A", 0, 1), channels.add(PANIMATION_KEY_SCALE, "B", {}, {})});
    clip.m_constantChannelStartTime = 0.0f;
    clip.m_constantChannelEndTime = 5.0f;
    float start, end;
    EXPECT_EQ(clip.getTimeRange(&start, &end), PE_INSUFFICIENT_INFO);
    clip.m_channels[0]->m_times = nullptr;
    EXPECT_EQ(clip.getDuration(), 0.0f);
}

TEST(AnimationClip, RemovingAChannelMovesTheLastIntoItsPlaceAndDropsTheBinding) {
    Channels channels;
    PAnimationClip clip;
    PAnimationChannel* c0 = channels.span(PANIMATION_KEY_SCALE, "A", 0, 1);
    PAnimationChannel* c1 = channels.span(PANIMATION_KEY_SCALE, "B", 0, 1);
    PAnimationChannel* c2 = channels.span(PANIMATION_KEY_SCALE, "C", 0, 1);
    AddChannels(clip, {c0, c1, c2});
    alignas(8) uint8_t bindingBytes[8] = {};
    // Any non-null address will do, as the test only looks at whether the pointer is cleared.
    clip.m_binding = reinterpret_cast<PAnimationClipBinding*>(bindingBytes);

    EXPECT_EQ(clip.removeAnimationChannel(3), PE_OUT_OF_RANGE);
    // A refused removal changes nothing, so the binding still matches the channels and must stay.
    EXPECT_NE(clip.m_binding, nullptr);
    ASSERT_EQ(clip.removeAnimationChannel(0), PE_NOERR);
    ASSERT_EQ(clip.getAnimationChannelCount(), 2u);
    // The last channel, C, fills the gap and B keeps its place, so order is not preserved and an
    // index kept for C no longer holds.
    EXPECT_EQ(clip.getAnimationChannel(0), c2);
    EXPECT_EQ(clip.getAnimationChannel(1), c1);
    EXPECT_EQ(clip.getAnimationChannel(2), nullptr);
    EXPECT_EQ(clip.m_binding, nullptr);
    EXPECT_STREQ(c0->getTargetName(), "A") << "the removed channel lives on";
    // Here the channel removed is itself the last, so nothing moves into its place.
    ASSERT_EQ(clip.removeAnimationChannel(1), PE_NOERR);
    ASSERT_EQ(clip.removeAnimationChannel(0), PE_NOERR);
    EXPECT_EQ(clip.getAnimationChannelCount(), 0u);
    EXPECT_EQ(clip.removeAnimationChannel(0), PE_OUT_OF_RANGE);
}

TEST(AnimationClip, RemovingAConstantChannelCopiesTheLastOverIt) {
    PAnimationClip clip;
    for (const char* node : {"A", "B", "C"}) clip.m_constantChannels.append(Constant(PANIMATION_KEY_SCALE, node));
    // Marks C by value as well, to show that the whole constant channel is copied and not just its
    // target.
    clip.m_constantChannels[2].m_value[1] = 7.0f;
    alignas(8) uint8_t bindingBytes[8] = {};
    clip.m_binding = reinterpret_cast<PAnimationClipBinding*>(bindingBytes);

    EXPECT_EQ(clip.removeAnimationConstantChannel(5), PE_OUT_OF_RANGE);
    ASSERT_EQ(clip.removeAnimationConstantChannel(0), PE_NOERR);
    EXPECT_EQ(clip.m_binding, nullptr);
    ASSERT_EQ(clip.getAnimationConstantChannelCount(), 2u);
    EXPECT_STREQ(clip.getAnimationConstantChannel(0)->getTargetName(), "C");
    EXPECT_EQ(clip.getAnimationConstantChannel(0)->m_value[1], 7.0f);
    EXPECT_STREQ(clip.getAnimationConstantChannel(1)->getTargetName(), "B");
    EXPECT_EQ(clip.getAnimationConstantChannel(2), nullptr);
}

TEST(AnimationClip, KindsCountDistinctKeyTypeAndInterpolationPairs) {
    Channels channels;
    PAnimationClip clip;
    EXPECT_EQ(clip.countChannelKinds(), 0u);
    PAnimationChannel* rotation = channels.span(PANIMATION_KEY_ROTATION, "B", 0, 1, PANIMATION_INTERP_QUATERNION);
    AddChannels(clip, {channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1), rotation,
                       channels.span(PANIMATION_KEY_TRANSLATION, "B", 0, 1)});
    EXPECT_EQ(rotation->getKindIndex(), 33u);
    EXPECT_EQ(clip.m_channels[0]->getKindIndex(), 56u);
    // Three channels but two kinds: both translations are linear and count once.
    EXPECT_EQ(clip.countChannelKinds(), 2u);
    AddChannels(clip, {channels.span(PANIMATION_KEY_TRANSLATION, "C", 0, 1, PANIMATION_INTERP_STEP)});
    // The same key type with another interpolation is a kind of its own.
    EXPECT_EQ(clip.countChannelKinds(), 3u);
    // A channel with no key type must still give an index without reading through the null
    // pointer.
    PAnimationChannel keyless;
    keyless.m_interp = PANIMATION_INTERP_STEP;
    EXPECT_EQ(keyless.getKindIndex(), 2u);
}

TEST(AnimationClip, NamesAreCopiedAndANullNameClears) {
    PAnimationClip clip;
    std::string name = "Walk";
    clip.setName(name.c_str());
    // Changing the caller's string afterwards shows that the clip kept its own copy.
    name[0] = 'T';
    EXPECT_STREQ(clip.getName().text(), "Walk");
    clip.setName(nullptr);
    // The text is then a null pointer, so code that prints or measures a clip's name must check it
    // first.
    EXPECT_EQ(clip.getName().text(), nullptr);
}

}  // namespace
