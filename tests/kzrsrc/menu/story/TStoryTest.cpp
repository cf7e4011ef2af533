// The story select on the sample data, driven by pad presses and mouse
// clicks: which frames and difficulties are open from the records and the
// saved story, a new story on a chosen difficulty, a continuation, the
// chapter select, going back, and the cursor mark in screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "MenuState.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "PlacementState.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "TStory.h"
#include "TMenuHelp.h"

namespace {

using menutest::Find;

constexpr uint32_t UP = vor::PAD_UP, DOWN = vor::PAD_DOWN, DECIDE = vor::PAD_CROSS, CANCEL = vor::PAD_CIRCLE;

// Progress set up through the records and the placement block: the chapters
// cleared (all 16 of a difficulty, or chapter 0 only) and the saved story.
struct Progress {
    std::vector<int32_t> m_fullyCleared;     // difficulties with all 16 chapters
    std::vector<int32_t> m_firstChapterOn;   // difficulties with chapter 0 only
    const char* m_savedStage = nullptr;      // name of the saved story's stage
    int32_t m_savedDifficulty = 0;
    bool m_savedAfterResult = false;         // saved at the chapter's end
    int32_t m_installed = 1;
};

Progress Cleared(std::vector<int32_t> fully, std::vector<int32_t> firstChapter = {}) {
    Progress progress;
    progress.m_fullyCleared = std::move(fully);
    progress.m_firstChapterOn = std::move(firstChapter);
    return progress;
}
Progress Saved(const char* stage, int32_t difficulty, bool afterResult = false, Progress progress = {}) {
    progress.m_savedStage = stage;
    progress.m_savedDifficulty = difficulty;
    progress.m_savedAfterResult = afterResult;
    return progress;
}
Progress NotInstalled(Progress progress) {
    progress.m_installed = 0;
    return progress;
}

void Clear(int32_t difficulty, int32_t chapter) {
    ChapterResult result{};
    result.m_time = 6000;
    StoreChapterRecord(difficulty, chapter, result, false);
}

// Placements of the test, each with its chapter tag.
void AddStages() {
    zodivtools::FnameWriter table;
    table.add("Q5CastEdit", "st0701", "CH07", "stage/st0701.cat");
    table.add("Q5CastEdit", "st1602", "CH16", "stage/st1602.cat");
    const std::vector<uint8_t> bytes = table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "stages"), Zodiv::PE_NOERR);
}

void Apply(const Progress& progress) {
    *GetRecordData() = RecordData{};
    std::memset(GetPlacementState(0), 0, sizeof(PlacementStateBlock));
    for (int32_t difficulty : progress.m_fullyCleared) {
        for (int32_t chapter = 0; chapter < STORY_CHAPTERS; ++chapter) Clear(difficulty, chapter);
    }
    for (int32_t difficulty : progress.m_firstChapterOn) Clear(difficulty, 0);
    PlacementStateBlock* block = GetPlacementState(0);
    if (progress.m_savedStage != nullptr) {
        std::snprintf(block->m_name, sizeof(block->m_name), "%s", progress.m_savedStage);
        block->m_resumable = 1;
        block->m_variables[0] = progress.m_savedDifficulty;
        block->m_zeroWord = progress.m_savedAfterResult ? 1 : 0;
    }
    VariableHandle("$install_chunk").Set(progress.m_installed);
}

class StoryProgress : public ::testing::Test {
protected:
    void SetUp() override {
        FnameTable::Clear();
        AddStages();
    }
    void TearDown() override {
        Apply(Progress{});
        VariableHandle("$install_chunk").Set(0);
        FnameTable::Free();
    }
};

TEST_F(StoryProgress, OpensDifficultiesFramesAndTheContinueAsTheRecordsAllow) {
    struct Case {
        const char* m_what;
        Progress m_progress;
        int32_t m_difficulties;
        bool m_chapterSelect;
        bool m_continue;
        int32_t m_chapter;
    };
    const Case cases[] = {
        {"nothing cleared", Progress{}, 2, false, false, 0},
        {"casual cleared opens nothing", Cleared({0}), 2, true, false, 0},
        {"medium opens hard", Cleared({1}), 3, true, false, 0},
        {"medium and hard open violent", Cleared({1, 2}), 4, true, false, 0},
        {"casual and hard stop at medium", Cleared({0, 2}), 2, true, false, 0},
        {"medium, hard and violent open berserk", Cleared({1, 2, 3}), 5, true, false, 0},
        {"chapter 0 on berserk opens the chapter select", Cleared({}, {4}), 2, true, false, 0},
        {"not installed: no chapter select", NotInstalled(Cleared({}, {4})), 2, false, false, 0},
        {"a saved story", Saved("st0701", 2), 2, false, true, 7},
        {"the last chapter saved before its result", Saved("st1602", 2), 2, false, true, 16},
        {"the last chapter saved after its result", Saved("st1602", 2, true), 2, false, false, 16},
        {"a stage without a tag", Saved("nowhere", 0), 2, false, true, 0},
        {"not installed: no continue", NotInstalled(Saved("st0701", 2)), 2, false, false, 7},
    };
    for (const Case& c : cases) {
        Apply(c.m_progress);
        EXPECT_EQ(TStory::CountOpenDifficulties(), c.m_difficulties) << c.m_what;
        EXPECT_EQ(TStory::IsChapterSelectOpen(), c.m_chapterSelect) << c.m_what;
        EXPECT_EQ(TStory::CanContinueStory(), c.m_continue) << c.m_what;
        EXPECT_EQ(TStory::GetSavedStoryChapter(), c.m_chapter) << c.m_what;
    }
    // A block that is not resumable holds no story to continue.
    Apply(Saved("st0701", 2));
    GetPlacementState(0)->m_resumable = 0;
    EXPECT_FALSE(TStory::CanContinueStory());
    // A name that fills its field to the end is read no further.
    std::memset(GetPlacementState(0)->m_name, 'x', sizeof(GetPlacementState(0)->m_name));
    EXPECT_EQ(TStory::GetSavedStoryChapter(), 0);
}

// The screen under the root on the menus' sample-data screen, with the
// test's stages.
class StorySelect : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        AddStages();
        m_packages.push_back("mainmenu_story");
        VariableHandle("$difficulty").Set(9);
    }
    void TearDown() override {
        MenuScreen::TearDown();
        Apply(Progress{});
        VariableHandle("$install_chunk").Set(0);
    }

    TStory* Open(const Progress& progress) {
        Apply(progress);
        m_events = m_root->m_events.size();
        m_story = static_cast<TStory*>(m_root->AddChild(new TStory));
        return m_story;
    }
    bool WaitFor(int32_t state) {
        return FramesUntil([&] { return m_story->GetStep() == state; });
    }
    // A left (1) or right (2) click at a layout point in one frame.
    void ClickAt(uint32_t button, float x, float y) {
        PointAt(x, y);
        m_mouse.m_game.m_current.m_pressed = button;
        Frame(0);
        m_mouse.m_game.m_current.m_pressed = 0;
    }
    std::vector<vor::TaskEventCode> Posted() const {
        return {m_root->m_events.begin() + std::ptrdiff_t(m_events), m_root->m_events.end()};
    }
    const char* HelpLine() const {
        const TMenuHelp* help = Find<TMenuHelp>(m_story->GetFirstChild());
        return help != nullptr ? help->GetText() : "";
    }

    // The cursor mark (yellow) at a layout point of a screenshot.
    static bool MarkAt(const std::vector<uint32_t>& shot, float x, float y) {
        return menutest::Near(At(shot, x, y), 0xFF, 0xFF, 0x00, 0x20);
    }
    // The entry the mark is on (of count entries from the first point on,
    // step apart), -1 for none or several.
    int32_t Marked(float x, float y, float step, int32_t count) {
        Frames(3);  // the script shows what the screen wrote
        const std::vector<uint32_t> shot = Screenshot();
        int32_t marked = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (!MarkAt(shot, x, y + step * float(i))) continue;
            if (marked >= 0) return -1;
            marked = i;
        }
        return marked;
    }
    int32_t MarkedFrame() { return Marked(-580.0f, -150.0f, 150.0f, 3); }
    int32_t MarkedDifficulty() { return Marked(270.0f, -100.0f, 50.0f, 5); }

    TStory* m_story = nullptr;
    size_t m_events = 0;
};

TEST_F(StorySelect, ANewStoryOnAChosenDifficultyEndsTheMenusWithCode1) {
    Open(Cleared({1}));  // "MEDIUM" cleared: three difficulties
    ASSERT_TRUE(WaitFor(4));
    EXPECT_EQ(VariableHandle("$main_menu_story_cursor").Get(), 1);
    EXPECT_EQ(MarkedFrame(), 0);
    EXPECT_STREQ(HelpLine(), GetBankText(2, 8));
    Press(DECIDE);
    ASSERT_TRUE(WaitFor(7));
    EXPECT_EQ(m_story->GetDifficultyCount(), 3);
    EXPECT_EQ(VariableHandle("$main_menu_story_cursor").Get(), 11);  // "MEDIUM" first
    EXPECT_EQ(MarkedDifficulty(), 1);
    Press(DOWN);
    EXPECT_EQ(VariableHandle("$main_menu_story_cursor").Get(), 12);
    EXPECT_EQ(MarkedDifficulty(), 2);
    Press(DOWN);  // wraps over the three
    EXPECT_EQ(m_story->GetDifficultyCursor(), 0);
    Press(UP);
    Press(DECIDE);
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    EXPECT_STREQ(AskingWindow()->GetText(), GetBankText(0, 4));
    VariableHandle("$nowsaveing").Set(1);
    Answer(true);
    ASSERT_TRUE(WaitFor(20));
    // The layout has gone black; a running save holds the start.
    Frames(120);
    EXPECT_EQ(m_story->GetStep(), 20);
    EXPECT_EQ(GetMenuExitFlag(), 0);
    EXPECT_TRUE(menutest::Near(CentrePixel(), 0, 0, 0));
    VariableHandle("$nowsaveing").Set(0);
    ASSERT_TRUE(WaitFor(21));
    Frame(0);
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 2);
    EXPECT_EQ(GetMenuExitCode(), MENU_EXIT_NEW_STORY);
    EXPECT_EQ(GetMenuExitFlag(), 1);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_story->GetState(), vor::TASK_RUNNING);  // until the menus go
}

// Each walk from the frames: the buttons pressed, the answers to the
// questions, the buttons pressed after them, and how the screen ends.
TEST_F(StorySelect, EndsAsTheChoiceAndTheAnswersSay) {
    struct Case {
        const char* m_what;
        Progress m_progress;
        std::vector<uint32_t> m_presses;
        std::vector<bool> m_answers;
        std::vector<uint32_t> m_then;
        std::vector<vor::TaskEventCode> m_posted;
        int32_t m_exitCode;  // 0: the menus go on
        int32_t m_difficulty;
    };
    const Case cases[] = {
        {"back to the main menu", Progress{}, {CANCEL}, {}, {}, {0}, 0, 9},
        {"continue the saved story", Saved("st0701", 3), {DOWN, DECIDE}, {true}, {}, {}, 2, 9},
        {"the chapter select", Cleared({}, {0}), {DOWN, DECIDE}, {}, {}, {3}, 0, 9},
        {"no keeps the frames", Saved("st0701", 3), {DOWN, DECIDE}, {false}, {CANCEL}, {0}, 0, 9},
        {"a new story over a saved one asks twice", Saved("st0701", 3), {DECIDE, DECIDE}, {true, true}, {}, {}, 1, 1},
        {"no to the second question", Saved("st0701", 3), {DECIDE, DECIDE}, {true, false}, {CANCEL}, {0}, 0, 9},
        {"casual", Progress{}, {DECIDE, UP, DECIDE}, {true}, {}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        SetMenuExitCode(0);
        SetMenuExitFlag(0);
        VariableHandle("$difficulty").Set(9);
        TStory* story = Open(c.m_progress);
        const auto taking = [&] { return story->GetStep() == 4 || story->GetStep() == 7; };
        for (uint32_t press : c.m_presses) {
            ASSERT_TRUE(FramesUntil(taking));
            Press(press);
        }
        for (bool yes : c.m_answers) Answer(yes);
        for (uint32_t press : c.m_then) {
            ASSERT_TRUE(WaitFor(4));
            Press(press);
        }
        ASSERT_TRUE(FramesUntil([&] { return !Posted().empty() || GetMenuExitFlag() == 1; }));
        EXPECT_EQ(Posted(), c.m_posted);
        EXPECT_EQ(GetMenuExitCode(), c.m_exitCode);
        EXPECT_EQ(VariableHandle("$difficulty").Get(), c.m_difficulty);
        // A screen that started the game stays until the menus go.
        if (GetMenuExitFlag() == 1) story->SetState(vor::TASK_FINISHED);
        Frame(0);
    }
}

// Without a saved story and without a cleared chapter the cursor stays on
// the new story: keys and clicks cannot reach the grey frames.
TEST_F(StorySelect, LockedFramesAreGreyAndRefused) {
    TStory* story = Open(Progress{});
    ASSERT_TRUE(WaitFor(4));
    for (uint32_t press : {DOWN, UP, DOWN}) {
        Press(press);
        EXPECT_EQ(story->GetFrameCursor(), 0);
    }
    ClickAt(1, -250.0f, 0.0f);    // "continue"
    ClickAt(1, -250.0f, 150.0f);  // the chapter select
    EXPECT_EQ(story->GetFrameCursor(), 0);
    EXPECT_EQ(story->GetStep(), 4);
    EXPECT_EQ(MarkedFrame(), 0);
    // The grey frames show at half the brightness of an open one.
    const std::vector<uint32_t> shot = Screenshot();
    EXPECT_NEAR(menutest::Blue(At(shot, -320.0f, 0.0f)) * 2, 0x90, 8);
    EXPECT_NEAR(menutest::Blue(At(shot, -320.0f, 150.0f)) * 2, 0x90, 8);
}

// A click chooses a frame and decides it in the same frame, and so does a
// click on a difficulty label; cancelling the difficulty panel keeps both
// cursors; the help line follows the frame.
TEST_F(StorySelect, ClicksChooseAndDecideCancelKeepsTheCursors) {
    TStory* story = Open(Saved("st0701", 0, false, Cleared({1, 2})));
    ASSERT_TRUE(WaitFor(4));
    Press(DOWN);
    EXPECT_EQ(story->GetFrameCursor(), 1);
    EXPECT_EQ(MarkedFrame(), 1);
    EXPECT_EQ(HelpLine(), std::string(GetBankText(9, 35)) + "7" + GetBankText(9, 71) + "CASUAL" +
                              GetBankText(9, 72) + " ");
    Press(DOWN);
    EXPECT_STREQ(HelpLine(), GetBankText(2, 10));
    ClickAt(1, -250.0f, -150.0f);  // the new story
    EXPECT_EQ(story->GetFrameCursor(), 0);
    EXPECT_EQ(story->GetStep(), 5);
    ASSERT_TRUE(WaitFor(7));
    EXPECT_EQ(story->GetDifficultyCount(), 4);
    Press(DOWN);
    Press(CANCEL);
    ASSERT_TRUE(WaitFor(4));
    EXPECT_EQ(story->GetFrameCursor(), 0);
    EXPECT_EQ(VariableHandle("$main_menu_story_cursor").Get(), 1);
    Press(DECIDE);
    ASSERT_TRUE(WaitFor(7));
    EXPECT_EQ(story->GetDifficultyCursor(), 2);  // kept
    EXPECT_EQ(MarkedDifficulty(), 2);
    ClickAt(1, 400.0f, 50.0f);  // "VIOLENT"
    EXPECT_EQ(story->GetDifficultyCursor(), 3);
    EXPECT_EQ(story->GetStep(), 8);
    Answer(false);
    ASSERT_TRUE(WaitFor(4));
    ClickAt(2, 0.0f, 0.0f);  // a right click goes back
    ASSERT_TRUE(FramesUntil([&] { return !Posted().empty(); }));
    EXPECT_EQ(Posted(), std::vector<vor::TaskEventCode>{0});
}

// Through the menus: entered at the story start, cancelled to the main
// menu, chosen again there, and a new story ends the menus with code 1.
TEST_F(StorySelect, TheMenusOpenItAndEndWithItsCode) {
    Apply(Progress{});
    OpenMenus(1);
    const auto storyTakes = [&] {
        m_story = Find<TStory>(m_root->GetFirstChild());
        return m_story != nullptr && m_story->GetStep() == 4;
    };
    ASSERT_TRUE(FramesUntil(storyTakes));
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_STORY_START);
    Press(CANCEL);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    EXPECT_EQ(Find<TStory>(m_root->GetFirstChild()), nullptr);
    VariableHandle("$main_menu_result").Set(1);  // the layout's story entry
    ASSERT_TRUE(FramesUntil(storyTakes));
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_STORY_START);
    Press(DECIDE);
    ASSERT_TRUE(WaitFor(7));
    Press(DECIDE);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{MENU_EXIT_NEW_STORY});
    EXPECT_EQ(Find<TMenuCtrl>(m_root->GetFirstChild()), nullptr) << "the menus ended with the screen";
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 1);
}

// A layout that ends takes its parts along: before a game start is chosen
// the screen ends as chosen so far (one that ended before its parts were
// found is named); a chosen start still ends the menus.
TEST_F(StorySelect, ALayoutThatEndsEndsTheScreen) {
    struct Case {
        const char* m_when;
        std::vector<uint32_t> m_presses;  // at the frames or the difficulties
        bool m_answerYes;                 // then, to the question
        std::vector<vor::TaskEventCode> m_posted;
        int32_t m_exitCode;
        bool m_atOnce;
    };
    const Case cases[] = {
        {"before its parts were found", {}, false, {0}, 0, true},
        {"at the frames", {}, false, {0}, 0, false},
        {"at the difficulties", {DECIDE}, false, {0}, 0, false},
        {"on the way to the chapter select", {DOWN, DECIDE}, false, {3}, 0, false},
        {"while the new story fades in", {DECIDE, DECIDE}, true, {}, MENU_EXIT_NEW_STORY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_when);
        SetMenuExitCode(0);
        SetMenuExitFlag(0);
        testsupport::CapturedOutput output;
        TStory* story = Open(Cleared({}, {0}));
        Frame(0);
        if (!c.m_atOnce) {
            for (uint32_t press : c.m_presses) {
                ASSERT_TRUE(FramesUntil([&] { return story->GetStep() == 4 || story->GetStep() == 7; }));
                Press(press);
            }
            if (c.m_answerYes) {
                Answer(true);
                ASSERT_TRUE(WaitFor(20));
            } else if (c.m_presses.empty()) {
                ASSERT_TRUE(WaitFor(4));
            }
        }
        menutest::EndLayout(story);
        ASSERT_TRUE(FramesUntil([&] { return !Posted().empty() || GetMenuExitFlag() == 1; }));
        EXPECT_EQ(Posted(), c.m_posted);
        EXPECT_EQ(GetMenuExitCode(), c.m_exitCode);
        const bool named = output.take().find("menu layout \"mainmenu_story\" ended before its parts were found") !=
                           std::string::npos;
        EXPECT_EQ(named, c.m_atOnce);
        if (GetMenuExitFlag() == 1) story->SetState(vor::TASK_FINISHED);
        Frame(0);
        EXPECT_EQ(Find<TStory>(m_root->GetFirstChild()), nullptr);
    }
}

}  // namespace
