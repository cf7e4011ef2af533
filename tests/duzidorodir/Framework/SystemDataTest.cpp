/*
 * Checks how the 16384-byte block of system settings is read, mended, changed through its setters
 * and written to savedata/SYSDATA. The getters, setters and file functions share one global block,
 * so a test first clears or prepares it. PrepareSystemData is the start-up path: it reads the
 * file, takes defaults when the file is missing or short, mends two fields that are out of range,
 * and leaves a good file unwritten. The tests put raw bytes on disk and compare the getters and
 * the resulting bytes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "Framework/ZodivFrameworkSystemData.h"
#include "TestSupport.h"
#include "win32/Win32System.h"

namespace {

using namespace Zodiv::PFramework;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing file shows up as a wrong size.
std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes because the offset into a char buffer promises no alignment. The caller must
// make sure that four bytes exist there.
int32_t Int32At(const std::vector<char>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Runs each test in a fresh working folder, as the game runs in its own.
class SystemDataFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered before the switch, since TearDown has to leave the temporary folder before
        // m_dir is destroyed.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        // Writing does not create this folder, so it must exist beforehand.
        fs::create_directory("savedata");
        platform::win32::testing::SetUserInterfaceLanguage(1033);
    }
    void TearDown() override {
        fs::current_path(m_previous);
        platform::win32::testing::SetUserInterfaceLanguage(1033);
    }
    fs::path file() const { return m_dir.path() / "savedata" / "SYSDATA"; }

    testsupport::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(SystemDataFile, MissingFileIsWrittenWithDefaultsForTheUserInterfaceLanguage) {
    // 1041 is Japanese and 1033 is US English. Removing the file each round forces new defaults,
    // and the second round shows that the Japanese settings of the first do not linger.
    for (uint16_t language : {uint16_t(1041), uint16_t(1033)}) {
        fs::remove(file());
        platform::win32::testing::SetUserInterfaceLanguage(language);
        PrepareSystemData();
        const int32_t japanese = language == 1041 ? 1 : 0;
        EXPECT_EQ(GetLanguageSetting(), japanese);
        EXPECT_EQ(GetVoiceLanguageSetting(), japanese);

        std::vector<char> bytes = ReadAll(file());
        ASSERT_EQ(bytes.size(), 16384u);
        std::vector<char> expected(16384, 0);
        // The marker is at 0, the language at 4 and the voice language at 576. The values are
        // small, so setting the low byte of each little-endian field is enough.
        expected[0] = 1;
        expected[4] = static_cast<char>(japanese);
        expected[576] = static_cast<char>(japanese);
        EXPECT_EQ(bytes, expected) << language;
        EXPECT_FALSE(fs::exists(m_dir.path() / "savedata" / "SYSDATA.tmp"));
    }
}

TEST_F(SystemDataFile, FieldsSitAtTheirOffsetsAndSurviveARoundTrip) {
    ClearSystemData();
    SetScreenMode(2);
    SetWindowSizeIndex(6);
    SetKeyGuideSetting(3);
    SetLanguageSetting(1);
    // A slot holds seven 32-bit values, 28 bytes. Slot 19 starts at 12 + 28 * 19 = 544, and its
    // play time is the last value, at 544 + 24 = 568.
    SetSaveSlotSummary(19, 2024, 5, 17, 4, 2, 9, 3725);
    SetSaveSlotSummary(0, 2023, 1, 1, 1, 0, 0, 60);
    ClearSaveSlotSummary(0);
    ASSERT_TRUE(WriteSystemDataFile());

    std::vector<char> bytes = ReadAll(file());
    ASSERT_EQ(bytes.size(), 16384u);
    EXPECT_EQ(Int32At(bytes, 0), 1);
    EXPECT_EQ(Int32At(bytes, 4), 1);
    EXPECT_EQ(Int32At(bytes, 8), 6);
    EXPECT_EQ(Int32At(bytes, 12), 0);               // slot 0 cleared
    EXPECT_EQ(Int32At(bytes, 12 + 28 * 19), 2024);  // slot 19 year
    EXPECT_EQ(Int32At(bytes, 568), 3725);           // slot 19 ends just before the screen mode
    EXPECT_EQ(Int32At(bytes, 572), 2);
    EXPECT_EQ(Int32At(bytes, 580), 3);

    // Wipes the values in memory, so that what the getters return next can only come from the
    // file.
    ClearSystemData();
    EXPECT_EQ(GetScreenMode(), 0);
    ASSERT_TRUE(ReadSystemDataFile());
    EXPECT_EQ(GetScreenMode(), 2);
    EXPECT_EQ(GetSaveSlotSummary(19)->m_playTime, 3725);
    EXPECT_EQ(GetSaveSlotSummary(0)->m_year, 0);
}

TEST_F(SystemDataFile, ShortFileCountsAsMissingButKeepsWhatItHad) {
    // Long enough to contain the screen mode at 572 and the voice language at 576, but far short
    // of the whole block.
    std::vector<char> bytes(600, 0);
    bytes[0] = 1;
    bytes[8] = 5;    // window-size index
    bytes[572] = 1;  // screen mode
    WriteAll(file(), bytes);
    // The file holds 0 for both languages; reading 1 afterwards shows that the defaults were
    // applied on top of the bytes that were read.
    platform::win32::testing::SetUserInterfaceLanguage(1041);
    PrepareSystemData();
    EXPECT_EQ(GetWindowSizeIndex(), 5);
    EXPECT_EQ(GetScreenMode(), 1);
    EXPECT_EQ(GetLanguageSetting(), 1);
    std::vector<char> written = ReadAll(file());
    ASSERT_EQ(written.size(), 16384u);  // written back whole
    EXPECT_EQ(Int32At(written, 8), 5);
    EXPECT_EQ(Int32At(written, 576), 1);
}

TEST_F(SystemDataFile, ScreenModeAndWindowSizeOutOfRangeTakeTheFreshValuesAndTheFileIsMended) {
    struct Case {
        const char* name;
        int32_t mode, index;          // as stored
        int32_t keptMode, keptIndex;  // after the start
    };
    // Modes 0 to 2 and indexes 0 to 8 are kept. The two fields are judged separately: mode 3 with
    // index 4 becomes mode 0 and still index 4.
    const Case cases[] = {
        {"mode 3", 3, 4, 0, 4},           {"index -1", 2, -1, 2, 0},        {"index 9", 1, 9, 1, 0},
        {"all 0xFF", -1, -1, 0, 0},       {"mode -2", -2, 8, 0, 8},         {"largest values", 2, 8, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler 0x5A makes a change to any other byte visible. The case with -1 in both
        // fields uses 0xFF throughout instead.
        std::vector<char> bytes(16384, c.mode == -1 && c.index == -1 ? char(0xFF) : char(0x5A));
        std::memcpy(bytes.data() + 8, &c.index, 4);
        std::memcpy(bytes.data() + 572, &c.mode, 4);
        WriteAll(file(), bytes);
        PrepareSystemData();
        EXPECT_EQ(GetScreenMode(), c.keptMode);
        EXPECT_EQ(GetWindowSizeIndex(), c.keptIndex);
        std::vector<char> expected = bytes;
        std::memcpy(expected.data() + 8, &c.keptIndex, 4);
        std::memcpy(expected.data() + 572, &c.keptMode, 4);
        EXPECT_EQ(ReadAll(file()), expected);  // only the two values change
    }
    // The fixed seed repeats the same contents on each run.
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        std::vector<char> bytes(16384);
        for (char& b : bytes) b = static_cast<char>(random());
        WriteAll(file(), bytes);
        PrepareSystemData();
        EXPECT_GE(GetScreenMode(), 0);
        EXPECT_LE(GetScreenMode(), 2);
        EXPECT_GE(GetWindowSizeIndex(), 0);
        EXPECT_LE(GetWindowSizeIndex(), 8);
        const std::vector<char> stored = ReadAll(file());
        ASSERT_EQ(stored.size(), 16384u);
        // The mended values must be in the file as well as in memory, so the two are compared byte
        // for byte.
        EXPECT_EQ(std::memcmp(stored.data(), &GetSystemData(), 16384), 0);
    }
}

TEST_F(SystemDataFile, LongFileIsReadAsItsFirstBlock) {
    std::vector<char> bytes(16385, 0);
    bytes[0] = 1;
    bytes[572] = 2;
    // The one byte past the block. Had the file been rewritten from memory, its size would fall to
    // 16384.
    bytes[16384] = 0x7F;
    WriteAll(file(), bytes);
    PrepareSystemData();
    EXPECT_EQ(GetScreenMode(), 2);
    EXPECT_EQ(ReadAll(file()).size(), 16385u);  // a good read writes nothing
}

TEST_F(SystemDataFile, WithoutTheFolderTheGameRunsOnDefaults) {
    fs::remove_all("savedata");
    platform::win32::testing::SetUserInterfaceLanguage(1041);
    PrepareSystemData();
    EXPECT_EQ(GetLanguageSetting(), 1);
    EXPECT_FALSE(fs::exists("savedata"));
    EXPECT_FALSE(WriteSystemDataFile());
}

TEST_F(SystemDataFile, AFailedWriteLeavesTheOldFileWhole) {
    ClearSystemData();
    SetScreenMode(1);
    ASSERT_TRUE(WriteSystemDataFile());
    const std::vector<char> before = ReadAll(file());

    // A disk that fills up after 1000 bytes.
    SetScreenMode(2);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it first
    // makes the write return an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WriteSystemDataFile();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(written);
    // The new contents go to SYSDATA.tmp first, so a write that breaks off does not touch the old
    // file.
    EXPECT_EQ(ReadAll(file()), before);
    EXPECT_FALSE(fs::exists(m_dir.path() / "savedata" / "SYSDATA.tmp"));
    ASSERT_TRUE(WriteSystemDataFile());  // and the next one succeeds
    EXPECT_EQ(Int32At(ReadAll(file()), 572), 2);
}

// Needs no fixture, as no file is read or written. These sizes are kept outside the stored block,
// so clearing has to reset them separately.
TEST(SystemData, ClearingResetsTheSizesBesideTheBlock) {
    SetFullScreenSize(3840, 2160);
    SetDesktopFitSize(1920, 1080);
    SetOutputRect({1, 2, 3, 4});
    SetKeyGuideSetting(2);
    ClearSystemData();
    // Starting at -1 shows that the zeros really come from the getter.
    int32_t w = -1, h = -1;
    GetFullScreenSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // A null pointer is allowed for a value that is not wanted.
    GetDesktopFitSize(&w, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(GetOutputRect()->m_height, 0);
    EXPECT_EQ(GetKeyGuideSetting(), 0);
    // The marker is not zeroed with the rest; a cleared block carries 1 there, ready to be
    // written.
    EXPECT_EQ(GetSystemData().m_marker, 1);
}

}  // namespace
