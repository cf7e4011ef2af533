#pragma once
// The checkpoint tasks of a placement: TPlacementSave writes the running
// placement's state into the block of the current play, TPlacementLoad puts
// a saved block back into the state. Both post their event code to their
// parent when they are through; in mission and practice play there is no
// block: the save writes nothing and the load restores nothing.
#include <cstdint>
#include <memory>

#include "PlacementState.h"
#include "ZodivTask.h"

class TPlacementSave : public vor::zodiv::ZodivTask {
public:
    // Marks the block resumable (unless notResumable) at once.
    TPlacementSave(vor::TaskEventCode eventCode, PlacementState* state, bool notResumable);

    // The player's position into the state, then the state into the block.
    int32_t Init() override;
    // Without a block: posts the code and ends. With one it waits; an event
    // lets the next update post the code and end.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    vor::TaskEventCode m_eventCode;
    PlacementState* m_state;
    PlacementStateBlock* m_block;
    uint8_t m_waited = 0;
};

class TPlacementLoad : public vor::zodiv::ZodivTask {
public:
    // Copies the block of the current play at once.
    TPlacementLoad(vor::TaskEventCode eventCode, PlacementState* state);

    int32_t Init() override { return vor::TASK_RUNNING; }
    // Restores the state from the copy, posts the code and ends.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return GetState(); }

private:
    vor::TaskEventCode m_eventCode;
    PlacementState* m_state;
    std::unique_ptr<PlacementStateBlock> m_copy;
};
