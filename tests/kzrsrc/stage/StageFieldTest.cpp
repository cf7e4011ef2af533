// A stage field with its actors: the MODEL packages become field model
// actors named after the field and their entry, with the fixed mark, the
// field's motion package as a child asset and the touch cluster on the first
// model; showing and hiding reach the actors; the field's end releases the
// assets of the packages it held last, and only those.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "FieldDataWriter.h"
#include "FieldManager.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "StageField.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

// Every field in the suite is made with this code. Load waits for the number of recorded codes to
// grow and does not compare the value.
constexpr vor::TaskEventCode kStageFieldDone = 0x5400;

class StageFieldTest : public ::testing::Test {
protected:
    // The working directory moves to the temporary one first, because Package writes and returns
    // paths relative to it, such as "bg/house.cat". One frame then runs with both managers in the
    // tree before a test adds a field.
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        CreateSharedPackageCache(8);
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_fields = static_cast<TFieldManager*>(m_root->AddChild(new TFieldManager));
        m_root->RunRoot(1.0f / 60.0f);
    }
    // Only the root is deleted by hand, as both managers were added as its children, and it goes
    // while the package cache still exists. The working directory is put back here because m_dir
    // is destroyed after TearDown, and a directory still in use as the current one may not be
    // removable.
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // Writes a one-entry package and returns its path for use in a field row. The write is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    static std::string Package(const std::string& name, const char* entry, int32_t type = 1) {
        zodivtools::PackageWriter package;
        package.addFile(type, testsupport::MakeClusterFile(type), entry);
        // Each model package carries a touch entry, so the test can tell that the field takes it
        // from the first model only.
        if (type == 1) package.addFile(1, testsupport::MakeClusterFile(9), "touch");
        const std::string path = "bg/" + name + ".cat";
        EXPECT_TRUE(package.writeFile(path, {}));
        return path;
    }
    // Replaces the whole table, so fields that must be known together go into one call. The order
    // of a field's rows counts: a row's position, from 0, becomes the entry number in the actor's
    // name.
    static void Rows(const std::vector<fieldtools::FieldRowSource>& rows) {
        FnameTable::Clear();
        zodivtools::FnameWriter table;
        fieldtools::AddFieldRows(table, rows);
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "field.fnm"), 0);
    }
    TStageField* Load(const char* name, int32_t id) {
        auto* field = new TStageField(nullptr, name, kStageFieldDone);
        EXPECT_EQ(m_fields->AddField(field, id, false, &m_codes), 0);
        // The count is taken after AddField, so a second Load in the same test waits for a new
        // code and is not satisfied by the first field's.
        const size_t before = m_codes.m_codes.size();
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_codes.m_codes.size() > before; }), 0);
        return field;
    }
    TActor* Actor(const char* name) const { return m_manager->FindActor(CHash(name), 0); }
    // Nothing is checked for null here, so the caller needs an actor that is still alive and has
    // its entity and model.
    static TAcrModel* Model(TActor* actor) { return actor->GetEntity()->GetModel(); }

    // The field manager is given this recorder's address. As a fixture member it outlives the task
    // tree, which TearDown deletes.
    struct Codes : FieldManagerCallback {
        void OnFieldEvent(vor::TaskEventCode code) override { m_codes.push_back(code); }
        std::vector<vor::TaskEventCode> m_codes;
    };

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
    // This and m_fields point into the tree under m_root and are not valid once the root is
    // deleted.
    TAcrManager* m_manager = nullptr;
    TFieldManager* m_fields = nullptr;
    Codes m_codes;
};

TEST_F(StageFieldTest, ModelPackagesBecomeFieldActorsWithTheFieldsMotion) {
    struct Case {
        const char* label;
        bool motion;
    };
    // Both cases run in the same task tree with the same field name and id, so the second also
    // needs the first to have released everything.
    for (const Case& c : {Case{"with a motion", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.label);
        std::vector<fieldtools::FieldRowSource> rows = {{"yard", "OTHER", Package("other", "stuff", 5)},
                                                        {"yard", "MODEL", Package("house", "house")},
                                                        {"yard", "MODEL", Package("tree", "tree")}};
        // The motion row goes last so that the models stay entries 1 and 2 in both cases.
        if (c.motion) rows.push_back({"yard", "MOT", Package("sway", "bg_motion_loop", 2)});
        Rows(rows);
        TStageField* field = Load("yard", 1);
        EXPECT_EQ(field->GetModelActor(0), nullptr) << "an OTHER package makes no actor";
        for (int32_t entry : {1, 2}) {
            // The OTHER row is entry 0, so the house is "yard_01" and the tree "yard_02".
            const std::string name = "yard_0" + std::to_string(entry);
            TActor* actor = Actor(name.c_str());
            ASSERT_NE(actor, nullptr) << name;
            EXPECT_EQ(field->GetModelActor(entry), actor);
            CAcrAsset* asset = m_manager->FindAsset(CHash(name.c_str()));
            ASSERT_NE(asset, nullptr);
            EXPECT_TRUE(asset->IsFixedCollision());
            EXPECT_EQ(asset->GetPhysicsCluster() != nullptr, entry == 1) << "the first model carries the touch";
            EXPECT_EQ(asset->GetChild(0) != nullptr, c.motion);
            EXPECT_EQ((Model(actor)->GetFlags() & TAcrModel::FLAG_MOTION_UPDATE) != 0, c.motion);
        }
        // The same cluster object is meant, not an equal one: the field hands out the touch
        // cluster that its first model's asset holds.
        EXPECT_EQ(field->GetTouchCluster(), m_manager->FindAsset(CHash("yard_01"))->GetPhysicsCluster());

        m_fields->ShowField(1, true);
        m_root->RunRoot(1.0f / 60.0f);
        EXPECT_TRUE(Actor("yard_01")->GetEntity()->IsShown());
        m_fields->ShowField(1, false);
        m_root->RunRoot(1.0f / 60.0f);
        EXPECT_FALSE(Actor("yard_01")->GetEntity()->IsShown());

        // The field's end gives its packages back: their assets go.
        EXPECT_EQ(m_fields->RemoveField(1), 0);
        // The removal is judged two frames after the call, not straight away.
        m_root->RunRoot(1.0f / 60.0f);
        m_root->RunRoot(1.0f / 60.0f);
        EXPECT_EQ(m_manager->FindAsset(CHash("yard_01")), nullptr);
        EXPECT_EQ(m_manager->FindAsset(CHash("yard_02")), nullptr);
        EXPECT_EQ(GetSmartCatAsset()->Find("house"), -1);
    }
}

// Two fields on one model package: the first to go leaves the package, and
// the other field's models keep their asset.
TEST_F(StageFieldTest, ASharedPackageKeepsTheOtherFieldsModels) {
    // Both rows name the same path, so the two fields share one package while each makes its own
    // asset, "a_00" and "b_00".
    const std::string house = Package("house", "house");
    Rows({{"a", "MODEL", house}, {"b", "MODEL", house}});
    Load("a", 1);
    Load("b", 2);
    ASSERT_NE(m_manager->FindAsset(CHash("a_00")), nullptr);
    ASSERT_NE(m_manager->FindAsset(CHash("b_00")), nullptr);
    EXPECT_EQ(m_fields->RemoveField(1), 0);
    m_root->RunRoot(1.0f / 60.0f);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_NE(m_manager->FindAsset(CHash("a_00")), nullptr) << "its package still loaded: the asset stays";
    EXPECT_NE(m_manager->FindAsset(CHash("b_00")), nullptr);
    EXPECT_NE(GetSmartCatAsset()->Find("house"), -1);
    EXPECT_EQ(m_fields->RemoveField(2), 0);
    m_root->RunRoot(1.0f / 60.0f);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_manager->FindAsset(CHash("b_00")), nullptr);
    EXPECT_EQ(GetSmartCatAsset()->Find("house"), -1);
}

// A script may destroy a field's model actor by name while the field lives
// on: the program animation that rocks it, the field's show and its release
// leave the actor alone once it has gone.
TEST_F(StageFieldTest, AModelActorAScriptDestroysIsLeftAloneByItsField) {
    // The OTHER row makes the ship entry 1, and its actor is therefore "bg2_01_01": the field's
    // name, which itself ends in "_01", then the entry.
    Rows({{"bg2_01", "OTHER", Package("other", "stuff", 5)}, {"bg2_01", "MODEL", Package("ship", "ship")}});
    TStageField* field = Load("bg2_01", 1);
    TActor* ship = Actor("bg2_01_01");
    ASSERT_NE(ship, nullptr);
    ASSERT_EQ(field->GetModelActor(1), ship);
    // The rotation is cleared so that a value other than zero after the next frame can only have
    // been set during that frame.
    ship->SetRotation(0.0f, 0.0f, 0.0f);
    m_root->RunRoot(1.0f / 60.0f);
    ASSERT_NE(ship->GetRotation()[2], 0.0f) << "rocked by its program animation";

    ship->Destroy();
    for (int32_t frame = 0; frame < 4; ++frame) m_root->RunRoot(1.0f / 60.0f);  // deleted meanwhile
    // The ship pointer must not be followed from here on. The field is asked instead, and it has
    // to answer null for an entry whose actor has gone.
    EXPECT_EQ(field->GetModelActor(1), nullptr);
    m_fields->ShowField(1, true);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_fields->RemoveField(1), 0);
    m_root->RunRoot(1.0f / 60.0f);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_manager->FindAsset(CHash("bg2_01_01")), nullptr);
}

// A script may release a field model's asset, and its actor goes with it:
// showing, hiding and ending the field then leave that model alone.
TEST_F(StageFieldTest, AModelWhoseAssetWasReleasedIsLeftAlone) {
    // With no OTHER row the models are entries 0 and 1.
    Rows({{"yard", "MODEL", Package("house", "house")}, {"yard", "MODEL", Package("tree", "tree")}});
    TStageField* field = Load("yard", 1);
    ASSERT_NE(field->GetModelActor(0), nullptr);
    m_manager->ReleaseAsset(vor::CalcNameHash("yard_00"));
    m_root->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(Actor("yard_00"), nullptr);
    // Showing comes first, so the hide is tested on a model that was really visible.
    for (bool show : {true, false}) {
        m_fields->ShowField(1, show);
        m_root->RunRoot(1.0f / 60.0f);
        ASSERT_NE(Actor("yard_01"), nullptr);
        EXPECT_EQ(Actor("yard_01")->GetEntity()->IsShown(), show) << "the other model still follows";
    }
    EXPECT_EQ(m_fields->RemoveField(1), 0);
    m_root->RunRoot(1.0f / 60.0f);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_manager->FindAsset(CHash("yard_01")), nullptr);
}

}  // namespace
