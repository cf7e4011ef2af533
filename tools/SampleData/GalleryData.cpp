// The gallery's sample data: the list and profile windows' pictures, the
// file-name group "Gallery" with two illustrations (a wide one, red on the
// left half and blue on the right, and a narrow one, green above and yellow
// below), the sound list (two tracks of the "BGM" sheet, two voices of the
// "ACT_V0" and "ACT_V1" sheets) and the voice sheets it names; the model
// viewer's characters: the eight heroines by their base names, each with her
// model list, and an extra character "ex_doll" put together from her own
// packages (the rigged figure, two colour sets, two motion packages, an
// option model hung on her left hand) with her voice sheet.
#include <iterator>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "Engine/ZodivEngine.h"
#include "GalleryWriter.h"
#include "HeroineFigure.h"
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
     {{"gallery_back", 4, 4, GALLERY_BACK_COLOUR},
      {"gallery_cursor", 4, 4, 0xFF20A0E0u},
      Label("gallery_label_profile", 500, 56, "Profile", kGalleryInk, 30),
      Label("gallery_label_sound", 500, 56, "Sound", kGalleryInk, 30),
      Label("gallery_label_illust", 500, 56, "Illustrations", kGalleryInk, 30),
      Label("gallery_label_tracks", 500, 56, "Music", kGalleryInk, 30),
      Label("gallery_label_voices", 500, 56, "Voices", kGalleryInk, 30),
      Label("gallery_label_character", 300, 40, "Character", kGalleryInk, 26),
      Label("gallery_label_costume", 300, 40, "Costume", kGalleryInk, 26),
      Label("gallery_label_action", 300, 40, "Action", kGalleryInk, 26),
      Label("gallery_label_voice", 300, 40, "Voice", kGalleryInk, 26),
      Label("gallery_label_profile_text", 300, 40, "Profile", kGalleryInk, 26)}},
};

struct GalleryText {
    size_t m_group;
    size_t m_id;
    const char* m_english;
    const char* m_japanese;
};

// Help lines of the top menu (273 on), the profile menu (276 on) and the
// sound menu (281 on); the model viewer's profile texts (group 4, one per
// character from 0); the illustrations' names (group 4 from 94).
const GalleryText kGalleryTexts[] = {
    {2, 273, "A character's model, costumes, actions and voices.", "キャラクターのモデルと衣装と動きと声を見ます。"},
    {2, 274, "Listen to the music and the voices.", "音楽と声を聞きます。"},
    {2, 275, "View the illustrations you have unlocked.", "手に入れたイラストを見ます。"},
    {2, 276, "Choose the character to show.", "表示するキャラクターを選びます。"},
    {2, 277, "Choose her costume.", "衣装を選びます。"},
    {2, 278, "Choose the action she performs.", "動きを選びます。"},
    {2, 279, "Play one of her voices.", "声を再生します。"},
    {2, 280, "Read her profile.", "プロフィールを読みます。"},
    {2, 281, "Listen to the music tracks.", "音楽を聞きます。"},
    {2, 282, "Listen to the voices.", "声を聞きます。"},
    {4, 0, "Hinata: quick with a blade.", "ひなた：剣の速い子。"},
    {4, 1, "Hinata, awakened.", "ひなた（覚醒）。"},
    {4, 2, "Kaede: strikes from afar.", "かえで：遠くから攻める子。"},
    {4, 3, "Kaede, awakened.", "かえで（覚醒）。"},
    {4, 4, "Ena: hits hard up close.", "えな：近くで強く打つ子。"},
    {4, 5, "Ena, awakened.", "えな（覚醒）。"},
    {4, 6, "Miyu: quick on her feet.", "みゆ：足の速い子。"},
    {4, 7, "Miyu, awakened.", "みゆ（覚醒）。"},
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

// The model viewer's characters in the order of their "BASE" entries: the
// eight heroines (index = character id), then the extra one.
const char* const kGalleryCharacters[] = {"pl00", "pl00evol", "pl01", "pl01evol", "pl02", "pl02evol", "pl03", "pl03evol"};
constexpr const char* kExtraCharacter = "ex_doll";

kzrtools::ModelListSource HeroineModelList(int32_t character) {
    kzrtools::ModelListSource list;
    list.m_scale = 1.0f;
    list.m_targetOffset[0] = GALLERY_CAMERA_OFFSET_X;
    list.m_targetOffset[1] = character % 2 == 1 ? 10.0f : 0.0f;
    list.m_actions = {{"idle", "Stand"}, {"attack1\nattack2\nattack3", "Combo"}, {"guard", "Guard"}};
    list.m_voices = {{"v0_attack", "Attack!"}, {"v1_call", "Over here!"}};
    return list;
}

std::vector<uint8_t> ColourSet(uint32_t texel) {
    ActorPackageSource source;
    std::vector<uint8_t> picture;
    if (zodivtools::WriteSolidPictureCluster(4, 4, texel, picture) != Zodiv::PE_NOERR) return {};
    source.m_textures.emplace_back("ATR_SRCCOL", picture);
    return WriteActorPackage(source, false);
}

void WriteModelViewerCharacters(DataFolder& folder) {
    for (int32_t c = 0; c < int32_t(std::size(kGalleryCharacters)); ++c) {
        const std::string path = std::string("Gallery/model_list_") + kGalleryCharacters[c] + ".cat";
        folder.write(path, kzrtools::WriteGalleryListPackage(kzrtools::WriteModelList(HeroineModelList(c))));
        folder.addFname(kGalleryTable, kGalleryGroup, kGalleryCharacters[c], "BASE", path);
        folder.addFname(kGalleryTable, kGalleryGroup, kGalleryCharacters[c], "LIST_BIN", path);
    }
    const std::string base = std::string("Gallery/") + kExtraCharacter;
    kzrtools::ModelListSource list;
    list.m_scale = 0.8f;
    list.m_targetOffset[0] = GALLERY_CAMERA_OFFSET_X;
    list.m_targetOffset[1] = -20.0f;
    list.m_actions = {{"idle", "Stand"}, {"attack1\nattack2", "Two steps"}};
    list.m_voices = {{"v1_call", "Over here!"}};
    folder.write(base + "_list.cat", kzrtools::WriteGalleryListPackage(kzrtools::WriteModelList(list)));
    folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "LIST_BIN", base + "_list.cat");
    folder.write(base + ".cat", SampleHeroinePackage());
    folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "BASE", base + ".cat");
    const uint32_t colours[] = {0xFF40A0F0u, 0xFFF0A040u};  // 0xAABBGGRR: orange, light blue
    for (size_t i = 0; i < std::size(colours); ++i) {
        const std::string path = base + "_col" + std::to_string(i + 1) + ".cat";
        folder.write(path, ColourSet(colours[i]));
        folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "TEX", path);
    }
    for (int32_t i = 1; i <= 2; ++i) {
        const std::string path = base + "_mot" + std::to_string(i) + ".cat";
        folder.write(path, SampleHeroineMotionsPackage());
        folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "MOT", path);
    }
    // The option model's entry name says where it hangs.
    ActorPackageSource option = MakeSampleItem(3.0f);
    if (!option.m_models.empty()) option.m_models[0].first = "copy_hand_L";
    folder.write(base + "_opt.cat", WriteActorPackage(option, false));
    folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "OPT", base + "_opt.cat");
    folder.addFname(kGalleryTable, kGalleryGroup, kExtraCharacter, "VOICE", "Sound/vACT_V1.acb");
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
    WriteModelViewerCharacters(folder);
}

}  // namespace sampledata
