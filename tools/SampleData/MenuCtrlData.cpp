// The pictures of the menu controller's layouts: "mainmenu_frame" (the
// backdrop behind every menu, laid round the window where the menu scene's
// heroine stands, and the band across the top: the frame that the dress-up
// and gallery screens fade out, so that the heroine they show in 3D is not
// covered) and "mainmenu" (the ten frames and the cursor, stretched by
// the script to 416 x 40, and the frames' names laid over them). Plain
// colours of our own. Also the unlock messages of the text bank, one
// numbered text each.
#include <iterator>
#include <string>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kInk = 0xFF101010u;
constexpr uint32_t kTextSize = 24;
constexpr int32_t kTextLeft = 24;

const PicturePackage kPackages[] = {
    {"mainmenu_frame", {{"menu_back", 4, 4, MENU_BACK_COLOUR}, {"frame_band", 64, 8, 0xFF3050A0u}}},
    {"mainmenu",
     {{"mainmenu_item", 104, 10, 0xFF707070u},
      {"mainmenu_cursor", 104, 10, 0xFF20D0F0u},
      // The frames' names, at the left of their frames; the middle stays clear.
      Label("mainmenu_label_0", 416, 40, "Story", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_1", 416, 40, "Missions", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_2", 416, 40, "Practice", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_3", 416, 40, "Costumes", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_4", 416, 40, "Battle Setting", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_5", 416, 40, "Options", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_6", 416, 40, "Quests", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_7", 416, 40, "Rankings", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_8", 416, 40, "Gallery", kInk, kTextSize, kTextLeft),
      Label("mainmenu_label_9", 416, 40, "Quit Game", kInk, kTextSize, kTextLeft)}},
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
