// The gimmick control of a field: the field's "ACTOR" rows loaded one per
// step into the shared cache, each gimmick paired with its "_act" package,
// bound to a chapter record (a known one attached, a new one handed out, the
// thirteenth none), shown with the field, its states saved into the field
// state and restored from it, what the control's end releases, and a package
// that does not load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "CSmartCatAsset.h"
#include "ChapterCtrl.h"
#include "EntityKinds.h"
#include "Field.h"
#include "FieldLinks.h"
#include "FieldManager.h"
#include "FieldState.h"
#include "Gimmick.h"
#include "GimmickCtrl.h"
#include "GimmickWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "StageActorsFixture.h"
#include "TAcrModel.h"
#include "TAtMdl.h"
#include "ZodivParticleSamples.h"

namespace {

// Every control that Load makes is given this code. It comes back through the root's recorded
// events, where the tests read it as the last entry. Load itself waits for the number of events to
// grow, not for this value, because a test may load several times and an older entry would already
// match.
constexpr vor::TaskEventCode kFieldGimmicksDone = 4096;

class GimmickControl : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        VariableHandle("$barrier_active").Set(0);
        // The chapter control has to stand before any gimmick control is made: it holds the
        // records the gimmicks are bound to, and without it a gimmick control comes up with none.
        // The root's tree owns it, so m_chapter is only a borrowed pointer.
        m_chapter = static_cast<TChapterCtrl*>(m_root->AddChild(TChapterCtrl::Create()));
        Frames(1);
    }
    void TearDown() override {
        // The restore request is static in the field manager and outlives a test's tasks. A
        // request left behind by a test that stopped early would be taken by the first show of the
        // next one.
        TFieldManager::ClearGimmickRestore();
        stagetest::StageActors::TearDown();
    }
    // Gimmicks of the field "bg01": each with its package and, when asked,
    // its "_act" package; a gimmick of another field in between.
    void Field(const std::vector<std::pair<std::string, bool>>& gimmicks) {
        // Packages and table rows are written together, so this has to run before Load. The order
        // of the list is the order of the control's indices: the first name is gimmick 0.
        zodivtools::FnameWriter table;
        for (const auto& [name, actions] : gimmicks) {
            const std::string path = "actor/" + name + ".cat";
            // An empty path stands for "no action package"; such a gimmick later reports -1 as its
            // action slot.
            const std::string act = actions ? "actor/" + name + "_act.cat" : "";
            gimmicktools::GimmickPackageSource source;
            // The first entry's name carries order and number: "gate_a_after_4" is read as
            // ORDER_AFTER with number 4.
            source.m_firstEntry = name + "_after_4";
            WritePackage(path, gimmicktools::MakeSampleGimmick(name, source));
            if (actions) WritePackage(act, gimmicktools::MakeSampleGimmickActions());
            gimmicktools::AddGimmickRows(table, "bg01", name, path, act);
            // This row is added after each gimmick, so the rows of "bg01" do not lie side by side
            // when there are several. No package is written for it here.
            table.add("ACTOR", "elsewhere", "bg02", "actor/elsewhere.cat");
        }
        UseTable(table);
    }
    // Returns once the control has posted its code, whether or not it found gimmicks. The control
    // belongs to the root's tree until End takes it out.
    TGimmickCtrl* Load(const char* field = "bg01") {
        // Counted before the control is added, so that a code posted at once, with nothing to
        // load, is still seen as new.
        const size_t posted = m_root->m_events.size();
        auto* ctrl = static_cast<TGimmickCtrl*>(m_root->AddChild(new TGimmickCtrl(field, kFieldGimmicksDone)));
        EXPECT_GE(RunUntil([&] { return m_root->m_events.size() > posted; }), 0);
        return ctrl;
    }
    // Takes the task out of the tree before deleting it, so that the root does not reach it again.
    // The tests use it to look at what a control releases while the rest of the tree still stands;
    // the pointer is dead afterwards.
    static void End(vor::Task* task) {
        task->Unlink();
        delete task;
    }
    TActor* Actor(const char* name) const { return m_manager->FindActor(CHash(name), 0); }

    TChapterCtrl* m_chapter = nullptr;
};

TEST_F(GimmickControl, EachGimmickOfTheFieldGetsItsPackagesAndAChapterRecord) {
    Field({{"gate_a", true}, {"gate_b", false}});
    TGimmickCtrl* ctrl = Load();
    EXPECT_EQ(m_root->m_events.back(), kFieldGimmicksDone);
    ASSERT_TRUE(ctrl->IsLoaded());
    ASSERT_EQ(ctrl->GetGimmickCount(), 2) << "the \"_act\" row is no gimmick";
    EXPECT_STREQ(ctrl->GetGimmickName(0), "gate_a");
    EXPECT_STREQ(ctrl->GetGimmickName(1), "gate_b");
    CSmartCatAsset* cache = GetSmartCatAsset();
    EXPECT_EQ(ctrl->GetGimmickSlot(0), cache->Find("gate_a"));
    EXPECT_EQ(ctrl->GetGimmickActSlot(0), cache->Find("gate_a_act"));
    EXPECT_EQ(ctrl->GetGimmickActSlot(1), -1);
    EXPECT_EQ(cache->Find("elsewhere"), -1) << "another field's rows stay out";

    CGimmick* a = m_chapter->FindGimmick("gate_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_state, CGimmick::STATE_IDLE);
    EXPECT_EQ(a->m_order, CGimmick::ORDER_AFTER);
    EXPECT_EQ(a->m_number, 4);
    ASSERT_NE(Actor("gate_a"), nullptr);
    EXPECT_NE(dynamic_cast<TAcrCoreGimmick*>(Actor("gate_a")->GetEntity()), nullptr) << "its action data names the kind";
    EXPECT_EQ(dynamic_cast<TAcrCoreGimmick*>(Actor("gate_b")->GetEntity()), nullptr) << "without action data: a plain field actor";

    End(ctrl);
    EXPECT_FALSE(m_manager->HasAsset(CHash("gate_a")));
    EXPECT_EQ(cache->Find("gate_a"), -1);
    EXPECT_EQ(cache->Find("gate_a_act"), -1);
    EXPECT_EQ(m_chapter->FindGimmick("gate_a"), a) << "the record outlives the field";
}

TEST_F(GimmickControl, AFieldComingBackFindsItsRecordsAsTheyWere) {
    Field({{"gate_a", true}});
    TGimmickCtrl* first = Load();
    CGimmick* a = m_chapter->FindGimmick("gate_a");
    // A new record starts in STATE_IDLE, so STATE_ON after the second load can only come from the
    // old record being kept.
    a->SetState(CGimmick::STATE_ON);
    End(first);
    TGimmickCtrl* again = Load();
    EXPECT_EQ(m_chapter->FindGimmick("gate_a"), a);
    EXPECT_EQ(a->m_state, CGimmick::STATE_ON) << "attached, not made anew";
    EXPECT_EQ(a->m_attached, 1);
    EXPECT_NE(Actor("gate_a"), nullptr);
    End(again);
}

TEST_F(GimmickControl, OnlyTwelveGimmicksGetRecords) {
    std::vector<std::pair<std::string, bool>> gimmicks;
    // The names run from "gate_0" to "gate_12": "gate_11" is the twelfth and the last to get a
    // record, "gate_12" the thirteenth.
    for (int32_t i = 0; i < 13; ++i) gimmicks.push_back({"gate_" + std::to_string(i), false});
    Field(gimmicks);
    TGimmickCtrl* ctrl = Load();
    EXPECT_EQ(ctrl->GetGimmickCount(), 13);
    EXPECT_NE(m_chapter->FindGimmick("gate_11"), nullptr);
    EXPECT_EQ(m_chapter->FindGimmick("gate_12"), nullptr) << "loaded but not driven";
    EXPECT_NE(Actor("gate_11"), nullptr);
    End(ctrl);
}

// Three ways to have no gimmicks: a field without rows, an empty field name and no chapter
// control. Load checks in each case that an event still arrives.
TEST_F(GimmickControl, NothingToLoadPostsTheDoneCodeAtOnce) {
    Field({{"gate_a", false}});
    TGimmickCtrl* other = Load("bg09");
    EXPECT_EQ(other->GetGimmickCount(), 0);
    TGimmickCtrl* unnamed = Load("");
    EXPECT_EQ(unnamed->GetGimmickCount(), 0);
    End(other);
    End(unnamed);
    End(m_chapter);
    // The fixture's pointer would otherwise point at the deleted control.
    m_chapter = nullptr;
    TGimmickCtrl* orphan = Load();
    EXPECT_EQ(orphan->GetGimmickCount(), 0) << "no chapter control: no gimmicks";
    EXPECT_EQ(GetSmartCatAsset()->Find("gate_a"), -1);
    End(orphan);
}

// A package that does not load is refused: the loading goes on to the done
// code, the cache forgets that package and the other gimmick stands.
TEST_F(GimmickControl, AMissingPackageIsRefusedAndTheOtherGimmicksStillLoad) {
    Field({{"gate_a", false}, {"gate_b", false}});
    // Removed only after the table is in use, so the row still names a package that is no longer
    // there.
    ASSERT_TRUE(std::filesystem::remove("actor/gate_a.cat"));
    TGimmickCtrl* ctrl = Load();
    EXPECT_EQ(m_root->m_events.back(), kFieldGimmicksDone);
    ASSERT_TRUE(ctrl->IsLoaded());
    ASSERT_EQ(ctrl->GetGimmickCount(), 2);
    // The refused gimmick keeps its index, with -1 as its slot, so the count stays 2 and "gate_b"
    // stays at index 1.
    EXPECT_EQ(ctrl->GetGimmickSlot(0), -1);
    EXPECT_EQ(GetSmartCatAsset()->Find("gate_a"), -1);
    EXPECT_EQ(Actor("gate_a"), nullptr);
    EXPECT_NE(Actor("gate_b"), nullptr);
    End(ctrl);
    EXPECT_EQ(GetSmartCatAsset()->Find("gate_b"), -1);
}

// A package refused when it is finished is left out: its gimmick makes no
// asset from its files and no actor; the other gimmicks still load.
TEST_F(GimmickControl, ARefusedPackageMakesNoAssetAndNoActor) {
    Field({{"gate_a", false}, {"gate_b", false}});
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    gimmicktools::GimmickPackageSource source;
    source.m_firstEntry = "gate_a_after_4";
    ActorPackageSource refused = gimmicktools::MakeSampleGimmick("gate_a", source);
    // The package is the normal sample apart from this one added motion, so the refusal can only
    // come from the spoilt cluster.
    refused.m_motions.emplace_back("spoilt", spoilt);
    // Overwrites the good package Field wrote at the same path; the table row stays as it was.
    WritePackage("actor/gate_a.cat", refused);
    testsupport::CapturedOutput output;
    TGimmickCtrl* ctrl = Load();
    // The message names the package and its cluster, which tells this refusal from that of a
    // missing file.
    EXPECT_NE(output.take().find("actor/gate_a.cat: cluster"), std::string::npos);
    EXPECT_EQ(m_root->m_events.back(), kFieldGimmicksDone);
    ASSERT_TRUE(ctrl->IsLoaded());
    EXPECT_FALSE(m_manager->HasAsset(CHash("gate_a")));
    EXPECT_EQ(Actor("gate_a"), nullptr);
    EXPECT_NE(Actor("gate_b"), nullptr);
    End(ctrl);
}

TEST_F(GimmickControl, StatesGoIntoTheFieldStateAndComeBackOnARestoringShow) {
    Field({{"gate_a", true}, {"gate_b", true}, {"gate_c", true}});
    TGimmickCtrl* ctrl = Load();
    for (const char* name : {"gate_a", "gate_b", "gate_c"}) {
        Actor(name)->GetEntity()->RequestShow();
        ctrl->Show(true);
    }
    Frames(2);
    m_chapter->FindGimmick("gate_a")->SetState(CGimmick::STATE_ON);
    Actor("gate_c")->GetEntity()->RequestHide();
    Frames(1);
    FieldState saved{};
    // Index 5 lies beyond the three gimmicks, so its 9 can only turn into 0 if saving clears the
    // whole array and not just the pairs it fills.
    saved.m_gimmicks[5].m_state = 9;
    ctrl->SaveStates(saved);
    EXPECT_EQ(saved.m_gimmicks[0].m_state, CGimmick::STATE_ON);
    EXPECT_EQ(saved.m_gimmicks[0].m_active, 1);
    EXPECT_EQ(saved.m_gimmicks[1].m_state, CGimmick::STATE_IDLE);
    EXPECT_EQ(saved.m_gimmicks[2].m_active, 0) << "hidden";
    EXPECT_EQ(saved.m_gimmicks[5].m_state, 0) << "the pairs are cleared first";

    // Without a restore request the states stay as they are.
    m_chapter->FindGimmick("gate_a")->SetState(CGimmick::STATE_IDLE);
    ctrl->Show(true);
    EXPECT_EQ(m_chapter->FindGimmick("gate_a")->m_state, CGimmick::STATE_IDLE);
    End(ctrl);
}

TEST_F(GimmickControl, ARestoringShowTakesTheSavedStatesAndHidesTheInactiveOnes) {
    Field({{"gate_a", true}, {"gate_b", true}, {"gate_c", true}});
    TGimmickCtrl* ctrl = Load();
    // Story play, and a field manager whose first field runs a placement:
    // its field state is the shown one.
    VariableHandle chapter("$chapter"), mission("$mission"), select("$is_chapter_select_start");
    // Script variables are shared beyond this test; the old values are put back at its end.
    const int32_t saved[3] = {chapter.Get(), mission.Get(), select.Get()};
    chapter.Set(3);
    mission.Set(0);
    select.Set(0);
    auto* manager = static_cast<TFieldManager*>(m_root->AddChild(new TFieldManager));
    ASSERT_EQ(manager->AddField(new TField(""), 1, false, nullptr), 0);
    ASSERT_EQ(manager->SetPlacement(new FieldPlacementTask, 1, nullptr), 0);
    FieldState* state = TFieldManager::GetShownFieldState();
    ASSERT_NE(state, nullptr);
    // The field state is reached through a static call and changed in place, so a full copy is
    // kept and written back before the manager ends.
    const FieldState before = *state;
    std::memset(state->m_gimmicks, 0, sizeof(state->m_gimmicks));
    state->m_gimmicks[0] = {CGimmick::STATE_ON, 1};
    // Saved as on but inactive: if the restore took the state regardless, "gate_b" would turn to
    // STATE_ON instead of staying idle. The pairs follow the gimmicks' indices, 0 for "gate_a" to
    // 2 for "gate_c".
    state->m_gimmicks[1] = {CGimmick::STATE_ON, 0};
    state->m_gimmicks[2] = {CGimmick::STATE_OFF, 1};

    for (const char* name : {"gate_a", "gate_b", "gate_c"}) Actor(name)->GetEntity()->RequestShow();
    Frames(1);
    // The request has to come before the show, which uses it up; a later show would leave the
    // states alone.
    TFieldManager::RequestGimmickRestore();
    ctrl->Show(true);
    EXPECT_FALSE(TFieldManager::IsGimmickRestoreRequested()) << "one show takes the request";
    EXPECT_EQ(m_chapter->FindGimmick("gate_a")->m_state, CGimmick::STATE_ON);
    EXPECT_EQ(m_chapter->FindGimmick("gate_b")->m_state, CGimmick::STATE_IDLE) << "inactive: hidden, its state untouched";
    EXPECT_EQ(m_chapter->FindGimmick("gate_c")->m_state, CGimmick::STATE_OFF);
    // The states change within Show, but the active word follows the entity's display, which needs
    // frames to catch up with the hiding.
    Frames(2);
    EXPECT_EQ(m_chapter->FindGimmick("gate_a")->GetState().m_active, 1);
    EXPECT_EQ(m_chapter->FindGimmick("gate_b")->GetState().m_active, 0) << "\"ATN_HIDE\"";

    *state = before;
    chapter.Set(saved[0]);
    mission.Set(saved[1]);
    select.Set(saved[2]);
    End(manager);
    End(ctrl);
}

}  // namespace
