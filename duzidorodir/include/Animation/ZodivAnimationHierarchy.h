#pragma once
// The nodes of an animation network and the visitor that walks them: clocks
// (time controllers) and data sources, each walking what hangs below it.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PAnimation {

class PAnimationDataSource;
class PAnimationHierarchyVisitContext;
class PTimeController;

class alignas(16) PAnimationHierarchyNode : public PBase {
    ZODIV_CLASS(PAnimationHierarchyNode);

public:
    virtual ~PAnimationHierarchyNode() = default;
    // Data-source inputs: none here.
    virtual uint32_t getInputCount() const { return 0; }
    virtual PAnimationDataSource* getInput(uint32_t) const { return nullptr; }
    // Walks this node and what hangs below it; false when the visitor stopped the walk.
    virtual bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) = 0;
};

// A walk over a network: each visit may stop it by returning false; the
// leave calls come after what hangs below the node.
class PAnimationHierarchyVisitContext {
public:
    virtual ~PAnimationHierarchyVisitContext() = default;
    virtual bool visitDataSource(PAnimationDataSource*, PAnimationHierarchyNode*) { return true; }
    virtual bool visitTimeController(PTimeController*, PAnimationHierarchyNode*) { return true; }
    virtual void leaveDataSource(PAnimationDataSource*, PAnimationHierarchyNode*) {}
    virtual void leaveTimeController(PTimeController*, PAnimationHierarchyNode*) {}
};

}  // namespace Zodiv::PAnimation
