// The skill list's pictures ("skill_list": frame, category titles, the
// twelve category icons, arrows, cursor, scroll bar and one row picture per
// skill of each heroine) and its help lines (text-bank group 4 from each
// heroine's base). The layouts "skill_list_hinata" .. "skill_list_miyu"
// write the category counts below. Plain colours and words of our own.
#include <iterator>
#include <string>
#include <vector>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kSkillInk = 0xFFF0F0F0u;
// Indexed by heroine, like every four-entry table here. These names go into the row pictures and
// the English help; the Japanese ones serve the Japanese help alone, so the pictures are the same
// for both languages.
constexpr const char* kSkillHeroines[4] = {"Hinata", "Kaede", "Ena", "Miyu"};
constexpr const char* kSkillHeroinesJp[4] = {"ひなた", "かえで", "えな", "みゆ"};
constexpr const char* kSkillCategories[3] = {"Main", "Second", "Sub"};
// The first help entry of each heroine. The gap to the next base must hold all her skills: heroine
// 0 has 10 + 4 + 6 = 20 and uses 154 to 173, well below 191. Raising the counts past a gap would
// overwrite the next heroine's lines.
constexpr int32_t kSkillHelpBase[4] = {154, 191, 221, 257};
// The icons' colours, by heroine x 3 + category.
constexpr uint32_t kSkillIconColours[12] = {0xFF3030E0u, 0xFF3080E0u, 0xFF30C0E0u, 0xFFE03030u,
                                            0xFFE08030u, 0xFFE0C030u, 0xFF30E030u, 0xFF80E030u,
                                            0xFFC0E030u, 0xFFE030E0u, 0xFFE080E0u, 0xFFE0C0E0u};

// Stable storage for the generated names and words.
struct SkillNames {
    // Parallel to m_rowWords: the same index in both describes one row, so they must be filled
    // together.
    std::vector<std::string> m_rowNames;
    std::vector<std::string> m_rowWords;
    std::vector<std::string> m_iconNames;
};

// Built on the first call and kept until the program ends. Callers may therefore hold c_str()
// pointers into it, which would dangle if the strings were local to the caller or the vectors
// changed later.
const SkillNames& Names() {
    static const SkillNames names = [] {
        SkillNames n;
        for (int32_t h = 0; h < 4; ++h) {
            for (int32_t c = 0; c < 3; ++c) {
                for (int32_t i = 0; i < SampleSkillCount(h, c); ++i) {
                    n.m_rowNames.push_back("skill_row_" + std::to_string(h) + "_" + std::to_string(c) + "_" +
                                           std::to_string(i));
                    // Names count from 0 and words from 1: "skill_row_0_0_0" shows "Hinata Main
                    // skill 1".
                    n.m_rowWords.push_back(std::string(kSkillHeroines[h]) + " " + kSkillCategories[c] + " skill " +
                                           std::to_string(i + 1));
                }
            }
        }
        // Numbers are padded to two digits, from "skill_icon_00" to "skill_icon_11".
        for (int32_t i = 0; i < 12; ++i) n.m_iconNames.push_back((i < 10 ? "skill_icon_0" : "skill_icon_") + std::to_string(i));
        return n;
    }();
    return names;
}

// Puts the ten fixed pictures first, then the 12 icons, then one label per skill. With the present
// counts that is 69 rows and 91 pictures. The returned package stays usable because its generated
// names point into Names().
std::vector<PicturePackage> SkillPackages() {
    PicturePackage package{"skill_list",
                           {{"skill_list_frame", 4, 4, 0xE0302018u},
                            {"skill_row_back", 4, 4, 0xFF403028u},
                            {"skill_cursor", 4, 4, 0xFF20D0F0u},
                            {"skill_key", 4, 4, 0xFFC0C0C0u},
                            {"skill_scroll_track", 4, 4, 0xFF202020u},
                            {"skill_scroll_button", 4, 4, 0xFF909090u},
                            {"skill_scroll_thumb", 4, 1, 0xFFE0E0E0u},
                            Label("skill_list_main", 240, 40, "Main skills", kSkillInk, 24),
                            Label("skill_list_second", 240, 40, "Second skills", kSkillInk, 24),
                            Label("skill_list_sub", 240, 40, "Sub skills", kSkillInk, 24)}};
    const SkillNames& names = Names();
    for (int32_t i = 0; i < 12; ++i) package.m_pictures.push_back({names.m_iconNames[size_t(i)].c_str(), 4, 4, kSkillIconColours[i]});
    for (size_t i = 0; i < names.m_rowNames.size(); ++i)
        package.m_pictures.push_back(
            Label(names.m_rowNames[i].c_str(), 640, 40, names.m_rowWords[i].c_str(), kSkillInk, 22, 12));
    return {package};
}

}  // namespace

// The one source of the row counts: Names() makes a picture and AddSkillListTexts a help line for
// each skill counted here, so the two cannot drift apart.
int32_t SampleSkillCount(int32_t heroine, int32_t category) {
    // Heroine 0's main category scrolls (10 rows), heroine 2 has 8 main
    // skills, and a category of four leaves rows empty.
    static constexpr int32_t kCounts[4][3] = {{10, 4, 6}, {7, 5, 4}, {8, 4, 3}, {6, 6, 6}};
    // Out-of-range arguments give 0, so a loop bounded by the result simply does not run.
    if (heroine < 0 || heroine >= 4 || category < 0 || category >= 3) return 0;
    return kCounts[heroine][category];
}

// Writes the help lines into group 4 in the same heroine, category, skill order as the row
// pictures.
void AddSkillListTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 5) bank.resize(5);
    // Taken after the resize above, since growing the bank can move its groups and leave an
    // earlier reference dangling.
    std::vector<std::string>& help = bank[4];
    for (int32_t h = 0; h < 4; ++h) {
        // Runs on through the three categories without restarting: heroine 0's main skills take
        // 154 to 163, her second 164 to 167 and her sub skills 168 to 173.
        int32_t n = kSkillHelpBase[h];
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t i = 0; i < SampleSkillCount(h, c); ++i, ++n) {
                // Grows the group only as far as needed; new entries in the gaps between heroines
                // are empty strings.
                if (help.size() <= size_t(n)) help.resize(size_t(n) + 1);
                const std::string number = std::to_string(i + 1);
                // The English line names the category in words, the Japanese one by number, so the
                // second category's first skill is "2-1".
                help[size_t(n)] = english ? std::string(kSkillHeroines[h]) + "'s " + kSkillCategories[c] + " skill " +
                                                number + ": how it is performed and what it does."
                                          : std::string(kSkillHeroinesJp[h]) + "のスキル" + std::to_string(c + 1) +
                                                "-" + number + "：出し方と効果です。";
            }
        }
    }
}

void WriteSkillListPictures(DataFolder& folder) {
    // Held in a local so that the array behind data() lives through the call.
    const std::vector<PicturePackage> packages = SkillPackages();
    WritePicturePackages(folder, packages.data(), packages.size());
}

}  // namespace sampledata
