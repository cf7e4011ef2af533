/*
 * Carries out the 3D commands of event scripts: actor packages, stage fields, lights, placements,
 * cameras, effects and waits. Slow work goes to a child task or to the field manager and sets
 * m_busy, which OnEvent or OnFieldEvent clears when a report comes in. A package must be loaded
 * and finished before FindPackage answers it and other commands can use it. Cache references are
 * taken and released in step with ScriptPackageHolds, so a package stays while a script or a
 * script-built asset needs it. Much of the work that only changes the picture is passed over while
 * the script is being skipped.
 */
#include "TAvs3D.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "ActorAsset.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Avs3DTasks.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CPostProcessCtrl.h"
#include "CSmartCatAsset.h"
#include "ChapterCtrl.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "DrawingUtility.h"
#include "FieldLinks.h"
#include "FieldScreenParams.h"
#include "FieldState.h"
#include "FnameTable.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "LightCtrl.h"
#include "LipSyncPackage.h"
#include "MotionTasks.h"
#include "PlacementCtrl.h"
#include "PlayerGroup.h"
#include "QtkButtonCtrl.h"
#include "Scene/ZodivCamera.h"
#include "ScreenEffects.h"
#include "ScriptCamera.h"
#include "ScriptEngine.h"
#include "ScriptPackageHolds.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "StageField.h"
#include "TAccessoryLoad.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TEnemyCtrl.h"
#include "TLoadCatAsset.h"
#include "TLoadingTips.h"
#include "ZodivClassDescriptor.h"
#include "ZodivPrint.h"

namespace {

// What the host's fields, lights, placements and waits report when done.
constexpr vor::TaskEventCode kAvs3DDone = 1;
// A package load that failed: this plus the cache slot.
constexpr vor::TaskEventCode kAvs3DPackageFailed = 0xDAF00;
constexpr int32_t kAvs3DModelType = 1;  // an actor package keeps its model as a cluster of type 1
constexpr int32_t kAvs3DScriptDataType = 9;

// A null text equals no word, so callers compare optional arguments without a check of their own.
bool Is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }
// A name to look up by: an empty one names nothing. Whether a command's text
// is given at all is asked of the pointer: an empty text is given.
bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// Assets and actors keep the text of their name, and a script's texts go
// with its buffer: names given to them live for the whole run.
const char* KeepName(const char* name) {
    // The set's nodes do not move when it grows, so a returned pointer stays valid; equal names
    // share one copy. The set is never deleted, and the pointers hold until the process ends.
    static std::unordered_set<std::string>* names = new std::unordered_set<std::string>;
    return names->insert(name).first->c_str();
}

// "$name": the actor of the character-table row the variable holds (null
// for a negative row); other names as they are.
const char* ResolveActorName(const char* name) {
    // A null name passes through as null, so callers test the result with HasText and not the
    // argument.
    if (name == nullptr || name[0] != '$') return name;
    const int32_t row = VariableHandle(name).Get();
    return row < 0 ? nullptr : CCharaRef(row).GetActorName();
}

Zodiv::PCameraPerspective* Avs3DWorldCamera() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? &world->m_camera : nullptr;
}

// The first perspective camera of a cluster; null when it has none.
Zodiv::PCameraPerspective* ClipCamera(Zodiv::PCluster* cluster) {
    const Zodiv::PClassDescriptor* type = Zodiv::GetTypeDescriptor<Zodiv::PCameraPerspective>();
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(type)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            // The list hands out untyped memory; the cast goes through PBase, the base class, to
            // reach the camera type checked above.
            if (void* object = list->objectAtIndex(i))
                return static_cast<Zodiv::PCameraPerspective*>(static_cast<Zodiv::PBase*>(object));
        }
    }
    return nullptr;
}

// The clip of that name (or the first) among the package's clusters, with
// the cluster it came from.
Zodiv::PAnimation::PAnimationClip* FindClip(CCatAsset* package, const char* name, Zodiv::PCluster** clusterOut) {
    // A cluster without the wanted clip does not end the search. clusterOut is written only on a
    // hit, so callers may read it only when a clip came back.
    for (uint32_t i = 0; i < package->m_clusters.getCount(); ++i) {
        Zodiv::PCluster* cluster = package->m_clusters[i].m_cluster;
        if (cluster == nullptr) continue;
        Zodiv::PAnimation::PAnimationClip* clip = nullptr;
        if (HasText(name)) {
            // Of each cluster only the first animation set is asked for the name.
            if (Zodiv::PAnimation::PAnimationSet* set = vor::zodiv::FindFirstAnimationSet(cluster))
                clip = set->findAnimationClipByName(name);
        } else {
            clip = vor::zodiv::FindFirstAnimationClip(cluster);
        }
        if (clip != nullptr) {
            *clusterOut = cluster;
            return clip;
        }
    }
    return nullptr;
}

// Fills x, y, z and, as the fourth value, a facing that ActorSet hands to SetRotationY.
void QtkPlacement(float out[4]) { CGameControl::GetQtkPlacement(out); }

// Every live host: a package the scripts let go may be playing on any
// host's camera.
std::vector<TAvs3D*>& Hosts() {
    // The list is on the heap and never deleted, so a host destroyed late in the program can still
    // take itself out of it.
    static std::vector<TAvs3D*>* hosts = new std::vector<TAvs3D*>;
    return *hosts;
}

// One reference goes. With the last one the package goes, and first the
// camera clips and light animations played from it (their lights would go
// on with the package); while others hold it, they play on.
void ReleaseScriptPackage(CSmartCatAsset* cache, const char* name) {
    // The package is looked up before the release, while its name still leads to a slot; the
    // callback needs its clusters to stop the lights.
    const int32_t slot = cache->Find(name);
    CCatAsset* package = slot >= 0 ? cache->GetManager().GetAsset(slot) : nullptr;
    cache->Release(name, [package, name] {
        for (TAvs3D* host : Hosts()) host->GetScriptCamera()->StopIfAnim(name);
        if (package == nullptr) return;
        for (uint32_t i = 0; i < package->m_clusters.getCount(); ++i)
            TLightCtrl::StopLightAnimation(package->m_clusters[i].m_cluster);
    });
}

// Takes one reference for each entry of the list, so a name that stands there twice is released
// twice.
void ReleaseAll(CSmartCatAsset* cache, const std::vector<std::string>& names) {
    for (const std::string& name : names) ReleaseScriptPackage(cache, name.c_str());
}

// The references of script-built assets that have gone since.
void ReleaseGoneUses(CSmartCatAsset* cache) {
    // TakeGone has already removed the ties when the releases begin, so a second call finds
    // nothing to release again.
    ScriptPackageHolds* holds = ScriptPackageHolds::Get();
    if (cache != nullptr && holds != nullptr) ReleaseAll(cache, holds->TakeGone());
}

// The asset points into the package: a reference of its own keeps the
// package while it does.
void HoldForAsset(CSmartCatAsset* cache, const CAcrAsset* asset, const char* package, ScriptPackageHolds::Use use) {
    // The new reference is taken before AddUse names the old ones. For a costume rebuilt from the
    // same package the count goes from 1 to 2 and back to 1; the other order would pass through 0
    // and drop the package the asset points into.
    ScriptPackageHolds* holds = ScriptPackageHolds::Get();
    int32_t count = 0;
    if (holds == nullptr || asset == nullptr || cache->Add(package, &count) < 0) return;
    ReleaseAll(cache, holds->AddUse(asset, package, use));
}

// Makes the host and registers it as the engine's 3D listener, which is how the script's commands
// reach the methods below.
vor::zodiv::ZodivTask* MakeAvs3D(avs::ScriptEngine& engine) {
    auto* host = new TAvs3D;
    engine.Set3DListener(host);
    return host;
}

}  // namespace

// The cache serial is remembered beside the pointer for Assets() to compare. The host joins the
// list so that its camera can be stopped when another host's script drops the package it plays
// from.
TAvs3D::TAvs3D()
    : m_camera(new ScriptCamera), m_fieldManager(TFieldManager::GetInstance()), m_assets(GetSmartCatAsset()),
      m_assetsSerial(GetSharedPackageCacheSerial()) {
    Hosts().push_back(this);
}

TAvs3D::~TAvs3D() {
    Hosts().erase(std::find(Hosts().begin(), Hosts().end(), this));
    // Fields, lights and placements were given this host as their callback; without this a late
    // report would reach a deleted object.
    if (TFieldManager* fields = GetFieldManager()) fields->ForgetCallback(this);
    // The camera lets go of the world camera before it is deleted.
    m_camera->Detach();
    delete m_camera;
}

// Answers the cache this host started with, or null once it has been replaced. Callers ask anew
// each time and do not keep the pointer over frames. The serial is compared too, because a new
// cache may be built at the old one's address.
CSmartCatAsset* TAvs3D::Assets() const {
    // A cache that went before the script takes its packages with it.
    const bool live = m_assets == GetSmartCatAsset() && m_assetsSerial == GetSharedPackageCacheSerial();
    return m_assets != nullptr && live ? m_assets : nullptr;
}

TFieldManager* TAvs3D::GetFieldManager() const {
    // A stage that ended before its script leaves a pointer to nothing.
    return m_fieldManager != nullptr && m_fieldManager == TFieldManager::GetInstance() ? m_fieldManager : nullptr;
}

// The first update runs as the task starts, so gone uses are released without waiting a frame.
int32_t TAvs3D::Init() { return Update(); }

int32_t TAvs3D::Update() {
    // Assets can be released by code that knows nothing of the script's ties, so the record is
    // compared with the asset manager on every update.
    ReleaseGoneUses(Assets());
    if (m_camera->IsPlaying()) {
        m_camera->Update();
        m_camera->ApplyToCamera();
    }
    return vor::TASK_RUNNING;
}

// Any code but 0 ends the wait, whichever child sent it. Package codes carry the cache slot in
// their low byte: 0xDAF05 is the failed load of slot 5, and code & 0xFF gives the 5 back.
int32_t TAvs3D::OnEvent(vor::TaskEventCode code) {
    if (code != 0) m_busy = false;
    if (Assets() != nullptr && code >= PACKAGE_LOADED && code <= PACKAGE_LOADED + 0xFF) {
        // FindPackage refuses packages with no entries or a refusal, so a loaded package becomes
        // usable through this step.
        CCatAssetManager::FinishAsset(Assets()->GetManager().GetAsset(code & 0xFF));
    } else if (Assets() != nullptr && code >= kAvs3DPackageFailed && code <= kAvs3DPackageFailed + 0xFF) {
        // Nothing came: the reference the load took goes again.
        const int32_t slot = code & 0xFF;
        for (size_t i = 0; i < m_loads.size(); ++i) {
            if (m_loads[i].first != slot) continue;
            // The name passed on lives in the m_loads entry, so both the cache and the record are
            // settled before the entry is erased.
            Assets()->Release(m_loads[i].second.c_str());
            if (ScriptPackageHolds* holds = ScriptPackageHolds::Get()) holds->Give(m_loads[i].second.c_str());
            m_loads.erase(m_loads.begin() + ptrdiff_t(i));
            break;
        }
    }
    // Done even when the cache has gone, so that no entry is left for a later load in the same
    // slot.
    if (code >= PACKAGE_LOADED && code <= PACKAGE_LOADED + 0xFF) ForgetLoad(code & 0xFF);
    return vor::TASK_RUNNING;
}

// The code is not looked at: a field, light or placement reporting anything ends the script's
// wait.
void TAvs3D::OnFieldEvent(vor::TaskEventCode) { m_busy = false; }

// The one way from a script's package name to a usable package. A result that is not null also
// proves that Assets() is not null, and callers rely on that when they use the cache right after.
// slotOut is written only on success.
CCatAsset* TAvs3D::FindPackage(const char* name, int32_t* slotOut) const {
    if (Assets() == nullptr || !HasText(name)) return nullptr;
    const int32_t slot = Assets()->Find(name);
    CCatAsset* package = slot >= 0 ? Assets()->GetManager().GetAsset(slot) : nullptr;
    // Registered: a package that is still loading has no entries yet; one
    // refused as it was finished is not used.
    if (package == nullptr || package->m_entryNames.getCount() == 0 || package->m_refusal != Zodiv::PE_NOERR)
        return nullptr;
    if (slotOut != nullptr) *slotOut = slot;
    return package;
}

// "##" means the current target of the QTK kill; other texts are names, with "$" resolved through
// the character table. Null covers every failure: no actor manager, no name, no such actor.
TActor* TAvs3D::FindScriptActor(const char* actor) const {
    TAcrManager* actors = GetLiveActorManager();
    if (Is(actor, "##")) {
        // The kill's target may go while its script still runs.
        TActor* target = static_cast<TActor*>(CGameControl::GetQtkTarget());
        // The stored pointer is only compared by the manager here, and it is handed on once the
        // manager is known to hold it.
        return actors != nullptr && actors->HoldsActor(target) ? target : nullptr;
    }
    const char* name = ResolveActorName(actor);
    if (!HasText(name) || actors == nullptr) return nullptr;
    return actors->FindActor(CHash(name), 0);
}

// Actor packages.

void TAvs3D::ActorAsset(const char* actor, const char* operation, const char* asset, const char* folder) {
    // The operation word picks the branch, and an unknown word does nothing. With no operation the
    // asset text decides, tested in a fixed order: the accessory words, then whether an actor was
    // given, then a leading "-", and last a plain load.
    if (Is(operation, "entry")) {
        int32_t slot = -1;
        const char* name = ResolveActorName(actor);
        TAcrManager* actors = GetLiveActorManager();
        if (!HasText(name) || actors == nullptr || FindPackage(asset, &slot) == nullptr) return;
        if (CAcrAsset* entry = actors->EntryAsset(CHash(KeepName(name)), 3)) {
            entry->LoadActBin(&Assets()->GetManager(), slot, 0);
            // The action data stays inside the package, so the asset gets a reference beside the
            // script's own; "asset=-P" may then come while the actor still lives.
            HoldForAsset(Assets(), entry, asset, ScriptPackageHolds::USE_ACTION);
        }
    } else if (Is(operation, "motion")) {
        ActorMotion(actor, asset);
    } else if (Is(operation, "create")) {
        ActorCreate(actor, asset);
    } else if (Is(operation, "lipsync")) {
        ActorLipSync(actor, asset);
    } else if (operation == nullptr) {
        if (!HasText(asset)) return;
        if (Is(asset, "acce") || Is(asset, "acce_menu") || Is(asset, "acce_gallery")) {
            const char* name = ResolveActorName(actor);
            // The lookup answers the row count for a name no row has.
            const int32_t character = HasText(name) ? CCharaRef::FindByActorName(name) : CHARACTER_COUNT;
            if (character < 0 || character >= CHARACTER_COUNT) return;
            // "acce" and "acce_menu" pass true here and "acce_gallery" false; the last argument is
            // 1 for "acce_menu" alone.
            const bool weapons = !Is(asset, "acce_gallery");
            AddChild(new TAccessoryLoad(character, weapons, Is(asset, "acce_menu") ? 1 : 0));
            m_busy = true;
        } else if (actor != nullptr) {
            // The pointer is tested, not the text: an actor that is given but empty ends in
            // ActorOwnAsset, which ignores it, and does not turn into a package load.
            ActorOwnAsset(actor, asset);
        } else if (asset[0] == '-') {
            DropPackage(asset + 1);
        } else {
            LoadPackage(asset, folder);
        }
    }
}

// Every command takes one reference for the scripts, but only the one that brings the count to 1
// starts a load. If a field or an earlier command already holds the package, the count comes back
// as 2 or more and nothing is awaited.
void TAvs3D::LoadPackage(const char* asset, const char* folder) {
    if (Assets() == nullptr) return;
    int32_t count = 0;
    const int32_t slot = Assets()->Add(asset, &count);
    if (slot < 0) return;
    ScriptPackageHolds* holds = ScriptPackageHolds::Get();
    // Noted before the load starts, so the failure branch of OnEvent has a matching hold to give
    // back.
    if (holds != nullptr) holds->Take(asset);
    if (count > 1) return;
    const char* group = "ACTOR";
    // No folder means "ACTOR". A "$" folder with a negative row gives null and an empty folder
    // stays empty; neither yields a path, and the reference is undone below.
    if (folder != nullptr) group = folder[0] == '$' ? ResolveActorName(folder) : folder;
    const char* path = HasText(group) ? FnameTable::GetPath(vor::CalcNameHash(group), vor::CalcNameHash(asset), 0, 0)
                                      : nullptr;
    if (!HasText(path)) {
        // Nothing will load: the reference must not keep the slot taken.
        Assets()->Remove(asset, &count);
        if (holds != nullptr) holds->Give(asset);
        return;
    }
    // Keeps one entry per slot. A stale entry would be found first in OnEvent, and a failed load
    // would then release the wrong package name.
    ForgetLoad(slot);
    m_loads.emplace_back(slot, asset);
    // Both codes carry the slot, since that is all OnEvent gets to find the package again.
    AddChild(new vor::zodiv::TLoadCatAsset(path, Assets()->GetManager().GetAsset(slot), PACKAGE_LOADED + slot,
                                           kAvs3DPackageFailed + slot, 0));
    m_busy = true;
}

// Stops at the first match, because LoadPackage keeps at most one entry for a slot. An unknown
// slot is no error.
void TAvs3D::ForgetLoad(int32_t slot) {
    for (size_t i = 0; i < m_loads.size(); ++i) {
        if (m_loads[i].first == slot) {
            m_loads.erase(m_loads.begin() + ptrdiff_t(i));
            return;
        }
    }
}

// Gives back one reference that a script took earlier. The scripts' own count is asked first, and
// the cache is touched only if that count had something to give.
void TAvs3D::DropPackage(const char* asset) {
    ScriptPackageHolds* holds = ScriptPackageHolds::Get();
    if (Assets() == nullptr || holds == nullptr || !HasText(asset)) return;
    // This host's camera stops at once, even if other holders keep the package; the cameras of
    // other hosts stop only when the last reference goes.
    m_camera->StopIfAnim(asset);
    if (!holds->Give(asset)) {
        // A field's, a light's or an accessory's reference is its owner's.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Actor asset=-%s: no script holds this package; left as it is\n", asset);
        return;
    }
    ReleaseScriptPackage(Assets(), asset);
}

// What the command does depends on whether the actor already has an asset: with one, "-" releases
// it and a package name changes its costume; without one, the package becomes its model and bones.
void TAvs3D::ActorOwnAsset(const char* actor, const char* asset) {
    const char* name = ResolveActorName(actor);
    TAcrManager* actors = GetLiveActorManager();
    if (!HasText(name) || actors == nullptr) return;
    const CHash hash(name);
    if (CAcrAsset* existing = actors->FindAsset(hash)) {
        // The text after the dash is not read: any "-..." releases the actor's whole asset.
        if (asset[0] == '-') {
            actors->ReleaseAsset(static_cast<NameHash>(hash.m_hash));
            // Called after the asset has left the manager, so its ties count as gone and their
            // packages are let go now, not at the next update.
            ReleaseGoneUses(Assets());
            return;
        }
        CCatAsset* package = FindPackage(asset, nullptr);
        // A package that is not ready or has no model cluster leaves the actor's look as it is,
        // and no reference is taken.
        Zodiv::PCluster* model = package != nullptr ? CCatAssetManager::GetCluster(package, 0, kAvs3DModelType) : nullptr;
        if (model != nullptr) {
            // The rebuild comes before the hold. HoldForAsset may release the previous costume's
            // package, and by then the asset must have stopped using that model.
            existing->Rebuild(model);
            HoldForAsset(Assets(), existing, asset, ScriptPackageHolds::USE_COSTUME);
        }
        return;
    }
    int32_t slot = -1;
    // "-P" for an actor without an asset also comes here; the dash is then part of the name looked
    // up, so normally nothing is found.
    if (FindPackage(asset, &slot) == nullptr) return;
    if (CAcrAsset* made = actors->EntryAssetFromPackage(CHash(KeepName(name)), &Assets()->GetManager(), slot, 3)) {
        made->LoadComBone(&Assets()->GetManager(), slot, 0);
        // The reference is taken after the model and bones are in place. Repeating the whole
        // command finds the asset existing and takes the costume path above.
        HoldForAsset(Assets(), made, asset, ScriptPackageHolds::USE_MODEL);
    }
}

// Adds a package's motions to an asset as a child, or removes that child when the name starts with
// "-". The asset is found in one of three ways: "##" for the second of the QTK pair, "#name" for
// an enemy's other name, and anything else as an actor name.
void TAvs3D::ActorMotion(const char* actor, const char* asset) {
    TAcrManager* actors = GetLiveActorManager();
    if (actors == nullptr || !HasText(asset) || actor == nullptr) return;
    CAcrAsset* target = nullptr;
    if (Is(actor, "##")) {
        target = static_cast<CAcrAsset*>(CGameControl::GetQtkSecond());
    } else if (actor[0] == '#') {
        TFieldManager* fields = GetFieldManager();
        // Other names are known to the field manager, so without a live stage "#name" finds no
        // target and the command does nothing.
        const char* resolved = fields != nullptr ? fields->FindEnemyByOtherName(actor + 1) : nullptr;
        if (resolved != nullptr) target = actors->FindAsset(CHash(resolved));
    } else if (const char* name = ResolveActorName(actor); HasText(name)) {
        target = actors->FindAsset(CHash(name));
    }
    if (target == nullptr) return;
    int32_t slot = -1;
    if (asset[0] == '-') {
        // The child is identified by its cache slot, so the package must still be registered when
        // its motion is removed.
        if (FindPackage(asset + 1, &slot) == nullptr) return;
        // The child leaves the asset before the reference goes; in the other order the last
        // release could drop motion data still in use.
        target->RemoveChildAsset(&Assets()->GetManager(), slot);
        ScriptPackageHolds* holds = ScriptPackageHolds::Get();
        // EndMotion is true for a use noted by a script. Motions that came from elsewhere are
        // removed from the asset without releasing a reference.
        if (holds != nullptr && holds->EndMotion(target, asset + 1)) ReleaseScriptPackage(Assets(), asset + 1);
        return;
    }
    if (FindPackage(asset, &slot) == nullptr) return;
    AddChild(new TAcrAddMotion(target, &Assets()->GetManager(), slot));
    // Taken at once, while the task may still be adding the motion. Motion uses are not merged:
    // adding the same package twice notes two ties, and each "-P" ends one of them.
    HoldForAsset(Assets(), target, asset, ScriptPackageHolds::USE_MOTION);
    m_busy = true;
}

// Makes an actor from an enemy's other name ("#name") or from parts. Every name passed on goes
// through KeepName, since the script's text does not last as long as the actor.
void TAvs3D::ActorCreate(const char* actor, const char* asset) {
    const char* name = ResolveActorName(actor);
    TAcrManager* actors = GetLiveActorManager();
    if (!HasText(name) || !HasText(asset) || actors == nullptr) return;
    // Names starting with "#o" are excluded here and go to EntryParts whole, with their "#".
    if (asset[0] == '#' && asset[1] != 'o') {
        TFieldManager* fields = GetFieldManager();
        const char* resolved = fields != nullptr ? fields->FindEnemyByOtherName(asset + 1) : nullptr;
        if (resolved != nullptr) actors->EntryActor(CHash(KeepName(name)), CHash(KeepName(resolved)), 1, -1);
        return;
    }
    int32_t count = -1;
    // One digit is read: "%3abc" gives count 3 and the name "abc", while "%12ab" gives count 1 and
    // the name "2ab". Without the prefix the count stays -1.
    if (asset[0] == '%' && std::isdigit(static_cast<unsigned char>(asset[1]))) {
        count = asset[1] - '0';
        asset += 2;
    }
    actors->EntryParts(CHash(KeepName(name)), CHash(KeepName(asset)), 1, count);
}

// The asset names a data entry inside the shared lip-sync package, not a package of its own, so
// nothing is loaded and no reference is taken.
void TAvs3D::ActorLipSync(const char* actor, const char* asset) {
    CCatAsset* package = GetLipSyncPackage();
    TActor* target = FindScriptActor(actor);
    if (package == nullptr || target == nullptr || !HasText(asset)) return;
    uint32_t size = 0;
    // The search is limited to the run of entries of type 9: their first index and their count are
    // passed as its bounds.
    const uint8_t* data = CCatAssetManager::FindData(package, asset, 0,
                                                     CCatAssetManager::GetFirstIndex(package, kAvs3DScriptDataType),
                                                     CCatAssetManager::GetCount(package, kAvs3DScriptDataType), &size);
    if (data != nullptr) target->PlayLipSync(data, size);
}

void TAvs3D::PostScriptAction(TActor* actor, const char* action, int32_t flag) {
    // "+name": posted without showing a hidden actor first.
    const bool plus = action[0] == '+';
    const CHash key(KeepName(plus ? action + 1 : action));
    // The test sees the text before the plus is stripped, so "+ATN_HIDE" is posted like other
    // actions. Of the flag only the lowest bit counts.
    if (Is(action, "ATN_HIDE")) {
        actor->SendAction(&key, (flag & 1) != 0, !plus, 1.0f, true);
    } else {
        actor->PostAction(&key, (flag & 1) != 0, !plus, 1.0f);
    }
}

// Runs in two steps: first the action word, with its special cases, then position, facing and size
// for the mask bits that are set. Values given in the same command therefore win over a placement
// the action has just set.
void TAvs3D::ActorSet(const char* actor, const char* action, float x, float y, float z, float yawDegrees, float scale,
                      uint32_t mask, int32_t actionFlag, const char* mode) {
    TActor* target = FindScriptActor(actor);
    if (target == nullptr) return;
    // Neither an action nor a value means removal. This stands before the skip test, so a skipped
    // scene still destroys its actors.
    if (action == nullptr && mask == 0) {
        target->Destroy();
        return;
    }
    if (Skipping()) return;
    if (action != nullptr) {
        // Mode "Q..." plays the action at the QTK placement: the first three values are the place
        // and the fourth the facing.
        if (mode != nullptr && mode[0] == 'Q') {
            PostScriptAction(target, action, actionFlag);
            float placement[4];
            QtkPlacement(placement);
            target->SetPosition(placement[0], placement[1], placement[2]);
            target->SetRotationY(placement[3]);
        } else if (mode != nullptr && Is(action, "Blood")) {
            // Text that is no number reads as 0 and so empties the gauge.
            const float rate = float(std::atof(mode));
            // A rate that is no finite number ("nan", "inf", "1e39") is none:
            // the gauge would hold it for good, and the saves with it.
            if (std::isfinite(rate)) {
                CPlayerStatusRef leader(CGameControl::GetPartyStatus(0));
                // Set by adding the difference: with the gauge at 0.25 and a rate of 1, 0.75 is
                // added. The gauge is that of party slot 0, while the blood rate goes to the actor
                // the script named.
                leader.AddBerserkGauge(rate - leader.GetBerserkGauge());
                target->SetBloodRate(rate);
            }
        } else if (mode != nullptr) {
            // With any other mode text the action and the mode together describe a lip-sync pose,
            // and no action is posted.
            target->SetLipSyncPose(action, mode);
        } else if (Is(action, "hp_half")) {
            const NameHash hash = target->GetNameHash();
            for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
                const int32_t character = CGameControl::GetPartyCharaId(slot);
                // The party member is found by the hash of the actor name. Empty slots are
                // negative and are passed over; an actor outside the party takes no damage.
                if (character < 0 || vor::CalcNameHash(CCharaRef(character).GetActorName()) != hash) continue;
                CPlayerStatusRef(CGameControl::GetPartyStatus(slot)).Damage(0.5f);
                break;
            }
        } else if (Is(action, "HAT_OFF") || Is(action, "HAT_ON")) {
            SetHeadItemVisible(ResolveActorName(actor), Is(action, "HAT_OFF"));
        } else {
            PostScriptAction(target, action, actionFlag);
        }
    }
    // A value that is no finite number is none given: the actor keeps what
    // it has, instead of a place, facing or size that no frame recovers.
    if (!std::isfinite(x)) mask &= ~ACTOR_MASK_X;
    if (!std::isfinite(y)) mask &= ~ACTOR_MASK_Y;
    if (!std::isfinite(z)) mask &= ~ACTOR_MASK_Z;
    if (!std::isfinite(yawDegrees)) mask &= ~ACTOR_MASK_YAW;
    if (!std::isfinite(scale)) mask &= ~ACTOR_MASK_SCALE;
    // Read after the action, so a QTK placement is the base for axes not given. With only x = 5
    // for an actor at (1, 2, 3), the result is (5, 2, 3).
    const float* at = target->GetPosition();
    if ((mask & (ACTOR_MASK_X | ACTOR_MASK_Y | ACTOR_MASK_Z)) != 0) {
        target->SetPosition((mask & ACTOR_MASK_X) != 0 ? x : at[0], (mask & ACTOR_MASK_Y) != 0 ? y : at[1],
                            (mask & ACTOR_MASK_Z) != 0 ? z : at[2]);
    }
    // A facing is one turn at most: a huge angle in radians would overflow.
    if ((mask & ACTOR_MASK_YAW) != 0) target->SetRotationY(std::fmod(yawDegrees, 360.0f) * 3.1415927f / 180.0f);
    if ((mask & ACTOR_MASK_SCALE) != 0) target->SetScale(scale, scale, scale);
}

// Ties another actor to the holder at a bone. "%12name" connects the actor "name" as a weapon with
// the numbers 1 and 2; any other text is the plain name of the actor to connect.
void TAvs3D::ActorConnect(const char* actor, const char* target, const char* bone) {
    TActor* holder = FindScriptActor(actor);
    if (holder == nullptr || !HasText(target)) return;
    // The tests run from left to right and stop at the text's end, so a short "%1" is never read
    // past its terminator.
    if (target[0] == '%' && std::isdigit(static_cast<unsigned char>(target[1])) &&
        std::isdigit(static_cast<unsigned char>(target[2]))) {
        TActor* weapon = FindScriptActor(target + 3);
        if (weapon == nullptr) return;
        const CHash key(KeepName(bone != nullptr ? bone : ""));
        holder->ConnectWeapon(weapon, &key, target[1] - '0', target[2] - '0');
        return;
    }
    TActor* other = FindScriptActor(target);
    if (other == nullptr) return;
    // A bone written "%bone" loses its percent sign and is connected with 1 as the last argument,
    // a plain one with 0. No bone at all becomes the empty name.
    const bool byMode = bone != nullptr && bone[0] == '%';
    const CHash key(KeepName(bone == nullptr ? "" : byMode ? bone + 1 : bone));
    holder->Connect(other, &key, byMode ? 1 : 0);
}

// Fields, lights and placements.

void TAvs3D::StageLoad(int32_t key, const char* stage, const char* light, bool on) {
    // The same command serves three steps for one key: it loads the field into an empty slot, then
    // loads the light for a field that has none, and after that shows or hides the field. Scripts
    // repeat it to move on.
    TFieldManager* fields = GetFieldManager();
    if (fields == nullptr) return;
    // Zeroed and one byte longer than 32, so a saved name that fills 32 bytes still ends in a
    // terminator after the copy.
    char fieldName[33] = {};
    char lightName[33] = {};
    if (Is(stage, "continue")) {
        const FieldState* state = GetFieldState();
        if (state == nullptr) return;
        // The saved field id replaces the script's key, so the rest of the method works as if the
        // script had named the saved stage and light itself.
        key = state->m_fieldId;
        std::memcpy(fieldName, state->m_fieldName, sizeof(state->m_fieldName));
        std::memcpy(lightName, state->m_lightName, sizeof(state->m_lightName));
        stage = fieldName;
        light = lightName;
        TFieldManager::RequestGimmickRestore();
        if (TChapterCtrl* chapter = TChapterCtrl::GetInstance()) chapter->RestoreGimmicks();
    }
    // The stage name is not compared: a key already in use keeps its field, whatever stage the
    // command names.
    if (fields->GetField(key) != nullptr) {
        if (HasText(light) && fields->GetLight(key) == nullptr) {
            auto* lights = new TLightCtrl(light, kAvs3DDone);
            // A result other than 0 means the manager did not take the object, so it is deleted
            // here; on 0 it belongs to the manager. The same holds for AddField and SetPlacement.
            if (fields->SetLight(lights, key, this) != 0) {
                delete lights;
                return;
            }
            m_busy = true;
        } else if (!m_hold) {
            // While drawing is held the visibility is left alone.
            fields->ShowField(key, on);
        }
        return;
    }
    if (!HasText(stage)) return;
    auto* field = new TStageField(nullptr, stage, kAvs3DDone);
    // The third argument marks a field that should appear once the hold ends, so it is true only
    // when both the hold and "on" are. The light's name is not used here; a later command with the
    // same key loads it.
    if (fields->AddField(field, key, m_hold && on, this) != 0) {
        // All three slots are taken: nothing loads, so nothing may be awaited.
        delete field;
        return;
    }
    // Set after the manager has accepted the field, because only then will OnFieldEvent come to
    // clear it.
    m_busy = true;
}

void TAvs3D::StageShowAll(bool on) {
    TFieldManager* fields = GetFieldManager();
    // Showing and hiding is dropped while skipping, but StageClearAll and StageRemove below go
    // ahead, so a skipped script still frees its slots.
    if (fields != nullptr && !Skipping()) fields->ShowAll(on);
}

void TAvs3D::StageSwitch(int32_t key, bool on) {
    TFieldManager* fields = GetFieldManager();
    if (fields != nullptr && !Skipping()) fields->ShowField(key, on);
}

void TAvs3D::StageClearAll() {
    if (TFieldManager* fields = GetFieldManager()) fields->RemoveAll();
}

void TAvs3D::StageRemove(int32_t key) {
    if (TFieldManager* fields = GetFieldManager()) fields->RemoveField(key);
}

// Lets a script load several fields unseen. Ending the hold shows those that StageLoad added as
// deferred in the meantime.
void TAvs3D::HoldDrawing(bool hold) {
    m_hold = hold;
    if (hold) return;
    if (TFieldManager* fields = GetFieldManager()) fields->ShowDeferred();
}

// The key is either a slot number or the hash of a word, both in one integer. The words
// "continue", "wind" and "timer" are sorted out first, then the mode is tried as a stage event,
// and what is left goes to Placement.
void TAvs3D::Event(int32_t key, const char* name, const char* mode, int32_t value, float x, float y, float z) {
    TFieldManager* fields = GetFieldManager();
    if (fields == nullptr) return;
    const NameHash hash = static_cast<NameHash>(key);
    if (hash == vor::CalcNameHash("continue")) {
        const FieldState* state = GetFieldState();
        if (state == nullptr) return;
        // The key becomes the saved field's id, and the command goes on as if the script had given
        // that slot.
        key = state->m_fieldId;
    } else if (hash == vor::CalcNameHash("wind")) {
        if (Is(name, "reset")) {
            TFieldManager::RestoreFieldParam();
        } else if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            // A wind that is no finite vector would push every actor it
            // reaches to a place that is no number.
            TFieldManager::SetWind(x, y, z);
        }
        return;
    } else if (hash == vor::CalcNameHash("timer")) {
        AddChild(new TTimer(float(value)));
        m_busy = true;
        return;
    }
    // Only a mode that StageEvent does not know falls through; there it is read as a number for
    // the placement.
    if (mode != nullptr && StageEvent(key, mode, value)) return;
    Placement(key, name, mode, value);
}

// The one-word stage events; false when the mode is none of them.
bool TAvs3D::StageEvent(int32_t key, const char* mode, int32_t value) {
    if (Is(mode, "evol")) {
        // Any value the script gives: skills past the table are none.
        if (value <= INT32_MAX - 99) LearnSkill(value + 99);
        // Values 0 and 2 also earn an achievement: value 2 learns skill 101 and awards number 34.
        if (value == 0) AwardAchievement(33);
        if (value == 2) AwardAchievement(34);
    } else if (Is(mode, "hide")) {
        TEnemyCtrl::ActiveEnemyHide();
    } else if (Is(mode, "twin")) {
        if (CPlayerRotationGroup* group = GetPlayerGroup()) group->AddFlags(0x13);
    } else if (Is(mode, "blood")) {
        for (int32_t row : {0, 2, 4, 6}) CGameControl::SetBerserk(row, false, false);
        // Any of the four may be null, as when the party is not full, so each is tested before its
        // blood rate is cleared.
        for (TActor* actor : {CGameControl::GetPlayerActor(), CGameControl::GetNextPlayerActor(),
                              CGameControl::GetOppositePlayerActor(), CGameControl::GetPrevPlayerActor()}) {
            if (actor != nullptr) actor->SetBloodRate(0.0f);
        }
        vor::zodiv::ResetToneScale();
    } else if (Is(mode, "pause")) {
        // The key carries the hash of "true" or "false" here; any other key leaves the pause
        // setting alone.
        if (static_cast<NameHash>(key) == vor::CalcNameHash("true")) CGameControl::SetEnablePause(true);
        if (static_cast<NameHash>(key) == vor::CalcNameHash("false")) CGameControl::SetEnablePause(false);
    } else if (Is(mode, "removemot")) {
        TEnemyCtrl::ActiveAllMotRemove();
    } else if (Is(mode, "reloadmot")) {
        // The script waits for this task, so m_busy is set. The "qtk" and "full_screen_load" tasks
        // further down leave it unset, and the script runs on beside them.
        AddChild(new TEnemyReLoadMot(kAvs3DDone));
        m_busy = true;
    } else if (Is(mode, "qtk")) {
        AddChild(new TQtkButtonCtrl(static_cast<NameHash>(key)));
    } else if (Is(mode, "qtk_faild")) {
        vor::zodiv::StartQtkFailFlash();
    } else if (Is(mode, "full_screen_load")) {
        AddChild(new TLoadingTips(1, 0));
    } else if (Is(mode, "achievement")) {
        // Achievement n is slot n - 1: the lowest value has no slot below it.
        AwardAchievement(std::max(value, INT32_MIN + 1));
    } else if (Is(mode, "HD")) {
        CPlayerStatusRef player(CGameControl::GetPlayerStatus());
        // The half is taken once from the maximum, and both values rise by it: with a maximum of
        // 2, health is healed by 1 and the recoverable part grows by 1.
        const float half = player.GetMaxHp() * 0.5f;
        player.Heal(half);
        player.SetRecoverableHp(player.GetRecoverableHp() + half);
    } else if (Is(mode, "playerswap")) {
        CGameControl::ChangePlayer(value);
    } else if (Is(mode, "playerchange")) {
        CGameControl::SelectPlayer(value);
    } else if (Is(mode, "gameover")) {
        // Skipping a scene must not end the game, so the event is dropped then.
        if (!Skipping()) CGameControl::SetGameOver();
    } else if (Is(mode, "heal")) {
        // Acts on the first two party slots, not on the whole party.
        for (int32_t slot : {0, 1}) {
            CPlayerStatusRef member(CGameControl::GetPartyStatus(slot));
            member.Heal(3.0f);
            member.AddBerserkGauge(-1.0f);
        }
    } else if (Is(mode, "show_elder")) {
        CGameControl::EnterFullParty();
    } else {
        // Tells Event that the mode was no stage event, so it goes on to Placement.
        return false;
    }
    return true;
}

// Starts a placement in an empty slot or triggers the one running there. The field manager is used
// without a test, because Event has already returned when there is none.
void TAvs3D::Placement(int32_t key, const char* name, const char* mode, int32_t value) {
    TFieldManager* fields = GetFieldManager();
    if (FieldPlacementTask* running = fields->GetPlacement(key)) {
        // No mode gives -1; text that is not a number gives 0.
        running->Trigger(value, mode != nullptr ? std::atoi(mode) : -1);
        return;
    }
    // A placement runs on a field: without one in the slot nothing starts.
    if (!HasText(name) || fields->GetField(key) == nullptr) return;
    // A new placement receives the mode as text, while the trigger above turns it into a number.
    auto* placement = new TPlacementCtrl(nullptr, name, mode, kAvs3DDone);
    if (fields->SetPlacement(placement, key, this) != 0) {
        delete placement;
        return;
    }
    m_busy = true;
}

// Camera, lights, effects, slow motion and waits.

void TAvs3D::PlayCamera(const char* name, const char* clip, float a, float b, float c, bool loop, int32_t startFrame,
                        const char* originMode, float x, float y, float z, float) {
    // With a name, plays a camera clip from a loaded package. Without one it adjusts the running
    // camera, and when a, b and c are all 0 it hands the view back to the game.
    if (Skipping()) return;
    Zodiv::PCameraPerspective* world = Avs3DWorldCamera();
    if (name == nullptr) {
        // Zero means not given, so one command can change the near plane, far plane or field of
        // view and leave the others.
        if (a != 0.0f && world != nullptr) world->setNearPlane(a);
        if (b != 0.0f && world != nullptr) SetCameraFarPlane(world, b);
        if (c != 0.0f) m_camera->SetFieldOfView(c);
        if (a == 0.0f && b == 0.0f && c == 0.0f) {
            // The script camera lets go and stops before the actors' own camera is switched on
            // again, so that two cameras do not drive the view.
            m_camera->Detach();
            m_camera->Stop();
            if (TAcrManager* actors = GetLiveActorManager()) actors->SetCameraActive(true);
        }
        return;
    }
    CCatAsset* package = FindPackage(name, nullptr);
    Zodiv::PCluster* cluster = nullptr;
    Zodiv::PAnimation::PAnimationClip* found = package != nullptr ? FindClip(package, clip, &cluster) : nullptr;
    // If the package or clip is not there, the camera that is running now plays on untouched.
    if (found == nullptr) return;
    float origin[3] = {x, y, z};
    // "Q..." takes the origin from the QTK placement in place of x, y and z; its facing is not
    // used.
    if (HasText(originMode) && originMode[0] == 'Q') {
        float placement[4];
        QtkPlacement(placement);
        for (int32_t i = 0; i < 3; ++i) origin[i] = placement[i];
    }
    // The cluster is set here because a clip was found in it. Its first perspective camera
    // supplies the starting matrix and the field of view; a cluster without one passes null and
    // keeps the present field of view.
    const Zodiv::PCameraPerspective* clipCamera = ClipCamera(cluster);
    const Zodiv::PWorldMatrix* initial = clipCamera != nullptr ? clipCamera->getLocalToWorldMatrix() : nullptr;
    // Setup comes before the actors' camera is switched off, so a clip that cannot be set up
    // leaves the normal view working.
    if (!m_camera->Setup(found, origin, initial != nullptr ? initial->m_matrix.m_elements : nullptr)) return;
    if (TAcrManager* actors = GetLiveActorManager()) actors->SetCameraActive(false);
    if (clipCamera != nullptr) m_camera->SetFieldOfView(clipCamera->m_FOV);
    // The package name is what StopIfAnim compares, so the clip can be stopped before its package
    // goes.
    m_camera->SetAnimationName(name);
    m_camera->Attach(world);
    m_camera->Play(loop, startFrame);
    // Applied at once, so the new view does not wait for the next Update.
    m_camera->ApplyToCamera();
}

// A key other than 0 switches the parameters of that field's light. Key 0 plays a light animation
// from a package, or without a name resets the lights or turns the current ones off.
void TAvs3D::PlayLight(int32_t key, const char* name, const char* parameter) {
    if (Skipping()) return;
    if (key != 0) {
        TFieldManager* fields = GetFieldManager();
        // The cast fits because StageLoad puts TLightCtrl objects into these slots.
        auto* light = fields != nullptr ? static_cast<TLightCtrl*>(fields->GetLight(key)) : nullptr;
        if (light == nullptr) return;
        if (Is(parameter, "param_enable")) light->EnableParam();
        if (Is(parameter, "param_disable")) light->DisableParam();
        return;
    }
    if (name != nullptr) {
        CCatAsset* package = FindPackage(name, nullptr);
        Zodiv::PCluster* cluster = nullptr;
        // Here the parameter is the clip's name; with none, the first clip found is played.
        if (Zodiv::PAnimation::PAnimationClip* clip = package != nullptr ? FindClip(package, parameter, &cluster) : nullptr)
            TLightCtrl::PlayLightAnimation(cluster, clip);
        return;
    }
    if (Is(parameter, "resetanim")) {
        TLightCtrl::ResetLightAnimation();
        TLightCtrl::ActivateCurrent();
    } else {
        // Any parameter other than "resetanim", and none at all, ends here.
        TLightCtrl::DeactivateCurrent();
    }
}

void TAvs3D::SetSlow(float timeMs, float timeScale) {
    // A time that is no finite number would make a slow that never ends: it
    // counts as time 0.
    if (!std::isfinite(timeMs)) timeMs = 0.0f;
    // Time 0 restores normal speed and also stops a running slow. A negative time or one such as
    // 0.5 only asks for the stop; from 1 upward a new slow starts.
    if (timeMs == 0.0f) CGameControl::SetTimeScale(1.0f);
    if (timeMs < 1.0f) {
        TSlow::RequestStop();
        return;
    }
    AddChild(new TSlow(timeMs, timeScale));
}

// With a name, plays an effect at a point or on an actor. Without one the actor argument is no
// actor but a word for the screen filters, and anything unknown or null ends all effects.
void TAvs3D::PlayEffect(const char* name, const char* actor, const char* bone, float x, float y, float z) {
    if (name != nullptr) {
        if (Skipping()) return;
        float at[3] = {x, y, z};
        if (actor != nullptr) {
            TActor* source = FindScriptActor(actor);
            if (source == nullptr) return;
            // The bone's place is tried first; without a bone, an entity or a match the actor's
            // own world position is used. With an actor given, x, y and z do not place the effect.
            if (!HasText(bone) || source->GetEntity() == nullptr || !source->GetEntity()->GetBonePosition(bone, at)) {
                const float* position = source->GetWorldPosition();
                for (int32_t i = 0; i < 3; ++i) at[i] = position[i];
            }
        }
        // An identity matrix with the place in its last row, elements 12 to 14: the effect is
        // moved but not turned or scaled.
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
        CBisManager::Play(name, matrix);
        return;
    }
    if (Is(actor, "blur")) {
        // From the blur's own look: a heartbeat may have left it smaller.
        vor::zodiv::ResetZoomBlur();
        vor::zodiv::StartZoomBlur(0.05f, nullptr);
    } else if (Is(actor, "commic")) {
        OverrideScreenFilters(0);
    } else if (Is(actor, "realtime")) {
        OverrideScreenFilters(REALTIME_SCREEN_FILTERS);
    } else if (Is(actor, "reset")) {
        ApplyScreenFilterRequest();
    } else {
        CBisManager::KillAll();
    }
}

// Makes the script wait until the script camera reaches the frame. The task gets pointers to this
// host's camera and skip flag, so it must not outlive the host.
void TAvs3D::WaitCameraFrame(int32_t frame, int32_t) {
    // While skipping, PlayCamera starts nothing, and a frame waited for might never come.
    if (Skipping()) return;
    AddChild(new TFrameChecker(m_camera, frame, &m_skip));
    m_busy = true;
}

// Registers the maker, so that a script run can create its 3D host without depending on this
// class. It has to be called before the first run that needs one.
void InstallAvs3D() { TAvsRun::SetAvs3DMaker(&MakeAvs3D); }
