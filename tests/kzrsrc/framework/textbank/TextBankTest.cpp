// The text bank: its package loaded through the file-name tables, texts found
// by group and number in the bank of the current text language, and banks
// that fail their check (or lookups that leave the bank) giving no text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FnameTable.h"
#include "FnameWriter.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "PackageWriter.h"
#include "TTextBankCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TextBank.h"
#include "TextBankWriter.h"

namespace {

using zodivtools::TextBankGroups;

const TextBankGroups kBank0 = {{"Now loading", "Quit?"}, {"New Game", "Continue", "Options"}, {}};
const TextBankGroups kBank1 = {{"ロード中", "終了しますか？"}, {"ニューゲーム", "コンティニュー", "オプション"}, {}};

constexpr vor::TaskEventCode kCompletion = 7;

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// A data folder (the working folder) whose file-name table names the package.
class TextBankFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        SetTextLanguage(0);
        Zodiv::PFramework::SetLanguageSetting(0);
    }
    void TearDown() override {
        delete m_root;
        FnameTable::Free();
        SetTextLanguage(0);
        Zodiv::PFramework::SetLanguageSetting(0);
        std::filesystem::current_path(m_previous);
    }

    void nameThePackage(const char* path = "System/TextBank.cat") {
        zodivtools::FnameWriter table;
        table.add("Text", "TextBank", "CAT", path);
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "System.fnm"), 0);
    }
    void writePackage(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(zodivtools::WriteBytes("System/TextBank.cat", bytes));
        nameThePackage();
    }
    // Runs a fresh owner until it reports; its completion codes.
    TTextBankCtrl* load() {
        auto* owner = new TTextBankCtrl(kCompletion);
        m_root->AddChild(owner);
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kCompletion});
        return owner;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(TextBankFolder, TextsAreFoundByGroupAndNumberInEachLanguage) {
    writePackage(zodivtools::WriteTextBankPackage(kBank0, kBank1));
    TTextBankCtrl* owner = load();
    ASSERT_EQ(TTextBankCtrl::GetInstance(), owner);
    EXPECT_EQ(owner->GetState(), vor::TASK_RUNNING);  // stays as the texts' owner

    for (int32_t language : {0, 1}) {
        SetTextLanguage(language);  // takes effect at the next lookup
        const TextBankGroups& expected = language == 0 ? kBank0 : kBank1;
        for (size_t g = 0; g < expected.size(); ++g) {
            for (size_t n = 0; n < expected[g].size(); ++n) {
                EXPECT_EQ(GetBankText(int32_t(g), int32_t(n)), expected[g][n]) << language << " " << g << " " << n;
                EXPECT_STREQ(GetBankText(owner->GetBanks() + language, int32_t(g), int32_t(n)), expected[g][n].c_str());
            }
        }
    }
    // The frames after the report post nothing more.
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_root->m_events.size(), 1u);
}

TEST_F(TextBankFolder, TheTextLanguageStartsFromTheLanguageSetting) {
    writePackage(zodivtools::WriteTextBankPackage(kBank0, kBank1));
    Zodiv::PFramework::SetLanguageSetting(1);
    load();
    EXPECT_EQ(GetTextLanguage(), 1);
    EXPECT_STREQ(GetBankText(1, 0), "ニューゲーム");
}

TEST_F(TextBankFolder, TheOwnerIsSingleAndItsBanksGoWithIt) {
    writePackage(zodivtools::WriteTextBankPackage(kBank0, kBank1));
    TTextBankCtrl* owner = load();
    owner->SetState(vor::TASK_FINISHED);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(TTextBankCtrl::GetInstance(), nullptr);
    EXPECT_STREQ(GetBankText(0, 0), "");
}

// A bank that fails the "TEXT" check, or is missing, stays null and gives no
// text; the other bank still reads, and the boot is told all the same.
TEST_F(TextBankFolder, CorruptOrMissingBanksAreRefused) {
    std::vector<uint8_t> wrongWord = zodivtools::WriteTextBank(kBank0);
    wrongWord[6] = 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> bank0;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"wrong magic", std::vector<uint8_t>{'T', 'E', 'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Text bank 0 is corrupt: it does not start with \"TEXT\""},
        {"non-zero word", wrongWord, "Text bank 0 is corrupt: the two words after \"TEXT\" are not 0"},
        {"truncated header", std::vector<uint8_t>{'T', 'E', 'X', 'T', 0, 0}, "Text bank 0 is corrupt: the header is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zodivtools::PackageWriter package;
        package.addFile(textbank::RAW_TYPE, c.bank0);
        package.addFile(textbank::RAW_TYPE, zodivtools::WriteTextBank(kBank1));
        writePackage(package.write({}));
        testsupport::CapturedOutput output;
        TTextBankCtrl* owner = load();
        EXPECT_NE(output.take().find(c.message), std::string::npos);
        EXPECT_EQ(owner->GetBanks()[0].m_bytes, nullptr);
        EXPECT_STREQ(GetBankText(0, 0), "");
        SetTextLanguage(1);
        EXPECT_STREQ(GetBankText(0, 1), "終了しますか？");
        SetTextLanguage(0);
        delete m_root;
        m_root = new testsupport::EventRecorder;
        FnameTable::Clear();
    }

    zodivtools::PackageWriter onlyOne;
    onlyOne.addFile(textbank::RAW_TYPE, zodivtools::WriteTextBank(kBank0));
    writePackage(onlyOne.write({}));
    testsupport::CapturedOutput output;
    TTextBankCtrl* owner = load();
    EXPECT_NE(output.take().find("Text bank 1 is missing from the package"), std::string::npos);
    EXPECT_EQ(owner->GetBanks()[1].m_bytes, nullptr);
    EXPECT_STREQ(GetBankText(0, 0), "Now loading");
}

// A package that cannot be loaded, or is not named at all, ends the wait
// with no banks rather than stalling the boot.
TEST_F(TextBankFolder, APackageThatCannotBeLoadedLeavesNoTexts) {
    testsupport::CapturedOutput output;
    nameThePackage("System/Missing.cat");
    load();
    EXPECT_NE(output.take().find("Text bank: the package could not be loaded"), std::string::npos);
    EXPECT_STREQ(GetBankText(0, 0), "");

    delete m_root;
    m_root = new testsupport::EventRecorder;
    FnameTable::Clear();
    load();
    EXPECT_NE(output.take().find("no package \"Text\" \"TextBank\""), std::string::npos);
}

// Lookups check every offset against the bank: a group, string or text
// outside it, or a text without its NUL, gives the empty text.
TEST(TextBankLookup, LookupsThatLeaveTheBankGiveTheEmptyText) {
    const std::vector<uint8_t> good = zodivtools::WriteTextBank({{"a", "bc"}});
    // Layout: header 16, one group record 8, table of 2 at 24, texts at 32.
    ASSERT_EQ(good.size(), 32u + 2 + 3);
    auto lookup = [](const std::vector<uint8_t>& bytes, int32_t g, int32_t n) {
        TextBankView bank{bytes.data(), uint32_t(bytes.size())};
        return std::string(GetBankText(&bank, g, n));
    };
    EXPECT_EQ(lookup(good, 0, 0), "a");
    EXPECT_EQ(lookup(good, 0, 1), "bc");

    std::vector<uint8_t> tableOutside = good;
    PutU32(tableOutside, 16, uint32_t(good.size()) - 2);
    std::vector<uint8_t> textOutside = good;
    PutU32(textOutside, 28, 0xFFFFFFF0u);
    const std::vector<uint8_t> noNul(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeTable = good;
    PutU32(hugeTable, 16, 0xFFFFFFFCu);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        int32_t group;
        int32_t n;
    };
    const Case cases[] = {
        {"group past the bank", good, 3, 0},
        {"negative group", good, -1, 0},
        {"negative string", good, 0, -1},
        {"string past the bank", good, 0, 1000000},
        {"table past the bank", tableOutside, 0, 0},
        {"table offset wrapping", hugeTable, 0, 1},
        {"text past the bank", textOutside, 0, 1},
        {"text without its NUL", noNul, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.bytes, c.group, c.n), "") << c.name;
    EXPECT_EQ(lookup(noNul, 0, 0), "a");  // the texts before it still read

    TextBankView none;
    EXPECT_STREQ(GetBankText(&none, 0, 0), "");
    EXPECT_STREQ(GetBankText(nullptr, 0, 0), "");
}

}  // namespace
