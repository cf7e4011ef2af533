#pragma once
// The practice mode: a training stage with the enemies chosen in the
// practice settings, respawned wave after wave; the party is reset with
// each wave, HP can be kept full, and a game over ends the wave after a
// while instead of showing the game-over screen.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TEnemyCtrl;
class TGameInit;

class TPractice : public vor::zodiv::ZodivTask {
public:
    static constexpr float HEAL_DELAY = 1.0f;
    static constexpr float GAME_OVER_WAIT = 5.0f;
    static constexpr float RESPAWN_DELAY = 0.1f;

    // practiceMenu: the practice menu comes first; otherwise the party
    // choice starts at once.
    explicit TPractice(bool practiceMenu);
    ~TPractice() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    enum class Step { Menu, WaitSelect, Loading, Running, GameOverWait, WaveEnd, Respawn, Ended };
    Step GetStep() const { return m_step; }
    TGameInit* GetStage() const { return m_stage; }
    TEnemyCtrl* GetEnemies() const { return m_enemies; }

private:
    using UpdateStep = int32_t (TPractice::*)();
    using EventStep = int32_t (TPractice::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    int32_t Wait();
    int32_t WaitSelect();
    int32_t PracticeRun();
    int32_t GameOverWait();
    int32_t Respawn();
    int32_t StartPractice(vor::TaskEventCode code);
    int32_t SelectDone(vor::TaskEventCode code);
    int32_t BeginPractice(vor::TaskEventCode code);
    int32_t LoadStage(vor::TaskEventCode code);
    int32_t SpawnAll(vor::TaskEventCode code);
    int32_t GameOverCode(vor::TaskEventCode code);
    int32_t WaveEnd(vor::TaskEventCode code);
    int32_t PracticeEvent(vor::TaskEventCode code);
    int32_t End();
    void RunEntryScript();
    void StartMusic();
    void ClearWave();

    TGameInit* m_stage = nullptr;
    TEnemyCtrl* m_enemies = nullptr;
    VariableHandle m_nowLoading{"$nowloading"};
    float m_waveTimer = 0.0f;
    float m_recoveryTimer = 0.0f;
    bool m_practiceMenu;
    Step m_step = Step::Menu;
    UpdateStep m_update = &TPractice::Wait;
    EventStep m_event = &TPractice::StartPractice;
};

// The wave's enemies: each practice entry's kind under "enemy<entry>", as
// many as the settings say, shown, thinking and placed.
void SpawnPracticeEnemies(TEnemyCtrl* enemies);
// Gauges and HP of the four party slots as the settings say.
void SetupPracticeParty();
// Where the j-th of count enemies stands without a position table: the
// angle about the vertical axis on the circle of radius 500.
float PracticeEnemyAngle(int32_t j, int32_t count);

// Posts its code to its parent once its variable is 0, and ends.
class WaitLoadEnd : public vor::zodiv::ZodivTask {
public:
    WaitLoadEnd(vor::TaskEventCode code, const char* variable) : m_code(code), m_variable(variable) {}
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override;

private:
    vor::TaskEventCode m_code;
    VariableHandle m_variable;
};
