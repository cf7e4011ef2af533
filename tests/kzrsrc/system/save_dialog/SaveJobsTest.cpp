// The save jobs: files written through a sibling file and a rename, read,
// searched and deleted on a worker thread, stepped by their tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Framework/ZodivFrameworkSystemData.h"
#include "SaveDataBase.h"
#include "SaveDataJob.h"
#include "SaveDataUtil.h"
#include "ScriptVariables.h"
#include "TAutoSave.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32File.h"
#include "win32/Win32Thread.h"

namespace {

namespace fs = std::filesystem;
namespace win32 = platform::win32;
using testsupport::EventRecorder;
using testsupport::RunFramesUntil;

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

fs::path SlotPath(int32_t slot) {
    char name[save_data::NAME_SIZE];
    save_data::FormatSaveFileName(name, slot);
    return fs::path("savedata") / name;
}

// Runs a job task under a parent until it posts; its one code.
vor::TaskEventCode RunJob(vor::Task* job) {
    auto* root = new EventRecorder;
    root->AddChild(job);
    EXPECT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
    EXPECT_EQ(root->m_events.size(), 1u);
    vor::TaskEventCode code = root->m_events.empty() ? 99 : root->m_events[0];
    delete root;
    return code;
}

class SaveJobs : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        fs::create_directories("savedata");
        Zodiv::PFramework::ClearSystemData();
        m_handles = win32::testing::OpenHandleCount();
    }
    void TearDown() override {
        win32::testing::ClearForcedFailures();
        EXPECT_EQ(win32::testing::OpenHandleCount(), m_handles) << "a handle leaked";
        fs::current_path(m_previous);
    }

    static std::vector<std::string> Search(uint32_t count) {
        char entries[save_data::SAVE_SLOT_COUNT][save_data::NAME_SIZE];
        uint32_t found = 99;
        EXPECT_EQ(save_data::util::search(entries, count, &found), 0);
        return std::vector<std::string>(entries, entries + found);
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
    size_t m_handles = 0;
};

TEST_F(SaveJobs, TwentySlotsAreSavedListedLoadedAndDeleted) {
    constexpr uint32_t size = 4096;
    VariableHandle nowSaving("$nowsaveing");
    for (int32_t slot = 0; slot < 20; ++slot) {
        std::vector<uint8_t> image = Pattern(size, static_cast<uint8_t>(slot));
        // Either flag writes the file, whether or not one was there.
        auto* save = new TAutoSave(image.data(), size, slot % 2 == 0, slot);
        EXPECT_EQ(nowSaving.Get(), 1);
        image.assign(size, 0xEE);  // the job wrote its own copy
        EXPECT_EQ(RunJob(save), 0) << slot;
        EXPECT_EQ(nowSaving.Get(), 0);
        EXPECT_EQ(FileBytes(SlotPath(slot)), Pattern(size, static_cast<uint8_t>(slot))) << slot;
    }

    std::vector<std::string> all = Search(20);
    ASSERT_EQ(all.size(), 20u);
    for (int32_t slot = 0; slot < 20; ++slot) EXPECT_EQ(all[slot], SlotPath(slot).string());
    EXPECT_EQ(Search(5), std::vector<std::string>(all.begin(), all.begin() + 5));

    for (int32_t slot = 19; slot >= 0; --slot) {
        std::vector<uint8_t> buffer(size, 0);
        uint32_t fileSize = 0;
        EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), size, slot, &fileSize)), 0) << slot;
        EXPECT_EQ(fileSize, size);
        EXPECT_EQ(buffer, Pattern(size, static_cast<uint8_t>(slot))) << slot;
    }

    for (int32_t slot = 0; slot < 20; ++slot) {
        EXPECT_EQ(RunJob(new TDeleteSaveFile(slot)), 0) << slot;
        EXPECT_FALSE(fs::exists(SlotPath(slot)));
        EXPECT_EQ(Search(20).size(), static_cast<size_t>(19 - slot));
    }
    // Nothing but the settings' folder is left: no sibling files.
    EXPECT_TRUE(fs::is_empty("savedata"));
}

TEST_F(SaveJobs, ADeleteSearchesFirstAndThenRemovesOnlyItsOwnSlot) {
    // No save at all: the search finds none and nothing is deleted.
    EXPECT_EQ(RunJob(new TDeleteSaveFile(5)), -1);

    // Only slot 3 exists: slot 5's file is missing, slot 3 stays.
    PutFile(SlotPath(3), Pattern(64, 3));
    EXPECT_EQ(RunJob(new TDeleteSaveFile(5)), -1);
    EXPECT_EQ(FileBytes(SlotPath(3)), Pattern(64, 3));

    // A file that cannot be removed.
    win32::testing::FailNextCall("DeleteFileA", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(RunJob(new TDeleteSaveFile(3)), -1);
    EXPECT_TRUE(fs::exists(SlotPath(3)));
    EXPECT_EQ(RunJob(new TDeleteSaveFile(3)), 0);
}

// The first start loads a slot that has no file yet: the normal way, which
// prints no error. A file that is there but cannot be opened is an error.
TEST_F(SaveJobs, AMissingFileIsNoErrorAFileThatCannotBeOpenedIs) {
    testsupport::CapturedOutput output;
    std::vector<uint8_t> buffer(256);
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 0)), -3);
    std::string printed = output.take();
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
    EXPECT_NE(printed.find("savedata/SAVEDATA00"), std::string::npos) << printed;

    PutFile(SlotPath(0), Pattern(256, 3));
    win32::testing::FailNextCall("CreateFileA", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 0)), -3);
    printed = output.take();
    EXPECT_NE(printed.find("Error"), std::string::npos) << printed;
    EXPECT_NE(printed.find("fileOpen : (savedata/SAVEDATA00)"), std::string::npos) << printed;

    // Without the save folder the file cannot be: that is an error too.
    fs::remove_all("savedata");
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 0)), -3);
    printed = output.take();
    EXPECT_NE(printed.find("fileOpen : (savedata/SAVEDATA00)"), std::string::npos) << printed;
}

TEST_F(SaveJobs, LoadsOfMissingEmptyShortAndLongFiles) {
    std::vector<uint8_t> buffer(256, 0xAA);
    uint32_t fileSize = 7;
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 1, &fileSize)), -3);
    EXPECT_EQ(fileSize, 0u);

    PutFile(SlotPath(1), {});
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 1, &fileSize)), -3);
    EXPECT_EQ(buffer, std::vector<uint8_t>(256, 0xAA));

    // A short file fills the start; its size tells the caller.
    PutFile(SlotPath(1), Pattern(100, 1));
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 1, &fileSize)), 0);
    EXPECT_EQ(fileSize, 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, Pattern(100, 1).begin()));
    EXPECT_EQ(buffer[100], 0xAA);

    // A long one is read only as far as the buffer goes.
    std::vector<uint8_t> guarded(300, 0x55);
    PutFile(SlotPath(1), Pattern(1000, 2));
    EXPECT_EQ(RunJob(new TAutoLoad(guarded.data(), 256, 1, &fileSize)), 0);
    EXPECT_EQ(fileSize, 1000u);
    EXPECT_TRUE(std::equal(guarded.begin(), guarded.begin() + 256, Pattern(1000, 2).begin()));
    EXPECT_EQ(guarded[256], 0x55);

    win32::testing::FailNextCall("ReadFile", win32::ERROR_GEN_FAILURE);
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 1, &fileSize)), -3);
    win32::testing::FailNextCall("GetFileSizeEx", win32::ERROR_GEN_FAILURE);
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 256, 1, &fileSize)), -3);
}

// A crash or a full disk at any step of a save leaves the old save whole.
TEST_F(SaveJobs, ASaveInterruptedAtEveryWriteStepLeavesTheOldFile) {
    const std::vector<uint8_t> before = Pattern(2048, 40);
    const std::vector<uint8_t> after = Pattern(2048, 90);
    const char* steps[] = {"CreateFileA", "WriteFile", "FlushFileBuffers", "CloseHandle", "MoveFileExA"};
    for (const char* step : steps) {
        PutFile(SlotPath(7), before);
        win32::testing::FailNextCall(step, win32::ERROR_DISK_FULL);
        EXPECT_EQ(RunJob(new TAutoSave(after.data(), 2048, false, 7)), -1) << step;
        win32::testing::ClearForcedFailures();
        // A close made to fail leaves its handle open in the stand-in.
        if (std::string(step) == "CloseHandle") m_handles = win32::testing::OpenHandleCount();
        EXPECT_EQ(FileBytes(SlotPath(7)), before) << step;
        std::vector<uint8_t> buffer(2048);
        EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 2048, 7)), 0) << step;
        EXPECT_EQ(buffer, before) << step;
        EXPECT_FALSE(fs::exists("savedata/SAVEDATA07.tmp")) << step;
    }

    // A crash that left half a sibling file behind: the old save still
    // loads, and the next save replaces both.
    PutFile("savedata/SAVEDATA07.tmp", Pattern(100, 1));
    std::vector<uint8_t> buffer(2048);
    EXPECT_EQ(RunJob(new TAutoLoad(buffer.data(), 2048, 7)), 0);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(RunJob(new TAutoSave(after.data(), 2048, false, 7)), 0);
    EXPECT_EQ(FileBytes(SlotPath(7)), after);
    EXPECT_FALSE(fs::exists("savedata/SAVEDATA07.tmp"));

    // Without the folder nothing can be written.
    fs::remove_all("savedata");
    EXPECT_EQ(RunJob(new TAutoSave(after.data(), 2048, true, 7)), -1);
}

// A job deleted with its owner (the menus end while they save) ends its
// posted work on the whole object before the object goes.
TEST_F(SaveJobs, AJobDeletedRightAfterPostingItsWorkFinishesItFirst) {
    std::vector<uint8_t> image = Pattern(65536, 3);
    PutFile(SlotPath(4), image);
    struct Case {
        const char* m_kind;
        std::function<save_data::Base*()> m_make;
        int32_t m_postedState;  // the state right after the kind's own work was posted
    } cases[] = {
        {"save", [&] { return new save_data::Save(image.data(), uint32_t(image.size()), false, 4); }, 6},
        {"load", [&] { return new save_data::Load(image.data(), uint32_t(image.size()), 4); }, 6},
        {"delete", [&] { return new save_data::Delete(4); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        for (int32_t round = 0; round < 5; ++round) {
            PutFile(SlotPath(4), image);
            save_data::Base* job = c.m_make();
            // The worker starts on its own thread: the steps wait for it.
            for (int32_t step = 0; job->GetState() != c.m_postedState && !job->IsFinished() &&
                                   step < testsupport::kWaitFrameLimit;
                 ++step) {
                job->Update();
                testsupport::PaceWaitingFrame(step);
            }
            EXPECT_EQ(job->GetState(), c.m_postedState);
            delete job;
        }
    }
}

TEST_F(SaveJobs, AJobWithoutItsWorkerFails) {
    std::vector<uint8_t> image = Pattern(64, 1);
    PutFile(SlotPath(2), image);
    win32::testing::FailNextCreateThread();
    EXPECT_EQ(RunJob(new TAutoSave(image.data(), 64, false, 2)), -1);
    win32::testing::FailNextCreateThread();
    EXPECT_EQ(RunJob(new TAutoLoad(image.data(), 64, 2)), -3);
    win32::testing::FailNextCreateThread();
    EXPECT_EQ(RunJob(new TDeleteSaveFile(2)), -1);
    EXPECT_TRUE(fs::exists(SlotPath(2)));
}

TEST_F(SaveJobs, AJobIsRefusedUntilTheWorkerIsReady) {
    struct Context {
        std::atomic<int32_t> runs{0};
        std::atomic<int32_t> result{0};
    } context;
    auto work = [](void* c) -> int32_t { return ++static_cast<Context*>(c)->runs * 10; };
    auto done = [](int32_t result, void* c) { static_cast<Context*>(c)->result = result; };

    save_data::Job job;
    EXPECT_EQ(job.Post(work, done, &context), -1);
    ASSERT_TRUE(job.Start(save_data::WORKER_STACK_SIZE));
    while (!job.IsReady()) std::this_thread::yield();
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(job.Post(work, done, &context), 0);
        while (job.IsPosted()) std::this_thread::yield();
        EXPECT_EQ(context.result, i * 10);
    }
    // A job without work reports 0.
    ASSERT_EQ(job.Post(nullptr, done, &context), 0);
    while (job.IsPosted()) std::this_thread::yield();
    EXPECT_EQ(context.result, 0);
    job.Stop();
    EXPECT_FALSE(job.IsReady());
    EXPECT_EQ(job.Post(work, done, &context), -1);
    EXPECT_EQ(context.runs, 3);
}

TEST_F(SaveJobs, DeleteSaveSlotRemovesTheFileAndItsSummaryAtOnce) {
    namespace fw = Zodiv::PFramework;
    PutFile(SlotPath(4), Pattern(16, 4));
    fw::SetSaveSlotSummary(4, 2026, 12, 14, 3, 1, 2, 3600);
    fw::SetSaveSlotSummary(6, 2026, 12, 14, 3, 1, 2, 3600);
    EXPECT_TRUE(FileExists("savedata/SAVEDATA04"));
    EXPECT_TRUE(DeleteSaveSlot(4));
    EXPECT_FALSE(FileExists("savedata/SAVEDATA04"));
    EXPECT_EQ(fw::GetSaveSlotSummary(4)->m_year, 0);
    // No file: not deleted, but the summary goes all the same.
    EXPECT_FALSE(DeleteSaveSlot(6));
    EXPECT_EQ(fw::GetSaveSlotSummary(6)->m_year, 0);
    EXPECT_FALSE(DeleteSaveSlot(-1));
    EXPECT_FALSE(DeleteSaveSlot(20));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_TRUE(FileExists("savedata"));
}

}  // namespace
