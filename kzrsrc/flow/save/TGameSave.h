#pragma once
// The game-save task: builds the save image from the game state and writes
// it to the save file of the slot in use, or reads that file and spreads it
// back into the game state. A checkpoint rebuilds the image in memory only.
// It posts one result code to its parent and ends:
//   save 0 success (also when another save was running and nothing was
//        written), -1 the file was not written;
//   load 0 success (also when the file was refused and nothing restored),
//        -3 no readable file.
#include <cstdint>
#include <memory>

#include "ZodivTask.h"

class TGameSave : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { KIND_SAVE = 0, KIND_LOAD = 1, KIND_SAVE_NEW = 2 };

    TGameSave(int32_t kind, int32_t checkpoint);
    // Gives the save lock back when the task goes before its save ended.
    ~TGameSave() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    using UpdateStep = int32_t (TGameSave::*)();
    using EventStep = int32_t (TGameSave::*)(vor::TaskEventCode code);

    int32_t SaveUpdate();
    int32_t SaveEvent(vor::TaskEventCode code);
    int32_t LoadUpdate();
    int32_t LoadEvent(vor::TaskEventCode code);
    int32_t PostAndEnd(vor::TaskEventCode code);

    int32_t m_checkpoint;
    uint8_t m_holdsLock = 0;
    uint8_t m_create;
    UpdateStep m_update;
    EventStep m_event;
    // A load reads here first, so that a refused file changes nothing.
    std::unique_ptr<uint8_t[]> m_loadBuffer;
    uint32_t m_loadedSize = 0;
};
