// What the catalogue gives the dress-up screen beyond its rows: display texts
// from the text bank by the accessories' text numbers, and the models of an
// additional-content accessory loaded from the data file the scan found (a
// name filling its whole field too).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AccessoryData.h"
#include "AccessoryWriter.h"
#include "CSmartCatAsset.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "DlcCheck.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "TLoadDlcCatAsset.h"
#include "TTextBankCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TextBank.h"
#include "TextBankWriter.h"

namespace {

using accessorytools::Accessory;

constexpr vor::TaskEventCode TEXTS_LOADED = 41;
constexpr int32_t MODEL_SLOT = 2;

NameHash PackHash(const char* name) {
    return vor::CalcNameHash(name);
}

class AccessoryPackages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ClearDlcPackageTable();
        FnameTable::Clear();
        SetTextLanguage(0);
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        ClearDlcPackageTable();
        FnameTable::Free();
        SetTextLanguage(0);
        std::filesystem::current_path(m_previous);
        Zodiv::TerminateEngine();
    }

    // The catalogue's package with the base list, and the text bank, whose
    // group 9 holds texts 73 up.
    void WriteData(const std::vector<Accessory>& base) {
        zodivtools::PackageWriter package;
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults({{"", "", ""}}));
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults({{"", "", ""}}));
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryList(base));
        ASSERT_TRUE(zodivtools::WriteBytes(ACCESSORY_PACKAGE_PATH, package.write({})));
        zodivtools::TextBankGroups english(10), japanese(10);
        english[9].resize(80);
        japanese[9].resize(80);
        english[9][75] = "Red ribbon";
        japanese[9][75] = "赤いリボン";
        ASSERT_TRUE(zodivtools::WriteBytes("System/TextBank.cat", zodivtools::WriteTextBankPackage(english, japanese)));
        zodivtools::FnameWriter table;
        table.add("Text", "TextBank", "CAT", "System/TextBank.cat");
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "System.fnm"), 0);
    }
    // A data file carrying one accessory and its models under its name.
    static void WriteDlc(const char* path, int32_t storedFolder, const char* name, int32_t modelValue) {
        zodivtools::PackageWriter models;
        models.addFile(1, testsupport::MakeClusterFile(modelValue), name);
        const std::vector<uint8_t> list = accessorytools::WriteAccessoryList({{3, name, "Cap", 0, -1, {0, 2}, {}}});
        ASSERT_TRUE(zodivtools::WriteBytes(
            path, accessorytools::WriteDlcDataFile(storedFolder, list, {{name, models.write({})}})));
    }
    void Boot() {
        m_root->AddChild(new TTextBankCtrl(TEXTS_LOADED));
        m_root->AddChild(new TAccessoryData);
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() == 2; }), 0);
    }
    // Runs a model load under a parent of its own: the code it posted.
    vor::TaskEventCode LoadModels(const char* name) {
        auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        parent->AddChild(new TLoadDlcCatAsset(FindAccessoryPackage(PackHash(name)), name, MODEL_SLOT, 0x100, 0x10100));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return !parent->m_events.empty(); }), 0);
        const vor::TaskEventCode code = parent->m_events.empty() ? -1 : parent->m_events[0];
        parent->SetState(vor::TASK_FINISHED);
        return code;
    }
    const AccessoryRow* Row(const char* name) {
        for (int32_t i = 0; i < GetAccessoryRowCount(); ++i) {
            if (GetAccessoryRow(i)->m_nameHash == PackHash(name)) return GetAccessoryRow(i);
        }
        return nullptr;
    }

    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(AccessoryPackages, RowsWithATextNumberShowTheTextBanksTextInTheCurrentLanguage) {
    EXPECT_EQ(GetAccessoryTextNo(PackHash("acc_uniform")), 73);
    EXPECT_EQ(GetAccessoryTextNo(PackHash("acc_ribbon")), 75);
    EXPECT_EQ(GetAccessoryTextNo(PackHash("band")), 0);
    WriteData({{3, "acc_ribbon", "Ribbon", 0, -1, {0}, {}}, {3, "band", "Band", 0, -1, {0}, {}}});
    Boot();
    ASSERT_NE(Row("acc_ribbon"), nullptr);
    EXPECT_EQ(Row("acc_ribbon")->m_textNo, 75);
    EXPECT_EQ(Row("band")->m_textNo, 0);
    EXPECT_STREQ(CAccessoryRowRef(Row("acc_ribbon")).GetDisplayText(), "Red ribbon");
    EXPECT_STREQ(CAccessoryRowRef(Row("acc_ribbon")).GetDisplayName(), "Ribbon");
    EXPECT_STREQ(CAccessoryRowRef(Row("band")).GetDisplayText(), "Band");
    SetTextLanguage(1);
    EXPECT_STREQ(CAccessoryRowRef(Row("acc_ribbon")).GetDisplayText(), "赤いリボン");
    const CAccessoryRowRef none(nullptr);
    EXPECT_EQ(none.GetPackageNo(), -1);
    EXPECT_EQ(none.GetDisplayText(), nullptr);
    EXPECT_EQ(none.GetFlag(), 0);
    EXPECT_EQ(CAccessoryRowRef(Row("band")).GetPackageNo(), -1);
}

TEST_F(AccessoryPackages, AnAdditionalContentAccessorysModelsLoadFromTheFileTheScanFound) {
    WriteData({});
    WriteDlc("dlc/dlc00/data00.dlc", 0, "dlc_cap", 31);
    WriteDlc("dlc/dlc01/data00.dlc", 5, "dlc_moved", 32);  // made for another folder
    Boot();
    ASSERT_EQ(FindAccessoryPackage(PackHash("dlc_cap")), 0);
    ASSERT_EQ(FindAccessoryPackage(PackHash("dlc_moved")), 1);
    // The data file is both the catalogue's list and the models' archive.
    EXPECT_EQ(CAccessoryRowRef(Row("dlc_cap")).GetPackageNo(), 0);

    CreateSharedPackageCache(4);
    CCatAsset* slot = GetSmartCatAsset()->GetManager().GetAsset(MODEL_SLOT);
    EXPECT_EQ(LoadModels("dlc_cap"), 0x100);
    EXPECT_NE(CCatAssetManager::GetCluster(slot, 0, 1), nullptr);
    EXPECT_EQ(CCatAssetManager::GetCount(slot, 1), 1);
    ASSERT_NE(CCatAssetManager::GetEntryName(slot, 0), nullptr);
    EXPECT_STREQ(CCatAssetManager::GetEntryName(slot, 0)->m_name, "dlc_cap");
    CCatAssetManager::ReleaseAsset(slot);

    // A file whose stored folder differs cannot be opened: the failure code
    // comes at once, before anything is read.
    EXPECT_EQ(LoadModels("dlc_moved"), 0x10100);
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 1), nullptr);
    // So does an unknown package number, and a name the archive lacks fails
    // in its loader.
    auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    parent->AddChild(new TLoadDlcCatAsset(7, "dlc_cap", MODEL_SLOT, 1, 2));
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(parent->m_events, std::vector<vor::TaskEventCode>{2});
    parent->SetState(vor::TASK_FINISHED);
    m_output.take();
    ClearDlcPackageTable();
    EXPECT_EQ(LoadModels("dlc_cap"), 0x10100) << "no table record any more";
}

// A name of all 32 bytes of its field is looked up whole in the data file
// (a cut name finds no package there, and the wearer falls back).
TEST_F(AccessoryPackages, ANameThatFillsItsFieldLoadsItsModels) {
    const std::string name = "dlc_cap_whose_name_fills_32_byte";
    ASSERT_EQ(name.size(), 32u);
    WriteData({});
    WriteDlc("dlc/dlc00/data00.dlc", 0, name.c_str(), 33);
    Boot();
    ASSERT_EQ(FindAccessoryPackage(PackHash(name.c_str())), 0);
    CreateSharedPackageCache(4);
    CCatAsset* slot = GetSmartCatAsset()->GetManager().GetAsset(MODEL_SLOT);
    EXPECT_EQ(LoadModels(name.c_str()), 0x100);
    EXPECT_NE(CCatAssetManager::GetCluster(slot, 0, 1), nullptr);
    m_output.take();
    CCatAssetManager::ReleaseAsset(slot);
}

}  // namespace
