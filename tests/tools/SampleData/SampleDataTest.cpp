// The sample data folder builds from the repo and boots as far as the game is
// built: its file-name tables load and the packages the boot task reads open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "SampleData.h"
#include "TFnamesSetup.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

TEST(SampleData, BuildsAFolderTheBootCanRead) {
    testsupport::TempDir dir;
    sampledata::DataFolder folder(dir.path());
    ASSERT_TRUE(sampledata::BuildSampleData(folder));
    EXPECT_TRUE(folder.failures().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Fnames"));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FnameTable::Clear();
    CCatAssetManager scripts, scriptsJp;
    scripts.Resize(1);
    scriptsJp.Resize(1);
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new TFnamesSetup);
    root->AddChild(new vor::zodiv::TLoadCatAsset("System/AvsScript.cat", scripts.GetAsset(0), 1, -1, 0));
    root->AddChild(new vor::zodiv::TLoadCatAsset("System/AvsScriptJp.cat", scriptsJp.GetAsset(0), 2, -1, 0));
    EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 3; }), 0);
    std::sort(root->m_events.begin(), root->m_events.end());
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{0, 1, 2}));
    delete root;
    FnameTable::Free();
    std::filesystem::current_path(previous);
}

TEST(SampleData, ReportsWhatItCannotWrite) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "System") << "a file where a folder belongs";
    sampledata::DataFolder folder(dir.path());
    EXPECT_FALSE(sampledata::BuildSampleData(folder));
    EXPECT_EQ(folder.failures(), (std::vector<std::string>{"System/AvsScript.cat", "System/AvsScriptJp.cat"}));
}

}  // namespace
