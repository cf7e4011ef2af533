// The message window on the sample data: its script "menu_window" from the
// script package, its pictures from their package, the system sounds, and
// the player's answer by pad, by keys through the pad slot's key
// assignment, and by mouse, on a 160 x 90 screen (a layout unit is an
// eighth of a pixel and layout (0, 0) is pixel (80, 45)).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../flow/startup/StartupTestSupport.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Keyboard.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "PadSlot.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TMenuWindow.h"
#include "TextSlotTable.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
// Key ids of the default assignment: decide, cancel, right, left.
enum : int32_t { KEY_DECIDE = 11, KEY_CANCEL = 12, KEY_RIGHT = 65, KEY_LEFT = 64 };

int Channel(uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// Within a few steps of an 0xRRGGBB colour.
bool Near(uint32_t pixel, uint32_t rgb, int tolerance = 6) {
    return std::abs(Channel(pixel, 0) - int(rgb >> 16)) <= tolerance &&
           std::abs(Channel(pixel, 8) - int((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(Channel(pixel, 16) - int(rgb & 0xFF)) <= tolerance;
}

// The picture colours of the sample data's "menu_window" package.
constexpr uint32_t FRAME = 0x14285A, YES = 0x40A040, NO = 0x4040C0;
// The buttons carry their words on their left: their colour shows this far
// right of their centres.
constexpr int32_t kPlain = 48;

class MenuWindow : public startuptest::OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        Run(new TSystemSoundLoad, 4);
        m_packages.push_back("menu_window");
        // Pad slot 0 reads the keyboard through the key assignment.
        vor::SetKeyConfigEnabled(false);
        m_mapper.m_keyboards[0] = &m_keyboardDevice;
        m_keyboard.Init();
        vor::RegisterKeyboard(&m_keyboard);
        m_slot.Init(0, &m_keyboard);
        vor::RegisterPadSlot(0, &m_slot.m_game, &m_slot.m_unmapped, &m_slot.m_system);
    }
    void TearDown() override {
        StopBgm();
        vor::RegisterKeyboard(nullptr);
        m_mapper.m_keyboards[0] = nullptr;
        OnScreen::TearDown();
    }

    // One frame: the key held down for it (0 none), pad buttons newly
    // pressed on top of what the keys give, and mouse buttons pressed.
    void Step(uint32_t pad = 0, int32_t key = 0, uint32_t mouse = 0) {
        if (key != 0) m_keyboardDevice.m_recordedKeys[key - 1] = 1;
        m_keyboard.Poll(m_mapper);
        m_slot.Poll(m_mapper, kDt);
        m_slot.m_game.m_pressed |= pad;
        m_slot.m_game.m_repeat |= pad;
        m_mouse.m_game.m_current.m_pressed = mouse;
        Frame(0);
        m_mouse.m_game.m_current.m_pressed = 0;
        if (key != 0) m_keyboardDevice.m_recordedKeys[key - 1] = 0;
    }
    // Frames without input until done() holds; false after the frames a
    // wait may take (the script's package loads on a reader thread).
    template <class Done>
    bool StepUntil(Done done) {
        for (int32_t frame = 0; !done(); ++frame) {
            if (frame == testsupport::kWaitFrameLimit) return false;
            Step();
            testsupport::PaceWaitingFrame(frame);
        }
        return true;
    }

    // Adds a window and waits until it takes input.
    TMenuWindow* Open(int32_t kind, const char* text, int32_t stopMusicOnYes = 0) {
        m_window = static_cast<TMenuWindow*>(m_root->AddChild(new TMenuWindow(kind, text, stopMusicOnYes)));
        m_events = m_root->m_events.size();
        EXPECT_TRUE(StepUntil([&] { return m_window->GetWindowState() == TMenuWindow::STATE_INPUT; }));
        return m_window;
    }
    // Waits until the window has posted and ended; the code it posted, or 0.
    int32_t Answer() {
        EXPECT_TRUE(StepUntil([&] { return m_root->m_events.size() > m_events; }));
        Step();
        EXPECT_EQ(m_root->m_events.size(), m_events + 1) << "one answer";
        for (vor::Task* t = m_root->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            EXPECT_EQ(dynamic_cast<TMenuWindow*>(t), nullptr) << "the window has ended";
        m_window = nullptr;
        return m_root->m_events.size() > m_events ? m_root->m_events.back() : 0;
    }

    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        if (TAvsImage* image = m_window->GetImage()) image->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    // Points the mouse at a layout point.
    void PointAt(float x, float y) {
        const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
        m_mouse.m_game.m_current.m_x = int32_t(w / 2 + x * w / 1280);
        m_mouse.m_game.m_current.m_y = int32_t(h / 2 + y * h / 720);
    }
    // Whether the system cue plays now.
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // The pixel of a layout point.
    static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
        const int32_t px = int32_t(float(WIDTH) / 2 + x * float(WIDTH) / 1280);
        const int32_t py = int32_t(float(HEIGHT) / 2 + y * float(HEIGHT) / 720);
        return pixels[size_t(py) * WIDTH + size_t(px)];
    }

    Zodiv::PFramework::PInputMapper m_mapper;
    Zodiv::PFramework::PInputDeviceKeyboard m_keyboardDevice{nullptr};
    vor::KeyboardState m_keyboard{};
    vor::PadSlot m_slot{};
    TMenuWindow* m_window = nullptr;
    size_t m_events = 0;
};

// The frame fits the text: widths of 18 per single-byte character and 12 per
// byte of a multi-byte one, 32 per line break, and the fixed room for the
// buttons; never smaller than the artwork.
TEST(MenuWindowText, FitsTheFrameToTheText) {
    struct Case {
        int32_t kind;
        std::string text;
        float scaleX, scaleY;
    };
    const std::string japanese30 = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "\xE3\x81\x82";  // 3 bytes each
        return s;
    }();
    const Case cases[] = {
        {1, "abc", 1.0f, 1.0f},                        // 102 wide, widened to 400
        {0, "a\nb\nc\nd", 1.0f, 1.0f},                 // 224 high
        {0, "1\n2\n3\n4\n5\n6\n7\n8", 1.0f, 352.0f / 270.0f},
        {0, std::string(40, 'x'), 768.0f / 500.0f, 1.0f},
        {1, japanese30, 1128.0f / 500.0f, 1.0f},
        {1, "a\r\nb", 1.0f, 1.0f},                     // two breaks: 192 high
        {1, "wide\r\n\r\n\r\n\r\nlines", 1.0f, 384.0f / 270.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TMenuWindow window(c.kind, c.text.c_str(), 0);
        window.FitToText(window.GetText());
        EXPECT_NEAR(window.GetFrameScaleX(), c.scaleX, 1e-4f);
        EXPECT_NEAR(window.GetFrameScaleY(), c.scaleY, 1e-4f);
    }
    // A text beyond the window's buffer is cut, never overrun.
    const std::string huge(5000, 'y');
    TMenuWindow window(0, huge.c_str(), 0);
    EXPECT_EQ(std::string(window.GetText()), huge.substr(0, TMenuWindow::TEXT_SIZE - 1));
}

// A yes/no question: the frame and both buttons, the highlight on yes; left
// and right move it with the cursor sound, without stopping at the ends; the
// decision button on no answers no, closes the window and ends it.
TEST_F(MenuWindow, AYesNoQuestionMovesItsHighlightAndAnswers) {
    Open(TMenuWindow::KIND_YES_NO, "abc");
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("window_text")), "abc");
    EXPECT_EQ(m_window->GetFrameScaleX(), 1.0f);
    EXPECT_EQ(m_window->GetFrameScaleY(), 1.0f);
    EXPECT_FLOAT_EQ(Part("window_text_base")->m_y, -67.5f);
    for (const char* button : {"common_yes_b", "common_no_b", "common_yes", "common_no"})
        EXPECT_FLOAT_EQ(Part(button)->m_y, 55.0f) << button;
    EXPECT_EQ(Part("common_yes_b")->m_alpha, 1.0f);
    EXPECT_EQ(Part("common_no_b")->m_alpha, 1.0f);
    EXPECT_EQ(Part("common_ok_b")->m_alpha, 0.0f);
    for (int32_t i = 0; i < 10; ++i) Step();  // the opening has ended
    EXPECT_FLOAT_EQ(Part("middle_0")->m_scaleX, 1.0f);
    EXPECT_FLOAT_EQ(Part("dummy")->m_scaleY, 1.0f);

    // The highlight pulses over the focused button only.
    std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, 0, -120), FRAME)) << std::hex << At(pixels, 0, -120);
    EXPECT_GT(Channel(At(pixels, -110, 55), 0), 0x90) << "yes lit, " << std::hex << At(pixels, -110, 55);
    EXPECT_TRUE(Near(At(pixels, 110 + kPlain, 55), NO)) << std::hex << At(pixels, 110 + kPlain, 55);
    EXPECT_TRUE(Near(At(pixels, 0, 200), 0)) << "nothing outside the frame";

    const struct {
        uint32_t pad;
        int32_t key;
        int32_t cursor;
    } moves[] = {{vor::PAD_RIGHT, 0, 1}, {vor::PAD_RIGHT, 0, 0}, {0, KEY_LEFT, 1}, {0, KEY_RIGHT, 0}, {vor::PAD_LEFT, 0, 1}};
    for (const auto& move : moves) {
        CSound::StopAll();
        Step(move.pad, move.key);
        EXPECT_EQ(m_window->GetCursor(), move.cursor);
        EXPECT_TRUE(Plays("008_sys_cursor"));
    }
    for (int32_t i = 0; i < 3; ++i) Step();
    pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, -110 + kPlain, 55), YES)) << std::hex << At(pixels, -110 + kPlain, 55);
    EXPECT_GT(Channel(At(pixels, 110, 55), 0), 0x90) << "no lit, " << std::hex << At(pixels, 110, 55);

    CSound::StopAll();
    Step(vor::PAD_CROSS);
    EXPECT_EQ(m_window->GetWindowState(), TMenuWindow::STATE_CLOSING);
    EXPECT_TRUE(Plays("002_sys_decision1"));
    EXPECT_EQ(Answer(), TMenuWindow::RESULT_NO);
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("window_text")), nullptr) << "the slot forgets the copy";
    pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, 0, -120), 0)) << "closed, " << std::hex << At(pixels, 0, -120);
}

// An OK window: a wide text of seven line breaks, the OK button only, no
// cursor; the decision button answers OK.
TEST_F(MenuWindow, AnOkWindowShowsItsButtonAndAnswersOk) {
    Open(TMenuWindow::KIND_OK, "1\n2\n3\n4\n5\n6\n7\nThe last line of this message is long.");
    const float scaleY = 352.0f / 270.0f;
    EXPECT_NEAR(m_window->GetFrameScaleY(), scaleY, 1e-4f);
    EXPECT_NEAR(Part("common_ok_b")->m_y, scaleY * 135.0f - 80.0f, 1e-3f);
    EXPECT_NEAR(Part("common_ok")->m_y, scaleY * 135.0f - 80.0f, 1e-3f);
    EXPECT_EQ(Part("common_yes_b")->m_alpha, 0.0f);
    EXPECT_EQ(Part("common_no_b")->m_alpha, 0.0f);
    EXPECT_EQ(Part("common_ok_b")->m_alpha, 1.0f);
    CSound::StopAll();
    Step(vor::PAD_RIGHT);
    EXPECT_EQ(m_window->GetCursor(), 0);
    EXPECT_FALSE(Plays("008_sys_cursor"));
    for (int32_t i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(Part("middle_0")->m_scaleY, scaleY, 1e-4f);
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_GT(Channel(At(pixels, 0, scaleY * 135.0f - 80.0f), 0), 0x90) << "OK lit";
    EXPECT_TRUE(Near(At(pixels, 0, -160), FRAME)) << "the frame grew, " << std::hex << At(pixels, 0, -160);
    Step(vor::PAD_CROSS);
    EXPECT_EQ(Answer(), TMenuWindow::RESULT_OK);
}

// Every way of answering, each in a new window: the pad's buttons, the keys
// assigned to them, and clicks on the buttons (hidden ones included) or the
// right mouse button; each with its sound.
TEST_F(MenuWindow, AnswersByPadKeysAndMouse) {
    enum Click { NONE, ON_YES, ON_NO, ON_OK, BESIDE, RIGHT };
    struct Input {
        uint32_t pad;
        int32_t key;
        Click click;
    };
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<Input> inputs;
        int32_t result;
        const char* sound;
    };
    const Case cases[] = {
        {"pad: decide on yes", 1, {{vor::PAD_CROSS, 0, NONE}}, TMenuWindow::RESULT_YES, "002_sys_decision1"},
        {"pad: right, decide", 1, {{vor::PAD_RIGHT, 0, NONE}, {vor::PAD_CROSS, 0, NONE}}, TMenuWindow::RESULT_NO,
         "002_sys_decision1"},
        {"pad: cancel", 1, {{vor::PAD_CIRCLE, 0, NONE}}, TMenuWindow::RESULT_CANCEL, "006_sys_cancel"},
        {"pad: cancel an OK window", 0, {{vor::PAD_CIRCLE, 0, NONE}}, TMenuWindow::RESULT_CANCEL, "006_sys_cancel"},
        {"keys: decide", 1, {{0, KEY_DECIDE, NONE}}, TMenuWindow::RESULT_YES, "002_sys_decision1"},
        {"keys: right, decide", 1, {{0, KEY_RIGHT, NONE}, {0, KEY_DECIDE, NONE}}, TMenuWindow::RESULT_NO,
         "002_sys_decision1"},
        {"keys: cancel", 1, {{0, KEY_CANCEL, NONE}}, TMenuWindow::RESULT_CANCEL, "006_sys_cancel"},
        {"keys: decide in an OK window", 0, {{0, KEY_DECIDE, NONE}}, TMenuWindow::RESULT_OK, "002_sys_decision1"},
        {"click on yes", 1, {{0, 0, ON_YES}}, TMenuWindow::RESULT_YES, "002_sys_decision1"},
        {"click on no", 1, {{0, 0, ON_NO}}, TMenuWindow::RESULT_NO, "002_sys_decision1"},
        {"click on OK", 0, {{0, 0, ON_OK}}, TMenuWindow::RESULT_YES, "002_sys_decision1"},
        {"click on the hidden OK of a question", 1, {{0, 0, ON_OK}}, TMenuWindow::RESULT_YES, "002_sys_decision1"},
        {"click on the hidden no of an OK window", 0, {{0, 0, ON_NO}}, TMenuWindow::RESULT_NO, "002_sys_decision1"},
        {"click beside the buttons, then the right button", 1, {{0, 0, BESIDE}, {0, 0, RIGHT}},
         TMenuWindow::RESULT_CANCEL, "006_sys_cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.kind, "Question?");
        for (const Input& input : c.inputs) {
            ASSERT_EQ(m_window->GetWindowState(), TMenuWindow::STATE_INPUT) << "no answer yet";
            uint32_t mouse = 0;
            if (input.click == RIGHT) mouse = 2;
            if (input.click != NONE && input.click != RIGHT) {
                const char* part = input.click == ON_NO ? "common_no_b" : input.click == ON_OK ? "common_ok_b" : "common_yes_b";
                const CgParams* button = Part(part);
                ASSERT_NE(button, nullptr);
                // The hit box is centred 5 units right of the button, 60 high.
                PointAt(button->m_x + 5.0f, button->m_y + (input.click == BESIDE ? 40.0f : 0.0f));
                mouse = 1;
            }
            CSound::StopAll();
            Step(input.pad, input.key, mouse);
        }
        EXPECT_TRUE(Plays(c.sound));
        EXPECT_EQ(Answer(), c.result);
    }
}

// Input in the frames before the window takes it counts for nothing.
TEST_F(MenuWindow, IgnoresInputUntilItIsShown) {
    m_window = static_cast<TMenuWindow*>(m_root->AddChild(new TMenuWindow(1, "Now?", 0)));
    m_events = m_root->m_events.size();
    while (m_window->GetWindowState() != TMenuWindow::STATE_INPUT) {
        ASSERT_NE(m_window->GetWindowState(), TMenuWindow::STATE_CLOSING);
        Step(vor::PAD_CROSS | vor::PAD_CIRCLE, 0, 2);
    }
    Step();
    EXPECT_EQ(m_window->GetWindowState(), TMenuWindow::STATE_INPUT);
    Step(vor::PAD_CROSS);
    EXPECT_EQ(Answer(), TMenuWindow::RESULT_YES);
}

// A yes that starts a game mode stops the music with its own sound; a no,
// a yes by mouse or a window that does not ask keeps it.
TEST_F(MenuWindow, StopsTheMusicOnlyForAYesByTheDecisionButton) {
    struct Case {
        const char* name;
        int32_t kind, stopMusicOnYes;
        uint32_t pad;
        bool click;
        int32_t result;
        const char* sound;
        bool stopped;
    };
    const Case cases[] = {
        {"yes", 1, 1, vor::PAD_CROSS, false, TMenuWindow::RESULT_YES, "001_sys_decision0", true},
        {"OK", 0, 1, vor::PAD_CROSS, false, TMenuWindow::RESULT_OK, "001_sys_decision0", true},
        {"no", 1, 1, vor::PAD_RIGHT, false, TMenuWindow::RESULT_NO, "002_sys_decision1", false},
        {"yes by mouse", 1, 1, 0, true, TMenuWindow::RESULT_YES, "002_sys_decision1", false},
        {"yes, music kept", 1, 0, vor::PAD_CROSS, false, TMenuWindow::RESULT_YES, "002_sys_decision1", false},
        {"cancel", 1, 1, vor::PAD_CIRCLE, false, TMenuWindow::RESULT_CANCEL, "006_sys_cancel", false},
    };
    const SoundId music = MakeSoundId(SHEET_SYSTEM, "007_sys_ng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayBgmId(music, 1.0f, false);
        Open(c.kind, "Start?", c.stopMusicOnYes);
        if (c.pad == vor::PAD_RIGHT) Step(vor::PAD_RIGHT);
        if (c.click) PointAt(Part("common_yes_b")->m_x + 5.0f, Part("common_yes_b")->m_y);
        CSound::StopAll();
        Step(c.pad == vor::PAD_RIGHT ? uint32_t(vor::PAD_CROSS) : c.pad, 0, c.click ? 1u : 0u);
        EXPECT_TRUE(Plays(c.sound));
        EXPECT_EQ(GetCurrentBgm(), c.stopped ? -1 : music);
        EXPECT_EQ(Answer(), c.result);
    }
}

}  // namespace
