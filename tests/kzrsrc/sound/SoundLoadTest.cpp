// The tasks that read the audio files through the file-name tables and
// whole-file loading, in a data folder written by the project's writers.
#include <filesystem>
#include <fstream>

#include "SoundFixture.h"
#include "SoundLoad.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TaskTestSupport.h"

namespace soundtest {
namespace {

using testsupport::EventRecorder;

class SoundLoading : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories("Sound");
        FnameTable::Clear();
        Write("Sound/SYSTEM.acf", Acf());
        Write("Sound/SYSTEM.acb", SystemSheet());
        Write("Sound/SYSTEM_EN.acb", Sheet({{0, "001_sys_decision0_en", "beep.wav", false, 100, 0}}));
        Write("Sound/GAME_SE.acb", Sheet({{0, "182_blood_splash", "long.flac", false, 1000, 0}}));
        Write("Sound/MOVIE.acb", {'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'e', 'e', 't'});
        Write("Sound/ACT_V0.acb", Sheet({{0, "v_hello", "long.flac", false, 1000, 3}}));
        Write("Sound/ACT_V0_EN.acb", Sheet({{0, "v_hello", "beep.wav", false, 100, 3}}));
        // Waves lie in the game folder itself: the banks are ".".
        m_table.add("SOUND", "SYSTEM", "ACF", "Sound/SYSTEM.acf");
        m_table.add("SOUND", "SYSTEM", "ACB", "Sound/SYSTEM.acb");
        m_table.add("SOUND", "SYSTEM", "AWB", ".");
        m_table.add("SOUND", "GAME_SE", "ACB", "Sound/GAME_SE.acb");  // no wave bank
        m_table.add("SOUND", "BGM", "ACB", "Sound/BGM.acb");          // listed, not written
        m_table.add("SOUND", "MOVIE", "ACB", "Sound/MOVIE.acb");      // corrupt
        m_table.add("SOUND", "ACT_V0", "ACB", "Sound/ACT_V0.acb");
        m_table.add("SOUND", "ACT_V0", "AWB", ".");
        m_table.add("SOUND", "ACT_V0_EN", "ACB", "Sound/ACT_V0_EN.acb");
        m_table.add("SOUND", "ACT_V0_EN", "AWB", ".");
        m_table.add("SOUND", "SYSTEM_EN", "ACB", "Sound/SYSTEM_EN.acb");
        m_table.add("SOUND", "SYSTEM_EN", "AWB", ".");
    }

    void TearDown() override {
        delete m_root;
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
        SoundFixture::TearDown();
    }

    static void Write(const char* path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void ParseTable() {
        const std::vector<uint8_t> image = m_table.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
    }

    // Runs a task under a recording parent until it has posted n events
    // (counting those posted before).
    std::vector<vor::TaskEventCode> Run(vor::Task* task, size_t n = 1) {
        if (!m_root) m_root = new EventRecorder;
        m_root->AddChild(task);
        return RunUntil(n);
    }

    std::vector<vor::TaskEventCode> RunUntil(size_t n) {
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= n; }), 0);
        return m_root->m_events;
    }

    // Runs the frames that finish and delete tasks that have reported.
    void Settle() {
        for (int i = 0; i < 3; ++i) m_root->RunRoot(1.0f / 60.0f);
    }

    zodivtools::FnameWriter m_table;
    EventRecorder* m_root = nullptr;
    std::filesystem::path m_previous;
};

TEST_F(SoundLoading, TheSystemSheetsCreateTheManagerAndPlay) {
    ParseTable();
    EXPECT_EQ(Run(new TSystemSoundLoad), std::vector<vor::TaskEventCode>{0});
    ASSERT_TRUE(CSound::Exists());
    EXPECT_EQ(CSound::FindCue(SHEET_SYSTEM, "001_sys_decision0"), 0);
    EXPECT_EQ(CSound::FindCue(21, "001_sys_decision0_en"), 0);
    EXPECT_GT(LevelOfSound(MakeSheetSoundId(21, 0)), 0.1) << "its waves come from its bank";
    EXPECT_GT(LevelOfSound(MakeSheetSoundId(SHEET_SYSTEM, 1)), 0.1);

    // The settings are read once per run: a second set-up loads nothing.
    EXPECT_EQ(Run(new TSndSetup(5, "ACT_V0", 7), 2), (std::vector<vor::TaskEventCode>{0, 7}));
    EXPECT_EQ(CSound::GetCueCount(5), 0);
}

TEST_F(SoundLoading, WithoutGlobalSettingsTheGameRunsSilent) {
    struct Case {
        const char* acfPath;  // null: no "ACF" entry
    } cases[] = {{nullptr}, {"Sound/absent.acf"}};
    for (const Case& c : cases) {
        FnameTable::Clear();
        zodivtools::FnameWriter table;
        if (c.acfPath) table.add("SOUND", "SYSTEM", "ACF", c.acfPath);
        table.add("SOUND", "SYSTEM", "ACB", "Sound/SYSTEM.acb");
        const std::vector<uint8_t> image = table.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
        delete m_root;
        m_root = nullptr;
        EXPECT_EQ(Run(new TSndSetup(SHEET_SYSTEM, "SYSTEM", 1)), std::vector<vor::TaskEventCode>{1});
        Settle();
        EXPECT_FALSE(CSound::Exists());
        EXPECT_EQ(PlaySystemSe("001_sys_decision0", 1.0f), -1);
    }
}

// Every sheet load ends in exactly one event; only a readable sheet registers.
TEST_F(SoundLoading, EachSheetLoadReportsOnce) {
    ParseTable();
    Run(new TSndSetup(SHEET_SYSTEM, "SYSTEM", 1));
    ASSERT_TRUE(CSound::Exists());
    struct Case {
        const char* name;
        int32_t sheetId;
        int32_t cues;        // cue count once loaded
        bool audible;        // its first cue plays a wave
        const char* message; // printed by the loader
        bool kitError;       // reported by the kit
    } cases[] = {
        {"ACT_V0", 4, 1, true, "", false},
        {"GAME_SE", 1, 1, false, "", false},  // no wave bank: the cue is found, plays nothing
        {"NOT_LISTED", 6, 0, false, "", false},
        {"BGM", 2, 0, false, "Cue sheet BGM could not be read\n", false},
        {"MOVIE", 3, 0, false, "", true},
    };
    testsupport::CapturedOutput output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Errors().clear();
        delete m_root;
        m_root = nullptr;
        EXPECT_EQ(Run(new TSndLoad(c.name, c.sheetId, 9)), std::vector<vor::TaskEventCode>{9});
        Settle();
        EXPECT_EQ(m_root->m_events.size(), 1u);
        EXPECT_EQ(CSound::GetCueCount(c.sheetId), c.cues);
        if (c.cues > 0) {
            EXPECT_EQ(c.audible, LevelOfSound(MakeSheetSoundId(c.sheetId, 0)) > 0.01);
        }
        EXPECT_EQ(output.take(), c.message);
        EXPECT_EQ(!Errors().empty(), c.kitError);
    }
}

TEST_F(SoundLoading, SheetSetsLoadTheirSheetsAndPartnersAndReleaseThem) {
    ParseTable();
    // Sheet ids are positions among the distinct cue-sheet names.
    EXPECT_EQ(GetSoundSheetCount(), 7);
    Run(new TSystemSoundLoad);

    auto* set = new TSoundDataManager(1);
    EXPECT_TRUE(set->AddSheet("ACT_V0", 1));
    EXPECT_FALSE(set->AddSheet("ACT_V0", 1));
    EXPECT_FALSE(set->AddSheet("ACT_V0_EN", 1)) << "the partner is listed with its sheet";
    EXPECT_TRUE(set->AddSheet("UNKNOWN", 1)) << "a name missing from the tables adds nothing";
    EXPECT_TRUE(set->AddSheet("GAME_SE", 5));
    ASSERT_EQ(set->GetEntries().size(), 3u);
    EXPECT_EQ(set->GetEntries()[0].m_name, "ACT_V0");
    EXPECT_EQ(set->GetEntries()[0].m_sheetId, 4);
    EXPECT_EQ(set->GetEntries()[1].m_name, "ACT_V0_EN");
    EXPECT_EQ(set->GetEntries()[1].m_sheetId, 5);
    EXPECT_EQ(set->GetEntries()[2].m_sheetId, 1);

    EXPECT_EQ(Run(set, 2), (std::vector<vor::TaskEventCode>{0, 5})) << "the last done value given";
    for (const TSoundDataManager::Entry& entry : set->GetEntries()) EXPECT_EQ(entry.m_state, TSoundDataManager::SHEET_LOADED);
    EXPECT_EQ(CSound::FindCue(4, "v_hello"), 0);
    EXPECT_EQ(CSound::FindCue(5, "v_hello"), 0);

    // A sheet added after the set has finished is loaded in turn, also one
    // that cannot be read.
    EXPECT_TRUE(set->AddSheet("BGM", 2));
    EXPECT_EQ(RunUntil(3), (std::vector<vor::TaskEventCode>{0, 5, 2}));
    EXPECT_EQ(set->GetEntries().size(), 4u);

    // Deleting the set releases its sheets; the system sheets stay.
    set->Unlink();
    delete set;
    EXPECT_EQ(CSound::GetCueCount(4), 0);
    EXPECT_EQ(CSound::GetCueCount(5), 0);
    EXPECT_EQ(CSound::GetCueCount(1), 0);
    EXPECT_EQ(CSound::GetCueCount(SHEET_SYSTEM), 5);
    EXPECT_EQ(CSound::GetCueCount(21), 1);
}

}  // namespace
}  // namespace soundtest
