/*
 * Builds the actor services of a scene and connects them to the rest of the game through hooks.
 * The constructor creates the child tasks, publishes itself in the global pointer and then
 * installs callbacks; the destructor takes most of them back before it leaves the marker there.
 * Asset and actor calls are thin: they fill a parameter block or pass a name on to the asset table
 * or the actor tree, and a missing service gives null, zero or false. Speed changes form a chain
 * that shares one restore scale, held in m_restoreScale.
 */
#include "TAcrManager.h"

#include <cstdint>

#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "ActorTypes.h"
#include "CameraEffects.h"
#include "CameraSubjects.h"
#include "EffectModel.h"
#include "EffectRequest.h"
#include "EntityKinds.h"
#include "FieldDataManager.h"
#include "FieldScreenParams.h"
#include "GameControl.h"
#include "GameSpeedRequest.h"
#include "GameWorld.h"
#include "HitStop.h"
#include "OptionSettings.h"
#include "PlayerGroup.h"
#include "PartnerTargetSelect.h"
#include "PersonTargetSelect.h"
#include "TPlayerPartner.h"
#include "SurroundChara.h"
#include "TPlayerCtrl.h"
#include "TAcrAssetManager.h"
#include "TAcrCamManager.h"
#include "TAcrTreeManager.h"
#include "TTwinCombination.h"
#include "win32/Win32Crt.h"

namespace {

// What the pointer holds once the manager has gone: code that outlives it
// tests for this value, not for null.
TAcrManager* const kDeadManager = reinterpret_cast<TAcrManager*>(static_cast<uintptr_t>(0xCDCDCDCDu));

// Null until the first constructor runs, then the manager, then kDeadManager once it is destroyed.
// A plain null test is therefore not enough to know that the manager can be used.
TAcrManager* s_manager = nullptr;

// The party's way to the manager while it lives.
const PartyManagerHooks kPartyHooks = {
    [](float scale, float duration, bool optional) {
        return IsActorManagerAlive() && GetActorManager()->ChangeSpeed(scale, duration, optional) != nullptr;
    },
    [] { return IsActorManagerAlive() && GetActorManager()->IsSpeedChanging(); },
    [] {
        if (IsActorManagerAlive()) GetActorManager()->StartTwinCombination();
    },
};

// The camera of the game world, or null while no world exists, in which case m_camera is
// constructed without one.
Zodiv::PCameraPerspective* WorldCamera() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? &world->m_camera : nullptr;
}

}  // namespace

TAcrManager* TAcrManager::Create() {
    return new TAcrManager;
}

TAcrManager::TAcrManager() : m_camera(WorldCamera()), m_fieldData(new CFieldDataManager) {
    SetFieldDataManager(m_fieldData);
    // GetTreeManager finds the tree by this id and casts the result without a check, so no other
    // child may take id 1.
    AddChild(new TAcrTreeManager, 1);
    AddChild(new TAcrAssetManager);
    AddChild(new TAcrCamManager(&m_camera));
    AddChild(new TEffectReqManager);
    // Set before the hooks are installed: callbacks such as the entry hook look the manager up
    // through this pointer when they are called, and until now it held null or the marker.
    s_manager = this;
    // Props held when the last stage ended are free in this one.
    ResetEffectModels();
    SetEffectModelHandout(GetEffectModelHandout());
    CreatePlayerGroup();
    CGroupChara::SetManagerHooks(&kPartyHooks);
    SetSurroundJudge([](TActor* subject) { return CSurroundChara(subject).IsSurrounded(); });
    // Static because its address is handed over below and is used long after this constructor has
    // returned.
    static const ActorEntryHook kEntryHook = {
        [](CActorEntryParam& param) -> TActor* {
            TAcrManager* manager = GetLiveActorManager();
            return manager != nullptr ? manager->EntryActorParam(param) : nullptr;
        },
        [](const CHash& name, int32_t n) -> TActor* {
            TAcrManager* manager = GetLiveActorManager();
            return manager != nullptr ? manager->FindActor(name, n) : nullptr;
        },
    };
    SetActorEntryHook(&kEntryHook);
    SetPartnerTargetChooser([](TActor* partner, TActor* leader, TActor* preferred, float radius) -> TAcrCoreChara* {
        CPartnerTargetSelect select(partner, leader, preferred, radius);
        select.Run();
        TAcrEntity* chosen = select.GetChosen();
        // The kind is tested before the cast, so a chosen entity that is not a character counts as
        // no choice.
        return chosen != nullptr && chosen->IsChara() ? static_cast<TAcrCoreChara*>(chosen) : nullptr;
    });
    SetCameraSubjectReader(ReadActorCameraSubjects);
    // A new stage's screen parameters and a changed far plane reach the
    // living actors' models.
    vor::zodiv::SetActorModelRefresh([] {
        // The destructor does not clear this callback, so it has to cope with a manager that has
        // gone; the live lookup then gives null and nothing is refreshed.
        if (TAcrManager* manager = GetLiveActorManager()) manager->RefreshActorModels();
    });
    SetCameraPlanesChangedHook(vor::zodiv::RefreshActorModels);
    // A camera zoom's slow motion is this manager's speed change.
    SetCameraSlowMotionStarter([](float speed, float seconds, bool optional) {
        if (IsActorManagerAlive()) GetActorManager()->ChangeSpeed(speed, seconds, optional);
    });
    SetLockOnSelector([](TAcrCoreChara* chooser, float nearRange, LockOnCandidates* out) {
        // The selector lives only for this call. The near range must be set before the actors are
        // visited, since the scoring uses it; GetCount then settles the pending enemies. Without a
        // live manager nothing is visited, the count is 0, and the entries of m_entities from the
        // count on are left untouched.
        CPersonTargetSelect select(chooser);
        select.SetNearRange(nearRange);
        if (IsActorManagerAlive()) GetActorManager()->SelectActor(select);
        out->m_count = select.GetCount();
        for (int32_t i = 0; i < out->m_count; ++i) out->m_entities[i] = select.GetCandidate(i);
    });
    SetGameSpeedChanger([](float speed, float seconds, bool optional) {
        return IsActorManagerAlive() && GetActorManager()->ChangeSpeed(speed, seconds, optional) != nullptr;
    });
}

TAcrManager::~TAcrManager() {
    // The change, a child, goes after this.
    if (m_changeSpeed != nullptr) m_changeSpeed->SetOwnerSlot(nullptr);
    SetSurroundJudge(nullptr);
    SetActorEntryHook(nullptr);
    SetCameraSlowMotionStarter(nullptr);
    SetCameraSubjectReader(nullptr);
    SetCameraPlanesChangedHook(nullptr);
    SetLockOnSelector(nullptr);
    SetPartnerTargetChooser(nullptr);
    CGroupChara::SetManagerHooks(nullptr);
    SetGameSpeedChanger(nullptr);
    // Cleared only while it still points at this manager's object, so that field data published by
    // someone else stays in place.
    if (GetFieldDataManager() == m_fieldData) SetFieldDataManager(nullptr);
    DeletePlayerGroup();
    m_camera.Stop();
    SetEffectModelHandout(nullptr);
    // Up to here IsActorManagerAlive still answers true, so the party group was deleted with the
    // manager reachable. From here on callers that test first are turned away.
    s_manager = kDeadManager;
    delete m_fieldData;
}

void TAcrManager::SetCameraActive(bool on) {
    if (on)
        m_camera.Start();
    else
        m_camera.Stop();
}

int32_t TAcrManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAcrManager::Update() {
    CGroupChara::CrossGaugeStep(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

void TAcrManager::StartTwinCombination() {
    // One combination at a time: a second call while one is active does nothing.
    if (TTwinCombination::IsActive()) return;
    if (TTwinCombination* twin = TTwinCombination::Create()) AddChild(twin);
}

int32_t TAcrManager::OnEvent(vor::TaskEventCode code) {
    // The code does not say which change ended: one made since is kept. The
    // change's own end clears the pointer in any case.
    if (code == 1 && m_changeSpeed != nullptr && (m_changeSpeed->GetState() & 0xF) == vor::TASK_FINISHED)
        m_changeSpeed = nullptr;
    return vor::TASK_RUNNING;
}

TChangeSpeed* TAcrManager::ChangeSpeed(float scale, float duration, bool optional) {
    if (optional && IsOptionImpactEffectOff()) return nullptr;
    TChangeSpeed* previous = m_changeSpeed;
    // Read only at the start of a chain. With a scale of 1.0, a change to 0.2 followed by one to
    // 0.5 before the first has ended keeps 1.0 here, so the last change returns to 1.0 and not to
    // 0.2.
    if (previous == nullptr) m_restoreScale = CGameControl::GetTimeScale();
    TChangeSpeed* change = new TChangeSpeed(scale, duration);
    if (change == nullptr) return nullptr;
    change->SetRestoreScale(m_restoreScale);
    if (previous != nullptr) {
        // The ended change is deleted later in this frame's walk: it must
        // leave the new scale in force, not the one it found.
        previous->SetRestoreScale(CGameControl::GetTimeScale());
        previous->SetState(vor::TASK_FINISHED);
        // Detached before the new change takes over m_changeSpeed: the end of the old one, which
        // comes later, would otherwise clear the pointer to the new one.
        previous->SetOwnerSlot(nullptr);
    }
    // Gives the change the address of the member, so that its own end can set the pointer to null.
    // This is why the destructor has to withdraw the address.
    change->SetOwnerSlot(&m_changeSpeed);
    m_changeSpeed = change;
    AddChild(change);
    return change;
}

CAcrAsset* TAcrManager::EntryAsset(const CHash& name, int32_t copyFlags) {
    TAcrAssetManager* assets = GetAssetManager();
    if (assets == nullptr) return nullptr;
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_copyFlags = copyFlags;
    return assets->Register(param);
}

CAcrAsset* TAcrManager::EntryAssetFromPackage(const CHash& name, CCatAssetManager* package, int32_t index,
                                              int32_t copyFlags) {
    TAcrAssetManager* assets = GetAssetManager();
    if (assets == nullptr) return nullptr;
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_package = package;
    param.m_packageIndex = index;
    param.m_copyFlags = copyFlags;
    return assets->Register(param);
}

CAcrAsset* TAcrManager::EntryAfterAsset(const CHash& name, Zodiv::PCluster* cluster, int32_t copyFlags) {
    TAcrAssetManager* assets = GetAssetManager();
    if (assets == nullptr) return nullptr;
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_cluster = cluster;
    param.m_copyFlags = copyFlags;
    return assets->Register(param);
}

CAcrAsset* TAcrManager::FindAsset(const CHash& name) const {
    TAcrAssetManager* assets = GetAssetManager();
    return assets != nullptr ? assets->Find(name) : nullptr;
}

void TAcrManager::ReleaseAsset(NameHash hash) {
    // Without an asset table there is nothing to free, and the call is silently dropped; the
    // deferred release below behaves the same way.
    if (TAcrAssetManager* assets = GetAssetManager()) assets->ReleaseNow(hash);
}

void TAcrManager::ReleaseAssetLater(NameHash hash) {
    if (TAcrAssetManager* assets = GetAssetManager()) assets->ReleaseLater(hash);
}

// The shared body of the five typed calls below, which differ only in the type code they pass. The
// parameter block holds the addresses of the caller's names, so both must stay valid until the
// entry returns.
TActor* TAcrManager::EntryNamed(const CHash& name, const CHash& asset, int32_t count, int32_t parameter,
                                int32_t type) {
    CActorEntryParam param;
    param.m_actorName = &name;
    param.m_assetName = &asset;
    param.m_count = count;
    param.m_parameter = parameter;
    param.m_typeCode = type;
    return EntryActorParam(param);
}

TActor* TAcrManager::EntryActor(const CHash& name, const CHash& asset, int32_t count, int32_t parameter) {
    return EntryNamed(name, asset, count, parameter, ENTITY_CAST);
}

TActor* TAcrManager::EntryField(const CHash& name, const CHash& asset, int32_t count, int32_t parameter) {
    return EntryNamed(name, asset, count, parameter, ENTITY_FIELD);
}

TActor* TAcrManager::EntryModel(const CHash& name, const CHash& asset, int32_t count, int32_t parameter) {
    return EntryNamed(name, asset, count, parameter, ENTITY_MODEL);
}

TActor* TAcrManager::EntryParts(const CHash& name, const CHash& asset, int32_t count, int32_t parameter) {
    return EntryNamed(name, asset, count, parameter, ENTITY_PARTS);
}

TActor* TAcrManager::EntryPhysics(const CHash& name, const CHash& asset, int32_t count, int32_t parameter) {
    return EntryNamed(name, asset, count, parameter, ENTITY_PHYSICS);
}

TActor* TAcrManager::EntryActorParam(CActorEntryParam& param) {
    TAcrTreeManager* tree = GetTreeManager();
    TAcrAssetManager* assets = GetAssetManager();
    // Both services are needed: the asset table makes the actors, and the tree is passed along to
    // receive them. If either is missing, nothing is made and the result is null.
    return tree != nullptr && assets != nullptr ? assets->EntryActors(tree, param) : nullptr;
}

TActor* TAcrManager::FindActor(const CHash& name, int32_t n) const {
    TAcrTreeManager* tree = GetTreeManager();
    return tree != nullptr ? tree->FindActor(static_cast<NameHash>(name.m_hash), n) : nullptr;
}

int32_t TAcrManager::CountActors(const CHash& name) const {
    TAcrTreeManager* tree = GetTreeManager();
    return tree != nullptr ? tree->CountActors(static_cast<NameHash>(name.m_hash)) : 0;
}

TActor* TAcrManager::FindActorBySpawnRecord(const void* record) const {
    TAcrTreeManager* tree = GetTreeManager();
    return tree != nullptr ? tree->FindActorBySpawnRecord(record) : nullptr;
}

bool TAcrManager::ForEachActor(bool (*f)(TAcrEntity* entity, void* user), void* user) const {
    TAcrTreeManager* tree = GetTreeManager();
    return tree != nullptr && tree->ForEachActor(f, user);
}

// The walk compares addresses and does not follow the given pointer, so a stale one may be passed.
// The const is cast away only to fit the untyped user argument; nothing is written through it.
bool TAcrManager::HoldsActor(const TActor* actor) const {
    return actor != nullptr &&
           ForEachActor([](TAcrEntity* entity, void* user) { return entity != nullptr && entity->GetActor() == user; },
                        const_cast<TActor*>(actor));
}

bool TAcrManager::SelectActor(CActorSelect& selector) const {
    TAcrTreeManager* tree = GetTreeManager();
    return tree != nullptr && tree->SelectActor(selector);
}

void TAcrManager::RefreshActorModels() const {
    if (TAcrTreeManager* tree = GetTreeManager()) tree->RefreshActorModels();
}

TAcrTreeManager* TAcrManager::GetTreeManager() const {
    return static_cast<TAcrTreeManager*>(vor::Task::FindById(1, GetFirstChild()));
}

TAcrAssetManager* TAcrManager::GetAssetManager() const {
    // Comes from the asset table's own global accessor and not from a search of the children,
    // unlike the tree.
    return GetAcrAssetManager();
}

TAcrManager* GetActorManager() {
    // Returned untested, so it can be null or the marker.
    return s_manager;
}

bool IsActorManagerAlive() {
    // Null too: before the first manager there is none to reach.
    return s_manager != nullptr && s_manager != kDeadManager;
}

TAcrManager* GetLiveActorManager() {
    return IsActorManagerAlive() ? s_manager : nullptr;
}

int32_t GetRandom(int32_t n) {
    // The low eight bits are dropped before the modulo: a draw of 1000 becomes 3, and with n = 2
    // the result is 1. An n of zero or less gives 0, which also keeps the modulo from dividing by
    // zero.
    return n > 0 ? (platform::win32::rand() >> 8) % n : 0;
}
