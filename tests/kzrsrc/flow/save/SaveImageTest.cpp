// The save image and the game-save task: the image's layout, files written
// and read back into every block of progress, refused files, the save lock,
// checkpoints and the settings block's summary and options.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "../../progress/ProgressTestSupport.h"
#include "FieldState.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "OptionSettings.h"
#include "PlacementState.h"
#include "SaveImage.h"
#include "SaveState.h"
#include "TGameSave.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Handle.h"

namespace {

namespace fs = std::filesystem;
namespace fw = Zodiv::PFramework;
using testsupport::EventRecorder;
using testsupport::RunFramesUntil;

struct Owner {
    uint32_t (*size)();
    void (*save)(void*);
    void (*load)(const void*);
};
const Owner kOwners[7] = {
    {GetCustomSaveSize, SaveCustomData, LoadCustomData},
    {GetItemSaveSize, SaveItemData, LoadItemData},
    {GetOptionSaveSize, SaveOptionData, LoadOptionData},
    {GetRecordSaveSize, SaveRecordData, LoadRecordData},
    {GetQuestSaveSize, SaveQuestData, LoadQuestData},
    {GetPlacementStateSize, SavePlacementSection, LoadPlacementSection},
    {GetFieldStateSize, SaveFieldState, LoadFieldState},
};

// What each owner would write now, section by section.
using Sections = std::array<std::vector<uint8_t>, 7>;
Sections Snapshot() {
    Sections s;
    for (int i = 0; i < 7; ++i) {
        s[i].resize(kOwners[i].size());
        kOwners[i].save(s[i].data());
    }
    return s;
}
void Apply(const Sections& s) {
    for (int i = 0; i < 7; ++i) kOwners[i].load(s[i].data());
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void PutFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Progress of some play, touching every section.
void Play(int32_t seed) {
    AddOrbs(1000 * seed);
    UnlockAccessory(0x1234u + seed);
    SetOptionBrightness(0.25f * seed);
    SetOptionWindowSize(seed % 4);
    SetOptionKeyGuide(0);
    SetOptionTextLanguage(1);
    AddEnemiesKilled(12 * seed);
    UpdateMaxKillChain(7 + seed);
    AddPlayTime(5400.75f * seed);
    SetNotedChapter(4 + seed);
    SetNotedDifficulty(2);
    AddQuestProgress(3, seed);
    PlacementStateBlock* block = GetPlacementState(0);
    std::snprintf(block->m_name, sizeof block->m_name, "ch%02d_placement", seed);
    block->m_killCount = 30 * seed;
    block->m_resumable = 1;
    GetFieldState()->m_fieldId = 100 + seed;
    std::snprintf(GetFieldState()->m_fieldName, 32, "field%d", seed);
}

class GameSave : public progresstest::ProgressTest {
protected:
    void SetUp() override {
        ProgressTest::SetUp();
        m_start = Snapshot();
        std::memcpy(m_image.data(), GetSaveImage(), m_image.size());
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        fs::create_directories("savedata");
        fw::ClearSystemData();
        InitSaveImageHeader();
        SetSaveSlot(0);
    }
    void TearDown() override {
        platform::win32::testing::ClearForcedFailures();
        fs::current_path(m_previous);
        std::memcpy(GetSaveImage(), m_image.data(), m_image.size());
        Apply(m_start);
        fw::ClearSystemData();
        ProgressTest::TearDown();
    }

    // Runs game saves under one parent until each has posted.
    static std::vector<vor::TaskEventCode> Run(std::vector<TGameSave*> tasks) {
        auto* root = new EventRecorder;
        for (TGameSave* task : tasks) root->AddChild(task);
        EXPECT_GE(RunFramesUntil(root, [&] { return root->m_events.size() >= tasks.size(); }), 0);
        // Let the last one end and be removed.
        root->RunRoot(1.0f / 60.0f);
        std::vector<vor::TaskEventCode> events = root->m_events;
        delete root;
        return events;
    }
    static vor::TaskEventCode RunOne(int32_t kind, int32_t checkpoint = 0) {
        std::vector<vor::TaskEventCode> events = Run({new TGameSave(kind, checkpoint)});
        return events.size() == 1 ? events[0] : 99;
    }

    Sections m_start;
    std::array<uint8_t, SAVE_IMAGE_SIZE> m_image;
    testsupport::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(GameSave, SectionsFollowEachOtherInTheFileLayout) {
    const uint32_t offsets[] = {8, 106440, 108484, 108744, 111632, 111768, 195680};
    for (int32_t n = 1; n <= 7; ++n) EXPECT_EQ(GetSaveImageSectionOffset(n), offsets[n - 1]) << n;
    EXPECT_EQ(GetSaveImageSectionOffset(7) + GetFieldStateSize(), SAVE_IMAGE_SIZE);
    EXPECT_EQ(GetSaveImageSectionOffset(0), 0u);
    EXPECT_EQ(GetSaveImageSectionOffset(8), 0u);
    EXPECT_TRUE(IsSaveImageHeaderValid(GetSaveImage(), SAVE_IMAGE_SIZE));
    EXPECT_FALSE(IsSaveImageHeaderValid(GetSaveImage(), 7));
}

TEST_F(GameSave, ASavedFileLoadsBackEveryBlockOfProgress) {
    Play(3);
    SetSaveSlot(11);
    const Sections played = Snapshot();
    ASSERT_EQ(RunOne(TGameSave::KIND_SAVE_NEW), 0);
    EXPECT_FALSE(IsSaveLocked());

    const std::vector<uint8_t> file = FileBytes("savedata/SAVEDATA11");
    ASSERT_EQ(file.size(), SAVE_IMAGE_SIZE);
    EXPECT_TRUE(IsSaveImageHeaderValid(file.data(), SAVE_IMAGE_SIZE));
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    int32_t year, month, day;
    GetSaveDate(&year, &month, &day);
    EXPECT_EQ(year, today.tm_year + 1900);
    EXPECT_EQ(month, today.tm_mon + 1);
    EXPECT_EQ(day, today.tm_mday);
    EXPECT_STREQ(GetSaveImageText(), "Play Time 4.5 hours\nNumber of Enemies Killed 36\nMax Consecutive Kills 10");

    // The slot's summary and the options in the settings block.
    const fw::SaveSlotSummary& summary = *fw::GetSaveSlotSummary(11);
    EXPECT_EQ(summary.m_year, today.tm_year + 1900);
    EXPECT_EQ(summary.m_scenario, 7);
    EXPECT_EQ(summary.m_difficulty, 2);
    EXPECT_EQ(summary.m_clearCount, CountClearedMissions());
    EXPECT_EQ(summary.m_playTime, 16202);
    EXPECT_EQ(fw::GetWindowSizeIndex(), 4);
    EXPECT_EQ(fw::GetKeyGuideSetting(), 1);
    EXPECT_EQ(fw::GetLanguageSetting(), 1);
    EXPECT_EQ(FileBytes("savedata/SYSDATA").size(), fw::SYSTEM_DATA_SIZE);

    // Another play, then the load brings every section of the file back.
    Apply(m_start);
    Play(5);
    ASSERT_EQ(RunOne(TGameSave::KIND_LOAD), 0);
    const Sections loaded = Snapshot();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(loaded[i], std::vector<uint8_t>(file.begin() + GetSaveImageSectionOffset(i + 1),
                                                  file.begin() + GetSaveImageSectionOffset(i + 1) + kOwners[i].size()))
            << "section " << i + 1;
        if (i != 3) {  // the records took the save date
            EXPECT_EQ(loaded[i], played[i]) << "section " << i + 1;
        }
    }
    EXPECT_EQ(GetOrbs(), 3000);
    EXPECT_STREQ(GetPlacementState(0)->m_name, "ch03_placement");
}

// A file that is not a save image of this game restores nothing; the slot
// then lists as one without data.
TEST_F(GameSave, RefusedFilesRestoreNothing) {
    Play(2);
    ASSERT_EQ(RunOne(TGameSave::KIND_SAVE), 0);
    const std::vector<uint8_t> good = FileBytes("savedata/SAVEDATA00");
    ASSERT_EQ(good.size(), SAVE_IMAGE_SIZE);
    auto withInt = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"version 2", withInt(4, 2)},
        {"total size 195960", withInt(0, 195960)},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"three bytes", std::vector<uint8_t>(good.begin(), good.begin() + 3)},
        {"one byte long", [&] {
             std::vector<uint8_t> bytes = good;
             bytes.push_back(0);
             return bytes;
         }()},
    };
    Apply(m_start);
    Play(6);
    const Sections before = Snapshot();
    for (const Case& c : cases) {
        PutFile("savedata/SAVEDATA00", c.file);
        fw::SetSaveSlotSummary(0, 2026, 1, 2, 3, 1, 0, 60);
        fw::SetWindowSizeIndex(0);
        fw::SetKeyGuideSetting(0);
        fw::SetVoiceLanguageSetting(1);
        testsupport::CapturedOutput output;
        EXPECT_EQ(RunOne(TGameSave::KIND_LOAD), 0) << c.what;
        EXPECT_NE(output.take().find("SAVEDATA00 refused"), std::string::npos) << c.what;
        const Sections after = Snapshot();
        for (int i = 0; i < 7; ++i) {
            if (i == 2) continue;  // the options come from the settings block
            EXPECT_EQ(after[i], before[i]) << c.what << ", section " << i + 1;
        }
        EXPECT_EQ(fw::GetSaveSlotSummary(0)->m_year, 0) << c.what;
        EXPECT_EQ(GetOptionWindowSize(), 3) << c.what;
        EXPECT_EQ(GetOptionKeyGuide(), 1) << c.what;
        EXPECT_EQ(GetOptionVoiceLanguage(), 1) << c.what;
        // The restart point is still the image from before.
        RestoreSaveImage();
        EXPECT_EQ(GetOrbs(), 2000) << c.what;
        Apply(before);
    }

    // No file, or an empty one: nothing readable, and the settings block is
    // not read.
    fw::SetKeyGuideSetting(2);
    PutFile("savedata/SAVEDATA00", {});
    EXPECT_EQ(RunOne(TGameSave::KIND_LOAD), -3);
    fs::remove("savedata/SAVEDATA00");
    EXPECT_EQ(RunOne(TGameSave::KIND_LOAD), -3);
    EXPECT_EQ(GetOptionKeyGuide(), 0);  // 1 had the stored 2 been read
    EXPECT_EQ(Snapshot()[0], before[0]);
}

// A crash or a full disk at any write step: the save reports -1 and the old
// file still loads with the old progress. The summary is updated anyway.
TEST_F(GameSave, ASaveInterruptedAtEveryWriteStepLeavesTheOldSaveLoadable) {
    Play(1);
    SetSaveSlot(19);
    ASSERT_EQ(RunOne(TGameSave::KIND_SAVE), 0);
    const std::vector<uint8_t> old = FileBytes("savedata/SAVEDATA19");
    const Sections saved = Snapshot();
    const char* steps[] = {"CreateFileA", "WriteFile", "FlushFileBuffers", "CloseHandle", "MoveFileExA"};
    for (const char* step : steps) {
        Play(4);
        platform::win32::testing::FailNextCall(step, platform::win32::ERROR_DISK_FULL);
        EXPECT_EQ(RunOne(TGameSave::KIND_SAVE), -1) << step;
        platform::win32::testing::ClearForcedFailures();
        EXPECT_FALSE(IsSaveLocked()) << step;
        EXPECT_EQ(fw::GetSaveSlotSummary(19)->m_scenario, 8) << step;
        EXPECT_EQ(FileBytes("savedata/SAVEDATA19"), old) << step;
        EXPECT_EQ(RunOne(TGameSave::KIND_LOAD), 0) << step;
        EXPECT_EQ(Snapshot()[1], saved[1]) << step;
        EXPECT_EQ(Snapshot()[5], saved[5]) << step;
    }
}

TEST_F(GameSave, OnlyOneFileSaveRunsAtATime) {
    // Two saves in one frame: the second reports 0 at once and writes nothing.
    auto* root = new EventRecorder;
    root->AddChild(new TGameSave(TGameSave::KIND_SAVE, 0));
    root->AddChild(new TGameSave(TGameSave::KIND_SAVE_NEW, 0));
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_TRUE(IsSaveLocked());
    ASSERT_GE(RunFramesUntil(root, [&] { return root->m_events.size() == 2; }), 0);
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{0, 0}));
    root->RunRoot(1.0f / 60.0f);
    delete root;
    EXPECT_FALSE(IsSaveLocked());
    EXPECT_EQ(FileBytes("savedata/SAVEDATA00").size(), SAVE_IMAGE_SIZE);

    // A save removed before it ended gives the lock back.
    root = new EventRecorder;
    root->AddChild(new TGameSave(TGameSave::KIND_SAVE, 0));
    root->RunRoot(1.0f / 60.0f);
    EXPECT_TRUE(IsSaveLocked());
    delete root;
    EXPECT_FALSE(IsSaveLocked());
    // So does a load removed before it ended.
    root = new EventRecorder;
    root->AddChild(new TGameSave(TGameSave::KIND_LOAD, 0));
    root->RunRoot(1.0f / 60.0f);
    delete root;
}

// A checkpoint builds the image in memory only, without the lock, and still
// updates the summary; a restart re-applies sections 1, 2, 6 and 7 of it.
TEST_F(GameSave, ACheckpointIsTheRestartPoint) {
    Play(2);
    ASSERT_TRUE(TryTakeSaveLock());  // a file save is running
    EXPECT_EQ(RunOne(TGameSave::KIND_SAVE, 1), 0);
    EXPECT_TRUE(IsSaveLocked());
    ReleaseSaveLock();
    EXPECT_FALSE(fs::exists("savedata/SAVEDATA00"));
    EXPECT_EQ(fw::GetSaveSlotSummary(0)->m_scenario, 6);
    const Sections checkpoint = Snapshot();

    Play(7);
    const Sections later = Snapshot();
    RestoreSaveImage();
    const Sections restored = Snapshot();
    for (int i : {0, 1, 5, 6}) EXPECT_EQ(restored[i], checkpoint[i]) << "section " << i + 1;
    for (int i : {2, 3, 4}) EXPECT_EQ(restored[i], later[i]) << "section " << i + 1;

    // A header that is not valid makes the restart change nothing.
    const int32_t version = 2;
    std::memcpy(GetSaveImage() + 4, &version, 4);
    Play(1);
    const Sections unchanged = Snapshot();
    RestoreSaveImage();
    EXPECT_EQ(Snapshot(), unchanged);
}

// A prize won after the restart point is taken back by the restart, and a
// load replaces all progress: either way its notice not yet shown goes.
// An image not applied leaves it.
TEST_F(GameSave, ApplyingTheImageWithdrawsAPendingPrizeNotice) {
    static std::vector<int32_t> notices;
    notices.clear();
    RecordHooks hooks;
    hooks.m_prizeNotice = [](int32_t code) { notices.push_back(code); };
    SetRecordHooks(hooks);
    ASSERT_EQ(RunOne(TGameSave::KIND_SAVE, 1), 0);
    StoreMissionRecord(1, 3, {4000, 2, 700});  // the sample table's prize of mission 3
    ASSERT_EQ(notices, std::vector<int32_t>{5 + 3});
    RestoreSaveImage();
    EXPECT_EQ(notices, (std::vector<int32_t>{5 + 3, -1})) << "restart";
    EXPECT_FALSE(IsAccessoryOwned(vor::CalcNameHash("acce_mission_a03"))) << "the prize was taken back";

    notices = {8};
    EXPECT_TRUE(ApplySaveImage());
    EXPECT_EQ(notices, (std::vector<int32_t>{8, -1})) << "load";

    // A header that is not valid applies nothing and keeps the notice.
    const int32_t version = 2;
    std::memcpy(GetSaveImage() + 4, &version, 4);
    notices = {8};
    RestoreSaveImage();
    EXPECT_FALSE(ApplySaveImage());
    EXPECT_EQ(notices, std::vector<int32_t>{8});
    SetRecordHooks({});
}

// The play time comes back from a save file as a float: a damaged one still
// gives the slot's summary a whole number of seconds.
TEST_F(GameSave, ADamagedPlayTimeGivesTheSummaryABoundedCount) {
    const struct {
        float stored;
        int32_t seconds;
    } cases[] = {{5400.75f, 5400},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e30f, std::numeric_limits<int32_t>::max()},
                 {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
                 {-90.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        GetRecordData()->m_playTime = c.stored;
        fw::ClearSystemData();
        StoreSystemData(4);
        EXPECT_EQ(fw::GetSaveSlotSummary(4)->m_playTime, c.seconds);
    }
}

// Values out of range (a damaged settings file) are clamped into those the
// options screen indexes its rows by.
TEST_F(GameSave, FiveOptionsGoThroughTheSettingsBlock) {
    struct Case {
        int32_t storedWindow, storedKeyGuide, storedScreen;
        int32_t window, keyGuide, screen;
    };
    const Case cases[] = {
        {0, 0, 2, 3, 1, 2},    {1, 1, 2, 0, 0, 2},       {8, 2, 2, 7, 1, 2},
        {0x81, 0x81, 2, 0, 0, 2}, {12, 5, 1, 7, 1, 1}, {-5, -5, 300, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedWindow << " " << c.storedKeyGuide << " " << c.storedScreen);
        fw::SetWindowSizeIndex(c.storedWindow);
        fw::SetKeyGuideSetting(c.storedKeyGuide);
        fw::SetScreenMode(c.storedScreen);
        fw::SetLanguageSetting(1);
        fw::SetVoiceLanguageSetting(0);
        LoadSystemData();
        EXPECT_EQ(GetOptionWindowSize(), c.window);
        EXPECT_EQ(GetOptionKeyGuide(), c.keyGuide);
        EXPECT_EQ(GetOptionScreenMode(), c.screen);
        EXPECT_EQ(GetOptionTextLanguage(), 1);
        EXPECT_EQ(GetOptionVoiceLanguage(), 0);
        fw::ClearSystemData();
        StoreSystemData(-1);  // no summary, the options all the same
        EXPECT_EQ(fw::GetWindowSizeIndex(), c.window + 1);
        EXPECT_EQ(fw::GetKeyGuideSetting(), c.keyGuide + 1);
        EXPECT_EQ(fw::GetScreenMode(), c.screen);
        EXPECT_EQ(fw::GetLanguageSetting(), 1);
    }
}

}  // namespace
