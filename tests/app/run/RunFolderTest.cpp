// The run command's data folders: runs at the same time each have a folder
// of their own, which no other run touches while it lives; the folders of
// runs that have ended go when the next run starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

class RunFolder : public ::testing::Test {
protected:
    // A shell that takes a run folder under base, writes its path to the
    // file named and keeps the folder until the file "stop" is there.
    std::string Taker(const std::string& name, bool keep) const {
        const std::string stop = (m_dir.path() / "stop").string();
        std::string script = "source '" KZR_SOURCE_DIR "/scripts/run-folder' && new_run_folder '" +
                             (m_dir.path() / "run").string() + "' && touch \"$RUN_FOLDER/mine\" && echo \"$RUN_FOLDER\" > '" +
                             (m_dir.path() / name).string() + "'";
        // A test that fails early still sees its runs end, in two minutes.
        if (keep) script += " && end=$((SECONDS + 120)) && while [ ! -e '" + stop + "' ] && [ $SECONDS -lt $end ]; do sleep 0.02; done";
        return "bash -c \"" + Escape(script) + "\"";
    }
    static std::string Escape(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '$' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }
    // Waits on another process are bounded by tries, 20 ms apart: a minute
    // of sleep at the least, longer on a loaded machine, never shorter.
    static constexpr int32_t kTries = 3000;
    // The folder a taker wrote, once it has.
    fs::path FolderOf(const std::string& name) const {
        std::string line;
        for (int32_t attempt = 0; attempt < kTries; ++attempt) {
            std::ifstream file(m_dir.path() / name);
            if (std::getline(file, line) && !line.empty()) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    // The folder is no longer held by its run.
    static bool Released(const fs::path& folder) {
        const std::string command = "flock -n '" + (folder / ".lock").string() + "' true";
        for (int32_t attempt = 0; attempt < kTries; ++attempt) {
            if (std::system(command.c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The runs that live on end with the test, whatever its outcome.
    void TearDown() override {
        std::ofstream(m_dir.path() / "stop").close();
        for (const fs::path& folder : m_living) {
            if (fs::exists(folder)) Released(folder);
        }
    }

    std::vector<fs::path> m_living;
    testsupport::TempDir m_dir;
};

TEST_F(RunFolder, RunsAtOnceHaveFoldersOfTheirOwnAndEndedRunsMakeRoom) {
    // Two runs at the same time, each living on.
    ASSERT_EQ(std::system((Taker("first", true) + " &").c_str()), 0);
    ASSERT_EQ(std::system((Taker("second", true) + " &").c_str()), 0);
    const fs::path first = FolderOf("first");
    const fs::path second = FolderOf("second");
    m_living = {first, second};
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), m_dir.path() / "run");

    // A third run while they live leaves their folders alone.
    ASSERT_EQ(std::system(Taker("third", false).c_str()), 0);
    const fs::path third = FolderOf("third");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_TRUE(fs::exists(first / "mine"));
    EXPECT_TRUE(fs::exists(second / "mine"));

    // Once they have ended, the next run takes their folders away.
    std::ofstream(m_dir.path() / "stop").close();
    ASSERT_TRUE(Released(first));
    ASSERT_TRUE(Released(second));
    ASSERT_EQ(std::system(Taker("fourth", false).c_str()), 0);
    const fs::path fourth = FolderOf("fourth");
    EXPECT_TRUE(fs::exists(fourth / "mine"));
    for (const fs::path& ended : {first, second, third}) EXPECT_FALSE(fs::exists(ended)) << ended;
}

}  // namespace
