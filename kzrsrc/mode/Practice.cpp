/*
 * Runs training as a chain of steps, each a pair of member functions: m_update polls and m_event
 * takes the next code. A stage is made, the party is chosen on it, the enemies and then the stage
 * scripts load, and SpawnAll starts the first wave. From there PracticeRun watches for a game over
 * or an empty field, and both lead through WaveEnd to Respawn and back to PracticeRun. Most
 * handlers ignore the code they get, so the order of events is kept by which handler Go installed
 * last. The wave timer is shared by the game-over wait and the respawn delay and is cleared before
 * each.
 */
#include "Practice.h"

#include <cmath>
#include <cstdio>

#include "ComboHUD.h"
#include "GameControl.h"
#include "GameInit.h"
#include "GamePause.h"
#include "GameTables.h"
#include "ItemCtrl.h"
#include "NameHash.h"
#include "SoundRequest.h"
#include "StageCodes.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TDebugInfo.h"
#include "TEnemyCtrl.h"
#include "TFade.h"
#include "THUD.h"
#include "TPracticeMenu.h"
#include "win32/Win32Crt.h"

namespace {

// Indexes for GetPracticeOption. HP and berserk are percentages, with HP 0 standing for full
// health that also refills during play; the display, ecstasy, behaviour and no-death options count
// as on when not 0.
enum : int32_t {
    OPTION_HP = 0,
    OPTION_BERSERK = 1,
    OPTION_COMBO_DISPLAY = 2,
    OPTION_ECSTASY = 3,
    OPTION_COUNT = 5,
    OPTION_DIFFICULTY = 6,
    OPTION_BEHAVIOUR = 7,
    OPTION_NO_DEATH = 8,
};

constexpr vor::TaskEventCode ENEMIES_LOADED = 2;
constexpr vor::TaskEventCode STAGE_LOADED = 3;
constexpr int32_t RANDOM_KIND = 101;
constexpr float CIRCLE_RADIUS = 500.0f;
constexpr float PI_APPROX = 3.14f;

// A null actor is skipped, so callers can pass a lookup result or a party member without testing
// it first.
void Perform(TActor* actor, const char* action) {
    if (actor == nullptr) return;
    const CHash key(action);
    actor->PostAction(&key, false, false, 1.0f);
}

// The same name is given to AppearGroup and hashed again for every later lookup, so both must come
// from here. The buffer just fits "enemy", ten digits and the terminator.
std::string EnemyName(int32_t entry) {
    char name[16];
    std::snprintf(name, sizeof(name), "enemy%d", entry);
    return name;
}

}  // namespace

// The product is divided as integers, so angles fall on fiftieths of a turn. For j = 1 of 4, 50 /
// 4 gives 12 and the angle is 12 * 3.14 / 25, about 1.51; j = 0 is angle 0. A count of 0 or less
// returns 0 before the division.
float PracticeEnemyAngle(int32_t j, int32_t count) {
    if (count <= 0) return 0.0f;
    return float(50 * j / count) * PI_APPROX / 25.0f;
}

void SpawnPracticeEnemies(TEnemyCtrl* enemies) {
    if (enemies == nullptr) return;
    enemies->Start();
    enemies->ClearActive();
    const int32_t count = GetPracticeOption(OPTION_COUNT);
    const auto* table = static_cast<const float*>(GetPracticeExtra());
    TAcrManager* manager = GetLiveActorManager();
    for (int32_t i = 0; i < GetPracticeEnemyCount(); ++i) {
        const std::string name = EnemyName(i);
        int32_t kind = GetPracticeEnemyKind(i);
        // Rolled once per entry and wave: 0 to 49 gives kind 121, 50 to 99 gives 126, and the
        // entry's whole group shares the result.
        if (kind == RANDOM_KIND) kind = platform::win32::rand() % 100 < 50 ? 121 : 126;
        enemies->AppearGroup(kind, name.c_str(), count);
        // Without a live actor manager the group still appears, but nothing here shows, starts or
        // places its actors.
        for (int32_t j = 0; j < count && manager != nullptr; ++j) {
            TActor* actor = manager->FindActor(CHash(name.c_str()), j);
            if (actor == nullptr) continue;
            Perform(actor, "ATN_SHOW");
            Perform(actor, "ATN_AI");
            if (GetPracticeOption(OPTION_BEHAVIOUR) != 0) Perform(actor, "ATN_PRACTICE_BEHAVIOR_ON");
            if (GetPracticeOption(OPTION_NO_DEATH) != 0) Perform(actor, "ATN_PRACTICE_NDEATH_ON");
            if (table != nullptr) {
                // Records of 16 bytes: x, y, z first.
                const float* at = table + size_t(i + j) * 4;
                actor->SetPosition(at[0], at[1], at[2]);
            } else {
                const float angle = PracticeEnemyAngle(j, count);
                actor->SetPosition(std::sin(angle) * CIRCLE_RADIUS, 0.0f, std::cos(angle) * CIRCLE_RADIUS);
                // Adding about half a turn to the placement angle turns the actor back towards the
                // centre of the circle. Positions from the table leave the rotation alone.
                actor->SetRotationY(angle + PI_APPROX);
            }
            actor->ApplyTransform();
        }
    }
}

// Works by differences, because the status takes gauge and HP changes as amounts to add, heal or
// damage. With the HP option at 30 and a maximum of 2000 the target is 600: a member at 900 takes
// 300 damage, one at 500 is healed by 100. Empty slots are passed over.
void SetupPracticeParty() {
    const float berserk = float(GetPracticeOption(OPTION_BERSERK)) / 100.0f;
    const int32_t hpPercent = GetPracticeOption(OPTION_HP);
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
        CPlayerStatusRef member(CGameControl::GetPartyStatus(slot));
        if (member.Get() == nullptr) continue;
        member.AddBerserkGauge(berserk - member.GetBerserkGauge());
        const float hp = hpPercent == 0 ? member.GetMaxHp() : member.GetMaxHp() * float(hpPercent) / 100.0f;
        if (member.GetHp() > hp) member.Damage(member.GetHp() - hp);
        else member.Heal(hp - member.GetHp());
        // Copied after the HP change, so the recoverable HP equals the new HP and nothing is left
        // over from the last wave.
        member.Get()->m_recoverableHp = member.GetHp();
        for (int32_t weapon = 0; weapon < 2; ++weapon)
            if (WeaponSlot* record = member.GetWeapon(weapon)) CWeaponSlotRef(record).AddGauge(-1.0f);
    }
    CGameControl::ResetCrossGauges();
}

// Polls on every update while the variable is not 0. It must be raised before this task is added,
// or the code is posted on the first update.
int32_t WaitLoadEnd::Update() {
    if (m_variable.Get() != 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_code);
    return vor::TASK_FINISHED;
}

// Clears the story and mission variables so that stage scripts do not see values from an earlier
// mode. The item hold taken here is released by the destructor.
TPractice::TPractice(bool practiceMenu) : m_practiceMenu(practiceMenu) {
    VariableHandle("$hide_elder").Set(0);
    VariableHandle("$chapter").Set(0);
    VariableHandle("$mission").Set(0);
    SetItemsHeld(true);
}

TPractice::~TPractice() { SetItemsHeld(false); }

void TPractice::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_update = update;
    m_event = event;
}

// With the menu, the default handler StartPractice waits for the menu's code; without it, 1 is
// passed directly, as any code but 0 starts the practice.
int32_t TPractice::Init() {
    if (m_practiceMenu) {
        AddChild(new TPracticeMenu);
        return vor::TASK_WAITING;
    }
    return StartPractice(1);
}

int32_t TPractice::Update() { return (this->*m_update)(); }

int32_t TPractice::OnEvent(vor::TaskEventCode code) { return (this->*m_event)(code); }

int32_t TPractice::Wait() { return vor::TASK_WAITING; }

int32_t TPractice::End() {
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    m_step = Step::Ended;
    return vor::TASK_FINISHED;
}

// Code 0 ends the mode before a stage exists. Otherwise the difficulty and the empty first slot
// are set before the stage is created and joins the tree.
int32_t TPractice::StartPractice(vor::TaskEventCode code) {
    if (code == 0) return End();
    VariableHandle("$difficulty").Set(GetPracticeOption(OPTION_DIFFICULTY));
    m_nowLoading.Set(1);
    // The party is chosen on the stage, as for a mission: without one the
    // stage loads every heroine the choice can bring.
    VariableHandle("$player1").Set(-1);
    m_stage = new TGameInit(TGameInit::GAME_FOLDER, "story/chara_select", nullptr, false);
    CGameControl::SetPracticeMode(true);
    AddChild(m_stage);
    Go(Step::WaitSelect, &TPractice::WaitSelect, &TPractice::BeginPractice);
    return vor::TASK_RUNNING;
}

// Tries again on each update until the party choice opens. After that two events are needed: the
// first closes the choice in SelectDone, the second reaches BeginPractice.
int32_t TPractice::WaitSelect() {
    if (!OpenPartyChoice(this)) return vor::TASK_RUNNING;
    Go(Step::WaitSelect, &TPractice::Wait, &TPractice::SelectDone);
    return vor::TASK_WAITING;
}

int32_t TPractice::SelectDone(vor::TaskEventCode) {
    ClosePartyChoice();
    Go(Step::WaitSelect, &TPractice::Wait, &TPractice::BeginPractice);
    return vor::TASK_WAITING;
}

int32_t TPractice::BeginPractice(vor::TaskEventCode) {
    TakeChosenParty();
    m_nowLoading.Set(1);
    if (GetPracticeOption(OPTION_COMBO_DISPLAY) != 0) AddChild(new TComboHUD);
    AddChild(new TGamePause(m_stage));
    m_enemies = static_cast<TEnemyCtrl*>(AddChild(new TEnemyCtrl(ENEMIES_LOADED, true)));
    // The kinds have to be registered before BuildCatalogue is called on them. The control was
    // given ENEMIES_LOADED to report with, and the next event runs LoadStage.
    for (int32_t i = 0; i < GetPracticeEnemyCount(); ++i) m_enemies->AddEnemyId(GetPracticeEnemyKind(i));
    m_enemies->BuildCatalogue();
    Go(Step::Loading, &TPractice::PracticeRun, &TPractice::LoadStage);
    return vor::TASK_WAITING;
}

void TPractice::RunEntryScript() {
    if (m_stage != nullptr && GetPracticePlacement() != nullptr)
        m_stage->RunScript(TGameInit::GAME_FOLDER, GetPracticePlacement());
}

void TPractice::StartMusic() {
    if (const char* music = GetPracticeBgm()) PlayMusic(music, 1.0f);
}

int32_t TPractice::LoadStage(vor::TaskEventCode) {
    m_nowLoading.Set(1);
    VariableHandle("$hud").Set(1);
    RunEntryScript();
    AddChild(new WaitLoadEnd(STAGE_LOADED, "$nowloading"));
    // Replaces just the handler; step and update stay. The next event, meant to be WaitLoadEnd's,
    // spawns the first wave.
    m_event = &TPractice::SpawnAll;
    return vor::TASK_WAITING;
}

int32_t TPractice::SpawnAll(vor::TaskEventCode) {
    SpawnPracticeEnemies(m_enemies);
    SetupPracticeParty();
    AddChild(new TDebugInfo);
    StartMusic();
    Go(Step::Running, &TPractice::PracticeRun, &TPractice::PracticeEvent);
    return vor::TASK_RUNNING;
}

void TPractice::ClearWave() { m_waveTimer = 0.0f; }

int32_t TPractice::PracticeRun() {
    CPlayerStatusRef player(CGameControl::GetPlayerStatus());
    // Once started, the timer runs on even if HP is full again, and the refill comes when it
    // passes HEAL_DELAY. With frames of 0.25 seconds four make exactly 1.0, which is not enough,
    // so the fifth heals.
    if (GetPracticeOption(OPTION_HP) == 0 && (m_recoveryTimer > 0.0f || player.GetHp() < player.GetMaxHp())) {
        m_recoveryTimer += vor::GetFrameTime();
        if (m_recoveryTimer > HEAL_DELAY) {
            m_recoveryTimer = 0.0f;
            player.Heal(player.GetMaxHp() - player.GetHp());
        }
    }
    if (GetPracticeOption(OPTION_ECSTASY) != 0) player.SetEcstasyGauge(3.0f);
    // Tested before the empty field, so a game over in the same frame as the last enemy's end
    // takes the game-over path.
    if (CGameControl::IsGameOver()) {
        CGameControl::SetEnablePause(false);
        ClearWave();
        Go(Step::GameOverWait, &TPractice::GameOverWait, &TPractice::GameOverCode);
        return vor::TASK_RUNNING;
    }
    if (m_enemies != nullptr && m_enemies->IsAllGone()) {
        CGameControl::SetEnablePause(false);
        if (m_stage != nullptr) m_stage->RunScript(TGameInit::GAME_FOLDER, "practice/clear");
        Go(Step::WaveEnd, &TPractice::Wait, &TPractice::WaveEnd);
        return vor::TASK_WAITING;
    }
    return vor::TASK_RUNNING;
}

// Counts GAME_OVER_WAIT seconds, then runs the same clear script as a won wave. An event that
// comes during the count goes to GameOverCode, which enables the pause and returns to PracticeRun.
int32_t TPractice::GameOverWait() {
    m_waveTimer += vor::GetFrameTime();
    if (m_waveTimer < GAME_OVER_WAIT) return vor::TASK_RUNNING;
    if (m_stage != nullptr) m_stage->RunScript(TGameInit::GAME_FOLDER, "practice/clear");
    Go(Step::WaveEnd, &TPractice::Wait, &TPractice::WaveEnd);
    return vor::TASK_WAITING;
}

int32_t TPractice::GameOverCode(vor::TaskEventCode) {
    CGameControl::SetEnablePause(true);
    Go(Step::Running, &TPractice::PracticeRun, &TPractice::PracticeEvent);
    return vor::TASK_RUNNING;
}

int32_t TPractice::WaveEnd(vor::TaskEventCode) {
    VariableHandle("$hud").Set(0);
    VariableHandle("$placement_end").Set(1);
    if (m_enemies != nullptr) m_enemies->DisappearActive();
    // Must happen before PracticeRun is installed again, since a game over still set would end the
    // new wave at once.
    CGameControl::ClearGameOver();
    THUD::ClearBosses();
    ClearWave();
    Go(Step::Respawn, &TPractice::Respawn, &TPractice::PracticeEvent);
    return vor::TASK_RUNNING;
}

// Enemy names are reused by each wave, so it waits until actor 0 of every entry can no longer be
// found, and at least RESPAWN_DELAY, before spawning under those names again.
int32_t TPractice::Respawn() {
    m_waveTimer += vor::GetFrameTime();
    if (IsActorManagerAlive() && GetActorManager() != nullptr) {
        for (int32_t i = 0; i < GetPracticeEnemyCount(); ++i)
            if (GetActorManager()->FindActor(CHash(EnemyName(i).c_str()), 0) != nullptr) return vor::TASK_RUNNING;
    }
    if (m_waveTimer < RESPAWN_DELAY) return vor::TASK_RUNNING;
    SpawnPracticeEnemies(m_enemies);
    SetupPracticeParty();
    RunEntryScript();
    StartMusic();
    Go(Step::Running, &TPractice::PracticeRun, &TPractice::PracticeEvent);
    return vor::TASK_RUNNING;
}

// Give-up ends the mode and restart begins a new wave on the same stage, without loading it again.
// Other codes leave the task's state as it is.
int32_t TPractice::PracticeEvent(vor::TaskEventCode code) {
    if (code == STAGE_GIVE_UP) return End();
    if (code != STAGE_RESTART) return GetState();
    AddChild(new TGamePause(m_stage));
    if (m_stage != nullptr) m_stage->Resume();
    CGameControl::SetPauseFlags(0);
    CGameControl::SetEnablePause(false);
    VariableHandle("$placement_end").Set(1);
    for (TActor* member : {CGameControl::GetPlayerActor(), CGameControl::GetNextPlayerActor()}) {
        Perform(member, "ATN_STANDBY");
        Perform(member, "ATN_HIDE");
    }
    if (m_enemies != nullptr) m_enemies->DisappearActive();
    TFade::StartFade(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // Respawn measures its delay with this timer, so it has to start from 0.
    ClearWave();
    Go(Step::Respawn, &TPractice::Respawn, &TPractice::PracticeEvent);
    return vor::TASK_RUNNING;
}
