// The gallery's sample data: the list and profile windows' pictures, the
// file-name group "Gallery" with two illustrations (a wide one, red on the
// left half and blue on the right, and a narrow one, green above and yellow
// below), the sound list (two tracks of the "BGM" sheet, two voices of the
// "ACT_V0" and "ACT_V1" sheets) and the voice sheets it names.
#include <iterator>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "GalleryWriter.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

constexpr const char* kGalleryTable = "Gallery";
constexpr const char* kGalleryGroup = "Gallery";
constexpr uint32_t kGalleryInk = 0xFFF0F0F0u;

const PicturePackage kGalleryPackages[] = {
    {"gallery_window",
     {{"gallery_window_panel", 4, 4, 0xE0402818u},
      {"gallery_window_track", 4, 4, 0xFF302020u},
      {"gallery_window_thumb", 4, 4, 0xFF2020E0u},
      {"gallery_window_arrow", 4, 4, 0xFFC0C0C0u},
      {"gallery_window_cursor", 4, 4, 0xFF20D0F0u}}},
    {"profile_window", {{"profile_window_panel", 4, 4, 0xE0283040u}}},
    {"gallery",
     {{"gallery_back", 4, 4, 0xFF301810u},
      {"gallery_cursor", 4, 4, 0xFF20A0E0u},
      Label("gallery_label_profile", 500, 56, "Profile", kGalleryInk, 30),
      Label("gallery_label_sound", 500, 56, "Sound", kGalleryInk, 30),
      Label("gallery_label_illust", 500, 56, "Illustrations", kGalleryInk, 30),
      Label("gallery_label_tracks", 500, 56, "Music", kGalleryInk, 30),
      Label("gallery_label_voices", 500, 56, "Voices", kGalleryInk, 30)}},
};

struct GalleryText {
    size_t m_group;
    size_t m_id;
    const char* m_english;
    const char* m_japanese;
};

// Help lines of the top menu (273 on) and the sound menu (281 on); the
// illustrations' names (group 4 from 94).
const GalleryText kGalleryTexts[] = {
    {2, 273, "A character's model, costumes, actions and voices.", "キャラクターのモデルと衣装と動きと声を見ます。"},
    {2, 274, "Listen to the music and the voices.", "音楽と声を聞きます。"},
    {2, 275, "View the illustrations you have unlocked.", "手に入れたイラストを見ます。"},
    {2, 281, "Listen to the music tracks.", "音楽を聞きます。"},
    {2, 282, "Listen to the voices.", "声を聞きます。"},
    {4, 94, "Sunset over the bay", "入り江の夕日"},
    {4, 95, "The tower", "塔"},
};

// A picture split in two halves: left and right, or top and bottom.
std::vector<uint32_t> Halves(uint32_t width, uint32_t height, bool sideBySide, uint32_t first, uint32_t second) {
    std::vector<uint32_t> texels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            texels[size_t(y) * width + x] = (sideBySide ? x < width / 2 : y < height / 2) ? first : second;
    return texels;
}

void WriteIllustration(DataFolder& folder, const std::string& name, uint32_t width, uint32_t height, bool sideBySide,
                       uint32_t first, uint32_t second) {
    const std::string path = "Gallery/" + name + ".cat";
    const std::vector<uint32_t> texels = Halves(width, height, sideBySide, first, second);
    std::vector<uint8_t> cluster;
    if (zodivtools::WritePictureCluster(width, height, texels.data(), cluster) != Zodiv::PE_NOERR) {
        folder.fail(path);
        return;
    }
    zodivtools::PackageWriter package;
    package.addFile(3, cluster, name.c_str());
    folder.write(path, package.write({}));
    folder.addFname(kGalleryTable, kGalleryGroup, "ILLUST", "CAT", path);
}

}  // namespace

void AddGalleryTexts(zodivtools::TextBankGroups& bank, bool english) {
    for (const GalleryText& text : kGalleryTexts) {
        if (bank.size() <= text.m_group) bank.resize(text.m_group + 1);
        std::vector<std::string>& group = bank[text.m_group];
        if (group.size() <= text.m_id) group.resize(text.m_id + 1);
        group[text.m_id] = english ? text.m_english : text.m_japanese;
    }
}

void WriteGalleryData(DataFolder& folder) {
    WritePicturePackages(folder, kGalleryPackages, std::size(kGalleryPackages));
    // The picture writer lays clusters out through the engine's reflection;
    // WritePicturePackages has started it.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Gallery");
        return;
    }
    WriteIllustration(folder, "illust_wide", 192, 54, true, 0xFF0000E0u, 0xFFE00000u);
    WriteIllustration(folder, "illust_narrow", 48, 108, false, 0xFF00C000u, 0xFF00E0E0u);

    const std::vector<uint8_t> sounds = kzrtools::WriteSoundList(
        {{"bgm_title", "Title"}, {"bgm_gallery", "Gallery"}}, {{"v0_attack", "Attack!"}, {"v1_call", "Over here!"}});
    folder.write("Gallery/sound_list.cat", kzrtools::WriteGalleryListPackage(sounds));
    folder.addFname(kGalleryTable, kGalleryGroup, "SOUND", "LIST_BIN", "Gallery/sound_list.cat");
    // A voice sheet is the entry's base name without its first character.
    folder.addFname(kGalleryTable, kGalleryGroup, "SOUND", "VOICE", "Sound/vACT_V0.acb");
    folder.addFname(kGalleryTable, kGalleryGroup, "SOUND", "VOICE", "Sound/vACT_V1.acb");
}

}  // namespace sampledata
