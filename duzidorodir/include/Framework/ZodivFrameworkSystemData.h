#pragma once
// The settings block: 16,384 bytes kept in memory for the whole run and
// stored byte for byte as "savedata/SYSDATA". It holds the language flags,
// window size, screen mode, key-guide option and a summary of each save slot,
// so that the start screens can list saves without opening them.
//
// Beside the block, never stored: the full-screen and desktop-fit sizes chosen
// at start and the output rectangle the game sets each frame.
#include <cstddef>
#include <cstdint>

namespace Zodiv::PFramework {

constexpr int32_t SAVE_SLOT_COUNT = 20;
constexpr size_t SYSTEM_DATA_SIZE = 16384;
constexpr uint16_t JAPANESE_UI_LANGUAGE = 1041;

// What the save-slot list shows of a save; a year below 1 marks an empty slot.
struct SaveSlotSummary {
    int32_t m_year;
    int32_t m_month;
    int32_t m_day;
    int32_t m_scenario;
    int32_t m_difficulty;
    int32_t m_clearCount;
    int32_t m_playTime;  // seconds
};
static_assert(sizeof(SaveSlotSummary) == 28);

struct SystemData {
    int32_t m_marker;           // 1
    int32_t m_textLanguage;     // 1 Japanese text
    int32_t m_windowSizeIndex;  // row of the window-size table; 0 no choice yet
    SaveSlotSummary m_slots[SAVE_SLOT_COUNT];
    int32_t m_screenMode;     // 0 window, 1 full screen, 2 borderless desktop
    int32_t m_voiceLanguage;  // 1 Japanese voices
    int32_t m_keyGuide;       // 0 no choice yet, else the option + 1
    uint8_t m_reserved[15800];
};
static_assert(sizeof(SystemData) == SYSTEM_DATA_SIZE);
static_assert(offsetof(SystemData, m_textLanguage) == 4);
static_assert(offsetof(SystemData, m_windowSizeIndex) == 8);
static_assert(offsetof(SystemData, m_slots) == 12);
static_assert(offsetof(SystemData, m_screenMode) == 572);
static_assert(offsetof(SystemData, m_voiceLanguage) == 576);
static_assert(offsetof(SystemData, m_keyGuide) == 580);
static_assert(offsetof(SystemData, m_reserved) == 584);

struct POutputRect {
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
};

// The block itself, for the file layer and tests.
SystemData& GetSystemData();

// All bytes zero, marker 1; the display sizes and output rectangle zero.
void ClearSystemData();
// First start: clear, then read the file; when that fails (missing, short or
// unreadable) set both language flags from the user-interface language and
// write the block back at once. A screen mode or window-size index out of
// range takes the fresh block's value, and the block is written back then
// too. The write's result is not needed.
void PrepareSystemData();

// "savedata/SYSDATA"; true only when all 16,384 bytes were read. A short
// file leaves the bytes it had in the block.
bool ReadSystemDataFile();
// Writes the whole block; true when it is on disk. The old file is replaced
// only by a complete new one. The folder is not created here.
bool WriteSystemDataFile();

int32_t GetScreenMode();
void SetScreenMode(int32_t mode);
int32_t GetLanguageSetting();
void SetLanguageSetting(int32_t value);
int32_t GetVoiceLanguageSetting();
void SetVoiceLanguageSetting(int32_t value);
int32_t GetWindowSizeIndex();
void SetWindowSizeIndex(int32_t index);
int32_t GetKeyGuideSetting();
void SetKeyGuideSetting(int32_t value);

// Slots 0 to 19; not checked.
SaveSlotSummary* GetSaveSlotSummary(int32_t slot);
void SetSaveSlotSummary(int32_t slot, int32_t year, int32_t month, int32_t day, int32_t scenario, int32_t difficulty,
                        int32_t clearCount, int32_t playTime);
void ClearSaveSlotSummary(int32_t slot);

// Null outputs are skipped.
void GetFullScreenSize(int32_t* width, int32_t* height);
void GetDesktopFitSize(int32_t* width, int32_t* height);
// Set once at start by the display-size choice.
void SetFullScreenSize(int32_t width, int32_t height);
void SetDesktopFitSize(int32_t width, int32_t height);

POutputRect* GetOutputRect();
void SetOutputRect(const POutputRect& rect);

}  // namespace Zodiv::PFramework
