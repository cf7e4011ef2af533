#pragma once
// Channels, key times and clips built in memory for the animation suites.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Engine/ZodivEngine.h"
#include "ZodivPreprocessRingBuffer.h"

namespace animtest {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

// Once a process: the reflected classes laid out, the job pool, the
// animation module's job records and a preprocess ring with memory.
inline void StartEvaluation() {
    static const bool s_started = [] {
        EXPECT_EQ(InitializeEngine(), PE_NOERR);
        PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
        if (!ring->hasMemory()) {
            alignas(16) static uint8_t s_ring[1 << 16];
            EXPECT_EQ(ring->setMemory(s_ring, sizeof(s_ring)), PE_NOERR);
        }
        return true;
    }();
    (void)s_started;
}

inline void Fill(PArray<float>& array, const std::vector<float>& values) {
    array.resize(uint32_t(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) array[i] = values[i];
}

inline PAnimationKeyDataType* Key(uint32_t typeIndex) {
    return PAnimationKeyDataType::GetByIndex(typeIndex);
}

// A scene-node target of that name.
inline void Aim(PAnimationChannelTarget& target, const char* node) {
    target.m_type = PANIMATION_TARGET_SCENE_NODE;
    target.m_name.assign(node);
}

// Owns the channels and key times of a test; addresses stay put.
class Channels {
public:
    PAnimationChannel* add(uint32_t keyType, const char* node, const std::vector<float>& times,
                           const std::vector<float>& values, int32_t interp = PANIMATION_INTERP_LINEAR) {
        PAnimationChannelTimes& t = m_times.emplace_back();
        Fill(t.m_timeKeys, times);
        t.m_keyCount = uint32_t(times.size());
        PAnimationChannel& channel = m_channels.emplace_back();
        Aim(channel, node);
        channel.m_keyType = Key(keyType);
        channel.m_interp = interp;
        channel.m_times = &t;
        Fill(channel.m_valueKeys, values);
        const uint32_t width = Key(keyType)->m_componentCount;
        channel.m_keyCount = uint32_t(values.size()) / width;
        return &channel;
    }
    // A two-key channel over [start, end].
    PAnimationChannel* span(uint32_t keyType, const char* node, float start, float end,
                            int32_t interp = PANIMATION_INTERP_LINEAR) {
        const std::vector<float> values(2 * Key(keyType)->m_componentCount, 0.0f);
        return add(keyType, node, {start, end}, values, interp);
    }

    std::deque<PAnimationChannelTimes> m_times;
    std::deque<PAnimationChannel> m_channels;
};

inline PAnimationConstantChannel Constant(uint32_t keyType, const char* node,
                                          int32_t interp = PANIMATION_INTERP_LINEAR) {
    PAnimationConstantChannel channel;
    Aim(channel, node);
    channel.m_keyType = Key(keyType);
    channel.m_interp = interp;
    return channel;
}

inline void AddChannels(PAnimationClip& clip, const std::vector<PAnimationChannel*>& channels) {
    for (PAnimationChannel* channel : channels) clip.m_channels.append(channel);
}

}  // namespace animtest
