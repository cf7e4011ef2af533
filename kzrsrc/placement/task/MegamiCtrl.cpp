/*
 * Loads the statue package through the shared cache, turns it into an actor asset and adds one
 * child task with its actor for each statue record. The control's Init works in two passes: the
 * first takes a cache reference and may wait for a loader child, and the second registers the
 * asset, adds the statues and posts the done code. That code goes up even when no statue can
 * stand, so the parent's loading moves on. A statue task keeps its actor's name, not a pointer,
 * and looks the actor up at each use. A file-wide pointer remembers the control last shown.
 */
#include "MegamiCtrl.h"

#include <cmath>
#include <cstdio>

#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "NameHash.h"
#include "PlacementData.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TLoadCatAsset.h"

namespace {

// Null until SetStatuesVisible(true) runs on some control; hiding or destroying that control
// clears it again.
TMegamiCtrl* s_currentMegamiCtrl = nullptr;
const char kMegamiAssetName[] = "MEGAMI";
constexpr int32_t MEGAMI_CLUSTER_TYPE = 1;

NameHash MegamiObjectGroup() {
    return vor::CalcNameHash("Object");
}

NameHash MegamiObjectRow() {
    return vor::CalcNameHash("megami");
}

// The cache knows the package by its base name, or by its path without one.
const char* MegamiPackageKey() {
    const char* baseName = FnameTable::GetBaseName(MegamiObjectGroup(), MegamiObjectRow(), 0, 0);
    return baseName != nullptr ? baseName : FnameTable::GetPath(MegamiObjectGroup(), MegamiObjectRow(), 0, 0);
}

// Limits the name search to the package's entries of the cluster type. A negative first index or a
// count of zero gives null without a search.
Zodiv::PCluster* FirstMegamiCluster(CCatAsset* package, const char* name) {
    const int32_t first = CCatAssetManager::GetFirstIndex(package, MEGAMI_CLUSTER_TYPE);
    const int32_t count = CCatAssetManager::GetCount(package, MEGAMI_CLUSTER_TYPE);
    return first >= 0 && count > 0 ? CCatAssetManager::FindCluster(package, name, 0, first, count) : nullptr;
}

}  // namespace

TMegamiCtrl::TMegamiCtrl(const CPlacementData* events, PlacementState*, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_events(events) {}

TMegamiCtrl::~TMegamiCtrl() {
    if (s_currentMegamiCtrl == this) s_currentMegamiCtrl = nullptr;
    CSmartCatAsset* cache = GetSmartCatAsset();
    const char* key = MegamiPackageKey();
    // OnEvent clears m_added after a failed load, and a full cache never sets it, so a reference
    // is given back once at most.
    if (!m_added || cache == nullptr || key == nullptr) return;
    cache->Release(key, [] {
        if (TAcrManager* manager = GetLiveActorManager()) manager->ReleaseAsset(vor::CalcNameHash(kMegamiAssetName));
    });
}

TMegamiCtrl* TMegamiCtrl::GetCurrentMegamiCtrl() {
    return s_currentMegamiCtrl;
}

int32_t TMegamiCtrl::Init() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    // The phase moves on before anything can fail. Each early TASK_CREATED therefore leads to the
    // second pass, where a slot still at -1 skips the statues and leaves just the done code to
    // post.
    if (m_loadPhase == 0) {
        m_loadPhase = 1;
        const char* path = FnameTable::GetPath(MegamiObjectGroup(), MegamiObjectRow(), 0, 0);
        if (path == nullptr || cache == nullptr) return vor::TASK_CREATED;
        int32_t count = 0;
        const int32_t slot = cache->Add(MegamiPackageKey(), &count);
        if (count <= 0) {
            ReportCacheFull(MegamiPackageKey());
            // No slot to load into: the statues are left out.
            return vor::TASK_CREATED;
        }
        m_added = 1;
        m_packageSlot = slot;
        // The count includes the reference just taken: 1 means this control is the first user and
        // must load the files, 2 or more that another user holds the package already.
        if (count < 2 && path[0] != '\0') {
            AddChild(
                new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), LOADED_EVENT, LOAD_FAILED, 0));
            return vor::TASK_WAITING;
        }
        return vor::TASK_CREATED;
    }
    TAcrManager* manager = GetLiveActorManager();
    CCatAsset* package = m_packageSlot >= 0 && cache != nullptr ? cache->GetManager().GetAsset(m_packageSlot) : nullptr;
    // A refused package is left out: no asset is made from its files and no statue stands.
    if (package != nullptr && manager != nullptr && CCatAssetManager::FinishAsset(package) == Zodiv::PE_NOERR) {
        static const CHash kAsset(kMegamiAssetName);
        // The asset name is shared by all controls, so an asset that is already registered is used
        // as it stands.
        if (!manager->HasAsset(kAsset)) {
            CAcrAsset* asset = manager->EntryAfterAsset(kAsset, FirstMegamiCluster(package, "model"), 3);
            if (asset != nullptr) asset->SetPhysicsCluster(FirstMegamiCluster(package, "touch"));
        }
        // The asset is registered before the statues are added because TMegami::Init makes its
        // actor from it. Each statue keeps the record pointer, so the placement data must outlive
        // the statues.
        for (int32_t i = 0; m_events != nullptr && i < m_events->GetEventCount(); ++i) {
            const EventPlaceRecord* record = m_events->GetEvent(i);
            if (record->m_type == RECORD_TYPE) AddChild(new TMegami(record), TMegami::TaskId());
        }
    }
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return vor::TASK_RUNNING;
}

int32_t TMegamiCtrl::OnEvent(vor::TaskEventCode code) {
    if (code == LOAD_FAILED && m_added != 0) {
        // The cache forgets the package, so that the next user loads it
        // again rather than finding an empty slot.
        const char* key = MegamiPackageKey();
        ReportPackageRefusal("TMegamiCtrl : %s did not load\n", key);
        if (CSmartCatAsset* cache = GetSmartCatAsset(); cache != nullptr && key != nullptr) cache->Release(key);
        // With the slot back at -1 the second pass of Init finds no package, and with m_added at 0
        // the destructor does not release a second time.
        m_added = 0;
        m_packageSlot = -1;
    }
    return code == LOADED_EVENT || code == LOAD_FAILED ? vor::TASK_CREATED : GetState();
}

bool TMegamiCtrl::FindStatueInReach(int32_t* id) const {
    const TActor* player = CGameControl::GetPlayerActor();
    if (player == nullptr) return false;
    const float* p = player->GetPosition();
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // The loader is added as a child too, so children of another type are passed over, as are
        // statues without an actor.
        auto* statue = dynamic_cast<TMegami*>(child);
        const TActor* actor = statue != nullptr ? statue->FindActor() : nullptr;
        if (actor == nullptr) continue;
        const float* s = actor->GetPosition();
        const float dx = s[0] - p[0], dy = s[1] - p[1], dz = s[2] - p[2];
        // The limit itself is out of reach: offsets of 120 and 160 on two axes give exactly 200
        // and fail, while 120 and 150 give about 192 and pass.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < REACH) {
            if (id != nullptr) *id = statue->GetRecord()->m_id;
            return true;
        }
    }
    return false;
}

void TMegamiCtrl::SetStatuesVisible(bool on) {
    static const CHash kShow("ATN_SHOW");
    static const CHash kHide("ATN_HIDE");
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        auto* statue = dynamic_cast<TMegami*>(child);
        if (TActor* actor = statue != nullptr ? statue->FindActor() : nullptr)
            actor->PostAction(on ? &kShow : &kHide, false, true, 1.0f);
    }
    // Hiding clears the pointer if it still names this control, so hiding one control after
    // another was shown does not take the other's place away.
    if (on)
        s_currentMegamiCtrl = this;
    else if (s_currentMegamiCtrl == this)
        s_currentMegamiCtrl = nullptr;
}

int32_t TMegami::TaskId() {
    static const int32_t id = static_cast<int32_t>(vor::CalcNameHash("TMegami"));
    return id;
}

TMegami::TMegami(const EventPlaceRecord* record) : m_record(record) {
    // Record id 7 gives "MEGAMI_007". The 16 bytes leave room for eight characters after the
    // underscore; a longer id is cut, and ids that differ beyond that point would share a name.
    std::snprintf(m_actorName, sizeof(m_actorName), "%s_%03d", kMegamiAssetName, record != nullptr ? record->m_id : 0);
}

TMegami::~TMegami() {
    static const CHash kDisappear("ATN_DISAPPEAR");
    if (TActor* actor = FindActor()) actor->PostAction(&kDisappear, false, true, 1.0f);
}

TActor* TMegami::FindActor() const {
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr ? manager->FindActor(CHash(m_actorName), 0) : nullptr;
}

int32_t TMegami::Init() {
    TAcrManager* manager = GetLiveActorManager();
    // A statue task that gets no actor still goes to running; FindStatueInReach and
    // SetStatuesVisible then pass over it.
    if (m_record == nullptr || manager == nullptr) return vor::TASK_RUNNING;
    static const CHash kAsset(kMegamiAssetName);
    if (TActor* actor = manager->EntryField(CHash(m_actorName), kAsset, 1, -1)) {
        actor->SetPosition(m_record->m_position[0], m_record->m_position[1], m_record->m_position[2]);
        actor->SetRotationY(m_record->m_rotation);
    }
    return vor::TASK_RUNNING;
}
