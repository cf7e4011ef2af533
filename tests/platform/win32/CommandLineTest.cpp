/*
 * Checks how a command line is split into arguments and rebuilt from the argv of main, how text
 * converts between UTF-16 and bytes, and how the window registry treats the folder it is given.
 * The command line tests compare through Split, which turns the wide arguments back into byte
 * strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win32/Win32CommandLine.h"
#include "win32/Win32Window.h"
#include "win32/Win32WindowRegistry.h"
#include "TestSupport.h"

namespace {

using namespace platform::win32;

std::vector<std::string> Split(const std::u16string& line) {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) {
        char buffer[256] = {};
        int n = WideCharToMultiByte(CP_ACP, 0, argv[i], -1, buffer, sizeof(buffer), nullptr, nullptr);
        // With length -1 the count includes the terminating zero, so "abc" gives n = 4 and a
        // 3-byte string. A failed conversion gives 0 and becomes an empty string.
        out.emplace_back(buffer, n > 0 ? n - 1 : 0);
    }
    LocalFree(argv);
    return out;
}

TEST(CommandLine, SplitsWithTheWindowsQuotingRules) {
    // Two backslashes before a quote give one backslash and the quote opens a quoted part, so d
    // and "e f" join into one argument. The backslash in g\h precedes no quote and stays literal.
    EXPECT_EQ(Split(u"\"C:\\Program Files\\k.exe\" a  \"b c\" d\\\\\"e f\" g\\h \"x\\\"y\""),
              (std::vector<std::string>{"C:\\Program Files\\k.exe", "a", "b c", "d\\e f", "g\\h", "x\"y"}));
    EXPECT_EQ(Split(u""), (std::vector<std::string>{""}));
    int argc = 0;
    EXPECT_EQ(CommandLineToArgvW(nullptr, &argc), nullptr);
}

TEST(CommandLine, ArgumentsFromMainComeBackUnchanged) {
    const char* argv[] = {"/opt/kazerin", "-script=a b.txt", "", "quote\"in\\", "日本語"};
    SetProcessCommandLine(5, argv);
    std::vector<std::string> back = Split(GetCommandLineW());
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], argv[i]);
}

TEST(CommandLine, ConversionCountsAndRefusesShortBuffers) {
    const WCHAR text[] = u"a\u00e9\U0001F600";
    // A null buffer of size 0 only asks for the size. The emoji is two UTF-16 units but a single
    // four-byte sequence.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 1 + 2 + 4 + 1);
    char small[3];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, small, sizeof(small), nullptr, nullptr), 0);
    const WCHAR lone[] = {0xD800, u'x'};
    char out[8];
    // The explicit length 2 leaves out a terminator, so the result is three bytes for U+FFFD plus
    // one for 'x'.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, 2, out, sizeof(out), nullptr, nullptr), 4);  // U+FFFD, 'x'
    WCHAR wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xff" "a", 2, wide, 8), 2);
    EXPECT_EQ(wide[0], 0xFFFD);
}

TEST(WindowRegistry, RefusesAFolderOthersCanReach) {
    testsupport::TempDir dir;
    std::string open = (dir.path() / "open").string();
    ASSERT_TRUE(std::filesystem::create_directory(open));
    std::filesystem::permissions(open, std::filesystem::perms::all);
    platform::win32::testing::SetWindowRegistryFolder(open);
    detail::RegisterLiveWindow(reinterpret_cast<HWND>(uintptr_t(0x10)), "c", "t");
    EXPECT_TRUE(std::filesystem::is_empty(open));
    // An entry of a process that is gone is ignored and removed.
    std::string own = (dir.path() / "own").string();
    platform::win32::testing::SetWindowRegistryFolder(own);
    FindWindowA(nullptr, nullptr);  // creates the folder
    { std::ofstream(own + "/999999999.16") << "1\nc\nt\n"; }
    EXPECT_EQ(FindWindowA("c", "t"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(own));
    platform::win32::testing::SetWindowRegistryFolder("");
}

}  // namespace
