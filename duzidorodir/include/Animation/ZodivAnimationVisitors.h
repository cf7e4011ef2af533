#pragma once
// The two walks a network instance makes over its tree: one counts the data
// sources, the other lists them so that every node stands after all of its
// consumers.
#include <cstddef>
#include <cstdint>

#include "Animation/ZodivAnimationDataSource.h"

namespace Zodiv::PAnimation {

// One node of a network instance's data-source list. A new entry is all zero.
struct PAnimationDataSourceListEntry : PBase {
    ZODIV_CLASS(PAnimationDataSourceListEntry);

public:
    static constexpr uint32_t MAX_INPUTS = 32;

    PAnimationDataSource* m_dataSource = nullptr;
    uint32_t m_inputCount = 0;                  // inputs found in the list
    uint32_t m_inputIndex[MAX_INPUTS] = {};     // slot array of each input, in input order
    uint32_t m_destSlotArray = 0;               // slot array the node writes
    uint32_t m_persistentBufferOffset = 0;      // in the instance's persistent buffer
    uint32_t m_preprocessBufferOffset = 0;      // in the preprocess block, after its header
};
static_assert(sizeof(PAnimationDataSourceListEntry) == 152);
static_assert(offsetof(PAnimationDataSourceListEntry, m_inputIndex) == 12 &&
              offsetof(PAnimationDataSourceListEntry, m_destSlotArray) == 140);

class PAnimationHierarchyCountNodes : public PAnimationHierarchyVisitContext {
public:
    bool visitDataSource(PAnimationDataSource*, PAnimationHierarchyNode*) override {
        ++m_dataSourceCount;
        return true;
    }
    bool visitTimeController(PTimeController*, PAnimationHierarchyNode*) override {
        ++m_timeControllerCount;
        return true;
    }
    // Every visit counts: a node reached twice is counted twice.
    virtual uint32_t getDataSourceCount() const { return m_dataSourceCount; }

    uint32_t m_timeControllerCount = 0;
    uint32_t m_dataSourceCount = 0;
};

// Fills a list with the distinct data sources in walk order; a node met again
// moves to the end, behind the consumer through which it was reached last.
// The storage must hold as many entries as the counting walk counted visits.
class PAnimationHierarchyPopulateArrays : public PAnimationHierarchyVisitContext {
public:
    explicit PAnimationHierarchyPopulateArrays(PAnimationDataSourceListEntry* entries) : m_entries(entries) {}

    bool visitDataSource(PAnimationDataSource* node, PAnimationHierarchyNode* parent) override;

    PAnimationDataSourceListEntry* m_entries;
    uint32_t m_fillCount = 0;
};

}  // namespace Zodiv::PAnimation
