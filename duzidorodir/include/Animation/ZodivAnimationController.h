#pragma once
// The clip player: a leaf of an animation network that samples one clip of
// its set at the time of its clock. Its kernel walks the clip's packed
// binding kind by kind; a cached key index per keyed channel, kept in the
// network instance, makes a frame find its keys within a few steps of the
// last frame's.
#include <cstddef>
#include <cstdint>

#include "Animation/ZodivAnimationDataSource.h"
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

class PAnimationClip;
class PAnimationClipBinding;
class PAnimationConstantChannel;

// What preprocess writes for the kernel: 64 bytes; the first word is the
// offset of the time.
struct PAnimationControllerRecord {
    uint32_t m_timeOffset;  // 48
    uint32_t m_two;         // 2
    uint32_t m_zero[2];
    uint32_t m_kernelBindingSize;
    uint32_t m_unwritten0;
    const PAnimationClipBinding* m_binding;
    uint32_t m_constantDataSize;  // 88 x constant channels, rounded up to 16
    uint32_t m_unwritten1;
    const PAnimationConstantChannel* m_constantChannels;
    float m_time;
    uint16_t m_channelCount;
    uint16_t m_constantChannelCount;
    uint64_t m_unwritten2;
};
static_assert(sizeof(PAnimationControllerRecord) == 64 && offsetof(PAnimationControllerRecord, m_time) == 48 &&
              offsetof(PAnimationControllerRecord, m_binding) == 24 &&
              offsetof(PAnimationControllerRecord, m_constantChannels) == 40);

class PAnimationController : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationController);

public:
    // 17 without a set, 19 when the set does not hold the clip; else 0.
    PResult setAnimationClip(PAnimationClip* clip);
    // Null samples the clip at time 0.
    PResult setTimeController(PTimeController* timeController);

    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getReservedQuery() const override { return 0; }
    // A cached key index per slot of the set.
    uint32_t getPersistentBufferSize() const override;
    // The largest over the set's clips of the size their channel count asks.
    uint32_t getPreprocessBufferSize() const override;
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    uint32_t getClipDataSize() const override;
    // Writes the record above with the clock's time; 64.
    uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }
    bool preparesAnywhere() const override { return true; }

    // The kernel: the clip's values at the record's time into the batch's slots.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);

    PAnimationClip* m_animationClip = nullptr;  // one of the set's clips
    PTimeController* m_timeController = nullptr;
};

// Registers the clip player's reflection.
void RegisterControllerClasses();

}  // namespace Zodiv::PAnimation
