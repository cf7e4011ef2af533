#include "Animation/ZodivAnimationController.h"

#include <algorithm>
#include <cstring>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationClipBinding.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "ZodivMatrix.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PAnimationController, PAnimationDataSource) {
    ZODIV_MEMBER(m_animationClip, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_timeController, PCLASSMEMBER_READ_ONLY);
}

void RegisterControllerClasses() {
    PClassDescriptor* descriptor = GetTypeDescriptor<PAnimationController>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// ---- Setting up ----

PResult PAnimationController::setAnimationClip(PAnimationClip* clip) {
    if (!m_animationSet) return PE_INSUFFICIENT_DATA;
    if (!m_animationSet->containsAnimationClip(clip)) return PE_NOT_FOUND;
    m_animationClip = clip;
    return PE_NOERR;
}

PResult PAnimationController::setTimeController(PTimeController* timeController) {
    m_timeController = timeController;
    return PE_NOERR;
}

bool PAnimationController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return acceptWithBelow(visitor, parent, m_timeController);
}

// ---- Sizes ----

uint32_t PAnimationController::getPersistentBufferSize() const {
    if (!m_animationSet) return 0;
    // One cached index per keyed channel of the played clip. A clip holds at
    // most one channel per slot unless two of its channels animate the same
    // target with the same key type; room for those too keeps the kernel
    // inside its area.
    uint32_t entries = m_animationSet->m_slotArrayIndices.getCount();
    for (uint32_t i = 0; i < m_animationSet->getAnimationClipCount(); ++i) {
        if (const PAnimationClip* clip = m_animationSet->getAnimationClip(i))
            entries = std::max(entries, clip->getAnimationChannelCount());
    }
    return 4 * entries;
}

uint32_t PAnimationController::getPreprocessBufferSize() const {
    // preprocess writes its record whatever the set holds: never less room.
    uint32_t largest = uint32_t(sizeof(PAnimationControllerRecord));
    if (!m_animationSet) return largest;
    for (uint32_t i = 0; i < m_animationSet->getAnimationClipCount(); ++i) {
        const PAnimationClip* clip = m_animationSet->getAnimationClip(i);
        if (!clip) continue;
        const uint32_t a = clip->getAnimationChannelCount();
        largest = std::max(largest, 32 * a + 48 + ((6 * a + 17) & ~15u));
    }
    return largest;
}

uint32_t PAnimationController::getClipDataSize() const {
    if (!m_animationClip) return 0;
    const uint32_t bindingSize = m_animationClip->m_binding ? m_animationClip->m_binding->m_kernelBindingSize : 0;
    return 88 * m_animationClip->getAnimationConstantChannelCount() +
           176 * m_animationClip->getAnimationChannelCount() + bindingSize;
}

// ---- Preprocess (main thread) ----

uint32_t PAnimationController::preprocess(PAnimationNetworkInstance*, void* preprocessArea, void*) {
    auto* record = static_cast<PAnimationControllerRecord*>(preprocessArea);
    const PAnimationClip* clip = m_animationClip;
    const PAnimationClipBinding* binding = clip ? clip->m_binding : nullptr;
    const uint32_t constants = clip ? clip->getAnimationConstantChannelCount() : 0;
    record->m_timeOffset = offsetof(PAnimationControllerRecord, m_time);
    record->m_two = 2;
    record->m_zero[0] = record->m_zero[1] = 0;
    record->m_kernelBindingSize = binding ? binding->m_kernelBindingSize : 0;
    record->m_binding = binding;
    record->m_constantDataSize = (88 * constants + 15) & ~15u;
    record->m_constantChannels = clip ? clip->m_constantChannels.getData() : nullptr;
    record->m_time = m_timeController ? m_timeController->getTime() : 0.0f;
    record->m_channelCount = uint16_t(clip ? clip->getAnimationChannelCount() : 0);
    record->m_constantChannelCount = uint16_t(constants);
    return sizeof(PAnimationControllerRecord);
}

// ---- The kernel (job worker) ----

namespace {

using Cache = PAnimationClipBinding::PAnimationClipBindingDataBlockCache;
using ChannelMap = PAnimationClipBinding::PAnimationClipBindingChannelMap;

// The last key in [lo, hi] whose time is not above t; lo when t is below them all.
int32_t SearchKeys(const float* times, int32_t lo, int32_t hi, float t) {
    int32_t mid = (lo + hi) / 2;
    while (lo != hi) {
        if (times[mid] > t)
            hi = std::max(lo, mid - 1);
        else
            lo = std::min(mid + 1, hi);
        mid = (lo + hi) / 2;
    }
    if (mid > 0 && times[mid] > t) --mid;
    return mid;
}

// Keys scanned linearly before a binary search: about 128 bytes of key times.
uint32_t WindowKeys(uint32_t components) {
    switch (components) {
        case 1: return 31;
        case 2: return 15;
        case 3: return 9;
        default: return 7;
    }
}

// The key of t: the last key not above t (the first key when t is below it),
// starting from the cached key.
uint32_t FindKey(const float* times, uint32_t n, uint32_t cached, uint32_t components, float t) {
    const uint32_t d = std::min(cached, n - 1);
    const uint32_t f = d >= 2 ? d - 1 : 0;
    if (t < times[f]) return f == 0 ? 0 : uint32_t(SearchKeys(times, 0, int32_t(f) - 1, t));
    const uint32_t w = std::min(WindowKeys(components), n - f);
    const uint32_t last = f + w - 1;
    if (t > times[last]) return uint32_t(SearchKeys(times, int32_t(f), int32_t(n) - 1, t));
    // times[f] <= t <= times[last]: back from the cached key, then forward
    // within the window. A key exactly at t is the one found, as by the search.
    uint32_t c = d;
    while (c > f && times[c] > t) --c;
    while (c < last && times[c + 1] <= t) ++c;
    return c;
}

void ReadKey(const float* values, uint32_t key, uint32_t components, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    std::memcpy(out, values + size_t(key) * components, sizeof(float) * components);
}

void Interpolate(uint32_t interp, float a[4], const float b[4], float u, float out[4]) {
    if (interp == PANIMATION_INTERP_STEP) {
        std::memcpy(out, a, sizeof(float) * 4);
        return;
    }
    if (interp == PANIMATION_INTERP_QUATERNION) {
        float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        if (dot < 0.0f) {
            for (int i = 0; i < 4; ++i) a[i] = -a[i];
            dot = -dot;
        }
        if (dot <= 0.7f) {
            const Vectormath::Aos::Quat qa(a[0], a[1], a[2], a[3]), qb(b[0], b[1], b[2], b[3]);
            Vectormath::Aos::Quat q;
            Slerp(&q, u, &qa, &qb, 0.999f);
            std::memcpy(out, q.m_elements, sizeof(float) * 4);
            return;
        }
    }
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
}

}  // namespace

int32_t PAnimationController::evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const*,
                                       uint32_t, const void* preprocess, void* persistent, PAnimationSlotBatch batch) {
    const auto* record = static_cast<const PAnimationControllerRecord*>(preprocess);
    const float t = *reinterpret_cast<const float*>(static_cast<const uint8_t*>(preprocess) + record->m_timeOffset);
    const PAnimationClipBinding* binding = record->m_binding;
    if (!binding) return 0;  // no clip, or a clip its set has not compiled
    PAnimationSlotValue* const values = *output;

    // The record of slot s when s lies in the batch.
    auto slotRecord = [&](int16_t slot, uint16_t interp) -> PAnimationSlotValue* {
        const uint32_t i = uint32_t(int32_t(slot) - int32_t(batch.m_first));
        if (slot < 0 || i >= batch.m_count) return nullptr;
        PAnimationSlotValue* value = values + i;
        value->m_keyType = batch.m_slotListIndices[i].m_animKeyType;
        value->m_interp = interp;
        value->m_targetIndex = batch.m_slotListIndices[i].m_targetIndex;
        return value;
    };

    const ChannelMap* constantMaps = binding->constantChannelMaps();
    const uint32_t constants = std::min<uint32_t>(binding->m_constantChannelCount, record->m_constantChannelCount);
    for (uint32_t j = 0; j < constants; ++j) {
        if (PAnimationSlotValue* value = slotRecord(constantMaps[j].m_destSlotArrayIndex, constantMaps[j].m_interp))
            std::memcpy(value->m_value, record->m_constantChannels[j].m_value, sizeof(value->m_value));
    }

    const uint16_t* kindCounts = binding->kindCounts();
    const ChannelMap* maps = binding->channelMaps();
    const Cache* caches = binding->dataBlockCaches();
    auto* cachedKeys = static_cast<uint32_t*>(persistent);
    const uint32_t channels = binding->m_channelCount;
    // Channels sharing one key-time array are searched once per time.
    const float* previousWindow = nullptr;
    uint32_t previousKey = 0;

    uint32_t p = 0;
    for (uint32_t kind = 0; kind < binding->m_interpCountLength && p < channels; ++kind) {
        const uint32_t groupEnd = std::min(channels, p + kindCounts[kind]);
        const uint32_t components = std::min(caches[p].getValueWidth(), 4u);
        for (; p < groupEnd; ++p) {
            const Cache& cache = caches[p];
            const uint32_t n = cache.getKeyCount();
            if (n == 0) continue;  // nothing to sample: the slot stays empty
            PAnimationSlotValue* value = slotRecord(maps[p].m_destSlotArrayIndex, maps[p].m_interp);
            if (!value) continue;
            const float* times = cache.m_timeKeys;
            const uint32_t d = std::min(cachedKeys[p], n - 1);
            const float* window = times + (d >= 2 ? d - 1 : 0);
            uint32_t key;
            if (window == previousWindow && previousKey < n) {
                key = previousKey;
            } else {
                key = FindKey(times, n, d, components, t);
                previousWindow = window;
                previousKey = key;
            }
            cachedKeys[p] = key;

            float a[4];
            ReadKey(cache.m_valueKeys, key, components, a);
            if (t > times[key] && key + 1 < n) {
                float b[4];
                ReadKey(cache.m_valueKeys, key + 1, components, b);
                Interpolate(maps[p].m_interp, a, b, (t - times[key]) / (times[key + 1] - times[key]),
                            value->m_value);
            } else {
                std::memcpy(value->m_value, a, sizeof(a));
            }
        }
    }
    return 0;
}

}  // namespace Zodiv::PAnimation
