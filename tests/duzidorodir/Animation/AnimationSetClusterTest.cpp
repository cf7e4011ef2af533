// A compiled set written by the cluster writer and loaded again: the bindings
// come back with their key caches pointing into the loaded channels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationClipBinding.h"
#include "Animation/ZodivAnimationSet.h"
#include "Engine/ZodivEngine.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace animtest;
using ChannelMap = PAnimationClipBinding::PAnimationClipBindingChannelMap;
using DataBlockCache = PAnimationClipBinding::PAnimationClipBindingDataBlockCache;

// Walks the cluster's instance lists and gathers the objects whose class is exactly T; lists of
// classes derived from T are passed over. The pointers still belong to the cluster and are good
// only as long as it keeps the objects.
template <class T>
std::vector<T*> All(const PCluster& cluster) {
    std::vector<T*> objects;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != GetTypeDescriptor<T>()) continue;
        for (uint32_t i = 0; i < list->m_count; ++i)
            if (void* object = list->objectAtIndex(i)) objects.push_back(static_cast<T*>(object));
    }
    return objects;
}

// What a written file gets wrong on purpose.
enum class Fault {
    NONE,
    // Walk is stored pointing at Run's binding.
    OTHER_CLIPS_BINDING,
    SOURCE_INDEX_OUTSIDE_CLIP,
    CACHE_COUNTS_MORE_KEYS,
    // Walk's third channel claims a key more than its value array holds.
    SHORT_VALUE_KEYS,
    KEY_TYPE_INTO_CLUSTER,   // the key type points at loaded data, not at a record found by name
    KEY_TYPE_OF_OTHER_TYPE,  // the key type is filled by another type's named fix-up
    KEYS_WITHOUT_TIMES,      // a keyed channel stored without its time array
    GROUP_OF_MIXED_WIDTHS,   // the binding's first kind group takes in the second, of another width
};

// Builds two clips and compiles them into m_built; write() then stores the result piece by piece,
// with one fault if asked, and load() reads it into a fresh cluster. The bool parameter goes to
// the cluster writer, so each test runs once for either setting.
class AnimationSetCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_walk.setName("Walk");
        // The two translations stand on either side of a rotation, so a binding that groups
        // channels by kind cannot keep the clip's order. That makes the source index in each cache
        // matter.
        AddChannels(m_walk, {m_channels.add(PANIMATION_KEY_TRANSLATION, "A", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0}),
                             m_channels.add(PANIMATION_KEY_ROTATION, "B", {0, 2}, {0, 0, 0, 1, 0, 0, 1, 0},
                                            PANIMATION_INTERP_QUATERNION),
                             m_channels.add(PANIMATION_KEY_TRANSLATION, "B", {0, 1, 2}, {1, 1, 1, 2, 2, 2, 3, 3, 3})});
        m_walk.m_constantChannels.append(Constant(PANIMATION_KEY_SCALE, "A"));
        m_walk.m_constantChannels[0].m_value[0] = 1.5f;
        m_walk.m_constantChannelStartTime = 0.0f;
        // Reaches past the last key time of 2, so the clip's duration of 3 can only come from the
        // constant interval.
        m_walk.m_constantChannelEndTime = 3.0f;
        m_run.setName("Run");
        AddChannels(m_run, {m_channels.add(PANIMATION_KEY_SCALE, "A", {0, 0.5f}, {1, 1, 1, 2, 2, 2})});
        ASSERT_EQ(m_set.appendAnimation(&m_walk), PE_NOERR);
        ASSERT_EQ(m_set.appendAnimation(&m_run), PE_NOERR);
        // Comes last because it creates the bindings that write() reads; channels added afterwards
        // would not be in them.
        ASSERT_EQ(m_set.compile(&m_built), PE_NOERR);
    }

    // Writes from the leaves up, since a pointer can be added only when the list number of its
    // target is known: times, channels, bindings, clips, then the set.
    std::vector<uint8_t> write(Fault fault = Fault::NONE) {
        zodivtools::PClusterWriter writer(GetParam());
        // Takes the address of a channel, binding or clip in memory to its list number in the
        // file, for the pointers written later.
        std::map<const void*, uint32_t> lists;
        for (PAnimationChannel& channel : m_channels.m_channels) {
            const PAnimationChannelTimes& times = *channel.m_times;
            const uint32_t timesList = writer.addInstanceList(GetTypeDescriptor<PAnimationChannelTimes>(), &times, 1);
            check(writer.addArray(timesList, 0, "m_timeKeys", times.m_timeKeys.getData(), 4 * times.m_keyCount,
                                  times.m_keyCount));
            // A copy, so that a fault can alter the stored record while the channel shared by
            // later writes stays as built.
            PAnimationChannel stored(channel);
            // The count goes from 3 to 4 while nine floats are still written below; four keys of
            // three would need twelve.
            if (fault == Fault::SHORT_VALUE_KEYS && &channel == m_walk.m_channels[2]) ++stored.m_keyCount;
            const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PAnimationChannel>(), &stored, 1);
            lists[&channel] = list;
            const uint32_t values = channel.m_valueKeys.getCount();
            // The rotation channel loses only its pointer. Its times are still in the file, but
            // nothing leads to them.
            if (fault != Fault::KEYS_WITHOUT_TIMES || &channel != m_walk.m_channels[1])
                check(writer.addPointer(list, 0, "m_times", timesList, 0));
            check(writer.addArray(list, 0, "m_valueKeys", channel.m_valueKeys.getData(), 4 * values, values));
            // One more than the length, so that the closing zero is stored with the name.
            const uint32_t length = uint32_t(std::strlen(channel.getTargetName())) + 1;
            check(writer.addArray(list, 0, "m_name.m_buffer", channel.getTargetName(), length, length));
            const bool faulty = &channel == m_walk.m_channels[0];
            if (faulty && fault == Fault::KEY_TYPE_INTO_CLUSTER) {
                // Points at this channel's own times, which are valid loaded data of the wrong
                // class, so a check for null alone would accept it.
                check(writer.addPointer(list, 0, "m_keyType", timesList, 0));
            } else if (faulty && fault == Fault::KEY_TYPE_OF_OTHER_TYPE) {
                const PClassDescriptor* channelClass = GetTypeDescriptor<PAnimationChannel>();
                const PClassDataMember* keyType = channelClass->findDataMember("m_keyType");
                const PClassDataMember* objectType = channelClass->findDataMember("m_instanceObjectType");
                const uint32_t offset = keyType->m_offset - keyType->m_classDescriptor->m_offsetToBase;
                // This form takes the offset and the type separately, so the slot of m_keyType can
                // be filled by a fix-up of m_instanceObjectType's type. The call by member name
                // has no argument for that mismatch.
                check(writer.addUserFixupPointerAtOffset(list, 0, offset, objectType->m_type, channel.m_instanceObjectType));
            } else {
                // Key types and class descriptors live in the running program and not in the
                // cluster, so the file refers to them by fix-up instead of by pointer.
                check(writer.addUserFixupPointer(list, 0, "m_keyType", channel.m_keyType));
            }
            check(writer.addUserFixupPointer(list, 0, "m_instanceObjectType", channel.m_instanceObjectType));
        }
        // Bindings go before the clips, whose m_binding needs the list number stored here.
        for (PAnimationClip* clip : {&m_walk, &m_run}) lists[clip->m_binding] = writeBinding(writer, *clip, fault);
        for (PAnimationClip* clip : {&m_walk, &m_run}) {
            const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PAnimationClip>(), clip, 1);
            lists[clip] = list;
            const uint32_t channels = clip->getAnimationChannelCount();
            // Sets the size of the array first; each element is then pointed at its channel by the
            // index given last.
            check(writer.addPointerArray(list, 0, "m_channels", channels));
            for (uint32_t i = 0; i < channels; ++i)
                check(writer.addPointer(list, 0, "m_channels", lists[clip->m_channels[i]], 0, 0, i));
            const uint32_t constants = clip->getAnimationConstantChannelCount();
            // Constant channels are held by value, so they go in as whole objects. The name and
            // type pointers inside each one are then written against the list returned here.
            const uint32_t constantList =
                writer.addObjectArray(list, 0, "m_constantChannels", clip->m_constantChannels.getData(), constants);
            for (uint32_t i = 0; i < constants; ++i) {
                writeTarget(writer, constantList, i, clip->m_constantChannels[i]);
                check(writer.addUserFixupPointer(constantList, i, "m_keyType", clip->m_constantChannels[i].m_keyType));
            }
            // Only Walk is redirected. Run keeps its own binding, so both clips then lead to the
            // same one.
            const PAnimationClip* boundTo = fault == Fault::OTHER_CLIPS_BINDING && clip == &m_walk ? &m_run : clip;
            check(writer.addPointer(list, 0, "m_binding", lists[boundTo->m_binding], 0));
            const uint32_t length = uint32_t(std::strlen(clip->getName().text())) + 1;
            check(writer.addArray(list, 0, "m_name.m_buffer", clip->getName().text(), length, length));
        }
        const uint32_t setList = writer.addInstanceList(GetTypeDescriptor<PAnimationSet>(), &m_set, 1);
        const uint32_t targets = m_set.m_targets.getCount();
        const uint32_t targetList = writer.addObjectArray(setList, 0, "m_targets", m_set.m_targets.getData(), targets);
        for (uint32_t i = 0; i < targets; ++i) writeTarget(writer, targetList, i, m_set.m_targets[i]);
        const uint32_t slots = m_set.m_slotArrayIndices.getCount();
        const uint32_t slotList =
            writer.addObjectArray(setList, 0, "m_slotArrayIndices", m_set.m_slotArrayIndices.getData(), slots);
        for (uint32_t i = 0; i < slots; ++i)
            check(writer.addUserFixupPointer(slotList, i, "m_animKeyType", m_set.m_slotArrayIndices[i].m_animKeyType));
        // The short array's element field names its storage.
        check(writer.addPointerArray(setList, 0, "m_animationClips.m_u", 2));
        // Walk goes in slot 0 and Run in slot 1, the order of the compiled set, which the load
        // test checks by index.
        check(writer.addPointer(setList, 0, "m_animationClips.m_u", lists[&m_walk], 0, 0, 0));
        check(writer.addPointer(setList, 0, "m_animationClips.m_u", lists[&m_run], 0, 0, 1));
        std::vector<uint8_t> file;
        check(writer.write(file));
        return file;
    }

    // A target held in an array element: its name and object kind. The
    // objects themselves are found again when a network binds the set.
    void writeTarget(zodivtools::PClusterWriter& writer, uint32_t list, uint32_t i, const PAnimationChannelTarget& target) {
        const uint32_t length = uint32_t(std::strlen(target.getTargetName())) + 1;
        // An empty name has length 1, just its closing zero, and is left without an array.
        if (length > 1) check(writer.addArray(list, i, "m_name.m_buffer", target.getTargetName(), length, length));
        check(writer.addUserFixupPointer(list, i, "m_instanceObjectType", &target.getTargetObjectType()));
    }

    // The binding's variable part as stored: key pointers cleared, they mean nothing in a file.
    uint32_t writeBinding(zodivtools::PClusterWriter& writer, const PAnimationClip& clip, Fault fault) {
        const PAnimationClipBinding& binding = *clip.m_binding;
        const uint32_t c = binding.m_channelCount, n = binding.m_constantChannelCount, k = binding.m_interpCountLength;
        const uint32_t extra = PAnimationClipBinding::ExtraBytes(c, n, k);
        // The variable part follows the 8 header bytes. It is copied so that clearing pointers and
        // adding faults never touches the live binding, which later writes and comparisons still
        // use.
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&binding) + 8,
                                   reinterpret_cast<const uint8_t*>(&binding) + 8 + extra);
        // CacheOffset counts from the start of the binding, while the copy begins behind the
        // header, hence the 8 taken off.
        const uint32_t caches = PAnimationClipBinding::CacheOffset(c, n, k) - 8;
        for (uint32_t i = 0; i < c; ++i) {
            DataBlockCache cache;
            // Each cache record takes 24 bytes. It is copied to a local, changed and copied back,
            // as a byte vector is not a place to edit it through a cast pointer.
            std::memcpy(static_cast<void*>(&cache), &bytes[caches + 24 * i], sizeof(cache));
            cache.m_timeKeys = nullptr;
            cache.m_valueKeys = nullptr;
            // Walk has three channels, 0 to 2, so 3 is the first index outside it.
            if (i == 0 && &clip == &m_walk && fault == Fault::SOURCE_INDEX_OUTSIDE_CLIP) cache.m_sourceChannelIndex = 3;
            // Width and key count share this one field, so a change here makes the cache disagree
            // with the channel it was built from.
            if (i == 0 && &clip == &m_walk && fault == Fault::CACHE_COUNTS_MORE_KEYS) ++cache.m_valueWidthAndKeyCount;
            std::memcpy(&bytes[caches + 24 * i], static_cast<const void*>(&cache), sizeof(cache));
        }
        if (&clip == &m_walk && fault == Fault::GROUP_OF_MIXED_WIDTHS) {
            uint16_t counts[2];  // the kind counts lead the variable part
            std::memcpy(counts, bytes.data(), sizeof(counts));
            // The sum of the counts stays the same, so adding them up would not reveal the fault.
            // The joined group now holds translations, 3 wide, and a rotation, 4 wide.
            counts[0] = uint16_t(counts[0] + counts[1]);
            counts[1] = 0;
            std::memcpy(bytes.data(), counts, sizeof(counts));
        }
        const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PAnimationClipBinding>(), &binding, 1);
        const uint32_t k4 = PAnimationClipBinding::PaddedKindCount(k);
        // What remains between the end of the maps and the first cache once the 2-byte counts and
        // 4-byte maps are taken off. Walk, with three channels and one constant, has 4 * 4 = 16
        // bytes of maps and 3 * 24 = 72 bytes of caches.
        const uint32_t gap = caches - 2 * k4 - 4 * (c + n);
        // Describes the block as three runs in order, each with its element type, the bytes to
        // skip before it and the number of elements. They must follow the same layout as the bytes
        // copied above.
        check(writer.setHeaderChildren(list, bytes.data(), extra,
                                       {{GetTypeDescriptor<uint16_t>(), 0, k4},
                                        {GetTypeDescriptor<ChannelMap>(), 0, c + n},
                                        {GetTypeDescriptor<DataBlockCache>(), gap, c}}));
        return list;
    }

    // Uses EXPECT because ASSERT can only return from a void function, and write() and
    // writeBinding() return values. A failed step is reported and the writing goes on.
    static void check(PResult result) { EXPECT_EQ(result, PE_NOERR); }

    // Used on the set as loaded and again after it is recompiled. A failed ASSERT leaves only this
    // function, so the calling test carries on.
    void expectCompiledAsBuilt(const PAnimationSet& set) const {
        ASSERT_EQ(set.m_targets.getCount(), m_set.m_targets.getCount());
        for (uint32_t i = 0; i < set.m_targets.getCount(); ++i) {
            EXPECT_TRUE(set.m_targets[i] == m_set.m_targets[i]) << i;
            EXPECT_STREQ(set.m_targets[i].getTargetName(), m_set.m_targets[i].getTargetName()) << i;
        }
        ASSERT_EQ(set.m_slotArrayIndices.getCount(), m_set.m_slotArrayIndices.getCount());
        for (uint32_t i = 0; i < set.m_slotArrayIndices.getCount(); ++i) {
            const PAnimationSlotListIndex& slot = set.m_slotArrayIndices[i];
            const PAnimationSlotListIndex& built = m_set.m_slotArrayIndices[i];
            // Compared by address: the fix-up must have found the program's own key type record.
            EXPECT_EQ(slot.m_animKeyType, built.m_animKeyType) << i;
            EXPECT_EQ(slot.m_interp, built.m_interp) << i;
            EXPECT_EQ(slot.m_targetIndex, built.m_targetIndex) << i;
            EXPECT_EQ(slot.m_nodeCentricReIndex, built.m_nodeCentricReIndex) << i;
        }
    }

    // The file loaded into a new cluster with its post-load steps run; their result.
    PResult load(const std::vector<uint8_t>& file) {
        // Replaces the cluster of the load before, so pointers into that one must not be kept
        // across calls.
        m_loaded = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        PResult result = PSerialization::PBinary::LoadCluster(stream, *m_loaded);
        stream.close();
        if (result != PE_NOERR) return result;
        // The post-load steps run only on a cluster that was read without error. Both results come
        // back the same way, so a caller cannot tell which stage refused the file.
        return PCluster::finish(m_loaded.get());
    }

    // Destroyed in reverse: the loaded cluster, the set, the clips, the cluster holding their
    // bindings, and last the channels that all of them refer to.
    Channels m_channels;
    PCluster m_built;
    PAnimationClip m_walk, m_run;
    PAnimationSet m_set;
    std::unique_ptr<PCluster> m_loaded;
};

TEST_P(AnimationSetCluster, LoadedBindingsPointIntoTheLoadedChannels) {
    ASSERT_EQ(load(write()), PE_NOERR);
    const std::vector<PAnimationSet*> sets = All<PAnimationSet>(*m_loaded);
    ASSERT_EQ(sets.size(), 1u);
    PAnimationSet& set = *sets[0];
    ASSERT_EQ(set.getAnimationClipCount(), 2u);
    PAnimationClip* walk = set.findAnimationClipByName("Walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(set.getAnimationClip(0), walk);
    ASSERT_EQ(walk->getAnimationChannelCount(), 3u);
    // A different address shows that the loaded clip has channels of its own and not the ones
    // built in memory.
    EXPECT_NE(walk->m_channels[0], m_walk.m_channels[0]);
    EXPECT_STREQ(walk->m_channels[1]->getTargetName(), "B");
    EXPECT_EQ(walk->m_channels[1]->m_keyType, Key(PANIMATION_KEY_ROTATION));
    ASSERT_EQ(walk->getAnimationConstantChannelCount(), 1u);
    const PAnimationConstantChannel& constant = *walk->getAnimationConstantChannel(0);
    EXPECT_EQ(constant.m_value[0], 1.5f);
    EXPECT_STREQ(constant.getTargetName(), "A");
    EXPECT_EQ(constant.m_keyType, Key(PANIMATION_KEY_SCALE));
    EXPECT_EQ(&constant.getTargetObjectType(), &m_walk.m_constantChannels[0].getTargetObjectType());
    // The keys end at 2, so this shows that the constant interval of 0 to 3 came through as well.
    EXPECT_EQ(walk->getDuration(), 3.0f);
    float out[4];
    ASSERT_EQ(walk->m_channels[0]->evaluate(1.5f, out), PE_NOERR);
    // Halfway between the keys 10 at time 1 and 20 at time 2, which needs times, values and key
    // type all in place.
    EXPECT_FLOAT_EQ(out[0], 15.0f);

    for (PAnimationClip* clip : {walk, set.getAnimationClip(1)}) {
        const PAnimationClip& original = clip == walk ? m_walk : m_run;
        const PAnimationClipBinding* binding = clip->m_binding;
        ASSERT_NE(binding, nullptr);
        ASSERT_NE(binding, original.m_binding);
        EXPECT_EQ(binding->m_kernelBindingSize, original.m_binding->m_kernelBindingSize);
        EXPECT_EQ(binding->m_channelCount, original.m_binding->m_channelCount);
        EXPECT_EQ(binding->m_interpCountLength, original.m_binding->m_interpCountLength);
        // Counts and maps as built; caches as built apart from their pointers.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(binding);
        const uint8_t* built = reinterpret_cast<const uint8_t*>(original.m_binding);
        const uint32_t maps = PAnimationClipBinding::CacheOffset(binding->m_channelCount, binding->m_constantChannelCount,
                                                                 binding->m_interpCountLength);
        // Starts behind the 8 header bytes, whose fields are compared above, and stops at the
        // first cache, whose pointers are bound to differ.
        EXPECT_EQ(std::vector<uint8_t>(bytes + 8, bytes + maps), std::vector<uint8_t>(built + 8, built + maps));
        for (uint32_t i = 0; i < binding->m_channelCount; ++i) {
            const DataBlockCache& cache = binding->dataBlockCaches()[i];
            const DataBlockCache& builtCache = original.m_binding->dataBlockCaches()[i];
            EXPECT_EQ(cache.m_sourceChannelIndex, builtCache.m_sourceChannelIndex);
            EXPECT_EQ(cache.m_valueWidthAndKeyCount, builtCache.m_valueWidthAndKeyCount);
            // The cache order follows the binding, so the channel has to be looked up through the
            // source index and not by i.
            const PAnimationChannel* source = clip->m_channels[cache.m_sourceChannelIndex];
            // The file held null here, so a match shows that loading filled the pointer in, and
            // with the loaded channel's array.
            EXPECT_EQ(cache.m_timeKeys, source->m_times->m_timeKeys.getData());
            EXPECT_EQ(cache.m_valueKeys, source->m_valueKeys.getData());
            // Reads the first component of the last key through the cache. For Walk's first
            // translation that is value 3 * (3 - 1) = 6, which is 20.
            EXPECT_EQ(cache.m_valueKeys[cache.getValueWidth() * (cache.getKeyCount() - 1)],
                      original.m_channels[cache.m_sourceChannelIndex]->getValueKey(cache.getKeyCount() - 1)[0]);
        }
    }

    // The set keeps its targets and slot list as compiled.
    expectCompiledAsBuilt(set);

    // A loaded set compiles again into its own cluster, replacing the loaded
    // bindings and arriving at the same targets and slots.
    const PAnimationClipBinding* loadedBinding = walk->m_binding;
    // Compiles into the cluster that already holds the loaded bindings, so the old ones have to
    // give way to the new.
    ASSERT_EQ(set.compile(m_loaded.get()), PE_NOERR);
    expectCompiledAsBuilt(set);
    ASSERT_NE(walk->m_binding, nullptr);
    EXPECT_NE(walk->m_binding, loadedBinding);
    // Still one binding for each clip; four would mean that the loaded ones had been left beside
    // the new.
    EXPECT_EQ(All<PAnimationClipBinding>(*m_loaded).size(), 2u);
}

TEST_P(AnimationSetCluster, BindingsThatDoNotFitTheirClipFailTheLoad) {
    // Every fault but NONE, which has to load. A new fault must be added to this list as well as
    // to write(), or it is never tried.
    for (Fault fault : {Fault::OTHER_CLIPS_BINDING, Fault::SOURCE_INDEX_OUTSIDE_CLIP, Fault::CACHE_COUNTS_MORE_KEYS,
                        Fault::SHORT_VALUE_KEYS, Fault::KEY_TYPE_INTO_CLUSTER, Fault::KEY_TYPE_OF_OTHER_TYPE,
                        Fault::KEYS_WITHOUT_TIMES, Fault::GROUP_OF_MIXED_WIDTHS}) {
        // A new file is written and loaded for each fault, and the number printed on failure is
        // its place in the enum, 1 for OTHER_CLIPS_BINDING.
        EXPECT_EQ(load(write(fault)), PE_CORRUPT) << int(fault);
    }
}

// Runs both tests with false and with true, which reach the cluster writer through GetParam.
INSTANTIATE_TEST_SUITE_P(ByteOrders, AnimationSetCluster, ::testing::Bool());

}  // namespace
