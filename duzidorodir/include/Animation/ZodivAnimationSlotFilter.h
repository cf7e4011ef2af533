#pragma once
// A network node that passes its input's slots through except the blocked
// ones, which it leaves cleared (so that a blend above it takes them from
// its other sources).
#include <cstdint>

#include "Animation/ZodivAnimationDataSource.h"
#include "ZodivArray.h"
#include "ZodivString.h"

namespace Zodiv::PAnimation {

// A slot named by key type and node name. Nothing turns these into block-list
// positions; tools fill the block list.
class PAnimationSlotFilterDeferredLoad : public PBase {
    ZODIV_CLASS(PAnimationSlotFilterDeferredLoad);

public:
    PAnimationKeyDataType* m_keyType = nullptr;
    PString m_nodeName;  // copies duplicate the text
};
static_assert(sizeof(PAnimationSlotFilterDeferredLoad) == 16);

// What preprocess writes for the kernel: the offset of the count (16), a
// zero word, then the count and the blocked positions.
struct PAnimationSlotFilterRecord {
    uint64_t m_countOffset;
    uint64_t m_zero;
    uint32_t m_count;
    uint32_t m_positions[1];  // m_count of them
};
static_assert(offsetof(PAnimationSlotFilterRecord, m_count) == 16 &&
              offsetof(PAnimationSlotFilterRecord, m_positions) == 20);

class PAnimationSlotFilter : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationSlotFilter);

public:
    uint32_t getInputCount() const override { return 1; }
    PAnimationDataSource* getInput(uint32_t) const override { return m_animDataSource; }
    // Visit, then the input when there is one, then leave.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return 0; }
    // Room for a record blocking every slot of the set, or the whole block
    // list when that is longer.
    uint32_t getPreprocessBufferSize() const override;
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    // Writes the record above; its size.
    uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }
    bool preparesAnywhere() const override { return true; }

    // The record's size for count blocked positions.
    static uint32_t RecordSize(uint32_t count) { return ((count * 4 + 19) & ~15u) + 16; }
    // Copies the input's slots of the batch, leaving the blocked ones.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);

    PArray<uint32_t> m_slotBlockList;  // ascending positions in the set's slot list
    PAnimationDataSource* m_animDataSource = nullptr;
    PArray<PAnimationSlotFilterDeferredLoad> m_deferredLoad;
};

// Registers the slot filter's classes.
void RegisterSlotFilterClasses();

}  // namespace Zodiv::PAnimation
