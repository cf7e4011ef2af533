/*
 * Loads the packages of the trap types a placement uses, enters one actor per trap record and
 * switches the traps by their conditions. Init works through the asset slots over repeated calls,
 * with OnEvent waking it after each load, then registers the assets, enters the actors and posts
 * the done code. From then on Update takes each trap from ARMED to ON to FINISHED. The destructor
 * sends the actors away and gives back the package references.
 */
#include "TrapCtrl.h"

#include <cstdio>
#include <cstring>

#include "ActorAsset.h"
#include "AttackHit.h"
#include "CSmartCatAsset.h"
#include "EventPlaceCtrl.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "NameHash.h"
#include "PlacementData.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TLoadCatAsset.h"

namespace {

bool IsTrapType(int32_t type) {
    return type >= 1100 && type <= 1102;
}

// The asset names outlive every control: the actor manager keeps the text of
// an asset's name, and an asset registered by one control may be used by
// the next.
const char* TrapAssetName(int32_t type) {
    static const char* const kNames[] = {"trap_1100", "trap_1101", "trap_1102"};
    return IsTrapType(type) ? kNames[type - 1100] : "";
}

NameHash TrapGroup() {
    return vor::CalcNameHash("TRAP");
}

// The cache knows a trap package by its base name, or by its path without one.
const char* TrapPackageKey(const char* slotName) {
    // Init follows the same rule when it calls Add, base name first and then path. The two must
    // agree, or Release would not find the entry.
    const NameHash name = vor::CalcNameHash(slotName);
    const char* baseName = FnameTable::GetBaseName(TrapGroup(), name, 0, 0);
    const char* path = FnameTable::GetPath(TrapGroup(), name, 0, 0);
    return baseName != nullptr ? baseName : path != nullptr ? path : "";
}

void PostTrapAction(const char* actorName, const char* action) {
    // The actor is looked up by name each time instead of being kept as a pointer, so one that is
    // gone is simply not found.
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return;
    TActor* actor = manager->FindActor(CHash(actorName), 0);
    const CHash key(action);
    if (actor != nullptr) actor->PostAction(&key, false, true, 1.0f);
}

}  // namespace

TTrapCtrl::TTrapCtrl(TEventPlaceCtrl* eventPlace, const CPlacementData* events, PlacementState*,
                     vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_events(events), m_eventPlace(eventPlace) {
    for (TrapAssetSlot& slot : m_assets) {
        slot.m_type = 0;
        std::memset(slot.m_name, 0, sizeof(slot.m_name));
        slot.m_packageSlot = -1;
    }
    for (TrapActorEntry& entry : m_traps) {
        entry.m_state = FREE;
        std::memset(entry.m_actorName, 0, sizeof(entry.m_actorName));
        entry.m_record = nullptr;
    }
    // One asset slot per trap type in use, in record order.
    for (int32_t i = 0; events != nullptr && i < events->GetEventCount(); ++i) {
        const int32_t type = events->GetEvent(i)->m_type;
        if (!IsTrapType(type)) continue;
        // Records of types 1101, 1100, 1101 fill two slots, trap_1101 and then trap_1100; the
        // third record finds its type known. Type 0 marks a free slot.
        TrapAssetSlot* free = nullptr;
        bool known = false;
        for (TrapAssetSlot& slot : m_assets) {
            if (slot.m_type == type) known = true;
            if (slot.m_type == 0 && free == nullptr) free = &slot;
        }
        if (known || free == nullptr) continue;
        free->m_type = type;
        std::snprintf(free->m_name, sizeof(free->m_name), "trap_%d", type);
    }
}

TTrapCtrl::~TTrapCtrl() {
    for (const TrapActorEntry& entry : m_traps)
        if (entry.m_state != FREE) PostTrapAction(entry.m_actorName, "ATN_DISAPPEAR");
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return;
    for (int32_t i = 0; i < ASSET_SLOTS; ++i) {
        const TrapAssetSlot& slot = m_assets[i];
        // A reference is held either by a package loaded here or by one shared with another user.
        // Slots with neither are passed over, including those ForgetPackage has already released.
        if (slot.m_packageSlot < 0 && m_heldSlots[i] < 0) continue;
        cache->Release(TrapPackageKey(slot.m_name), [&slot] {
            if (TAcrManager* manager = GetLiveActorManager()) manager->ReleaseAsset(vor::CalcNameHash(slot.m_name));
        });
    }
}

// Each slot takes two passes: phase 0 starts it, phase 1 moves on to the next. Returning
// TASK_CREATED brings Init back for the next pass.
int32_t TTrapCtrl::Init() {
    if (m_loadPhase == 0) {
        // The index moves on at once, so until the next slot starts, the current one is
        // m_slotIndex - 1, here and in OnEvent.
        TrapAssetSlot& slot = m_assets[m_slotIndex++];
        m_loadPhase = 1;
        CSmartCatAsset* cache = GetSmartCatAsset();
        if (slot.m_type == 0 || cache == nullptr) return vor::TASK_CREATED;
        const NameHash name = vor::CalcNameHash(slot.m_name);
        const char* path = FnameTable::GetPath(TrapGroup(), name, 0, 0);
        const char* baseName = FnameTable::GetBaseName(TrapGroup(), name, 0, 0);
        if (path == nullptr) return vor::TASK_CREATED;
        int32_t count = 0;
        const int32_t packageSlot = cache->Add(baseName != nullptr ? baseName : path, &count);
        if (count <= 0) {
            ReportCacheFull(baseName != nullptr ? baseName : path);
            // No slot to load into: the type's traps use whatever asset of
            // the slot name is registered.
            return vor::TASK_CREATED;
        }
        // A count of 1 means this control is the first user and has to load; 2 or more means the
        // package is in the cache already.
        if (count < 2 && path[0] != '\0') {
            // Set before the load starts, so that OnEvent can forget the package if the load
            // fails.
            slot.m_packageSlot = packageSlot;
            AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(packageSlot), LOADED_EVENT,
                                                   LOAD_FAILED, 0));
            return vor::TASK_WAITING;
        }
        // Another user loaded the package: this control only holds its
        // reference, given back at the end, so that whoever ends last frees it.
        m_heldSlots[m_slotIndex - 1] = packageSlot;
        return vor::TASK_CREATED;
    }
    if (m_slotIndex < ASSET_SLOTS) {
        m_loadPhase = 0;
        return vor::TASK_CREATED;
    }
    // Assets come first, because ActorSetting enters its actors by asset name.
    RegisterAssets();
    ActorSetting();
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return vor::TASK_RUNNING;
}

int32_t TTrapCtrl::OnEvent(vor::TaskEventCode code) {
    // A failed load also returns to Init, so the remaining slots are still worked through.
    if (code == LOAD_FAILED && m_slotIndex > 0) ForgetPackage(m_assets[m_slotIndex - 1]);
    return code == LOADED_EVENT || code == LOAD_FAILED ? vor::TASK_CREATED : GetState();
}

// The cache forgets a package that did not load, so that the next user
// loads it again rather than finding an empty slot.
void TTrapCtrl::ForgetPackage(TrapAssetSlot& slot) {
    if (slot.m_packageSlot < 0) return;
    const char* key = TrapPackageKey(slot.m_name);
    ReportPackageRefusal("TTrapCtrl : %s did not load\n", key);
    if (CSmartCatAsset* cache = GetSmartCatAsset()) cache->Release(key);
    // With -1 here, RegisterAssets skips the slot and the destructor does not release it a second
    // time.
    slot.m_packageSlot = -1;
}

void TTrapCtrl::RegisterAssets() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr || !IsActorManagerAlive()) return;
    TAcrManager* manager = GetActorManager();
    CCatAssetManager* container = &cache->GetManager();
    for (const TrapAssetSlot& slot : m_assets) {
        if (slot.m_packageSlot < 0) continue;
        // A refused package is left out: no asset is made from its files.
        if (CCatAssetManager::FinishAsset(container->GetAsset(slot.m_packageSlot)) != Zodiv::PE_NOERR) continue;
        const CHash name(TrapAssetName(slot.m_type));
        // An asset already registered under this name is used as it is.
        if (manager->HasAsset(name)) continue;
        CAcrAsset* asset = manager->EntryAssetFromPackage(name, container, slot.m_packageSlot, 1);
        if (asset == nullptr) continue;
        asset->AddChildAsset(container, slot.m_packageSlot);
        asset->LoadActBin(container, slot.m_packageSlot, 0);
    }
}

void TTrapCtrl::ActorSetting() {
    static const CHash kOff("trap_off");
    for (int32_t i = 0; m_events != nullptr && i < m_events->GetEventCount(); ++i) {
        const EventPlaceRecord* record = m_events->GetEvent(i);
        if (!IsTrapType(record->m_type)) continue;
        const TrapAssetSlot* slot = nullptr;
        for (const TrapAssetSlot& s : m_assets)
            if (s.m_type == record->m_type) slot = &s;
        if (slot == nullptr) continue;
        TrapActorEntry* entry = nullptr;
        for (TrapActorEntry& e : m_traps)
            if (e.m_state == FREE) {
                entry = &e;
                break;
            }
        // "TTrapCtrl::ActorSetting : TRAP_ACTOR_MAX": the trap gets no entry.
        if (entry == nullptr) break;
        entry->m_state = ARMED;
        // The record's index makes the name unique: record 12 of type 1101 becomes trap_1101_012.
        std::snprintf(entry->m_actorName, sizeof(entry->m_actorName), "%s_%03d", TrapAssetName(slot->m_type), i);
        entry->m_record = record;
        // The entry stays ARMED without an actor. Update still runs its conditions, and the posted
        // actions find nobody.
        if (!IsActorManagerAlive()) continue;
        TActor* actor = GetActorManager()->EntryModel(CHash(entry->m_actorName), CHash(TrapAssetName(slot->m_type)), 1, -1);
        if (actor == nullptr) continue;
        actor->PostAction(&kOff, false, true, 1.0f);
        actor->SetPosition(record->m_position[0], record->m_position[1], record->m_position[2]);
        actor->SetRotationY(record->m_rotation);
    }
}

// Serves both the start and the end condition of a record. Without an event control it is false,
// so no trap switches on.
bool TTrapCtrl::ConditionHolds(const EventPlaceRecord& record, int32_t kind, int32_t parameter) const {
    return m_eventPlace != nullptr && m_eventPlace->CheckCondition(record, false, kind, parameter);
}

// The condition fields start a trap, and parameters 4 and 5 end it. Only the start needs a player
// who is in the collision lists; a running trap can end without one.
int32_t TTrapCtrl::Update() {
    TActor* player = CGameControl::GetPlayerActor();
    const bool playerInPlay =
        player != nullptr && player->GetEntity() != nullptr && player->GetEntity()->IsInCollisionLists();
    for (TrapActorEntry& entry : m_traps) {
        if (entry.m_record == nullptr) continue;
        const EventPlaceRecord& record = *entry.m_record;
        if (entry.m_state == ARMED && playerInPlay && ConditionHolds(record, record.m_conditionKind, record.m_conditionParam)) {
            entry.m_state = ON;
            char action[32];
            // Parameter 1 picks the action: 3 gives trap_on_03.
            std::snprintf(action, sizeof(action), "trap_on_%02d", record.m_param1);
            PostTrapAction(entry.m_actorName, action);
        }
        // A trap switched on just above passes this test, so it can meet its end condition in the
        // same update.
        if (entry.m_state != ON) continue;
        TAcrManager* manager = GetLiveActorManager();
        TActor* actor = manager != nullptr ? manager->FindActor(CHash(entry.m_actorName), 0) : nullptr;
        TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
        TAcrAction* action = entity != nullptr ? entity->GetAction() : nullptr;
        // Each cycle of a looping attack may hit the same targets again.
        if (action != nullptr && action->IsAttacking() && action->IsInWindow(0.0f, 0.0f)) ClearAttackEntries(entity);
        if (ConditionHolds(record, record.m_param4, record.m_param5)) {
            // Nothing sets a finished trap back to ARMED here, so each one runs once per control.
            entry.m_state = FINISHED;
            PostTrapAction(entry.m_actorName, "trap_off");
        }
    }
    return vor::TASK_RUNNING;
}
