// The quest screen's pictures ("questmode": windows with each quest's name,
// bars, cursor, arrows, shade, button guide) and its help lines (text-bank
// group 2 from 203, one per quest). Plain colours and words of our own.
#include <iterator>
#include <string>
#include <vector>

#include "SampleData.h"

namespace sampledata {

namespace {

// Makes thirty numbered quests' name pictures and help lines by loop. WriteQuestPictures builds
// the package when called and hands it on to be written, while AddQuestTexts fills a caller's text
// bank on its own. The count 30 stands in several loops that must agree.
constexpr uint32_t kQuestInk = 0xFFF0F0F0u;

std::vector<std::string> QuestNames() {
    std::vector<std::string> names;
    for (int32_t q = 0; q < 30; ++q) names.push_back("Quest " + std::to_string(q + 1));
    return names;
}

const std::vector<std::string> kQuestNames = QuestNames();
// Must have at least as many entries as kQuestNames, whose size bounds the loop that indexes both.
const std::vector<std::string> kQuestPictureNames = [] {
    std::vector<std::string> names;
    for (int32_t q = 0; q < 30; ++q) names.push_back("quest_name_" + std::to_string(q));
    return names;
}();

// The pictures point into the strings of the two lists above, which therefore have to live on
// unchanged while the package is in use.
std::vector<PicturePackage> QuestPackages() {
    PicturePackage package{"questmode",
                           {{"quest_shade", 4, 4, 0xC0000000u},
                            {"quest_window", 4, 4, 0xFF504038u},
                            {"quest_bar_back", 4, 4, 0xFF303030u},
                            {"quest_bar", 4, 4, 0xFF30C060u},
                            {"quest_cursor", 4, 4, 0xFF20D0F0u},
                            {"quest_arrow", 4, 4, 0xFFC0C0C0u},
                            Label("quest_key_help", 600, 30, "L1 / R1: columns    Cancel: back", kQuestInk, 20)}};
    for (size_t q = 0; q < kQuestNames.size(); ++q)
        package.m_pictures.push_back(
            Label(kQuestPictureNames[q].c_str(), 260, 30, kQuestNames[q].c_str(), kQuestInk, 20, 8));
    return {package};
}

}  // namespace

void AddQuestTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 3) bank.resize(3);
    std::vector<std::string>& help = bank[2];
    // 233 is 203 + 30, one past the last quest's entry, 232; a longer group is not cut.
    if (help.size() < 233) help.resize(233);
    for (int32_t q = 0; q < 30; ++q) {
        const std::string n = std::to_string(q + 1);
        // Entries count from 0 and quests from 1, so entry 203 speaks of quest 1.
        help[size_t(203 + q)] = english ? "Quest " + n + ": reach its goal three times over for three prizes."
                                        : "クエスト" + n + "：目標を達成すると三段階の報酬がもらえます。";
    }
}

void WriteQuestPictures(DataFolder& folder) {
    const std::vector<PicturePackage> packages = QuestPackages();
    WritePicturePackages(folder, packages.data(), packages.size());
}

}  // namespace sampledata
