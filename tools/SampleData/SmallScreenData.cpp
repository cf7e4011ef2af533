// The small screens' sample data: the picture package "defeat_count" of the
// mission's defeat counter (a strip of the digits 0 to 9 and the separator
// "/" in cells of 40 x 48, written in white on dark cells of our own, the
// plate behind them and the base it hides in the pause menu).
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

constexpr int32_t kDefeatTextureType = 3;
constexpr uint32_t kDefeatCellWidth = 40;
constexpr uint32_t kDefeatCellHeight = 48;
constexpr uint32_t kDefeatCells = 11;  // 0-9, then "/"

struct DefeatPicture {
    std::string m_name;
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_texels;  // 0xAABBGGRR, top row first
};

DefeatPicture DefeatSolid(const char* name, uint32_t colour) {
    return {name, 8, 8, std::vector<uint32_t>(64, colour)};
}

// Empty texels when a glyph cannot be drawn.
DefeatPicture DefeatDigitStrip() {
    DefeatPicture strip{"defeat_digits", kDefeatCells * kDefeatCellWidth, kDefeatCellHeight, {}};
    strip.m_texels.assign(size_t(strip.m_width) * strip.m_height, 0u);
    for (uint32_t i = 0; i < kDefeatCells; ++i) {
        std::vector<uint32_t> cell(size_t(kDefeatCellWidth) * kDefeatCellHeight, 0xFF402010u);
        const std::string text = i < 10 ? std::to_string(i) : "/";
        if (zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, 40, text, 0xFFFFFFFFu, -1, kDefeatCellWidth,
                                     kDefeatCellHeight, cell) != Zodiv::PE_NOERR) {
            return {};
        }
        for (uint32_t y = 0; y < kDefeatCellHeight; ++y) {
            std::copy_n(cell.begin() + ptrdiff_t(y * kDefeatCellWidth), kDefeatCellWidth,
                        strip.m_texels.begin() + ptrdiff_t(y * strip.m_width + i * kDefeatCellWidth));
        }
    }
    return strip;
}

}  // namespace

void WriteSmallScreenPictures(DataFolder& folder) {
    const char* path = "2D/defeat_count.cat";
    const std::vector<DefeatPicture> pictures = {DefeatDigitStrip(), DefeatSolid("defeat_back", 0xC0000000u),
                                                 DefeatSolid("defeat_base", 0xFF3060C0u)};
    // The reflection lays the clusters out: the engine runs while they are written.
    bool written = !pictures[0].m_texels.empty() && Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    zodivtools::PackageWriter writer;
    for (const DefeatPicture& picture : pictures) {
        std::vector<uint8_t> cluster;
        written = written && zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(),
                                                             cluster) == Zodiv::PE_NOERR;
        if (written) writer.addFile(kDefeatTextureType, cluster, picture.m_name.c_str());
    }
    if (!written) {
        folder.fail(path);
        return;
    }
    folder.write(path, writer.write({}));
    folder.addFname("2D", "2D", "defeat_count", "CAT", path);
}

}  // namespace sampledata
