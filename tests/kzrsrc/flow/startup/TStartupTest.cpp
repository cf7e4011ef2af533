// The start-up flow on the sample data, driven by presses of the start and
// decide buttons: the opening movie, the system sounds, the warning, the
// achievements, the prologue and the save-slot choice, then the first save
// file made for the chosen slot and read back, the title and the main menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "NameHash.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "StartupTestSupport.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TErrorDialog.h"
#include "TMenuCtrl.h"
#include "TMenuInit.h"
#include "TStartup.h"
#include "TestSupport.h"
#include "ZodivMemoryTesting.h"

namespace {

class Startup : public startuptest::OnScreen {
protected:
    // One frame; every other frame presses the start and decide buttons.
    void Frame(bool press) { OnScreen::Frame(press ? 0x202u : 0u); }

    // The title script's logo has faded in: its pictures are loaded and laid out.
    static bool LogoShown(TStartup* startup) {
        TMenuInit* menu = startup->GetMenuInit();
        if (menu == nullptr) return false;
        for (vor::Task* t = menu->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            auto* runner = dynamic_cast<TAvsRun*>(t);
            TAvsImage* image = TAvsRun::GetAvsImage(runner);
            CgParams* logo = nullptr;
            if (image != nullptr && image->FindPart(int32_t(vor::CalcNameHash("title_logo")), &logo) != nullptr &&
                logo->m_alpha >= 1.0f)
                return true;
        }
        return false;
    }
};

TEST_F(Startup, FromTheMovieToTheMainMenuWithANewSaveFile) {
    // What the script layer shows is put back from the loaded save's options.
    TAvsImage::SetPictureLanguage(1);
    TAvsImage::SetPromptVariant(0);
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    EXPECT_TRUE(Zodiv::PFramework::QuitConfirmed);  // closing quits at once until the title
    std::vector<TStartup::Step> seen{startup->GetStep()};
    uint32_t title = 0;
    // Loads run on reader threads: the frames go on until the main menu, for
    // a bounded number of frames (a busy machine slows the wait, it does not
    // fail it).
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MainMenu; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        // The title waits for its screenshot, taken once its pictures have
        // loaded and the logo has faded in.
        const bool atTitle = startup->GetStep() == TStartup::Step::Title;
        if (atTitle && title == 0 && LogoShown(startup)) title = CentrePixel();
        Frame(frame % 2 == 0 && (!atTitle || title != 0));
        if (seen.back() != startup->GetStep()) seen.push_back(startup->GetStep());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    using S = TStartup::Step;
    const std::vector<S> expected = {S::Begin,    S::Movie,    S::SystemSounds, S::Warning,   S::Achievements,
                                     S::Prologue, S::SlotChoice, S::Load,       S::NewFile,   S::Load,
                                     S::TitleInit, S::Title,   S::MainMenu};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(int(seen[i]), int(expected[i])) << "step " << i;
    EXPECT_TRUE(std::filesystem::exists("savedata/SAVEDATA00"));
    // The first load found no file: its error dialog stands beside the flow.
    int32_t dialogs = 0;
    for (vor::Task* t = startup->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        dialogs += dynamic_cast<TErrorDialog*>(t) != nullptr ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
    // The title's backdrop fills the screen (0x602000: blue 0x60, green 0x20).
    EXPECT_NEAR(int(title & 0xFF), 0x00, 8) << std::hex << title;
    EXPECT_NEAR(int((title >> 8) & 0xFF), 0x20, 8) << std::hex << title;
    EXPECT_NEAR(int((title >> 16) & 0xFF), 0x60, 8) << std::hex << title;
    // The title said it is up, and the flow, though it waits on the menus,
    // took the word: from the title on, closing the window asks first.
    EXPECT_EQ(VariableHandle("$title_now_flg").Get(), 0);
    EXPECT_FALSE(Zodiv::PFramework::QuitConfirmed);
    ASSERT_NE(startup->GetMenuInit(), nullptr);
    EXPECT_EQ(startup->GetMenuReturnMode(), 0);
    // The new file's options: English text, the keyboard guide.
    EXPECT_EQ(TAvsImage::GetPictureLanguage(), 0);
    EXPECT_EQ(TAvsImage::GetPromptVariant(), 1);
}

// Pressing through the warning skips the rest of it only while "$skip" is
// 1 (its script allows it once the warning is fully shown): the press sets
// "$demoskip", and the warning's waits run out at once.
TEST_F(Startup, TheWarningIsSkippedByAPressOnlyWhileSkipIsOne) {
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    VariableHandle skip("$skip"), demoSkip("$demoskip");
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::Warning || skip.Get() != 1; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        // Presses only until the warning: it must not be skipped yet.
        Frame(startup->GetStep() != TStartup::Step::Warning && frame % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    skip.Set(0);
    Frame(true);
    EXPECT_EQ(demoSkip.Get(), 0);
    for (int32_t frame = 0; frame < 30; ++frame) Frame(false);
    EXPECT_EQ(int(startup->GetStep()), int(TStartup::Step::Warning)) << "a press while skipping is not allowed";
    skip.Set(1);
    Frame(true);
    int32_t frames = 0;
    for (; frames < 60 && startup->GetStep() == TStartup::Step::Warning; ++frames) Frame(false);
    EXPECT_LT(frames, 60) << "the rest of the warning was skipped";
    skip.Set(0);
    demoSkip.Set(0);
}

// The menus may report 0 without a choice (a script under the scene has
// ended): the scene lives on, and the flow keeps it as its only menu scene
// through the events that follow; a real choice still leaves it.
TEST_F(Startup, AZeroFromTheMainMenuKeepsItsSceneAndMakesNoSecond) {
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MainMenu; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        Frame(frame % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    TMenuInit* scene = startup->GetMenuInit();
    ASSERT_NE(scene, nullptr);
    // Once the players have loaded, the menus open under the scene.
    auto menusOpen = [&] {
        for (vor::Task* t = scene->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (dynamic_cast<TMenuCtrl*>(t) != nullptr) return true;
        return false;
    };
    for (int32_t frame = 0; !menusOpen(); ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "the menus never opened";
        Frame(false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto scenes = [&] {
        int32_t n = 0;
        for (vor::Task* t = startup->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            n += dynamic_cast<TMenuInit*>(t) != nullptr ? 1 : 0;
        return n;
    };
    for (int32_t zero = 0; zero < 3; ++zero) {
        SCOPED_TRACE(zero);
        scene->GetAgent()->PostEvent(0);
        for (int32_t frame = 0; frame < 5; ++frame) Frame(false);
        EXPECT_EQ(int(startup->GetStep()), int(TStartup::Step::MainMenu));
        EXPECT_EQ(startup->GetMenuInit(), scene);
        EXPECT_EQ(scenes(), 1);
    }
    // Practice, without a mode maker: the scene ends with the choice, and
    // with no mode to wait for the menus come back at practice's menu.
    scene->GetAgent()->PostEvent(5);
    EXPECT_EQ(startup->GetMenuReturnMode(), 0);
    for (int32_t frame = 0; frame < 3; ++frame) Frame(false);
    EXPECT_EQ(startup->GetMenuReturnMode(), 4);
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MenuStart; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        Frame(false);
    }
    ASSERT_NE(startup->GetMenuInit(), nullptr);
    EXPECT_EQ(startup->GetMenuInit()->GetReturnMode(), 4);
    EXPECT_EQ(scenes(), 1);
}

// A mode that ends at once, as the flow's mode maker makes it: the menus
// come back at the menu of the mode that ran.
class EndedMode : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override {
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
};

TEST_F(Startup, TheMenusComeBackAtTheMenuOfTheModeThatRan) {
    TStartup::SetModeMaker([](int32_t) -> vor::Task* { return new EndedMode; });
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MainMenu; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        Frame(frame % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Main-menu codes: new story, continue, chapter select, mission, practice.
    const std::pair<int32_t, int32_t> cases[] = {{3, 2}, {1, 0}, {4, 3}, {2, 0}, {5, 4}};
    for (const auto& [code, returnMode] : cases) {
        SCOPED_TRACE(code);
        // The menu scene ends itself with the player's choice.
        TMenuInit* menus = startup->GetMenuInit();
        ASSERT_NE(menus, nullptr);
        menus->Unlink();
        delete menus;
        startup->PostEvent(code);
        Frame(false);
        ASSERT_EQ(int(startup->GetStep()), int(TStartup::Step::ModeRunning));
        for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MenuStart || startup->GetMenuInit() == nullptr;
             ++frame) {
            ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
            Frame(false);
        }
        EXPECT_EQ(startup->GetMenuReturnMode(), returnMode);
        EXPECT_EQ(startup->GetMenuInit()->GetReturnMode(), returnMode);
        Frame(false);  // the menus start
    }
    TStartup::SetModeMaker(nullptr);
}

// A task the flow waits on that cannot be made (the heap refuses it) would
// leave the game waiting for ever: the run ends instead, saying why. The
// menus at the title, the title's script and the menus after a mode.
TEST_F(Startup, AChildTheFlowWaitsOnThatCannotBeMadeEndsTheRun) {
    TStartup::SetModeMaker([](int32_t) -> vor::Task* { return new EndedMode; });
    struct Case {
        const char* m_what;
        size_t m_size;  // the refused block
        bool m_afterMode;
    } cases[] = {
        {"the menus", sizeof(TMenuInit), false},
        {"the title", sizeof(TAvsRun), false},
        {"the menus", sizeof(TMenuInit), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_what << (c.m_afterMode ? " after a mode" : ""));
        m_root->DeleteChildren();
        auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
        auto armed = [&] {
            if (c.m_afterMode) return startup->GetStep() == TStartup::Step::ModeRunning;
            // The title's script is asked once the menus exist.
            return startup->GetStep() == TStartup::Step::TitleInit &&
                   (c.m_size == sizeof(TAvsRun)) == (startup->GetMenuInit() != nullptr);
        };
        for (int32_t frame = 0; !armed(); ++frame) {
            ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
            if (c.m_afterMode && startup->GetStep() == TStartup::Step::MainMenu) {
                TMenuInit* menus = startup->GetMenuInit();
                ASSERT_NE(menus, nullptr);
                menus->Unlink();
                delete menus;
                startup->PostEvent(1);
            }
            Frame(frame % 2 == 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        testsupport::CapturedOutput output;
        Zodiv::testing::FailAllocationsOfSize(c.m_size);
        for (int32_t frame = 0; frame < testsupport::kWaitFrameLimit && startup->GetStep() != TStartup::Step::Stopped;
             ++frame) {
            Frame(false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        Zodiv::testing::FailAllocationsOfSize(0);
        ASSERT_EQ(int(startup->GetStep()), int(TStartup::Step::Stopped));
        EXPECT_NE(output.take().find(std::string("The start-up cannot go on: no memory for ") + c.m_what),
                  std::string::npos);
        for (int32_t frame = 0; frame < 10; ++frame) Frame(frame % 2 == 0);
        EXPECT_EQ(int(startup->GetStep()), int(TStartup::Step::Stopped)) << "it waits for the run to end";
    }
    m_root->DeleteChildren();
    TStartup::SetModeMaker(nullptr);
}

// The menus at the title that cannot be made (the heap refuses the menu
// controller) would leave the flow waiting for their choice for ever: the run
// ends instead, saying why.
TEST_F(Startup, AMainMenuThatCannotBeMadeEndsTheRun) {
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::Title; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        Frame(frame % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    testsupport::CapturedOutput output;
    Zodiv::testing::FailAllocationsOfSize(sizeof(TMenuCtrl));
    for (int32_t frame = 0; frame < testsupport::kWaitFrameLimit && startup->GetStep() != TStartup::Step::MainMenu;
         ++frame) {
        Frame(frame % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int32_t frame = 0; frame < 10; ++frame) Frame(false);
    Zodiv::testing::FailAllocationsOfSize(0);
    ASSERT_EQ(int(startup->GetStep()), int(TStartup::Step::MainMenu));
    EXPECT_NE(output.take().find("The start-up cannot go on: no memory for the main menu"), std::string::npos);
    m_root->DeleteChildren();
}

}  // namespace

