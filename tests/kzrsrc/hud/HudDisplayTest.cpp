// The heads-up display over its layout script: it waits for "$hud", shows
// the controlled member's plate and weapons, drains the weapon gauges, hides
// and freezes with "$hud", swaps members and weapons, and counts hits and
// chain steps for the score keeping.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "GameControl.h"
#include "HudCounters.h"
#include "HudDisplay.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "ProgressTables.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "THUD.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace hudtest {

constexpr float kFrame = 1.0f / 60.0f;

// Block-only parts (no pictures): the display writes their blocks. The
// script sets "$hud" once every part is made.
const char* const kLayout =
    "Block\n"
    "  Cg key=#weapon1 name=\"\" x=-1 y=-1\n"
    "  Cg key=#weapon2 name=\"\" x=-1 y=-1\n"
    "  Cg key=#weapon1inferior name=\"\" a=0 srcw=224 srch=16\n"
    "  Cg key=#weapon2inferior name=\"\" a=0 srcw=224 srch=16\n"
    "  Cg key=#weapon1reload name=\"\" a=0\n"
    "  Cg key=#weapon2reload name=\"\" a=0\n"
    "  Cg key=#main name=\"\" x=-1 scalex=1 scaley=1\n"
    "  Cg key=#sub name=\"\" x=-1 scalex=1 scaley=1\n"
    "  Cg key=#3p name=\"\" x=-1 scalex=1 scaley=1\n"
    "  Cg key=#4p name=\"\" x=-1 scalex=1 scaley=1\n"
    "  Cg key=#hit_frame name=\"\" a=0\n"
    "  Cg key=#hit name=\"\" x=-1\n"
    "  Cg key=#hit4 name=\"\" srcw=48 srch=58\n"
    "  Cg key=#hit3 name=\"\" srcw=48 srch=58\n"
    "  Cg key=#hit2 name=\"\" srcw=48 srch=58\n"
    "  Cg key=#hit1 name=\"\" srcw=48 srch=58\n"
    "  Cg key=#renzetu_frame name=\"\" a=0\n"
    "  Cg key=#renzetu name=\"\" x=-1\n"
    "  Cg key=#renzetu3 name=\"\" srcw=40 srch=50\n"
    "  Cg key=#renzetu2 name=\"\" srcw=40 srch=50\n"
    "  Cg key=#renzetu1 name=\"\" srcw=40 srch=50\n"
    "  Set $hud = 1\n"
    "  Wait time=100000000\n";

class HudDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        std::vector<uint8_t> compiled;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(kLayout, compiled, &error)) << error;
        package.addFile(9, compiled, "hud");
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
        // Quest counters count up to their last prize threshold.
        const auto quests = progresstools::WriteQuestPrizeTable(progresstools::SampleQuestPrizes());
        ASSERT_TRUE(LoadQuestPrizeTable(quests.data(), quests.size()));
    }

    void SetUp() override {
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        m_records.resize(GetRecordSaveSize());
        SaveRecordData(m_records.data());
        m_quests.resize(GetQuestSaveSize());
        SaveQuestData(m_quests.data());
        QuestProgress none{};
        LoadQuestData(&none);
        VariableHandle("$hud").Set(0);
        VariableHandle("$ascore_hit_special_over").Set(0);
        for (int32_t s = 0; s < 4; ++s) {
            PlayerStatus* status = CGameControl::GetPartyStatus(s);
            m_party[s] = *status;
            status->m_weapons[0] = WeaponSlot{0.5f, 0.0f, 0, 0.0f, 0, 1};
            status->m_weapons[1] = WeaponSlot{0.0f, 0.0f, 0, 0.0f, 1, 4};
            status->m_currentWeapon = 0;
            status->m_hp = status->m_maxHp = 1.0f;
        }
    }
    void TearDown() override {
        delete m_root;
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_party[s];
        LoadRecordData(m_records.data());
        LoadQuestData(m_quests.data());
        CGameControl::SetEnablePause(false);
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }

    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(kFrame);
    }
    // A display whose layout has set "$hud" and which has taken its first
    // running step.
    THUD* StartDisplay() {
        auto* hud = static_cast<THUD*>(m_root->AddChild(new THUD));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [] { return VariableHandle("$hud").Get() != 0; }), 0);
        Frames(2);
        return hud;
    }
    static CgParams* Block(THUD* hud, const char* name) {
        CgParams* params = nullptr;
        if (hud->GetImpl()->m_image) hud->GetImpl()->m_image->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }

    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    CGameControl m_control;
    PlayerStatus m_party[4];
    std::vector<int32_t> m_variables;
    std::vector<uint8_t> m_records;
    std::vector<uint8_t> m_quests;
};

TEST_F(HudDisplay, WithoutADisplayEveryOperationAnswersNothing) {
    ASSERT_EQ(GetHudControl(), nullptr);
    const float point[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(AddHudHit(1), 0);
    EXPECT_EQ(AddHudChain(1), 0);
    EXPECT_EQ(GetHudHitCount(), 0);
    EXPECT_EQ(GetHudChainCount(), 0);
    EXPECT_EQ(TakeHudScore(), 0);
    EXPECT_FALSE(CanHudSwapWeapon());
    EXPECT_FALSE(ShowHudTips("tip"));
    NotifyHudResume();
    ShowHudQtkPrompt(point);
    PlaceHudLockOnCursor(point);
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, false);
    ShowHudExtraMembers(1);
    SetHudTimeCount(0);
    ShowHudHitBonus(10);
    EXPECT_EQ(GetHudControl(), nullptr);
}

TEST_F(HudDisplay, TheBossSlotsTakeThreeAndOutliveNoDisplay) {
    EnemySpawnRecord* bosses[4] = {reinterpret_cast<EnemySpawnRecord*>(0x10), reinterpret_cast<EnemySpawnRecord*>(0x20),
                                   reinterpret_cast<EnemySpawnRecord*>(0x30), reinterpret_cast<EnemySpawnRecord*>(0x40)};
    for (EnemySpawnRecord* boss : bosses) THUD::AddBossRecord(boss);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GetHudBossRecord(i), bosses[i]);
    EXPECT_EQ(GetHudBossRecord(3), nullptr) << "a fourth boss is ignored";
    THUD::ClearBosses();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GetHudBossRecord(i), nullptr);
    // A display's end clears them too.
    THUD::AddBossRecord(bosses[3]);
    {
        THUD hud;
        EXPECT_EQ(THUD::GetLive(), &hud);
        EXPECT_NE(GetHudControl(), nullptr);
    }
    EXPECT_EQ(GetHudBossRecord(0), nullptr);
    EXPECT_EQ(THUD::GetLive(), nullptr);
    EXPECT_EQ(GetHudControl(), nullptr);
}

TEST_F(HudDisplay, AScoreDisplayAskedForEarlyIsTakenByTheNextDisplay) {
    SetHudScoreDisp(1);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "only mode 0 is remembered";
    SetHudScoreDisp(0);
    EXPECT_EQ(GetPendingHudScoreDisp(), 0);
    m_root->AddChild(new THUD);
    Frames(1);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "the display's start takes it";
    SetHudScoreDisp(0);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "a live display takes the request itself";
}

TEST_F(HudDisplay, TheLayoutIsAwaitedThenTheControlledMembersPlateAndIconsShow) {
    auto* hud = static_cast<THUD*>(m_root->AddChild(new THUD));
    Frames(1);
    ASSERT_NE(hud->GetImpl()->m_image, nullptr);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudWaitLayout);
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [] { return VariableHandle("$hud").Get() != 0; }), 0);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudRun);
    EXPECT_EQ(hud->GetImpl()->m_slot, 0);
    // Member 0 shown at once: no plate moves, the icons take their places.
    EXPECT_EQ(Block(hud, "main")->m_x, -1.0f);
    EXPECT_EQ(Block(hud, "sub")->m_x, -1.0f);
    EXPECT_EQ(Block(hud, "weapon1")->m_x, -504.0f);
    EXPECT_EQ(Block(hud, "weapon1")->m_y, 4.0f);
    EXPECT_EQ(Block(hud, "weapon2")->m_x, -540.0f);
    EXPECT_FLOAT_EQ(Block(hud, "weapon2")->m_red, 0.5f);
    EXPECT_TRUE(CanHudSwapWeapon());

    // Member 2 at once: every plate moves in the same frame.
    SwapHudPlayer(2, CGameControl::GetPartyStatus(2), 1, true);
    Frames(1);
    struct Plate {
        const char* name;
        float x, scale;
    };
    for (const Plate& p : {Plate{"3p", -496.0f, 0.6f}, Plate{"4p", -504.0f, 0.48f}, Plate{"main", -504.0f, 0.48f},
                           Plate{"sub", -504.0f, 0.48f}}) {
        EXPECT_FLOAT_EQ(Block(hud, p.name)->m_x, p.x) << p.name;
        EXPECT_FLOAT_EQ(Block(hud, p.name)->m_scaleX, p.scale) << p.name;
    }
    EXPECT_EQ(hud->GetImpl()->m_slot, 2);
    EXPECT_EQ(Block(hud, "weapon2")->m_x, -504.0f) << "weapon 1 is the current one";
    EXPECT_FLOAT_EQ(hud->GetImpl()->m_sinceSwap, kFrame);
}

TEST_F(HudDisplay, AWeaponGaugeDrainsAtOneGaugeASecondAndItsBarFollows) {
    THUD* hud = StartDisplay();
    THUD::Impl& impl = *hud->GetImpl();
    CgParams* bar = Block(hud, "weapon1inferior");
    ASSERT_EQ(impl.m_gaugeParams[0], bar);
    EXPECT_EQ(bar->m_alpha, 1.0f) << "a gauge of 0.5 shows its bar";
    EXPECT_EQ(Block(hud, "weapon2inferior")->m_alpha, 0.0f) << "an empty gauge shows none";
    CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = 0.0f;
    int32_t frames = 0;
    while (impl.m_shownGauge[0] != 0.0f && frames < 100) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 30) << "0.5 of a gauge drains in 30 frames";
    EXPECT_EQ(bar->m_alpha, 0.0f);
    // Filling up: the reload mark lights when the shown gauge is full.
    CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = 1.0f;
    Frames(59);
    EXPECT_EQ(Block(hud, "weapon1reload")->m_alpha, 0.0f);
    Frames(2);
    EXPECT_EQ(impl.m_shownGauge[0], 1.0f);
    EXPECT_EQ(Block(hud, "weapon1reload")->m_alpha, 1.0f);
    EXPECT_EQ(bar->m_alpha, 1.0f);
}

TEST_F(HudDisplay, AMemberChangeSlidesTheIconsAndASecondOneRestartsIt) {
    THUD* hud = StartDisplay();
    THUD::Impl& impl = *hud->GetImpl();
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, false);
    EXPECT_FALSE(CanHudSwapWeapon()) << "a member change is running";
    vor::Task* first = vor::Task::FindById(HUD_PLAYER_SWAP_WEAPON_ID, hud->GetFirstChild());
    ASSERT_NE(first, nullptr);
    Frames(4);
    EXPECT_EQ(impl.m_slot, 0) << "the icons are still sliding out";
    SwapHudPlayer(2, CGameControl::GetPartyStatus(2), 1, false);
    EXPECT_EQ(first->GetState() & 0xF, vor::TASK_FINISHED) << "the first change ends before its icons came back";
    Frames(8);
    EXPECT_EQ(impl.m_slot, 0);
    EXPECT_FALSE(CanHudSwapWeapon());
    Frames(1);
    EXPECT_EQ(impl.m_slot, 2) << "0.125 s after the second change";
    EXPECT_TRUE(CanHudSwapWeapon());
    // The plates moved over 250 ms.
    Frames(20);
    EXPECT_FLOAT_EQ(Block(hud, "3p")->m_x, -496.0f);
    EXPECT_FLOAT_EQ(Block(hud, "main")->m_scaleX, 0.48f);
}

TEST_F(HudDisplay, HidingFreezesTheHitCounterAndShowingAllowsThePause) {
    THUD* hud = StartDisplay();
    THUD::Impl::THit* hit = hud->GetImpl()->m_hit;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(THUD::AddHit(0), 1);
    Frames(30);
    const float time = hit->GetTime();
    EXPECT_NEAR(time, 30 * kFrame, 1e-5f);
    VariableHandle("$hud").Set(0);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudHidden);
    Frames(120);
    EXPECT_EQ(hit->GetTime(), time) << "the counter is frozen while hidden";
    EXPECT_NE(hit->GetState() & vor::TASK_SUSPENDED, 0);
    CGameControl::SetEnablePause(false);
    VariableHandle("$hud").Set(1);
    Frames(1);
    EXPECT_TRUE(CGameControl::IsEnablePause());
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudRun);
    EXPECT_NEAR(hit->GetTime(), time + kFrame, 1e-5f) << "it goes on where it was";
    EXPECT_EQ(GetHudHitCount(), 1);
}

TEST_F(HudDisplay, AHitRunShowsItsDigitsAndEndsOneAndSevenEighthsSecondsAfterItsLastHit) {
    VariableHandle("$ascore_hit_special_over").Set(15);
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    for (int32_t i = 0; i < 20; ++i) THUD::AddHit(i < 3 ? 5 : 0);
    EXPECT_EQ(score.GetBlock().m_current.m_maxHit, 20);
    THUD::Impl::THit* hit = hud->GetImpl()->m_hit;
    EXPECT_EQ(hit->GetFlagCount(0), 3);
    EXPECT_EQ(hit->GetFlagCount(1), 0);
    EXPECT_EQ(hit->GetFlagCount(2), 3);
    const int32_t digits[4] = {0, 0, 2, 0};  // hit4 .. hit1
    const char* const names[4] = {"hit4", "hit3", "hit2", "hit1"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Block(hud, names[i])->m_sourceX, digits[i] * 48) << names[i];
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "hit")->m_x, 0.0f);
    // 1.375 s of slide and 0.5 s of fade: 112.5 frames.
    Frames(60);
    EXPECT_NEAR(Block(hud, "hit")->m_x, std::sin(60 * kFrame / 1.375f * 1.5707964f) * 24.0f + 24.0f, 1e-4f);
    Frames(52);
    EXPECT_EQ(GetHudHitCount(), 20);
    EXPECT_EQ(score.GetBlock().m_current.m_specialHits, 0) << "the run has not ended";
    EXPECT_EQ(Block(hud, "hit")->m_x, 48.0f);
    Frames(1);
    EXPECT_EQ(GetHudHitCount(), 0);
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 0.0f);
    EXPECT_EQ(score.GetBlock().m_current.m_specialHits, 5) << "the ended run of 20 is told to the score keeping";
    EXPECT_EQ(hit->GetState(), vor::TASK_WAITING);
    EXPECT_EQ(THUD::AddHit(0), 1) << "a new run starts";
    EXPECT_EQ(hit->GetState(), vor::TASK_RUNNING);
}

TEST_F(HudDisplay, TheFiveHundredthHitCountsTheQuestOnceAndTheResumeKeepsTheRun) {
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    for (int32_t i = 0; i < 499; ++i) AddHudHit(0);
    EXPECT_EQ(GetQuestCounter(10), 0);
    EXPECT_EQ(AddHudHit(0), 500);
    EXPECT_EQ(GetQuestCounter(10), 1);
    EXPECT_EQ(AddHudHit(0), 501);
    EXPECT_EQ(GetQuestCounter(10), 1);
    EXPECT_EQ(score.GetBlock().m_current.m_maxHit, 501);
    // Digits stop at 9999 on screen while the count goes on.
    for (int32_t i = 501; i < 10005; ++i) AddHudHit(0);
    EXPECT_EQ(GetHudHitCount(), 10005);
    EXPECT_EQ(Block(hud, "hit1")->m_sourceX, 9 * 48);
    EXPECT_EQ(Block(hud, "hit4")->m_sourceX, 9 * 48);

    Frames(100);
    NotifyHudResume();
    EXPECT_EQ(hud->GetImpl()->m_hit->GetTime(), 0.0f);
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 1.0f);
    Frames(112);
    EXPECT_EQ(GetHudHitCount(), 10005) << "the resume kept the run going";
}

TEST_F(HudDisplay, TheChainCounterShowsFromTwoAndCountsTheQuestAndTheRecords) {
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    EXPECT_EQ(THUD::AddChain(0), 1);
    EXPECT_EQ(Block(hud, "renzetu_frame")->m_alpha, 0.0f) << "a chain of 1 shows nothing";
    EXPECT_EQ(GetQuestCounter(0), 0);
    EXPECT_EQ(THUD::AddChain(2), 2);
    EXPECT_EQ(Block(hud, "renzetu_frame")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "renzetu1")->m_sourceX, 2 * 40);
    EXPECT_EQ(GetQuestCounter(0), 1);
    EXPECT_EQ(THUD::AddChain(0), 3);
    EXPECT_EQ(GetQuestCounter(0), 2);
    EXPECT_EQ(score.GetBlock().m_current.m_maxChain, 3);
    EXPECT_EQ(GetMaxKillChain(), 3);
    EXPECT_EQ(hud->GetImpl()->m_chain->GetFlagCount(1), 1);
    // 4.5 s of slide, 0.5 s of fade.
    Frames(299);
    EXPECT_EQ(GetHudChainCount(), 3);
    Frames(2);
    EXPECT_EQ(GetHudChainCount(), 0);
    EXPECT_EQ(Block(hud, "renzetu")->m_x, 60.0f);
}

}  // namespace hudtest
