// Checks of a loaded cluster's animation networks: the clocks' parent chains
// and the data sources below each node. Time look-ups and the network walks
// recurse down these links, so a loop would never end.
#include "Animation/ZodivAnimationLoadChecks.h"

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
using PSerialization::PBinary::PLinkedChains;

PResult Refuse(const PInstanceList* list, uint32_t index, const char* what) {
    return PSerialization::PBinary::RefuseLinkedObject("Animation", list, index, what);
}

template <class T>
T* LoadedObject(PInstanceList* list, uint32_t i) {
    void* base = list->objectAtIndex(i);
    return base ? static_cast<T*>(static_cast<PBase*>(base)) : nullptr;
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

// The links of one list's walk: clocks through their parents, data sources
// through their inputs and the clocks they read.
class PNetworkLinks {
public:
    explicit PNetworkLinks(PCluster* cluster)
        : m_cluster(cluster),
          m_clocks(cluster, GetTypeDescriptor<PTimeController>()),
          m_inputs(cluster, GetTypeDescriptor<PAnimationDataSource>()) {}

    bool clockEnds(const PTimeController* clock) { return m_clocks.ends(clock, ParentSlot); }

    // Depth first with a stack of its own: a deep network costs no recursion.
    bool sourcesEnd(const PAnimationDataSource* top) {
        m_stack.clear();
        if (!top || !enter(top)) return !top;
        while (!m_stack.empty()) {
            PFrame& frame = m_stack.back();
            if (frame.m_next < frame.m_count) {
                PAnimationDataSource* const* slot = InputSlot(frame.m_source, frame.m_class, frame.m_next++);
                if (!m_inputs.holds(slot) || (*slot && !enter(*slot))) return false;
                continue;
            }
            m_sources[frame.m_source] = DONE;
            m_stack.pop_back();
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
    };

    // False for a source met again below itself, none of the cluster's, or
    // one whose clock does not hold.
    bool enter(const PAnimationDataSource* source) {
        const auto [known, added] = m_sources.try_emplace(source, OPEN);
        if (!added) return known->second == DONE;
        PClassDescriptor* c = ClassOfLinkedObject(m_cluster, source, GetTypeDescriptor<PAnimationDataSource>());
        if (!c) return false;
        if (PTimeController* const* clock = ClockSlot(source, c); clock && !m_clocks.endsAt(clock, ParentSlot))
            return false;
        m_stack.push_back({source, c, InputCount(source, c), 0});
        return true;
    }

    PCluster* m_cluster;
    PLinkedChains m_clocks;
    PLinkedChains m_inputs;
    std::unordered_map<const void*, uint8_t> m_sources;
    std::vector<PFrame> m_stack;
};

PResult CheckLoadedClocks(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PTimeController* clock = LoadedObject<PTimeController>(list, i);
        if (clock && !links.clockEnds(clock))
            return Refuse(list, i, "its parent clocks run in a loop or leave the cluster");
    }
    return PE_NOERR;
}

PResult CheckLoadedDataSources(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PAnimationDataSource* source = LoadedObject<PAnimationDataSource>(list, i);
        if (source && !links.sourcesEnd(source))
            return Refuse(list, i, "the sources or clocks below it run in a loop or leave the cluster");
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
            return Refuse(list, i, "its clocks run in a loop or leave the cluster");
    }
    return PE_NOERR;
}

PResult CheckLoadedAnimatables(PInstanceList* list) {
    PNetworkLinks links(list->m_cluster);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PAnimatableComponent* component = LoadedObject<PAnimatableComponent>(list, i);
        if (component && (!links.sourcesEnd(&component->m_animationTargetBlenderController) ||
                          !links.sourcesEnd(&component->m_animationWeightedBlenderController)))
            return Refuse(list, i, "the sources or clocks below its blenders run in a loop or leave the cluster");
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
