// The script runner over a script package written by the tools: scripts
// found by name and language variant, every engine result, child scripts,
// jumps, choices, the owner slot and a missing script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../ScriptTestSupport.h"
#include "CCatAssetManager.h"
#include "GameControl.h"
#include "Mouse.h"
#include "PackageWriter.h"
#include "ScriptEngine.h"
#include "ScriptVariables.h"
#include "TAvsRun.h"
#include "TDemoText.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using testsupport::EventRecorder;

struct Source {
    const char* m_entry;
    const char* m_text;
};

// Each script writes "$menu" so a test sees which one ran.
const Source kScripts[] = {
    {"pd01", "Block\n  Set $menu = 1\n"},
    {"pd01_jp", "Block\n  Set $menu = 2\n"},
    {"pd26", "Block\n  Set $menu = 3\n"},
    {"pd26_jp", "Block\n  Set $menu = 4\n"},
    {"wait_frame", "Block\n  Set $menu = 1\n  Wait time=1\n  Set $menu = 2\n"},
    {"wait_half", "Block\n  Wait time=500\n  Set $menu = 2\n"},
    {"wait_long", "Block\n  Wait time=100000\n  Set $menu = 2\n"},
    {"jump_a", "Block\n  Set $1 = 7\n  Goto script=story/jump_b label=5\n  Set $menu = 99\n"},
    {"jump_b", "Block\n  Set $menu = 100\n  Label label=5\n  Set $menu = $1\n"},
    {"parent", "Block\n  Child script=story/child\n  Set $menu = 1\n  Wait time=500\n"},
    {"child", "Block\n  Set $offset = 5\n  Wait time=100000\n"},
    {"short_child", "Block\n  Set $offset = 6\n"},
    {"parent_short", "Block\n  Child script=short_child\n  Wait time=250\n  Set $menu = 8\n"},
    {"choice",
     "Block\n  Select\n    Option label=1\n      \"Left\"\n    Option label=2\n      \"Right\"\n"
     "  Label label=1\n  Set $menu = 1\n  Wait time=1\n  Label label=2\n  Set $menu += 10\n"},
    {"demoskip", "Block\n  While $0 == 0\n    Wait time=1\n"},
    {"hud_keyhelp", "Block\n  While $0 == 0\n    Wait time=1\n"},
    {"broken", ""},  // replaced by bytes that are no script
    {"spin", "Block\n  Set $menu = 1\n  While $0 == 0\n    Set $menu += 1\n  Set $menu = -1\n"},
    {"spin_goto", "Block\n  Label label=1\n  Set $menu += 1\n  Goto label=1\n"},
    {"count", "Block\n  Set $1 = 0\n  While $1 < 5000\n    Set $1 += 1\n    Set $menu = $1\n  Wait time=100000\n"},
};

std::vector<uint8_t> Compile(const char* text) {
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_TRUE(avstools::CompileScript(text, script, &error)) << error;
    return script;
}

using avstest::VariableSnapshot;

using avstest::SetVar;
using avstest::Var;

class AvsRunTest : public ::testing::Test {
protected:
    // The two script packages are written once and loaded the way the boot
    // loads them, from the working folder.
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter main;
        for (const Source& s : kScripts) {
            main.addFile(9, *s.m_text ? Compile(s.m_text) : std::vector<uint8_t>(16, 0xFF), s.m_entry);
        }
        zodivtools::PackageWriter japanese;
        japanese.addFile(9, Compile("Block\n  Set $menu = 50\n"), "only_jp");
        ASSERT_TRUE(main.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        ASSERT_TRUE(japanese.writeFile((dir.path() / "System" / "AvsScriptJp.cat").string(), {}));

        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new EventRecorder;
        root->AddChild(LoadScriptPackage());
        root->AddChild(LoadScriptPackageJp());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 2; }), 0);
        EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{0, 0}));
        delete root;
        std::filesystem::current_path(previous);
    }

    void TearDown() override { delete m_root; }

    TAvsRun* Start(const char* name, TAvsRun** owner = nullptr) {
        return static_cast<TAvsRun*>(m_root->AddChild(new TAvsRun("avs", name, owner)));
    }
    // Frames run (the first included) until the runner has posted its end.
    int32_t FramesToEnd(float dt, int32_t limit = 100) {
        for (int32_t frames = 1; frames <= limit; ++frames) {
            m_root->RunRoot(dt);
            if (!m_root->m_events.empty()) return frames;
        }
        return -1;
    }

    VariableSnapshot m_variables;
    EventRecorder* m_root = new EventRecorder;
};

TEST_F(AvsRunTest, ScriptsAreFoundByNameAndLanguageVariant) {
    struct Case {
        int32_t m_language;
        const char* m_name;
        int32_t m_ran;  // "$menu" of the script that ran
    } cases[] = {
        {0, "story/pd01", 1}, {1, "story/pd01", 2}, {1, "story/pd26", 3}, {1, "pd01", 1}, {0, "pd26", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_name) + " language " + std::to_string(c.m_language));
        SetVar("$language_setting", c.m_language);
        SetVar("$menu", 0);
        Start(c.m_name);
        EXPECT_EQ(FramesToEnd(1.0f / 60), 1);
        EXPECT_EQ(Var("$menu"), c.m_ran);
        EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{0}));
        EXPECT_EQ(m_root->GetFirstChild(), nullptr);
        m_root->m_events.clear();
    }
}

TEST_F(AvsRunTest, AScriptThatCannotBeHadEndsInItsFirstFrame) {
    testsupport::CapturedOutput output;
    // Missing, only in the package that is never searched, or not a script.
    for (const char* name : {"nowhere/none", "only_jp", "broken"}) {
        SCOPED_TRACE(name);
        SetVar("$menu", 0);
        TAvsRun* slot = nullptr;
        TAvsRun* runner = Start(name, &slot);
        EXPECT_EQ(slot, runner);
        EXPECT_EQ(FramesToEnd(1.0f / 60), 1);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(Var("$menu"), 0);
        // Only a script that is there but refused is reported.
        EXPECT_EQ(output.take().find("script broken:") != std::string::npos, std::string(name) == "broken");
        m_root->m_events.clear();
    }
}

// A loop that never waits ends with its script in the frame, with a
// message naming it; its parent hears the end as of any script. A long loop
// that ends by itself runs out in its frame.
TEST_F(AvsRunTest, AScriptThatNeverWaitsEndsInItsFrameWithAMessage) {
    testsupport::CapturedOutput output;
    for (const char* name : {"spin", "spin_goto"}) {
        SCOPED_TRACE(name);
        SetVar("$menu", 0);
        Start(name);
        EXPECT_EQ(FramesToEnd(1.0f / 60), 1);
        EXPECT_GT(Var("$menu"), 1000) << "it ran until the budget";
        EXPECT_EQ(m_root->GetFirstChild(), nullptr);
        EXPECT_NE(output.take().find(std::string("script ") + name + ": more than"), std::string::npos);
        m_root->m_events.clear();
    }
    SetVar("$menu", 0);
    Start("count");
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(Var("$menu"), 5000);
    EXPECT_TRUE(m_root->m_events.empty()) << "waiting, not ended";
    EXPECT_EQ(output.take().find("more than"), std::string::npos);
}

TEST_F(AvsRunTest, WaitsCountFrameTime) {
    struct Case {
        const char* m_name;
        float m_dt;
        bool m_qtk;
        int32_t m_skip;  // "$demoskip"
        int32_t m_frames;
    } cases[] = {
        {"wait_frame", 10.0f, false, 0, 2},   // a wait of 1 is one frame, whatever the frame time
        {"wait_half", 0.125f, false, 0, 5},   // 500 ms over frames of 0.125 s
        {"wait_half", 1.0f, false, 0, 2},
        {"wait_half", 0.125f, true, 0, 31},   // a quick-time prompt counts 1/60 s a frame
        {"wait_long", 1.0f, false, 1, 2},     // skipping ends the wait at the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CGameControl::SetQtkActive(c.m_qtk);
        SetVar("$demoskip", c.m_skip);
        SetVar("$menu", 0);
        Start(c.m_name);
        EXPECT_EQ(FramesToEnd(c.m_dt), c.m_frames);
        EXPECT_EQ(Var("$menu"), 2);
        m_root->m_events.clear();
    }
    CGameControl::SetQtkActive(false);
}

TEST_F(AvsRunTest, AJumpReplacesTheScriptKeepingRegistersAndLabel) {
    TAvsRun* runner = Start("jump_a");
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(m_root->GetFirstChild(), runner);
    EXPECT_EQ(FramesToEnd(1.0f / 60), 1);
    EXPECT_EQ(Var("$menu"), 7);
}

TEST_F(AvsRunTest, AChildScriptRunsBesideItsParentAndEndsWithIt) {
    SetVar("$menu", 0);
    SetVar("$offset", 0);
    TAvsRun* slot = nullptr;
    TAvsRun* parent = Start("story/parent", &slot);
    m_root->RunRoot(1.0f / 60);
    // The child runner follows the host tasks.
    TAvsRun* child = nullptr;
    for (vor::Task* task = parent->GetFirstChild(); task && !child; task = task->GetNextSibling()) {
        child = dynamic_cast<TAvsRun*>(task);
    }
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetFolder(), "avs");
    EXPECT_STREQ(child->GetName(), "story/child");
    EXPECT_EQ(Var("$menu"), 0);
    // The parent carries on next frame, the child beside it.
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(Var("$menu"), 1);
    EXPECT_EQ(Var("$offset"), 5);
    // The parent's end takes the waiting child with it.
    EXPECT_EQ(FramesToEnd(0.25f), 2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);

    // A child that ends first reports to its parent, which carries on.
    SetVar("$menu", 0);
    m_root->m_events.clear();
    Start("parent_short");
    EXPECT_EQ(FramesToEnd(0.125f), 4);
    EXPECT_EQ(Var("$offset"), 6);
    EXPECT_EQ(Var("$menu"), 8);
}

TEST_F(AvsRunTest, AChoiceHoldsTheScriptUntilTheChosenOptionArrives) {
    SetVar("$menu", 0);
    TAvsRun* runner = Start("choice");
    for (int i = 0; i < 3; ++i) m_root->RunRoot(1.0f);
    EXPECT_EQ(runner->GetState(), vor::TASK_WAITING);
    // The options went to the runner's text host.
    const TDemoText* text = nullptr;
    for (vor::Task* child = runner->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* host = dynamic_cast<TDemoText*>(child)) text = host;
    }
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetOptionCount(), 2);
    EXPECT_EQ(Var("$menu"), 0);

    runner->PostEvent(text->GetOptionOffset(1));  // "Right"
    EXPECT_EQ(FramesToEnd(1.0f), 2);
    EXPECT_EQ(Var("$menu"), 10);
}

TEST_F(AvsRunTest, AnEventWithoutAnOpenChoiceIsIgnored) {
    SetVar("$menu", 0);
    TAvsRun* runner = Start("wait_half");
    m_root->RunRoot(0.125f);
    runner->PostEvent(12);
    m_root->RunRoot(0.125f);
    EXPECT_EQ(runner->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(FramesToEnd(0.125f), 3);
    EXPECT_EQ(Var("$menu"), 2);
}

TEST_F(AvsRunTest, ClickHandlersOfTheSkipButtonAndTheKeyHelp) {
    vor::MouseState mouse{};
    vor::RegisterMouse(&mouse);
    SetVar("$demoskip_mouse", 0);
    Start("../demo/demoskip");
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(Var("$demoskip_mouse"), 0);
    mouse.m_game.m_current.m_pressed = 1;
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(Var("$demoskip_mouse"), 1);
    vor::RegisterMouse(nullptr);

    SetVar("$guide_setting", 0);
    SetVar("$guide_megami_change", 0);
    Start("hud/hud_keyhelp");
    m_root->RunRoot(1.0f / 60);
    EXPECT_EQ(Var("$guide_megami_change"), 0);
    const struct {
        int32_t m_guide;
        int32_t m_change;
    } steps[] = {{1, 2}, {0, 1}, {2, 2}};
    for (const auto& step : steps) {
        SetVar("$guide_megami_change", 0);
        SetVar("$guide_setting", step.m_guide);
        m_root->RunRoot(1.0f / 60);
        EXPECT_EQ(Var("$guide_megami_change"), step.m_change);
        m_root->RunRoot(1.0f / 60);  // unchanged: nothing more
    }
}

TEST_F(AvsRunTest, PicturePackagesAreSharedByEveryRunner) {
    Start("pd26");
    CCatAssetManager* pictures = TAvsRun::GetPictureAssets();
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->GetSlotCount(), 128);
    Start("pd26");
    EXPECT_EQ(TAvsRun::GetPictureAssets(), pictures);
    // Only a package the manager holds is released.
    CCatAsset* slot = pictures->AcquireAsset("title_pictures");
    ASSERT_NE(slot, nullptr);
    TAvsRun::UnloadAsset("other");
    EXPECT_TRUE(pictures->HasAsset("title_pictures"));
    TAvsRun::UnloadAsset("title_pictures");
    EXPECT_FALSE(pictures->HasAsset("title_pictures"));
}

}  // namespace
