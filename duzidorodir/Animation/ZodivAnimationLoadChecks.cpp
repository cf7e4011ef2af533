// Checks of a loaded cluster's animation networks: the clocks' parent chains
// and the data sources below each node. Time look-ups and the network walks
// recurse down these links, so a loop would never end and a deep network
// would run past the stack.
#include "Animation/ZodivAnimationLoadChecks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationEvent.h"
#include "Animation/ZodivAnimationSlotFilter.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"

namespace Zodiv::PAnimation {

namespace {

using PSerialization::PBinary::ClassOfLinkedObject;
using PSerialization::PBinary::LoadedObject;
using PSerialization::PBinary::PLinkedChains;

PResult Refuse(const PInstanceList* list, uint32_t index, const char* what) {
    return PSerialization::PBinary::RefuseLinkedObject("Animation", list, index, what);
}

// The slot of a clock's parent; null for a clock without one.
PTimeController* const* ParentSlot(const PTimeController* clock, PClassDescriptor* c) {
    if (c->isTypeOf(GetTypeDescriptor<PTimeScaleOffsetController>()))
        return &static_cast<const PTimeScaleOffsetController*>(clock)->m_parent;
    if (c->isTypeOf(GetTypeDescriptor<PTimeIntervalController>()))
        return &static_cast<const PTimeIntervalController*>(clock)->m_parent;
    return nullptr;
}

// The slots of a data source's inputs, read by class: nothing of a loaded
// object is called before the load is accepted.
uint32_t InputCount(const PAnimationDataSource* source, PClassDescriptor* c) {
    if (c->isTypeOf(GetTypeDescriptor<PAnimationBlenderController>()))
        return static_cast<const PAnimationBlenderController*>(source)->m_sources.getCount();
    if (c->isTypeOf(GetTypeDescriptor<PAnimationTargetBlenderController>()) ||
        c->isTypeOf(GetTypeDescriptor<PAnimationKernelTargetBlenderController>()) ||
        c->isTypeOf(GetTypeDescriptor<PAnimationSlotFilter>()))
        return 1;
    return 0;
}

PAnimationDataSource* const* InputSlot(const PAnimationDataSource* source, PClassDescriptor* c, uint32_t index) {
    if (c->isTypeOf(GetTypeDescriptor<PAnimationBlenderController>()))
        return &static_cast<const PAnimationBlenderController*>(source)->m_sources[index];
    if (c->isTypeOf(GetTypeDescriptor<PAnimationTargetBlenderController>()))
        return &static_cast<const PAnimationTargetBlenderController*>(source)->m_animDataSource;
    if (c->isTypeOf(GetTypeDescriptor<PAnimationKernelTargetBlenderController>()))
        return &static_cast<const PAnimationKernelTargetBlenderController*>(source)->m_animDataSource;
    return &static_cast<const PAnimationSlotFilter*>(source)->m_animDataSource;
}

PTimeController* const* ClockSlot(const PAnimationDataSource* source, PClassDescriptor* c) {
    if (c->isTypeOf(GetTypeDescriptor<PAnimationController>()))
        return &static_cast<const PAnimationController*>(source)->m_timeController;
    if (c->isTypeOf(GetTypeDescriptor<PAnimationEventController>()))
        return &static_cast<const PAnimationEventController*>(source)->m_timeController;
    return nullptr;
}

// The walks of a network (time look-ups up the clocks' parents, the visits
// down the sources and the clocks they read) recurse once a level: a network
// deeper than this comes only from a corrupt file, and would take them past
// their stack.
constexpr uint32_t MAX_NETWORK_DEPTH = 256;

// The links of one list's walk: clocks through their parents, data sources
// through their inputs and the clocks they read.
class PNetworkLinks {
public:
    explicit PNetworkLinks(PCluster* cluster)
        : m_cluster(cluster),
          m_clocks(cluster, GetTypeDescriptor<PTimeController>()),
          m_inputs(cluster, GetTypeDescriptor<PAnimationDataSource>()) {}

    bool clockEnds(const PTimeController* clock) {
        return m_clocks.ends(clock, ParentSlot) && clockDepth(clock) <= MAX_NETWORK_DEPTH;
    }

    // Depth first with a stack of its own: a deep network costs no recursion.
    // Each source's height (itself, and the deeper of its inputs and its
    // clock's chain) is kept, so a network shared below is measured once.
    bool sourcesEnd(const PAnimationDataSource* top) {
        m_stack.clear();
        if (!top) return true;
        if (!enter(top)) return false;
        while (!m_stack.empty()) {
            PFrame& frame = m_stack.back();
            if (frame.m_next < frame.m_count) {
                PAnimationDataSource* const* slot = InputSlot(frame.m_source, frame.m_class, frame.m_next++);
                if (!m_inputs.holds(slot)) return false;
                const size_t depth = m_stack.size();
                if (*slot && !enter(*slot)) return false;
                // An input met before: its height is known.
                if (*slot && m_stack.size() == depth) {
                    PFrame& again = m_stack.back();
                    again.m_height = std::max(again.m_height, m_sources[*slot].m_height);
                }
                continue;
            }
            const uint32_t height = frame.m_height + 1;
            const PAnimationDataSource* done = frame.m_source;
            m_sources[done] = {DONE, height};
            m_stack.pop_back();
            if (height > MAX_NETWORK_DEPTH) return false;
            if (!m_stack.empty()) m_stack.back().m_height = std::max(m_stack.back().m_height, height);
        }
        return true;
    }

private:
    enum : uint8_t { OPEN, DONE };
    struct PFrame {
        const PAnimationDataSource* m_source;
        PClassDescriptor* m_class;
        uint32_t m_count;
        uint32_t m_next;
        uint32_t m_height;  // the deepest below it so far
    };
    struct PSourceState {
        uint8_t m_state;
        uint32_t m_height;
    };

    // The number of clocks from this one up its parents, each counted once
    // (the chain is known to end in the cluster).
    uint32_t clockDepth(const PTimeController* clock) {
        m_path.clear();
        uint32_t above = 0;
        for (const PTimeController* at = clock; at;) {
            if (const auto known = m_clockDepth.find(at); known != m_clockDepth.end()) {
                above = known->second;
                break;
            }
            m_path.push_back(at);
            PClassDescriptor* c = ClassOfLinkedObject(m_cluster, at, GetTypeDescriptor<PTimeController>());
            PTimeController* const* parent = c ? ParentSlot(at, c) : nullptr;
            at = parent ? *parent : nullptr;
        }
        for (auto at = m_path.rbegin(); at != m_path.rend(); ++at) m_clockDepth[*at] = ++above;
        return above;
    }

    // False for a source met again below itself, none of the cluster's, or
    // one whose clock does not hold.
    bool enter(const PAnimationDataSource* source) {
        const auto [known, added] = m_sources.try_emplace(source, PSourceState{OPEN, 0});
        if (!added) return known->second.m_state == DONE;
        PClassDescriptor* c = ClassOfLinkedObject(m_cluster, source, GetTypeDescriptor<PAnimationDataSource>());
        if (!c) return false;
        uint32_t clock = 0;
        if (PTimeController* const* slot = ClockSlot(source, c)) {
            if (!m_clocks.endsAt(slot, ParentSlot)) return false;
            if (*slot && (clock = clockDepth(*slot)) > MAX_NETWORK_DEPTH) return false;
        }
        m_stack.push_back({source, c, InputCount(source, c), 0, clock});
        return true;
    }

    PCluster* m_cluster;
    PLinkedChains m_clocks;
    PLinkedChains m_inputs;
    std::unordered_map<const void*, PSourceState> m_sources;
    std::unordered_map<const void*, uint32_t> m_clockDepth;
    std::vector<const PTimeController*> m_path;
    std::vector<PFrame> m_stack;
};

PResult CheckLoadedClocks(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PTimeController* clock = LoadedObject<PTimeController>(list, i);
        if (clock && !links.clockEnds(clock))
            return Refuse(list, i, "its parent clocks run in a loop or leave the cluster, or run too deep");
    }
    return PE_NOERR;
}

PResult CheckLoadedDataSources(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PAnimationDataSource* source = LoadedObject<PAnimationDataSource>(list, i);
        if (source && !links.sourcesEnd(source))
            return Refuse(list, i, "the sources or clocks below it run in a loop or leave the cluster, or run too deep");
    }
    return PE_NOERR;
}

// Playback slots embed their clocks and player, components their blenders: no
// list of clocks or sources holds those.
PResult CheckLoadedSlots(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PBlendableAnimationSource* slot = LoadedObject<PBlendableAnimationSource>(list, i);
        if (slot &&
            (!links.clockEnds(&slot->m_timeIntervalController) ||
             !links.clockEnds(&slot->m_timeScaleOffsetController) || !links.sourcesEnd(&slot->m_animationController)))
            return Refuse(list, i, "its clocks run in a loop or leave the cluster, or run too deep");
    }
    return PE_NOERR;
}

PResult CheckLoadedAnimatables(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PAnimatableComponent* component = LoadedObject<PAnimatableComponent>(list, i);
        if (component && (!links.sourcesEnd(&component->m_animationTargetBlenderController) ||
                          !links.sourcesEnd(&component->m_animationWeightedBlenderController)))
            return Refuse(list, i, "the sources or clocks below its blenders run in a loop or leave the cluster, or run too deep");
    }
    return PE_NOERR;
}

}  // namespace

void RegisterAnimationLoadChecks() {
    using PSerialization::PBinary::RegisterLoadCheck;
    RegisterLoadCheck(GetTypeDescriptor<PTimeController>(), CheckLoadedClocks);
    RegisterLoadCheck(GetTypeDescriptor<PAnimationDataSource>(), CheckLoadedDataSources);
    RegisterLoadCheck(GetTypeDescriptor<PBlendableAnimationSource>(), CheckLoadedSlots);
    RegisterLoadCheck(GetTypeDescriptor<PAnimatableComponent>(), CheckLoadedAnimatables);
}

}  // namespace Zodiv::PAnimation
