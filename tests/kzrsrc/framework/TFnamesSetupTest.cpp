// The set-up task loads every file of "Fnames" in listing order; the folder
// search behind it.
#include <gtest/gtest.h>
#include <fstream>

#include <filesystem>
#include <string>

#include "CSearchDir.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "TFnamesSetup.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Handle.h"

namespace {

using testsupport::EventRecorder;
using testsupport::RunFramesUntil;

// Runs a test in the temporary folder as the game's working folder.
class InDataFolder : public ::testing::Test {
protected:
    // The set-up looks for "Fnames" relative to the working folder, so the switch has to come
    // before any table is written or searched for.
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
    }
    // The working folder is put back here because m_dir, a member, is destroyed only after
    // TearDown; the process has left the folder by then.
    void TearDown() override {
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // All tables share group "G", and the path is only a label for the file it came from. The
    // index of a label therefore shows the order of loading.
    void writeTable(const std::string& file, const std::string& path) {
        zodivtools::FnameWriter writer;
        writer.add("G", file, "T", path);
        ASSERT_TRUE(writer.writeFile("Fnames/" + file));
    }

    // Runs the set-up under a parent until it reports.
    std::vector<vor::TaskEventCode> runSetup() {
        auto* root = new EventRecorder;
        root->AddChild(new TFnamesSetup);
        EXPECT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        // Copied because the recorder that holds the events is deleted next.
        std::vector<vor::TaskEventCode> events = root->m_events;
        delete root;
        return events;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
};

TEST_F(InDataFolder, EveryTableOfTheFolderLoadsInListingOrder) {
    // Written out of order, so that the order of creation cannot pass for the listing order.
    writeTable("b.fnm", "from b");
    writeTable("A.fnm", "from A");
    writeTable("c.txt", "from c, whatever its extension");
    // A file name with nothing before its dot is skipped, and so is the folder below whose name
    // looks like a table's. The count of 3 shows that neither was loaded.
    zodivtools::FnameWriter nameless;
    nameless.add("G", "nameless", "T", "never read");
    ASSERT_TRUE(nameless.writeFile("Fnames/.fnm"));
    std::filesystem::create_directories("Fnames/sub.fnm");

    EXPECT_EQ(runSetup(), std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(FnameTable::Count("G", nullptr, nullptr), 3);
    EXPECT_STREQ(FnameTable::GetPathAt(vor::CalcNameHash("G"), 0), "from A");
    EXPECT_STREQ(FnameTable::GetPathAt(vor::CalcNameHash("G"), 1), "from b");
    EXPECT_STREQ(FnameTable::GetPathAt(vor::CalcNameHash("G"), 2), "from c, whatever its extension");
}

// A table that cannot be read or parsed is left out with a message; the boot goes on.
TEST_F(InDataFolder, ATableThatCannotBeReadIsLeftOut) {
    writeTable("a.fnm", "from a");
    writeTable("b.fnm", "from b");
    std::filesystem::create_directories("Fnames");
    // Twelve bytes are fewer than the 16 of a table's header, so parsing refuses the file.
    std::ofstream("Fnames/c.fnm", std::ios::binary) << std::string(12, '\x01');
    // Armed last, so that it strikes when the set-up opens a.fnm, the first file in the listing.
    platform::win32::testing::FailNextCall("CreateFileA", 5);
    testsupport::CapturedOutput output;
    // The code is 0 here as well: it says that the set-up is done, not that every table was
    // loaded.
    EXPECT_EQ(runSetup(), std::vector<vor::TaskEventCode>{0});
    const std::string printed = output.take();
    EXPECT_NE(printed.find("File-name table Fnames/a.fnm could not be read"), std::string::npos) << printed;
    EXPECT_NE(printed.find("File-name table c.fnm is corrupt"), std::string::npos) << printed;
    EXPECT_EQ(FnameTable::Count("G", nullptr, nullptr), 1);
    EXPECT_STREQ(FnameTable::GetPathAt(vor::CalcNameHash("G"), 0), "from b");
}

TEST_F(InDataFolder, WithoutTablesTheSetUpFinishesAtOnce) {
    testsupport::CapturedOutput output;
    EXPECT_EQ(runSetup(), std::vector<vor::TaskEventCode>{0});
    // 3 is the Win32 error for a path that was not found. A folder that exists but is empty, as
    // below, ends with the same event.
    EXPECT_NE(output.take().find("Invalid File Handle(Fnames\\*.*). Get Last Error reports 3"), std::string::npos);
    std::filesystem::create_directories("Fnames");
    EXPECT_EQ(runSetup(), std::vector<vor::TaskEventCode>{0});
}

TEST_F(InDataFolder, SearchesFilterByExtensionAndRecurseBelowTheFoldersNotLeftOut) {
    for (const char* file : {"data/top.fnm", "data/top.txt", "data/noext", "data/sub/in.fnm", "data/sub/deep/d.fnm",
                             "data/skip/s.fnm"}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "x";
    }
    auto names = [](const CSearchDir& search) {
        std::vector<std::string> found;
        for (int32_t i = 0; i < search.GetCount(); ++i) found.push_back(search.GetName(i));
        return found;
    };
    // What the arguments after the folder do, in order: list folders too, keep one extension (null
    // for all), descend into subfolders, leave out the top folder's own files, and add to the
    // earlier results instead of replacing them.
    CSearchDir search;
    search.Search("data", false, nullptr, false, false, false);
    EXPECT_EQ(names(search), (std::vector<std::string>{"noext", "top.fnm", "top.txt"}));
    search.Search("data", true, nullptr, false, false, false);
    EXPECT_EQ(names(search), (std::vector<std::string>{"noext", "skip", "sub", "top.fnm", "top.txt"}));

    // Left-out folders are given relative to the searched one, end in a slash and match whatever
    // their case. They remove s.fnm and d.fnm from the recursive searches below.
    search.AddLeaveOut("SKIP/");
    search.AddLeaveOut("sub/deep/");
    search.Search("data", false, ".fnm", true, false, false);
    EXPECT_EQ(names(search), (std::vector<std::string>{"in.fnm", "top.fnm"}));
    search.Search("data", false, ".fnm", true, true, false);
    EXPECT_EQ(names(search), (std::vector<std::string>{"in.fnm"})) << "only below the top folder";
    // The folder's name matches in any case too. The new find goes behind the kept in.fnm.
    search.Search("DATA", false, ".txt", false, false, true);
    EXPECT_EQ(names(search), (std::vector<std::string>{"in.fnm", "top.txt"})) << "kept, then added";
    EXPECT_EQ(search.GetName(2), nullptr);
}

}  // namespace
