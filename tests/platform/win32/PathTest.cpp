/*
 * Checks how Windows path spellings become host paths, how folders are listed, which names a
 * wildcard pattern takes, and how UTF-16 text becomes UTF-8. Tests on the fixture create real
 * files in a temporary folder that is the working folder while they run, then compare MapPath or
 * ListFolder results with the names on disk. They need a host file system that tells upper from
 * lower case. The order, pattern and text tests touch no files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "win32/Win32Path.h"

namespace {

using namespace platform::win32;
namespace fs = std::filesystem;
using Kind = MappedPath::Kind;

// Relative paths start at the working folder: run each test inside a fresh one.
class Win32Path : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
    }
    // Leaves the temporary folder before m_dir is destroyed, as members go only after TearDown.
    void TearDown() override { fs::current_path(m_previous); }

    static void Touch(const fs::path& path) {
        // A bare name such as "x.txt" has an empty parent, so "." stands in for it.
        fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
        std::ofstream(path) << "x";
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(Win32Path, MapsSeparatorsCaseAndDotsOntoTheHost) {
    Touch("Data/Tables/base.fnm");
    struct Case {
        const char* windows;
        Kind kind;
        const char* host;
    };
    // Folders take their spelling from disk, while a missing last name keeps the caller's.
    // MissingFolder stops at the first part that cannot be entered: Data\Nope\new.bin gives
    // Data/Nope, and a file used as a folder gives the file itself.
    const Case cases[] = {
        {"Data\\Tables\\base.fnm", Kind::File, "Data/Tables/base.fnm"},
        {"Data/Tables\\base.fnm", Kind::File, "Data/Tables/base.fnm"},
        {"data\\TABLES\\Base.FNM", Kind::File, "Data/Tables/base.fnm"},
        {".\\Data\\\\Tables\\.\\base.fnm", Kind::File, "Data/Tables/base.fnm"},
        {"Missing\\..\\Data\\tables", Kind::Folder, "Data/Tables"},
        {"DATA\\tables\\new.bin", Kind::Missing, "Data/Tables/new.bin"},
        {"Data\\Nope\\new.bin", Kind::MissingFolder, "Data/Nope"},
        {"Data\\Tables\\base.fnm\\x", Kind::MissingFolder, "Data/Tables/base.fnm"},
        {".", Kind::Folder, "."},
        {"", Kind::Invalid, ""},
    };
    for (const Case& c : cases) {
        MappedPath mapped = MapPath(c.windows);
        EXPECT_EQ(mapped.kind, c.kind) << c.windows;
        EXPECT_EQ(mapped.host, c.host) << c.windows;
    }
}

TEST_F(Win32Path, AbsolutePathsStayAbsolute) {
    Touch("f.txt");
    std::string absolute = (m_dir.path() / "F.TXT").string();
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    MappedPath mapped = MapPath(absolute);
    EXPECT_EQ(mapped.kind, Kind::File);
    EXPECT_EQ(mapped.host, (m_dir.path() / "f.txt").string());
    EXPECT_EQ(MapPath("\\..").host, "/");
}

// X.txt matches both names without case; X.TXT lists first because its first byte, 0x58, is below
// 0x78.
TEST_F(Win32Path, ExactSpellingWinsOverOtherCases) {
    Touch("x.txt");
    Touch("X.TXT");
    EXPECT_EQ(MapPath("x.txt").host, "x.txt");
    EXPECT_EQ(MapPath("X.TXT").host, "X.TXT");
    // Neither spelt so: the first in listing order.
    EXPECT_EQ(MapPath("X.txt").host, "X.TXT");
}

TEST(Win32PathOrder, ListsWithoutCaseThenByBytes) {
    std::vector<std::string> names = {"b2", "_x", "a", "B10", "b", "A", "a.fnm", "a1"};
    std::sort(names.begin(), names.end(), [](auto& x, auto& y) { return ListsBefore(x, y); });
    // Bytes only break ties, so A precedes a. The dot (0x2E) puts a.fnm before a1 (0x31), and _
    // follows the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "a.fnm", "a1", "b", "B10", "b2", "_x"}));
}

TEST_F(Win32Path, FolderListingIsSortedAndLeavesOutDots) {
    for (const char* name : {"zeta", "Alpha", "beta", "_under"}) Touch(name);
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"Alpha", "beta", "zeta", "_under"}));
    EXPECT_TRUE(ListFolder("no-such-folder").empty());
}

TEST(Win32PathPattern, MatchesWindowsWildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The pattern *.* also takes names without a dot, but *.fnm needs one; ? takes exactly one
    // character.
    const Case cases[] = {
        {"*.*", "table.fnm", true}, {"*.*", "noext", true},         {"*.*", ".", true},
        {"*.fnm", "A.FNM", true},   {"*.fnm", "a.fnm.bak", false},  {"*.fnm", "fnm", false},
        {"a?c", "abc", true},       {"a?c", "ac", false},           {"*a*b", "xxaxxb", true},
        {"*a*b", "xxaxxbc", false}, {"base.fnm", "BASE.fnm", true}, {"*", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(Win32PathText, ConvertsUtf16ToUtf8AndRefusesLoneSurrogates) {
    std::string out;
    ASSERT_TRUE(Utf16ToUtf8(u"caf\u00e9 \u65e5\U0001F600", out));
    EXPECT_EQ(out, "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80");
    // Spelt as single units, since a string literal cannot name a lone surrogate; 0xD800 is
    // followed by b instead of a low half.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(Utf16ToUtf8(lone, out));
    const char16_t lowFirst[] = {0xDC00, 0};
    EXPECT_FALSE(Utf16ToUtf8(lowFirst, out));
}

}  // namespace
