// The pictures of the system overlays' and the start-up flow's scripts, one
// picture package per script under the file-name group "2D": plain colours
// of our own, sized as the scripts lay them out (small pictures are
// stretched by the scripts; backdrops of 64 x 36 by 20 to the whole layout),
// the title's logo with the game's name on it.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "CatContainer.h"
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SampleData.h"
#include "ZodivFontWriter.h"

namespace sampledata {

namespace {

constexpr int32_t kTextureType = 3;

const PicturePackage kPackages[] = {
    {"exit_window",
     {{"exit_window_back", 8, 8, 0xFF000000u},
      {"exit_window_frame", 8, 8, 0xFF5A2814u},
      {"exit_window_cursor", 136, 76, 0xFF20D0F0u},
      {"common_yes", 112, 48, 0xFF40A040u},
      {"common_no", 112, 48, 0xFF4040B0u}}},
    {"loading_tips",
     {{"loading_back", 8, 8, 0xFF140A0Au},
      {"loading_frame", 8, 8, 0xFF3C2818u},
      {"loading_track", 8, 8, 0xFF606060u},
      {"bar", 36, 16, 0xFFFFFFFFu},
      {"load_l1", 32, 32, 0xFF30B0F0u},
      {"load_r1", 32, 32, 0xFF30B0F0u},
      // the keyboard prompts the arrows become with keyboard prompts chosen
      {"common00_034", 32, 32, 0xFFF0B030u},
      {"common00_033", 32, 32, 0xFFF0B030u}}},
    {"warning", {{"warning", 64, 36, 0xFF101060u}}},
    {"prologue", {{"prologue_back", 64, 36, 0xFF402010u}}},
    {"savechois",
     {{"window_base", 64, 36, 0xFF505050u},
      {"slot_select_cursor", 64, 4, 0xFF20C0E0u},
      {"scroll_bar_base", 4, 64, 0xFFC0C0C0u},
      // the thumb is one texel high: the list stretches it to its length
      {"scroll_bar_redc", 12, 1, 0xFF2020D0u},
      {"scroll_bar_redu", 12, 8, 0xFF1010A0u},
      {"scroll_bar_redd", 12, 8, 0xFF1010A0u}}},
    {"title",
     {{"title_back", 64, 36, 0xFF602000u},
      {"title_logo", 512, 128, 0xFF28B4E6u, "Kazerin Q5: Tumult", 0xFF10204Au, 48}}},
    {"common", {{"common_yes", 32, 16, 0xFF40C040u}, {"common_no", 32, 16, 0xFF4040C0u}}},
};

// The picture's text over its colour: one line, or one character per cell.
bool DrawPictureText(const Picture& picture, std::vector<uint32_t>& texels) {
    const std::string text = picture.m_text;
    if (picture.m_cells == 0) {
        return zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, picture.m_textSize, text, picture.m_ink,
                                        picture.m_textLeft, picture.m_width, picture.m_height,
                                        texels) == Zodiv::PE_NOERR;
    }
    const uint32_t width = picture.m_width / picture.m_cells;
    for (uint32_t i = 0; i < picture.m_cells && i < text.size(); ++i) {
        std::vector<uint32_t> cell(size_t(width) * picture.m_height, picture.m_colour);
        if (zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, picture.m_textSize, text.substr(i, 1), picture.m_ink,
                                     -1, width, picture.m_height, cell) != Zodiv::PE_NOERR) {
            return false;
        }
        for (uint32_t y = 0; y < picture.m_height; ++y) {
            std::copy_n(cell.begin() + ptrdiff_t(y * width), width,
                        texels.begin() + ptrdiff_t(y * picture.m_width + i * width));
        }
    }
    return true;
}

}  // namespace

void WritePicturePackages(DataFolder& folder, const PicturePackage* packages, size_t count) {
    // The reflection lays the clusters out: the engine runs while they are
    // written, and stays up for whoever ran it before (a test's device) and
    // for the areas after; the process exit takes it down.
    const bool started = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    for (const PicturePackage& package : std::span(packages, count)) {
        const std::string path = std::string("2D/") + package.m_name + ".cat";
        zodivtools::PackageWriter writer;
        bool written = started;
        for (const Picture& picture : package.m_pictures) {
            std::vector<uint32_t> texels(size_t(picture.m_width) * picture.m_height, picture.m_colour);
            if (written && picture.m_text != nullptr) written = DrawPictureText(picture, texels);
            std::vector<uint8_t> cluster;
            written = written && zodivtools::WritePictureCluster(picture.m_width, picture.m_height, texels.data(),
                                                                 cluster) == Zodiv::PE_NOERR;
            if (written) writer.addFile(kTextureType, cluster, picture.m_name);
        }
        if (!written) {
            folder.fail(path);
            continue;
        }
        folder.write(path, writer.write({}));
        folder.addFname("2D", "2D", package.m_name, "CAT", path);
    }
}

void WriteOverlayPictures(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
