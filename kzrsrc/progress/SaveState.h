#pragma once
// The small global state of saving: the slot in use, the flag the slot list
// leaves after a delete, the lock that keeps file saves one at a time, and
// which placement state block the current play uses.
#include <cstdint>

constexpr int32_t SAVE_SLOT_COUNT = 20;

// Slots 0 to 19; other values are ignored.
int32_t GetSaveSlot();
void SetSaveSlot(int32_t slot);

// Set by the slot list after a delete; read and cleared by the option menu.
uint8_t GetSlotDeletedFlag();
void SetSlotDeletedFlag(uint8_t flag);

// 1 while a file save runs. TryTakeSaveLock takes it when it is free and
// says whether it did.
bool TryTakeSaveLock();
void ReleaseSaveLock();
bool IsSaveLocked();

// -1 in practice or in a mission ("$chapter" 0 and "$mission" above 0), which
// keep no placement state; 1 for play started from chapter select
// ("$is_chapter_select_start" above 0); else 0, the story.
int32_t GetPlacementSaveType();
