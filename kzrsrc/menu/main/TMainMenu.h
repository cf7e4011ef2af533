#pragma once
// The main menu. Its layout script "mainmenu" draws the ten frames and moves
// the cursor itself; the screen and the script talk through seven named
// variables. The screen adds the mouse, the help line, the questions before
// going back to the title or quitting the game, the fade-out, and turns the
// chosen entry into the number of the next menu controller, which it posts.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;

class TMainMenu : public vor::zodiv::ZodivTask {
public:
    // "$main_menu_status".
    enum : int32_t {
        STATUS_CONSTRUCTED = 0,
        STATUS_STARTING = 1,
        STATUS_ACTIVE = 3,
        STATUS_CHOSEN = 4,
        STATUS_POST_CHOICE = 5,
        STATUS_POST_TITLE = 7,
        STATUS_ASK_TITLE = 8,
        STATUS_ASKING = 9,
        STATUS_FADE_OUT = 10,
        STATUS_CLOSING = 11,
        STATUS_ASK_QUIT = 12,
    };
    // "$main_menu_result" values beyond the menus.
    enum : int32_t { RESULT_TITLE = 12, RESULT_QUIT = 13 };
    static constexpr int32_t FRAME_COUNT = 10;

    TMainMenu();
    ~TMainMenu() override;

    int32_t Init() override;
    int32_t Update() override;
    // The question window's answer, taken only while it is open.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The controller an entry leads to (1 story start ... 11 additional
    // content); the main menu again for any other.
    static int32_t MenuIdForResult(int32_t result);

    // Null once the layout's runner has ended.
    TAvsImage* GetImage() const { return m_run != nullptr ? m_image : nullptr; }

private:
    void ReadMouse();
    void ShowHelp();
    void Ask(int32_t textEntry);

    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
    VariableHandle m_status{"$main_menu_status"};
    VariableHandle m_result{"$main_menu_result"};
    VariableHandle m_cursor{"$main_menu_cursor"};
    VariableHandle m_isGallery{"$main_menu_is_gallery"};
    VariableHandle m_mousePos{"$mainmenu_mouse_pos"};
    VariableHandle m_returnFlag{"$mainmenu_return_flg"};
    VariableHandle m_mouseOnExit{"$mainmenu_mouse_on_exit_flg"};
    TMenuHelp* m_help = nullptr;
    int32_t m_shownHelp = -1;
    float m_closeTimer = 0.0f;
    uint8_t m_quit = 0;
};
