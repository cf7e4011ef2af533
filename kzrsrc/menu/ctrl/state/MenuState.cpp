/*
 * Holds the values the menus exchange with other code in file-level variables behind plain setters
 * and getters. They keep their value until someone writes them again, so TMenuCtrl::Init resets
 * the exit flag and code for each new run of the menus. The unlock message is a single slot: a
 * later message replaces one not yet shown.
 */
#include "MenuState.h"

#include "ScriptVariables.h"

namespace {

int32_t g_exitFlag = 0;
int32_t g_exitCode = 0;
int32_t g_entryKind = MENU_ENTRY_MAIN;
int32_t g_pendingUnlockMessage = -1;

// Mission prize texts follow the four story rewards: one per mission and
// difficulty.
constexpr int32_t MISSION_PRIZE_FIRST_TEXT = 5;
constexpr int32_t MISSIONS_PER_DIFFICULTY = 20;

}  // namespace

void SetMenuExitFlag(int32_t flag) {
    g_exitFlag = flag;
}
void SetMenuExitCode(int32_t code) {
    g_exitCode = code;
}
int32_t GetMenuExitFlag() {
    return g_exitFlag;
}
int32_t GetMenuExitCode() {
    return g_exitCode;
}

int32_t GetMenuEntryKind() {
    return g_entryKind;
}
void SetMenuEntryKind(int32_t kind) {
    g_entryKind = kind;
}

void SetChapterSelectStart(int32_t exitCode, int32_t value) {
    if (exitCode == MENU_EXIT_CHAPTER_SELECT) VariableHandle("$is_chapter_select_start").Set(value);
}

int32_t GetPendingUnlockMessage() {
    return g_pendingUnlockMessage;
}
void SetPendingUnlockMessage(int32_t id) {
    g_pendingUnlockMessage = id;
}
void ClearUnlockMessage() {
    g_pendingUnlockMessage = -1;
}

void SetMissionPrizeMessage(int32_t mission, int32_t difficultyIndex) {
    // Mission 3 with difficulty index 1 gives 3 + 20 * 1 + 5 = text 28.
    g_pendingUnlockMessage = mission + MISSIONS_PER_DIFFICULTY * difficultyIndex + MISSION_PRIZE_FIRST_TEXT;
}

void SetUnlockMessage1() {
    g_pendingUnlockMessage = 1;
}
void SetUnlockMessage2() {
    g_pendingUnlockMessage = 2;
}
void SetUnlockMessage3() {
    g_pendingUnlockMessage = 3;
}
void SetUnlockMessage4() {
    g_pendingUnlockMessage = 4;
}

void SetPrizeNotice(int32_t code) {
    switch (code) {
    case 1: SetUnlockMessage1(); break;
    case 2: SetUnlockMessage2(); break;
    case 3: SetUnlockMessage3(); break;
    case 4: SetUnlockMessage4(); break;
    default:
        // Splits the code into what SetMissionPrizeMessage joins again: 28 - 5 = 23 is mission 3,
        // index 1. Codes below 1 clear the message.
        if (code >= MISSION_PRIZE_FIRST_TEXT)
            SetMissionPrizeMessage((code - MISSION_PRIZE_FIRST_TEXT) % MISSIONS_PER_DIFFICULTY,
                                   (code - MISSION_PRIZE_FIRST_TEXT) / MISSIONS_PER_DIFFICULTY);
        else
            ClearUnlockMessage();
        break;
    }
}
