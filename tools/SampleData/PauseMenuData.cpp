// The pause screen's pictures ("pause_menu": backdrop, frames with their
// names, cursor) and help lines (text-bank group 2 from 129, one per
// cursor). Plain colours and words of our own. Its questions are system
// messages of group 0 (TextBankData.cpp): restarting, giving up by where the
// run began, quitting.
#include <iterator>
#include <string>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kPauseInk = 0xFFF0F0F0u;

const PicturePackage kPausePackages[] = {
    {"pause_menu",
     {{"pause_back", 4, 4, 0xE0201810u},
      {"pause_frame", 4, 4, 0xFF605040u},
      {"pause_cursor", 4, 4, 0xFF20D0F0u},
      Label("pause_label_0", 460, 48, "Items", kPauseInk, 24, 16),
      Label("pause_label_1", 460, 48, "Options", kPauseInk, 24, 16),
      Label("pause_label_2", 460, 48, "Quests", kPauseInk, 24, 16),
      Label("pause_label_3", 460, 48, "Battle Setting", kPauseInk, 24, 16),
      Label("pause_label_4", 460, 48, "Restart", kPauseInk, 24, 16),
      Label("pause_label_5", 460, 48, "Give Up", kPauseInk, 24, 16),
      Label("pause_label_6", 460, 48, "Quit Game", kPauseInk, 24, 16),
     }},
};

const char* const kPauseHelpEnglish[7] = {
    "Use an item.", "Change the settings.", "See the quests.", "Set up weapons and skills.",
    "Start this stage again.", "Give up and go back to the menu.", "Quit the game."};
const char* const kPauseHelpJapanese[7] = {
    "アイテムを使います。", "設定を変えます。", "クエストを見ます。", "武器とスキルを整えます。",
    "ステージを最初からやり直します。", "あきらめてメニューに戻ります。", "ゲームを終了します。"};

}  // namespace

void AddPauseTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 3) bank.resize(3);
    std::vector<std::string>& help = bank[2];
    if (help.size() < 136) help.resize(136);
    for (size_t c = 0; c < 7; ++c) help[129 + c] = english ? kPauseHelpEnglish[c] : kPauseHelpJapanese[c];
}

void WritePausePictures(DataFolder& folder) {
    WritePicturePackages(folder, kPausePackages, std::size(kPausePackages));
}

}  // namespace sampledata
