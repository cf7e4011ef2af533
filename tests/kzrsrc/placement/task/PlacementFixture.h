#pragma once
// A stage for the placement suites: placements written into a temporary
// folder with their "Q5CastEdit" rows, the sample enemy in the enemy
// catalogue, the demo and talk-window scripts, the package cache, the actor
// manager and a party of two standing in for the heroines. The placement
// under test is a child of a recorder that keeps the codes it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "AvsScriptCompiler.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "EnemyCatalogueWriter.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "HudRecorder.h"
#include "ItemData.h"
#include "PackageWriter.h"
#include "Pad.h"
#include "PlacementCtrl.h"
#include "PlacementState.h"
#include "PlacementWriter.h"
#include "SaveState.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TEnemyActorCtrl.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "ZodivPrint.h"
#include "win32/Win32Crt.h"

namespace placementtest {

constexpr float kFrame = 1.0f / 60.0f;
constexpr vor::TaskEventCode kLoaded = 1;

// A display that keeps the tips it was asked to show and can refuse them.
class TipRecorder : public testsupport::HudRecorder {
public:
    bool ShowTips(const char* text) override {
        if (!m_accept) return false;
        m_tips.push_back(text != nullptr ? text : "(hidden)");
        return true;
    }
    bool m_accept = true;
    std::vector<std::string> m_tips;
};

// What the engine prints while it lives.
struct PrintCapture : Zodiv::PTTYCallback {
    PrintCapture() : m_previous(*GetCurrent()) { *GetCurrent() = this; }
    ~PrintCapture() override { *GetCurrent() = m_previous; }
    void print(uint32_t, const char* text) override { m_text += text; }
    Zodiv::PTTYCallback* m_previous;
    std::string m_text;
};

// Every variable and both placement blocks come back as they were.
class SavedGlobals {
public:
    SavedGlobals() {
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_values.push_back(e->m_value);
        for (int32_t i = 0; i < 2; ++i) std::memcpy(&m_blocks[i], GetPlacementState(i), sizeof(PlacementStateBlock));
    }
    ~SavedGlobals() {
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_values[i++]);
        for (int32_t b = 0; b < 2; ++b) std::memcpy(GetPlacementState(b), &m_blocks[b], sizeof(PlacementStateBlock));
    }

private:
    std::vector<int32_t> m_values;
    PlacementStateBlock m_blocks[2];
};

// The placements (name, chapter tag, text) as packages with their
// "Q5CastEdit" rows, the sample enemy as enemy 3 of the catalogue, and the
// script packages with the demo, talk-window and exit-prompt scripts, all in
// the current folder.
struct PlacementRow {
    std::string m_name;
    std::string m_chapter;
    std::string m_text;
};

inline std::vector<uint8_t> CompileStageScript(const char* text) {
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_TRUE(avstools::CompileScript(text, script, &error)) << error;
    return script;
}

inline void WriteStage(const std::vector<PlacementRow>& rows) {
    zodivtools::FnameWriter names;
    std::filesystem::create_directories("stage");
    for (const PlacementRow& row : rows) {
        placementtools::PlacementSource source;
        std::string error;
        ASSERT_TRUE(placementtools::ParsePlacementText(row.m_text, &source, &error)) << row.m_name << ": " << error;
        const std::string path = "stage/p" + row.m_name + ".cat";
        ASSERT_TRUE(zodivtools::WriteBytes(path, placementtools::WritePlacementPackage(source)));
        placementtools::AddPlacementRows(names, row.m_name, row.m_chapter, {path});
    }
    // The sample enemy as enemy 3, known as "stage_foe".
    ASSERT_TRUE(zodivtools::WriteBytes("stage/e3.cat", WriteActorPackage(MakeSampleEnemy(), false)));
    std::vector<EnemyParamRecord> params(4, EnemyParamRecord{});
    params[3] = placementtools::MakeSampleEnemyParam();
    ASSERT_TRUE(zodivtools::WriteBytes(
        "stage/common.cat", placementtools::WriteEnemyCommonPackage(placementtools::WriteEnemyParamTable(params))));
    placementtools::AddCatalogueRows(names, {{"3", "BASE", "stage/e3.cat"},
                                             {"3", "ACT", "stage/e3.cat"},
                                             {"3", "OTHER_NAME", "#stage_foe"},
                                             {"COMMON", "TABLE", "stage/common.cat"}});
    FnameTable::Clear();
    const std::vector<uint8_t> table = names.write();
    ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "stage.fnm"), 0);

    // The demo and talk-window scripts end after a few frames.
    zodivtools::PackageWriter scripts;
    scripts.addFile(9, CompileStageScript("Block\n  Set $hud = 0\n  Wait time=100\n"), "demo");
    scripts.addFile(9, CompileStageScript("Block\n  Wait time=100\n"), "talkwindow");
    // The exit prompt's layout stays up for the whole stage.
    scripts.addFile(9, CompileStageScript("Block\n  Wait time=100000000\n"), "appear_icon");
    ASSERT_TRUE(scripts.writeFile("System/AvsScript.cat", {}));
    zodivtools::PackageWriter japanese;
    japanese.addType(9);
    ASSERT_TRUE(japanese.writeFile("System/AvsScriptJp.cat", {}));
}

class PlacementStage : public ::testing::Test {
protected:
    using PlacementRow = placementtest::PlacementRow;
    // The placements every test may start.
    virtual std::vector<PlacementRow> Placements() const = 0;

    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        platform::win32::srand(5);
        ForgetEnemyDifficultyRates();
        CGameControl::SetPracticeMode(false);
        CGameControl::SetPauseFlags(0);
        CGameControl::SetEnablePause(true);
        CGameControl::SetBarrierResult(nullptr);
        ResetCustomData();
        m_savedItems = *GetItemData();
        // Story play of chapter 2 on MEDIUM: block 0, placement difficulty 2.
        VariableHandle("$chapter").Set(2);
        VariableHandle("$mission").Set(0);
        VariableHandle("$is_chapter_select_start").Set(0);
        VariableHandle("$difficulty").Set(1);
        for (const char* name : {"$placement_end", "$warp_id", "$hud", "$demo", "$talkwindow", "$is_demo", "$hide_elder"})
            VariableHandle(name).Set(0);
        VariableHandle party("$player1");
        for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i < 2 ? i : -1);
        CGameControl::InitParty();

        WriteStage(Placements());
        if (HasFatalFailure()) return;
        CreateSharedPackageCache(32);
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(LoadScriptPackage());
        m_root->AddChild(LoadScriptPackageJp());
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() == 2; }), 0);
        m_root->m_events.clear();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        // The party: plain actors under the two heroines' names.
        const CHash asset("placement_party");
        m_manager->EntryAsset(asset, 3);
        m_player = m_manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
        m_second = m_manager->EntryActor(CHash(CCharaRef(1).GetActorName()), asset, 1, -1);
        ASSERT_EQ(CGameControl::GetPlayerActor(), m_player);
        ASSERT_EQ(CGameControl::GetNextPlayerActor(), m_second);
        m_player->SetPosition(9000.0f, 0.0f, 9000.0f);
        m_second->SetPosition(9000.0f, 0.0f, 9000.0f);
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, nullptr);
        Frame();
    }
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        CGameControl::SetPracticeMode(false);
        CGameControl::SetPauseFlags(0);
        CGameControl::SetEnablePause(true);
        CGameControl::InitParty();
        *GetItemData() = m_savedItems;
        std::filesystem::current_path(m_previous);
    }

    void Frame() {
        m_unmapped.m_pressed = m_pressNext;
        m_pressNext = 0;
        m_root->RunRoot(kFrame);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    // Button 2 of the unmapped pad is pressed in the next frame only.
    void PressCross() { m_pressNext = 2; }

    // A placement under the recorder, run until its done code is in.
    TPlacementCtrl* Start(const char* name, const char* mode = nullptr) {
        auto* placement = static_cast<TPlacementCtrl*>(m_root->AddChild(new TPlacementCtrl(nullptr, name, mode, kLoaded)));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kLoaded}) << name;
        m_root->m_events.clear();
        return placement;
    }
    // Started and running, the party at its start point.
    TPlacementCtrl* Run(const char* name) {
        TPlacementCtrl* placement = Start(name);
        placement->Trigger(TPlacementCtrl::TRIGGER_PLACE_PARTY, -1);
        placement->Trigger(TPlacementCtrl::TRIGGER_START, -1);
        Frame();
        return placement;
    }
    // The player stands at the point (the event placement sees it next frame).
    void Stand(float x, float y, float z) {
        m_player->SetPosition(x, y, z);
        m_player->ApplyTransform();
    }
    // Frames until the placement's script (a demo or talk window) ends.
    void FinishScript(TPlacementCtrl* placement) {
        ASSERT_NE(placement->GetPendingKind(), -1);
        for (int32_t i = 0; i < 120 && placement->GetPendingKind() != -1; ++i) Frame();
        ASSERT_EQ(placement->GetPendingKind(), -1) << "the script reported its end";
    }
    static const TAvsRun* FindScript(const TPlacementCtrl* placement) {
        for (vor::Task* child = placement->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (auto* run = dynamic_cast<TAvsRun*>(child)) return run;
        return nullptr;
    }
    static int32_t Var(const char* name) { return VariableHandle(name).Get(); }

    SavedGlobals m_globals;
    ItemData m_savedItems{};
    CGameControl m_control;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TActor* m_player = nullptr;
    TActor* m_second = nullptr;
    vor::PadState m_pad{};
    vor::PadState m_unmapped{};
    uint32_t m_pressNext = 0;
    TipRecorder m_hud;
};

}  // namespace placementtest
