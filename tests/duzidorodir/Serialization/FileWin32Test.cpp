/*
 * Checks the file stream's open results, reading, writing, skipping and path conversion, and then
 * the search for a path's last separator, against real files. The fixture makes a temporary
 * directory the current one, so the tests can use bare file names. Test data is written and read
 * back with the standard file streams, which keeps the expected contents independent of the class
 * being tested. Streams are closed before a file is read back or opened in a conflicting way,
 * because an open handle locks others out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Serialization/ZodivSerializationFileWin32.h"
#include "TestSupport.h"
#include "win32/Win32Handle.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
namespace fs = std::filesystem;

class FileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
    }
    // The old directory is restored while m_dir still exists, since members are destroyed only
    // after TearDown. A forced failure that no call has used up is dropped so that it cannot reach
    // a later test.
    void TearDown() override {
        platform::win32::testing::ClearForcedFailures();
        fs::current_path(m_previous);
    }
    // Binary mode keeps line ends untranslated. The temporary stream closes at the end of the
    // statement, so the file is free when the test opens it.
    static void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(FileWin32, OpenResults) {
    Put("present.bin", "x");
    Put("ro.bin", "x");
    // With no write permission left for anyone the file is read-only: opening it to write must
    // fail, opening it to read must not.
    fs::permissions("ro.bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        const char* path;
        bool forReading;
        PResult result;
    };
    // The rows share one directory. The upper-case row reaches present.bin because file names
    // match without regard to case, and a missing folder gives the same result as a missing file.
    const Case cases[] = {
        {nullptr, true, PE_NULL_POINTER},
        {nullptr, false, PE_NULL_POINTER},
        {"present.bin", true, PE_NOERR},
        {"PRESENT.BIN", true, PE_NOERR},
        {"missing.bin", true, PE_FILE_NOT_FOUND},
        {"no-folder\\new.bin", false, PE_FILE_NOT_FOUND},
        {"ro.bin", false, PE_WRITE_PROTECTED},
        {"ro.bin", true, PE_NOERR},
        {"new.bin", false, PE_NOERR},
    };
    for (const Case& c : cases) {
        PStreamFileWin32 file(nullptr, c.forReading);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.open(c.path, c.forReading), c.result) << (c.path ? c.path : "null");
        EXPECT_EQ(file.isOpen(), c.result == PE_NOERR) << (c.path ? c.path : "null");
        // This also runs after the rows whose open failed, so close must accept a stream that
        // never got a handle.
        file.close();
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_TRUE(fs::exists("new.bin"));
}

TEST_F(FileWin32, WriterOverAFileInUseIsWriteProtected) {
    Put("busy.bin", "data");
    PStreamFileWin32 reader("busy.bin", true);
    ASSERT_TRUE(reader.isOpen());
    PStreamFileWin32 writer(nullptr, false);
    // A sharing conflict gives the same result as a read-only file; the same writer object can try
    // again once the reader lets go.
    EXPECT_EQ(writer.open("busy.bin", false), PE_WRITE_PROTECTED);
    EXPECT_FALSE(writer.isOpen());
    reader.close();
    EXPECT_EQ(writer.open("busy.bin", false), PE_NOERR);
    writer.close();
}

TEST_F(FileWin32, RewritingLosesTheOldTailOnClose) {
    Put("old.bin", std::string(100, 'o'));
    PStreamFileWin32 writer("old.bin", false);
    ASSERT_TRUE(writer.isOpen());
    // Five bytes go over the first of a hundred; the other 95 must be gone after close.
    EXPECT_TRUE(writer.write("fresh", 5));
    writer.close();
    EXPECT_EQ(Get("old.bin"), "fresh");
}

TEST_F(FileWin32, ReadSkipSizeAndClosedCalls) {
    Put("r.bin", "0123456789");
    PStreamFileWin32 file("r.bin", true);
    uint32_t size = 0;
    ASSERT_TRUE(file.getFileSize(size));
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    // Three bytes read and four skipped leave the position at 7, so a request for 16 gets only
    // "789".
    EXPECT_EQ(file.read(buffer, 3), 3u);
    EXPECT_EQ(file.skip(4), 4u);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_FALSE(file.write("x", 1));  // opened for reading
    platform::win32::testing::FailNextCall("SetFilePointerEx", platform::win32::ERROR_GEN_FAILURE);
    EXPECT_EQ(file.skip(1), 0u);
    file.close();
    file.close();  // closing twice is harmless
    EXPECT_EQ(file.read(buffer, 1), 0u);
    EXPECT_EQ(file.skip(1), 0u);
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.getFileSize(size));
}

TEST_F(FileWin32, ReopeningClosesTheFirstFile) {
    Put("a.bin", "a");
    // Counted before the stream exists, so one handle more at the end proves that the second open
    // released the first handle.
    size_t before = platform::win32::testing::OpenHandleCount();
    PStreamFileWin32 file("a.bin", false);
    EXPECT_EQ(file.open("a.bin", false), PE_NOERR);  // the first handle would otherwise lock it
    EXPECT_EQ(platform::win32::testing::OpenHandleCount(), before + 1);
    file.close();
}

TEST_F(FileWin32, Utf8PathsOpenTheRightFile) {
    Put("caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80.txt", "unicode");
    // A decoy: a conversion that reduced the accented letter to plain ASCII and dropped the rest
    // would open this file and read "ascii".
    Put("cafe .txt", "ascii");
    PStreamFileWin32 file("caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80.txt", true);
    ASSERT_TRUE(file.isOpen());
    char buffer[16];
    // The read fills buffer before the string is built from it, because arguments are evaluated
    // before the constructor runs.
    EXPECT_EQ(std::string(buffer, file.read(buffer, sizeof buffer)), "unicode");
    file.close();
}

TEST_F(FileWin32, ConversionStopsAtCodePointsItCannotCarry) {
    Put("ab", "prefix");
    // Each path converts only as far as "ab": a surrogate, a code point above
    // 0x10FFFF (four and five bytes), a sequence cut by the end, a stray byte.
    const char* paths[] = {"ab\xED\xA0\x80zz", "ab\xF4\x90\x80\x80zz", "ab\xF8\x88\x80\x80\x80zz", "ab\xE6\x97",
                           "ab\x80zz"};
    // The "zz" tails show that conversion stops instead of stepping over the bad bytes: skipping
    // them would give "abzz", which does not exist.
    for (const char* path : paths) {
        PStreamFileWin32 file(path, true);
        EXPECT_TRUE(file.isOpen()) << path;
        file.close();
    }
}

TEST(LastPathSeparator, TakesTheLaterOfBothKinds) {
    struct Case {
        const char* path;
        int offset;  // -1: none
    };
    const Case cases[] = {
        {"a/b\\c", 3}, {"a\\b/c", 3}, {"a/b/c", 3}, {"a\\b\\c", 3}, {"abc", -1}, {"", -1}, {"/", 0},
    };
    for (const Case& c : cases) {
        const char* found = FindLastPathSeparator(c.path);
        // The result points into the given path, so the subtraction gives an index: 0 for "/" is a
        // match, while -1 stands for null.
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.path), c.offset) << c.path;
    }
    EXPECT_EQ(FindLastPathSeparator(nullptr), nullptr);
}

}  // namespace
