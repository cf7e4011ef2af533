// The runner's click handlers for particular menu scripts: clicks on the
// positions of named picture parts, tested on the 1280 x 720 layout, become
// script variables, and language changes refill the scripts' text slots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../ScriptTestSupport.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "Mouse.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TTextBankCtrl.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TextBank.h"
#include "TextBankWriter.h"
#include "TextSlotTable.h"

namespace {

using avstest::VariableSnapshot;

// Parts without pictures are enough: the handlers read the parts' positions.
const char* const kMenuScripts[][2] = {
    {"gameover",
     "Block\n  Cg key=#gameover_restart_a name=\"\" y=100\n  Cg key=#gameover_giveup_a name=\"\" y=200\n"
     "  While $0 == 0\n    Wait time=1\n"},
    {"yes_no_window",
     "Block\n  Cg key=#common_yes name=\"\" x=-100\n  Cg key=#common_no name=\"\" x=100\n"
     "  While $0 == 0\n    Wait time=1\n"},
    {"story_chr_select", "Block\n  While $0 == 0\n    Wait time=1\n"},
    {"exit_window", "Block\n  While $0 == 0\n    Wait time=1\n"},
    {"stage_select",
     "Block\n  If $menu == 1\n    Cg key=#map name=\"\" x=100 y=100\n  Cg key=#usa name=\"\" x=-50\n"
     "  Cg key=#japan name=\"\" x=200 y=-100\n  Cg key=#china name=\"\" x=200 y=-100\n"
     "  While $0 == 0\n    Wait time=1\n"},
};

using avstest::SetVar;
using avstest::Var;

// A text bank whose group 2 has text 474 and group 9 text 2, in both languages.
zodivtools::TextBankGroups Bank(const std::string& language) {
    // Ten groups make index 9 the last one, and 475 entries make 474 the last text of group 2. The
    // groups not assigned here stay empty.
    zodivtools::TextBankGroups groups(10);
    groups[2].resize(475);
    groups[2][474] = "choose " + language;
    groups[9] = {"", "", "yes/no " + language};
    return groups;
}

// A script variable and a value. The same pair serves as a value set before a click and as one
// expected after it.
struct Preset {
    const char* m_name;
    int32_t m_value;
};

// One click on one script. The position is in layout units from the screen centre, and the button
// bits are 1 for left and 2 for right. Only the variables listed as expected are checked, so a row
// says nothing about the others.
struct Case {
    const char* m_script;
    std::vector<Preset> m_presets;
    float m_x, m_y;
    uint32_t m_buttons;
    std::vector<Preset> m_expected;
};

// The compiled scripts and the text bank are loaded once for the suite, while each test gets its
// own task root, mouse and copy of the options. The options, game-over state, text language and
// slots are global, so TearDown puts them back for the next test.
class ClickHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        zodivtools::PackageWriter package;
        for (const auto& script : kMenuScripts) {
            std::vector<uint8_t> compiled;
            std::string error;
            // The script is stored under the name that Click later hands to TAvsRun, so the two
            // must match.
            ASSERT_TRUE(avstools::CompileScript(script[1], compiled, &error)) << error;
            package.addFile(9, compiled, script[0]);
        }
        ASSERT_TRUE(package.writeFile((s_dir->path() / "System" / "AvsScript.cat").string(), {}));
        // The first bank is language 0 and the second language 1, which is why the language test
        // expects the texts ending in "jp" after SetTextLanguage(1).
        ASSERT_TRUE(zodivtools::WriteBytes((s_dir->path() / "TextBank.cat").string(),
                                           zodivtools::WriteTextBankPackage(Bank("en"), Bank("jp"))));
        zodivtools::FnameWriter table;
        table.add("Text", "TextBank", "CAT", (s_dir->path() / "TextBank.cat").string());
        const std::vector<uint8_t> bytes = table.write();
        // Entries left by an earlier suite would otherwise mix with this table.
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "System.fnm"), 0);

        // LoadScriptPackage is given no path, so the directory holding System/AvsScript.cat is
        // made current while the loads run. The text bank is named in the table by its full path.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(s_dir->path());
        s_root = new testsupport::EventRecorder;
        s_root->AddChild(LoadScriptPackage());
        s_root->AddChild(new TTextBankCtrl(5));
        // Two loading tasks were added, so two recorded events mean both are done. This is an
        // EXPECT because a failing ASSERT would return here and leave the whole process in the
        // temporary directory.
        EXPECT_GE(testsupport::RunFramesUntil(s_root, [&] { return s_root->m_events.size() == 2; }), 0);
        std::filesystem::current_path(previous);
    }
    static void TearDownTestSuite() {
        delete s_root;  // the text bank's owner goes with it
        FnameTable::Free();
        delete s_dir;
    }

    void SetUp() override {
        // The options are shared by the process, so the whole block is copied here and written
        // back in TearDown.
        std::memcpy(&m_options, GetOptionSettings(), sizeof(m_options));
        GetOptionSettings()->m_screenMode = 0;
        GetOptionSettings()->m_windowSize = 4;  // 1280 x 720: layout (0, 0) is pixel (640, 360)
        // The registered mouse is a member of this fixture, so TearDown must unregister it before
        // the fixture is destroyed.
        vor::RegisterMouse(&m_mouse);
    }
    void TearDown() override {
        // The running script goes first, while the mouse and the options it may read are still in
        // place.
        delete m_root;
        vor::RegisterMouse(nullptr);
        CGameControl::ClearGameOver();
        CGameControl::SetPracticeMode(false);
        for (const char* slot : {"chr_select_font", "yes_no"}) TextSlotTable::SetText(slot, nullptr);
        SetTextLanguage(0);
        std::memcpy(GetOptionSettings(), &m_options, sizeof(m_options));
    }

    // One frame of the script with a click at a layout position.
    void Click(const char* script, float x, float y, uint32_t buttons = 1) {
        // Every click starts a new TAvsRun, so nothing kept in the previous task carries over;
        // only script variables and text slots do.
        m_root->DeleteChildren();
        // Clears the previous click before the new position and buttons are written.
        m_mouse.Init();
        // Layout x -26 becomes pixel 614, and layout y 44 becomes pixel 404 on the next line.
        m_mouse.m_game.m_current.m_x = int32_t(640 + x);
        m_mouse.m_game.m_current.m_y = int32_t(360 + y);
        m_mouse.m_game.m_current.m_pressed = buttons;
        m_root->AddChild(new TAvsRun("avs", script, nullptr));
        // This single frame both runs the script up to its waiting loop, which places the parts,
        // and lets the handler test the click against them.
        m_root->RunRoot(1.0f / 60);
    }

    // Each case: its presets (every variable the table names starts at 0),
    // one click, the variables it leaves.
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.m_script << " at " << c.m_x << "," << c.m_y << " buttons "
                                            << c.m_buttons);
            // Zeroing the names of the whole table, not just this row's, keeps rows independent.
            // The closed yes/no row lists no preset and relies on this to undo the open flag of
            // the row before it.
            for (const Case& other : cases) {
                for (const Preset& p : other.m_presets) SetVar(p.m_name, 0);
                for (const Preset& p : other.m_expected) SetVar(p.m_name, 0);
            }
            // Must follow the zeroing, which covers these names too.
            for (const Preset& p : c.m_presets) SetVar(p.m_name, p.m_value);
            Click(c.m_script, c.m_x, c.m_y, c.m_buttons);
            for (const Preset& p : c.m_expected) EXPECT_EQ(Var(p.m_name), p.m_value) << p.m_name;
        }
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline testsupport::EventRecorder* s_root = nullptr;
    VariableSnapshot m_variables;
    // The options as they were before the test, restored byte for byte.
    OptionSettings m_options;
    vor::MouseState m_mouse{};
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(ClickHandlers, TheGameOverButtonsAnswerLeftClicksOnlyAfterAGameOver) {
    CGameControl control;
    CGameControl::SetGameOver();
    const char* id = "$acce_gameover_on_button_id";
    // Restart covers y 60 to 140 and give up y 160 to 240, so the two never overlap. The first
    // click, at (110, 130), is 10 units inside restart's right and bottom edges; x 125 is 5 units
    // past the right one.
    RunCases({
                 {"gameover", {}, 110, 130, 1, {{id, 1}}},   // restart: 240 x 80 about (0, 100)
                 {"gameover", {}, -110, 230, 1, {{id, 2}}},  // give up about (0, 200)
                 {"gameover", {}, 125, 100, 1, {{id, 0}}},   // right of restart
                 {"gameover", {}, 0, 100, 2, {{id, 0}}},     // a right click
             });
    // The game over is still set here, so practice mode alone silences a click that would hit
    // restart.
    CGameControl::SetPracticeMode(true);
    RunCases({{"gameover", {}, 0, 100, 1, {{id, 0}}}});
    CGameControl::SetPracticeMode(false);
    // With practice mode off again, the missing game over is the only reason left for no answer.
    CGameControl::ClearGameOver();
    RunCases({{"gameover", {}, 0, 100, 1, {{id, 0}}}});
}

TEST_F(ClickHandlers, TheYesNoWindowAnswersWhileItIsOpen) {
    const Preset open = {"$charsel_mouseon_winopen_flg", 1};
    const char* next = "$charsel_mouseon_next_flg";
    const char* back = "$charsel_mouseon_back_flg";
    // Each button's area is centred 5 units right of and below its part: yes at (-100, 0) gives
    // (-95, 5), and no at (100, 0) gives (105, 5). The half size is 70 by 40, so 69 and 39 hit
    // while 71 misses, and y -34 lies 39 above the centre of no.
    RunCases({
                 {"yes_no_window", {open}, -95 + 69, 5 + 39, 1, {{next, 1}, {back, 0}}},  // 140 x 80 about (-95, 5)
                 {"yes_no_window", {open}, -95 - 71, 5, 1, {{next, 0}, {back, 0}}},
                 {"yes_no_window", {open}, 105, -34, 1, {{next, 0}, {back, 1}}},
                 {"yes_no_window", {open}, 0, 300, 2, {{next, 0}, {back, 1}}},  // a right click anywhere
                 {"yes_no_window", {}, -95, 5, 1, {{next, 0}, {back, 0}}},      // closed
             });
}

TEST_F(ClickHandlers, TheCharacterSelectChoosesAHeroineOrCancels) {
    const char* ok = "$charsel_mouseon_ok_flg";
    const char* cancel = "$charsel_mouseon_cancel_flg";
    const Preset sameLanguage = {"$language_setting", 0};
    // The rows with an extra flag click where a heroine would otherwise be chosen, so the 0 comes
    // from the flag: $charsel_on_hinata blocks the first and $charsel_on_kaede the second. An open
    // window blocks left and right clicks alike.
    RunCases({
                 {"story_chr_select", {sameLanguage}, -400, 32, 1, {{ok, 1}, {cancel, 0}}},
                 {"story_chr_select", {sameLanguage}, -80, -200, 1, {{ok, 2}}},
                 {"story_chr_select", {sameLanguage}, 130, 200, 1, {{ok, 3}}},
                 {"story_chr_select", {sameLanguage}, 130, 250, 1, {{ok, 0}}},  // heroine 3 is only 400 high
                 {"story_chr_select", {sameLanguage}, 540, 32, 1, {{ok, 4}}},
                 {"story_chr_select", {sameLanguage}, -200, 0, 1, {{ok, 0}}},  // between heroines 1 and 2
                 {"story_chr_select", {sameLanguage, {"$charsel_on_hinata", 1}}, -400, 32, 1, {{ok, 0}}},
                 {"story_chr_select", {sameLanguage, {"$charsel_on_kaede", 1}}, -80, 0, 1, {{ok, 0}}},
                 {"story_chr_select", {sameLanguage, {"$charsel_mouseon_winopen_flg", 1}}, -80, 0, 1, {{ok, 0}}},
                 {"story_chr_select", {sameLanguage, {"$battlesetting_now", 1}}, -80, 0, 1, {{ok, 0}}},
                 {"story_chr_select", {sameLanguage}, 0, 0, 2, {{ok, 0}, {cancel, 1}}},
                 {"story_chr_select", {sameLanguage, {"$charsel_mouseon_winopen_flg", 1}}, 0, 0, 2, {{cancel, 0}}},
             });
}

TEST_F(ClickHandlers, TheStageSelectFindsStagesRelativeToTheMap) {
    // usa about (50, 100), china and japan about (300, 0): japan, tested
    // later, wins.
    const char* on = "$stagesel_on";
    // The map at (100, 100) is added to each stage's own position: usa at (-50, 0) becomes (50,
    // 100). An offset of 39 hits and 41 misses. In the last row the usa part exists and is clicked
    // at its own position, yet without the map it gives no stage.
    RunCases({
                 {"stage_select", {{"$menu", 1}}, 50 + 39, 100 - 39, 1, {{on, 1}}},
                 {"stage_select", {{"$menu", 1}}, 300, 0, 1, {{on, 5}}},
                 {"stage_select", {{"$menu", 1}}, 50 + 41, 100, 1, {{on, 0}}},
                 {"stage_select", {{"$menu", 1}}, 50, 100, 2, {{on, 0}}},
                 {"stage_select", {{"$menu", 0}}, -50, 0, 1, {{on, 0}}},  // no map, no stages
             });
}

TEST_F(ClickHandlers, ALanguageChangeRefillsTheScriptsTextSlots) {
    struct {
        const char* m_script;
        const char* m_seen;
        const char* m_slot;
        const char* m_text;  // of the language in use
    } cases[] = {
        {"story_chr_select", "$chr_select_change_text", "chr_select_font", "choose jp"},
        {"exit_window", "$win_language_change_text", "yes_no", "yes/no jp"},
    };
    // The text language must be set before the first frame, since the refill takes its text from
    // the language in use.
    SetTextLanguage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_script);
        // A setting of 1 against a seen value of 0 stands for a change the script has not yet
        // handled.
        SetVar("$language_setting", 1);
        SetVar(c.m_seen, 0);
        // No button is pressed, so the refill depends on the frame alone and not on a click.
        Click(c.m_script, 0, 0, 0);
        ASSERT_NE(TextSlotTable::GetText(vor::CalcNameHash(c.m_slot)), nullptr);
        EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash(c.m_slot)), c.m_text);
        EXPECT_EQ(Var(c.m_seen), 1);
        // Unchanged since: the slot is left to the script's owner.
        TextSlotTable::SetText(c.m_slot, "kept");
        // This is a new TAvsRun, so only the seen variable, now 1, can tell it that the language
        // was already handled. Had it refilled the slot, "kept" would be overwritten.
        Click(c.m_script, 0, 0, 0);
        EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash(c.m_slot)), "kept");
    }
}

}  // namespace
