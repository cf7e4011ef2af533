#pragma once
// The save image: all progress of a player in one static block, an 8-byte
// header (total size, version) and seven sections, each the raw copy of one
// block of game state, in this order with no gap:
//   1 character customisation   2 items, equipment, skills   3 options
//   4 records                    5 quests                     6 placement state
//   7 field state
// A save file is the image's first 195,968 bytes. A 1,024-byte text area
// follows the image in memory and is never written to a file.
//
// Beside the files, the settings block keeps a summary of each slot for the
// slot list and a copy of five options.
#include <cstdint>

constexpr uint32_t SAVE_IMAGE_SIZE = 195968;
constexpr int32_t SAVE_IMAGE_VERSION = 3;
constexpr uint32_t SAVE_IMAGE_TEXT_SIZE = 1024;
constexpr int32_t SAVE_IMAGE_SECTION_COUNT = 7;

uint8_t* GetSaveImage();
const char* GetSaveImageText();
// Where section n (1 to 7) starts in the image: the running sum of the
// owners' sizes. 0 for other n.
uint32_t GetSaveImageSectionOffset(int32_t n);

// Writes the header; run once at boot.
void InitSaveImageHeader();
// Total size 195,968 and version 3. A shorter image is never valid.
bool IsSaveImageHeaderValid(const void* image, uint32_t size);

// Header, today's date in the records, every section from its owner and the
// play summary in the text area.
void BuildSaveImage();
// With a valid header, lets each owner read its section back, the option,
// record and quest sections before the customisation; false (and nothing
// applied) otherwise. Applied, it withdraws a prize notice not yet shown.
bool ApplySaveImage();
// The restart point: with a valid header, re-applies sections 1, 2, 6 and 7
// and withdraws a prize notice not yet shown; otherwise nothing.
void RestoreSaveImage();

// Fills the slot's summary from the records and copies the five options into
// the settings block. Slots outside 0 to 19 get no summary.
void StoreSystemData(int32_t slot);
// Copies the five options back from the settings block: a window size never
// stored gives index 3, a key guide never stored gives 1; values out of range
// are clamped as a loaded option section's are.
void LoadSystemData();
