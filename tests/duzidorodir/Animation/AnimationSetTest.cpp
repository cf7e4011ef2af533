/*
 * Checks how an animation set turns the channels of its clips into targets and slots, and how each
 * clip's binding maps channels onto those slots. A test usually fills clips, appends them to the
 * fixture's set and compiles into the fixture's cluster, then reads the set's arrays and the
 * binding left on each clip. A change to a clip's channels reaches the set and binding at the next
 * compile. Two lookup tests fill the set's arrays by hand instead, which lets them hold duplicates
 * and unsorted entries. The last test drives the same calls from Lua.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationClipBinding.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationSetSlotLookup.h"
#include "Engine/ZodivEngine.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace animtest;
using ChannelMap = PAnimationClipBinding::PAnimationClipBindingChannelMap;
using DataBlockCache = PAnimationClipBinding::PAnimationClipBindingDataBlockCache;

class AnimationSet : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test goes on to use
    // clusters or descriptors after a failed engine start.
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }

    // The set of the clips, compiled into the test's cluster.
    void compile(const std::vector<PAnimationClip*>& clips) {
        // Appended clips pile up in the shared set. A test that needs a second compile therefore
        // calls m_set.compile directly, as going through this helper again would append its clips
        // a second time.
        for (PAnimationClip* clip : clips) ASSERT_EQ(m_set.appendAnimation(clip), PE_NOERR);
        ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
    }
    // (key type name, target name) of each slot, in slot order.
    std::vector<std::string> slots() const {
        std::vector<std::string> out;
        for (const PAnimationSlotListIndex& slot : m_set.m_slotArrayIndices) {
            out.push_back(std::string(slot.m_animKeyType->getName()) + " " +
                          m_set.m_targets[slot.m_targetIndex].getTargetName());
        }
        return out;
    }
    // Entry q is the slot that comes q-th when slots are grouped by target. It is a slot number
    // found by position, not the position of slot q.
    std::vector<uint32_t> reIndices() const {
        std::vector<uint32_t> out;
        for (const PAnimationSlotListIndex& slot : m_set.m_slotArrayIndices) out.push_back(slot.m_nodeCentricReIndex);
        return out;
    }
    uint32_t listCount() const {
        uint32_t n = 0;
        // The cluster has no direct count of bindings here, so the number of instance lists stands
        // in for it: a compile that adds one binding raises the count by one, and deleting that
        // binding lowers it again.
        for (PInstanceList* list = m_cluster.firstInstanceList(); list; list = m_cluster.nextInstanceList(list)) ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the set goes first, then the cluster, and the
    // channel store last. Clips are locals of the test bodies and are gone before any of these.
    Channels m_channels;
    PCluster m_cluster;
    PAnimationSet m_set;
};

// ---- Targets and slots ----

TEST_F(AnimationSet, SlotsRunByKeyTypeThenTargetWithATargetMajorReIndex) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_ROTATION, "A", 0, 1, PANIMATION_INTERP_QUATERNION),
                       m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1),
                       m_channels.span(PANIMATION_KEY_TRANSLATION, "B", 0, 1)});
    compile({&clip});
    ASSERT_EQ(m_set.m_targets.getCount(), 2u);
    EXPECT_STREQ(m_set.m_targets[0].getTargetName(), "A");
    EXPECT_STREQ(m_set.m_targets[1].getTargetName(), "B");
    EXPECT_NE(m_set.m_targets[0].m_name.text(), clip.m_channels[0]->m_name.text()) << "targets own their names";
    // Key type sorts before target: both Translation slots follow Rotation, although target A owns
    // one of each. Three channels give three slots but two targets, because the first two channels
    // share A.
    EXPECT_EQ(slots(), (std::vector<std::string>{"Rotation A", "Translation A", "Translation B"}));
    EXPECT_EQ(reIndices(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m_set.m_slotArrayIndices[0].m_interp, PANIMATION_INTERP_QUATERNION);
}

TEST_F(AnimationSet, TheReIndexListsEachTargetsSlotsInTargetOrder) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_TRANSLATION, "A", 0, 1),
                       m_channels.span(PANIMATION_KEY_ROTATION, "B", 0, 1)});
    compile({&clip});
    EXPECT_EQ(slots(), (std::vector<std::string>{"Rotation B", "Translation A"}));
    // Targets are numbered as first met, A as 0 and B as 1. A's slot is Translation, number 1, and
    // B's is Rotation, number 0, so grouping by target reads slot 1 before slot 0.
    EXPECT_EQ(reIndices(), (std::vector<uint32_t>{1, 0}));
}

TEST_F(AnimationSet, ClipsShareASlotWhoseInterpolationIsTheFirstChannels) {
    PAnimationClip walk, run;
    AddChannels(walk, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1, PANIMATION_INTERP_STEP)});
    // The two clips disagree on how Scale A is interpolated. The set was given walk first, so the
    // shared slot keeps walk's step kind, and run's channel is mapped to it without changing it.
    AddChannels(run, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 2), m_channels.span(PANIMATION_KEY_SCALE, "C", 0, 2)});
    // A constant channel earns a slot like an animated one. This one adds LightColor A at the
    // front and moves Scale A to slot 1, but adds no target since A is already known.
    run.m_constantChannels.append(Constant(PANIMATION_KEY_LIGHT_COLOR, "A"));
    compile({&walk, &run});
    EXPECT_EQ(m_set.m_targets.getCount(), 2u);
    EXPECT_EQ(slots(), (std::vector<std::string>{"LightColor A", "Scale A", "Scale C"}));
    EXPECT_EQ(m_set.m_slotArrayIndices[1].m_interp, PANIMATION_INTERP_STEP);
    EXPECT_EQ(reIndices(), (std::vector<uint32_t>{0, 1, 2}));
    // The second argument is a target index, not a slot: target 1 is C, whose Scale slot is number
    // 2. Index 2 is past the two targets and yields -1, as does a key type that has no slot.
    EXPECT_EQ(m_set.findSlotListIndex(Key(PANIMATION_KEY_SCALE), 1), 2);
    EXPECT_EQ(m_set.findSlotListIndex(Key(PANIMATION_KEY_SCALE), 2), -1);
    EXPECT_EQ(m_set.findSlotListIndex(Key(PANIMATION_KEY_ROTATION), 0), -1);
    // Both bindings send "Scale A" to the same slot.
    EXPECT_EQ(walk.m_binding->channelMaps()[0].m_destSlotArrayIndex, 1);
    EXPECT_EQ(run.m_binding->channelMaps()[0].m_destSlotArrayIndex, 1);
    EXPECT_EQ(run.m_binding->channelMaps()[1].m_destSlotArrayIndex, 2);
    // Constant channels have a map array of their own, indexed from 0 separately from the animated
    // channels, yet their destinations are numbers in the same slot list.
    EXPECT_EQ(run.m_binding->constantChannelMaps()[0].m_destSlotArrayIndex, 0);
}

TEST_F(AnimationSet, TargetsDifferingInAnyMemberAreDistinct) {
    PAnimationClip clip;
    PAnimationChannel* same = m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1);
    PAnimationChannel* indexed = m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1);
    indexed->m_index = 1;
    PAnimationChannel* member = m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1);
    member->m_type = PANIMATION_TARGET_DATA_MEMBER;
    PAnimationChannel* nameless = m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1);
    nameless->m_name = PString();
    // The Rotation channel matches the first target in each compared member and reuses it, so five
    // channels make four targets. Slots are per key type and target, which still leaves five of
    // them.
    AddChannels(clip, {same, m_channels.span(PANIMATION_KEY_ROTATION, "A", 0, 1), indexed, member, nameless});
    compile({&clip});
    EXPECT_EQ(m_set.m_targets.getCount(), 4u);
    EXPECT_EQ(m_set.m_slotArrayIndices.getCount(), 5u);

    PAnimationSetTargetLookup lookup;
    lookup.build(&m_set);
    // The lookup answers with the target's position in m_targets, in the order the channels were
    // appended. Rotation A took no number, so indexed follows directly as 1.
    EXPECT_EQ(lookup.indexOf(*same), 0);
    EXPECT_EQ(lookup.indexOf(*indexed), 1);
    EXPECT_EQ(lookup.indexOf(*member), 2);
    EXPECT_EQ(lookup.indexOf(*nameless), 3);
    PAnimationChannelTarget stranger;
    Aim(stranger, "Z");
    EXPECT_EQ(lookup.indexOf(stranger), -1);
}

// A loaded set may hold a target twice: the lookup reports it and finds the first.
TEST_F(AnimationSet, DuplicateTargetsAreReportedAndTheFirstIsFound) {
    m_set.m_targets.resize(3);
    Aim(m_set.m_targets[0], "Root");
    Aim(m_set.m_targets[1], "Arm");
    Aim(m_set.m_targets[2], "Arm");
    // Capturing has to start before build, because the collision message is written while the
    // entries are inserted and not when a target is looked up.
    testsupport::CapturedOutput output;
    PAnimationSetTargetLookup lookup;
    lookup.build(&m_set);
    EXPECT_NE(output.take().find("Hash collision inserting animation set target lookup entry for animation "
                                 "target with name 'Arm'\n"),
              std::string::npos);
    // Target 2 equals target 1 in its members, so asking for it gives 1. A caller can't count on
    // getting back the index of the very element it passed in.
    EXPECT_EQ(lookup.indexOf(m_set.m_targets[2]), 1);
    lookup.destroy();
    EXPECT_EQ(lookup.indexOf(m_set.m_targets[2]), -1) << "a destroyed lookup knows no set";
}

TEST_F(AnimationSet, TheSlotLookupFindsTheFirstSlotOfAKey) {
    m_set.m_slotArrayIndices.resize(4);
    // Slots 0 and 2 carry the same pair, and the list is not sorted by key type. The lookup must
    // still give 0 for the pair, and must not depend on the order that compiling produces.
    const uint32_t keys[4][2] = {{PANIMATION_KEY_SCALE, 0}, {PANIMATION_KEY_ROTATION, 3},
                                 {PANIMATION_KEY_SCALE, 0}, {PANIMATION_KEY_SCALE, 2}};
    for (uint32_t i = 0; i < 4; ++i) {
        m_set.m_slotArrayIndices[i].m_animKeyType = Key(keys[i][0]);
        m_set.m_slotArrayIndices[i].m_targetIndex = keys[i][1];
    }
    PAnimationSetSlotLookup lookup;
    lookup.build(&m_set);
    PAnimationSlotListIndex probe;
    auto find = [&](uint32_t keyType, uint32_t target) {
        // A search fills in just the key type and target of the probe. The other slot fields keep
        // their defaults and must not affect a match.
        probe.m_animKeyType = Key(keyType);
        probe.m_targetIndex = target;
        return lookup.findSlot(probe);
    };
    EXPECT_EQ(find(PANIMATION_KEY_SCALE, 0), 0);
    EXPECT_EQ(find(PANIMATION_KEY_ROTATION, 3), 1);
    EXPECT_EQ(find(PANIMATION_KEY_SCALE, 2), 3);
    EXPECT_EQ(find(PANIMATION_KEY_SCALE, 3), -1);
    EXPECT_EQ(find(PANIMATION_KEY_TRANSLATION, 0), -1);
    // The set's own search and the prebuilt lookup have to agree on duplicates, or a channel could
    // land in a different slot depending on which of them was asked.
    EXPECT_EQ(m_set.findSlotListIndex(Key(PANIMATION_KEY_SCALE), 0), 0);
}

// ---- Bindings ----

TEST_F(AnimationSet, ABindingGroupsChannelsByKindAndCachesTheirKeys) {
    PAnimationClip clip;
    PAnimationChannel* ta = m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1}, {0, 0, 0, 1, 1, 1});
    PAnimationChannel* rb = m_channels.add(PANIMATION_KEY_ROTATION, "B", {0, 1, 2}, std::vector<float>(12, 0.5f),
                                           PANIMATION_INTERP_QUATERNION);
    PAnimationChannel* tb = m_channels.add(PANIMATION_KEY_TRANSLATION, "B", {0, 1}, {0, 0, 0, 2, 2, 2});
    // The clip order is Translation, Rotation, Translation, so grouping by kind has to move the
    // channel at index 1 to the front. The source indices in the caches make that move visible.
    AddChannels(clip, {ta, rb, tb});
    clip.m_constantChannels.append(Constant(PANIMATION_KEY_SCALE, "A"));
    compile({&clip});
    ASSERT_EQ(slots(), (std::vector<std::string>{"Rotation B", "Scale A", "Translation A", "Translation B"}));

    const PAnimationClipBinding* binding = clip.m_binding;
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->m_channelCount, 3u);
    EXPECT_EQ(binding->m_constantChannelCount, 1u);
    EXPECT_EQ(binding->m_interpCountLength, 2u);
    // Eight header bytes, four 16-bit counts and four maps of 4 bytes make 8 + 8 + 16 = 32, which
    // is already a multiple of 16.
    EXPECT_EQ(binding->m_kernelBindingSize, 32u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(binding);
    uint16_t counts[4];
    // The counts follow the first 8 bytes. Two kinds are in use, one channel of the first and two
    // of the second, and the array is filled with zeros up to four entries, which puts the maps at
    // 16.
    std::memcpy(counts, bytes + 8, sizeof(counts));
    EXPECT_EQ(std::vector<uint16_t>(counts, counts + 4), (std::vector<uint16_t>{1, 2, 0, 0}));

    // Maps at 16: Rotation (kind 33) first, then the two Translations (56), then the constant.
    const auto* maps = reinterpret_cast<const ChannelMap*>(bytes + 16);
    EXPECT_EQ(maps, binding->channelMaps());
    EXPECT_EQ(maps[0].m_destSlotArrayIndex, 0);
    EXPECT_EQ(maps[0].m_interp, 1u);
    // The order of channels within one kind is left open, so either order of the two Translation
    // slots is accepted. The loop over the caches below checks that each map and its cache still
    // belong together.
    const int16_t translationSlots[2] = {maps[1].m_destSlotArrayIndex, maps[2].m_destSlotArrayIndex};
    EXPECT_TRUE((translationSlots[0] == 2 && translationSlots[1] == 3) ||
                (translationSlots[0] == 3 && translationSlots[1] == 2));
    EXPECT_EQ(maps[3].m_destSlotArrayIndex, 1);

    // Caches at 32, in map order.
    const auto* caches = reinterpret_cast<const DataBlockCache*>(bytes + 32);
    EXPECT_EQ(caches, binding->dataBlockCaches());
    EXPECT_EQ(caches[0].m_sourceChannelIndex, 1u);
    // The top byte holds the floats per value and the low bits the key count: the 12 floats of
    // this channel are 3 keys of 4 floats.
    EXPECT_EQ(caches[0].m_valueWidthAndKeyCount, (4u << 24) | 3u);
    // The cache points into the channel's own key arrays and copies nothing, so the channel must
    // outlive the binding and its arrays must stay where they are.
    EXPECT_EQ(caches[0].m_timeKeys, rb->m_times->m_timeKeys.getData());
    EXPECT_EQ(caches[0].m_valueKeys, rb->m_valueKeys.getData());
    for (int i = 1; i < 3; ++i) {
        const PAnimationChannel* source = clip.m_channels[caches[i].m_sourceChannelIndex];
        EXPECT_EQ(source->m_keyType, Key(PANIMATION_KEY_TRANSLATION));
        EXPECT_EQ(caches[i].m_valueWidthAndKeyCount, (3u << 24) | 2u);
        EXPECT_EQ(caches[i].m_valueKeys, source->m_valueKeys.getData());
        EXPECT_EQ(maps[i].m_destSlotArrayIndex, source == ta ? 2 : 3);
    }
}

TEST_F(AnimationSet, LayoutSizesFollowTheCounts) {
    struct Row {
        uint32_t channels, constants, kinds, kernel, caches, extra;
    };
    const Row rows[] = {
        {3, 1, 2, 32, 32, 96},    // (16 + 8 -> 24) + 72 = 96
        {0, 0, 0, 16, 8, 0},      // header alone
        {0, 2, 0, 16, 16, 16},    // 8 -> 16
        {1, 0, 5, 32, 32, 48},    // K4 = 8: (4 + 16 -> 24) + 24 = 48
        {2, 3, 1, 48, 40, 80},    // (20 + 8 -> 32) + 48 = 80
    };
    for (const Row& row : rows) {
        // For {2, 3, 1}, the counts take 8 bytes and five maps take 20. With the 8-byte header
        // that is 36, rounded up to 48 for the kernel size, while the caches start at 8 + 32 = 40.
        // The kernel size is thus not the cache offset.
        EXPECT_EQ(PAnimationClipBinding::KernelBindingSize(row.channels, row.constants, row.kinds), row.kernel);
        EXPECT_EQ(PAnimationClipBinding::CacheOffset(row.channels, row.constants, row.kinds), row.caches);
        EXPECT_EQ(PAnimationClipBinding::ExtraBytes(row.channels, row.constants, row.kinds), row.extra);
        // The fixed 8 bytes plus the extra ones must reach the end of the last 24-byte cache. For
        // {2, 3, 1} that is 8 + 80 = 88 against 40 + 48 = 88, with no byte to spare.
        EXPECT_GE(8 + row.extra, row.caches + 24 * row.channels);
    }
}

TEST_F(AnimationSet, CompilingAgainReplacesTheBindingsInTheCluster) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1)});
    compile({&clip});
    const uint32_t lists = listCount();
    PAnimationClipBinding* first = clip.m_binding;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
    EXPECT_NE(clip.m_binding, nullptr);
    EXPECT_EQ(listCount(), lists) << "the old binding was deleted";

    // After this the clip no longer knows its binding, but the memory still sits in the cluster.
    // The next compile finds nothing to delete and adds a list, hence lists + 1 below.
    clip.purgeBinding(nullptr);
    EXPECT_EQ(clip.m_binding, nullptr);
    EXPECT_EQ(listCount(), lists) << "without a cluster the binding is only forgotten";
    ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
    EXPECT_EQ(listCount(), lists + 1);
    clip.purgeBinding(&m_cluster);
    // The purge with a cluster removes the newest binding alone. The forgotten one still counts,
    // so the total returns to lists and not below it.
    EXPECT_EQ(listCount(), lists);
}

TEST_F(AnimationSet, ASetWithoutChannelsCompilesToNothing) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1)});
    compile({&clip});
    ASSERT_EQ(m_set.m_slotArrayIndices.getCount(), 1u);
    // Removing the channel does not clean up the set; it is the following compile that rebuilds
    // targets and slots from what the clips still hold. The clip gets a binding even then, with
    // the 16-byte size of the row without channels.
    ASSERT_EQ(clip.removeAnimationChannel(0), PE_NOERR);
    ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
    EXPECT_EQ(m_set.m_targets.getCount(), 0u);
    EXPECT_EQ(m_set.m_slotArrayIndices.getCount(), 0u);
    ASSERT_NE(clip.m_binding, nullptr);
    EXPECT_EQ(clip.m_binding->m_kernelBindingSize, 16u);
}

// ---- Clips of a set ----

TEST_F(AnimationSet, ANullClipIsKeptButSkipped) {
    PAnimationClip clip;
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 1)});
    // The error code does not mean the set is unchanged: the null takes position 0 and counts as a
    // clip, so code that walks the clips has to expect null entries.
    EXPECT_EQ(m_set.appendAnimation(nullptr), PE_NULL_POINTER);
    EXPECT_EQ(m_set.appendAnimation(&clip), PE_NOERR);
    ASSERT_EQ(m_set.getAnimationClipCount(), 2u);
    EXPECT_EQ(m_set.getAnimationClip(0), nullptr);
    EXPECT_EQ(m_set.getAnimationClip(1), &clip);
    // An index past the end gives null just as the null entry at 0 does, so the count is needed to
    // tell the two apart.
    EXPECT_EQ(m_set.getAnimationClip(2), nullptr);
    ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);
    EXPECT_EQ(m_set.m_targets.getCount(), 1u);
    EXPECT_NE(clip.m_binding, nullptr);
    EXPECT_EQ(m_set.containsAnimationClip(&clip), &clip);
    PAnimationClip other;
    EXPECT_EQ(m_set.containsAnimationClip(&other), nullptr);
}

TEST_F(AnimationSet, ClipsAreFoundByExactNameFirstThenByPart) {
    // The order matters: RunFast is appended ahead of Run, so a search that took the first partial
    // match would give RunFast for "Run". The clip without a name comes first, so each search has
    // to get past it.
    PAnimationClip nameless, runFast, run, walk;
    runFast.setName("RunFast");
    run.setName("Run");
    walk.setName("Walk");
    for (PAnimationClip* clip : {&nameless, &runFast, &run, &walk}) ASSERT_EQ(m_set.appendAnimation(clip), PE_NOERR);
    EXPECT_EQ(m_set.findAnimationClipByName("Run"), &run);
    EXPECT_EQ(m_set.findAnimationClipByName("Fast"), &runFast);
    EXPECT_EQ(m_set.findAnimationClipByName("al"), &walk);
    EXPECT_EQ(m_set.findAnimationClipByName("Jump"), nullptr);
    EXPECT_EQ(m_set.findAnimationClipByName(nullptr), nullptr);
}

// Scripts append, compile and read clips; nil comes back for a missing one.
TEST_F(AnimationSet, ScriptsAppendCompileAndReadClips) {
    PAnimationClip clip;
    clip.setName("Idle");
    AddChannels(clip, {m_channels.span(PANIMATION_KEY_SCALE, "A", 0, 2.5f)});
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    auto push = [&](void* object, PClassDescriptor* descriptor, const char* name) {
        // The void pointer has lost its type, so the descriptor's offset is added to reach the
        // base part of the object, which is the address pushed together with the descriptor.
        PScripting::PushObject(state, static_cast<uint8_t*>(object) + descriptor->m_offsetToBase, descriptor);
        lua_setglobal(state, name);
    };
    push(&m_set, GetTypeDescriptor<PAnimationSet>(), "set");
    push(&clip, GetTypeDescriptor<PAnimationClip>(), "clip");
    push(&m_cluster, GetTypeDescriptor<PCluster>(), "cluster");
    auto eval = [&](const char* chunk) {
        // A chunk that fails to load or run comes back as text starting with "error: ", so the
        // comparison fails with Lua's message shown in place of a value.
        if (luaL_loadstring(state, chunk) != LUA_OK || lua_pcall(state, 0, 1, 0) != LUA_OK)
            return std::string("error: ") + lua_tostring(state, -1);
        // luaL_tolstring also turns nil, booleans and numbers into text and leaves that text on
        // the stack. It must be copied into a std::string before the stack is cleared.
        std::string text = luaL_tolstring(state, -1, nullptr);
        lua_settop(state, 0);
        return text;
    };
    EXPECT_EQ(eval("return set:appendAnimation(nil)"), "1");
    EXPECT_EQ(eval("return set:appendAnimation(clip)"), "0");
    EXPECT_EQ(eval("return set:compile(cluster)"), "0");
    EXPECT_EQ(eval("return set:getAnimationClip(2)"), "nil");
    // The nil appended first took index 0, so the clip is at 1. The comparison also shows that
    // pushing the same object twice gives values Lua holds equal.
    EXPECT_EQ(eval("return set:getAnimationClip(1) == clip"), "true");
    EXPECT_EQ(eval("return clip:getDuration()"), "2.5");
    EXPECT_EQ(eval("return clip:getAnimationChannelCount()"), "1");
    EXPECT_EQ(eval("return clip:getAnimationChannel(1)"), "nil");
    EXPECT_EQ(eval("return clip:getAnimationChannel(0):getTargetName()"), "A");
    EXPECT_EQ(eval("return clip:removeAnimationChannel(4)"), "3");
    EXPECT_NE(clip.m_binding, nullptr);
    // Lua's nil arrives as a null cluster, so the binding is forgotten, not deleted, just as with
    // purgeBinding(nullptr) from C++.
    EXPECT_EQ(eval("clip:purgeBinding(nil) return clip:getAnimationConstantChannelCount()"), "0");
    EXPECT_EQ(clip.m_binding, nullptr);
    PScripting::DestroyScriptContext(state);
}

}  // namespace
