#pragma once
// The pause screen during play. Its layout script "pause_menu" owns the
// cursor and the choice (left in "$pause_result" when it ends); the task
// adds the mouse, the help line, the refusal of entries the run forbids
// (the item menu and the quests in practice, the item menu in a mission
// without items), the questions before restarting, giving up and quitting,
// and quitting the program after its fade.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;

class TPauseMenu : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_LAYOUT = 0, STATE_ACTIVE = 1, STATE_ASKING = 2, STATE_CONFIRMED = 3 };
    static constexpr int32_t MOUSE_POSITIONS = 7;

    // playSound: 1 for a fresh pause (the pause sound plays), 0 on the way
    // back from a sub-screen.
    explicit TPauseMenu(int32_t playSound);
    ~TPauseMenu() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The question's text entry of group 0 for a cursor; -1 for none.
    static int32_t QuestionFor(int32_t cursor);

    int32_t GetState() const { return m_state; }
    TAvsImage* GetImage() const { return m_run != nullptr ? m_image : nullptr; }

private:
    void ReadMouse();

    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
    TMenuHelp* m_help = nullptr;
    int32_t m_shownHelp = -1;
    VariableHandle m_cursor{"$pause_cursor"};
    VariableHandle m_windowWait{"$window_wait"};
    int32_t m_state = STATE_LAYOUT;
    uint8_t m_fadeSeen = 0;
    VariableHandle m_enable{"$is_enable_quest_on_practice"};
};
