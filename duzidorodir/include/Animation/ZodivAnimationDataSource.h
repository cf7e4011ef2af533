#pragma once
// Data sources: the nodes of an animation network that produce or combine
// slot values, and the protocol through which a network instance drives them.
// Per evaluation the instance asks each node for its buffer sizes, lets it
// mark the inputs it needs, runs its preprocess (the node's parameters for
// this frame, copied into the preprocess ring; on the main thread unless every
// node of the network prepares anywhere) and then its kernel on a job worker,
// batch by batch.
#include <cstddef>
#include <cstdint>

#include "Animation/ZodivAnimationHierarchy.h"

namespace Zodiv::PAnimation {

class PAnimationKeyDataType;
class PAnimationNetworkInstance;
class PAnimationSet;
class PAnimationSlotListIndex;

// The value of one slot. A null key type means no value was produced: a
// node's output is cleared before its kernel runs. Components the key type
// does not use are 0.
struct PAnimationSlotValue {
    float m_value[4];
    const PAnimationKeyDataType* m_keyType;
    uint32_t m_interp;       // 0 linear, 1 quaternion, 2 step
    uint32_t m_targetIndex;  // the slot list index's m_targetIndex
    uint64_t m_reserved;
};
static_assert(sizeof(PAnimationSlotValue) == 40, "a slot value is 40 bytes");
static_assert(offsetof(PAnimationSlotValue, m_keyType) == 16 && offsetof(PAnimationSlotValue, m_interp) == 24 &&
              offsetof(PAnimationSlotValue, m_targetIndex) == 28 && offsetof(PAnimationSlotValue, m_reserved) == 32);

// A run of consecutive slots evaluated together: slot f + i of the set's slot
// list is record i of every slot array during the batch.
struct PAnimationSlotBatch {
    const PAnimationSlotListIndex* m_slotListIndices;  // the set's list advanced by m_first
    uint32_t m_count;
    uint32_t m_first;
};
static_assert(sizeof(PAnimationSlotBatch) == 16);

// A node's kernel. A slot array is reached through its word, which holds the
// address of the batch's first record: output is the word of the array the
// node writes, inputs the words of its inputs in input order. Preprocess is
// the area the node's preprocess wrote this frame, persistent the node's
// state kept in the network instance. The result is not read.
using PAnimationEvaluateFunction = int32_t (*)(PAnimationSlotValue* const* output,
                                               PAnimationSlotValue* const* const* inputs, uint32_t inputCount,
                                               const void* preprocess, void* persistent, PAnimationSlotBatch batch);

class alignas(16) PAnimationDataSource : public PAnimationHierarchyNode {
    ZODIV_CLASS(PAnimationDataSource);

public:
    // Answered with 0 by every data source; nothing asks it.
    virtual uint32_t getReservedQuery() const = 0;
    // Bytes kept per network instance from frame to frame.
    virtual uint32_t getPersistentBufferSize() const = 0;
    // Bytes needed in the network's per-frame preprocess block.
    virtual uint32_t getPreprocessBufferSize() const { return 0; }
    // Whether the node must run although no consumer needs its output.
    virtual bool isEvaluationRequired(const uint8_t* slotArrayFlags) const = 0;
    virtual uint32_t getClipDataSize() const { return 0; }
    // Sets the flag of every input slot array this node needs; all of them here.
    virtual void markRequiredInputs(uint8_t* slotArrayFlags, const uint32_t* inputSlotArrays,
                                    uint32_t inputCount) const;
    // Writes this frame's parameters; the number of bytes written.
    virtual uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) = 0;
    virtual PAnimationEvaluateFunction getEvaluateFunction() const = 0;
    // Whether preprocess and markRequiredInputs only read the node, its clock
    // and its set and write nothing but the areas they are given. The network
    // then prepares in its evaluation job instead of on the main thread: the
    // main thread changes nothing a node reads between the queueing and the
    // drain, so the result is the same. No by default.
    virtual bool preparesAnywhere() const { return false; }

    // The set whose slot layout the node produces; one set per network.
    PAnimationSet* m_animationSet = nullptr;

protected:
    // The walk of a node with at most one thing below it: visit, then the
    // node below when there is one, then leave.
    bool acceptWithBelow(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent,
                         PAnimationHierarchyNode* below);
};

// Registers the hierarchy-node and data-source classes and the visitors' list entry.
void RegisterDataSourceClasses();

}  // namespace Zodiv::PAnimation
