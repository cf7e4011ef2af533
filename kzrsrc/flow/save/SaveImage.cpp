/*
 * Collects the player's progress in one static buffer and hands it back to the owners of that
 * state, through a table of size, save and load functions. Positions are summed from the owners'
 * sizes on each call, so the table order is the stored layout. Building fills the header, sections
 * and text; applying and restoring check the header first and load sections in orders of their
 * own. The last two functions exchange a slot summary and five options with the framework's
 * settings block.
 */
#include "SaveImage.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "CustomData.h"
#include "FieldState.h"
#include "GameMath.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "ItemData.h"
#include "OptionSettings.h"
#include "PlacementState.h"
#include "RecordData.h"

static_assert(std::endian::native == std::endian::little, "the image is stored as it lies in memory");

namespace {

struct Section {
    uint32_t (*size)();
    void (*save)(void* destination);
    void (*load)(const void* source);
};

// In section order.
const Section kSections[SAVE_IMAGE_SECTION_COUNT] = {
    {GetCustomSaveSize, SaveCustomData, LoadCustomData},
    {GetItemSaveSize, SaveItemData, LoadItemData},
    {GetOptionSaveSize, SaveOptionData, LoadOptionData},
    {GetRecordSaveSize, SaveRecordData, LoadRecordData},
    {GetQuestSaveSize, SaveQuestData, LoadQuestData},
    {GetPlacementStateSize, SavePlacementSection, LoadPlacementSection},
    {GetFieldStateSize, SaveFieldState, LoadFieldState},
};

constexpr uint32_t HEADER_SIZE = 8;

alignas(16) uint8_t g_image[SAVE_IMAGE_SIZE + SAVE_IMAGE_TEXT_SIZE];

// Going through memcpy puts no alignment demand on the address.
void WriteInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

int32_t ReadInt(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void ApplySection(int32_t n) {
    kSections[n - 1].load(g_image + GetSaveImageSectionOffset(n));
}

}  // namespace

uint8_t* GetSaveImage() {
    return g_image;
}

const char* GetSaveImageText() {
    return reinterpret_cast<const char*>(g_image + SAVE_IMAGE_SIZE);
}

// Section 1 gives 8, and section 4 gives 8 plus the sizes of sections 1 to 3. The 0 for a bad n is
// the header's own place, so it can't be mistaken for a section.
uint32_t GetSaveImageSectionOffset(int32_t n) {
    if (n < 1 || n > SAVE_IMAGE_SECTION_COUNT) return 0;
    uint32_t offset = HEADER_SIZE;
    for (int32_t i = 0; i < n - 1; ++i) offset += kSections[i].size();
    return offset;
}

void InitSaveImageHeader() {
    WriteInt(g_image, static_cast<int32_t>(SAVE_IMAGE_SIZE));
    WriteInt(g_image + 4, SAVE_IMAGE_VERSION);
}

bool IsSaveImageHeaderValid(const void* image, uint32_t size) {
    // Both reads below need eight bytes, so the size is tested before them.
    if (image == nullptr || size < HEADER_SIZE) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    return ReadInt(bytes) == static_cast<int32_t>(SAVE_IMAGE_SIZE) && ReadInt(bytes + 4) == SAVE_IMAGE_VERSION;
}

void BuildSaveImage() {
    InitSaveImageHeader();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The date goes into the records before section 4 is copied; set later, it would miss this
    // image. tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    SetSaveDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    for (int32_t n = 1; n <= SAVE_IMAGE_SECTION_COUNT; ++n) kSections[n - 1].save(g_image + GetSaveImageSectionOffset(n));
    // Play time is kept in seconds: 5400 prints as 1.5 hours.
    std::snprintf(reinterpret_cast<char*>(g_image + SAVE_IMAGE_SIZE), SAVE_IMAGE_TEXT_SIZE,
                  "Play Time %.1f hours\nNumber of Enemies Killed %d\nMax Consecutive Kills %d",
                  static_cast<double>(GetPlayTime() / 60.0f / 60.0f), GetEnemiesKilled(), GetMaxKillChain());
}

bool ApplySaveImage() {
    if (!IsSaveImageHeaderValid(g_image, SAVE_IMAGE_SIZE)) return false;
    // The load order is independent of the layout, because ApplySection finds each offset from n.
    for (int32_t n : {2, 3, 4, 5, 1, 6, 7}) ApplySection(n);
    WithdrawPrizeNotice();  // its prize may not be in the progress now applied
    return true;
}

void RestoreSaveImage() {
    if (!IsSaveImageHeaderValid(g_image, SAVE_IMAGE_SIZE)) return;
    // Options, records and quests (3 to 5) are left out and keep their present state.
    for (int32_t n : {1, 2, 6, 7}) ApplySection(n);
    WithdrawPrizeNotice();  // the restore may take its prize back
}

void StoreSystemData(int32_t slot) {
    namespace fw = Zodiv::PFramework;
    if (slot >= 0 && slot < fw::SAVE_SLOT_COUNT) {
        int32_t year = 0, month = 0, day = 0;
        GetSaveDate(&year, &month, &day);
        // The play time came from a save file: a damaged one must not make
        // the conversion undefined.
        fw::SetSaveSlotSummary(slot, year, month, day, GetNotedChapter(), GetNotedDifficulty(), CountClearedMissions(),
                               ClampTimeToInt(GetPlayTime()));
    }
    fw::SetLanguageSetting(GetOptionTextLanguage());
    fw::SetVoiceLanguageSetting(GetOptionVoiceLanguage());
    // Stored one higher, so indices 0 to 7 become 1 to 8 and 0 stays free to mean never stored.
    // The key guide below does the same.
    fw::SetWindowSizeIndex(GetOptionWindowSize() + 1);
    fw::SetScreenMode(GetOptionScreenMode());
    fw::SetKeyGuideSetting(GetOptionKeyGuide() + 1);
}

// TGameSave::LoadEvent runs this after applying the image, so these five values replace the ones
// from section 3.
void LoadSystemData() {
    namespace fw = Zodiv::PFramework;
    SetOptionTextLanguage(fw::GetLanguageSetting());
    SetOptionVoiceLanguage(fw::GetVoiceLanguageSetting());
    const int32_t windowSize = fw::GetWindowSizeIndex();
    SetOptionWindowSize(windowSize == 0 ? 3 : windowSize - 1);
    SetOptionScreenMode(fw::GetScreenMode());
    const int32_t keyGuide = fw::GetKeyGuideSetting();
    SetOptionKeyGuide(keyGuide == 0 ? 1 : keyGuide - 1);
    // The setters take values as they are, so the clamp has to come last.
    ClampOptionSettings();
}
