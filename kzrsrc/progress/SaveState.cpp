/*
 * Keeps the globals that saving code shares and picks the placement block from the script
 * variables. A caller that gets true from TryTakeSaveLock must call ReleaseSaveLock, or later
 * tries fail.
 */
#include "SaveState.h"

#include "GameControl.h"
#include "ScriptVariables.h"

namespace {

int32_t g_saveSlot = 0;
uint8_t g_slotDeleted = 0;
int32_t g_saveLock = 0;

}  // namespace

int32_t GetSaveSlot() {
    return g_saveSlot;
}

void SetSaveSlot(int32_t slot) {
    if (slot >= 0 && slot < SAVE_SLOT_COUNT) g_saveSlot = slot;
}

uint8_t GetSlotDeletedFlag() {
    return g_slotDeleted;
}

void SetSlotDeletedFlag(uint8_t flag) {
    g_slotDeleted = flag;
}

bool TryTakeSaveLock() {
    if (g_saveLock != 0) return false;
    g_saveLock = 1;
    return true;
}

void ReleaseSaveLock() {
    g_saveLock = 0;
}

bool IsSaveLocked() {
    return g_saveLock != 0;
}

int32_t GetPlacementSaveType() {
    static const VariableHandle chapter("$chapter");
    static const VariableHandle mission("$mission");
    static const VariableHandle chapterSelect("$is_chapter_select_start");
    // Outside practice, a mission number beside a set chapter does not count: chapter 3 with
    // mission 2 goes on to the next test.
    if (CGameControl::IsPracticeMode() || (chapter.Get() == 0 && mission.Get() > 0)) return -1;
    return chapterSelect.Get() > 0 ? 1 : 0;
}
