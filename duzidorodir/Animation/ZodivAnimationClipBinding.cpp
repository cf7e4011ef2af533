/*
 * Compiles a clip into one block that the kernel can walk without touching the channel objects.
 * After the header come the kind counts, the keyed maps, the constant maps and, at a multiple of
 * 8, one cache per keyed channel with its key pointers. Build sorts the keyed channels by kind, so
 * a group needs just a count, and resolves each channel to a slot of the animation set. Key
 * pointers are not serialized; FixUp restores them after loading, once the stored layout has been
 * checked against the clip.
 */
#include "Animation/ZodivAnimationClipBinding.h"

#include <algorithm>
#include <cstring>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationSetSlotLookup.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivMemory.h"

namespace Zodiv::PAnimation {

using ChannelMap = PAnimationClipBinding::PAnimationClipBindingChannelMap;
using DataBlockCache = PAnimationClipBinding::PAnimationClipBindingDataBlockCache;

namespace {

uint32_t RoundUp(uint32_t value, uint32_t multiple) {
    // Works only for a power of two: 20 rounded to 8 is 27 with the low three bits cleared, which
    // is 24.
    return (value + multiple - 1) & ~(multiple - 1);
}

// The variable part as the serializer sees it: counts, maps, then the caches
// at the next multiple of 8.
void VisitBindingData(void* base, PIChildClassVisitor* visitor) {
    auto* binding = static_cast<PAnimationClipBinding*>(base);
    // The padded count is used because the maps start after the padding.
    const uint32_t kinds = PAnimationClipBinding::PaddedKindCount(binding->m_interpCountLength);
    // Keyed and constant maps are adjacent, so one visit from the first keyed map covers both.
    const uint32_t maps = uint32_t(binding->m_channelCount) + binding->m_constantChannelCount;
    visitor->visit(binding->kindCounts(), kinds, GetTypeDescriptor<uint16_t>(), 0);
    visitor->visit(binding->channelMaps(), maps, GetTypeDescriptor<ChannelMap>(), 0);
    visitor->visit(binding->dataBlockCaches(), binding->m_channelCount, GetTypeDescriptor<DataBlockCache>(), 0);
}

// A keyed channel on its way into the binding.
struct Record {
    int16_t m_slot;
    uint16_t m_interp;
    uint32_t m_kind;
    DataBlockCache m_cache;
};

// Finds the channel's target in the set first, then the slot for that target and key type. A miss
// in either gives -1, and the kernel writes nothing for a negative slot.
int16_t SlotOf(const PAnimationChannelBase& channel, const PAnimationSetTargetLookup& targets,
               const PAnimationSetSlotLookup& slots) {
    const int32_t target = targets.indexOf(channel);
    if (target < 0) return -1;
    PAnimationSlotListIndex probe;
    probe.m_animKeyType = channel.m_keyType;
    probe.m_targetIndex = uint32_t(target);
    const int32_t slot = slots.findSlot(probe);
    // A map holds 16 bits; a slot beyond them cannot be named.
    return slot >= 0 && slot <= 0x7FFF ? int16_t(slot) : int16_t(-1);
}

}  // namespace

ZODIV_HEADER_CLASS(PAnimationClipBinding, PBase, VisitBindingData) {
    ZODIV_MEMBER(m_kernelBindingSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_channelCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_constantChannelCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_interpCountLength, PCLASSMEMBER_READ_ONLY);
}

ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, ChannelMap, "PAnimationClipBindingChannelMap", PBase) {
    ZODIV_MEMBER(m_destSlotArrayIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_interp, PCLASSMEMBER_READ_ONLY);
}

// The key pointers are not members: they are restored after loading.
ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, DataBlockCache, "PAnimationClipBindingDataBlockCache", PBase) {
    ZODIV_MEMBER(m_sourceChannelIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_valueWidthAndKeyCount, PCLASSMEMBER_READ_ONLY);
}

// ---- The layout ----

uint32_t PAnimationClipBinding::KernelBindingSize(uint32_t channels, uint32_t constantChannels, uint32_t kinds) {
    // Header, kind counts and maps, rounded to 16. With 2 keyed channels, 1 constant channel and a
    // padded kind count of 2 this is 8 + 4 + 12 = 24, rounded to 32.
    return RoundUp(8 + 2 * PaddedKindCount(kinds) + 4 * (channels + constantChannels), 16);
}

uint32_t PAnimationClipBinding::CacheOffset(uint32_t channels, uint32_t constantChannels, uint32_t kinds) {
    // The same sum rounded to 8 only, since the caches hold pointers; the example above puts them
    // at offset 24.
    return RoundUp(8 + 2 * PaddedKindCount(kinds) + 4 * (channels + constantChannels), 8);
}

uint32_t PAnimationClipBinding::ExtraBytes(uint32_t channels, uint32_t constantChannels, uint32_t kinds) {
    // Bytes to allocate beyond the 8-byte header, at 24 per cache. The example gives 16 for maps
    // and counts plus 48 for caches, 64 in all. Any change to the layout has to be made in all
    // three size functions.
    return RoundUp(RoundUp(4 * (channels + constantChannels) + 2 * PaddedKindCount(kinds), 8) + 24 * channels, 16);
}

// ---- Building ----

PResult PAnimationClipBinding::Build(PAnimationClipBinding* binding, PAnimationSet* set, PAnimationClip* clip) {
    const uint32_t channels = clip->m_channels.getCount();
    const uint32_t constants = clip->m_constantChannels.getCount();
    const uint32_t kinds = clip->countChannelKinds();
    // createBinding refuses a kernel size above 0xFFFF, and at 4 bytes per map that also keeps the
    // counts within 16 bits.
    binding->m_channelCount = uint16_t(channels);
    binding->m_constantChannelCount = uint16_t(constants);
    binding->m_interpCountLength = uint16_t(kinds);
    binding->m_kernelBindingSize = uint16_t(KernelBindingSize(channels, constants, kinds));
    // Padding and the counts past K stay zero, so written files do not vary.
    std::memset(binding->kindCounts(), 0, ExtraBytes(channels, constants, kinds));

    PAnimationSetTargetLookup targets;
    PAnimationSetSlotLookup slots;
    targets.build(set);
    slots.build(set);

    // Asks for at least one record, so a clip without keyed channels does not request zero bytes.
    auto* records = static_cast<Record*>(AllocateAlignedMemory(sizeof(Record) * (channels ? channels : 1), 8));
    if (records != nullptr) {
        uint32_t perKind[PANIMATION_CHANNEL_KIND_COUNT] = {};
        for (uint32_t i = 0; i < channels; ++i) {
            const PAnimationChannel* channel = clip->m_channels[i];
            const uint32_t width = channel->m_keyType ? channel->m_keyType->m_componentCount : 0;
            Record& record = records[i];
            record.m_slot = SlotOf(*channel, targets, slots);
            record.m_interp = uint16_t(channel->m_interp);
            record.m_kind = channel->getKindIndex();
            record.m_cache = DataBlockCache();
            record.m_cache.m_timeKeys = channel->m_times ? channel->m_times->m_timeKeys.getData() : nullptr;
            record.m_cache.m_valueKeys = channel->m_valueKeys.getData();
            // The width takes the top 8 bits and the key count the low 24: 100 Rotation keys give
            // 0x04000064.
            record.m_cache.m_valueWidthAndKeyCount = (width << 24) | (channel->m_keyCount & 0xFFFFFFu);
            // Sorting loses the clip's order, so the cache remembers its channel; FixUp needs this
            // index to find the key data again.
            record.m_cache.m_sourceChannelIndex = uint16_t(i);
            if (record.m_kind < PANIMATION_CHANNEL_KIND_COUNT) ++perKind[record.m_kind];
        }
        // Makes each kind one contiguous run, and stability keeps the clip's order within it.
        // Kinds beyond the limit sort to the end, behind the counted groups.
        std::stable_sort(records, records + channels,
                         [](const Record& a, const Record& b) { return a.m_kind < b.m_kind; });
        uint16_t* counts = binding->kindCounts();
        for (uint32_t kind = 0, k = 0; kind < PANIMATION_CHANNEL_KIND_COUNT; ++kind) {
            // Empty kinds are left out, and the ascending order matches the sort: kinds 32, 32 and
            // 33 give the counts 2 and 1.
            if (perKind[kind] != 0) counts[k++] = uint16_t(perKind[kind]);
        }
        ChannelMap* maps = binding->channelMaps();
        DataBlockCache* caches = binding->dataBlockCaches();
        for (uint32_t i = 0; i < channels; ++i) {
            // Map i and cache i must describe the same channel, because the kernel reads both with
            // one index.
            maps[i].m_destSlotArrayIndex = records[i].m_slot;
            maps[i].m_interp = records[i].m_interp;
            caches[i] = records[i].m_cache;
        }
        FreeMemory(records);
    }
    ChannelMap* constantMaps = binding->constantChannelMaps();
    for (uint32_t i = 0; i < constants; ++i) {
        // Constant channels are not sorted; map i belongs to constant channel i of the clip.
        const PAnimationConstantChannel& channel = clip->m_constantChannels[i];
        constantMaps[i].m_destSlotArrayIndex = SlotOf(channel, targets, slots);
        constantMaps[i].m_interp = uint16_t(channel.m_interp);
    }
    return PE_NOERR;
}

PResult PAnimationClipBinding::FixUp(PAnimationClipBinding* binding, PAnimationClip* clip) {
    const uint32_t channels = clip->m_channels.getCount();
    const uint32_t constants = clip->m_constantChannels.getCount();
    // The caches and maps were laid out for the stored counts: another clip shape would overrun them.
    if (binding->m_channelCount != channels || binding->m_constantChannelCount != constants) return PE_CORRUPT;
    const uint32_t kinds = binding->m_interpCountLength;
    // The size is worked out again from the checked counts, so the stored value is not relied on.
    const uint32_t size = KernelBindingSize(channels, constants, kinds);
    // Has to come before the loop below, which reads as many kind counts as this number says.
    if (kinds > PANIMATION_CHANNEL_KIND_COUNT || size > 0xFFFFu) return PE_CORRUPT;
    // The kernel walks the kind groups through the keyed maps: they must not run past them.
    uint32_t grouped = 0;
    for (uint32_t k = 0; k < kinds; ++k) grouped += binding->kindCounts()[k];
    if (grouped > channels) return PE_CORRUPT;
    binding->m_kernelBindingSize = uint16_t(size);
    DataBlockCache* caches = binding->dataBlockCaches();
    for (uint32_t i = 0; i < channels; ++i) {
        // The index comes from the loaded data, so it is checked before it selects a channel.
        if (caches[i].m_sourceChannelIndex >= channels) return PE_CORRUPT;
        const PAnimationChannel* channel = clip->m_channels[caches[i].m_sourceChannelIndex];
        // The kernel reads as many keys of that width as the cache says.
        const uint32_t width = channel->m_keyType ? channel->m_keyType->m_componentCount : 0;
        // A cache may name fewer keys than its channel but not more; AfterLoad has already matched
        // the channel's own count to its arrays.
        if (caches[i].getValueWidth() != width || caches[i].getKeyCount() > channel->m_keyCount) return PE_CORRUPT;
        caches[i].m_timeKeys = channel->m_times ? channel->m_times->m_timeKeys.getData() : nullptr;
        caches[i].m_valueKeys = channel->m_valueKeys.getData();
    }
    // The kernel reads every channel of a kind group at the width of its first.
    for (uint32_t k = 0, first = 0; k < kinds; first += binding->kindCounts()[k++]) {
        for (uint32_t i = first + 1; i < first + binding->kindCounts()[k]; ++i)
            if (caches[i].getValueWidth() != caches[first].getValueWidth()) return PE_CORRUPT;
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
