/*
 * Keeps one block of settings and save-slot summaries in memory and stores it byte for byte in a
 * file under savedata. PrepareSystemData resets the block, reads the file over it, replaces screen
 * values out of range and writes the block back if something had to be filled in. After that the
 * setters change memory alone, so a new value outlasts the run only once WriteSystemDataFile has
 * been called. The two screen sizes and the output rectangle live beside the block and are not
 * part of the file.
 */
#include "Framework/ZodivFrameworkSystemData.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "Framework/ZodivFrameworkDisplay.h"
#include "win32/Win32System.h"

namespace Zodiv::PFramework {

static_assert(std::endian::native == std::endian::little, "the block is stored as it lies in memory");

namespace {

// The file is an image of this object, so moving, resizing or inserting a member changes what the
// bytes of an existing file mean.
SystemData g_systemData;
int32_t g_fullScreenSize[2];
int32_t g_desktopFitSize[2];
POutputRect g_outputRect;

constexpr const char* SYSTEM_DATA_FOLDER = "savedata";
constexpr const char* SYSTEM_DATA_FILE = "SYSDATA";

// The path is relative, so it depends on the working directory. The longest result, with ".tmp",
// takes 20 characters and the terminator, well inside the 64 bytes.
void FormatPath(char (&path)[64], const char* suffix) {
    std::snprintf(path, sizeof(path), "%s/%s%s", SYSTEM_DATA_FOLDER, SYSTEM_DATA_FILE, suffix);
}

}  // namespace

SystemData& GetSystemData() {
    return g_systemData;
}

void ClearSystemData() {
    std::memset(&g_systemData, 0, sizeof(g_systemData));
    g_systemData.m_marker = 1;
    g_fullScreenSize[0] = g_fullScreenSize[1] = 0;
    g_desktopFitSize[0] = g_desktopFitSize[1] = 0;
    g_outputRect = {};
}

void PrepareSystemData() {
    ClearSystemData();
    const bool read = ReadSystemDataFile();
    // A screen mode or window size the program does not have would give no
    // window at all, at every start: such values take the fresh block's.
    bool mended = false;
    if (g_systemData.m_screenMode < SCREEN_MODE_WINDOW || g_systemData.m_screenMode > SCREEN_MODE_BORDERLESS) {
        g_systemData.m_screenMode = SCREEN_MODE_WINDOW;
        mended = true;
    }
    if (g_systemData.m_windowSizeIndex < 0 || g_systemData.m_windowSizeIndex >= WINDOW_SIZE_COUNT) {
        g_systemData.m_windowSizeIndex = 0;
        mended = true;
    }
    // The languages follow the system's interface language only when no block could be read; a
    // player's stored choice is not touched.
    if (!read) {
        int32_t japanese = platform::win32::GetUserDefaultUILanguage() == JAPANESE_UI_LANGUAGE ? 1 : 0;
        g_systemData.m_textLanguage = japanese;
        g_systemData.m_voiceLanguage = japanese;
    }
    if (!read || mended) WriteSystemDataFile();
}

bool ReadSystemDataFile() {
    char path[64];
    FormatPath(path, "");
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    size_t items = std::fread(&g_systemData, sizeof(g_systemData), 1, file);
    std::fclose(file);
    // One item of the full block size is asked for, so a file shorter than the block counts as a
    // failed read.
    return items == 1;
}

bool WriteSystemDataFile() {
    // A crash or a full disk while writing must not cost the player the old
    // settings and save list: write a sibling file, then rename it over.
    char path[64];
    char temporary[64];
    FormatPath(path, "");
    FormatPath(temporary, ".tmp");
    FILE* file = std::fopen(temporary, "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(&g_systemData, sizeof(g_systemData), 1, file) == 1;
    // Each call stands to the left of the &&, so it runs even after an earlier failure; the file
    // must be closed in every case, and one failure is enough to keep written false.
    written = std::fflush(file) == 0 && written;
    // fflush first hands the C library's buffer to the system, then fsync forces it to the disk.
    // Both come before the rename, or the new name could point to data that is not yet stored.
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary, path) == 0) return true;
    std::remove(temporary);
    return false;
}

int32_t GetScreenMode() {
    return g_systemData.m_screenMode;
}
void SetScreenMode(int32_t mode) {
    g_systemData.m_screenMode = mode;
}
int32_t GetLanguageSetting() {
    return g_systemData.m_textLanguage;
}
void SetLanguageSetting(int32_t value) {
    g_systemData.m_textLanguage = value;
}
int32_t GetVoiceLanguageSetting() {
    return g_systemData.m_voiceLanguage;
}
void SetVoiceLanguageSetting(int32_t value) {
    g_systemData.m_voiceLanguage = value;
}
int32_t GetWindowSizeIndex() {
    return g_systemData.m_windowSizeIndex;
}
void SetWindowSizeIndex(int32_t index) {
    g_systemData.m_windowSizeIndex = index;
}
int32_t GetKeyGuideSetting() {
    return g_systemData.m_keyGuide;
}
void SetKeyGuideSetting(int32_t value) {
    g_systemData.m_keyGuide = value;
}

// The slot must be a valid index of m_slots. The pointer leads into the live block, so a change
// made through it goes out with the next write.
SaveSlotSummary* GetSaveSlotSummary(int32_t slot) {
    return &g_systemData.m_slots[slot];
}

void SetSaveSlotSummary(int32_t slot, int32_t year, int32_t month, int32_t day, int32_t scenario, int32_t difficulty,
                        int32_t clearCount, int32_t playTime) {
    g_systemData.m_slots[slot] = {year, month, day, scenario, difficulty, clearCount, playTime};
}

void ClearSaveSlotSummary(int32_t slot) {
    g_systemData.m_slots[slot] = {};
}

void GetFullScreenSize(int32_t* width, int32_t* height) {
    if (width) *width = g_fullScreenSize[0];
    if (height) *height = g_fullScreenSize[1];
}

void GetDesktopFitSize(int32_t* width, int32_t* height) {
    if (width) *width = g_desktopFitSize[0];
    if (height) *height = g_desktopFitSize[1];
}

void SetFullScreenSize(int32_t width, int32_t height) {
    g_fullScreenSize[0] = width;
    g_fullScreenSize[1] = height;
}

void SetDesktopFitSize(int32_t width, int32_t height) {
    g_desktopFitSize[0] = width;
    g_desktopFitSize[1] = height;
}

POutputRect* GetOutputRect() {
    return &g_outputRect;
}
void SetOutputRect(const POutputRect& rect) {
    g_outputRect = rect;
}

}  // namespace Zodiv::PFramework
