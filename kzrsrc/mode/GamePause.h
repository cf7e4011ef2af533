#pragma once
// The pause beside a playable stage: it brings up the heads-up display,
// opens the pause menu (or, at a statue, the statue menu), runs the statue's
// purify, the photo mode, the pause behind a fence result, the stage held
// while the quick-time crack overlay runs and the game-over screen, and turns restart and give-up into the stage codes for the mode.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAcrCamManager;
class TGameInit;

class TGamePause : public vor::zodiv::ZodivTask {
public:
    static constexpr const char* MENU_FOLDER = "make_data/AvsScript/Q5/menu";
    static constexpr int32_t STATUE_QUEST = 11;
    // The battle setting's modes: from the pause menu (view only, no shop)
    // and at a statue (equipment and shop).
    static constexpr int32_t PAUSE_MENU_MODE = 1;
    static constexpr int32_t STATUE_MENU_MODE = 2;

    explicit TGamePause(TGameInit* stage);
    ~TGamePause() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    enum class Step { Watch, PauseMenu, SubScreen, PhotoMode, StatueMenu, BarrierPause, Crack, GameOver };
    Step GetStep() const { return m_step; }
    // The statue in reach this frame (0 for none).
    int32_t GetStatueId() const { return m_statue; }

private:
    using UpdateStep = int32_t (TGamePause::*)();
    using EventStep = int32_t (TGamePause::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    int32_t Ignore(vor::TaskEventCode code);
    int32_t Wait();
    int32_t Idle();
    int32_t PauseWatch();
    void HoldGame();
    void ReleaseGame();
    void Purify();
    void OpenPauseMenu(int32_t playSound);
    // A screen over the pause menu; the menu comes back when it closes.
    void OpenSubScreen(vor::Task* screen);
    int32_t PauseMenuResult(vor::TaskEventCode code);
    int32_t ReopenPause(vor::TaskEventCode code);
    int32_t PhotoModeDone(vor::TaskEventCode code);
    int32_t StatueMenuDone(vor::TaskEventCode code);
    int32_t BarrierPauseWait();
    int32_t CrackWait();
    int32_t GameOverChoice(vor::TaskEventCode code);
    void PostToMode(vor::TaskEventCode code);

    TGameInit* m_stage;
    TAcrCamManager* m_photoCamera = nullptr;
    float m_savedTimeScale = 1.0f;
    VariableHandle m_pauseResult{"$pause_result"};
    VariableHandle m_barrierPause{"$barrier_result_pause"};
    VariableHandle m_megami{"$megami"};
    int32_t m_statue = 0;
    Step m_step = Step::Watch;
    UpdateStep m_updateStep = &TGamePause::PauseWatch;
    EventStep m_eventStep = &TGamePause::Ignore;
};
