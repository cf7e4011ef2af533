#pragma once
// The game's top-level flow, from the opening movie to the main menu and
// back to the menus after each mode: the movie, the system sounds, the
// warning while the title set-up loads, the achievements, the prologue, the
// save-slot choice, the save file loaded or made, the title, the main menu.
#include <cstdint>

#include "SaveSlotSelect.h"
#include "ZodivTask.h"

class TAvsRun;
class TMenuInit;

class TStartup : public vor::zodiv::ZodivTask {
public:
    // Closing the window quits at once until the title is up.
    TStartup();
    ~TStartup() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Where the flow is, for the curious (tests, debug texts).
    enum class Step {
        Begin, Movie, SystemSounds, Warning, Achievements, Prologue, SlotChoice, Load, NewFile,
        TitleInit, Title, MainMenu, ModeRunning, MenuReturn, MenuStart,
        Stopped  // a task the flow waits on could not be made: the run ends
    };
    Step GetStep() const { return m_step; }
    int32_t GetMenuReturnMode() const { return m_menuReturnMode; }
    TMenuInit* GetMenuInit() const { return m_menuInit; }

    static constexpr const char* SCRIPT_FOLDER = "make_data/AvsScript/Q5/";

    // The game modes sit above the start-up flow: the program installs what
    // makes the mode of a main-menu code (1 to 5). Without it the flow
    // starts no mode and waits at ModeRunning.
    using ModeMaker = vor::Task* (*)(int32_t menuCode);
    static void SetModeMaker(ModeMaker maker);

    // A task the flow would wait on that could not be made (memory refused):
    // the run ends as a failure, saying why. False then.
    static bool EndRunUnlessMade(const void* child, const char* what);

private:
    using UpdateStep = int32_t (TStartup::*)();
    using EventStep = int32_t (TStartup::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    // A step that only waits for its child's code.
    int32_t Wait();
    // A child the step waits on that could not be made (memory refused)
    // would leave the flow waiting for ever: the run ends as a failure,
    // saying why. False then.
    bool Made(const void* child, const char* what);

    int32_t BeginUpdate();
    int32_t MovieUpdate();
    int32_t MovieEvent(vor::TaskEventCode code);
    int32_t SystemSoundsUpdate();
    int32_t SystemSoundsEvent(vor::TaskEventCode code);
    int32_t WarningUpdate();
    int32_t WarningEvent(vor::TaskEventCode code);
    int32_t AchievementsUpdate();
    int32_t AchievementsEvent(vor::TaskEventCode code);
    int32_t PrologueUpdate();
    int32_t PrologueEvent(vor::TaskEventCode code);
    int32_t SlotChoiceUpdate();
    int32_t SlotChoiceEvent(vor::TaskEventCode code);
    int32_t LoadUpdate();
    int32_t LoadEvent(vor::TaskEventCode code);
    int32_t NewFileUpdate();
    int32_t NewFileEvent(vor::TaskEventCode code);
    int32_t TitleInitUpdate();
    int32_t TitleInitEvent(vor::TaskEventCode code);
    int32_t TitleEvent(vor::TaskEventCode code);
    int32_t MainMenuEvent(vor::TaskEventCode code);
    int32_t ModeRunningEvent(vor::TaskEventCode code);
    int32_t MenuReturnUpdate();
    int32_t MenuReturnEvent(vor::TaskEventCode code);
    int32_t MenuStartUpdate();

    TAvsRun* m_saveChoice = nullptr;  // the "savechois" runner while it runs
    CSaveSlotSelect m_slots;
    TMenuInit* m_menuInit = nullptr;
    int32_t m_menuReturnMode = 0;
    Step m_step = Step::Begin;
    UpdateStep m_update = &TStartup::BeginUpdate;
    EventStep m_event = nullptr;
};
