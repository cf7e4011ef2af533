// The accessory catalogue built at boot from its package and the
// additional-content data files the scan finds in a data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AccessoryData.h"
#include "AccessoryWriter.h"
#include "CatContainer.h"
#include "DlcCheck.h"
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using accessorytools::Accessory;

// Boots the accessory catalogue inside a temporary directory and checks the rows, default names
// and package records that result. A test first writes the files it wants under relative paths,
// then Boot() adds the catalogue task below an event recorder and runs frames until an event
// arrives, and only then are the global lookups read. The rows live as long as that task, while
// the package table is separate global state that the fixture clears around every test. The
// unscrambling test at the end needs no fixture and works on plain byte buffers.
class AccessoryCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        m_previous = std::filesystem::current_path();
        // Package and data file paths are relative, so the working directory must move before
        // anything is written or scanned.
        std::filesystem::current_path(m_dir.path());
        ClearDlcPackageTable();
    }
    void TearDown() override {
        // Deleting the root takes the catalogue task with it, which has to happen while the engine
        // is still up.
        delete m_root;
        EXPECT_EQ(GetAccessoryRowCount(), 0);  // the catalogue went with its task
        ClearDlcPackageTable();
        // Leave the temporary directory before m_dir is destroyed along with the fixture.
        std::filesystem::current_path(m_previous);
        Zodiv::TerminateEngine();
    }

    void WritePackage(const std::vector<Accessory>& base) {
        zodivtools::PackageWriter package;
        // One entry per character, 0 to 8, each holding a name per slot. Only character 8 fills
        // slots 1 and 2, so slot 1 gives "braid" for character 8 but null for character 3, whose
        // name is empty.
        std::vector<std::array<std::string, 3>> defaults(9, {"coat", "", ""});
        defaults[8] = {"coat", "braid", "band"};
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults(defaults));
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults({{"plain", "", ""}}));
        package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryList(base));
        ASSERT_TRUE(zodivtools::WriteBytes("System/Accessory.cat", package.write({})));
    }
    static void WriteDlc(int32_t folder, int32_t file, const std::vector<uint8_t>& bytes) {
        char path[64];
        std::snprintf(path, sizeof(path), "dlc/dlc%02d/data%02d.dlc", folder, file);
        ASSERT_TRUE(zodivtools::WriteBytes(path, bytes));
    }
    // storedFolder is the number written inside the file. It is independent of the folder WriteDlc
    // puts the file in, so a test can make the two disagree.
    static std::vector<uint8_t> DlcOf(int32_t storedFolder, const std::vector<Accessory>& list) {
        return accessorytools::WriteDlcDataFile(storedFolder, accessorytools::WriteAccessoryList(list));
    }

    // Runs the task until it tells its parent the scan is done; the frames it took.
    int32_t Boot() {
        // The root owns the task from here on; m_task is just a borrowed pointer.
        m_task = static_cast<TAccessoryData*>(m_root->AddChild(new TAccessoryData));
        return testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); });
    }

    // Walks the iterator to its null end. The "None" row shows up as an empty name, because m_name
    // is collected and not the display name.
    static std::vector<std::string> Listed(int32_t slot, int32_t character, int32_t category) {
        std::vector<std::string> names;
        for (CAccessoryIterator it(slot, character, category); it.Get() != nullptr; it.Next()) {
            names.push_back(it.Get()->m_name);
        }
        return names;
    }

    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAccessoryData* m_task = nullptr;
};

// The fifth value overrides the row's flag, with -1 keeping the default for its kind: "wings"
// (kind 6) ends up flagged, while "halo" (kind 7) is forced to 0. The number list becomes the
// character mask, so {8} gives 1 << 8 = 256.
const std::vector<Accessory> kBase = {
    {0, "coat", "Coat", 0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
    {3, "band", "Band", 0, -1, {8}, {}},
    {6, "wings", "Wings", 0, -1, {1}, {}},
    {7, "halo", "Halo", 0, 0, {1}, {}},
};

TEST_F(AccessoryCatalogue, BuildsTheBaseListThenEveryDataFileOfEachFolderInScanOrder) {
    WritePackage(kBase);
    WriteDlc(0, 0, DlcOf(0, {{3, "dlc_cap", "Cap", 0, -1, {0}, {}}}));
    WriteDlc(0, 1, DlcOf(0, {{4, "dlc_glasses", "Glasses", 0, -1, {0, 1}, {}}}));
    WriteDlc(0, 3, DlcOf(0, {{4, "dlc_unseen", "Unseen", 0, -1, {0}, {}}}));  // after the gap: never tried
    WriteDlc(2, 0, DlcOf(5, {{5, "dlc_moved", "Moved", 0, -1, {0}, {}}}));    // stored for another folder
    ASSERT_GT(Boot(), 0);
    ASSERT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});

    // Row 0 is "None", then the base list, then each file's rows.
    ASSERT_EQ(GetAccessoryRowCount(), 1 + 4 + 3);
    const AccessoryRow* none = GetAccessoryRow(0);
    EXPECT_STREQ(none->m_displayName, "None");
    EXPECT_EQ(none->m_kind, -1);
    // 511 is nine set bits, one for each character from 0 to 8.
    EXPECT_EQ(none->m_charaMask, 511);
    const AccessoryRow* band = GetAccessoryRow(2);
    EXPECT_STREQ(band->m_name, "band");
    EXPECT_EQ(band->m_kind, 3);
    EXPECT_EQ(band->m_charaMask, 1 << 8);
    EXPECT_EQ(band->m_packageNo, -1);
    EXPECT_EQ(band->m_owned, 0);
    EXPECT_EQ(band->m_nameHash, vor::CalcNameHash("band"));
    // Kinds 6 and 7 are flagged unless the element says otherwise.
    EXPECT_EQ(GetAccessoryRow(3)->m_flag, 1);
    EXPECT_EQ(GetAccessoryRow(4)->m_flag, 0);
    EXPECT_EQ(GetAccessoryRow(1)->m_flag, 0);

    // A package number is the index of the file's record in scan order, not its folder or file
    // number: folder 2, file 0 comes third and gets 2. Base-game names give -1.
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_cap")), 0);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_glasses")), 1);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_moved")), 2);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_unseen")), -1);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("coat")), -1);
    EXPECT_EQ(GetAccessoryTreeCount(), 4);
    ASSERT_EQ(GetDlcPackageCount(), 3);
    // Folder, file and valid mark. The last file stores folder 5 but lies in folder 2, so it is
    // recorded under 2 with valid 0, and its rows are still added.
    const DlcPackageRecord expected[] = {{0, 0, 1}, {0, 1, 1}, {2, 0, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(GetDlcPackage(i)->m_folder, expected[i].m_folder) << i;
        EXPECT_EQ(GetDlcPackage(i)->m_file, expected[i].m_file) << i;
        EXPECT_EQ(GetDlcPackage(i)->m_valid, expected[i].m_valid) << i;
    }

    // Base-game rows wait to be owned; additional content is listed at once.
    EXPECT_EQ(Listed(2, 0, 0), (std::vector<std::string>{"", "dlc_cap"}));
    EXPECT_EQ(Listed(3, 1, 1), (std::vector<std::string>{"", "dlc_glasses"}));
    // Slot 0 offers no "None" entry, unlike slots 2 and 3 above, so with "coat" not yet owned the
    // list is empty.
    EXPECT_TRUE(Listed(0, 0, 0).empty());
    EXPECT_STREQ(FindDefaultAccessory(1, 8), "braid");
    EXPECT_STREQ(FindDefaultAccessory(0, 3), "coat");
    EXPECT_EQ(FindDefaultAccessory(1, 3), nullptr);
    EXPECT_STREQ(FindFallbackAccessory(0, 0), "plain");
    EXPECT_EQ(FindFallbackAccessory(0, 1), nullptr);

    // The scan has finished: later frames and events change nothing.
    for (int i = 0; i < 3; ++i) m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_root->m_events.size(), 1u);
    EXPECT_EQ(GetAccessoryRowCount(), 8);
}

TEST_F(AccessoryCatalogue, WithoutThePackageOrAnyDataFileTheBootGoesOnWithTheNoneRowAlone) {
    ASSERT_GT(Boot(), TDlcCheck::FOLDER_LIMIT);  // every folder number tried once, one a frame
    // The completion event is posted even when nothing was found, so a parent waiting for it still
    // moves on.
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(GetAccessoryRowCount(), 1);
    EXPECT_EQ(GetDlcPackageCount(), 0);
    EXPECT_EQ(FindDefaultAccessory(0, 0), nullptr);
}

TEST_F(AccessoryCatalogue, DataFilesThatAreCutOrEmptyAddNothing) {
    WritePackage(kBase);
    std::vector<uint8_t> cut = DlcOf(0, {{3, "dlc_cut", "Cut", 0, -1, {0}, {}}});
    // Dropping the last five bytes leaves the payload incomplete.
    cut.resize(cut.size() - 5);
    WriteDlc(0, 0, cut);
    WriteDlc(0, 1, {});
    // Seven bytes are less than one 8-byte word.
    WriteDlc(0, 2, {1, 2, 3, 4, 5, 6, 7});
    // A rejected file does not end the scan the way a missing number does, so file 3 is still
    // reached. Being the only one recorded, it gets package number 0.
    WriteDlc(0, 3, DlcOf(0, {{3, "dlc_whole", "Whole", 0, -1, {0}, {}}}));
    ASSERT_GT(Boot(), 0);
    EXPECT_EQ(GetDlcPackageCount(), 1);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_cut")), -1);
    EXPECT_EQ(FindAccessoryPackage(vor::CalcNameHash("dlc_whole")), 0);
    const std::string printed = m_output.take();
    EXPECT_NE(printed.find("data00.dlc: the payload"), std::string::npos) << printed;
    EXPECT_NE(printed.find("data02.dlc: the payload"), std::string::npos) << printed;
}

// Words are 8 bytes: a 7-byte buffer stays as it is, and in an 11-byte one the first 8 change and
// the last 3 do not.
TEST(UnscramblePackage, LeavesTheBytesPastTheLastWholeWord) {
    std::vector<uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
    UnscramblePackage(seven.data(), 7);
    EXPECT_EQ(seven, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    std::vector<uint8_t> eleven(11, 0x33);
    UnscramblePackage(eleven.data(), 11);
    EXPECT_NE(std::vector<uint8_t>(eleven.begin(), eleven.begin() + 8), std::vector<uint8_t>(8, 0x33));
    EXPECT_EQ(std::vector<uint8_t>(eleven.begin() + 8, eleven.end()), std::vector<uint8_t>(3, 0x33));
    // A second pass restores the input, so the same call both scrambles and unscrambles.
    UnscramblePackage(eleven.data(), 11);
    EXPECT_EQ(eleven, std::vector<uint8_t>(11, 0x33));
}

}  // namespace
