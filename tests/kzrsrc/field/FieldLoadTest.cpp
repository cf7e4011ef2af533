// Loading a field: its "BG" rows kind after kind into the shared package
// cache, eight packages at most, a full cache, shared and failed packages,
// the models' names and motion, and the search of the parameter file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "Field.h"
#include "FieldDataWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Debug.h"

namespace {

constexpr vor::TaskEventCode kFieldDone = 0x5100;

class FieldLoad : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        CreateSharedPackageCache(16);
        m_root = new testsupport::EventRecorder;
        m_root->RunRoot(1.0f / 60.0f);
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // A package of one type-1 cluster named "model" (and "touch" when asked)
    // or, for a motion package, one type-2 entry of the motion's name.
    static std::string Package(const std::string& name, bool touch = false, const char* motion = nullptr) {
        zodivtools::PackageWriter package;
        if (motion != nullptr) {
            package.addFile(2, testsupport::MakeClusterFile(7), motion);
        } else {
            package.addFile(1, testsupport::MakeClusterFile(1), "model");
            if (touch) package.addFile(1, testsupport::MakeClusterFile(2), "touch");
        }
        const std::string path = "bg/" + name + ".cat";
        EXPECT_TRUE(package.writeFile(path, {}));
        return path;
    }
    static void Rows(const std::vector<fieldtools::FieldRowSource>& rows) {
        FnameTable::Clear();
        zodivtools::FnameWriter table;
        fieldtools::AddFieldRows(table, rows);
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "field.fnm"), 0);
    }
    static void Params(const std::vector<fieldtools::FieldParamSource>& records, size_t extra = 0) {
        ASSERT_TRUE(zodivtools::WriteBytes(FIELD_PARAM_FILE, fieldtools::WriteFieldParamFile(records, extra)));
    }
    TField* Load(const char* name) {
        auto* field = static_cast<TField*>(m_root->AddChild(new TField(nullptr, name, kFieldDone)));
        const int32_t frames = testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); });
        EXPECT_GE(frames, 0);
        return field;
    }
    static std::vector<int32_t> Kinds(const TField* field) {
        std::vector<int32_t> kinds;
        for (int32_t i = 0; i < TField::PACKAGE_COUNT; ++i) kinds.push_back(field->GetPackage(i).m_kind);
        return kinds;
    }
    static int32_t Users(const char* baseName) {
        CSmartCatAsset* cache = GetSmartCatAsset();
        if (cache->Find(baseName) < 0) return -1;
        int32_t count = 0;
        cache->Add(baseName, &count);
        cache->Remove(baseName, &count);
        return count;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
};

// Rows load kind after kind (OTHER, MODEL, MOT), whatever their order in
// the table; MODEL entries are named after the field and their entry; the
// last MOT package's first motion is the field's; a MOT-only field has no
// model; the last "touch" cluster wins.
TEST_F(FieldLoad, RowsLoadKindAfterKindIntoTheEntries) {
    struct Case {
        const char* label;
        std::vector<fieldtools::FieldRowSource> rows;
        std::vector<int32_t> kinds;
        std::vector<std::string> names;
        int32_t motionEntry;
        bool touch;
    };
    const std::string model = Package("model"), rock = Package("rock", true), other = Package("other");
    const std::string motionA = Package("mot_a", false, "bg_motion"), motionB = Package("mot_b", false, "bg_motion_loop");
    const Case cases[] = {
        {"every kind",
         {{"f", "MOT", motionA}, {"f", "MODEL", model}, {"f", "OTHER", other}, {"f", "MODEL", rock}},
         {1, 2, 2, 3, 0, 0, 0, 0},
         {"", "f_01", "f_02", "bg_motion"},
         3,
         true},
        {"motions only, the later wins",
         {{"f", "MOT", motionA}, {"f", "MOT", motionB}},
         {3, 3, 0, 0, 0, 0, 0, 0},
         {"", "bg_motion_loop"},
         1,
         false},
        {"rows of other fields left alone",
         {{"g", "MODEL", model}, {"f", "OTHER", rock}, {"ff", "MODEL", model}},
         {1, 0, 0, 0, 0, 0, 0, 0},
         {""},
         -1,
         true},
        {"no rows", {{"g", "MODEL", model}}, {0, 0, 0, 0, 0, 0, 0, 0}, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rows(c.rows);
        m_root->m_events.clear();
        TField* field = Load("f");
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kFieldDone});
        EXPECT_EQ(field->GetStep(), TField::STEP_DONE);
        EXPECT_EQ(Kinds(field), c.kinds);
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_STREQ(field->GetPackage(int32_t(i)).m_name, c.names[i].c_str());
        EXPECT_EQ(field->GetMotionEntry(), c.motionEntry);
        EXPECT_EQ(field->GetTouchCluster() != nullptr, c.touch);
        if (c.touch) {
            EXPECT_EQ(testsupport::ClusterValue(field->GetTouchCluster()), 2);
        }
        field->Unlink();
        delete field;
    }
}

// A field takes eight packages; a ninth is left out with a message (and a
// break into an attached debugger) and the field still loads to its end.
// A full cache leaves a package out the same way.
TEST_F(FieldLoad, ANinthPackageAndAFullCacheAreRefusedWithAMessage) {
    struct Case {
        const char* label;
        int32_t cacheSlots;
        int32_t rows;
        int32_t entries;
        const char* message;
    };
    const Case cases[] = {
        {"ninth package", 16, 9, 8, "Field Load : no free package entry, p8 left out"},
        {"full cache", 3, 5, 3, "CSmartCatAssetのバッファが足りない\np3 left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DestroySharedPackageCache();
        CreateSharedPackageCache(c.cacheSlots);
        std::vector<fieldtools::FieldRowSource> rows;
        for (int32_t i = 0; i < c.rows; ++i) rows.push_back({"f", "OTHER", Package("p" + std::to_string(i))});
        Rows(rows);
        m_root->m_events.clear();
        platform::win32::testing::SetDebuggerPresent(true);
        const int32_t breaks = platform::win32::testing::DebugBreakCount();
        testsupport::CapturedOutput output;
        TField* field = Load("f");
        platform::win32::testing::SetDebuggerPresent(false);
        EXPECT_NE(output.take().find(c.message), std::string::npos);
        EXPECT_EQ(platform::win32::testing::DebugBreakCount(), breaks + c.rows - c.entries);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kFieldDone});
        int32_t used = 0;
        for (int32_t i = 0; i < TField::PACKAGE_COUNT; ++i) {
            if (field->GetPackage(i).m_kind == FIELD_PACKAGE_FREE) continue;
            ++used;
            EXPECT_NE(field->GetPackageAsset(i), nullptr);
        }
        EXPECT_EQ(used, c.entries);
        field->Unlink();
        delete field;
        // Every reference the field took went back; nothing is left counted.
        for (int32_t i = 0; i < c.rows; ++i) EXPECT_EQ(GetSmartCatAsset()->Find(("p" + std::to_string(i)).c_str()), -1);
    }
}

// Two fields on one package share it: the second finds it loaded, the
// package stays while either holds it. A package that fails to load leaves
// its field and the cache.
TEST_F(FieldLoad, FieldsShareAPackageAndForgetOneThatFailed) {
    const std::string shared = Package("shared");
    Rows({{"a", "MODEL", shared}, {"b", "MODEL", shared}, {"b", "OTHER", "bg/missing.cat"}});
    TField* a = Load("a");
    m_root->m_events.clear();
    testsupport::CapturedOutput output;
    TField* b = Load("b");
    EXPECT_NE(output.take().find("Field Load : missing did not load"), std::string::npos);
    EXPECT_EQ(Users("shared"), 2);
    EXPECT_EQ(GetSmartCatAsset()->Find("missing"), -1);
    EXPECT_EQ(Kinds(b), (std::vector<int32_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a->GetPackageAsset(0), b->GetPackageAsset(0));
    a->Unlink();
    delete a;
    EXPECT_EQ(Users("shared"), 1);
    EXPECT_GT(b->GetPackageAsset(0)->m_clusterCount, 0) << "still loaded for the other field";
    b->Unlink();
    delete b;
    EXPECT_EQ(Users("shared"), -1);
}

TEST_F(FieldLoad, AnEmptyNamePostsItsCodeAtOnce) {
    Rows({{"", "MODEL", Package("model")}});
    TField* field = Load("");
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kFieldDone});
    EXPECT_EQ(Kinds(field), std::vector<int32_t>(8, 0));
}

// The loaded field's record: its own, the file's last when its name is
// missing, the defaults without a whole record or without the file.
TEST_F(FieldLoad, TheParameterFileGivesTheRecordOfTheName) {
    struct Case {
        const char* label;
        const char* field;
        bool writeFile;
        size_t records;
        size_t extra;
        float nearClip, farClip;
    };
    const std::vector<fieldtools::FieldParamSource> samples = fieldtools::MakeSampleFieldParams();
    const Case cases[] = {
        {"its own record", "stage_field", true, 3, 0, 2.0f, 30000.0f},
        {"a missing name gets the last record", "nowhere", true, 3, 0, 5.0f, 8000.0f},
        {"a remainder is ignored", "nowhere", true, 2, 159, 1.0f, 5000.0f},
        {"no whole record", "stage_field", true, 0, 100, 1.0f, 100000.0f},
        {"no file", "stage_field", false, 0, 0, 1.0f, 100000.0f},
    };
    Rows({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(FIELD_PARAM_FILE);
        if (c.writeFile) Params({samples.begin(), samples.begin() + ptrdiff_t(c.records)}, c.extra);
        m_root->m_events.clear();
        TField* field = Load(c.field);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kFieldDone});
        EXPECT_EQ(field->GetParam().m_nearClip, c.nearClip);
        EXPECT_EQ(field->GetParam().m_farClip, c.farClip);
        field->Unlink();
        delete field;
    }
}

// A record whose clip distances make no view or whose wind is not finite is
// not made current: the field keeps the defaults and says why.
TEST_F(FieldLoad, ARecordOfNoViewOrWindIsNotUsed) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        float nearClip, farClip, wind;
        const char* reason;
    } cases[] = {
        {"a near clip of 0", 0.0f, 30000.0f, 0.0f, "the clip distances make no view"},
        {"a NaN near clip", kNaN, 30000.0f, 0.0f, "the clip distances make no view"},
        {"a far clip before the near one", 10.0f, 5.0f, 0.0f, "the clip distances make no view"},
        {"an infinite far clip", 2.0f, kInf, 0.0f, "the clip distances make no view"},
        {"a NaN wind", 2.0f, 30000.0f, kNaN, "the wind is not finite"},
    };
    Rows({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<fieldtools::FieldParamSource> records = fieldtools::MakeSampleFieldParams();
        records[0].m_nearClip = c.nearClip;
        records[0].m_farClip = c.farClip;
        records[0].m_wind[1] = c.wind;
        Params(records, 0);
        m_root->m_events.clear();
        testsupport::CapturedOutput output;
        TField* field = Load("stage_field");
        EXPECT_NE(output.take().find(std::string("is not used: ") + c.reason), std::string::npos);
        EXPECT_EQ(field->GetParam().m_nearClip, 1.0f);
        EXPECT_EQ(field->GetParam().m_farClip, 100000.0f);
        EXPECT_EQ(field->GetParam().m_wind[1], 0.0f);
        field->Unlink();
        delete field;
    }
}

TEST(FieldParamSearch, StopsAtTheFirstEqualNameAndNeedsATerminatedKey) {
    std::vector<fieldtools::FieldParamSource> records(4);
    records[0].m_name = "a";
    records[1].m_name = "b";
    records[1].m_reverb = 1;
    records[2].m_name = "b";
    records[2].m_reverb = 2;
    records[3].m_name = "c";
    std::vector<uint8_t> file = fieldtools::WriteFieldParamFile(records);
    struct Case {
        const char* name;
        int32_t index;
        const char* holds;
    };
    for (const Case& c : {Case{"b", 1, "b"}, Case{"c", 3, "c"}, Case{"", -1, "c"}, Case{"bb", -1, "c"}}) {
        FieldParam param = MakeFieldParamDefaults();
        EXPECT_EQ(TField::SearchParam(file.data(), file.size(), c.name, &param), c.index) << c.name;
        EXPECT_STREQ(param.m_name, c.holds);
    }
    // A key filling all 32 bytes without its NUL names nothing.
    std::memset(file.data() + 3 * FIELD_PARAM_SIZE, 'c', 32);
    FieldParam param = MakeFieldParamDefaults();
    EXPECT_EQ(TField::SearchParam(file.data(), file.size(), std::string(32, 'c').c_str(), &param), -1);
    EXPECT_EQ(TField::SearchParam(file.data(), FIELD_PARAM_SIZE - 1, "a", &param), -1);
}

}  // namespace
