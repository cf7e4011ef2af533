// The sample data of the chapter result, the chapter select, the practice
// settings and the mission's clear word: their picture packages (plain
// colours of our own, so that tests tell the parts apart by their pixels,
// with letters and numbers written on them) and their texts (help lines of
// group 2: the chapters from 17, the practice rows; the practice settings'
// words of group 9, 46 to 56).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SampleData.h"
#include "ZodivFontWriter.h"

namespace sampledata {

namespace {

constexpr int32_t kChapterTextureType = 3;
constexpr uint32_t kChapterInk = 0xFFF0F0F0u;
// Dark ink for the digit and sign cells, whose grounds are bright colours; the light kChapterInk
// is the default elsewhere.
constexpr uint32_t kChapterFigureInk = 0xFF181818u;

// One picture waiting to be packed. m_texels must hold exactly m_width * m_height entries, because
// WriteChapterPackage hands the picture writer a bare pointer along with the two sizes.
struct ChapterPicture {
    std::string m_name;
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_texels;  // 0xAABBGGRR, top row first
};

uint32_t ChapterRgb(uint32_t r, uint32_t g, uint32_t b) {
    // The parts are not masked, so each must stay within 0 to 255 or it spills into the next one.
    // Alpha is full: (0x18, 0x14, 0x30) gives 0xFF301418.
    return 0xFF000000u | b << 16 | g << 8 | r;
}

// count cells side by side, cell i in colour(i) with text(i) written on it
// (nothing written for an empty text); with a border, the outermost texels
// of each cell are clear, so that an empty texel rectangle shows nothing.
template <class Colour, class Text>
bool ChapterStrip(ChapterPicture& strip, uint32_t count, uint32_t width, uint32_t height, uint32_t textSize,
                  bool border, Colour colour, Text text, uint32_t ink = kChapterInk) {
    // The size is worked out here, so callers pass in a picture with a name and zero sizes. Ten
    // cells of 16 by 24 make a strip of 160 by 24.
    strip.m_width = count * width;
    strip.m_height = height;
    strip.m_texels.assign(size_t(strip.m_width) * height, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        // Each cell is drawn in a buffer of its own and then copied, so a long line cannot run
        // into its neighbour.
        std::vector<uint32_t> cell(size_t(width) * height, colour(i));
        const std::string line = text(i);
        // An empty text skips the drawing call altogether, which lets a caller that writes nothing
        // pass a text size of 0.
        if (!line.empty() && zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, textSize, line, ink, -1, width,
                                                      height, cell) != Zodiv::PE_NOERR) {
            // The strip is left with its full size but only the cells before this one filled; the
            // caller must go by the result and not use it.
            return false;
        }
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // The border is applied after the text, so it also clears ink that reaches the
                // edge. A 16 by 24 cell keeps 14 by 22 texels of colour.
                const bool edge = border && (x == 0 || x == width - 1 || y == 0 || y == height - 1);
                // Rows are as wide as the whole strip, not the cell. With 16-texel cells in a
                // strip of 160, texel (3, 1) of cell 2 lands at 160 + 32 + 3 = 195.
                strip.m_texels[size_t(y) * strip.m_width + i * width + x] = edge ? 0u : cell[size_t(y) * width + x];
            }
        }
    }
    return true;
}

ChapterPicture ChapterSolid(const char* name, uint32_t colour) {
    // The 64 texels are 8 times 8; change the three numbers together.
    return {name, 8, 8, std::vector<uint32_t>(64, colour)};
}

// One picture of a colour with a line written on it.
bool ChapterLabel(std::vector<ChapterPicture>& pictures, const char* name, uint32_t width, uint32_t height,
                  uint32_t textSize, uint32_t colour, const std::string& text, uint32_t ink = kChapterInk) {
    // A label is a strip of one cell without a border. It joins the list only once drawn, so a
    // failure leaves the list as it was.
    ChapterPicture p{name, 0, 0, {}};
    if (!ChapterStrip(p, 1, width, height, textSize, false, [&](uint32_t) { return colour; },
                      [&](uint32_t) { return text; }, ink)) {
        return false;
    }
    pictures.push_back(std::move(p));
    return true;
}

bool WriteChapterPackage(DataFolder& folder, const char* name, const std::vector<ChapterPicture>& pictures) {
    const std::string path = std::string("2D/") + name + ".cat";
    // The engine has to be started before a picture cluster can be written. From the first failure
    // on, this flag short-circuits the remaining writes.
    bool written = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    zodivtools::PackageWriter writer;
    for (const ChapterPicture& picture : pictures) {
        std::vector<uint8_t> cluster;
        written = written && zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(),
                                                             cluster) == Zodiv::PE_NOERR;
        // Each picture is stored under its own name, which must therefore be unique within the
        // package.
        if (written) writer.addFile(kChapterTextureType, cluster, picture.m_name.c_str());
    }
    // A package is written whole or not at all: one failed picture records the path as failed and
    // leaves out both the file and its file-name entry.
    if (!written) {
        folder.fail(path);
        return false;
    }
    folder.write(path, writer.write({}));
    folder.addFname("2D", "2D", name, "CAT", path);
    return true;
}

// Indexed by the number at the end of "chap_result_moji_", so the order here decides which line
// each picture shows.
const char* const kChapterResultLines[7] = {"Stage ranks", "Death penalty", "No-item bonus", "Play time",
                                            "Total",       "Orbs",          "Stage scores"};
const char* const kDifficultyNames[5] = {"CASUAL", "MEDIUM", "HARD", "VIOLENT", "BERSERK"};

bool ChapterResultPictures(std::vector<ChapterPicture>& p) {
    p.push_back(ChapterSolid("chap_result_back", ChapterRgb(0x18, 0x14, 0x30)));
    p.push_back(ChapterSolid("chap_result_deco", ChapterRgb(0x90, 0x90, 0x90)));
    p.push_back(ChapterSolid("chap_result_colon", ChapterRgb(0xF0, 0xF0, 0xF0)));
    const char* const letters = "ndcbasv";
    // Once a step fails, the loops stop and the && chains skip their drawing, and the false result
    // reaches the caller at the end.
    bool ok = true;
    for (int32_t i = 0; i < 7 && ok; ++i) {
        const std::string name = std::string("chap_result_letter_") + letters[i];
        // The index is also the rank given to ChapterRankColour. Subtracting 32 turns an ASCII
        // small letter into its capital, so "chap_result_letter_s" shows "S".
        ok = ChapterLabel(p, name.c_str(), 40, 40, 28, ChapterRankColour(i), std::string(1, char(letters[i] - 32)));
    }
    for (int32_t d = 0; d < 7 && ok; ++d) {
        const std::string name = "chap_result_moji_" + std::to_string(d);
        // The ground colour has an alpha of zero, unlike those made by ChapterRgb, which are
        // opaque.
        ok = ChapterLabel(p, name.c_str(), 320, 40, 24, 0x00303030u, kChapterResultLines[d]);
    }
    ChapterPicture digits{"chap_result_digits", 0, 0, {}};
    // Digits and signs on cells of their own colours, written small in dark
    // ink: the figures are read, and read back from the cells' corners.
    ok = ok && ChapterStrip(digits, 10, 16, 24, 16, true, [](uint32_t d) { return ChapterDigitColour(int32_t(d)); },
                            [](uint32_t d) { return std::to_string(d); }, kChapterFigureInk);
    // Pushed even when the strip failed; the false result then makes WriteChapterScreenPictures
    // drop the whole list.
    p.push_back(std::move(digits));
    ok = ok && ChapterLabel(p, "chap_result_comma", 16, 24, 16, ChapterRgb(0x60, 0x60, 0x60), ",") &&
         ChapterLabel(p, "chap_result_plus", 16, 24, 16, ChapterSignColour(true), "+", kChapterFigureInk) &&
         ChapterLabel(p, "chap_result_minus", 16, 24, 16, ChapterSignColour(false), "-", kChapterFigureInk);
    ok = ok && ChapterLabel(p, "chap_result_button", 320, 48, 28, ChapterRgb(0x30, 0x60, 0x30), "Decide: continue");
    // Each grade gets a crown and a plate in the same colour. The plates read 100, 3000, 5000 and
    // 10000 orbs for grades 0 to 3.
    for (int32_t g = 0; g < 4 && ok; ++g) {
        const std::string icon = "chap_result_crown" + std::to_string(g);
        const std::string colour = "chap_result_crown_colour" + std::to_string(g);
        const std::string orbs = std::to_string(g == 0 ? 100 : g == 1 ? 3000 : g == 2 ? 5000 : 10000) + " orbs";
        ok = ChapterLabel(p, icon.c_str(), 96, 96, 40, ChapterCrownColour(g), "C" + std::to_string(g)) &&
             ChapterLabel(p, colour.c_str(), 160, 24, 18, ChapterCrownColour(g), orbs);
    }
    return ok;
}

bool ChapterSelectPictures(std::vector<ChapterPicture>& p) {
    p.push_back(ChapterSolid("chapter_back", ChapterRgb(0x10, 0x18, 0x28)));
    p.push_back(ChapterSolid("chapter_window", ChapterRgb(0x30, 0x30, 0x30)));
    p.push_back(ChapterSolid("chapter_cursor", ChapterRgb(0xF0, 0xE0, 0x20)));
    for (const char* arrow : {"common_cursor_up_b", "common_cursor_down_b", "common_cursor_left_b", "common_cursor_right_b"}) {
        p.push_back(ChapterSolid(arrow, ChapterRgb(0xF0, 0xF0, 0xF0)));
    }
    p.push_back(ChapterSolid("sel_chapter_diff_base", ChapterRgb(0xFF, 0xFF, 0xFF)));
    p.push_back(ChapterSolid("black_fade", ChapterRgb(0, 0, 0)));
    // Letter k goes with colour k of ChapterSelectCrownColour. Entry 0, "-", is the grey one, so
    // the grades of ChapterCrownColour sit one place higher here.
    const char* const crowns = "-bsgp";
    for (int32_t k = 0; k < 5; ++k) {
        const std::string name = std::string("chapter_crown_") + crowns[k];
        p.push_back(ChapterSolid(name.c_str(), ChapterSelectCrownColour(k)));
    }
    // Icon names, rankLetters and ChapterRankColour share one index and must keep the same order:
    // entry 4 is "chapter_ev_a", "A" and the fifth colour. Rank 0 shows "-" here, but "N" on the
    // result screen.
    const char* const icons[7] = {"chapter_ev_not", "chapter_ev_d", "chapter_ev_c", "chapter_ev_b",
                                  "chapter_ev_a",   "chapter_ev_s", "chapter_ev_v"};
    const char* const rankLetters = "-DCBASV";
    bool ok = true;
    for (int32_t i = 0; i < 7 && ok; ++i) {
        ok = ChapterLabel(p, icons[i], 40, 40, 28, ChapterRankColour(i), std::string(1, rankLetters[i]));
    }
    for (int32_t d = 0; d < 5 && ok; ++d) {
        const std::string name = "sel_chapter_diff" + std::to_string(d);
        ok = ChapterLabel(p, name.c_str(), 180, 40, 24, ChapterDifficultyColour(d), kDifficultyNames[d]);
    }
    ChapterPicture numbers{"chapter_num", 0, 0, {}}, names{"chapter_name", 0, 0, {}}, banners{"chapter_mission", 0, 0, {}};
    ChapterPicture digits{"chapter_select_digits", 0, 0, {}};
    // The chapter strips have 16 cells counted from 0, with labels from 1. Banners keep red at
    // 0x80 while green climbs from 20 to 215 and blue falls from 240 to 45. The digits carry no
    // text, just bordered cells told apart by colour, hence the text size of 0.
    ok = ok &&
         ChapterStrip(numbers, 16, 64, 64, 36, false, [](uint32_t c) { return ChapterNumberColour(int32_t(c)); },
                      [](uint32_t c) { return std::to_string(c + 1); }) &&
         ChapterStrip(names, 16, 240, 40, 24, false, [](uint32_t) { return 0x00303030u; },
                      [](uint32_t c) { return "Chapter " + std::to_string(c + 1); }) &&
         ChapterStrip(banners, 16, 320, 128, 40, false,
                      [](uint32_t c) { return ChapterRgb(0x80, 20 + 13 * c, 240 - 13 * c); },
                      [](uint32_t c) { return "Chapter " + std::to_string(c + 1); }) &&
         ChapterStrip(digits, 10, 32, 40, 0, true, [](uint32_t d) { return ChapterDigitColour(int32_t(d)); },
                      [](uint32_t) { return std::string(); });
    p.push_back(std::move(numbers));
    p.push_back(std::move(names));
    p.push_back(std::move(banners));
    p.push_back(std::move(digits));
    return ok;
}

bool PracticePictures(std::vector<ChapterPicture>& p) {
    // Written out in full because ChapterRgb cannot give the partial alpha of 0xE0.
    p.push_back(ChapterSolid("practice_window", 0xE0302018u));
    p.push_back(ChapterSolid("practice_arrow", PracticeArrowColour()));
    p.push_back(ChapterSolid("practice_side_l", ChapterRgb(0x20, 0xC0, 0xF0)));
    p.push_back(ChapterSolid("practice_side_r", ChapterRgb(0xF0, 0x60, 0x20)));
    // The chapter select package has a picture of this name too; each package brings its own copy.
    p.push_back(ChapterSolid("black_fade", ChapterRgb(0, 0, 0)));
    return ChapterLabel(p, "practice_key_help", 640, 40, 22, 0x00303030u, "Left/Right: change   Decide: start");
}

bool MissionClearPictures(std::vector<ChapterPicture>& p) {
    p.push_back(ChapterSolid("mission_clear_back", ChapterRgb(0x10, 0x10, 0x10)));
    return ChapterLabel(p, "mission_clear_label", 640, 120, 72, 0x00303030u, "MISSION CLEAR");
}

// Group 9, 46 to 56: the title, the nine rows' names and the key line.
const char* const kPracticeWordsEnglish[11] = {
    "PRACTICE", "Vitality", "Splatter", "Bar", "Ecstasy gauge", "Enemy", "Appearances", "Difficulty", "Behaviour",
    "Non-death", "Decide: start   Cancel: back"};
// Must match the English words entry by entry, since both are copied to the same text numbers by
// index.
const char* const kPracticeWordsJapanese[11] = {
    "練習", "体力", "流血", "ゲージ表示", "エクスタシーゲージ", "敵", "出現数", "難易度", "敵の行動", "不死身", "決定：開始　キャンセル：戻る"};

// One help line in both languages; m_id is its index in group 2 of the text bank.
struct PracticeHelp {
    int32_t m_id;
    const char* m_english;
    const char* m_japanese;
};
// The ids are not in order and not contiguous. The highest, 243, sets the smallest size
// AddChapterScreenTexts must give the group, so a higher id here needs that size raised.
const PracticeHelp kPracticeHelp[] = {
    {96, "Her vitality; INFINITY never runs out.", "体力です。INFINITYで減りません。"},
    {97, "How much blood the enemies spill.", "敵の流血の量です。"},
    {105, "Show the action timing bar.", "行動のタイミングバーを表示します。"},
    {243, "Keep the ecstasy gauge full.", "エクスタシーゲージを満タンに保ちます。"},
    {101, "The enemy to practise against.", "練習する敵です。"},
    {102, "How many of them appear.", "出現する数です。"},
    {103, "The enemies' difficulty.", "敵の難易度です。"},
    {104, "Whether the enemies move.", "敵が動くかどうかです。"},
    {106, "Whether she can be defeated.", "倒されないようにします。"},
};

}  // namespace

// The ranks run from 0 for none through D, C, B, A and S to 6 for V. The pictures use this
// function for their grounds, so a caller can compare pixels with the same source.
uint32_t ChapterRankColour(int32_t rank) {
    const uint32_t colours[7] = {ChapterRgb(0x80, 0x80, 0x80), ChapterRgb(0x10, 0x10, 0xF0), ChapterRgb(0x10, 0xF0, 0x10),
                                 ChapterRgb(0xF0, 0x10, 0x10), ChapterRgb(0xF0, 0xF0, 0x10), ChapterRgb(0xF0, 0x10, 0xF0),
                                 ChapterRgb(0x10, 0xF0, 0xF0)};
    // Any rank outside 0 to 6 gets the grey of rank 0 and never reads past the table.
    return colours[rank >= 0 && rank < 7 ? rank : 0];
}

uint32_t ChapterDigitColour(int32_t digit) {
    // Red climbs and blue falls by 22 a digit, so a single texel tells the digit: 0 is (30, 224,
    // 240) and 9 is (228, 224, 42). There is no range check, and from 11 on red would pass 255 and
    // spill into green.
    return ChapterRgb(30 + 22 * uint32_t(digit), 0xE0, 240 - 22 * uint32_t(digit));
}

uint32_t ChapterSignColour(bool plus) {
    // Green is 0xA0 or 0x10 here but 0xE0 in each digit cell, so a sign is not mistaken for a
    // digit.
    return plus ? ChapterRgb(0x20, 0xA0, 0x20) : ChapterRgb(0xB8, 0x10, 0x18);
}

uint32_t ChapterCrownColour(int32_t grade) {
    const uint32_t colours[4] = {ChapterRgb(0xA0, 0x60, 0x30), ChapterRgb(0xC0, 0xC0, 0xD0), ChapterRgb(0xF0, 0xC0, 0x20),
                                 ChapterRgb(0xE0, 0xF0, 0xF8)};
    // An unknown grade falls back to the colour of grade 0, which is also a real grade.
    return colours[grade >= 0 && grade < 4 ? grade : 0];
}

uint32_t ChapterSelectCrownColour(int32_t crown) {
    // Entry 0 stands for no crown; entries 1 to 4 repeat the colours of ChapterCrownColour for
    // grades 0 to 3, and the two tables should change together.
    const uint32_t colours[5] = {ChapterRgb(0x40, 0x40, 0x40), ChapterRgb(0xA0, 0x60, 0x30), ChapterRgb(0xC0, 0xC0, 0xD0),
                                 ChapterRgb(0xF0, 0xC0, 0x20), ChapterRgb(0xE0, 0xF0, 0xF8)};
    return colours[crown >= 0 && crown < 5 ? crown : 0];
}

uint32_t ChapterNumberColour(int32_t chapter) {
    // Takes the chapter counted from 0: chapter 0 gives (20, 240, 128) and chapter 15 gives (215,
    // 45, 128). The parts stay in range up to 18; at 19 red would be 267 and green would wrap
    // below zero.
    return ChapterRgb(20 + 13 * uint32_t(chapter), 240 - 13 * uint32_t(chapter), 0x80);
}

uint32_t ChapterDifficultyColour(int32_t difficulty) {
    // In the order of kDifficultyNames, from CASUAL to BERSERK; other values get the first colour.
    const uint32_t colours[5] = {ChapterRgb(0x20, 0xC0, 0x20), ChapterRgb(0xE0, 0x90, 0x10), ChapterRgb(0xD0, 0x10, 0x10),
                                 ChapterRgb(0x90, 0x10, 0xD0), ChapterRgb(0x60, 0x00, 0x00)};
    return colours[difficulty >= 0 && difficulty < 5 ? difficulty : 0];
}

uint32_t PracticeArrowColour() {
    return ChapterRgb(0xF0, 0xF0, 0x20);
}

void WriteChapterScreenPictures(DataFolder& folder) {
    struct Package {
        const char* m_name;
        bool (*m_make)(std::vector<ChapterPicture>&);
    };
    const Package packages[] = {{"chapter_result", ChapterResultPictures},
                                {"chapter_select", ChapterSelectPictures},
                                {"practice", PracticePictures},
                                {"mission_clear", MissionClearPictures}};
    // Packages stand alone: if the pictures of one cannot be made, its path is recorded as failed
    // and the loop goes on to the next.
    for (const Package& package : packages) {
        std::vector<ChapterPicture> pictures;
        if (!package.m_make(pictures)) {
            folder.fail(std::string("2D/") + package.m_name + ".cat");
            continue;
        }
        WriteChapterPackage(folder, package.m_name, pictures);
    }
}

void AddChapterScreenTexts(zodivtools::TextBankGroups& bank, bool english) {
    // The bank grows before references to its groups are taken, since a later resize could move
    // them. Each resize only enlarges, so texts already placed by others are kept.
    if (bank.size() < 10) bank.resize(10);
    std::vector<std::string>& help = bank[2];
    if (help.size() < 244) help.resize(244);
    for (int32_t c = 0; c < 16; ++c) {
        const std::string n = std::to_string(c + 1);
        // Chapters 1 to 16 fill entries 17 to 32, below the lowest practice id, 96.
        help[size_t(17 + c)] = english ? "Chapter " + n + ": play it again." : "チャプター" + n + "をもう一度遊びます。";
    }
    for (const PracticeHelp& h : kPracticeHelp) help[size_t(h.m_id)] = english ? h.m_english : h.m_japanese;
    std::vector<std::string>& words = bank[9];
    if (words.size() < 57) words.resize(57);
    // The eleven words fill entries 46 to 56, which is why the group needs at least 57.
    for (size_t i = 0; i < 11; ++i) words[46 + i] = english ? kPracticeWordsEnglish[i] : kPracticeWordsJapanese[i];
}

}  // namespace sampledata
