#pragma once
// The menus between two game modes. The game flow creates the menu
// controller with the mode the player returns from; it keeps the background
// frame and the fifteen menu controllers, of which one is current, and opens
// the controller whose number the current one's screen chose. A screen that
// starts a game mode sets the exit code and flag instead: the controller then
// posts the code to the game flow and ends with the whole menu tree.
#include <cstdint>

#include "MenuControllers.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsRun;
class TMainMenuFrame;

class TMenuCtrl : public vor::zodiv::ZodivTask {
public:
    // Entry modes: 1 story start, 2 chapter select, 3 mission select, 4
    // practice settings; any other value the main menu.
    explicit TMenuCtrl(int32_t entryMode);
    ~TMenuCtrl() override;

    int32_t Init() override;
    int32_t Update() override;
    // Whatever reaches the controller itself ends the menus with the exit code.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Builds the fifteen controllers and opens the one of the entry mode.
    void CreateControllers();

    // The entry mode of the latest menus (0 once the main menu was chosen for it).
    static int32_t GetEntryMode();

    int32_t GetPhase() const { return m_phase; }
    int32_t GetCurrent() const { return m_current; }
    CMenuCtrlBase* GetController(int32_t number) const;
    TMainMenuFrame* GetFrame() const { return m_frame; }

private:
    // Makes the controller current, opens it and notes the menu kind.
    void OpenController(int32_t number);
    int32_t PostExitCode();

    TAvsRun* m_run = nullptr;
    CMenuCtrlBase* m_controllers[MENU_CTRL_COUNT] = {};
    int32_t m_current = MENU_CTRL_MAIN;
    int32_t m_phase = 0;
    VariableHandle m_isMainMenu{"$is_main_menu"};
    TMainMenuFrame* m_frame = nullptr;
};
