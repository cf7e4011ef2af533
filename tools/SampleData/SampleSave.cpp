// The sample save: a new game's progress with orbs to spend in the shop and a
// second weapon bought for the first heroine's first slot, and the story's
// last chapter once cleared (which opens the gallery of the main menu),
// stored as the game stores a slot's file. Built from the progress state the game starts with
// and by the game's own image writer.
#include <cstdio>
#include <vector>

#include "GameTables.h"
#include "ItemData.h"
#include "RecordData.h"
#include "SampleData.h"
#include "SaveImage.h"

namespace sampledata {

bool WriteSampleSave(DataFolder& folder, int32_t slot) {
    if (slot < 0 || slot > 19) {
        folder.fail("savedata");
        return false;
    }
    InitProgressState();
    AddOrbs(SAMPLE_SAVE_ORBS);
    BuyWeapon(SAMPLE_SAVE_SPARE_WEAPON);
    if (StoryRecord* last = GetChapterRecord(0, STORY_CHAPTERS - 1)) last->m_time = SAMPLE_SAVE_LAST_CHAPTER_TIME;
    BuildSaveImage();
    const uint8_t* image = GetSaveImage();
    char name[32];
    std::snprintf(name, sizeof(name), "savedata/SAVEDATA%02d", int(slot));
    const size_t before = folder.failures().size();
    folder.write(name, std::vector<uint8_t>(image, image + SAVE_IMAGE_SIZE));
    return folder.failures().size() == before;
}

}  // namespace sampledata
