#pragma once
// The inner nodes and the root of an animation network. A weighted blender
// mixes its sources by weight; an additive blender layers weighted sources
// onto a base (its first source); a target blender is the root and writes the
// final slot values into the bound targets; the kernel target blender copies
// its input through.
#include <cstdint>

#include "Animation/ZodivAnimationDataSource.h"
#include "ZodivArray.h"
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

class alignas(16) PAnimationBlenderController : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationBlenderController);

public:
    uint32_t getInputCount() const override { return m_sources.getCount(); }
    PAnimationDataSource* getInput(uint32_t index) const override {
        return index < m_sources.getCount() ? m_sources[index] : nullptr;
    }
    // Visit, then every source that is set, in order, then leave.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getPersistentBufferSize() const override { return 0; }
    uint32_t getPreprocessBufferSize() const override = 0;
    bool isEvaluationRequired(const uint8_t*) const override { return false; }

    // Count sources, the first ones kept and the new ones null; 13 when out of memory.
    virtual PResult setSourceCount(uint32_t count);
    // 17 without a set, 19 for a source of another set, 3 past the source count.
    PResult setSource(uint32_t index, PAnimationDataSource* source);

    PArray<PAnimationDataSource*> m_sources;  // an entry may be null
};

// What the weighted and additive blenders share: per-source weights, copied
// into the preprocess block each frame as a record of a 16-byte header (the
// offset of the weights first) and the weights padded to 16 bytes. It adds no
// reflected class: each of the two reflects its weights as its own member.
class alignas(16) PAnimationSourceWeightsBlender : public PAnimationBlenderController {
public:
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPreprocessBufferSize() const override;
    uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) override;
    bool preparesAnywhere() const override { return true; }
    // Also resizes the weights; new weights are 0.0.
    PResult setSourceCount(uint32_t count) override;

    PArray<float> m_sourceWeights;  // one per source
};

class PAnimationWeightedBlenderController : public PAnimationSourceWeightsBlender {
    ZODIV_CLASS(PAnimationWeightedBlenderController);

public:
    // An input whose weight is not 0.0 is needed.
    void markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                            uint32_t inputCount) const override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }
    // 3 past the weight count; no clamping, no normalising.
    PResult setSourceWeight(uint32_t index, float weight);

    // Per slot, the weighted mean of the inputs that have a value.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);
};

// Its first source is the base; the base's weight counts for step values only.
class PAnimationAdditiveBlenderController : public PAnimationSourceWeightsBlender {
    ZODIV_CLASS(PAnimationAdditiveBlenderController);

public:
    // The base always; a layer whose weight is not 0.0.
    void markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                            uint32_t inputCount) const override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }

    // Per slot, the base with every weighted layer added.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);
};

// The root of a network. The network instance does not evaluate it as a
// node: it calls applyToTargets at the end of every evaluation.
class alignas(16) PAnimationTargetBlenderController : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationTargetBlenderController);

public:
    uint32_t getInputCount() const override { return 1; }
    PAnimationDataSource* getInput(uint32_t index) const override { return index == 0 ? m_animDataSource : nullptr; }
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return 0; }
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    uint32_t preprocess(PAnimationNetworkInstance*, void*, void*) override { return 0; }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return nullptr; }
    bool preparesAnywhere() const override { return true; }

    // Writes the final values into the instance's bound targets, target by
    // target: rotation, translation and scale compose into a matrix, other
    // values are copied or handed to the bound method or function. 1 for a
    // null instance, else 0.
    virtual PResult applyToTargets(PAnimationNetworkInstance* instance, const PAnimationSlotValue* values);
    // 17 without a set, 19 for a source of another set.
    PResult setAnimDataSource(PAnimationDataSource* source);

    PAnimationDataSource* m_animDataSource = nullptr;
};

// A root that copies its input through as a node of its own.
class alignas(16) PAnimationKernelTargetBlenderController : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationKernelTargetBlenderController);

public:
    uint32_t getInputCount() const override { return 1; }
    PAnimationDataSource* getInput(uint32_t index) const override { return index == 0 ? m_animDataSource : nullptr; }
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return 0; }
    // A header, the "Rotation", "Scale" and "Translation" key types and a null
    // pointer per slot and one more.
    uint32_t getPreprocessBufferSize() const override;
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }
    bool preparesAnywhere() const override { return true; }

    // Input 0's values of the batch, unchanged.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);

    PAnimationDataSource* m_animDataSource = nullptr;
};

// Registers the blenders' reflection.
void RegisterBlenderClasses();

}  // namespace Zodiv::PAnimation
