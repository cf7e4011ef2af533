#include "SampleData.h"

#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"

namespace sampledata {

void DataFolder::write(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
    const bool ok = zodivtools::WriteBytes((m_root / relativePath).string(), bytes);
    (ok ? m_written : m_failures).push_back(relativePath);
}

void DataFolder::addFname(const std::string& table, const std::string& group, const std::string& name,
                          const std::string& type, const std::string& path) {
    m_tables[table].add(group, name, type, path);
}

void DataFolder::writeFnameTables() {
    std::error_code error;
    std::filesystem::create_directories(m_root / "Fnames", error);
    if (error) m_failures.push_back("Fnames");
    for (const auto& [table, writer] : m_tables) write("Fnames/" + table + ".fnm", writer.write());
}

void DataFolder::makeSaveFolder() {
    // The game saves its settings and save files there and makes no folder.
    std::error_code error;
    std::filesystem::create_directories(m_root / "savedata", error);
    if (error) m_failures.push_back("savedata");
}

bool BuildSampleData(DataFolder& folder) {
    using Area = void (*)(DataFolder&);
    static constexpr Area kAreas[] = {
        WriteEventScriptPackages,
        WriteOverlayPictures,
        WriteMenuWindowPictures,
        WriteProgressTables,
        WriteSoundData,
        WriteSceneData,
        WriteShaderSetData,
        WriteMovieData,
        WriteTextBank,
        WriteClientTable,
        WriteFontData,
        WriteEffectData,
        WriteStartupData,
        WriteAccessoryData,
        WriteStoryMenuData,
        WriteMenuCtrlData,
        WriteMenuSceneData,
        WriteSkillListPictures,
        WriteBattleSettingPictures,
        WriteWeaponModelPackages,
        WriteMissionSelectPictures,
        WriteOptionPictures,
        WriteQuestPictures,
        WriteRankingPictures,
        WritePausePictures,
        WriteModePictures,
        WriteChapterScreenPictures,
        WriteSmallScreenPictures,
        WriteHudPictures,
        WriteShopPictures,
        WriteStageData,
        WriteStagePropsData,
        WriteFieldItemData,
        WriteGalleryData,
        WriteDressUpPictures,
        WriteFieldData,
    };
    for (Area area : kAreas) area(folder);
    // Areas write clusters through the engine and some stop it when they are
    // done; whoever built the folder loads it in the same process (the game's
    // first run, the tests), so the engine is handed back running whichever
    // area came last.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) folder.fail("engine");
    folder.writeFnameTables();
    folder.makeSaveFolder();
    return folder.failures().empty();
}

}  // namespace sampledata
