// The mission select's sample data: the picture package "mission_select" of
// its layout script (plain colours and colour strips of our own, so that
// tests tell the parts apart by their pixels; the missions' numbers and
// names written on their cells) and the help lines of its
// missions (text-bank group 2, entries 149 to 188).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SampleData.h"
#include "ZodivFontWriter.h"

namespace sampledata {

namespace {

constexpr int32_t kTextureType = 3;

struct TexelPicture {
    std::string m_name;
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_texels;  // 0xAABBGGRR, top row first
};

TexelPicture Solid(const char* name, uint32_t colour) {
    return {name, 8, 8, std::vector<uint32_t>(64, colour)};
}

// count cells of width x height side by side, cell i in colour(i); with a
// border, the outermost texels of each cell are clear, so that an empty
// texel rectangle (which samples a corner) shows nothing.
template <class Colour>
TexelPicture Strip(const char* name, uint32_t count, uint32_t width, uint32_t height, bool border, Colour colour) {
    TexelPicture p{name, count * width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < count * width; ++x) {
            const uint32_t cell = x / width, u = x % width;
            const bool edge = border && (u == 0 || u == width - 1 || y == 0 || y == height - 1);
            p.m_texels.push_back(edge ? 0u : colour(cell));
        }
    }
    return p;
}

// A strip whose cell i is a picture of colour(i) with the line text(i) on it,
// in white; false when a line cannot be drawn.
template <class Colour, class Text>
bool TextStrip(TexelPicture& strip, uint32_t count, uint32_t width, uint32_t height, uint32_t textSize, Colour colour,
               Text text) {
    strip.m_width = count * width;
    strip.m_height = height;
    strip.m_texels.assign(size_t(strip.m_width) * height, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> cell(size_t(width) * height, colour(i));
        if (zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, textSize, text(i), 0xFFFFFFFFu, -1, width, height,
                                     cell) != Zodiv::PE_NOERR) {
            return false;
        }
        for (uint32_t y = 0; y < height; ++y) {
            std::copy_n(cell.begin() + ptrdiff_t(y * width), width,
                        strip.m_texels.begin() + ptrdiff_t(y * strip.m_width + i * width));
        }
    }
    return true;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | b << 16 | g << 8 | r;
}

}  // namespace

uint32_t MissionNumberColour(int32_t mission) {
    return Rgb(20 + 11 * uint32_t(mission), 240 - 11 * uint32_t(mission), 0x80);
}

uint32_t MissionDigitColour(int32_t digit) {
    return Rgb(30 + 22 * uint32_t(digit), 0xE0, 240 - 22 * uint32_t(digit));
}

uint32_t MissionRankColour(int32_t rank) {
    const uint32_t colours[] = {Rgb(0x80, 0x80, 0x80), Rgb(0x10, 0x10, 0xF0), Rgb(0x10, 0xF0, 0x10), Rgb(0xF0, 0x10, 0x10),
                                Rgb(0xF0, 0xF0, 0x10), Rgb(0xF0, 0x10, 0xF0), Rgb(0x10, 0xF0, 0xF0)};
    return colours[rank];
}

uint32_t MissionDifficultyColour(int32_t difficulty) {
    const uint32_t colours[] = {Rgb(0x20, 0xC0, 0x20), Rgb(0xE0, 0x90, 0x10), Rgb(0xD0, 0x10, 0x10)};
    return colours[difficulty];
}

namespace {

// Empty when a picture with text could not be drawn.
std::vector<TexelPicture> Pictures() {
    std::vector<TexelPicture> pictures = {
        Solid("chapter_window", Rgb(0x30, 0x30, 0x30)),
        Solid("chapter_cursor", Rgb(0xF0, 0xE0, 0x20)),
        Solid("chapter_add", Rgb(0x60, 0x20, 0x90)),
        Solid("chapter_add_n", Rgb(0x20, 0x90, 0x60)),
        Solid("chapter_clear_easy", Rgb(0x40, 0xC0, 0x40)),
        Solid("chapter_clear_hard", Rgb(0xC0, 0x40, 0x40)),
        Solid("common_cursor_up_b", Rgb(0xF0, 0xF0, 0xF0)),
        Solid("common_cursor_down_b", Rgb(0xF0, 0xF0, 0xF0)),
        Solid("common_cursor_left_b", Rgb(0xF0, 0xF0, 0xF0)),
        Solid("common_cursor_right_b", Rgb(0xF0, 0xF0, 0xF0)),
        Solid("sel_chapter_diff_base", Rgb(0xFF, 0xFF, 0xFF)),
        Solid("sel_chapter_diff0", MissionDifficultyColour(0)),
        Solid("sel_chapter_diff1", MissionDifficultyColour(1)),
        Solid("sel_chapter_diff2", MissionDifficultyColour(2)),
        Solid("black_fade", Rgb(0, 0, 0)),
    };
    // The rank letters "-dcbasv".
    const char* const letters = "-dcbasv";
    for (int32_t i = 0; i < 7; ++i) {
        pictures.push_back(Solid(("hud_rank_" + std::string(1, letters[i])).c_str(), MissionRankColour(i)));
    }
    // Mission numbers (on the rows) and banners (the focused mission's
    // name): cell i is mission i + 1.
    TexelPicture numbers{"chapter_num", 0, 0, {}}, banners{"chapter_mission", 0, 0, {}};
    const bool drawn =
        TextStrip(numbers, 20, 64, 64, 36, [](uint32_t i) { return MissionNumberColour(int32_t(i)); },
                  [](uint32_t i) { return std::to_string(i + 1); }) &&
        TextStrip(banners, 20, 320, 128, 48, [](uint32_t i) { return Rgb(0x80, 20 + 11 * i, 240 - 11 * i); },
                  [](uint32_t i) { return "Mission " + std::to_string(i + 1); });
    if (!drawn) return {};
    pictures.push_back(std::move(numbers));
    pictures.push_back(std::move(banners));
    // Digits 0 to 9 in cells of 32 x 40.
    pictures.push_back(
        Strip("mission_digits", 10, 32, 40, true, [](uint32_t d) { return MissionDigitColour(int32_t(d)); }));
    return pictures;
}

}  // namespace

void WriteMissionSelectPictures(DataFolder& folder) {
    const char* path = "2D/mission_select.cat";
    // The reflection lays the clusters out: the engine runs while they are written.
    const std::vector<TexelPicture> pictures = Pictures();
    bool written = !pictures.empty() && Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    zodivtools::PackageWriter writer;
    for (const TexelPicture& picture : pictures) {
        std::vector<uint8_t> cluster;
        written = written && zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(),
                                                             cluster) == Zodiv::PE_NOERR;
        if (written) writer.addFile(kTextureType, cluster, picture.m_name.c_str());
    }
    // The engine stays up, as after the effect data: a caller that had started
    // it before the build goes on using it.
    if (!written) {
        folder.fail(path);
        return;
    }
    folder.write(path, writer.write({}));
    folder.addFname("2D", "2D", "mission_select", "CAT", path);
}

void AddMissionHelpTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 3) bank.resize(3);
    std::vector<std::string>& help = bank[2];
    if (help.size() < 189) help.resize(189);
    for (int32_t m = 0; m < 20; ++m) {
        const std::string n = std::to_string(m + 1);
        help[size_t(149 + m)] = english ? "Mission " + n + ": clear the area against the stronger enemies."
                                        : "ミッション" + n + "：強敵のいるエリアを制圧せよ。";
        help[size_t(169 + m)] = english ? "Mission " + n + ": clear the area." : "ミッション" + n + "：エリアを制圧せよ。";
    }
}

}  // namespace sampledata
