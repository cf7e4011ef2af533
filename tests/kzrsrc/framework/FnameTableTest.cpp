// File-name tables written by the table writer: lookups by group, name, type
// and index, base names, merged groups, and tables that do not fit their bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "FnameTable.h"
#include "FnameWriter.h"
#include "TestSupport.h"
#include "ZodivMemory.h"

namespace {

NameHash H(const char* text) {
    return vor::CalcNameHash(text);
}

// Adds one written table to those already parsed. The image dies with this helper, so later
// lookups must work without its bytes.
void Parse(const zodivtools::FnameWriter& writer) {
    const std::vector<uint8_t> image = writer.write();
    ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "test.fnm"), Zodiv::PE_NOERR);
}

class FnameTableTest : public ::testing::Test {
protected:
    // The order of the adds fixes the indices the tests use. Group "SOUND" holds system at 0,
    // se_menu at 1 (ACB) and 2 (AWB), bgm_title at 3 (ACB) and 4 (AWB); "Text" holds a single
    // entry.
    void SetUp() override {
        FnameTable::Clear();
        zodivtools::FnameWriter sound;
        sound.add("SOUND", "system", "ACF", "sound/system.acf");
        sound.add("SOUND", "se_menu", "ACB", "sound/se_menu.acb");
        sound.add("SOUND", "se_menu", "AWB", "sound/se_menu.awb");
        sound.add("SOUND", "bgm_title", "ACB", "sound/bgm_title.acb");
        sound.add("SOUND", "bgm_title", "AWB", "sound/bgm_title.awb");
        sound.add("Text", "TextBank", "CAT", "../../System/TextBank.cat");
        Parse(sound);
    }
    void TearDown() override { FnameTable::Free(); }
};

TEST_F(FnameTableTest, PathsAreFoundByGroupNameTypeAndIndex) {
    EXPECT_STREQ(FnameTable::GetPath(H("SOUND"), H("se_menu"), H("AWB"), 0), "sound/se_menu.awb");
    // The index counts matches, not entries: type "ACB" matches entries 1 and 3, so index 1 gives
    // entry 3.
    EXPECT_STREQ(FnameTable::GetPath(H("SOUND"), 0, H("ACB"), 1), "sound/bgm_title.acb") << "a 0 matches any name";
    EXPECT_STREQ(FnameTable::GetPath(H("SOUND"), H("bgm_title"), 0, 1), "sound/bgm_title.awb");
    EXPECT_EQ(FnameTable::GetPath(H("SOUND"), 0, H("ACB"), 2), nullptr) << "beyond the matches";
    EXPECT_STREQ(FnameTable::GetPath(H("SOUND"), 0, 0, 2), "sound/se_menu.awb") << "both 0: entry n";
    // The group has five entries, so 5 is the first index past its end.
    EXPECT_EQ(FnameTable::GetPath(H("SOUND"), 0, 0, 5), nullptr);
    EXPECT_EQ(FnameTable::GetPath(H("VIDEO"), 0, 0, 0), nullptr);
    EXPECT_STREQ(FnameTable::GetPathAt(H("Text"), 0), "../../System/TextBank.cat");
    EXPECT_EQ(FnameTable::GetPathAt(H("Text"), 1), nullptr);
    EXPECT_STREQ(FnameTable::GetBaseName(H("Text"), H("TextBank"), 0, 0), "TextBank");

    // Count takes texts where GetPath takes hashes, and a null pointer here plays the part of the
    // 0 there.
    EXPECT_EQ(FnameTable::Count("SOUND", nullptr, nullptr), 5);
    EXPECT_EQ(FnameTable::Count("SOUND", nullptr, "ACB"), 2);
    EXPECT_EQ(FnameTable::Count("SOUND", "se_menu", "AWB"), 1);
    EXPECT_EQ(FnameTable::Count("VIDEO", nullptr, nullptr), 0);
    EXPECT_EQ(FnameTable::GetGroupCount(), 2);
}

TEST_F(FnameTableTest, FieldsAndDistinctValues) {
    // The flag says which field the key is compared with, and the other field is returned. With
    // true the key is a name and a type comes back; with false it is the reverse. The two entries
    // named se_menu have types ACB and AWB, so index 1 gives AWB.
    EXPECT_STREQ(FnameTable::FindField(H("SOUND"), 1, true, "se_menu"), "AWB");
    EXPECT_STREQ(FnameTable::FindField(H("SOUND"), 1, false, "ACB"), "bgm_title");
    EXPECT_STREQ(FnameTable::FindField(H("SOUND"), 0, true, nullptr), "ACF") << "a null key matches every entry";
    EXPECT_EQ(FnameTable::FindField(H("SOUND"), 2, true, "se_menu"), nullptr);
    EXPECT_EQ(FnameTable::FindField(H("SOUND"), -1, true, nullptr), nullptr);
    // CountKey counts entries, repeats included, while CountUnique below counts each value of the
    // returned field once.
    EXPECT_EQ(FnameTable::CountKey(H("SOUND"), true, "bgm_title"), 2);
    EXPECT_EQ(FnameTable::CountKey(H("SOUND"), false, nullptr), 5);

    // The cue sheets: the distinct names of type "ACB".
    EXPECT_EQ(FnameTable::CountUnique(H("SOUND"), false, "ACB"), 2);
    EXPECT_STREQ(FnameTable::GetUnique(H("SOUND"), 1, false, "ACB"), "bgm_title");
    EXPECT_EQ(FnameTable::CountUnique(H("SOUND"), true, nullptr), 3) << "each type once";
    // Distinct values keep the order in which they first appear: ACF, ACB, AWB. Sorting them would
    // put ACB first and break this index.
    EXPECT_STREQ(FnameTable::GetUnique(H("SOUND"), 2, true, nullptr), "AWB");
    EXPECT_EQ(FnameTable::CountUnique(H("SOUND"), false, nullptr), 3);
    EXPECT_EQ(FnameTable::GetUnique(H("SOUND"), 3, false, nullptr), nullptr);
    EXPECT_EQ(FnameTable::GetUnique(H("VIDEO"), 0, false, nullptr), nullptr);
}

TEST_F(FnameTableTest, TwoTablesOfOneGroupMergeInFileOrder) {
    // Names take 8 bytes in this table, yet the group it joins already holds the nine-letter
    // bgm_title, so tables with different name lengths can share a group.
    zodivtools::FnameWriter more(8);
    more.add("VIDEO", "opening", "MOVIE", "movie/op.wmv");
    more.add("SOUND", "voice", "ACB", "sound/voice.acb");
    Parse(more);
    EXPECT_EQ(FnameTable::GetGroupCount(), 3);
    EXPECT_EQ(FnameTable::Count("SOUND", nullptr, nullptr), 6);
    EXPECT_STREQ(FnameTable::GetPathAt(H("SOUND"), 5), "sound/voice.acb");
    // Counting distinct values runs on across the merged tables: se_menu, bgm_title, then voice.
    EXPECT_STREQ(FnameTable::GetUnique(H("SOUND"), 2, false, "ACB"), "voice");
    FnameTable::Clear();
    EXPECT_EQ(FnameTable::GetGroupCount(), 0);
    EXPECT_EQ(FnameTable::GetPathAt(H("SOUND"), 0), nullptr);
}

TEST(FnameTable, BaseNames) {
    FnameTable::Clear();
    // With a dot anywhere in the path, the base name runs from behind the last slash to the first
    // dot after it, or to the end if there is none. That is why "file.tar.gz" gives "file" and not
    // "file.tar". Without any dot the path comes back unchanged, folders included.
    const char* cases[][2] = {
        {"../../chara/pl0100/pl0100.cat", "pl0100"},
        {"movie/opening.wmv", "opening"},
        {"sound/voice", "sound/voice"},  // no "." at all: the whole path
        {"file.tar.gz", "file"},
        {"stage.v2/map", "map"},         // the only "." lies in a folder name
        {"../x.y/z.dat", "z"},
    };
    zodivtools::FnameWriter writer;
    for (auto& c : cases) writer.add("G", c[0], "T", c[0]);
    Parse(writer);
    // With name and type both 0 the index is the entry's position, which is the order of the
    // cases.
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        EXPECT_STREQ(FnameTable::GetBaseName(H("G"), 0, 0, i), cases[i][1]) << cases[i][0];
    }
    FnameTable::Free();
}

TEST(FnameTable, NamesOfTheFullLengthKeepEveryCharacter) {
    FnameTable::Clear();
    // 32 characters fill the whole field and leave no room for a terminating NUL in the file, so
    // the table has to end the text itself. A name cut to 31 characters would fail both the
    // comparison and the lookup by hash.
    const std::string name(32, 'a'), type(32, 'b');
    zodivtools::FnameWriter writer(32);
    writer.add("G", name, type, "p");
    Parse(writer);
    EXPECT_EQ(std::string(FnameTable::FindField(H("G"), 0, false, type.c_str())), name);
    EXPECT_STREQ(FnameTable::GetPath(H("G"), H(name.c_str()), H(type.c_str()), 0), "p");
    FnameTable::Free();
}

TEST(FnameTable, TablesThatDoNotFitTheirBytesAreRefusedWhole) {
    using Mutation = std::function<void(std::vector<uint8_t>&)>;
    auto store = [](std::vector<uint8_t>& image, size_t at, int32_t value) { std::memcpy(image.data() + at, &value, 4); };
    // Length 8: header 16, group name 8 and count 4, entries of 4 + 16 + 128.
    const size_t count = 16 + 8, entry = count + 4, path = entry + 4 + 16;
    struct Case {
        const char* m_what;
        Mutation m_mutate;
        const char* m_reason;
    };
    // The sound image is 28 + 2 * 148 = 324 bytes long. An entry count of 3 would need 28 + 444 =
    // 472, and a group count of 2 promises a second group where the bytes have already ended. The
    // last case drops a single byte, so the check must be exact.
    const Case cases[] = {
        {"header cut", [](auto& i) { i.resize(12); }, "the header is truncated"},
        {"negative entry count", [&](auto& i) { store(i, count, -1); }, "negative entry count"},
        {"entries past the end", [&](auto& i) { store(i, count, 3); }, "entries are truncated"},
        {"group cut", [&](auto& i) { store(i, 0, 2); }, "a group is truncated"},
        {"unterminated path", [&](auto& i) { std::memset(i.data() + path, 'p', 128); }, "a path is not terminated"},
        {"last entry cut", [](auto& i) { i.resize(i.size() - 1); }, "entries are truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Each case starts from an empty table, so the group count at the end speaks for this
        // image alone.
        FnameTable::Clear();
        zodivtools::FnameWriter writer(8);
        writer.add("G", "one", "T", "path/one");
        writer.add("G", "two", "T", "path/two");
        std::vector<uint8_t> image = writer.write();
        c.m_mutate(image);
        testsupport::CapturedOutput output;
        EXPECT_EQ(FnameTable::Parse(image.data(), image.size(), "bad.fnm"), Zodiv::PE_CORRUPT);
        const std::string printed = output.take();
        EXPECT_NE(printed.find("File-name table bad.fnm is corrupt: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.m_reason), std::string::npos) << printed;
        // In the cases of the cut group and the cut last entry, the data before the damage is
        // sound. It must still be left out, so a table has to be checked to its end before
        // anything is stored.
        EXPECT_EQ(FnameTable::GetGroupCount(), 0) << "nothing of it is added";
    }
    FnameTable::Free();
}

TEST(FnameTable, TablesWithoutGroupsOrWithAnUnusableNameLengthAddNothing) {
    FnameTable::Clear();
    // 33 is one more than the longest length read in the test above. Such a table counts as empty
    // and not as corrupt, hence the result without an error.
    for (int32_t length : {0, 33}) {
        zodivtools::FnameWriter writer{uint32_t(length)};
        writer.add("G", "n", "t", "p");
        const std::vector<uint8_t> image = writer.write();
        EXPECT_EQ(FnameTable::Parse(image.data(), image.size(), "x"), Zodiv::PE_NOERR);
    }
    const std::vector<uint8_t> none = zodivtools::FnameWriter().write();
    EXPECT_EQ(FnameTable::Parse(none.data(), none.size(), "x"), Zodiv::PE_NOERR);
    EXPECT_EQ(FnameTable::GetGroupCount(), 0);
}

// Each group is allocated once at its final size, so a large table costs
// time in proportion to its bytes. Growing one element at a time copies the
// whole group per entry: 3,000 entries and 800 groups behind a large one then
// take most of a minute under the sanitizers, against a tenth of a second: the
// bound leaves room for a slow, busy machine.
TEST(FnameTable, ALargeTableParsesInTimeInProportionToItsSize) {
    FnameTable::Clear();
    constexpr int32_t kEntries = 3000, kGroups = 800;
    zodivtools::FnameWriter big(16);
    // Types alternate, so "ODD" matches exactly half of the 3,000 entries.
    for (int32_t i = 0; i < kEntries; ++i) {
        const std::string name = "e" + std::to_string(i);
        big.add("BIG", name, i % 2 != 0 ? "ODD" : "EVEN", "big/" + name + ".dat");
    }
    for (int32_t g = 0; g < kGroups; ++g) {
        const std::string group = "g" + std::to_string(g);
        big.add(group, "only", "T", group + "/only.dat");
    }
    zodivtools::FnameWriter more(16);
    // The second table names its groups in another order than the first: a small old one, the
    // large one, then a new one. Growing a group must therefore not depend on its being the last
    // one stored.
    more.add("g7", "second", "T", "g7/second.dat");
    for (int32_t i = 0; i < kEntries; ++i) more.add("BIG", "m" + std::to_string(i), "MORE", "more/" + std::to_string(i));
    more.add("NEW", "n", "T", "new/n.dat");
    // Both images are written before the clock starts, so that the time measured is that of
    // parsing alone.
    const std::vector<uint8_t> first = big.write(), second = more.write();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(FnameTable::Parse(first.data(), first.size(), "big.fnm"), Zodiv::PE_NOERR);
    ASSERT_EQ(FnameTable::Parse(second.data(), second.size(), "more.fnm"), Zodiv::PE_NOERR);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << "parsing grows faster than the table";

    // The 800 small groups, "BIG" and "NEW"; "g7" and "BIG" occur in both tables and count once.
    EXPECT_EQ(FnameTable::GetGroupCount(), kGroups + 2);
    EXPECT_EQ(FnameTable::Count("BIG", nullptr, nullptr), 2 * kEntries);
    EXPECT_EQ(FnameTable::Count("BIG", nullptr, "ODD"), kEntries / 2);
    EXPECT_STREQ(FnameTable::GetPath(H("BIG"), H("e2999"), 0, 0), "big/e2999.dat");
    EXPECT_STREQ(FnameTable::GetBaseName(H("BIG"), H("e123"), H("ODD"), 0), "e123");
    // The first table fills indices 0 to 2999 of "BIG", so 3000 is the first entry of the second.
    EXPECT_STREQ(FnameTable::GetPathAt(H("BIG"), kEntries), "more/0") << "the second table follows the first";
    EXPECT_STREQ(FnameTable::GetPathAt(H("g799"), 0), "g799/only.dat");
    EXPECT_STREQ(FnameTable::GetPathAt(H("g7"), 1), "g7/second.dat");
    EXPECT_STREQ(FnameTable::GetPathAt(H("NEW"), 0), "new/n.dat");
    FnameTable::Free();
    // Lookups after Free find nothing and return null.
    EXPECT_EQ(FnameTable::GetPathAt(H("BIG"), 0), nullptr);
}

TEST(FnameTable, DuplicateU32ArrayCopiesOnTheEngineHeap) {
    const uint32_t words[3] = {1, 2, 0xFFFFFFFF};
    // The copy belongs to the caller, who gives it back with Zodiv::FreeMemory. A count of 0
    // yields null even with a valid source, so null does not by itself mean a failure.
    uint32_t* copy = DuplicateU32Array(3, words);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, words, sizeof words), 0);
    Zodiv::FreeMemory(copy);
    EXPECT_EQ(DuplicateU32Array(0, words), nullptr);
}

}  // namespace
