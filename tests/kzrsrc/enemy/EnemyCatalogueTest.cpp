// The enemy catalogue: id lists, the rows an id takes, shared packages and
// assets, the load steps with their done event, the parameter table, motion
// removal and reload, and what its end releases.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "ActorPackageWriter.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "EnemyCatalogueWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TEnemyAssetCtrl.h"
#include "TEnemyCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Debug.h"

namespace {

using Row = placementtools::CatalogueRowSource;
// Posted by a catalogue to its parent, the recorder m_root, when loading ends. Tests compare the
// recorder's whole event list with it, so a second post fails them as well as a missing one.
constexpr vor::TaskEventCode kDone = 0x8001;

// The file-name table of the rows, parsed as the program's one table.
void UseCatalogue(const std::vector<Row>& rows) {
    // Cleared first so that the rows replace those of an earlier call; the loops below that call
    // this once per case depend on it.
    FnameTable::Clear();
    zodivtools::FnameWriter table;
    placementtools::AddCatalogueRows(table, rows);
    const std::vector<uint8_t> bytes = table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "enemy.fnm"), 0);
}

// Asks about one id at a time and collects the hits, so a case also fails on an id that is covered
// by mistake. The null says that the ranges themselves are not wanted.
std::vector<int32_t> Covered(const char* list, int32_t from, int32_t to) {
    std::vector<int32_t> ids;
    for (int32_t id = from; id <= to; ++id)
        if (TEnemyAssetCtrl::ParseIdList(list, id, nullptr)) ids.push_back(id);
    return ids;
}

TEST(EnemyCatalogueIds, AnIdListCoversItsNumbersAndRangesOnly) {
    struct Case {
        const char* list;
        std::vector<int32_t> ids;  // of 0..20
    };
    // Text that is no number, such as COMMON, reads as 0, which no enemy uses because ids below 1
    // are left out. The oversized bound in the last case must not read as 0 as well: the range
    // would then be 0-2 and cover 0, 1 and 2.
    const Case cases[] = {
        {"3,5-7", {3, 5, 6, 7}},
        {"12", {12}},
        {"1-3,10-11,20", {1, 2, 3, 10, 11, 20}},
        {"7-5", {}},  // an empty range
        {"COMMON", {0}},
        {"", {0}},
        {"4,,9", {0, 4, 9}},  // an empty item reads as 0
        {"99999999999-2", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Covered(c.list, 0, 20), c.ids) << c.list;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    EXPECT_TRUE(TEnemyAssetCtrl::ParseIdList("3,5-7", 6, &ranges));
    // The id 6 lies in the second item alone, yet the first is returned too: the ranges describe
    // the whole list, and a single number n comes out as the pair n, n.
    EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {5, 7}}));
}

// Runs the catalogue as a task under an event recorder, inside a temporary working directory, so
// that the relative enemy/ paths in the rows lead to packages the test has just written. Loading
// takes several frames, which the tests drive by running the root.
class EnemyCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        CreateSharedPackageCache(16);
        m_root = new testsupport::EventRecorder;
        m_root->RunRoot(1.0f / 60.0f);
    }
    // The root goes first, because tasks still in its tree may hold packages of the cache. The old
    // working directory is put back before m_dir is destroyed, since some systems refuse to remove
    // a directory that is in use as the current one.
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // A package file of one model cluster of the value.
    static std::string Package(const std::string& name, int32_t value) {
        // Model and motion rows are served by the same kind of file: the tests count what a
        // package adds to an asset and don't look at its contents.
        zodivtools::PackageWriter package;
        package.addFile(1, testsupport::MakeClusterFile(value), "model");
        const std::string path = "enemy/" + name + ".cat";
        EXPECT_TRUE(package.writeFile(path, {}));
        return path;
    }
    // Returns the path so that a call can stand inside the row that names the package.
    static std::string Common(const std::vector<uint8_t>& table) {
        EXPECT_TRUE(zodivtools::WriteBytes("enemy/common.cat", placementtools::WriteEnemyCommonPackage(table)));
        return "enemy/common.cat";
    }
    // Leaves the catalogue unbuilt, so a test can look at its idle state or ask for a motion
    // removal before the build. As a child of m_root it runs with the root's frames and posts its
    // event there.
    TEnemyAssetCtrl* Catalogue(std::initializer_list<int32_t> ids) {
        auto* ctrl = static_cast<TEnemyAssetCtrl*>(m_root->AddChild(new TEnemyAssetCtrl(kDone)));
        for (int32_t id : ids) ctrl->AddEnemyId(id);
        return ctrl;
    }
    // BuildCatalogue only starts the work; the frames run here carry it out. Callers take a
    // negative result to mean that loading did not end.
    int32_t LoadAll(TEnemyAssetCtrl* ctrl) {
        ctrl->BuildCatalogue();
        return testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); });
    }
    // Made on first use, so tests that look at rows alone do without one. Tests that expect assets
    // call it before Catalogue, some as a bare statement, so that the manager is there when the
    // assets are built.
    TAcrManager* Manager() {
        if (m_manager == nullptr) m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        return m_manager;
    }
    // The catalogue ends before the actor manager, as a stage's does.
    static void End(TEnemyAssetCtrl* ctrl) {
        // Taken out of the task tree first, so the root keeps no link to a deleted task.
        ctrl->Unlink();
        delete ctrl;
    }
    static int32_t Motions(CAcrAsset* asset) {
        // Counts the children that are set, since GetChild may give null for an index below the
        // count. A null asset counts 0, so a failed FindAsset shows up as a wrong number and not
        // as a crash.
        int32_t n = 0;
        for (int32_t i = 0; asset != nullptr && i < asset->GetChildCount(); ++i) n += asset->GetChild(i) != nullptr;
        return n;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
    // Belongs to m_root once added. The pointer is stale after m_root->DeleteChildren(), so tests
    // make that call last when they have used Manager().
    TAcrManager* m_manager = nullptr;
};

TEST_F(EnemyCatalogue, EachIdTakesTheRowsOfTheFirstNameThatCoversIt) {
    // The list "3,5-7" skips 4, which has a row of its own but is not asked for below. Ids 5 and 6
    // are covered by several names, so their lookups have to choose between rows.
    UseCatalogue({{"3,5-7", "BASE", "enemy/e3.cat"},
                  {"3,5-7", "MOT", "enemy/m3a.cat"},
                  {"3,5-7", "MOT", "enemy/m3b.cat"},
                  {"6", "TEX", "enemy/t6.cat"},
                  {"4", "BASE", "enemy/e4.cat"},
                  {"5-6", "BOSS", "x"},
                  {"5", "OTHER_NAME", "#heroine_b"},
                  {"5", "SOUND", "sound/#V_EN05.acb"},
                  {"5", "QTK_NAME", "#qtk05"},
                  {"9", "BASE", "enemy/e9.cat"}});
    TEnemyAssetCtrl* ctrl = Catalogue({3, 0, -2, 5, 6, 3, 8});
    EXPECT_EQ(ctrl->GetEnemyIds(), (std::vector<int32_t>{3, 5, 6, 8})) << "ids below 1 and repeats are left out";
    EXPECT_EQ(ctrl->GetState(), vor::TASK_WAITING) << "idle until built";
    ctrl->BuildCatalogue();
    EXPECT_EQ(ctrl->GetState(), vor::TASK_CREATED);

    EXPECT_STREQ(ctrl->GetCatalogueName(3), "3,5-7");
    EXPECT_STREQ(ctrl->GetCatalogueName(6), "6") << "the highest kind covering it names it";
    EXPECT_EQ(ctrl->GetCatalogueName(8), nullptr);
    EXPECT_EQ(ctrl->GetCatalogueName(4), nullptr) << "an id nobody asked for has no rows";
    // A BOSS row that covers the id is what makes it a boss: "5-6" takes in 5 and 6 but not 3. The
    // row's path "x" names no package file.
    EXPECT_FALSE(ctrl->IsBoss(3));
    EXPECT_TRUE(ctrl->IsBoss(5));
    EXPECT_TRUE(ctrl->IsBoss(6));
    EXPECT_EQ(ctrl->CountRows(3, TEnemyAssetCtrl::KIND_MOT), 2);
    // The index counts within one kind and in table order, so 1 picks the second of the two MOT
    // rows.
    ASSERT_NE(ctrl->GetCatMng(3, TEnemyAssetCtrl::KIND_MOT, 1), nullptr);
    EXPECT_EQ(ctrl->GetCatMng(3, TEnemyAssetCtrl::KIND_MOT, 1)->m_path, "enemy/m3b.cat");
    EXPECT_EQ(ctrl->GetCatMng(8, TEnemyAssetCtrl::KIND_BASE, 0), nullptr);
    // The row text is what follows the # up to the extension: "sound/#V_EN05.acb" gives "V_EN05".
    // A path without a #, such as enemy/e3.cat, gives null.
    EXPECT_STREQ(TEnemyAssetCtrl::GetRowText(ctrl->GetCatMng(5, TEnemyAssetCtrl::KIND_OTHER_NAME, 0)), "heroine_b");
    EXPECT_STREQ(TEnemyAssetCtrl::GetRowText(ctrl->GetCatMng(5, TEnemyAssetCtrl::KIND_QTK_NAME, 0)), "qtk05");
    EXPECT_STREQ(TEnemyAssetCtrl::GetRowText(ctrl->GetCatMng(5, TEnemyAssetCtrl::KIND_SOUND, 0)), "V_EN05");
    EXPECT_EQ(TEnemyAssetCtrl::GetRowText(ctrl->GetCatMng(5, TEnemyAssetCtrl::KIND_BASE, 0)), nullptr);
    const auto* base = ctrl->GetCatMng(5, TEnemyAssetCtrl::KIND_BASE, 0);
    ASSERT_NE(base, nullptr);
    // The base name is the path without folder and extension. The package cache is searched by the
    // same short name, as in Find("e3") in other tests. A slot of -1 means that no cache slot is
    // held yet.
    EXPECT_EQ(base->m_baseName, "e3");
    EXPECT_EQ(base->m_slot, -1);
    EXPECT_EQ(ctrl->GetParamTable(), nullptr) << "nothing loaded yet";
    m_root->DeleteChildren();
}

// Rows A, B, C of one kind cover the id; A's package was named by an earlier
// row: it is not counted, yet the counter reaches it first.
TEST_F(EnemyCatalogue, ARowWithAnEarlierPathIsNotCountedTwice) {
    UseCatalogue({{"1", "MOT", "enemy/shared.cat"},
                  {"2", "MOT", "enemy/shared.cat"},
                  {"2", "MOT", "enemy/b.cat"},
                  {"2", "MOT", "enemy/c.cat"}});
    TEnemyAssetCtrl* ctrl = Catalogue({1, 2});
    ctrl->BuildCatalogue();
    // The path counts for id 1, whose row comes first in the table. Of the three rows of id 2 that
    // leaves b and c, hence 2.
    EXPECT_EQ(ctrl->CountRows(2, TEnemyAssetCtrl::KIND_MOT), 2);
    const auto* a = ctrl->GetCatMng(2, TEnemyAssetCtrl::KIND_MOT, 0);
    const auto* c = ctrl->GetCatMng(2, TEnemyAssetCtrl::KIND_MOT, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->m_path, "enemy/shared.cat");
    EXPECT_EQ(c->m_path, "enemy/c.cat");
    EXPECT_EQ(ctrl->CountRows(1, TEnemyAssetCtrl::KIND_MOT), 1);
    m_root->DeleteChildren();
}

TEST_F(EnemyCatalogue, WithoutRowsForItsIdsLoadingIsDoneAtOnceWithNothingLoaded) {
    // The file is really there, so the failed Find below shows that the package was not asked for,
    // and not that it could not be read.
    Package("e9", 9);
    UseCatalogue({{"9", "BASE", "enemy/e9.cat"}});
    TEnemyAssetCtrl* ctrl = Catalogue({3});
    ctrl->BuildCatalogue();
    // A single frame is enough here: with no packages to wait for, the event arrives in the first
    // pass.
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone});
    EXPECT_FALSE(ctrl->IsBusy());
    EXPECT_EQ(ctrl->GetStep(), TEnemyAssetCtrl::STEP_ROWS);
    EXPECT_EQ(GetSmartCatAsset()->Find("e9"), -1) << "no package was taken";
    EXPECT_EQ(ctrl->GetParamTable(), nullptr) << "no COMMON row";
    m_root->DeleteChildren();
}

TEST_F(EnemyCatalogue, IdsSharingTheirRowsShareOneAssetWithItsMotionsAddedOnce) {
    Package("e3", 3);
    Package("m3", 30);
    Package("j3", 31);
    EnemyParamRecord second = placementtools::MakeSampleEnemyParam();
    // A value set apart from the sample's, so that reading it back shows that the record came from
    // the written table.
    second.m_partDurability[0] = 777;
    // Records are picked by enemy id, counted from 0. Eight of them make 7 the last valid id, so
    // GetParam(6) finds one and GetParam(8) is just past the end.
    const std::vector<EnemyParamRecord> params(8, second);
    const std::string common = Common(placementtools::WriteEnemyParamTable(params));
    UseCatalogue({{"COMMON", "BIN", common},
                  {"3,5-7", "BASE", "enemy/e3.cat"},
                  {"3,5-7", "JOINT", "enemy/j3.cat"},
                  {"3,5-7", "MOT", "enemy/m3.cat"},
                  {"3,5-7", "OTHER_NAME", "#hero"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({3, 6});
    ASSERT_GE(LoadAll(ctrl), 0);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone});
    CAcrAsset* asset = Manager()->FindAsset(CHash("3,5-7"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(Motions(asset), 1) << "two ids, one asset, its motions once";
    int32_t count = 0;
    // Add takes a reference itself: two from the motion rows of ids 3 and 6 plus this one make 3.
    // The Remove below gives it back; without that the package would outlive the catalogue and the
    // last checks would fail.
    const int32_t slot = GetSmartCatAsset()->Add("m3", &count);
    EXPECT_EQ(count, 3) << "each id's motion row holds one reference";
    GetSmartCatAsset()->Remove("m3", &count);
    EXPECT_EQ(ctrl->GetCatMng(6, TEnemyAssetCtrl::KIND_MOT, 0)->m_slot, slot);
    ASSERT_NE(ctrl->GetParamTable(), nullptr);
    EXPECT_EQ(ctrl->GetParamCount(), 8);
    ASSERT_NE(ctrl->GetParam(6), nullptr);
    EXPECT_EQ(ctrl->GetParam(6)->m_partDurability[0], 777);
    EXPECT_EQ(ctrl->GetParam(8), nullptr);
    ASSERT_NE(ctrl->FindByOtherName("hero"), nullptr);
    EXPECT_STREQ(ctrl->FindByOtherName("hero")->m_name, "3,5-7");
    // The whole name has to match; the beginning of one is not enough.
    EXPECT_EQ(ctrl->FindByOtherName("her"), nullptr);

    // Its end gives the packages back and the asset goes with them.
    End(ctrl);
    EXPECT_EQ(Manager()->FindAsset(CHash("3,5-7")), nullptr);
    EXPECT_EQ(GetSmartCatAsset()->Find("e3"), -1);
    EXPECT_EQ(GetSmartCatAsset()->Find("m3"), -1);
    EXPECT_EQ(GetSmartCatAsset()->Find("common"), -1);
}

// A package the asset manager refuses when it is finished is left out: its
// rows name nothing, so no asset is made from its files; the others go on.
TEST_F(EnemyCatalogue, ARefusedPackageIsLeftOut) {
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    zodivtools::PackageWriter refused;
    // The first file is a sound model, so it could have given an asset on its own. The spoilt
    // second file makes the manager refuse the package as a whole.
    refused.addFile(1, testsupport::MakeClusterFile(3), "model");
    refused.addFile(2, spoilt);
    ASSERT_TRUE(refused.writeFile("enemy/e3.cat", {}));
    Package("e4", 4);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"4", "BASE", "enemy/e4.cat"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({3, 4});
    testsupport::CapturedOutput output;
    ASSERT_GE(LoadAll(ctrl), 0);
    EXPECT_NE(output.take().find("enemy/e3.cat: cluster 1 was refused"), std::string::npos);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone});
    // The row itself is no longer found. This differs from a package that gets no cache slot,
    // whose row stays and shows a slot of -1.
    EXPECT_EQ(ctrl->GetCatMng(3, TEnemyAssetCtrl::KIND_BASE, 0), nullptr);
    EXPECT_EQ(Manager()->FindAsset(CHash("3")), nullptr);
    ASSERT_NE(ctrl->GetCatMng(4, TEnemyAssetCtrl::KIND_BASE, 0), nullptr);
    EXPECT_NE(Manager()->FindAsset(CHash("4")), nullptr);
    End(ctrl);
    EXPECT_EQ(GetSmartCatAsset()->Find("e3"), -1) << "the refused package is given back too";
    EXPECT_EQ(GetSmartCatAsset()->Find("e4"), -1);
}

// The sample enemy as the catalogue lists it: its package is both its model
// and its action data, its motions and a weapon come from packages of their
// own, among them the clip its standing action ("stance") plays.
TEST_F(EnemyCatalogue, TheSampleEnemyIsBuiltFromItsRowsAndItsActorsUseTheAsset) {
    ASSERT_TRUE(zodivtools::WriteBytes("enemy/en_sample.cat", WriteActorPackage(MakeSampleSeveringEnemy(), false)));
    ASSERT_TRUE(zodivtools::WriteBytes("enemy/en_motions.cat", WriteActorPackage(MakeSampleEnemyMotions(), false)));
    ASSERT_TRUE(zodivtools::WriteBytes("enemy/kaz_sword_wp.cat", WriteActorPackage(MakeSampleWeapon(), false)));
    // The record's place is the enemy id: 0 is a filler, 1 the plain enemy and 2 the boss. A
    // radius of 300 for id 2 is therefore read from the third record.
    const std::vector<EnemyParamRecord> params = {placementtools::MakeSampleEnemyParam(),
                                                  placementtools::MakeSampleEnemyParam(),
                                                  placementtools::MakeSampleBossParam()};
    UseCatalogue({{"COMMON", "BIN", Common(placementtools::WriteEnemyParamTable(params))},
                  {"1-2", "BASE", "enemy/en_sample.cat"},
                  {"1-2", "ACT", "enemy/en_sample.cat"},
                  {"1-2", "MOT", "enemy/en_motions.cat"},
                  {"2", "WEAPON", "enemy/kaz_sword_wp.cat"},
                  {"2", "OTHER_NAME", "#kaz"},
                  {"2", "BOSS", "-"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({1, 2});
    ASSERT_GE(LoadAll(ctrl), 0);
    CAcrAsset* asset = Manager()->FindAsset(CHash("1-2"));
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->HasActionData());
    EXPECT_EQ(asset->GetLostParts()->GetCount(), 2) << "its severed pieces";
    EXPECT_EQ(Motions(asset), 1);
    // "kaz_sword_wp" without "_wp" leaves "kaz_sword", the name the weapon's asset is registered
    // under.
    EXPECT_NE(Manager()->FindAsset(CHash("kaz_sword")), nullptr) << "the weapon, named less its last three characters";
    EXPECT_FALSE(ctrl->IsBoss(1));
    EXPECT_TRUE(ctrl->IsBoss(2));
    ASSERT_NE(ctrl->GetParam(2), nullptr);
    EXPECT_EQ(ctrl->GetParam(2)->m_qtkRadius, 300);
    // The actor asks for its asset by the name the catalogue gives id 2. That has to be "1-2",
    // although rows named "2" cover the id as well, or the actor would not get the asset both ids
    // share.
    TActor* actor = Manager()->EntryActor(CHash("Enemy:2:Group:10:No:0"), CHash(ctrl->GetCatalogueName(2)), 1, -1);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetAsset(), asset);
    m_root->RunRoot(1.0f / 60.0f);
    // Child 0 is the motion package, the one child counted above. Its clips are compared in order,
    // so a change in the order they are written also fails here.
    Zodiv::PAnimation::PAnimationSet* clips = asset->GetChildAnimationSet(0);
    ASSERT_NE(clips, nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < clips->getAnimationClipCount(); ++i)
        names.emplace_back(clips->getAnimationClip(i)->getName().text());
    EXPECT_EQ(names, (std::vector<std::string>{"walk", "run", "sprint", "stance"}));
    End(ctrl);
    EXPECT_EQ(Manager()->FindAsset(CHash("1-2")), nullptr);
    EXPECT_EQ(Manager()->FindAsset(CHash("kaz_sword")), nullptr);
    EXPECT_EQ(GetSmartCatAsset()->Find("en_sample"), -1);
}

// An optional part: its asset "opt_<i><name>" from the first named model of
// its package, its own motions, and the pair of other names.
TEST_F(EnemyCatalogue, AnOptionalPartGetsItsOwnAssetMotionsAndOtherName) {
    Package("e4", 4);
    Package("o4", 40);
    Package("om4", 41);
    UseCatalogue({{"4", "BASE", "enemy/e4.cat"},
                  {"4", "OPT", "enemy/o4.cat"},
                  {"4", "OPT_MOT", "enemy/om4.cat"},
                  {"4", "OTHER_NAME", "#hero"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({4});
    ASSERT_GE(LoadAll(ctrl), 0);
    // Built from "opt_", the part's index 0 and the catalogue name "4", so "04" is not a number.
    // The other name below is put together alike: "opt_0" and "hero".
    CAcrAsset* part = Manager()->FindAsset(CHash("opt_04"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(Motions(part), 1);
    EXPECT_EQ(Motions(Manager()->FindAsset(CHash("4"))), 0) << "the part's motions are its own";
    ASSERT_NE(ctrl->FindByOtherName("opt_0hero"), nullptr);
    EXPECT_STREQ(ctrl->FindByOtherName("opt_0hero")->m_name, "opt_04");
    ASSERT_NE(ctrl->FindByOtherName("hero"), nullptr);
    EXPECT_STREQ(ctrl->FindByOtherName("hero")->m_name, "4");

    // One call covers the optional part's motions too, and on a loaded catalogue it takes effect
    // at once, with no frame run in between.
    ctrl->RemoveMot();
    EXPECT_EQ(Motions(part), 0);
    ctrl->Restart();
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
    EXPECT_EQ(Motions(part), 1);
    End(ctrl);
    EXPECT_EQ(Manager()->FindAsset(CHash("opt_04")), nullptr);
    EXPECT_EQ(Manager()->FindAsset(CHash("4")), nullptr);
}

TEST_F(EnemyCatalogue, RemovedMotionsComeBackOnRestartWithoutASecondDoneEvent) {
    Package("e3", 3);
    Package("m3", 30);
    Package("c3", 32);
    // The COM_MOT row and the MOT row add one motion child each, which gives the 2 expected before
    // the removal and after the reload.
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "COM_MOT", "enemy/c3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({3});
    ASSERT_GE(LoadAll(ctrl), 0);
    CAcrAsset* asset = Manager()->FindAsset(CHash("3"));
    ASSERT_EQ(Motions(asset), 2);

    ctrl->RemoveMot();
    EXPECT_EQ(Motions(asset), 0);
    // Between RemoveMot and Restart the catalogue counts as busy, so code that waits for it to
    // become idle has to ask for the restart first.
    EXPECT_TRUE(ctrl->IsBusy());
    EXPECT_EQ(GetSmartCatAsset()->Find("m3"), -1) << "its package was freed";
    // Restart only sets the reload going; the packages are fetched again over the next frames, so
    // the motions may be checked only after the wait.
    ctrl->Restart();
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
    EXPECT_EQ(Motions(asset), 2);
    EXPECT_NE(GetSmartCatAsset()->Find("m3"), -1);
    // The event list has not been cleared since the first load, so the one entry is the event of
    // that load.
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone}) << "the reload posts nothing";
    m_root->DeleteChildren();
}

// A restart that no motion removal asked for changes nothing: a loaded
// catalogue posts no second done event, and one still loading keeps
// waiting for its packages instead of building from them early.
TEST_F(EnemyCatalogue, ARestartWithoutRemovedMotionsChangesNothing) {
    Package("e3", 3);
    Package("m3", 30);
    Package("c3", 32);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "COM_MOT", "enemy/c3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    // Both cases run in one fixture. The events are cleared at the top and End gives the packages
    // back at the bottom, so the second round loads from the start again.
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "while loading" : "once loaded");
        m_root->m_events.clear();
        TEnemyAssetCtrl* ctrl = Catalogue({3});
        ctrl->BuildCatalogue();
        if (loading) {
            // One frame brings the catalogue to the wait for its first package, which is the state
            // the restarts below have to leave alone.
            m_root->RunRoot(1.0f / 60.0f);
            ASSERT_EQ(ctrl->GetStep(), TEnemyAssetCtrl::STEP_ROW_LOADED) << "waiting for its first package";
        } else {
            ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
        }
        // A frame follows each restart, so a step that was wrongly set back would get the chance
        // to run.
        for (int32_t i = 0; i < 3; ++i) {
            ctrl->Restart();
            m_root->RunRoot(1.0f / 60.0f);
        }
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
        // Spare frames after the end of loading, so that a late second event would still be
        // recorded and fail the check. The count of 2 below also shows that no motion was added
        // twice.
        for (int32_t i = 0; i < 10; ++i) m_root->RunRoot(1.0f / 60.0f);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone});
        EXPECT_EQ(Motions(Manager()->FindAsset(CHash("3"))), 2);
        End(ctrl);
    }
}

// A "removemot" that reaches the catalogue before its own pass has ended
// (not yet built, or waiting for a package) waits for that pass: the loaded
// event still reaches the placement once, then the motions go; a reload
// asked meanwhile follows the removal and brings them back.
TEST_F(EnemyCatalogue, AMotionRemovalWhileLoadingWaitsForTheLoadedEvent) {
    Package("e3", 3);
    Package("m3", 30);
    Package("c3", 32);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "COM_MOT", "enemy/c3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    struct Case {
        const char* m_what;
        bool m_built;   // asked once the pass waits for its first package
        bool m_reload;  // a restart asked before the pass ended
    } cases[] = {
        {"before the catalogue is built", false, false},
        {"while a package loads", true, false},
        {"then a reload, while a package loads", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        m_root->m_events.clear();
        TEnemyAssetCtrl* ctrl = Catalogue({3});
        if (c.m_built) {
            ctrl->BuildCatalogue();
            m_root->RunRoot(1.0f / 60.0f);
            ASSERT_EQ(ctrl->GetStep(), TEnemyAssetCtrl::STEP_ROW_LOADED) << "waiting for its first package";
            // The removal is only noted while the pass runs. Carried out now it would find no
            // motions yet, and the pass would add them afterwards.
            ctrl->RemoveMot();
            if (c.m_reload) ctrl->Restart();
        } else {
            // Asked before the build, so the request has to survive BuildCatalogue.
            ctrl->RemoveMot();
            ctrl->BuildCatalogue();
        }
        // Waits for the event and not for the idle state: in the first two cases the catalogue
        // stays busy after the removal until a restart is asked for, so a wait for idle would not
        // end.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0)
            << "the loaded event";
        // Gives the postponed removal time to run after the event, and a wrong second event time
        // to show up.
        for (int32_t i = 0; i < 10; ++i) m_root->RunRoot(1.0f / 60.0f);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone});
        CAcrAsset* asset = Manager()->FindAsset(CHash("3"));
        ASSERT_NE(asset, nullptr);
        // Here the restart was asked for earlier and follows the removal by itself, so waiting for
        // the idle state does end without another call.
        if (c.m_reload) {
            ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
            EXPECT_EQ(Motions(asset), 2) << "removed, then added again";
        } else {
            EXPECT_EQ(Motions(asset), 0) << "removed once loaded";
            EXPECT_TRUE(ctrl->IsBusy()) << "parked for the reload";
            ctrl->Restart();
            ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
            EXPECT_EQ(Motions(asset), 2);
        }
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone}) << "no second event";
        End(ctrl);
    }
}

// The script's "reloadmot" without a "removemot" before it: the enemy
// control's parent (the enemy placement) hears of the loading once, and the
// reload ends.
TEST_F(EnemyCatalogue, AReloadWithoutARemovalPostsNoSecondLoadedEvent) {
    Package("e3", 3);
    Package("m3", 30);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    // A recorder of its own stands between the root and the enemy control, so the two kinds of
    // event can be told apart: the control posts its code 1 to placement, while the reload task, a
    // child of the root, posts 42 to m_root.
    auto* placement = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    auto* enemies = static_cast<TEnemyCtrl*>(placement->AddChild(new TEnemyCtrl(1, true)));
    enemies->AddEnemyId(3);
    enemies->BuildCatalogue();
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !enemies->IsBusy(); }), 0);
    m_root->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(placement->m_events, std::vector<vor::TaskEventCode>{1});
    // The task is given just its event code, not the control whose motions it reloads.
    m_root->AddChild(new TEnemyReLoadMot(42));
    for (int32_t i = 0; i < 10; ++i) m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(placement->m_events, std::vector<vor::TaskEventCode>{1});
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{42});
    // Still 1: the reload must not add the motions a second time to an asset that has kept them.
    EXPECT_EQ(Motions(Manager()->FindAsset(CHash("3"))), 1);
    m_root->DeleteChildren();
}

// An enemy listed first without a catalogue row does not stop the removal:
// the later one gives its motions back and the reload adds them once.
TEST_F(EnemyCatalogue, AnEnemyWithoutRowsLeavesTheLaterOnesToTheMotionRemoval) {
    Package("e3", 3);
    Package("m3", 30);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({8, 3});
    // The case depends on the enemy without rows coming first, so the order is checked before
    // anything is loaded.
    ASSERT_EQ(ctrl->GetEnemyIds(), (std::vector<int32_t>{8, 3}));
    ASSERT_GE(LoadAll(ctrl), 0);
    CAcrAsset* asset = Manager()->FindAsset(CHash("3"));
    ASSERT_EQ(Motions(asset), 1);
    ctrl->RemoveMot();
    EXPECT_EQ(Motions(asset), 0);
    EXPECT_EQ(GetSmartCatAsset()->Find("m3"), -1);
    ctrl->Restart();
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !ctrl->IsBusy(); }), 0);
    // A count of 2 would mean that the old motions had stayed in place beside the reloaded ones.
    EXPECT_EQ(Motions(asset), 1);
    m_root->DeleteChildren();
}

TEST_F(EnemyCatalogue, AnAssetRegisteredBeforeKeepsItsMotionsAndOutlivesTheCatalogue) {
    Package("e3", 3);
    Package("m3", 30);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    // Registers the asset by hand under the name the catalogue would give it, before the catalogue
    // exists. The catalogue then finds it already there and leaves its motions alone.
    CAcrAsset* own = Manager()->EntryAsset(CHash("3"), 3);
    ASSERT_NE(own, nullptr);
    int32_t count = 0;
    // With this extra reference the package stays in the cache after End. In the tests without
    // one, the asset goes away together with its package.
    GetSmartCatAsset()->Add("e3", &count);  // someone else holds the model's package too
    TEnemyAssetCtrl* ctrl = Catalogue({3});
    ASSERT_GE(LoadAll(ctrl), 0);
    EXPECT_EQ(Manager()->FindAsset(CHash("3")), own);
    EXPECT_EQ(Motions(own), 0) << "its motions are its owner's";
    End(ctrl);
    EXPECT_EQ(Manager()->FindAsset(CHash("3")), own) << "its package is still held";
}

TEST_F(EnemyCatalogue, APackageWithoutACacheSlotIsReportedAndPassedOver) {
    // Takes the place of the 16-slot cache from SetUp and has to come before the catalogue loads.
    // Two packages now compete for one slot, and the checks below expect the model's to be the one
    // that goes without.
    CreateSharedPackageCache(1);
    Package("e3", 3);
    Package("m3", 30);
    UseCatalogue({{"3", "BASE", "enemy/e3.cat"}, {"3", "MOT", "enemy/m3.cat"}});
    Manager();
    TEnemyAssetCtrl* ctrl = Catalogue({3});
    // With a debugger reported as present, the error report also triggers a break, which the test
    // support counts. The count is compared as a difference, so earlier breaks don't matter.
    platform::win32::testing::SetDebuggerPresent(true);
    const int32_t breaks = platform::win32::testing::DebugBreakCount();
    testsupport::CapturedOutput output;
    const int32_t frames = LoadAll(ctrl);
    // Switched back before the ASSERT, because a failed ASSERT leaves the test at once and would
    // carry the setting into later tests.
    platform::win32::testing::SetDebuggerPresent(false);
    ASSERT_GE(frames, 0);
    EXPECT_NE(output.take().find("TEnemyAssetCtrl Load : CSmartCatAsset empty buffer"), std::string::npos);
    EXPECT_EQ(platform::win32::testing::DebugBreakCount(), breaks + 1);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kDone}) << "loading goes on to its end";
    // The row is kept although its package is missing, so code that uses a row has to check for a
    // slot of -1.
    EXPECT_EQ(ctrl->GetCatMng(3, TEnemyAssetCtrl::KIND_BASE, 0)->m_slot, -1);
    EXPECT_EQ(Manager()->FindAsset(CHash("3")), nullptr) << "no model package, no asset";
    End(ctrl);
}

TEST_F(EnemyCatalogue, AParameterTableOfPartRecordsIsRefused) {
    std::vector<uint8_t> table = placementtools::WriteEnemyParamTable({placementtools::MakeSampleEnemyParam()});
    // One whole record and 5 bytes more, so the size is no longer a multiple of the record size.
    table.resize(table.size() + 5);
    UseCatalogue({{"COMMON", "BIN", Common(table)}});
    TEnemyAssetCtrl* ctrl = Catalogue({1});
    testsupport::CapturedOutput output;
    ASSERT_GE(LoadAll(ctrl), 0);
    EXPECT_NE(output.take().find("Enemy parameter table enemy/common.cat is corrupt"), std::string::npos);
    EXPECT_EQ(ctrl->GetParamTable(), nullptr);
    // The table is dropped as a whole: record 0 is complete, yet it can't be read either.
    EXPECT_EQ(ctrl->GetParam(0), nullptr);
    m_root->DeleteChildren();
}

// A record whose rates, scales or thresholds are not finite values of 0 or
// more would give the enemy no health, endless armour or no size.
TEST_F(EnemyCatalogue, AParameterTableWithAValueOutOfRangeIsRefused) {
    using Record = EnemyParamRecord;
    // Being constexpr, these can be used in the lambdas below without a capture. A lambda with a
    // capture would not convert to the plain function pointer m_change.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* m_what;
        void (*m_change)(Record&);
    } cases[] = {
        {"a NaN armour threshold", [](Record& r) { r.m_armorThresholds[1] = kNaN; }},
        {"a negative armour threshold", [](Record& r) { r.m_armorThresholds[0] = -1.0f; }},
        {"an infinite difficulty rate", [](Record& r) { r.m_difficultyRates[2] = kInf; }},
        {"a negative damage rate", [](Record& r) { r.m_damageRates[0] = -2.0f; }},
        {"a NaN phase threshold", [](Record& r) { r.m_phases[0][0] = kNaN; }},
        {"an infinite size", [](Record& r) { r.m_maxScale = kInf; }},
        {"a scale overflowing its multiplier", [](Record& r) {
             // Each factor is finite and would pass a check of its own. Their product of 1e60 is
             // far above the largest float, about 3.4e38, so the check has to look at the scaled
             // value.
             r.m_rateMultiplier = 1e30f;
             r.m_difficultyScales[4] = 1e30f;
         }},
        {"a NaN spawn rate", [](Record& r) { r.m_rate = kNaN; }},
        {"an orb amount below 0", [](Record& r) { r.m_orbTiers[1].m_amount = -500; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        Record bad = placementtools::MakeSampleEnemyParam();
        c.m_change(bad);
        // The good record comes first, so the bad one is number 1, which the message must name.
        // GetParam(0) then shows that one bad record costs the good one as well.
        const std::vector<uint8_t> table =
            placementtools::WriteEnemyParamTable({placementtools::MakeSampleEnemyParam(), bad});
        UseCatalogue({{"COMMON", "BIN", Common(table)}});
        // Id 1 has no row of its own; the COMMON package is loaded all the same, so no model is
        // needed to test the table.
        TEnemyAssetCtrl* ctrl = Catalogue({1});
        testsupport::CapturedOutput output;
        ASSERT_GE(LoadAll(ctrl), 0);
        EXPECT_NE(output.take().find("Enemy parameter table enemy/common.cat is corrupt: record 1: "), std::string::npos);
        EXPECT_EQ(ctrl->GetParam(0), nullptr);
        // Ends this round's catalogue before the next one writes enemy/common.cat anew, so that
        // the next load doesn't share the old package still held in the cache.
        m_root->DeleteChildren();
    }
}

}  // namespace
