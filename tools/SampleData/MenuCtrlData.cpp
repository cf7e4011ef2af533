// The pictures of the menu controller's layouts: "menu_ctrl" (the backdrop
// behind every menu), "mainmenu_frame" (the band across the top) and
// "mainmenu" (the ten frames and the cursor, stretched by the script to
// 416 x 40). Plain colours of our own. Also the unlock messages of the text
// bank, one numbered text each.
#include <iterator>
#include <string>

#include "SampleData.h"

namespace sampledata {

namespace {

const PicturePackage kPackages[] = {
    {"menu_ctrl", {{"menu_back", 64, 36, 0xFF281810u}}},
    {"mainmenu_frame", {{"frame_base", 64, 8, 0xFF3050A0u}}},
    {"mainmenu", {{"mainmenu_item", 104, 10, 0xFF707070u}, {"mainmenu_cursor", 104, 10, 0xFF20D0F0u}}},
};

// Text group 6 runs from 1 to 135: four story rewards, the mission prizes
// from 5, the quest rewards from 45.
constexpr size_t kUnlockGroup = 6;
constexpr size_t kLastUnlockText = 135;

}  // namespace

void AddUnlockTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() <= kUnlockGroup) bank.resize(kUnlockGroup + 1);
    std::vector<std::string>& texts = bank[kUnlockGroup];
    if (texts.size() <= kLastUnlockText) texts.resize(kLastUnlockText + 1);
    for (size_t id = 1; id <= kLastUnlockText; ++id) {
        const std::string n = std::to_string(id);
        texts[id] = english ? "New content unlocked (" + n + ")." : "新しい要素が解放されました（" + n + "）。";
    }
}

void WriteMenuCtrlData(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
