#pragma once
// Timed events of an animation network. An event controller watches a clock
// and, each time its network instance is prepared, reports to the instance
// the events whose times the clock passed since the previous preparation.
#include <cstdint>

#include "Animation/ZodivAnimationDataSource.h"
#include "ZodivArray.h"
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

class PTimeController;

class PAnimationEvent : public PBase {
    ZODIV_CLASS(PAnimationEvent);

public:
    float m_time = 0.0f;  // in the time of the clock that watches it
    uint32_t m_id = 0;    // meaningful to whoever receives it
};
static_assert(sizeof(PAnimationEvent) == 8 && alignof(PAnimationEvent) == 4, "events are 8-byte records");

// Receives one reported event.
using PAnimationEventFunction = void (*)(const PAnimationEvent* event, void* userData);

class PAnimationEventList : public PBase {
    ZODIV_CLASS(PAnimationEventList);

public:
    // Calls function for every event in [from, to]; when from > to the clock
    // wrapped: the events from `from` to the end come first, then those from
    // the start up to `to`. Both ends are inclusive. 1 for a null function.
    PResult reportEvents(float from, float to, PAnimationEventFunction function, void* userData) const;

    PArray<PAnimationEvent> m_events;  // ascending by time; reporting relies on it
};

// The event controller's state in each network instance that holds it.
struct PAnimationEventControllerState {
    PAnimationNetworkInstance* m_listener;  // the instance prepared last
    float m_previousTime;
    float m_currentTime;
};
static_assert(sizeof(PAnimationEventControllerState) == 16);

class PAnimationEventController : public PAnimationDataSource {
    ZODIV_CLASS(PAnimationEventController);

public:
    // Visit, then the clock when there is one, then leave.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return sizeof(PAnimationEventControllerState); }
    uint32_t getPreprocessBufferSize() const override { return 0; }
    // Prepared every time, although nothing reads its output.
    bool isEvaluationRequired(const uint8_t*) const override { return true; }
    // Reports the events passed since the last preparation to the instance's
    // event hook; writes nothing and returns 0.
    uint32_t preprocess(PAnimationNetworkInstance* instance, void* preprocessArea, void* persistentArea) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override { return &evaluate; }

    // Produces nothing: the output slots stay cleared.
    static int32_t evaluate(PAnimationSlotValue* const* output, PAnimationSlotValue* const* const* inputs,
                            uint32_t inputCount, const void* preprocess, void* persistent, PAnimationSlotBatch batch);

    PAnimationEventList* m_animationEventList = nullptr;
    PTimeController* m_timeController = nullptr;
};

// Registers the event, event list and event controller classes.
void RegisterEventClasses();

}  // namespace Zodiv::PAnimation
