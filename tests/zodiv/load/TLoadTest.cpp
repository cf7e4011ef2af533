// Whole files read on worker threads into the one shared buffer: results,
// the turn-taking of loads, the host-folder rewrite and a load deleted while
// its reader still runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TLoad.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Thread.h"

namespace {

using testsupport::EventRecorder;
using testsupport::RunFramesUntil;

// Creates missing parent folders first, so a path such as Data/table.bin works in a fresh
// temporary folder. The stream is a temporary that closes at the end of the statement, so the
// bytes are on disk before a load can open the file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, a value comes back only after 256
// bytes, so a shifted or partly read buffer does not compare equal.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
    return bytes;
}

TEST(TLoad, PostsTheCodeOfWhatTheReadGave) {
    testsupport::TempDir dir;
    const std::string table = Pattern(1000);
    WriteFile(dir.path() / "Data" / "table.bin", table);
    WriteFile(dir.path() / "Data" / "empty.bin", "");
    struct Case {
        const char* m_path;  // below the folder, with Windows rules
        vor::TaskEventCode m_posted;
        int32_t m_size;
    };
    const Case cases[] = {
        {"\\DATA\\Table.BIN", 5, 1000},  // case and separators as the game writes them
        {"/Data/empty.bin", 5, 0},
        {"/Data/missing.bin", -7, 77},  // size out left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_path);
        auto* root = new EventRecorder;
        // 77 is the size that no successful case gives, so finding it afterwards shows that a
        // failed load did not write the size.
        int32_t size = 77;
        // The path string dies at the end of this statement, before the first frame runs, so the
        // load has to work without the caller's pointer from then on.
        root->AddChild(new TLoad((dir.path().string() + c.m_path).c_str(), &size, 5, -7, 0));
        ASSERT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{c.m_posted});
        EXPECT_EQ(size, c.m_size);
        // The missing-file case also passes this test, as its expected size is 77. It compares the
        // whole table again, so neither the empty nor the failed load may have changed those 1000
        // bytes, and the table case must come first.
        if (c.m_size > 0) {
            EXPECT_EQ(std::memcmp(GetLoadBuffer(), table.data(), table.size()), 0);
        }
        EXPECT_EQ(root->GetFirstChild(), nullptr) << "the load ends in the frame it posts";
        delete root;
    }
}

TEST(TLoad, ASecondLoadWaitsUntilTheFirstIsGone) {
    testsupport::TempDir dir;
    WriteFile(dir.path() / "a.bin", "first");
    WriteFile(dir.path() / "b.bin", "second!");
    auto* root = new EventRecorder;
    int32_t sizeA = 0, sizeB = 0;
    root->AddChild(new TLoad((dir.path() / "a.bin").c_str(), &sizeA, 1, -1, 0));
    auto* second = static_cast<TLoad*>(root->AddChild(new TLoad((dir.path() / "b.bin").c_str(), &sizeB, 2, -1, 0)));

    // One frame runs both loads in tree order: the first takes the buffer and moves to state 1,
    // the second finds it taken and stays at 0.
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(root->GetFirstChild()->GetState(), 1) << "the first in tree order takes the buffer";
    EXPECT_EQ(second->GetState(), 0);
    EXPECT_FALSE(second->GetRequest().m_started);

    ASSERT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{1});
    EXPECT_EQ(second->GetState(), 0) << "the first is deleted only after its later siblings ran";
    // Checked before the next frame, because the second load's reader may overwrite the shared
    // buffer once it starts.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetLoadBuffer()), size_t(sizeA)), "first");

    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(second->GetState(), 1) << "the next frame it starts";
    // The recorder keeps the first load's event, so the wait is for a count of 2 and not for a
    // non-empty list.
    ASSERT_GE(RunFramesUntil(root, [&] { return root->m_events.size() == 2; }), 0);
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{1, 2}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetLoadBuffer()), size_t(sizeB)), "second!");
    delete root;
}

// The rewrite happens in the constructor, so no frame is run and no file is needed. It replaces
// the two leading characters as text and not as a path component, which is why "..x" becomes
// "/hostappx".
TEST(TLoad, KindOneRewritesTheHostFolder) {
    struct Case {
        const char* m_path;
        int32_t m_kind;
        const char* m_loaded;
    };
    const Case cases[] = {
        {"..", 1, "/hostapp"},
        {"../makedata/x.lsd", 1, "/hostapp/makedata/x.lsd"},
        {".", 1, "."},
        {"..x", 1, "/hostappx"},
        {"../a", 0, "../a"},
        {"../a", 2, "../a"},
    };
    for (const Case& c : cases) {
        TLoad load(c.m_path, nullptr, 0, -1, c.m_kind);
        EXPECT_STREQ(load.GetRequest().m_path, c.m_loaded) << c.m_path << " kind " << c.m_kind;
    }
}

TEST(TLoad, AThreadThatCannotStartGivesTheFailureCode) {
    testsupport::TempDir dir;
    // The file exists, so -3 can come only from the thread that fails to start and not from a
    // missing file.
    WriteFile(dir.path() / "a.bin", "x");
    auto* root = new EventRecorder;
    root->AddChild(new TLoad((dir.path() / "a.bin").c_str(), nullptr, 1, -3, 0));
    platform::win32::testing::FailNextCreateThread();
    ASSERT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{-3});
    delete root;
}

// A load deleted with its subtree while its reader still reads: the next load
// must not start while that reader can still write into the buffer.
TEST(TLoad, ALoadDeletedDuringItsReadHoldsTheBufferUntilTheReaderEnds) {
    testsupport::TempDir dir;
    const std::filesystem::path pipe = dir.path() / "slow";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // its reader blocks until a writer comes
    WriteFile(dir.path() / "next.bin", "next file");

    auto* root = new EventRecorder;
    // The load sits below a parent of its own, so that it goes away as part of a deleted subtree
    // while the root lives on.
    auto* parent = root->AddChild(new EventRecorder);
    parent->AddChild(new TLoad(pipe.c_str(), nullptr, 1, -1, 0));
    root->RunRoot(1.0f / 60.0f);
    root->DeleteChildren();  // the read is still running

    int32_t size = 0;
    auto* next = static_cast<TLoad*>(root->AddChild(new TLoad((dir.path() / "next.bin").c_str(), &size, 2, -1, 0)));
    for (int frame = 0; frame < 5; ++frame) root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(next->GetState(), 0) << "the old reader still owns the buffer";

    // Opening a pipe for writing blocks until a reader has it open, so from here on the old reader
    // is known to be inside its read. Closing the pipe later gives it the end of file.
    const int fd = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // With its terminating zero this is 31 bytes, longer than the 9 of "next file", so a late
    // write by the old reader would show in the final comparison.
    const char old[] = "old bytes from the slow reader";
    ASSERT_EQ(::write(fd, old, sizeof old), ssize_t(sizeof old));
    ::close(fd);

    ASSERT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{2});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetLoadBuffer()), size_t(size)), "next file");
    delete root;
}

}  // namespace
