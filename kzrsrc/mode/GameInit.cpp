/*
 * Builds a stage's scene as a tree of child tasks and walks it through loading by swapping two
 * member pointers, one called each frame and one called for each event code. The steps go from the
 * display to the party, then the item control, then play, and an event code ends each wait between
 * them. Stage scripts run under a separate agent, so their codes arrive through TakeScriptCode and
 * can be held back while the item control loads. Once the stage plays, codes go on to the parent
 * task, the mode. The free functions at the end serve the party choice and tie party records to
 * actors.
 */
#include "GameInit.h"

#include "Animation/ZodivAnimationTimeController.h"
#include "AttackHit.h"
#include "BisManager.h"
#include "CPostProcessCtrl.h"
#include "CustomData.h"
#include "FieldManager.h"
#include "GameWorld.h"
#include "HierarchyObject.h"
#include "ItemCtrl.h"
#include "NameHash.h"
#include "PadSlot.h"
#include "ScreenBlood.h"
#include "SoundRequest.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TBattleSetting.h"
#include "TLoadingTips.h"
#include "TUpdate.h"
#include "TraceCtrl.h"

namespace {

constexpr const char* HUD_FOLDER = "make_data/AvsScript/Q5/game/hud";
constexpr const char* DEMO_FOLDER = "make_data/AvsScript/Q5/demo";

void SetSuspended(vor::Task* task, bool suspended) {
    if (task == nullptr) return;
    const int32_t state = task->GetState();
    // Only the suspended bit changes, so the task's other state bits survive a suspend and resume.
    task->SetState(suspended ? (state | vor::TASK_SUSPENDED) : (state & ~vor::TASK_SUSPENDED));
}

}  // namespace

// The agent under which the stage scripts run hands their codes to the stage
// itself, so that they are told apart from the stage's own children's.
class TGameInit::ScriptAgent : public vor::TaskAgent {
public:
    explicit ScriptAgent(TGameInit* stage) : m_stage(stage) {}
    int32_t OnEvent(vor::TaskEventCode code) override {
        m_stage->TakeScriptCode(code);
        return vor::TASK_WAITING;
    }

private:
    TGameInit* m_stage;
};

// A null folder becomes an empty string, and a null script leaves m_scriptName empty, which
// PartyLoaded reads as "no script". The package cache is made here, before Init adds the first
// child that may need it.
TGameInit::TGameInit(const char* folder, const char* script, vor::Task* extra, bool keepParty)
    : m_folder(folder != nullptr ? folder : ""), m_extra(extra), m_keepParty(keepParty) {
    // strnlen stops at 127, so a longer name is cut instead of refused.
    if (script != nullptr) m_scriptName.assign(script, strnlen(script, 127));
    CreateSharedPackageCache(PACKAGE_SLOTS);
    ApplyScreenFilterRequest();
    Zodiv::PAnimation::PTimeController::SetGlobalTime(0.0f);
    GameSoundsHeldFlag = 0;
}

TGameInit::~TGameInit() {
    // The extra task joins the scene in Init; a stage that never ran owns it.
    if (m_agent == nullptr) delete m_extra;
    // Suspend may have left this flag at 1, and it outlives the stage, so it is cleared here too.
    GameSoundsHeldFlag = 0;
    vor::zodiv::ClearScreenBlood();
    // Every trail the stage took (weapons, bullets, effects) goes back to the
    // pool: the next stage's bullet reset only forgets the ids its bullets held.
    for (int32_t id = 0; id < vor::zodiv::CTraceCtrl::WEAPON_PAIRS; ++id) vor::zodiv::CTraceCtrl::ClearWeapon(id);
    vor::zodiv::CTraceCtrl::ReleaseAll();
    CBisManager::KillAll();
    // The scene's actors and scripts hold packages of the cache: they go first.
    DeleteChildren();
    DestroySharedPackageCache();
}

// The three change together, so that a step's frame method and event method match. A null update
// makes Update return TASK_WAITING, but the event method must be set, since OnEvent calls it
// without a test.
void TGameInit::Go(Step step, UpdateStep update, EventStep event) {
    m_step = step;
    m_updateStep = update;
    m_eventStep = event;
}

int32_t TGameInit::Init() {
    // The agent comes first: RunScript and LoadParty hang scripts under it, and a non-null m_agent
    // tells the destructor that Init has run.
    m_agent = static_cast<vor::TaskAgent*>(AddChild(new ScriptAgent(this)));
    AddChild(new TFieldManager);
    m_actors = AddChild(TAcrManager::Create());
    if (m_extra != nullptr) AddChild(m_extra);
    m_update = AddChild(new TUpdate);
    ResetHitTables();
    ResetBulletPools();
    // The reset forgets the world: bullets meet the stage's walls and ground
    // only through the one given here.
    SetBulletRayWorld(GetPhysicsWorld());
    // This script is a child of the stage and not of the agent, so its code does not pass through
    // TakeScriptCode. Until a code reaches HudLoaded there is no frame step.
    AddChild(new TAvsRun(HUD_FOLDER, "hud_load", nullptr));
    Go(Step::LoadHud, nullptr, &TGameInit::HudLoaded);
    return vor::TASK_WAITING;
}

int32_t TGameInit::Update() {
    // Held codes leave from the front, one per frame, because the mode keeps one pending code at a
    // time. With A, B and C held, three updates are needed. A demo pause does not stop this, as it
    // leaves the event step alone.
    if (!m_heldCodes.empty() && m_eventStep == &TGameInit::Forward) {
        PostToMode(m_heldCodes.front());
        m_heldCodes.erase(m_heldCodes.begin());
    }
    return m_updateStep != nullptr ? (this->*m_updateStep)() : vor::TASK_WAITING;
}

void TGameInit::TakeScriptCode(vor::TaskEventCode code) {
    // The item control's own ready code must not be confused with a script's.
    if (m_step == Step::ItemSetup || m_step == Step::WaitItems || !m_heldCodes.empty())
        m_heldCodes.push_back(code);
    else
        PostEvent(code);
}

int32_t TGameInit::OnEvent(vor::TaskEventCode code) { return (this->*m_eventStep)(code); }

TAvsRun* TGameInit::RunScript(const char* folder, const char* name) {
    if (m_agent == nullptr) return nullptr;
    m_script = static_cast<TAvsRun*>(m_agent->AddChild(new TAvsRun(folder, name, &m_script)));
    return m_script;
}

// Suspends three children one by one and not the stage as a whole. The agent and its scripts are
// left out, so a script can still lower "$demopause" again.
void TGameInit::Suspend() {
    vor::SetKeyConfigEnabled(false);
    GameSoundsHeldFlag = 1;
    SetSuspended(m_actors, true);
    SetSuspended(m_extra, true);
    SetSuspended(m_update, true);
}

void TGameInit::Resume() {
    vor::SetKeyConfigEnabled(true);
    GameSoundsHeldFlag = 0;
    SetSuspended(m_actors, false);
    SetSuspended(m_extra, false);
    SetSuspended(m_update, false);
}

void TGameInit::PostToMode(vor::TaskEventCode code) {
    if (vor::Task* mode = GetParent()) mode->PostEvent(code);
}

int32_t TGameInit::Ignore(vor::TaskEventCode) { return vor::TASK_RUNNING; }

int32_t TGameInit::HudLoaded(vor::TaskEventCode) {
    Go(Step::LoadParty, &TGameInit::LoadParty, &TGameInit::Ignore);
    return vor::TASK_RUNNING;
}

// The two scripts go under the agent. WaitParty is not a step that holds codes, so the first code
// one of them posts reaches PartyLoaded.
int32_t TGameInit::LoadParty() {
    VariableHandle("$loadingtips").Set(1);
    AddChild(new TLoadingTips(0, 0));
    m_agent->AddChild(new TAvsRun(DEMO_FOLDER, "dialog_window", nullptr));
    m_agent->AddChild(new TAvsRun(GAME_FOLDER, "game_playerload", nullptr));
    Go(Step::WaitParty, &TGameInit::DemoPauseWatch, &TGameInit::PartyLoaded);
    return vor::TASK_WAITING;
}

int32_t TGameInit::PartyLoaded(vor::TaskEventCode) {
    if (!m_keepParty) CGameControl::InitParty();
    // The records must be in place before they are linked, and both come before the stage script
    // starts. With no script name, the mode is sent code 0 at this point instead.
    LinkPartyActors();
    if (!m_scriptName.empty()) RunScript(m_folder.c_str(), m_scriptName.c_str());
    else PostToMode(0);
    // From here until ItemsReady, script codes are queued, because the next plain event is taken
    // for the item control's answer.
    Go(Step::ItemSetup, &TGameInit::ItemSetup, &TGameInit::Ignore);
    return vor::TASK_RUNNING;
}

int32_t TGameInit::ItemSetup() {
    AddChild(TItemCtrl::Create(0));
    Go(Step::WaitItems, &TGameInit::DemoPauseWatch, &TGameInit::ItemsReady);
    return vor::TASK_WAITING;
}

int32_t TGameInit::ItemsReady(vor::TaskEventCode) {
    Go(Step::Playing, &TGameInit::DemoPauseWatch, &TGameInit::Forward);
    return vor::TASK_RUNNING;
}

int32_t TGameInit::Forward(vor::TaskEventCode code) {
    PostToMode(code);
    return vor::TASK_RUNNING;
}

// Swaps only the frame step; the event step stays, so codes are still handled during a demo. The
// sound flag has to be cleared after Suspend, which sets it to 1.
int32_t TGameInit::DemoPauseWatch() {
    if (m_demoPause.Get() == 0) return vor::TASK_RUNNING;
    Suspend();
    vor::zodiv::ClearScreenBlood();
    // A demo's own sounds go on: regaining the focus must not hold them.
    GameSoundsHeldFlag = 0;
    CGameControl::SetPauseFlags(PAUSE_FULL);
    // Saved once on entry: a scale of 0.5 becomes 1.0 for the demo, and DemoPauseWait puts 0.5
    // back.
    m_savedTimeScale = CGameControl::GetTimeScale();
    CGameControl::SetTimeScale(1.0f);
    m_step = Step::DemoPause;
    m_updateStep = &TGameInit::DemoPauseWait;
    return vor::TASK_RUNNING;
}

int32_t TGameInit::DemoPauseWait() {
    if (m_demoPause.Get() != 0) return vor::TASK_RUNNING;
    Resume();
    CGameControl::SetPauseFlags(0);
    CGameControl::SetTimeScale(m_savedTimeScale);
    m_step = Step::Playing;
    m_updateStep = &TGameInit::DemoPauseWatch;
    return vor::TASK_RUNNING;
}

bool OpenPartyChoice(vor::Task* mode) {
    if (VariableHandle("$story_chr_select").Get() != 2) return false;
    mode->AddChild(new TBattleSetting(0));
    return true;
}

void ClosePartyChoice() {
    VariableHandle("$story_chr_select").Set(1);
}

void TakeChosenParty() {
    CGameControl::InitParty();
    LinkPartyActors();
}

void LinkPartyActors() {
    if (!IsActorManagerAlive() || GetActorManager() == nullptr) return;
    TAcrManager* manager = GetActorManager();
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
        const int32_t id = CGameControl::GetPartyCharaId(slot);
        // A negative id marks a slot with nobody in it.
        if (id < 0) continue;
        const char* name = CCharaRef(id).GetActorName();
        TActor* actor = name != nullptr ? manager->FindActor(CHash(name), 0) : nullptr;
        if (actor == nullptr) continue;
        actor->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
        // The transformed form has the id right after the character's, so character 4 looks up 5.
        // The record is bound before this, so a character without a form still gets it.
        const char* formName = CCharaRef(id + 1).GetActorName();
        TActor* form = formName != nullptr ? manager->FindActor(CHash(formName), 0) : nullptr;
        if (form != nullptr && actor->GetEntity() != nullptr && actor->GetEntity()->GetModel() != nullptr)
            actor->GetEntity()->GetModel()->LinkToActor(form);
    }
}
