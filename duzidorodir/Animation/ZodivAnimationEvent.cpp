/*
 * Reports the animation events that a clock passes between two evaluations. A controller's
 * preprocess reads its clock and hands the span since its last run to the event list, which calls
 * back for the events inside it; the callback passes them on to the network instance. The previous
 * time lives in the node's persistent area, so it belongs to the instance and not to the
 * controller.
 */
#include "Animation/ZodivAnimationEvent.h"

#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PAnimationEvent, PBase) {
    ZODIV_MEMBER(m_time, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_id, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationEventList, PBase) {
    ZODIV_MEMBER(m_events, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PAnimationEventController, PAnimationDataSource) {
    ZODIV_MEMBER(m_animationEventList, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_timeController, PCLASSMEMBER_READ_ONLY);
}

void RegisterEventClasses() {
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PAnimationEvent>(), GetTypeDescriptor<PAnimationEventList>(),
                                         GetTypeDescriptor<PAnimationEventController>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

// ---- Reporting ----

PResult PAnimationEventList::reportEvents(float from, float to, PAnimationEventFunction function,
                                          void* userData) const {
    if (function == nullptr) return PE_NULL_POINTER;
    const uint32_t count = m_events.getCount();
    // The events must be in ascending time order, since the scans stop at the first one out of
    // range.
    uint32_t first = 0;
    while (first < count && m_events[first].m_time < from) ++first;
    // With events at 0.1, 0.5 and 0.9, a step from 0.8 to 0.2 reports 0.9 in the first loop and
    // 0.1 in the second.
    if (from > to) {
        // The clock wrapped: the rest of the old cycle, then the new one from its start.
        for (uint32_t i = first; i < count; ++i) function(&m_events[i], userData);
        first = 0;
    }
    for (uint32_t i = first; i < count && m_events[i].m_time <= to; ++i) function(&m_events[i], userData);
    return PE_NOERR;
}

// ---- The event controller ----

bool PAnimationEventController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return acceptWithBelow(visitor, parent, m_timeController);
}

namespace {

void ReportToListener(const PAnimationEvent* event, void* userData) {
    const auto* state = static_cast<const PAnimationEventControllerState*>(userData);
    state->m_listener->onAnimationEvent(event, state->m_previousTime, state->m_currentTime);
}

}  // namespace

uint32_t PAnimationEventController::preprocess(PAnimationNetworkInstance* instance, void*, void* persistentArea) {
    if (m_timeController == nullptr) return 0;
    const float now = m_timeController->getTime();
    if (m_animationEventList == nullptr) return 0;
    // A network rebuild zeroes this area, so the first span starts at time 0.
    auto* state = static_cast<PAnimationEventControllerState*>(persistentArea);
    state->m_listener = instance;
    state->m_currentTime = now;
    if (instance != nullptr) m_animationEventList->reportEvents(state->m_previousTime, now, &ReportToListener, state);
    // Moves on only after the report, because the callback reads both ends of the span from the
    // state. It also moves on without an instance, so events passed meanwhile are not reported
    // later.
    state->m_previousTime = now;
    return 0;
}

int32_t PAnimationEventController::evaluate(PAnimationSlotValue* const*, PAnimationSlotValue* const* const*, uint32_t,
                                            const void*, void*, PAnimationSlotBatch) {
    return 0;
}

}  // namespace Zodiv::PAnimation
