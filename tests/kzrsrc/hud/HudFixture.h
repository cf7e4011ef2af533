/*
 * Gives the display's test suites a layout, a party and a clock they control. The suite's set-up
 * compiles the generated layout script, packs it and loads it once; each test then starts a
 * display under its own root task, steps it by fixed frames and looks at the blocks of the
 * layout's parts by name. Variables, records, quest counters and party statuses are shared by the
 * whole program, so they are saved before a test and put back after it. The order matters in the
 * clean-up: the tasks go first, and the party is rebuilt from the restored variables before its
 * saved statuses are copied over it.
 */
#pragma once
// The display suites' fixture: a layout script "hud" of block-only parts
// (no pictures: the display writes their blocks) in a script package, the
// party's statuses and the progress blocks kept to each test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "GameControl.h"
#include "HudDisplay.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "ProgressTables.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "THUD.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace hudtest {

// One fixed step for the tests' frames, so a time turns into a frame count by multiplying by 60:
// 0.125 s is 7.5 frames and is passed in the eighth.
constexpr float kFrame = 1.0f / 60.0f;

// The script sets "$hud" once every part is made.
inline const char* const kLayoutParts =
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
    "  Cg key=#lockon name=\"\" a=0 srcw=64 srch=72 scalex=1 scaley=1\n"
    "  Cg key=#qtk_button name=\"\" a=0 srcw=72 srch=72 scalex=1 scaley=1\n"
    "  Cg key=#qtk_button_key name=\"\" a=0 srcw=72 srch=72 scalex=1 scaley=1\n"
    "";

// The gauges' parts of party slots 0 and 1 and the boss bars'.
inline std::string HudLayoutScript() {
    // The parts are collected in one Block, with the fixed ones first. A part the display looks
    // for has to be named here, as it is found by the hash of its name.
    std::string script = std::string("Block\n") + kLayoutParts;
    auto part = [&script](const std::string& name, const char* attributes) {
        script += "  Cg key=#" + name + " name=\"\" " + attributes + "\n";
    };
    char name[32];
    for (int32_t n = 1; n <= 2; ++n) {
        // Each layer has seven pieces, numbered from 0: n = 1 and i = 3 give "hp_1_3", "hp_1s_3",
        // "hp_1b_3" and "hp_1t_3". The frame pieces further down run from 1 to 6 only.
        for (const char* layer : {"hp_%d_%d", "hp_%ds_%d", "hp_%db_%d", "hp_%dt_%d"}) {
            for (int32_t i = 0; i < 7; ++i) {
                std::snprintf(name, sizeof(name), layer, n, i);
                part(name, "srcw=32 srch=16 scalex=1 scaley=1");
            }
        }
        for (int32_t k = 1; k <= 6; ++k) {
            std::snprintf(name, sizeof(name), "hp_%df_%d", n, k);
            part(name, "srcw=32 srch=8");
        }
        std::snprintf(name, sizeof(name), "imready%dp", n);
        part(name, "a=0");
    }
    for (const char* p : {"mainf", "subf", "xm1p", "xm2p"}) part(p, "a=0 srcw=16 srch=96");
    part("tips_frame", "a=0 srcw=640 srch=64 scalex=1 scaley=1");
    part("tips", "a=0 y=200");
    part("time_frame", "a=0");
    for (const char* p : {"time0", "time1", "time2", "time3", "time4", "time5"}) part(p, "srcw=48 srch=58");
    part("bosshp_frame", "a=0");
    for (int32_t group = 1; group <= 5; ++group) {
        std::snprintf(name, sizeof(name), "boss_%d", group);
        part(name, "a=0");
        for (int32_t i = 0; i < 3; ++i) {
            std::snprintf(name, sizeof(name), "boss_%d_%d", group, i);
            part(name, "a=0 srcw=96 srch=16 scalex=1 scaley=1");
        }
    }
    for (const char* p : {"ecstasy", "ex_1_0", "ex_1_1", "ex_1_2", "ex_1b_0", "ex_1b_1", "ex_1b_2"})
        part(p, "a=0 srcw=88 srch=16");
    for (const char* p : {"vskill_1", "vskill_2", "vskill_3", "vskill_1b", "vskill_2b", "vskill_3b"})
        part(p, "a=0 scalex=1 scaley=1");
    // The set comes last so that a display seeing "$hud" finds its parts already made. The very
    // long wait keeps the script alive, because the parts go away when the layout ends.
    script += "  Set $hud = 1\n  Wait time=100000000\n";
    return script;
}

class HudDisplay : public ::testing::Test {
protected:
    // Runs once for each suite, those of the derived fixtures included, since they inherit it. The
    // loaded package has to outlast the temporary directory and the root used for loading, as the
    // tests need both no longer.
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        std::vector<uint8_t> compiled;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(HudLayoutScript(), compiled, &error)) << error;
        package.addFile(9, compiled, "hud");
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        // The loader finds the package by a path relative to the current directory, so that is
        // switched for the load and put back before the temporary directory goes. The check in
        // between is an EXPECT: an ASSERT would return early and leave the directory switched.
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
        // The values are stored in the table's order, which ends at an entry without a name.
        // TearDown walks the same table in the same order, so no names need storing.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        m_records.resize(GetRecordSaveSize());
        SaveRecordData(m_records.data());
        m_quests.resize(GetQuestSaveSize());
        SaveQuestData(m_quests.data());
        // Empty progress, so that tests can expect quest counts from 0.
        QuestProgress none{};
        LoadQuestData(&none);
        // Left at 1 by an earlier layout, this would let StartDisplay go on before the new layout
        // has made its parts.
        VariableHandle("$hud").Set(0);
        VariableHandle("$ascore_hit_special_over").Set(0);
        // Copied before InitParty below builds a new party over these statuses.
        for (int32_t s = 0; s < 4; ++s) m_party[s] = *CGameControl::GetPartyStatus(s);
        // A pair: characters 0 and 2 in slots 0 and 1, slots 2 and 3 empty.
        const int32_t ids[4] = {0, 2, -1, -1};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(s == 0 ? "$player1" : s == 1 ? "$player2" : s == 2 ? "$player3" : "$player4").Set(ids[s]);
        CGameControl::InitParty();
        for (int32_t s = 0; s < 4; ++s) {
            PlayerStatus* status = CGameControl::GetPartyStatus(s);
            // The first weapon starts with a half-full gauge and the second with an empty one, so
            // the two bars begin in different states.
            status->m_weapons[0] = WeaponSlot{0.5f, 0.0f, 0, 0.0f, 0, 1};
            status->m_weapons[1] = WeaponSlot{0.0f, 0.0f, 0, 0.0f, 1, 4};
            status->m_currentWeapon = 0;
            // With a maximum of 1.0 a health value is also its fraction, and full health keeps the
            // low-health blood off until a test lowers it.
            status->m_hp = status->m_maxHp = 1.0f;
        }
    }
    void TearDown() override {
        // Deleting the root ends the display and its tasks first, so none of them can act on the
        // state restored below.
        delete m_root;
        LoadRecordData(m_records.data());
        LoadQuestData(m_quests.data());
        CGameControl::SetEnablePause(false);
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        // InitParty reads the "$player" variables, so it has to follow their restoring. It also
        // resets the statuses, which is why the saved copies come last.
        CGameControl::InitParty();
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_party[s];
    }

    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(kFrame);
    }
    // A display whose layout has set "$hud" and which has taken its first
    // running step.
    THUD* StartDisplay() {
        // The root owns the display from here on and deletes it in TearDown, so tests must not
        // delete it.
        auto* hud = static_cast<THUD*>(m_root->AddChild(new THUD));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [] { return VariableHandle("$hud").Get() != 0; }), 0);
        // The first frame takes the display from waiting to running and the second is its first
        // running step.
        Frames(2);
        return hud;
    }
    // Answers null when the layout is gone or has no part of that name. Tests use the result
    // directly, so a name has to match the layout script exactly.
    static CgParams* Block(THUD* hud, const char* name) {
        CgParams* params = nullptr;
        if (hud->GetImpl()->m_image) hud->GetImpl()->m_image->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }

    // The test framework makes a new fixture object for each test, so each one starts with an
    // empty root.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    CGameControl m_control;
    PlayerStatus m_party[4];
    std::vector<int32_t> m_variables;
    std::vector<uint8_t> m_records;
    std::vector<uint8_t> m_quests;
};

}  // namespace hudtest
