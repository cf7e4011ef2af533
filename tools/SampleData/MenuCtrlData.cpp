// The pictures of the menu controller's layouts: "menu_ctrl" (the backdrop
// behind every menu), "mainmenu_frame" (the band across the top) and
// "mainmenu" (the ten frames and the cursor, stretched by the script to
// 416 x 40). Plain colours of our own.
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

// Group 2: the main menu's help line of each frame.
struct HelpText {
    int32_t m_id;
    const char* m_english;
    const char* m_japanese;
};
const HelpText kMainMenuHelp[] = {
    {1, "Play the story.", "ストーリーを遊びます。"},
    {2, "Take on a mission.", "ミッションに挑戦します。"},
    {3, "Practise against the enemies you choose.", "敵を選んで練習します。"},
    {33, "Change the heroines' costumes.", "ヒロインの衣装を変えます。"},
    {130, "Set up weapons, skills and items.", "武器とスキルとアイテムを整えます。"},
    {4, "Change the game's settings.", "ゲームの設定を変えます。"},
    {5, "See the quests and their prizes.", "クエストと報酬を見ます。"},
    {36, "See the rankings.", "ランキングを見ます。"},
    {6, "View the gallery.", "ギャラリーを見ます。"},
    {7, "Quit the game.", "ゲームを終了します。"},
};

// Group 6 runs from 1 to 135: four story rewards, the mission prizes from
// 5, the quest rewards from 45.
constexpr int32_t kLastUnlockText = 135;

void Put(zodivtools::TextBankGroups& bank, size_t group, size_t id, std::string text) {
    if (bank.size() <= group) bank.resize(group + 1);
    if (bank[group].size() <= id) bank[group].resize(id + 1);
    bank[group][id] = std::move(text);
}

}  // namespace

void AddMenuCtrlTexts(zodivtools::TextBankGroups& bank, bool english) {
    for (const HelpText& help : kMainMenuHelp)
        Put(bank, 2, size_t(help.m_id), english ? help.m_english : help.m_japanese);
    for (int32_t id = 1; id <= kLastUnlockText; ++id) {
        const std::string n = std::to_string(id);
        Put(bank, 6, size_t(id),
            english ? "New content unlocked (" + n + ")." : "新しい要素が解放されました（" + n + "）。");
    }
}

void WriteMenuCtrlData(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
