#pragma once
// A clip's packed binding: what the network kernel walks to sample a clip
// without any lookup. One block, laid out from its start:
//
//   0                    m_kernelBindingSize, m_channelCount (C), m_constantChannelCount (N),
//                        m_interpCountLength (K): four 16-bit words
//   8                    K4 = K rounded up to 4 per-kind channel counts (16-bit), ascending kind
//   8 + 2 K4             C channel maps of the keyed channels, grouped by ascending kind
//   8 + 2 K4 + 4 C       N channel maps of the constant channels, in clip order
//   next multiple of 8   C data-block caches of the keyed channels, in map order
//
// m_kernelBindingSize covers the header, counts and maps, rounded up to 16.
// The caches' key pointers mean nothing in a file; loading fixes them up.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

class PAnimationClip;
class PAnimationSet;

class alignas(8) PAnimationClipBinding : public PBase {
    ZODIV_CLASS(PAnimationClipBinding);

public:
    // Where a channel's value goes: its slot in the set's slot list (-1: none) and its interpolation.
    class PAnimationClipBindingChannelMap : public PBase {
        ZODIV_CLASS(PAnimationClipBindingChannelMap);

    public:
        int16_t m_destSlotArrayIndex = -1;
        uint16_t m_interp = 0;
    };

    // A keyed channel's key arrays and their shape.
    class PAnimationClipBindingDataBlockCache : public PBase {
        ZODIV_CLASS(PAnimationClipBindingDataBlockCache);

    public:
        const float* m_timeKeys = nullptr;   // not reflected
        const float* m_valueKeys = nullptr;  // not reflected
        uint32_t m_valueWidthAndKeyCount = 0;  // components per key << 24 | key count
        uint16_t m_sourceChannelIndex = 0;     // in the clip's m_channels
        uint16_t m_reserved = 0;

        uint32_t getKeyCount() const { return m_valueWidthAndKeyCount & 0xFFFFFFu; }
        uint32_t getValueWidth() const { return m_valueWidthAndKeyCount >> 24; }
    };

    // ---- The layout ----
    static uint32_t PaddedKindCount(uint32_t kinds) { return (kinds + 3u) & ~3u; }
    // Header, counts and maps, rounded up to 16.
    static uint32_t KernelBindingSize(uint32_t channels, uint32_t constantChannels, uint32_t kinds);
    // Offset of the first data-block cache.
    static uint32_t CacheOffset(uint32_t channels, uint32_t constantChannels, uint32_t kinds);
    // Bytes after the 8-byte fixed part, rounded up to 16.
    static uint32_t ExtraBytes(uint32_t channels, uint32_t constantChannels, uint32_t kinds);

    uint16_t* kindCounts() { return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(this) + 8); }
    const uint16_t* kindCounts() const { return const_cast<PAnimationClipBinding*>(this)->kindCounts(); }
    PAnimationClipBindingChannelMap* channelMaps() {
        return reinterpret_cast<PAnimationClipBindingChannelMap*>(reinterpret_cast<uint8_t*>(this) + 8 +
                                                                   2 * PaddedKindCount(m_interpCountLength));
    }
    const PAnimationClipBindingChannelMap* channelMaps() const {
        return const_cast<PAnimationClipBinding*>(this)->channelMaps();
    }
    // The constant channels' maps follow the keyed ones.
    PAnimationClipBindingChannelMap* constantChannelMaps() { return channelMaps() + m_channelCount; }
    const PAnimationClipBindingChannelMap* constantChannelMaps() const { return channelMaps() + m_channelCount; }
    PAnimationClipBindingDataBlockCache* dataBlockCaches() {
        return reinterpret_cast<PAnimationClipBindingDataBlockCache*>(
            reinterpret_cast<uint8_t*>(this) + CacheOffset(m_channelCount, m_constantChannelCount, m_interpCountLength));
    }
    const PAnimationClipBindingDataBlockCache* dataBlockCaches() const {
        return const_cast<PAnimationClipBinding*>(this)->dataBlockCaches();
    }

    // Fills a binding made with ExtraBytes for the clip's counts: header,
    // per-kind counts, maps (slots through the set's lookups) and caches. 0.
    static PResult Build(PAnimationClipBinding* binding, PAnimationSet* set, PAnimationClip* clip);
    // After loading: the kernel size from the clip's counts, each cache's key
    // pointers from its source channel. 6 when the binding does not fit the
    // clip (other counts, a source index outside the clip).
    static PResult FixUp(PAnimationClipBinding* binding, PAnimationClip* clip);

    uint16_t m_kernelBindingSize = 0;
    uint16_t m_channelCount = 0;
    uint16_t m_constantChannelCount = 0;
    uint16_t m_interpCountLength = 0;
};

static_assert(sizeof(PAnimationClipBinding) == 8, "the fixed part of a binding is four 16-bit words");
static_assert(sizeof(PAnimationClipBinding::PAnimationClipBindingChannelMap) == 4 &&
              alignof(PAnimationClipBinding::PAnimationClipBindingChannelMap) == 2);
static_assert(sizeof(PAnimationClipBinding::PAnimationClipBindingDataBlockCache) == 24 &&
              alignof(PAnimationClipBinding::PAnimationClipBindingDataBlockCache) == 8);

}  // namespace Zodiv::PAnimation
