#pragma once
// What the menus share with the screens they open and with the game flow:
// the exit code and exit flag with which a screen ends the menus to start a
// game mode, the kind of menu the player is in (the pause menu reads it), the
// chapter-select start, and the unlock message shown at the next return to
// the menus. Plain process-wide values, main thread only.
#include <cstdint>

// Where every menu layout script lives.
inline constexpr const char* MENU_SCRIPT_FOLDER = "make_data/AvsScript/Q5/menu";

// Exit codes: what the game flow starts when the menus end.
enum : int32_t {
    MENU_EXIT_NEW_STORY = 1,
    MENU_EXIT_CONTINUE_STORY = 2,
    MENU_EXIT_CHAPTER_SELECT = 3,
    MENU_EXIT_MISSION = 4,
    MENU_EXIT_PRACTICE = 5,
    MENU_EXIT_TITLE = 6,
};

// Entry kinds: 0 main menu, 1 story start, 2 chapter select, 3 mission
// select, 4 practice settings.
enum : int32_t {
    MENU_ENTRY_MAIN = 0,
    MENU_ENTRY_STORY = 1,
    MENU_ENTRY_CHAPTER_SELECT = 2,
    MENU_ENTRY_MISSION_SELECT = 3,
    MENU_ENTRY_PRACTICE = 4,
};

// The menu controllers, by number.
enum : int32_t {
    MENU_CTRL_MAIN = 0,
    MENU_CTRL_STORY_SELECT = 1,
    MENU_CTRL_STORY_START = 2,
    MENU_CTRL_CHAPTER_SELECT = 3,
    MENU_CTRL_MISSION_CHARACTER = 4,
    MENU_CTRL_MISSION_SELECT = 5,
    MENU_CTRL_PRACTICE_CHARACTER = 6,
    MENU_CTRL_PRACTICE_SETTING = 7,
    MENU_CTRL_COORDINATE = 8,
    MENU_CTRL_GALLERY = 9,
    MENU_CTRL_BATTLE_SETTING = 10,
    MENU_CTRL_RANKING = 11,
    MENU_CTRL_OPTION = 12,
    MENU_CTRL_QUEST = 13,
    MENU_CTRL_DLC = 14,
    MENU_CTRL_COUNT = 15,
};

// A flag of 1 makes the running menu controller post the exit code to the
// game flow and end the menus at its next update.
void SetMenuExitFlag(int32_t flag);
void SetMenuExitCode(int32_t code);
int32_t GetMenuExitFlag();
int32_t GetMenuExitCode();

int32_t GetMenuEntryKind();
void SetMenuEntryKind(int32_t kind);

// With exit code 3 (a story from the chapter select), "$is_chapter_select_start"
// becomes value; any other code changes nothing.
void SetChapterSelectStart(int32_t exitCode, int32_t value);

// The text of text-bank group 6 to show at the next return to a menu; -1 for
// none, its value at start.
int32_t GetPendingUnlockMessage();
void SetPendingUnlockMessage(int32_t id);
// A save image was restored: nothing is pending.
void ClearUnlockMessage();
// A mission clear granted its prize: mission 0 to 19, difficulty index the
// mission difficulty minus 1.
void SetMissionPrizeMessage(int32_t mission, int32_t difficultyIndex);
// The story's last chapter granted the reward of a difficulty.
void SetUnlockMessage1();
void SetUnlockMessage2();
void SetUnlockMessage3();
void SetUnlockMessage4();
// The progress data's single prize notice (installed into it at boot): -1
// none, 1 to 4 the story's rewards, 5 + mission + 20 x difficulty index a
// mission prize.
void SetPrizeNotice(int32_t code);
