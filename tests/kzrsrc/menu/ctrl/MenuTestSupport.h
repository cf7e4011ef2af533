#pragma once
// The menus on the sample data, drawn: the start-up suites' screen with the
// text bank loaded, the quest prizes read, progress and menu state reset,
// and pad 0 fed either directly or through the keyboard of a polled pad
// slot. Helpers find tasks in the tree, press buttons for one frame and
// read the pixels of the layout's points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../flow/startup/StartupTestSupport.h"
#include "CustomData.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Keyboard.h"
#include "MenuControllers.h"
#include "MenuState.h"
#include "MenuTasks.h"
#include "OptionSettings.h"
#include "PadSlot.h"
#include "RecordData.h"
#include "TAvsRun.h"
#include "TGameSave.h"
#include "TMainMenu.h"
#include "TMenuCtrl.h"
#include "TMenuWindow.h"
#include "TTextBankCtrl.h"
#include "TaskTestSupport.h"
#include "TextBank.h"
#include "win32/Win32Message.h"

namespace menutest {

namespace w32 = platform::win32;

// Key ids of the default key assignment: decide, cancel, up, down.
enum : int32_t { KEY_DECIDE = 11, KEY_CANCEL = 12, KEY_UP = 66, KEY_DOWN = 67 };

// 0xAABBGGRR.
inline int Red(uint32_t pixel) {
    return int(pixel & 0xFF);
}
inline int Green(uint32_t pixel) {
    return int((pixel >> 8) & 0xFF);
}
inline int Blue(uint32_t pixel) {
    return int((pixel >> 16) & 0xFF);
}
inline bool Near(uint32_t pixel, int r, int g, int b, int tolerance = 8) {
    return std::abs(Red(pixel) - r) <= tolerance && std::abs(Green(pixel) - g) <= tolerance &&
           std::abs(Blue(pixel) - b) <= tolerance;
}

// The twelve weapon variables outlive a test: equipping writes them.
inline void ResetWeaponVariables() {
    VariableHandle weapon("$hinata_weapon0");
    for (int32_t i = 0; i < 12; ++i, weapon.Advance(1)) weapon.Set(0);
}

// The first task of type T at or below task, depth first.
template <class T>
T* Find(vor::Task* task) {
    for (vor::Task* t = task; t != nullptr; t = t->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(t)) return found;
        if (T* below = Find<T>(t->GetFirstChild())) return below;
    }
    return nullptr;
}

// The screen's layout script ends as a script does: its runner posts 0 to
// the screen and goes at the end of the next frame's run of its list.
inline void EndLayout(vor::Task* screen) {
    TAvsRun* run = Find<TAvsRun>(screen->GetFirstChild());
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->GetParent(), screen);
    screen->PostEvent(0);
    run->SetState(vor::TASK_FINISHED);
}

// Every task of type T below task, in tree order.
template <class T>
void FindAll(vor::Task* task, std::vector<T*>& found) {
    for (vor::Task* t = task; t != nullptr; t = t->GetNextSibling()) {
        if (auto* match = dynamic_cast<T*>(t)) found.push_back(match);
        FindAll<T>(t->GetFirstChild(), found);
    }
}

inline void ResetProgress() {
    std::memset(GetRecordData(), 0, sizeof(RecordData));
    const std::vector<uint8_t> quests(GetQuestSaveSize(), 0);
    LoadQuestData(quests.data());
    ResetCustomData();
}

inline void ResetMenuState() {
    SetMenuExitFlag(0);
    SetMenuExitCode(0);
    SetMenuEntryKind(MENU_ENTRY_MAIN);
    ClearUnlockMessage();
    for (const char* name :
         {"$main_menu_status", "$main_menu_result", "$main_menu_cursor", "$mainmenu_mouse_pos", "$is_main_menu",
          "$nowsaveing", "$last_chapter_select", "$last_mission_select", "$last_difficulty"})
        VariableHandle(name).Set(0);
}

class MenuScreen : public startuptest::OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        Run(new TTextBankCtrl(1), m_root->m_events.size() + 1);
        ASSERT_EQ(m_root->m_events.back(), 1) << "the text bank loaded";
        std::ifstream file("System/QuestPrize.bin", std::ios::binary);
        const std::vector<uint8_t> prizes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_TRUE(LoadQuestPrizeTable(prizes.data(), prizes.size()));
        ResetProgress();
        ResetMenuState();
        Zodiv::PFramework::CloseState = 0;
        w32::testing::ClearMessageQueue();
        m_packages = {"menu_ctrl", "mainmenu_frame", "mainmenu", "menu_window", "menu_help", "option", "prise_window", "questmode",
                      "chapter_select", "practice", "gallery"};
        m_root->m_events.clear();
    }
    void TearDown() override {
        OnScreen::TearDown();
        vor::RegisterKeyboard(nullptr);
        ResetProgress();
        ResetMenuState();
        w32::testing::ClearMessageQueue();
    }

    // The menus opened at the entry mode, run until their controllers exist.
    TMenuCtrl* OpenMenus(int32_t entryMode) {
        m_menu = static_cast<TMenuCtrl*>(m_root->AddChild(new TMenuCtrl(entryMode)));
        EXPECT_TRUE(FramesUntil([&] { return m_menu->GetPhase() == 1; }));
        return m_menu;
    }

    // Frames without input until done() holds; false after the frames a
    // wait may take (saves run on worker threads).
    template <class Done>
    bool FramesUntil(Done done) {
        for (int32_t frame = 0; !done(); ++frame) {
            if (frame == testsupport::kWaitFrameLimit) return false;
            Frame(0);
            testsupport::PaceWaitingFrame(frame);
        }
        return true;
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame(0);
    }
    // Frames until no save runs any more.
    bool SavesDone() {
        return FramesUntil([&] {
            return Find<TGameSave>(m_root->GetFirstChild()) == nullptr && VariableHandle("$nowsaveing").Get() == 0;
        });
    }
    // Pressed for one frame, then released for one.
    void Press(uint32_t buttons) {
        Frame(buttons);
        Frame(0);
    }

    // Pad 0 from here on polled from a pad slot that reads the keyboard.
    void UseKeyboard() {
        m_mapper.m_keyboards[0] = &m_keyboardDevice;
        m_keyboard.Init();
        vor::RegisterKeyboard(&m_keyboard);
        m_slot.Init(0, &m_keyboard);
        vor::RegisterPadSlot(0, &m_slot.m_game, &m_slot.m_unmapped, &m_slot.m_system);
    }
    // A key held for one frame, then released for one, the pad slot polled
    // before each frame as the application does.
    void PressKey(int32_t key) {
        for (bool down : {true, false}) {
            m_keyboardDevice.m_recordedKeys[key - 1] = down ? 1 : 0;
            m_keyboard.Poll(m_mapper);
            m_slot.Poll(m_mapper, 1.0f / 60.0f);
            m_root->RunRoot(1.0f / 60.0f);
        }
    }

    // The main menu once it takes input; null until then.
    TMainMenu* ActiveMainMenu() {
        TMainMenu* menu = Find<TMainMenu>(m_root->GetFirstChild());
        return menu != nullptr && VariableHandle("$main_menu_status").Get() == TMainMenu::STATUS_ACTIVE ? menu
                                                                                                        : nullptr;
    }
    // The message window once it takes input; null until then.
    TMenuWindow* AskingWindow() {
        TMenuWindow* window = Find<TMenuWindow>(m_root->GetFirstChild());
        return window != nullptr && window->GetWindowState() == TMenuWindow::STATE_INPUT ? window : nullptr;
    }
    // Answers the open window with the pad: yes (or OK) or no.
    void Answer(bool yes) {
        ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
        if (!yes) Press(vor::PAD_RIGHT);
        Press(vor::PAD_CROSS);
    }

    // The pixel at a layout point (1280 x 720 about the centre).
    static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
        const int32_t px = int32_t(float(WIDTH) / 2 + x * float(WIDTH) / 1280.0f);
        const int32_t py = int32_t(float(HEIGHT) / 2 + y * float(HEIGHT) / 720.0f);
        return pixels[size_t(py) * WIDTH + size_t(px)];
    }
    // The mouse on a layout point, in pixels of the screen size.
    void PointAt(float x, float y) {
        const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
        m_mouse.m_game.m_current.m_x = int32_t(w / 2 + x * w / 1280);
        m_mouse.m_game.m_current.m_y = int32_t(h / 2 + y * h / 720);
    }
    // A click of button 1 (left) or 2 (right) for one frame.
    void Click(uint32_t button) {
        m_mouse.m_game.m_current.m_pressed = button;
        Frame(0);
        m_mouse.m_game.m_current.m_pressed = 0;
        Frame(0);
    }

    static bool CloseRequestPosted() {
        w32::MSG message{};
        return w32::PeekMessageA(&message, nullptr, w32::WM_CLOSE, w32::WM_CLOSE, w32::PM_REMOVE) != 0;
    }

    TMenuCtrl* m_menu = nullptr;
    Zodiv::PFramework::PInputMapper m_mapper;
    Zodiv::PFramework::PInputDeviceKeyboard m_keyboardDevice{nullptr};
    vor::KeyboardState m_keyboard{};
    vor::PadSlot m_slot{};
};

}  // namespace menutest
