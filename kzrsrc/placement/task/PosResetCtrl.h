#pragma once
// The position-reset points of a placement (event type 4000): when the
// player stands in a reset zone, or a group or fence named by a reset record
// has been finished, the screen fades to black, the party is moved to the
// record's destination, the screen fades back in and the placement state is
// saved as a checkpoint.
#include <cstdint>

#include "ZodivTask.h"

class CPlacementData;
class PlacementState;
struct EventPlaceRecord;

class TPosResetCtrl : public vor::zodiv::ZodivTask {
public:
    static constexpr int16_t RECORD_TYPE = 4000;
    static constexpr int32_t MAX_RESETS = 10;
    enum : int32_t { WATCHING = 1, FADING_OUT = 2, WARPED = 3, FADING_IN = 4 };

    // Takes the first ten reset records of the event data; the enemy data
    // answers cast-id look-ups. Neither is owned (both may be one object).
    TPosResetCtrl(const CPlacementData* events, PlacementState* state, const CPlacementData* enemies);

    int32_t Init() override;
    int32_t Update() override;
    // 4096: back to watching.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Whether a reset fires now; sets the destination and yaw.
    bool CheckReset();
    int32_t GetResetState() const { return m_resetState; }
    const float* GetDestination() const { return m_destination; }
    float GetDestinationYaw() const { return m_destinationYaw; }
    int32_t GetResetCount() const;

private:
    bool IsGroupDone(int32_t doneKind, int32_t castId) const;

    const CPlacementData* m_events;
    PlacementState* m_state;
    const CPlacementData* m_enemies;
    const EventPlaceRecord* m_resets[MAX_RESETS] = {};
    int32_t m_resetState = WATCHING;
    float m_destination[3] = {};
    float m_timer = 0.0f;
    float m_destinationYaw = 0.0f;
};
