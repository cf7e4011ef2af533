/*
 * Manages a clip's keyed and constant channels, its time range and the compiled binding that the
 * animation kernel reads. createBinding counts the channel kinds, allocates the binding in a
 * cluster and has PAnimationClipBinding fill it. The binding mirrors the channel arrays, so
 * removing a channel drops it and it has to be created again before the clip can play. After
 * loading, AfterLoad checks the channels first and then re-points a stored binding at their key
 * data.
 */
#include "Animation/ZodivAnimationClip.h"

#include "Animation/ZodivAnimationClipBinding.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"

namespace Zodiv::PAnimation {

// Loaded clip lists re-point their bindings after the load.
ZODIV_DEFINE_CLASS(PClassDescriptorLoadHooked, PAnimationClip, "PAnimationClip", PBase) {
    ZODIV_MEMBER(m_channels, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_constantChannels, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_constantChannelStartTime, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_constantChannelEndTime, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_binding, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_name, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(setName);
    ZODIV_SCRIPT_METHOD(getName);
    ZODIV_SCRIPT_METHOD(purgeBinding);
    ZODIV_SCRIPT_METHOD(getAnimationChannelCount);
    ZODIV_SCRIPT_METHOD(getAnimationConstantChannelCount);
    ZODIV_SCRIPT_METHOD(getDuration);
    ZODIV_SCRIPT_METHOD(getAnimationChannel);
    ZODIV_SCRIPT_METHOD(getAnimationConstantChannel);
    ZODIV_SCRIPT_METHOD(removeAnimationChannel);
    ZODIV_SCRIPT_METHOD(removeAnimationConstantChannel);
}

void PAnimationClip::setName(const char* text) {
    AssignDuplicateString(m_name, text);
}

void PAnimationClip::purgeBinding(PCluster* cluster) {
    // The binding was allocated from a cluster by createBinding, so that same cluster belongs
    // here. With a null cluster the clip only forgets the binding.
    if (m_binding && cluster) cluster->deleteObject(m_binding);
    m_binding = nullptr;
}

float PAnimationClip::getDuration() const {
    float start, end;
    // A clip without a usable time range lasts 0, the same as a clip with a single key time.
    return getTimeRange(&start, &end) == PE_NOERR ? end - start : 0.0f;
}

PAnimationChannel* PAnimationClip::getAnimationChannel(uint32_t index) const {
    return index < m_channels.getCount() ? m_channels[index] : nullptr;
}

PAnimationConstantChannel* PAnimationClip::getAnimationConstantChannel(uint32_t index) const {
    // Constant channels are stored by value, so this points into the array and must not be kept
    // across a removal.
    return index < m_constantChannels.getCount() ? const_cast<PAnimationConstantChannel*>(&m_constantChannels[index])
                                                 : nullptr;
}

PResult PAnimationClip::removeAnimationChannel(uint32_t index) {
    const uint32_t count = m_channels.getCount();
    if (index >= count) return PE_OUT_OF_RANGE;
    if (index != count - 1) {
        // The last channel fills the gap, so the order changes: removing index 1 of 4 moves
        // channel 3 to index 1.
        m_channels[index] = m_channels[count - 1];
        m_channels[count - 1] = nullptr;
    }
    if (PResult result = m_channels.resizeWithPreserve(count - 1); result != PE_NOERR) return result;
    // The binding's maps and source indices describe the old channel order and count.
    m_binding = nullptr;
    return PE_NOERR;
}

PResult PAnimationClip::removeAnimationConstantChannel(uint32_t index) {
    const uint32_t count = m_constantChannels.getCount();
    if (index >= count) return PE_OUT_OF_RANGE;
    // The last channel is copied into the gap, so an index held for it is stale afterwards.
    if (index != count - 1) m_constantChannels[index] = m_constantChannels[count - 1];
    if (PResult result = m_constantChannels.resizeWithPreserve(count - 1); result != PE_NOERR) return result;
    m_binding = nullptr;
    return PE_NOERR;
}

PResult PAnimationClip::getTimeRange(float* start, float* end) const {
    const uint32_t channels = m_channels.getCount();
    float first = 0.0f, last = 0.0f;
    for (uint32_t i = 0; i < channels; ++i) {
        const PAnimationChannelTimes* times = m_channels[i]->m_times;
        float a, b;
        // One channel without times or without keys makes the whole range unknown, even if other
        // channels have one.
        if (times == nullptr || times->getTimeRange(&a, &b) != PE_NOERR) return PE_INSUFFICIENT_INFO;
        // The first channel seeds the range; without that, the initial 0 would count as a key
        // time.
        first = i == 0 || a < first ? a : first;
        last = i == 0 || b > last ? b : last;
    }
    // The constant interval widens the keyed range: keys over 1 to 3 with an interval of 0 to 2
    // give 0 to 3. Without keyed channels the interval is the range.
    if (hasConstantInterval()) {
        const bool keyed = channels != 0;
        first = keyed && first < m_constantChannelStartTime ? first : m_constantChannelStartTime;
        last = keyed && last > m_constantChannelEndTime ? last : m_constantChannelEndTime;
    } else if (channels == 0) {
        return PE_INSUFFICIENT_INFO;
    }
    *start = first;
    *end = last;
    return PE_NOERR;
}

// Build stores one count per kind found here and skips the same out-of-range kinds, so both must
// keep the same limit or the storage no longer fits.
uint32_t PAnimationClip::countChannelKinds() const {
    uint32_t seen[(PANIMATION_CHANNEL_KIND_COUNT + 31) / 32] = {};
    uint32_t kinds = 0;
    for (const PAnimationChannel* channel : m_channels) {
        const uint32_t kind = channel->getKindIndex();
        if (kind >= PANIMATION_CHANNEL_KIND_COUNT) continue;  // no kind group can hold it
        // One bit per kind marks those already met: kind 33 is bit 1 of word 1.
        const uint32_t bit = 1u << (kind & 31);
        if ((seen[kind >> 5] & bit) == 0) ++kinds;
        seen[kind >> 5] |= bit;
    }
    return kinds;
}

PAnimationClipBinding* PAnimationClip::createBinding(PCluster* cluster, PAnimationSet* set) {
    // The old binding goes before the checks, so a failed call leaves the clip with none.
    purgeBinding(cluster);
    const uint32_t kinds = countChannelKinds();
    const uint32_t channels = m_channels.getCount();
    const uint32_t constants = m_constantChannels.getCount();
    // Every count and the kernel's size are 16-bit words of the binding.
    if (cluster == nullptr || PAnimationClipBinding::KernelBindingSize(channels, constants, kinds) > 0xFFFFu) {
        return nullptr;
    }
    void* storage = cluster->createInstances(1, GetTypeDescriptor<PAnimationClipBinding>(),
                                             PAnimationClipBinding::ExtraBytes(channels, constants, kinds));
    if (storage == nullptr) return nullptr;
    auto* binding = static_cast<PAnimationClipBinding*>(storage);
    PAnimationClipBinding::Build(binding, set, this);
    m_binding = binding;
    return binding;
}

// The first bad clip ends the load with an error, and clips after it are neither checked nor fixed
// up.
PResult PAnimationClip::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* clip = static_cast<PAnimationClip*>(list->objectAtIndex(i));
        if (clip == nullptr) continue;
        // The kernel reads as many time and value keys as a channel's key count says.
        for (const PAnimationChannel* channel : clip->m_channels) {
            if (channel == nullptr) return PE_CORRUPT;
            const uint64_t width = channel->m_keyType ? channel->m_keyType->m_componentCount : 0;
            // Value keys are counted in floats, so 10 Rotation keys need 40. The 64-bit width
            // keeps the product from wrapping.
            if (channel->m_valueKeys.getCount() < width * channel->m_keyCount) return PE_CORRUPT;
            const PAnimationChannelTimes* times = channel->m_times;
            // Keys without times would have the kernel search a null array.
            if (!times && channel->m_keyCount != 0) return PE_CORRUPT;
            // A times object may hold more keys than the channel uses, but not fewer.
            if (times && (times->m_timeKeys.getCount() < times->m_keyCount || times->m_keyCount < channel->m_keyCount))
                return PE_CORRUPT;
            if (channel->m_interp < 0 || channel->m_interp > PANIMATION_INTERP_NOT_SET) return PE_CORRUPT;
        }
        if (clip->m_binding == nullptr) continue;
        // FixUp copies pointers and compares key counts from these channels, so it must follow the
        // checks above.
        if (PResult result = PAnimationClipBinding::FixUp(clip->m_binding, clip); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
