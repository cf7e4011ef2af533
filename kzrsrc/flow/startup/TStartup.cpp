/*
 * Runs the game as a chain of steps, each held as method pointers: one called on every Update and,
 * where set, one called with a child's code. A typical step adds a child in its update method,
 * then parks on Wait with an event method, which in turn picks the next update method. Two loops
 * break the straight order: Load and NewFile alternate while the load answers that there is no
 * file, and menus and modes follow each other until the run ends.
 */
#include "TStartup.h"

#include "Achievements.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Mouse.h"
#include "Pad.h"
#include "SaveState.h"
#include "ScriptVariables.h"
#include "SoundSheets.h"
#include "TErrorDialog.h"
#include "TAvsRun.h"
#include "TGameSave.h"
#include "TMenuInit.h"
#include "TOption.h"
#include "TTitleInit.h"
#include "ZodivPrint.h"

namespace {

constexpr uint32_t PAD_START = 0x200;
constexpr uint32_t MOUSE_LEFT = 1;
constexpr vor::TaskEventCode LOAD_NO_FILE = -3;

TStartup::ModeMaker s_modeMaker = nullptr;

}  // namespace

// Has to run before the main menu's first choice: with no maker installed, codes 1 to 5 start no
// mode and the menus reopen at once.
void TStartup::SetModeMaker(ModeMaker maker) { s_modeMaker = maker; }

TStartup::TStartup() { Zodiv::PFramework::QuitConfirmed = true; }

TStartup::~TStartup() = default;

// Only swaps the pointers: the new update method first runs on the next Update, not inside Go.
// update must not be null, as Update calls it unchecked; a null event makes OnEvent ignore codes
// and answer the current state.
void TStartup::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_update = update;
    m_event = event;
}

int32_t TStartup::Update() {
    // A click counts only while the variable is 1 and turns it to 2, so it is taken once until
    // something sets 1 again.
    VariableHandle titleMouse("$title_mouse_on");
    if (titleMouse.Get() == 1 && vor::GetMouse(0).IsPressed(MOUSE_LEFT)) titleMouse.Set(2);
    VariableHandle titleNow("$title_now_flg");
    if (titleNow.Get() == 1) {
        // From the title on, closing the window asks first.
        Zodiv::PFramework::QuitConfirmed = false;
        titleNow.Set(0);
    }
    return (this->*m_update)();
}

int32_t TStartup::OnEvent(vor::TaskEventCode code) {
    return m_event != nullptr ? (this->*m_event)(code) : GetState();
}

// The flow never leaves the running state: while a step waits for its
// child's code, the per-frame checks above still run (the title's click, and
// the word that the title is up, after which a close asks first).
int32_t TStartup::Wait() { return vor::TASK_RUNNING; }

// Static because TMenuInit checks its own children with it too. It only sets the exit code and the
// quit flag; on false the caller still has to stop its own work.
bool TStartup::EndRunUnlessMade(const void* child, const char* what) {
    if (child != nullptr) return true;
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "The start-up cannot go on: no memory for %s\n", what);
    if (Zodiv::PFramework::PApplication* app = Zodiv::PFramework::PApplication::GetApplication()) {
        app->m_exitCode = 1;
        app->m_quitting = true;
    }
    return false;
}

// On failure the flow already stands at Stopped, with no event method, when this returns. The
// caller must then return at once: a Go of its own would overwrite Stopped and set the chain
// moving again.
bool TStartup::Made(const void* child, const char* what) {
    if (EndRunUnlessMade(child, what)) return true;
    Go(Step::Stopped, &TStartup::Wait, nullptr);
    return false;
}

int32_t TStartup::BeginUpdate() {
    Go(Step::Movie, &TStartup::MovieUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::MovieUpdate() {
    if (!Made(AddChild(new TAvsRun(SCRIPT_FOLDER, "movie", nullptr)), "the movie")) return Wait();
    Go(Step::Movie, &TStartup::Wait, &TStartup::MovieEvent);
    return Wait();
}

int32_t TStartup::MovieEvent(vor::TaskEventCode) {
    Go(Step::SystemSounds, &TStartup::SystemSoundsUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::SystemSoundsUpdate() {
    if (!Made(AddChild(new TSystemSoundLoad), "the system sounds")) return Wait();
    Go(Step::SystemSounds, &TStartup::Wait, &TStartup::SystemSoundsEvent);
    return Wait();
}

// Starts two children side by side: the warning script, and the title set-up, which keeps loading
// behind the steps that follow and stays as a child.
int32_t TStartup::SystemSoundsEvent(vor::TaskEventCode) {
    if (!Made(AddChild(new TAvsRun(SCRIPT_FOLDER, "warning", nullptr)), "the warning")) return Wait();
    if (!Made(AddChild(new TTitleInit), "the title set-up")) return Wait();
    TOption::ApplyAllOptions();
    Go(Step::Warning, &TStartup::WarningUpdate, &TStartup::WarningEvent);
    return vor::TASK_RUNNING;
}

// A press only sets $demoskip, and only while $skip is 1; the step itself ends when a code reaches
// WarningEvent.
int32_t TStartup::WarningUpdate() {
    const bool pressed = vor::GetPad(0).IsPressed(PAD_START) || vor::GetMouse(0).IsPressed(MOUSE_LEFT);
    if (pressed && VariableHandle("$skip").Get() == 1) VariableHandle("$demoskip").Set(1);
    return vor::TASK_RUNNING;
}

int32_t TStartup::WarningEvent(vor::TaskEventCode) {
    Go(Step::Achievements, &TStartup::AchievementsUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::AchievementsUpdate() {
    if (!Made(AddChild(new TAchievementSetup), "the achievements")) return Wait();
    Go(Step::Achievements, &TStartup::Wait, &TStartup::AchievementsEvent);
    return Wait();
}

int32_t TStartup::AchievementsEvent(vor::TaskEventCode) {
    Go(Step::Prologue, &TStartup::PrologueUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::PrologueUpdate() {
    if (!Made(AddChild(new TAvsRun(SCRIPT_FOLDER, "prologue", nullptr)), "the prologue")) return Wait();
    Go(Step::Prologue, &TStartup::Wait, &TStartup::PrologueEvent);
    return Wait();
}

int32_t TStartup::PrologueEvent(vor::TaskEventCode) {
    if (!Made(AddChild(new TAvsRun(SCRIPT_FOLDER, "savechois", &m_saveChoice)), "the save-slot choice")) return Wait();
    // Reads m_saveChoice, which the runner was given by address, so it has to follow the runner's
    // creation.
    m_slots.Init(TAvsRun::GetAvsImage(m_saveChoice));
    Go(Step::SlotChoice, &TStartup::SlotChoiceUpdate, &TStartup::SlotChoiceEvent);
    return vor::TASK_RUNNING;
}

int32_t TStartup::SlotChoiceUpdate() {
    m_slots.Update();
    return vor::TASK_RUNNING;
}

int32_t TStartup::SlotChoiceEvent(vor::TaskEventCode) {
    SetSaveSlot(m_slots.GetChosenSlot());
    Go(Step::Load, &TStartup::LoadUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::LoadUpdate() {
    if (!Made(AddChild(new TGameSave(TGameSave::KIND_LOAD, 0)), "the save load")) return Wait();
    Go(Step::Load, &TStartup::Wait, &TStartup::LoadEvent);
    return Wait();
}

// A code of 0 or more goes to the title. On -3 NewFile runs, and if that save works Load runs
// again on the new file. On another negative code, say -1, the title follows with no file loaded.
int32_t TStartup::LoadEvent(vor::TaskEventCode code) {
    // A failed load shows the error dialog; the flow goes on beside it.
    if (code < 0) AddChild(new TErrorDialog(code));
    if (code == LOAD_NO_FILE) {
        Go(Step::NewFile, &TStartup::NewFileUpdate, nullptr);
    } else {
        Go(Step::TitleInit, &TStartup::TitleInitUpdate, nullptr);
    }
    return vor::TASK_RUNNING;
}

int32_t TStartup::NewFileUpdate() {
    if (!Made(AddChild(new TGameSave(TGameSave::KIND_SAVE_NEW, 0)), "the new save file")) return Wait();
    Go(Step::NewFile, &TStartup::Wait, &TStartup::NewFileEvent);
    return Wait();
}

int32_t TStartup::NewFileEvent(vor::TaskEventCode code) {
    // Without a file the game goes on to the title; the next save makes one.
    if (code < 0) {
        Go(Step::TitleInit, &TStartup::TitleInitUpdate, nullptr);
    } else {
        Go(Step::Load, &TStartup::LoadUpdate, nullptr);
    }
    return vor::TASK_RUNNING;
}

int32_t TStartup::TitleInitUpdate() {
    // The step stays as it is while loading goes on, so this test repeats on later updates until
    // the variable is 0.
    if (VariableHandle("$nowloading").Get() != 0) return vor::TASK_RUNNING;
    // Applied a second time, because the pass in SystemSoundsEvent came before the save file was
    // loaded.
    TOption::ApplyAllOptions();
    m_menuInit = static_cast<TMenuInit*>(AddChild(new TMenuInit(0)));
    if (!Made(m_menuInit, "the menus")) return Wait();
    Go(Step::TitleInit, &TStartup::Wait, &TStartup::TitleInitEvent);
    return Wait();
}

// Entered by the code the menu scene posts once it has loaded. The title runs under the scene's
// agent, so its end comes back through TMenuInit::Forward to TitleEvent. A null scene or agent
// gives a null title, which ends the run.
int32_t TStartup::TitleInitEvent(vor::TaskEventCode) {
    TAvsRun* title = m_menuInit != nullptr ? m_menuInit->RunScript(SCRIPT_FOLDER, "title") : nullptr;
    if (!Made(title, "the title")) return Wait();
    Go(Step::Title, &TStartup::Wait, &TStartup::TitleEvent);
    return Wait();
}

int32_t TStartup::TitleEvent(vor::TaskEventCode) {
    if (m_menuInit != nullptr) m_menuInit->StartMenu();
    Go(Step::MainMenu, &TStartup::Wait, &TStartup::MainMenuEvent);
    return Wait();
}

// Example: code 4 sets the return mode to 3 and asks the maker for mode 4; when that mode posts,
// MenuReturnUpdate builds a menu scene with 3, which reopens at the missions. Code 6 starts no
// mode and goes back to the title. A code above 6 keeps the last return mode and brings the menus
// back.
int32_t TStartup::MainMenuEvent(vor::TaskEventCode code) {
    // A zero is no choice: the scene that reported it lives on with its
    // menus, and the flow stays with it rather than make a second scene.
    if (code == 0) return Wait();
    // A menu scene that reports a choice has ended itself.
    m_menuInit = nullptr;
    switch (code) {
        case 1:
        case 2:
            m_menuReturnMode = 0;
            break;
        case 3:
            m_menuReturnMode = 2;
            break;
        case 4:
            m_menuReturnMode = 3;
            break;
        case 5:
            m_menuReturnMode = 4;
            break;
        case 6:
            VariableHandle("$menu").Set(0);
            Go(Step::TitleInit, &TStartup::TitleInitUpdate, nullptr);
            return vor::TASK_RUNNING;
        default:
            break;
    }
    vor::Task* mode = code >= 1 && code <= 5 && s_modeMaker != nullptr ? AddChild(s_modeMaker(code)) : nullptr;
    // No mode runs (a code without one): nothing would end it, so the menus
    // come back at once.
    if (mode == nullptr) {
        Go(Step::MenuReturn, &TStartup::MenuReturnUpdate, nullptr);
        return vor::TASK_RUNNING;
    }
    Go(Step::ModeRunning, &TStartup::Wait, &TStartup::ModeRunningEvent);
    return Wait();
}

int32_t TStartup::ModeRunningEvent(vor::TaskEventCode) {
    Go(Step::MenuReturn, &TStartup::MenuReturnUpdate, nullptr);
    return vor::TASK_RUNNING;
}

int32_t TStartup::MenuReturnUpdate() {
    m_menuInit = static_cast<TMenuInit*>(AddChild(new TMenuInit(m_menuReturnMode)));
    if (!Made(m_menuInit, "the menus")) return Wait();
    Go(Step::MenuReturn, &TStartup::Wait, &TStartup::MenuReturnEvent);
    return Wait();
}

int32_t TStartup::MenuReturnEvent(vor::TaskEventCode) {
    Go(Step::MenuStart, &TStartup::MenuStartUpdate, nullptr);
    return vor::TASK_RUNNING;
}

// Closes the loop by waiting with MainMenuEvent again. GetStep goes on answering MenuStart, not
// MainMenu, while these later menus are open.
int32_t TStartup::MenuStartUpdate() {
    if (m_menuInit != nullptr) m_menuInit->StartMenu();
    Go(Step::MenuStart, &TStartup::Wait, &TStartup::MainMenuEvent);
    return Wait();
}
