// The sample data folder builds from the repo and boots as far as the game is
// built: its file-name tables load and the packages the boot task reads open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "EnemyParam.h"
#include "Field.h"
#include "FieldParam.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "PlacementData.h"
#include "RecordData.h"
#include "ScriptCheck.h"
#include "SampleData.h"
#include "SaveImage.h"
#include "ShaderCtrl.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "SubBoneData.h"
#include "TAutoSave.h"
#include "TAvsRun.h"
#include "TFnamesSetup.h"
#include "TTextBankCtrl.h"
#include "TextBank.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace {

// A sample folder built and made the working folder, its file-name tables loaded.
class InSampleFolder : public ::testing::Test {
protected:
    // The build comes before the change of folder, and both come before the tables load, because
    // the tests name their files by paths relative to the working folder. The table task leaves
    // one event behind, so each test of this fixture starts with one event already recorded.
    void SetUp() override {
        sampledata::DataFolder folder(m_dir.path());
        ASSERT_TRUE(sampledata::BuildSampleData(folder));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        Run(new TFnamesSetup, 1);
    }
    // A test that deletes the root itself must set m_root to null, so that the delete here does
    // nothing. The working folder is put back here, before the fixture's members are destroyed, so
    // the process no longer stands in the temporary folder when m_dir goes.
    void TearDown() override {
        delete m_root;
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // Adds a task under the recording root and runs until n events in all.
    void Run(vor::Task* task, size_t n) {
        // n is a total since the recorder was made, not a number of new events: the table load in
        // SetUp counts as the first, so a test's first single task waits for 2. A negative result
        // from the frame loop is taken as a failure, but the test goes on, so callers check the
        // events themselves where it matters.
        m_root->AddChild(task);
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= n; }), 0);
    }

    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // vector, because the iterator of a failed stream equals the end iterator at once; a check on
    // the size therefore also shows that the file exists.
    static std::vector<uint8_t> Read(const char* path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Declared first and so destroyed last of the members.
    testsupport::TempDir m_dir;
    // The folder to go back to, taken just before SetUp changes it.
    std::filesystem::path m_previous;
    // A raw pointer made with each fixture. TearDown deletes it, unless the test has done so and
    // cleared it, as the sound test does to control the order of shutdown.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

// The audio error callback is a plain function with no context argument, so its messages go to
// this static list. The list outlives a test, so a test that reads it clears it first.
std::vector<std::string>& AudioErrors() {
    static std::vector<std::string> errors;
    return errors;
}

// The message is formatted at once from the id and its two parameters, and the text is kept. The
// fourth argument is not used.
void CollectAudioError(const char* id, uint32_t p1, uint32_t p2, uint32_t*) {
    AudioErrors().push_back(platform::audio::GetErrorMessage(id, p1, p2));
}

// Steps the sound the given number of times, then takes the captured samples and returns their
// root mean square: samples 0.5 and -0.5 sum to 0.5 in squares, 0.25 on average, and give 0.5.
// With no samples it returns 0 instead of dividing by zero. Callers that ignore the result use it
// just to step the sound and take what was mixed so far.
double MixedLevel(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) CSound::Update();
    const std::vector<float> samples = platform::audio::testing::TakeMixedSamples();
    double sum = 0.0;
    for (float sample : samples) sum += double(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// The game's start-up sound loads: the system sheets, then the title's set.
TEST_F(InSampleFolder, TheSoundSheetsLoadAndPlay) {
    // The output mode, the capture and the error callback are set before the allocator and the
    // first sound load, so that errors from the start-up are collected too.
    platform::audio::testing::SetHeadless(true);
    platform::audio::testing::SetCapture(true);
    platform::audio::SetErrorCallback(CollectAudioError);
    AudioErrors().clear();
    InitCriAtomAllocator();
    EXPECT_EQ(GetSoundSheetCount(), 33);

    // The wait is for two events in all: the fixture's table load and this one. The system sounds
    // must be in before the title's set is asked for.
    Run(new TSystemSoundLoad, 2);
    ASSERT_TRUE(CSound::Exists());
    // The number given here comes back as the task's event code, the 1 at the end of the list
    // checked below. The sheets are added before the task runs, while the test still holds it; Run
    // then puts it under the root.
    auto* title = new TSoundDataManager(1);
    for (const char* sheet : {"BGM", "GAME_SE", "MOVIE", "ACT_V0", "ACT_V1", "ACT_V2", "ACT_V3", "ACT_V6", "QTKHD"})
        EXPECT_TRUE(title->AddSheet(sheet, 1));
    EXPECT_EQ(title->GetEntries().size(), 15u) << "nine sheets and six English partners";
    Run(title, 3);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{0, 0, 1}));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(AudioErrors().empty()) << AudioErrors().front();

    // System sounds from the system sheet, music looping, voices in both languages.
    const int32_t decision = PlaySystemSe("001_sys_decision0", 1.0f);
    ASSERT_GE(decision, 0);
    // A slot number alone would not show that anything is heard, so the mixed output is measured
    // as well.
    EXPECT_GT(MixedLevel(3), 0.01);
    ASSERT_GE(PlayBgm("bgm_title", 1.0f, true), 0);
    for (int32_t i = 0; i < 300; ++i) CSound::Update();  // five seconds of a two-second track
    EXPECT_GT(MixedLevel(3), 0.01);
    // After 300 updates the track has passed its end twice, so a slot that is still active shows
    // that the music looped.
    EXPECT_TRUE(CSound::IsSlotActive(GetLastMusicSlot()));
    StopBgm();
    // A fenced arena's music: the stage row of its number names a cue of the music sheet.
    const char* arena = FnameTable::GetPath(vor::CalcNameHash("Q5CastEdit"), vor::CalcNameHash("3"),
                                            vor::CalcNameHash("BGM"), 0);
    ASSERT_NE(arena, nullptr);
    // The table's entry has one character in front of the cue name, so the cue is passed from the
    // second character on. The failure message shows the whole entry.
    EXPECT_GE(PlayBgm(arena + 1, 1.0f, true), 0) << arena;
    StopBgm();
    // Each pass plays the same cue name, and the voice language alone decides which sound it
    // becomes.
    for (const int32_t language : {1, 0}) {
        SetOptionVoiceLanguage(language);
        const int32_t voice = PlayVoice("v0_attack", 1.0f, nullptr, nullptr);
        ASSERT_GE(voice, 0);
        // Takes the eleven bits from bit 16 up out of the sound id: an id of 0x00040000 gives 4
        // and one of 0x00170000 gives 23. The two values differ, which shows that the language
        // setting reached the choice of the voice.
        EXPECT_EQ((CSound::GetSlot(voice)->m_soundId >> 16) & 0x7FF, language == 1 ? 4 : 23);
        // The -1 is the expected answer and not an error: no slot is handed back at the time of
        // the request, and UpdateGameSound is called next to deal with it.
        EXPECT_EQ(RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, nullptr), -1);
        UpdateGameSound();
        EXPECT_GT(MixedLevel(3), 0.01);
        // Stopping everything and taking the leftover samples keeps this pass's sound out of the
        // next pass's level.
        CSound::StopAll();
        MixedLevel(2);
    }
    // The loop ended with language 0; the cues and the partner's voice below are checked with
    // language 1.
    SetOptionVoiceLanguage(1);
    // The effects the game asks for at characters, and the partner's voice.
    for (const char* cue : {"113_swish_1", "124_hit_sword1", "156_hit_kick2", "161_turn_barrel_1", "161_turn_barrel_2",
                            "swipe_se"}) {
        // The request gets the address of this local, and the slot number is read from it after
        // UpdateGameSound. ForgetTrackedSlot is called before the variable goes out of scope at
        // the end of the pass. The start value of -1 makes a request that got no slot fail the
        // check.
        int32_t slot = -1;
        RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, &slot);
        UpdateGameSound();
        EXPECT_GE(slot, 0) << cue;
        ForgetTrackedSlot(slot);
    }
    EXPECT_GT(MixedLevel(3), 0.01);
    EXPECT_GE(PlayVoice("v1_call", 1.0f, nullptr, nullptr), 0);
    CSound::StopAll();
    MixedLevel(2);

    // The tasks go first, while the sound system still exists, and the null pointer keeps TearDown
    // from deleting the root again. The error callback is removed last, so it is still in place
    // while CSound shuts down.
    delete m_root;
    m_root = nullptr;
    CSound::Destroy();
    platform::audio::testing::SetCapture(false);
    platform::audio::SetErrorCallback(nullptr);
}

TEST_F(InSampleFolder, TheProgressTablesAreAccepted) {
    // The loaders share one signature, so one loop can feed each of them its file. The error text
    // is made anew for each table and so belongs to the path printed with it.
    struct Case {
        const char* path;
        bool (*load)(const void*, size_t, std::string*);
    } cases[] = {
        {"System/GemItem.bin", LoadGemTable},         {"System/RingItem.bin", LoadRingTable},
        {"System/WeaponItem.bin", LoadWeaponTable},   {"System/SkillItem.bin", LoadSkillTable},
        {"System/QuestPrize.bin", LoadQuestPrizeTable}, {"System/MissionPrize.bin", LoadMissionPrizeTable},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Read(c.path);
        std::string error;
        EXPECT_TRUE(c.load(bytes.data(), bytes.size(), &error)) << c.path << ": " << error;
    }
}

TEST(SampleData, BuildsAFolderTheBootCanRead) {
    // This test builds the folder by itself instead of using the fixture, so that the builder's
    // own result and the files on disk are checked before anything is loaded from them.
    testsupport::TempDir dir;
    sampledata::DataFolder folder(dir.path());
    ASSERT_TRUE(sampledata::BuildSampleData(folder));
    EXPECT_TRUE(folder.failures().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Fnames"));
    // This form of file_size throws when the file is missing, so a missing file fails the test as
    // surely as an empty one. The checks run before the working folder is changed, so such an exit
    // leaves the process where it was.
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Scene" / "SampleScene.clu"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Scene" / "StripLocomotion.clu"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Stage" / "HitArena.clu"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Effects" / "LitEffect.clu"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Font" / "Font.clu"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / "Font" / "FontShader.clu"), 0u);

    // The packages below are opened by relative paths, so the working folder has to change before
    // any task runs.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FnameTable::Clear();
    CCatAssetManager scripts, scriptsJp;
    // One slot each, as each manager takes a single package. Both managers are locals of the test
    // and outlive the root with its loading tasks, which is deleted further down.
    scripts.Resize(1);
    scriptsJp.Resize(1);
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new TFnamesSetup);
    root->AddChild(new vor::zodiv::TLoadCatAsset("System/AvsScript.cat", scripts.GetAsset(0), 1, -1, 0));
    root->AddChild(new vor::zodiv::TLoadCatAsset("System/AvsScriptJp.cat", scriptsJp.GetAsset(0), 2, -1, 0));
    EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 3; }), 0);
    // The three tasks run side by side under the root and may finish in any order, so the events
    // are sorted before they are compared. The table task reports 0, the packages the 1 and 2 they
    // were given.
    std::sort(root->m_events.begin(), root->m_events.end());
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{0, 1, 2}));
    // The boot's font, where the text step looks for it.
    EXPECT_STREQ(FnameTable::GetPath(vor::CalcNameHash("FONT"), vor::CalcNameHash("SHADER"), 0, 0),
                 "Font/FontShader.clu");
    EXPECT_STREQ(FnameTable::GetPath(vor::CalcNameHash("FONT"), vor::CalcNameHash("FGEN"), 0, 0), "Font/Font.clu");
    delete root;
    FnameTable::Free();
    std::filesystem::current_path(previous);
}

// The game saves from the folder as built: its save folder is there, empty.
TEST_F(InSampleFolder, SavesFromTheFolderAsBuilt) {
    // Both paths are relative to the sample folder, which the fixture has made the working folder.
    ASSERT_TRUE(std::filesystem::is_directory("savedata"));
    EXPECT_TRUE(std::filesystem::is_empty("savedata"));
    // A plain fill and not a real save image: the test is about the bytes reaching the disk. The
    // vector is handed over by pointer and stays alive until Run has seen the task's event.
    const std::vector<uint8_t> image(4096, 0x5A);
    Run(new TAutoSave(image.data(), uint32_t(image.size()), true, 0), 2);
    EXPECT_EQ(m_root->m_events.back(), 0);
    // The whole file is compared, so an added header, padding or a short write would fail here.
    EXPECT_EQ(Read("savedata/SAVEDATA00"), image);
}

// The run command's sample save: a file the game's loader takes as a new
// game with orbs to spend, a spare weapon and the story finished once. Building it starts this process's progress afresh,
// so the test puts its own back afterwards.
TEST(SampleSave, LoadsAsANewGameWithOrbsToSpend) {
    // Writes the present progress into the image first, so that the copy kept on the next line is
    // current and can be applied again at the end.
    BuildSaveImage();
    const std::vector<uint8_t> kept(GetSaveImage(), GetSaveImage() + SAVE_IMAGE_SIZE);
    testsupport::TempDir dir;
    sampledata::DataFolder folder(dir.path());
    ASSERT_TRUE(sampledata::WriteSampleSave(folder, 0));
    // The slots run from 0 to 19, so 20 is the first number that must be refused.
    EXPECT_FALSE(sampledata::WriteSampleSave(folder, 20)) << "there are twenty slots";
    std::ifstream file(dir.path() / "savedata" / "SAVEDATA00", std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the vector takes the whole file.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // This has to stop the test on a mismatch: the bytes are copied over the save image below,
    // which has exactly this size.
    ASSERT_EQ(bytes.size(), SAVE_IMAGE_SIZE);
    EXPECT_TRUE(IsSaveImageHeaderValid(bytes.data(), uint32_t(bytes.size())));
    // Brings the orbs to zero, so that the amount checked below can come only from the loaded file
    // and not from what building the sample save left in this process.
    AddOrbs(-GetOrbs());
    // Loading has two steps: the file's bytes replace the save image, then ApplySaveImage takes
    // the progress from the image. The getters below read the result of the second step.
    std::copy(bytes.begin(), bytes.end(), GetSaveImage());
    ASSERT_TRUE(ApplySaveImage());
    EXPECT_EQ(GetOrbs(), sampledata::SAMPLE_SAVE_ORBS);
    EXPECT_EQ(GetWeaponOwner(sampledata::SAMPLE_SAVE_SPARE_WEAPON), -1) << "owned, not equipped";
    EXPECT_EQ(GetWeaponOwner(0), 256) << "the first heroine's first weapon stays in her first slot";
    EXPECT_TRUE(IsStoryFinished()) << "the main menu's gallery is open";
    // Chapters count from 0, so the last one is STORY_CHAPTERS - 1. Its record carries the sample
    // time, while the check after it wants chapter 0 not cleared: the finished story must not
    // depend on the first chapter.
    EXPECT_EQ(GetChapterRecord(0, STORY_CHAPTERS - 1)->m_time, sampledata::SAMPLE_SAVE_LAST_CHAPTER_TIME);
    EXPECT_FALSE(IsChapterCleared(0, 0)) << "no chapter select: a new story starts at chapter 1";
    // The same two steps with the copy taken at the start put this process's own progress back.
    std::copy(kept.begin(), kept.end(), GetSaveImage());
    ASSERT_TRUE(ApplySaveImage());
}

// The boot's text-bank step finds the package through the tables; every text
// of both languages reads back by group and number.
TEST_F(InSampleFolder, TheTextBankReadsInBothLanguages) {
    // The number 5 comes back as the event code and shows that the last event is this task's.
    Run(new TTextBankCtrl(5), 2);
    EXPECT_EQ(m_root->m_events.back(), 5);
    for (int32_t language : {0, 1}) {
        SetTextLanguage(language);
        // The expected texts come from the same source the builder writes from, so a text added to
        // the samples is covered here without a change to the test.
        const zodivtools::TextBankGroups& texts = sampledata::SampleTexts(language);
        // An empty set would let the loops below pass without comparing anything.
        ASSERT_FALSE(texts.empty());
        for (size_t g = 0; g < texts.size(); ++g) {
            for (size_t n = 0; n < texts[g].size(); ++n) EXPECT_EQ(GetBankText(int32_t(g), int32_t(n)), texts[g][n]);
        }
    }
    // The text language outlives this test, so it is set back to 0 after the last pass left it at
    // 1.
    SetTextLanguage(0);
}

// The boot's script steps load both packages; the overlay and start-up
// scripts are compiled from their text form into the searched one, by their
// base names.
TEST_F(InSampleFolder, TheScriptPackagesHoldTheCompiledScripts) {
    // The counts are totals, so the first package has finished loading before the second one is
    // added.
    Run(LoadScriptPackage(), 2);
    Run(LoadScriptPackageJp(), 3);
    CCatAsset* slot = TAvsRun::GetScriptPackages().GetAsset(0);
    ASSERT_NE(slot, nullptr);
    // The scripts are the entries of type 9. First and count bound the range in which each name is
    // searched below.
    const int32_t first = CCatAssetManager::GetFirstIndex(slot, 9), count = CCatAssetManager::GetCount(slot, 9);
    // One name a line.
    const char* const names[] = {
        "exit_window",
        "loading_tips",
        "checking",
        "loading",
        "saveing",
        "movie",
        "warning",
        "prologue",
        "savechois",
        "title",
        "menu_chr",
        "assets_2d",
        "mainmenu_story",
        "mission_select",
        "menu_window",
        "menu_help",
        "menu_ctrl",
        "mainmenu_frame",
        "mainmenu",
        "option",
        "prise_window",
        "questmode",
        "ranking",
        "pause_menu",
        "shop_menu",
        "item_list",
        "item_menu",
        "defeat_count",
        "hud",
        "hud_load",
        "hud_score",
        "hud_pts",
        "appear_icon",
        "barrier_result",
        "qtk_sample_boss00",
        "qtk_sample_boss01",
        "hd_sample_boss",
        "demo",
        "talkwindow",
        "skill_list_hinata",
        "skill_list_kaede",
        "skill_list_ena",
        "skill_list_miyu",
        "status",
        "battlesetting",
        "weapon_reload",
        "gallery_window",
        "profile_window",
        "gallery_icon",
        "gallery_base",
        "gallery",
        "soundmenu",
        "profilemenu",
        "dressup",
        "playerload",
        "gallary_playerload",
        "dialog_window",
        "game_playerload",
        "gameover",
        "pause_menu_no2d",
        "fadeout",
        "chapter_result",
        "chapter_select",
        "mission_clear",
        "practice",
        "chara_select",
        "continue",
        "restore",
        "story_chapter_select",
        "storymode",
        "unload",
        "start_1",
        "start_2",
        "start_3",
        "start_4",
        "start_5",
        "start_13",
        "mission00",
        "mission01",
        "mission02",
        "mission03",
        "mission04",
        "missionmode",
        "clear",
        "eb00",
        "eb03",
        "eb09",
        "eb10",
        "eb11",
        "eb13",
        "eb14",
        "eb14_evol",
        "eb15",
        "eb15_evol",
        "em01",
        "em02",
        "em03",
        "en00_00",
        "en00_01",
        "en00_02",
        "en00_03",
        "en00_04",
        "en00_05",
        "en01",
        "en02",
        "en03",
        "en04",
        "en05",
        "en06",
        "en07",
        "en08",
        "en09",
        "en10",
        "en11",
        "en12",
        "en14",
        "en15",
        "en16",
        "stage_camera",
        "stage_cast",
        "stage_field",
    };
    // Together with the search by name below, the equal count rules out extra scripts in the
    // package, as no name is listed twice. A script added to the sample data needs its name here
    // as well, spelt exactly as in the package: the names are search keys, odd spellings included.
    EXPECT_EQ(count, int32_t(std::size(names)));
    for (const char* name : names) {
        uint32_t size = 0;
        const uint8_t* script = CCatAssetManager::FindData(slot, name, 0, first, count, &size);
        // Stops at a missing script, because the checker below reads from the pointer.
        ASSERT_NE(script, nullptr) << name;
        avs::ScriptCheckError error{};
        EXPECT_TRUE(avs::CheckScript(script, size, &error)) << name;
    }
    CCatAsset* jp = TAvsRun::GetScriptPackagesJp().GetAsset(0);
    ASSERT_NE(jp, nullptr);
    // The second package loads but holds no entries of type 9, so all the scripts have to be found
    // in the first.
    EXPECT_EQ(CCatAssetManager::GetCount(jp, 9), 0);
}

TEST(SampleData, ReportsWhatItCannotWrite) {
    // What a good build writes into "System", in order.
    testsupport::TempDir good;
    // The good build gives the expected list, so the test needs no list of file names of its own
    // and follows the builder when its files change.
    sampledata::DataFolder written(good.path());
    ASSERT_TRUE(sampledata::BuildSampleData(written));
    std::vector<std::string> system;
    // rfind with position 0 looks at the start of the path alone, which makes it a test for the
    // prefix: "System/GemItem.bin" gives 0 and is kept, while "Font/Font.clu" gives npos and is
    // left out.
    for (const std::string& path : written.written())
        if (path.rfind("System/", 0) == 0) system.push_back(path);
    // Guards the comparison at the end, which two empty lists would also pass.
    ASSERT_GE(system.size(), 10u);

    testsupport::TempDir dir;
    // The stream is a temporary that closes at the end of the statement, so the file is on disk
    // before the build starts. A plain file of this name keeps a folder "System" from being made.
    std::ofstream(dir.path() / "System") << "a file where a folder belongs";
    sampledata::DataFolder folder(dir.path());
    EXPECT_FALSE(sampledata::BuildSampleData(folder));
    // The lists must match in order and length: each file under "System" is reported once, and the
    // files of the other folders are still written without a failure.
    EXPECT_EQ(folder.failures(), system);
}

// The boot's drawing resources: every index of the shader set is named and
// written (the set itself loads with a device: the drawing layer's suite),
// and both base bones load from the folder.
TEST_F(InSampleFolder, TheShaderSetIsNamedAndTheBaseBonesLoad) {
    const NameHash shaders = vor::CalcNameHash("BASIC_SHADER");
    // GetPathAt goes by position and not by a second name, so a gap in the set shows up as a null
    // path with its index.
    for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
        const char* path = FnameTable::GetPathAt(shaders, i);
        ASSERT_NE(path, nullptr) << i;
        EXPECT_GT(Read(path).size(), 1000u) << path;
    }
    // One past the last index must be empty, so the group has exactly as many rows as the shader
    // set.
    EXPECT_EQ(FnameTable::GetPathAt(shaders, vor::zodiv::SHADER_SET_SIZE), nullptr);

    ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
    // The table is set up before the task that fills it and released before the engine is
    // terminated, since it holds clusters of that engine.
    TSubBoneData::InitTable();
    Run(new TSubBoneData, 2);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{0, 0}));
    // The indices are fixed by the order of the two bones in the table, and index 1 is used right
    // below to fetch the cluster.
    EXPECT_EQ(TSubBoneData::FindIndex("base_figure"), 0);
    EXPECT_EQ(TSubBoneData::FindIndex("base_tall"), 1);
    EXPECT_NE(TSubBoneData::GetCluster(1), nullptr);
    TSubBoneData::ReleaseTable();
    Zodiv::TerminateEngine();
}

// Every sample effect starts with everything it names: its meshes and child
// effects, its textures and its programs.
TEST_F(InSampleFolder, EveryEffectStartsWithAllItNames) {
    using Zodiv::PRendering::PRenderInterface;
    // Effects hold textures, buffers and programs, so a device on a small test window has to exist
    // before the packages load.
    Zodiv::PRendering::PRenderWindowDescription description;
    description.m_window = renderingtest::OpenTestWindow("SampleEffects", 64, 36);
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&description), Zodiv::PE_NOERR);
    CBisManager::Create();
    ASSERT_NE(CBisManager::GetInstance(), nullptr);
    // The events already recorded are left out, so that the loop below sees only those of the
    // packages.
    const size_t before = m_root->m_events.size();
    // The kind is passed twice, the second time as the event code. Each call waits for one more
    // event than there are now, so the packages load one after another.
    for (int32_t kind : {0, 1, 4}) Run(CBisManager::LoadPackage(kind, kind), m_root->m_events.size() + 1);
    ASSERT_EQ(m_root->m_events.size(), before + 3);
    for (size_t i = before; i < m_root->m_events.size(); ++i) {
        ASSERT_GE(m_root->m_events[i], 0) << "an effect package did not load";
        // The event code is the kind of the package that has loaded, and FinishPackage needs it to
        // complete that package. A negative code means a failed load and is stopped above. The
        // effects are played only after all three are finished.
        CBisManager::FinishPackage(m_root->m_events[i]);
    }
    CCatAsset* resident = CBisManager::GetInstance()->GetPackages().GetAsset(CBisManager::RESIDENT);
    const int32_t first = CCatAssetManager::GetFirstIndex(resident, 9);
    const int32_t count = CCatAssetManager::GetCount(resident, 9);
    // A lower bound, so that effects can be added freely while an empty package can't pass the
    // loop below.
    EXPECT_GE(count, 19);
    // An identity matrix with the offset in its last four numbers: x 0, y 0, z -5.
    const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int32_t i = first; i < first + count; ++i) {
        const std::string name = CCatAssetManager::GetEntryName(resident, i)->m_name;
        // Names that start with "2d_" are played with 1 as the last argument, all others with 0.
        const int64_t id = CBisManager::PlayDirect(name.c_str(), place, name.rfind("2d_", 0) == 0 ? 1 : 0);
        // An id of 0 means that the effect did not start; the instance is looked up by this id
        // next.
        ASSERT_NE(id, 0) << name;
        const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(id);
        const platform::effectkit::InstanceRecord& kit = instance->m_kit;
        // An effect may have no references, in which case this loop has nothing to check.
        // Resources are different: each effect must have at least one.
        for (int32_t r = 0; r < kit.references.count; ++r) {
            EXPECT_NE(kit.references.records[r].data, nullptr) << name << " reference " << r;
        }
        EXPECT_GT(kit.resources.count, 0) << name;
        for (int32_t r = 0; r < kit.resources.count; ++r) {
            const platform::effectkit::ResourceRecord& record = kit.resources.records[r];
            // Which of the four pointers is set depends on the kind of the record, so one of them
            // is enough. A record with none was named by the effect but not made.
            const bool made = record.vertexBuffer != nullptr || record.indexBuffer != nullptr ||
                              record.program != nullptr || record.texture != nullptr;
            EXPECT_TRUE(made) << name << " resource " << r << " of kind " << record.kind;
        }
    }
    // The manager goes first because its effects hold resources of the device, then the device,
    // then the window it was opened on.
    CBisManager::Destroy();
    PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

// The trail package holds every entry of the effect texture table, the
// blood, trail and screen pictures shaped; the arrow package its model and
// texture.
TEST_F(InSampleFolder, TheTrailAndArrowPackagesHoldTheEffectTexturesAndTheArrow) {
    using Zodiv::PRendering::PRenderInterface;
    Zodiv::PRendering::PRenderWindowDescription description;
    description.m_window = renderingtest::OpenTestWindow("SampleTrails", 64, 36);
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&description), Zodiv::PE_NOERR);
    CBisManager::Create();
    ASSERT_NE(CBisManager::GetInstance(), nullptr);
    const size_t before = m_root->m_events.size();
    // The same loading steps as for the effects, with the kinds of the trail and the arrow
    // package.
    for (int32_t kind : {2, 3}) Run(CBisManager::LoadPackage(kind, kind), m_root->m_events.size() + 1);
    ASSERT_EQ(m_root->m_events.size(), before + 2);
    for (size_t i = before; i < m_root->m_events.size(); ++i) {
        ASSERT_GE(m_root->m_events[i], 0) << "a package did not load";
        CBisManager::FinishPackage(m_root->m_events[i]);
    }
    EXPECT_NE(CBisManager::FindModelCluster(CBisManager::YAJIRUSHI, "yajirushi"), nullptr);
    EXPECT_NE(CBisManager::FindTextureCluster(CBisManager::YAJIRUSHI, "yajirushi00"), nullptr);
    // The effect textures are looked up in the loaded packages, so this comes after both have been
    // finished.
    SetupEffectTextures();
    for (int32_t i = 0; i < EFFECT_TEXTURE_COUNT; ++i) EXPECT_NE(GetEffectTexture(i), nullptr) << GetEffectTextureName(i);
    // Shaped pictures are 32 texels square; the rest plain 4 x 4.
    EXPECT_EQ(GetEffectTexture(28)->m_width, 32u) << "effect00, the streak's shape";
    EXPECT_EQ(GetEffectTexture(13)->m_width, 32u) << "blood_03";
    EXPECT_EQ(GetEffectTexture(0)->m_width, 32u) << "the first trail";
    EXPECT_EQ(GetEffectTexture(27)->m_width, 4u) << "effect02";
    // Empties the table before the packages that its textures came from are destroyed.
    ClearEffectTextures();
    CBisManager::Destroy();
    PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

}  // namespace

namespace {

// The stage data: the sample placement's package and the enemy catalogue's
// rows, read the way the placement and the catalogue read them.
TEST_F(InSampleFolder, TheSamplePlacementAndTheEnemyCatalogueAreListed) {
    // Placement "12" must have one package and belong to chapter 1; the rest of this part reads
    // that package.
    EXPECT_EQ(CountPlacementPackages("12"), 1);
    EXPECT_EQ(GetPlacementChapter("12"), 1);
    const char* placement = FnameTable::GetPath(vor::CalcNameHash("Q5CastEdit"), vor::CalcNameHash("12"), 0, 0);
    ASSERT_NE(placement, nullptr);
    std::vector<uint8_t> image = Read(placement);
    // Open is given the size of the image and RegisterCat is not, so the image is opened and
    // checked first. The order is the same for each package in this test.
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "p12"), Zodiv::PE_NOERR);
    CCatAssetManager packages;
    // One slot is enough because the packages are looked at one at a time. ReleaseAll has to
    // follow each of them, or the next AcquireAsset would find the slot taken.
    ASSERT_EQ(packages.Resize(1), Zodiv::PE_NOERR);
    CCatAsset* slot = packages.AcquireAsset("p12");
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "p12"), Zodiv::PE_NOERR);
    CPlacementData data;
    EXPECT_TRUE(data.LoadFromPackage(slot, "p12"));
    EXPECT_EQ(data.GetGroupCount(), 3);
    packages.ReleaseAll();

    // Chapter 2's two placements; "21" holds a record of every event type a
    // placement acts on.
    EXPECT_EQ(GetPlacementChapter("21"), 2);
    // The first placement is given by name and the second by number.
    EXPECT_TRUE(IsSameChapter("21", 22));
    EXPECT_FALSE(IsSameChapter("21", 12));
    for (const char* name : {"21", "22"}) {
        const char* path = FnameTable::GetPath(vor::CalcNameHash("Q5CastEdit"), vor::CalcNameHash(name), 0, 0);
        ASSERT_NE(path, nullptr) << name;
        std::vector<uint8_t> bytes = Read(path);
        ASSERT_EQ(CatContainer::Open(bytes.data(), bytes.size(), name), Zodiv::PE_NOERR);
        CCatAsset* package = packages.AcquireAsset(name);
        ASSERT_EQ(CCatAssetManager::RegisterCat(package, bytes.data(), name), Zodiv::PE_NOERR);
        CPlacementData chapter2;
        ASSERT_TRUE(chapter2.LoadFromPackage(package, name));
        // Compared as a string, since == on two char pointers would compare addresses and not the
        // text.
        if (std::string(name) == "21") {
            std::vector<int32_t> types;
            for (int32_t i = 0; i < chapter2.GetEventCount(); ++i) types.push_back(chapter2.GetEvent(i)->m_type);
            // Each listed type must occur at least once; repeated events and further types are
            // allowed.
            for (int32_t type : {7, 700, 900, 901, 902, 903, 904, 905, 906, 907, 1000, 1001, 1002, 1003, 1004, 1005, 1100,
                                 1101, 1102, 1300, 1301, 1400, 1500, 1501, 1600, 1800, 1900, 1901, 3000, 4000})
                EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
        }
        // Releases the package while its bytes are still alive: the vector belongs to this pass of
        // the loop.
        packages.ReleaseAll();
    }

    // Chapter 1's two stages: "11" leads on to "13" in the same chapter (a
    // stage change), "13" to a placement of no chapter (the chapter clear);
    // each fences its arena and shows the fence's result. The chapter
    // carries what a stage finished into the next, so the two share no cast
    // id: else "13" would find its groups fallen and its fence ended.
    EXPECT_TRUE(IsSameChapter("11", 13));
    EXPECT_FALSE(IsSameChapter("13", 14));
    // Filled over both passes, so a cast id fails if it occurs twice within a stage or in both
    // stages.
    std::vector<int32_t> castIds;
    // Each stage is paired with the cast id of its fence: 20 in "11" and 21 in "13".
    for (const auto& [name, fenceCast] : {std::pair{"11", 20}, std::pair{"13", 21}}) {
        // Adds the stage's name to the message of any check that fails in this pass.
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPlacementChapter(name), 1);
        const char* path = FnameTable::GetPath(vor::CalcNameHash("Q5CastEdit"), vor::CalcNameHash(name), 0, 0);
        ASSERT_NE(path, nullptr);
        std::vector<uint8_t> bytes = Read(path);
        ASSERT_EQ(CatContainer::Open(bytes.data(), bytes.size(), name), Zodiv::PE_NOERR);
        CCatAsset* package = packages.AcquireAsset(name);
        ASSERT_EQ(CCatAssetManager::RegisterCat(package, bytes.data(), name), Zodiv::PE_NOERR);
        CPlacementData stage;
        ASSERT_TRUE(stage.LoadFromPackage(package, name));
        const EnemyPlaceRecord* fence = stage.FindGroupByCastId(fenceCast);
        ASSERT_NE(fence, nullptr);
        for (int32_t i = 0; i < stage.GetGroupCount(); ++i) {
            const int32_t cast = stage.GetGroup(i)->m_castId;
            EXPECT_EQ(std::find(castIds.begin(), castIds.end(), cast), castIds.end()) << "cast " << cast;
            castIds.push_back(cast);
        }
        EXPECT_TRUE(IsFenceType(fence->m_groupType));
        EXPECT_EQ(fence->m_demoOrResultMode, 2);
        // Events of type 1001 are the exits. Each stage must have exactly one, and its m_param4 is
        // the number of the next placement: 13 for "11", and 14 for "13", which the check above
        // the loop found to be in another chapter.
        int32_t exits = 0;
        for (int32_t i = 0; i < stage.GetEventCount(); ++i) {
            if (stage.GetEvent(i)->m_type != 1001) continue;
            ++exits;
            EXPECT_EQ(stage.GetEvent(i)->m_param4, std::string(name) == "11" ? 13 : 14);
        }
        EXPECT_EQ(exits, 1);
        packages.ReleaseAll();
    }
    // The heroines' actor packages and the fence's two models.
    for (const char* heroine : {"HINATA", "KAEDE", "ENA", "MIYU"}) {
        const char* path = FnameTable::GetPath(vor::CalcNameHash("ACTOR"), vor::CalcNameHash(heroine), 0, 0);
        ASSERT_NE(path, nullptr) << heroine;
        // A missing file reads as empty, so the size also shows that the listed path leads to a
        // real file.
        EXPECT_GT(Read(path).size(), 1000u) << heroine;
    }
    for (const char* fenceModel : {"fence", "fence_nobone"})
        EXPECT_NE(FnameTable::GetPath(vor::CalcNameHash("Object"), vor::CalcNameHash(fenceModel), 0, 0), nullptr);

    const NameHash group = vor::CalcNameHash("EnemyPlaceIDQ5");
    // "1,3,9" with its commas is a single name in the table. The tests below look up the same
    // text, so it has to be written in exactly this way in the sample rows.
    EXPECT_EQ(FnameTable::Count("EnemyPlaceIDQ5", "1,3,9", "BASE"), 1);
    EXPECT_EQ(FnameTable::Count("EnemyPlaceIDQ5", "9", "BOSS"), 1);
    const char* common = FnameTable::GetPath(group, vor::CalcNameHash("COMMON"), 0, 0);
    ASSERT_NE(common, nullptr);
    // The file must be larger than ten enemy records.
    EXPECT_GT(Read(common).size(), 10 * sizeof(EnemyParamRecord));
    for (const char* kind : {"BASE", "MOT"}) {
        const char* path = FnameTable::GetPath(group, vor::CalcNameHash("1,3,9"), vor::CalcNameHash(kind), 0);
        ASSERT_NE(path, nullptr) << kind;
        EXPECT_GT(Read(path).size(), 1000u) << path;
    }
    // The enemy's motions: its walks and the clip its standing action plays.
    const char* motionPath = FnameTable::GetPath(group, vor::CalcNameHash("1,3,9"), vor::CalcNameHash("MOT"), 0);
    ASSERT_NE(motionPath, nullptr);
    std::vector<uint8_t> motionBytes = Read(motionPath);
    ASSERT_EQ(CatContainer::Open(motionBytes.data(), motionBytes.size(), "en_motions"), Zodiv::PE_NOERR);
    CCatAsset* motionPackage = packages.AcquireAsset("en_motions");
    ASSERT_EQ(CCatAssetManager::RegisterCat(motionPackage, motionBytes.data(), "en_motions"), Zodiv::PE_NOERR);
    // Each motion must be there once: a missing one gives 0 and a doubled one 2.
    for (const char* motion : {"walk", "run", "sprint", "stance"})
        EXPECT_EQ(CCatAssetManager::CountNamed(motionPackage, motion, 0, 100), 1) << motion;
    packages.ReleaseAll();

    // Chapter 2's breakable (kind 7): its intact model, three pieces and their bodies.
    const char* breakable = FnameTable::GetPath(vor::CalcNameHash("BREAK_OBJ"), vor::CalcNameHash("break_obj_007"), 0, 0);
    ASSERT_NE(breakable, nullptr);
    std::vector<uint8_t> breakBytes = Read(breakable);
    ASSERT_EQ(CatContainer::Open(breakBytes.data(), breakBytes.size(), "break_obj_007"), Zodiv::PE_NOERR);
    CCatAsset* breakPackage = packages.AcquireAsset("break_obj_007");
    ASSERT_EQ(CCatAssetManager::RegisterCat(breakPackage, breakBytes.data(), "break_obj_007"), Zodiv::PE_NOERR);
    EXPECT_EQ(CCatAssetManager::CountNamed(breakPackage, "obj", 0, 100), 1);
    // Three and not six: CountNamed goes by the whole name, so the three "break_touch" entries are
    // not counted under "break".
    EXPECT_EQ(CCatAssetManager::CountNamed(breakPackage, "break", 0, 100), 3);
    EXPECT_EQ(CCatAssetManager::CountNamed(breakPackage, "break_touch", 0, 100), 3);
    packages.ReleaseAll();
}

// The item control finds a package for each item kind's model in the
// group "Item" and loads them all; each holds its model cluster (made on a
// device, as the game makes them).
TEST_F(InSampleFolder, TheItemGroupHoldsAPackageForEveryItemModel) {
    using Zodiv::PRendering::PRenderInterface;
    // The item models are made on a device, so one is opened before the control loads its
    // packages.
    Zodiv::PRendering::PRenderWindowDescription description;
    description.m_window = renderingtest::OpenTestWindow("SampleItems", 64, 36);
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&description), Zodiv::PE_NOERR);
    // The control lists its packages when it is made, so the names can be checked before it runs.
    // The 3 is the event code it reports when it has finished loading.
    auto* items = new TItemCtrl(3);
    // Kind 0 is left out, and kinds without a model are passed over, since there is no package to
    // look for.
    for (int32_t kind = 1; kind < ITEM_KIND_COUNT; ++kind) {
        const char* model = GetItemKindRecord(kind).m_model;
        if (model == nullptr) continue;
        bool listed = false;
        // Searches all rows, because a model's row need not match its kind. Unused rows give an
        // empty string, which matches no model name.
        for (int32_t row = 0; row < ITEM_ASSET_MAX; ++row) listed = listed || std::string(items->GetAssetName(row)) == model;
        EXPECT_TRUE(listed) << model;
    }
    Run(items, 2);
    EXPECT_EQ(m_root->m_events.back(), 3);
    // The used rows stand together at the front, so the first empty name ends the loop. Each row
    // must have got the slot of the same number, which is then used to fetch its package.
    for (int32_t row = 0; row < ITEM_ASSET_MAX && items->GetAssetName(row)[0] != '\0'; ++row) {
        ASSERT_EQ(items->GetAssetSlot(row), row);
        EXPECT_NE(CCatAssetManager::GetCluster(items->GetPackages().GetAsset(row), 0, 1), nullptr) << items->GetAssetName(row);
    }
    // The control and its packages must go while the device still exists. TearDown would delete
    // them with the root, but that comes after the device has been terminated.
    m_root->DeleteChildren();
    PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

}  // namespace

namespace {

// The stage fields and lights: the "BG" rows of the sample field, its record
// in the field parameter file, the light names' "Light" and "FieldParam"
// rows, and every package they name opens and makes all its clusters (the
// filter picture on a device, as the game makes it).
TEST_F(InSampleFolder, TheSampleFieldAndItsLightsAreListed) {
    using Zodiv::PRendering::PRenderInterface;
    // The filter picture among these packages needs a device, or its cluster would not be made and
    // the counts below would differ.
    Zodiv::PRendering::PRenderWindowDescription description;
    description.m_window = renderingtest::OpenTestWindow("SampleLights", 64, 36);
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&description), Zodiv::PE_NOERR);
    EXPECT_EQ(FnameTable::Count("BG", "stage_field", "OTHER"), 1);
    EXPECT_EQ(FnameTable::Count("BG", "stage_field", "MODEL"), 1);
    EXPECT_EQ(FnameTable::Count("BG", "stage_field", "MOT"), 0);
    const std::vector<uint8_t> params = Read(FIELD_PARAM_FILE);
    // The file is nothing but whole records, three of them, with no header or padding.
    EXPECT_EQ(params.size(), 3 * FIELD_PARAM_SIZE);
    // Starts from the defaults and lets the search fill in the record of the named field. The far
    // clip is then checked against the value in the file.
    FieldParam record = MakeFieldParamDefaults();
    EXPECT_EQ(TField::SearchParam(params.data(), params.size(), "stage_field", &record), 0);
    EXPECT_EQ(record.m_farClip, 30000.0f);
    EXPECT_EQ(FnameTable::CountUnique(vor::CalcNameHash("Light"), true, "stage_field_light"), 1);
    EXPECT_EQ(FnameTable::Count("Light", "menu", nullptr), 1);
    const struct {
        const char* group;
        const char* name;
    } rows[] = {{"BG", "stage_field"}, {"Light", "stage_field_light"}, {"Light", "menu"}, {"FieldParam", "stage_field_light"}};
    for (const auto& row : rows) {
        // Walks the rows of one name until the table has no more. With one row, n = 0 gives a
        // path, n = 1 gives null and the check 1 > 0 passes; a name without rows stops at n = 0
        // and fails.
        for (int32_t n = 0;; ++n) {
            const char* path = FnameTable::GetPath(vor::CalcNameHash(row.group), vor::CalcNameHash(row.name), 0, n);
            if (path == nullptr) {
                EXPECT_GT(n, 0) << row.group << " " << row.name;
                break;
            }
            std::vector<uint8_t> image = Read(path);
            ASSERT_EQ(CatContainer::Open(image.data(), image.size(), path), Zodiv::PE_NOERR) << path;
            // Counts the cluster files over all cluster types in the image itself. After
            // registering, the slot must hold just as many clusters; one that could not be made
            // would leave it short.
            int32_t clusters = 0;
            for (int32_t t = CatContainer::TYPE_CLUSTER_FIRST; t <= CatContainer::TYPE_CLUSTER_LAST; ++t)
                clusters += CatContainer::GetFileCount(image.data(), t);
            CCatAssetManager packages;
            ASSERT_EQ(packages.Resize(1), Zodiv::PE_NOERR);
            CCatAsset* slot = packages.AcquireAsset(path);
            ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), path), Zodiv::PE_NOERR) << path;
            EXPECT_EQ(slot->m_clusterCount, clusters) << path;
            // Releases the clusters while the image they were registered from and the device are
            // both still there.
            packages.ReleaseAll();
        }
    }
    PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

// The builder's areas start and stop the engine as they write; whichever
// stopped it last, the folder's builder hands it back running, so that the
// pictures it wrote can be made at once (on a device, as the game makes them).
TEST(SampleDataBuilder, HandsTheEngineBackRunning) {
    // Stops the engine first, so that a running engine left over from an earlier test can't hide a
    // builder that does not start it.
    Zodiv::TerminateEngine();
    testsupport::TempDir dir;
    sampledata::DataFolder folder(dir.path());
    ASSERT_TRUE(sampledata::BuildSampleData(folder));
    using Zodiv::PRendering::PRenderInterface;
    Zodiv::PRendering::PRenderWindowDescription description;
    description.m_window = renderingtest::OpenTestWindow("SampleBuilder", 64, 36);
    // The test does not start the engine itself, so this and the loads below work on the engine as
    // the builder left it.
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&description), Zodiv::PE_NOERR);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CCatAssetManager packages;
    ASSERT_EQ(packages.Resize(2), Zodiv::PE_NOERR);
    auto* root = new testsupport::EventRecorder;
    // The files are named directly, so the file-name tables are not needed here. The 1 and 2 are
    // event codes and are compared after sorting, because either package may finish first.
    root->AddChild(new vor::zodiv::TLoadCatAsset("bg_model/light/stage_field_param.cat", packages.GetAsset(0), 1, -1, 0));
    root->AddChild(new vor::zodiv::TLoadCatAsset("Effect/Kiseki.cat", packages.GetAsset(1), 2, -1, 0));
    EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 2; }), 0);
    std::sort(root->m_events.begin(), root->m_events.end());
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{1, 2}));
    for (int32_t i = 0; i < 2; ++i) {
        CCatAsset* slot = packages.GetAsset(i);
        EXPECT_GT(CCatAssetManager::GetCount(slot, 3), 0) << i << ": pictures";
        // Pictures are the clusters of type 3. The last one is fetched, at the count less one;
        // with a count of 2 that is index 1.
        EXPECT_NE(CCatAssetManager::GetCluster(slot, CCatAssetManager::GetCount(slot, 3) - 1, 3), nullptr) << i;
    }
    // The tasks and then the packages are let go before the device is terminated, because the
    // packages hold pictures made on it.
    delete root;
    packages.ReleaseAll();
    std::filesystem::current_path(previous);
    PRenderInterface::GetInstance().terminate();
    platform::win32::testing::ResetWindows();
}

// The stage's statue, trap and gimmick packages, listed where their controls
// look for them.
TEST_F(InSampleFolder, StatuesTrapsAndTheFieldsGimmickAreListed) {
    const char* statue = FnameTable::GetPath(vor::CalcNameHash("Object"), vor::CalcNameHash("megami"), 0, 0);
    ASSERT_NE(statue, nullptr);
    // The lower bound of 100 bytes is there to catch a missing or nearly empty file; the contents
    // are not looked at.
    EXPECT_GT(Read(statue).size(), 100u);
    // The three traps are listed under their own names in the group "TRAP", each with its own
    // package.
    for (const char* trap : {"trap_1100", "trap_1101", "trap_1102"}) {
        const char* path = FnameTable::GetPath(vor::CalcNameHash("TRAP"), vor::CalcNameHash(trap), 0, 0);
        ASSERT_NE(path, nullptr) << trap;
        EXPECT_GT(Read(path).size(), 100u) << trap;
    }
    // A null second name leaves the name open, so this counts the "ACTOR" rows that carry the
    // field's name as their third key.
    EXPECT_EQ(FnameTable::Count("ACTOR", nullptr, "stage_field"), 2);
    // The index counts from 0, so 1 asks for the second of the field's two gimmicks.
    EXPECT_STREQ(FnameTable::GetUnique(vor::CalcNameHash("ACTOR"), 1, false, "stage_field"), "stage_gate_act");
}

}  // namespace
