// The exit window and the loading tips as the game runs them: the sample
// data's compiled scripts from the script package, their pictures from the
// picture packages, their texts from the text bank, and the player's input
// through the input states, on a 160 x 90 screen (a layout unit is an eighth
// of a pixel and layout (0, 0) is pixel (80, 45)).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../../zodiv/graphic/GraphicTestSupport.h"
#include "../../../avs/ScriptTestSupport.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Keyboard.h"
#include "Mouse.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "SampleData.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TExitWin.h"
#include "TLoadCatAsset.h"
#include "TLoadingTips.h"
#include "TTextBankCtrl.h"
#include "TextBank.h"
#include "TextSlotTable.h"
#include "TaskTestSupport.h"
#include "win32/Win32Message.h"

namespace {

using graphictest::Blue;
using graphictest::Green;
using graphictest::Red;
using testsupport::EventRecorder;
namespace fw = Zodiv::PFramework;
namespace w32 = platform::win32;

constexpr float kFrame = 1.0f / 60.0f;

int32_t Key(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

int32_t Var(const char* name) {
    return VariableHandle(name).Get();
}

bool Near(uint32_t pixel, int r, int g, int b, int tolerance = 3) {
    return std::abs(Red(pixel) - r) <= tolerance && std::abs(Green(pixel) - g) <= tolerance &&
           std::abs(Blue(pixel) - b) <= tolerance;
}

class ScriptOverlays : public graphictest::Screen {
protected:
    static void SetUpTestSuite() {
        s_data = new testsupport::TempDir;
        sampledata::DataFolder folder(s_data->path());
        ASSERT_TRUE(sampledata::BuildSampleData(folder));
        Screen::SetUpTestSuite();
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(s_data->path());
        for (const char* table : {"Fnames/2D.fnm", "Fnames/System.fnm"}) {
            std::ifstream file(table, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), table), Zodiv::PE_NOERR) << table;
        }
        // As the boot does: both script packages, then the text bank, whose
        // owner stays for the suite.
        s_boot = new EventRecorder;
        for (vor::Task* task : {static_cast<vor::Task*>(LoadScriptPackage()),
                                static_cast<vor::Task*>(LoadScriptPackageJp()),
                                static_cast<vor::Task*>(new TTextBankCtrl(1))}) {
            const size_t before = s_boot->m_events.size();
            s_boot->AddChild(task);
            ASSERT_GE(testsupport::RunFramesUntil(s_boot, [&] { return s_boot->m_events.size() > before; }), 0);
        }
        ASSERT_EQ(s_boot->m_events.back(), 1) << "the text bank loaded";
    }
    static void TearDownTestSuite() {
        delete s_boot;
        std::filesystem::current_path(s_previous);
        Screen::TearDownTestSuite();
        delete s_data;
    }

    void SetUp() override {
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, &m_padSystem);
        m_keyboard.Init();
        vor::RegisterKeyboard(&m_keyboard);
        m_mouse.Init();
        vor::RegisterMouse(&m_mouse);
        fw::CloseState = 0;
        w32::testing::ClearMessageQueue();
        // Each test's script loads its pictures afresh: the shared packages
        // outlive the suite's device, so on a repeated run (a new device)
        // textures held from the last run would draw black.
        TAvsRun::UnloadAsset("exit_window");
        TAvsRun::UnloadAsset("loading_tips");
    }
    void TearDown() override {
        delete m_root;
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterKeyboard(nullptr);
        vor::RegisterMouse(nullptr);
        fw::CloseState = 0;
        w32::testing::ClearMessageQueue();
        TLoadingTips::SetTipIndex(0);
    }

    // One frame; presses last for that frame only.
    void Step() {
        m_root->RunRoot(kFrame);
        m_pad.m_pressed = m_pad.m_repeat = 0;
        m_padSystem.m_pressed = 0;
        m_keyboard = {};
        m_keyboard.Init();
        m_mouse.m_game.m_current.m_pressed = 0;
        m_mouse.m_system.m_current.m_pressed = 0;
    }
    void Steps(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Step();
    }
    template <class Done>
    bool StepUntil(Done done) {
        return testsupport::RunFramesUntil(m_root, [&] {
                   if (done()) return true;
                   Step();
                   return false;
               }) >= 0;
    }

    // The pointer on the layout point, in pixels of the screen size.
    static void PointAt(vor::MouseWords& words, float x, float y) {
        const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
        words.m_x = int32_t(w / 2 + x * w / 1280);
        words.m_y = int32_t(h / 2 + y * h / 720);
    }

    std::vector<uint32_t> Draw() {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); }, 0.0f, 0.0f, 1.0f);
    }

    static bool CloseRequestPosted() {
        w32::MSG message{};
        return w32::PeekMessageA(&message, nullptr, w32::WM_CLOSE, w32::WM_CLOSE, w32::PM_REMOVE) != 0;
    }

    static inline testsupport::TempDir* s_data = nullptr;
    static inline std::filesystem::path s_previous;
    static inline EventRecorder* s_boot = nullptr;

    avstest::VariableSnapshot m_variables;
    vor::PadState m_pad{}, m_unmapped{}, m_padSystem{};
    vor::KeyboardState m_keyboard{};
    vor::MouseState m_mouse{};
    EventRecorder* m_root = new EventRecorder;
};

// ---- the exit window ----

class ExitWindow : public ScriptOverlays {
protected:
    void SetUp() override {
        ScriptOverlays::SetUp();
        m_exit = static_cast<TExitWin*>(m_root->AddChild(new TExitWin));
        // The script loads its pictures at once; a test ends only once they
        // are in, as a runner deleted while its package loads leaves the
        // package's name claimed without its pictures.
        Step();
        ASSERT_TRUE(StepUntil([&] { return !m_exit->GetImage()->IsBusy(); }));
    }
    CgParams* Part(const char* name) {
        CgParams* params = nullptr;
        if (TAvsImage* image = m_exit->GetImage()) image->FindPart(Key(name), &params);
        return params;
    }
    // Asks to close and waits until the window shows.
    void AskToClose() {
        fw::CloseState = 1;
        ASSERT_TRUE(StepUntil([&] { return Part("common_no") != nullptr; }));
        EXPECT_EQ(Var("$exit_win_end_stit"), 1);
        EXPECT_EQ(Var("$exit_win_cursor_stit"), 1) << "the cursor starts on the declining button";
    }

    TExitWin* m_exit = nullptr;
};

TEST_F(ExitWindow, WaitsHiddenUntilTheShellAsksToClose) {
    ASSERT_NE(m_exit->GetRun(), nullptr) << "the script runs for the whole game";
    EXPECT_EQ(m_exit->GetRun()->GetParent(), m_exit);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("exit_win")), "Do you want to quit the game?");
    m_padSystem.m_pressed = vor::PAD_CROSS;
    m_mouse.m_system.m_current.m_pressed = 2;
    Steps(30);
    EXPECT_EQ(Part("common_yes"), nullptr);
    EXPECT_EQ(Var("$exit_win_end_stit"), 0);
    EXPECT_EQ(Var("$exit_win_button_on"), 0);
    EXPECT_EQ(Var("$exit_cancel_mouse_on"), 0);
    EXPECT_EQ(fw::CloseState, 0);
    EXPECT_TRUE(Near(Draw()[45 * graphictest::WIDTH + 80], 0, 0, 255)) << "nothing drawn";
}

// The window over a blue picture: the half-dark veil, the frame, both
// buttons; the cursor moves with the keys and the confirming button closes
// the game.
TEST_F(ExitWindow, ShowsItselfAndConfirmsWithTheKeys) {
    AskToClose();
    Steps(20);  // the window's opening animation
    std::vector<uint32_t> pixels = Draw();
    EXPECT_TRUE(Near(at(pixels, 3, 3), 0, 0, 128)) << "the veil, " << std::hex << at(pixels, 3, 3);
    EXPECT_TRUE(Near(at(pixels, 80, 57), 0x14, 0x28, 0x5A)) << "the frame, " << std::hex << at(pixels, 80, 57);
    EXPECT_TRUE(Near(at(pixels, 65, 50), 0x40, 0xA0, 0x40)) << "yes, " << std::hex << at(pixels, 65, 50);
    EXPECT_TRUE(Near(at(pixels, 95, 50), 0xB0, 0x40, 0x40)) << "no, " << std::hex << at(pixels, 95, 50);
    EXPECT_TRUE(Near(at(pixels, 95, 46), 0xF0, 0xD0, 0x20)) << "the cursor's edge, " << std::hex << at(pixels, 95, 46);

    m_padSystem.m_pressed = vor::PAD_LEFT;
    Step();
    EXPECT_EQ(Var("$exit_win_cursor_stit"), 0);
    EXPECT_EQ(Var("$exit_keyboard_push"), 0) << "taken by the script";
    Steps(10);
    EXPECT_EQ(Part("exit_window_cursor")->m_x, -120.0f);
    pixels = Draw();
    EXPECT_TRUE(Near(at(pixels, 65, 46), 0xF0, 0xD0, 0x20)) << "the cursor's edge, " << std::hex << at(pixels, 65, 46);
    EXPECT_FALSE(Near(at(pixels, 95, 46), 0xF0, 0xD0, 0x20));

    m_padSystem.m_pressed = vor::PAD_CROSS;
    Step();
    EXPECT_EQ(Var("$exit_win_button_on"), 1);
    EXPECT_EQ(fw::CloseState, 1) << "the script first shows the choice";
    ASSERT_TRUE(StepUntil([] { return fw::CloseState != 1; }));
    EXPECT_EQ(fw::CloseState, 2);
    EXPECT_EQ(Var("$exit_win_end_stit"), 0);
    EXPECT_TRUE(CloseRequestPosted());
    ASSERT_TRUE(StepUntil([&] { return Part("common_yes") == nullptr; })) << "the window closes";
    EXPECT_EQ(Var("$exit_win_button_on"), 0);
}

// Every way of answering, one request after another in the same window:
// the script goes back to waiting after each answer.
TEST_F(ExitWindow, AnswersYesAndNoByEveryInput) {
    enum Input { PAD, KEY, CLICK, RIGHT_CLICK };
    struct Press {
        Input m_input;
        int32_t m_value;  // pad bit, key id, or the clicked part: 0 yes, 1 no
    };
    struct Case {
        const char* m_name;
        std::vector<Press> m_presses;
        bool m_confirmed;
    };
    const Case cases[] = {
        {"pad: left, decide", {{PAD, vor::PAD_LEFT}, {PAD, vor::PAD_CROSS}}, true},
        {"keys: left, decide", {{KEY, 64}, {KEY, 11}}, true},
        {"click on yes", {{CLICK, 0}}, true},
        {"pad: decide on no", {{PAD, vor::PAD_CROSS}}, false},
        {"pad: cancel", {{PAD, vor::PAD_CIRCLE}}, false},
        {"keys: cancel", {{KEY, 12}}, false},
        {"right click", {{RIGHT_CLICK, 0}}, false},
        {"click on no", {{CLICK, 1}}, false},
        {"keys and pad: right, left, right, decide", {{KEY, 65}, {KEY, 64}, {PAD, vor::PAD_RIGHT}, {KEY, 11}}, false},
        {"an unused key, then left and decide", {{KEY, 1}, {PAD, vor::PAD_LEFT}, {PAD, vor::PAD_CROSS}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        AskToClose();
        for (const Press& press : c.m_presses) {
            switch (press.m_input) {
                case PAD: m_padSystem.m_pressed = uint32_t(press.m_value); break;
                case KEY: m_keyboard.m_system.m_pressed[press.m_value] = 1; break;
                case CLICK: {
                    const CgParams* part = Part(press.m_value == 0 ? "common_yes" : "common_no");
                    ASSERT_NE(part, nullptr);
                    PointAt(m_mouse.m_system.m_current, part->m_x, part->m_y);
                    m_mouse.m_system.m_current.m_pressed = 1;
                    break;
                }
                case RIGHT_CLICK: m_mouse.m_system.m_current.m_pressed = 2; break;
            }
            Step();
        }
        EXPECT_EQ(Var("$exit_win_button_on"), c.m_confirmed ? 1 : 4);
        EXPECT_EQ(Var("$exit_win_cursor_stit"), c.m_confirmed ? 0 : 1);
        ASSERT_TRUE(StepUntil([] { return fw::CloseState != 1; }));
        EXPECT_EQ(fw::CloseState, c.m_confirmed ? 2 : 0);
        EXPECT_EQ(CloseRequestPosted(), c.m_confirmed);
        EXPECT_EQ(Var("$exit_win_end_stit"), 0);
        ASSERT_TRUE(StepUntil([&] { return Part("common_yes") == nullptr; }));
    }
}

// A click beside the buttons answers nothing; input waits while the script
// shows a chosen button.
TEST_F(ExitWindow, AClickBesideTheButtonsAndInputDuringTheAnswerDoNothing) {
    AskToClose();
    const CgParams* yes = Part("common_yes");
    PointAt(m_mouse.m_system.m_current, yes->m_x + 70.0f, yes->m_y);
    m_mouse.m_system.m_current.m_pressed = 1;
    Step();
    EXPECT_EQ(Var("$exit_win_button_on"), 0);
    EXPECT_EQ(Var("$exit_win_cursor_stit"), 1);

    m_padSystem.m_pressed = vor::PAD_CIRCLE;
    Step();
    ASSERT_EQ(Var("$exit_win_button_on"), 4);
    m_padSystem.m_pressed = vor::PAD_LEFT;
    Step();
    EXPECT_EQ(Var("$exit_keyboard_push"), 0);
    EXPECT_EQ(Var("$exit_win_cursor_stit"), 1);
    ASSERT_TRUE(StepUntil([] { return fw::CloseState != 1; }));
    EXPECT_EQ(fw::CloseState, 0);
}

// ---- the loading tips ----

class LoadingTips : public ScriptOverlays {
protected:
    // A loading runs while the tips show.
    void SetUp() override {
        ScriptOverlays::SetUp();
        VariableHandle("$loadingtips").Set(1);
    }
    void TearDown() override {
        VariableHandle("$loadingtips").Set(0);
        ScriptOverlays::TearDown();
    }
    TLoadingTips* Open(int32_t post, vor::TaskEventCode value) {
        auto* tips = static_cast<TLoadingTips*>(m_root->AddChild(new TLoadingTips(post, value)));
        EXPECT_TRUE(StepUntil([&] { return Part(tips, "load_r1") != nullptr; }));
        Step();
        return tips;
    }
    static CgParams* Part(TLoadingTips* tips, const char* name) {
        CgParams* params = nullptr;
        if (tips->GetRun() != nullptr) TAvsRun::GetAvsImage(tips->GetRun())->FindPart(Key(name), &params);
        return params;
    }
    static const char* Shown() { return TextSlotTable::GetText(vor::CalcNameHash("item_info")); }
    static float BarX(int32_t tip) { return float(tip) * 25.142859f - 405.42856f; }
};

TEST_F(LoadingTips, StepThroughTheTipsWithTheBarFollowing) {
    TLoadingTips::SetTipIndex(26);
    TLoadingTips* tips = Open(1, 77);
    EXPECT_STREQ(Shown(), GetBankText(5, 26));
    EXPECT_STREQ(Shown(), "Tip 27: Time bonuses reward quick clears.");
    CgParams* bar = Part(tips, "bar");
    EXPECT_EQ(bar->m_x, BarX(26));
    EXPECT_EQ(bar->m_scaleX, 0.6984127f);

    m_pad.m_repeat = vor::PAD_R1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 27);
    EXPECT_STREQ(Shown(), GetBankText(5, 27));
    EXPECT_EQ(bar->m_x, BarX(27));
    m_pad.m_repeat = vor::PAD_R1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 27) << "nothing after the last tip";

    // The bar drawn where it was put: layout (273.4, 280), pixel (114, 80).
    Steps(20);
    std::vector<uint32_t> pixels = Draw();
    EXPECT_TRUE(Near(at(pixels, 114, 80), 255, 255, 255)) << std::hex << at(pixels, 114, 80);
    EXPECT_FALSE(Near(at(pixels, 30, 80), 255, 255, 255));

    // A click on the left arrow steps back; a click beside it does nothing.
    const CgParams* left = Part(tips, "load_l1");
    PointAt(m_mouse.m_game.m_current, left->m_x, left->m_y);
    m_mouse.m_game.m_current.m_pressed = 1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 26);
    EXPECT_EQ(bar->m_x, BarX(26));
    PointAt(m_mouse.m_game.m_current, left->m_x, left->m_y - 20.0f);
    m_mouse.m_game.m_current.m_pressed = 1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 26);
    const CgParams* right = Part(tips, "load_r1");
    PointAt(m_mouse.m_game.m_current, right->m_x, right->m_y);
    m_mouse.m_game.m_current.m_pressed = 1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 27);

    // The loading ends: the next screen shows the tip after 27, which is 0.
    tips->PostEvent(0);
    Step();
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{77}));
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 0);

    TLoadingTips* next = Open(0, 5);
    EXPECT_STREQ(Shown(), GetBankText(5, 0));
    EXPECT_EQ(Part(next, "bar")->m_x, BarX(0));
    m_pad.m_repeat = vor::PAD_L1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 0) << "nothing before the first tip";
    next->PostEvent(0);
    Step();
    EXPECT_EQ(m_root->m_events.size(), 1u) << "no post asked for";
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 1);
}

// The loading over, the screen fades out and its script's end ends the
// task, which posts its value and moves on to the next tip.
TEST_F(LoadingTips, EndWhenTheLoadingIsOver) {
    TLoadingTips::SetTipIndex(3);
    TLoadingTips* tips = Open(1, 9);
    Steps(30);
    ASSERT_EQ(m_root->GetFirstChild(), tips) << "shown while the loading runs";
    VariableHandle("$loadingtips").Set(0);
    ASSERT_TRUE(StepUntil([&] { return m_root->GetFirstChild() == nullptr; }));
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{9}));
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 4);
}

// Until the script has made its parts nothing moves; a tip index outside
// the tips leaves the text as it was.
TEST_F(LoadingTips, WaitsForItsPartsAndKeepsTheTextOfAnIndexOutsideTheTips) {
    TextSlotTable::SetText("item_info", "earlier");
    TLoadingTips::SetTipIndex(40);
    auto* tips = static_cast<TLoadingTips*>(m_root->AddChild(new TLoadingTips(0, 0)));
    m_pad.m_repeat = vor::PAD_L1;
    Step();
    EXPECT_EQ(Part(tips, "bar"), nullptr) << "the pictures are still loading";
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 40);
    EXPECT_STREQ(Shown(), "earlier");
    ASSERT_TRUE(StepUntil([&] { return Part(tips, "load_r1") != nullptr; }));
    m_pad.m_repeat = vor::PAD_L1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 39);
    EXPECT_STREQ(Shown(), "earlier");
    TLoadingTips::SetTipIndex(28);
    m_pad.m_repeat = vor::PAD_L1;
    Step();
    EXPECT_EQ(TLoadingTips::GetTipIndex(), 27);
    EXPECT_STREQ(Shown(), GetBankText(5, 27));
}

}  // namespace
