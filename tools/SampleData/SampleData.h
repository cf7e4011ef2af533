#pragma once
// The sample-data builder: writes the data folder the game boots from, from
// sources kept in the repo. Each area of the game has one function that
// writes its files and names them in the file-name tables; the tables are
// written last. A new area adds its function to the list in SampleData.cpp.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AccessoryWriter.h"
#include "FnameWriter.h"
#include "client/ClientTable.h"
#include "TextBankWriter.h"

namespace sampledata {

class DataFolder {
public:
    explicit DataFolder(std::filesystem::path root) : m_root(std::move(root)) {}

    const std::filesystem::path& root() const { return m_root; }
    // Writes a file below the folder, making its folders.
    void write(const std::string& relativePath, const std::vector<uint8_t>& bytes);
    // An entry of the file-name table "Fnames/<table>.fnm".
    void addFname(const std::string& table, const std::string& group, const std::string& name,
                  const std::string& type, const std::string& path);
    // Writes every table; the folder "Fnames" exists even when no area names a file.
    void writeFnameTables();
    // The empty save folder "savedata", so that the game saves from the folder as built.
    void makeSaveFolder();
    // A file its area could not make.
    void fail(const std::string& relativePath) { m_failures.push_back(relativePath); }
    // The files that could not be written.
    const std::vector<std::string>& failures() const { return m_failures; }
    const std::vector<std::string>& written() const { return m_written; }

private:
    std::filesystem::path m_root;
    std::map<std::string, zodivtools::FnameWriter> m_tables;
    std::vector<std::string> m_written;
    std::vector<std::string> m_failures;
};

// A picture package of plain colours of our own, named in the file-name
// group "2D"; scripts stretch the small pictures to the size they lay out.
// A picture with text carries one line in the boot font's face and is drawn
// at the size it is laid out, so that the words stay sharp.
struct Picture {
    const char* m_name;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_colour;  // 0xAABBGGRR
    const char* m_text = nullptr;  // UTF-8
    uint32_t m_ink = 0;            // 0xAABBGGRR
    uint32_t m_textSize = 0;       // pixels per em
    int32_t m_textLeft = -1;       // texels from the left edge; -1 centres the line
    // Above 0: the picture is a strip of that many cells side by side, and
    // the text's characters (ASCII) are centred one in each cell.
    uint32_t m_cells = 0;
};

// Words alone on a clear picture, laid over a frame: the clear texels carry
// the ink's colour, so that filtering at the glyphs' edges never darkens them.
constexpr Picture Label(const char* name, uint32_t width, uint32_t height, const char* text, uint32_t ink,
                        uint32_t textSize, int32_t textLeft = -1) {
    return {name, width, height, ink & 0x00FFFFFFu, text, ink, textSize, textLeft};
}

// The digits 0 to 9 in ten cells of a strip, as the layouts cut them (cell d
// from texel x d x width / 10), in the ink on a clear picture.
constexpr Picture Digits(const char* name, uint32_t width, uint32_t height, uint32_t ink, uint32_t textSize) {
    return {name, width, height, ink & 0x00FFFFFFu, "0123456789", ink, textSize, -1, 10};
}

struct PicturePackage {
    const char* m_name;
    std::vector<Picture> m_pictures;
};

void WritePicturePackages(DataFolder& folder, const PicturePackage* packages, size_t count);

// The sample save, "savedata/SAVEDATAnn" of a slot (0 to 19): a new game
// with SAMPLE_SAVE_ORBS orbs to buy with, whose first heroine also owns the
// second weapon of her first slot; the story's last chapter is cleared on the
// first difficulty (in SAMPLE_SAVE_LAST_CHAPTER_TIME hundredths of a
// second), so the main menu's gallery is open. It starts the progress state afresh in
// this process to build the file, as the game does for a new one.
constexpr int32_t SAMPLE_SAVE_ORBS = 30000;
constexpr int32_t SAMPLE_SAVE_SPARE_WEAPON = 1;
constexpr int32_t SAMPLE_SAVE_LAST_CHAPTER_TIME = 360000;
bool WriteSampleSave(DataFolder& folder, int32_t slot);

// The areas.
void WriteEventScriptPackages(DataFolder& folder);
void WriteOverlayPictures(DataFolder& folder);
void WriteProgressTables(DataFolder& folder);
void WriteSoundData(DataFolder& folder);
// The frequency of the sine a sample cue plays (the first sheet that has
// the name); 0 for a name no sample sheet has.
float SampleCueFrequency(const std::string& cueName);
void WriteSceneData(DataFolder& folder);
void WriteShaderSetData(DataFolder& folder);
void WriteMovieData(DataFolder& folder);
void WriteTextBank(DataFolder& folder);
void WriteClientTable(DataFolder& folder);
void WriteFontData(DataFolder& folder);
void WriteEffectData(DataFolder& folder);
void WriteStartupData(DataFolder& folder);
void WriteMenuWindowPictures(DataFolder& folder);
void WriteAccessoryData(DataFolder& folder);
void WriteStoryMenuData(DataFolder& folder);
void WriteMenuCtrlData(DataFolder& folder);
// The menus' backdrop (0xAABBGGRR), in the frame layout "mainmenu_frame". It
// leaves a window open on the right of the screen (layout units about its
// centre: x from 240 to 620, y from -280 to 300), beside the main menu's
// frames, where the menu scene's heroine is seen.
inline constexpr uint32_t MENU_BACK_COLOUR = 0xFF281810u;
inline constexpr float MENU_HEROINE_WINDOW[4] = {240.0f, -280.0f, 620.0f, 300.0f};
// The menu scene's camera package ("menu_chr_camera", group "ACTOR"): one
// still clip that the script "menu_chr" plays whenever the main menu comes
// up. From this place, looking along -z, the heroine standing at the origin
// stands in the backdrop's window.
void WriteMenuSceneData(DataFolder& folder);
inline constexpr float MENU_CAMERA_POSITION[3] = {-130.0f, 85.0f, 400.0f};
// The sample placement and the enemy catalogue with its parameter table.
void WriteStageData(DataFolder& folder);
// The sample field, its parameter records and its lights' packages.
void WriteFieldData(DataFolder& folder);
// Statues, traps and the sample field's gimmick (StagePropsData.cpp).
void WriteStagePropsData(DataFolder& folder);
// The field items' model packages of the file-name group "Item".
void WriteFieldItemData(DataFolder& folder);
// The unlock messages (text group 6), into one bank of the sample text bank.
void AddUnlockTexts(zodivtools::TextBankGroups& bank, bool english);
void WriteMissionSelectPictures(DataFolder& folder);

// The mission select's help lines (group 2, entries 149 to 188) added to a bank.
void AddMissionHelpTexts(zodivtools::TextBankGroups& bank, bool english);
void WriteOptionPictures(DataFolder& folder);
void AddOptionTexts(zodivtools::TextBankGroups& bank, bool english);
void WriteQuestPictures(DataFolder& folder);
void WriteSmallScreenPictures(DataFolder& folder);
void WriteRankingPictures(DataFolder& folder);
void WritePausePictures(DataFolder& folder);
// The gallery's window pictures, illustrations, sound list and voice sheets.
void WriteGalleryData(DataFolder& folder);
// The gallery's backdrop (0xAABBGGRR) leaves a window open on the right of
// the screen (layout units about its centre: x from 0 to 500, y from -300 to
// 300), where the model viewer shows its character: the sample model lists
// move the viewer's camera GALLERY_CAMERA_OFFSET_X across, so that the
// figure stands there, beside the profile menu on the left.
inline constexpr uint32_t GALLERY_BACK_COLOUR = 0xFF301810u;
inline constexpr float GALLERY_WINDOW[4] = {0.0f, -300.0f, 500.0f, 300.0f};
inline constexpr float GALLERY_CAMERA_OFFSET_X = -200.0f;
// Packages several areas write more than once, made once a process (while
// the engine runs): the rigged heroine, her motions and a small item box.
const std::vector<uint8_t>& SampleHeroinePackage();
const std::vector<uint8_t>& SampleHeroineMotionsPackage();
const std::vector<uint8_t>& SampleItemPackage();
// The dress-up screen's picture package "dressup".
void WriteDressUpPictures(DataFolder& folder);
// The gallery's help lines (group 2, 273 on) and illustration names (group 4, 94 on).
void AddGalleryTexts(zodivtools::TextBankGroups& bank, bool english);
// The game modes' screens: "gameover".
void WriteModePictures(DataFolder& folder);
// The heads-up display's picture package "hud".
void WriteHudPictures(DataFolder& folder);
void AddPauseTexts(zodivtools::TextBankGroups& bank, bool english);
void AddQuestTexts(zodivtools::TextBankGroups& bank, bool english);
// The shop's, item list's and item menu's pictures and texts.
void WriteShopPictures(DataFolder& folder);
void AddShopTexts(zodivtools::TextBankGroups& bank, bool english);
// The colours (0xAABBGGRR) of the mission select's pictures: mission 0 to
// 19's number, digit 0 to 9, rank letter 0 to 6, difficulty tab 0 to 2.
uint32_t MissionNumberColour(int32_t mission);
uint32_t MissionDigitColour(int32_t digit);
uint32_t MissionRankColour(int32_t rank);
uint32_t MissionDifficultyColour(int32_t difficulty);

// The skill list's pictures, its help lines (group 4) and the skills each
// heroine's layout lists per category (0 main, 1 second, 2 sub).
void WriteSkillListPictures(DataFolder& folder);
void AddSkillListTexts(zodivtools::TextBankGroups& bank, bool english);
int32_t SampleSkillCount(int32_t heroine, int32_t category);

// The battle setting's and the equipment page's pictures and help lines;
// the colours (0xAABBGGRR) of weapon w's icon and of portrait 0 to 3.
void WriteBattleSettingPictures(DataFolder& folder);
// The first heroine's weapon models ("pl00_wep00" .. "pl00_wep02", group "ACTOR").
void WriteWeaponModelPackages(DataFolder& folder);
void AddEquipTexts(zodivtools::TextBankGroups& bank, bool english);
uint32_t EquipWeaponIconColour(int32_t weapon);
uint32_t PortraitColour(int32_t face);

// The chapter result's, the chapter select's, the practice settings' and
// the mission clear's picture packages, and their texts.
void WriteChapterScreenPictures(DataFolder& folder);
void AddChapterScreenTexts(zodivtools::TextBankGroups& bank, bool english);
// Their colours (0xAABBGGRR): rank 0 to 6 ("ndcbasv" letters and "not" to
// "v" icons), digit 0 to 9, the signs, crown grade 0 to 3 of the result,
// crown 0 to 4 ("-bsgp") of the select, chapter number 0 to 15, difficulty
// tab 0 to 4, the practice arrow.
uint32_t ChapterRankColour(int32_t rank);
uint32_t ChapterDigitColour(int32_t digit);
uint32_t ChapterSignColour(bool plus);
uint32_t ChapterCrownColour(int32_t grade);
uint32_t ChapterSelectCrownColour(int32_t crown);
uint32_t ChapterNumberColour(int32_t chapter);
uint32_t ChapterDifficultyColour(int32_t difficulty);
uint32_t PracticeArrowColour();

// The texts of the sample text bank's bank 0 and bank 1.
const zodivtools::TextBankGroups& SampleTexts(int32_t bank);
// The base game's accessories of the sample catalogue.
const std::vector<accessorytools::Accessory>& SampleAccessories();
// Their display texts (text-bank group 9, from 73).
void AddAccessoryTexts(zodivtools::TextBankGroups& bank, bool english);
// The platform client's table of the sample data.
platform::client::ClientTable SampleClientTable();

// Every area, then the file-name tables. True when every file was written.
// Leaves the engine running, as the areas need it to write clusters.
bool BuildSampleData(DataFolder& folder);

}  // namespace sampledata
