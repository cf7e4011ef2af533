#include "TMenuInit.h"

#include "CPostProcessCtrl.h"
#include "FieldManager.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "Sound.h"
#include "TAcrManager.h"
#include "TAvsRun.h"
#include "TLoadingTips.h"
#include "TMenuCtrl.h"
#include "TStartup.h"

TMenuInit::TMenuInit(int32_t returnMode) : m_returnMode(returnMode) {
    CreateSharedPackageCache(128);
    // The menus draw without motion blur; a mode's game start puts the saved word back.
    OverrideScreenFilters(MENU_SCREEN_FILTERS);
    VariableHandle("$playerload_all").Set(1);
    VariableHandle("$menu_mode").Set(1);
}

TMenuInit::~TMenuInit() {
    // The scene's actors and scripts hold packages of the cache: they go first.
    DeleteChildren();
    DestroySharedPackageCache();
    TAvsRun::UnloadAsset("chapter_mission");
    VariableHandle("$menu_mode").Set(0);
}

int32_t TMenuInit::Init() {
    m_agent = static_cast<vor::TaskAgent*>(AddChild(new vor::TaskAgent));
    AddChild(new TFieldManager);
    AddChild(TAcrManager::Create());
    if (m_agent != nullptr) m_agent->AddChild(new TAvsRun("make_data/AvsScript/Q5/menu", "menu_chr", nullptr));
    return vor::TASK_RUNNING;
}

int32_t TMenuInit::Update() { return (this->*m_update)(); }

int32_t TMenuInit::OnEvent(vor::TaskEventCode code) { return (this->*m_event)(code); }

TAvsRun* TMenuInit::RunScript(const char* folder, const char* name) {
    if (m_agent == nullptr) return nullptr;
    return static_cast<TAvsRun*>(m_agent->AddChild(new TAvsRun(folder, name, nullptr)));
}

int32_t TMenuInit::WaitLoaded() {
    if (VariableHandle("$loadingtips").Get() != 0 || VariableHandle("$nowloading").Get() != 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_WAITING;
}

int32_t TMenuInit::Forward(vor::TaskEventCode) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_WAITING;
}

void TMenuInit::StartMenu() {
    // Without the agent no menu would ever report: the flow would wait for good.
    if (!TStartup::EndRunUnlessMade(m_agent, "the menus' agent")) return;
    if (VariableHandle("$playerload_all").Get() != 0) {
        VariableHandle("$loadingtips").Set(1);
        VariableHandle("$nowloading").Set(1);
        m_agent->AddChild(new TLoadingTips(0, 0));
        m_update = &TMenuInit::WaitPlayers;
        SetState(vor::TASK_RUNNING);
        return;
    }
    OpenMenu();
}

int32_t TMenuInit::WaitPlayers() {
    if (VariableHandle("$playerload_all").Get() != 0) return vor::TASK_RUNNING;
    VariableHandle("$loadingtips").Set(0);
    VariableHandle("$nowloading").Set(0);
    OpenMenu();
    return vor::TASK_WAITING;
}

void TMenuInit::OpenMenu() {
    m_event = &TMenuInit::MenuResult;
    if (m_agent == nullptr) return;
    // The flow waits for the menus' choice, which a menu never made would not send.
    TStartup::EndRunUnlessMade(m_agent->AddChild(new TMenuCtrl(m_returnMode)), "the main menu");
}

bool TMenuInit::IsMenuOpen() const {
    if (m_agent == nullptr) return false;
    for (vor::Task* t = m_agent->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        if (dynamic_cast<TMenuCtrl*>(t) != nullptr && t->GetState() != vor::TASK_FINISHED) return true;
    return false;
}

int32_t TMenuInit::MenuResult(vor::TaskEventCode code) {
    if (code != 0) {
        CSound::StopAll();
        if (vor::Task* parent = GetParent()) parent->PostEvent(code);
        return vor::TASK_FINISHED;
    }
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    // The menus ended without a choice (their layout ended): nothing else
    // would bring them back, so they open again.
    if (!IsMenuOpen()) OpenMenu();
    return vor::TASK_WAITING;
}

TMsgDialog::TMsgDialog(int32_t) {}
int32_t TMsgDialog::Init() { return vor::TASK_RUNNING; }
int32_t TMsgDialog::Update() { return vor::TASK_RUNNING; }
int32_t TMsgDialog::OnEvent(vor::TaskEventCode) { return GetState(); }
