// The goddess statues: one package registered as "MEGAMI", one statue per
// statue record, the reach of 200 from the player, the control the pause
// logic asks, what the control's end releases, and a package that does
// not load.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "CSmartCatAsset.h"
#include "GimmickWriter.h"
#include "MegamiCtrl.h"
#include "Particle/ZodivParticleSimulation.h"
#include "StageActorsFixture.h"
#include "ZodivParticleSamples.h"

namespace {

// Load hands this code to each control it makes. The root records it in m_events when loading
// ends, with or without statues, so the tests compare that list with it.
constexpr vor::TaskEventCode kStatuesDone = 2;

// SetUp leaves one table row and one sample package on disk. A test that needs another table or
// package swaps it before its first Load, and brackets each control with Load and End.
class Statues : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        zodivtools::FnameWriter table;
        gimmicktools::AddStatueRow(table, "obj/megami.cat");
        UseTable(table);
        WritePackage("obj/megami.cat", gimmicktools::MakeSampleStatue());
    }
    TMegamiCtrl* Load(const CPlacementData* events) {
        // The count is taken before the control is added because a test may load several controls
        // into the same list. Waiting for growth rather than for a fixed size makes each call wait
        // for its own code.
        const size_t posted = m_root->m_events.size();
        auto* ctrl = static_cast<TMegamiCtrl*>(m_root->AddChild(new TMegamiCtrl(events, nullptr, kStatuesDone)));
        // A wait that runs out only marks the test as failed; the control is still returned, so
        // the caller can go on to End.
        EXPECT_GE(RunUntil([&] { return m_root->m_events.size() > posted; }), 0);
        Frames(1);
        return ctrl;
    }
    // The control is a child of the root until here. It leaves the tree before it is deleted, so
    // the root is not left holding a dead child.
    static void End(TMegamiCtrl* ctrl) {
        ctrl->Unlink();
        delete ctrl;
    }
};

TEST_F(Statues, AStatueIsInReachBelow200OnlyAndTheFirstInChildOrderWins) {
    // The two statues stand 150 apart, so on the x axis their reaches overlap between -50 and 200.
    // The record of type 1000 between them checks that its id makes no actor.
    auto events = Placement(
        "event type=1400 pos=0,0,0 rot=0.5 id=3\n"
        "event type=1000 pos=0,0,0 size=100,100,100 id=9\n"
        "event type=1400 pos=150,0,0 rot=0 id=7\n");
    TMegamiCtrl* ctrl = Load(events.get());
    // Two statues stand, yet one code is expected: it is posted per control, not per statue.
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kStatuesDone});
    TActor* first = m_manager->FindActor(CHash("MEGAMI_003"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(m_manager->FindActor(CHash("MEGAMI_007"), 0), nullptr);
    EXPECT_EQ(m_manager->CountActors(CHash("MEGAMI_009")), 0) << "only records of type 1400 stand";
    EXPECT_FLOAT_EQ(first->GetRotation()[1], 0.5f);
    int32_t statues = 0;
    for (vor::Task* child = ctrl->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // Children of other types are passed over, so the count below covers statues only.
        if (dynamic_cast<TMegami*>(child) == nullptr) continue;
        ++statues;
        EXPECT_EQ(child->GetId(), static_cast<int32_t>(vor::CalcNameHash("TMegami")));
    }
    EXPECT_EQ(statues, 2);

    TActor* player = Party({0}, {true})[0];
    ASSERT_NE(player, nullptr);
    struct Case {
        float x, y, z;
        int32_t id;  // -1: none in reach
    };
    // For the diagonal case, 120 squared plus 160 squared is 40000, exactly 200 squared, so it is
    // out. At x = 75 both statues are 75 away, and the order of the children decides. At x = 349.9
    // the second statue is 199.9 away and the first is out of reach.
    const Case cases[] = {
        {-200.0f, 0.0f, 0.0f, -1},   // exactly 200 from the first
        {-199.9f, 0.0f, 0.0f, 3},    // just inside
        {0.0f, 199.9f, 0.0f, 3},     // the height counts too
        {-120.0f, 0.0f, 160.0f, -1}, // 200 on the floor's diagonal
        {75.0f, 0.0f, 0.0f, 3},      // both in reach: the first child wins
        {349.9f, 0.0f, 0.0f, 7},
        {350.0f, 0.0f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        player->SetPosition(c.x, c.y, c.z);
        // Reset for each case, so that an id left by an earlier one cannot pass the check.
        int32_t id = -1;
        const bool found = ctrl->FindStatueInReach(&id);
        EXPECT_EQ(found, c.id >= 0) << c.x << "," << c.y << "," << c.z;
        if (found) {
            EXPECT_EQ(id, c.id) << c.x << "," << c.y << "," << c.z;
        }
    }
    End(ctrl);
}

TEST_F(Statues, TheShownControlIsTheCurrentOneUntilItsStatuesHide) {
    auto events = Placement("event type=1400 pos=0,0,0 id=1\n");
    TMegamiCtrl* a = Load(events.get());
    TMegamiCtrl* b = Load(events.get());
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), nullptr);
    a->SetStatuesVisible(true);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), a);
    b->SetStatuesVisible(true);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), b) << "the control shown last";
    // Hiding clears the current control only when it is the one being hidden; here b is current,
    // so it stays.
    a->SetStatuesVisible(false);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), b) << "hiding another control leaves it";
    b->SetStatuesVisible(false);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), nullptr) << "pausing opens the normal menu";

    // Both controls made a MEGAMI_001 from the same record. Index 0 has to be a's, since only a is
    // shown again below while b stays hidden.
    TActor* statue = m_manager->FindActor(CHash("MEGAMI_001"), 0);
    ASSERT_NE(statue, nullptr);
    Frames(2);
    EXPECT_FALSE(statue->IsShown());
    a->SetStatuesVisible(true);
    Frames(2);
    EXPECT_TRUE(statue->IsShown());
    // b is not the current control when it ends, so a must remain current. Ending a then clears
    // it.
    End(b);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), a);
    End(a);
    EXPECT_EQ(TMegamiCtrl::GetCurrentMegamiCtrl(), nullptr) << "an ended control is forgotten";
}

TEST_F(Statues, APlacementWithoutStatuesStillLoadsThePackageAndTheLastEndFreesIt) {
    // The only record is of type 1000, so loading the package cannot depend on finding a statue
    // record.
    auto none = Placement("event type=1000 pos=0,0,0 size=100,100,100 id=1\n");
    CSmartCatAsset* cache = GetSmartCatAsset();
    TMegamiCtrl* first = Load(none.get());
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kStatuesDone});
    EXPECT_GE(cache->Find("megami"), 0);
    EXPECT_TRUE(m_manager->HasAsset(CHash("MEGAMI")));
    TMegamiCtrl* second = Load(none.get());
    EXPECT_EQ(m_root->m_events.size(), 2u) << "a cached package posts at once";
    // The two ends check that the package is kept per user: after the first, the asset and the
    // cache entry remain; after the second, both are gone and Find gives -1.
    End(first);
    EXPECT_TRUE(m_manager->HasAsset(CHash("MEGAMI"))) << "the second control still uses it";
    EXPECT_GE(cache->Find("megami"), 0);
    End(second);
    EXPECT_FALSE(m_manager->HasAsset(CHash("MEGAMI")));
    EXPECT_EQ(cache->Find("megami"), -1);
}

TEST_F(Statues, WithoutARowNoStatueStandsAndTheDoneCodeStillComes) {
    // An empty table replaces the one from SetUp. The package file is still on disk, so it is the
    // missing row that keeps the statue away.
    UseTable(zodivtools::FnameWriter());
    auto events = Placement("event type=1400 pos=0,0,0 id=1\n");
    TMegamiCtrl* ctrl = Load(events.get());
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kStatuesDone});
    EXPECT_EQ(m_manager->CountActors(CHash("MEGAMI_001")), 0);
    int32_t id = -1;
    EXPECT_FALSE(ctrl->FindStatueInReach(&id));
    End(ctrl);
}

// A package that does not load is refused: the done code still comes, no
// statue stands, and the cache forgets the package, so that the next
// control loads it anew.
TEST_F(Statues, AMissingPackageIsRefusedAndTheNextControlLoadsItAnew) {
    auto events = Placement("event type=1400 pos=0,0,0 id=1\n");
    // Here the row stays and only the file goes, so the name is found but the load fails.
    ASSERT_TRUE(std::filesystem::remove("obj/megami.cat"));
    TMegamiCtrl* missing = Load(events.get());
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kStatuesDone});
    EXPECT_EQ(m_manager->CountActors(CHash("MEGAMI_001")), 0);
    EXPECT_EQ(GetSmartCatAsset()->Find("megami"), -1);
    End(missing);

    // The file is put back under the same path. Had the failed load stayed in the cache, this
    // control would find that entry and no statue would stand.
    WritePackage("obj/megami.cat", gimmicktools::MakeSampleStatue());
    TMegamiCtrl* again = Load(events.get());
    EXPECT_NE(m_manager->FindActor(CHash("MEGAMI_001"), 0), nullptr);
    End(again);
}

// A package refused when it is finished is left out: the done code still
// comes, but no asset is made from its files and no statue stands.
TEST_F(Statues, ARefusedPackageMakesNoAssetAndNoStatue) {
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    ActorPackageSource refused = gimmicktools::MakeSampleStatue();
    // The spoilt cluster joins the sample statue's own files, so the package is found and read,
    // and one bad cluster is enough to have all of it refused.
    refused.m_motions.emplace_back("spoilt", spoilt);
    WritePackage("obj/megami.cat", refused);
    auto events = Placement("event type=1400 pos=0,0,0 id=1\n");
    // Capturing starts before Load because the message naming the package is printed while it
    // loads.
    testsupport::CapturedOutput output;
    TMegamiCtrl* ctrl = Load(events.get());
    EXPECT_NE(output.take().find("obj/megami.cat: cluster"), std::string::npos);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kStatuesDone});
    EXPECT_FALSE(m_manager->HasAsset(CHash("MEGAMI")));
    EXPECT_EQ(m_manager->CountActors(CHash("MEGAMI_001")), 0);
    End(ctrl);
}

}  // namespace
