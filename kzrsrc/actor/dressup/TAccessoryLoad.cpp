/*
 * Runs the dress-up load as a task that handles one slot at a time, with m_slot as the next slot
 * to look at. Update starts a child load and waits; the child's event code names the slot and the
 * cache place, and OnEvent either registers the loaded models or starts a fallback. OnEvent then
 * moves m_slot on and Update resumes, so no two package loads overlap. After the last slot come
 * the hairstyle, the actor and the event to the parent, in that order.
 */
#include "TAccessoryLoad.h"

#include "AccessoryCatalogue.h"
#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TAcrManager.h"
#include "TLoadCatAsset.h"
#include "TLoadDlcCatAsset.h"
#include "ZodivPrint.h"

namespace {

constexpr int32_t SLOT_COUNT = ACCESSORY_SLOTS;
constexpr int32_t LOADED_MODEL_TYPE = 1;
constexpr int32_t LOADED_COPY_FLAGS = 3;

// The package of a base-game accessory: group "ACCE", else "ACTOR".
const char* AccessoryPath(const char* name) {
    // Null when neither group knows the name; both callers then start no load.
    const NameHash hash = vor::CalcNameHash(name);
    const char* path = FnameTable::GetPath(vor::CalcNameHash("ACCE"), hash, 0, 0);
    return path != nullptr ? path : FnameTable::GetPath(vor::CalcNameHash("ACTOR"), hash, 0, 0);
}

// Packs both numbers into the event code that OnEvent takes apart: cache place 5 for slot 3 gives
// 5 + 3 * 256 = 773, and 773 >> 8 is 3 while 773 & 0xFF is 5. Both must stay below 256, or they
// spill into each other or into FAILED_BIT.
vor::TaskEventCode CodeOf(int32_t packageSlot, int32_t slot) {
    return packageSlot + slot * 256;
}

}  // namespace

TAccessoryLoad::TAccessoryLoad(int32_t character, bool weapons, int32_t headLevel)
    : m_character(character), m_characterAgain(character), m_weapons(weapons), m_headLevel(headLevel) {}

int32_t TAccessoryLoad::Update() {
    // Slots that need no load are passed within the same call; a started load leaves the loop, and
    // m_slot stays until OnEvent advances it.
    while (m_slot < SLOT_COUNT) {
        CCharaRef chara(m_character);
        chara.EnsureDefaultAccessory(m_slot);
        if (StartLoad(m_slot)) return vor::TASK_WAITING;
        ++m_slot;
    }
    LoadHairstyle(m_character, CCharaRef(m_character).HasHeadItem(), false);
    CreateCharaActor(m_character, m_headLevel, m_weapons);
    if (vor::Task* parent = GetParent()) parent->PostEvent(ACTOR_MADE);
    return vor::TASK_FINISHED;
}

bool TAccessoryLoad::StartLoad(int32_t slot) {
    AccessoryEntry* entry = CCharaRef(m_character).GetAccessory(slot);
    const char* name = CAccessoryRef(entry).GetName();
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (name == nullptr || cache == nullptr) return false;
    int32_t count = 0;
    const int32_t packageSlot = cache->Add(name, &count);
    if (packageSlot < 0 || count != 1) return false;  // cached already, or no room
    const vor::TaskEventCode code = CodeOf(packageSlot, slot);
    // A package number of 0 or more selects the downloadable-content loader; base-game entries
    // carry a negative one, as the -1 set in StartFallback.
    if (entry->m_packageNo >= 0) {
        AddChild(new TLoadDlcCatAsset(entry->m_packageNo, name, packageSlot, code, code + FAILED_BIT));
        return true;
    }
    const char* path = AccessoryPath(name);
    if (path == nullptr) return false;
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(packageSlot), code, code + FAILED_BIT, 0));
    return true;
}

// True when a fallback load was started and the task must go on waiting. False lets OnEvent pass
// to the next slot, either because the slot was emptied or because the fallback needs no load.
bool TAccessoryLoad::StartFallback(int32_t slot, int32_t failedPackageSlot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    CCharaRef chara(m_character);
    AccessoryEntry* entry = chara.GetAccessory(slot);
    if (cache == nullptr || entry == nullptr) return false;
    int32_t count = 0;
    if (const char* failed = CAccessoryRef(entry).GetName()) cache->Remove(failed, &count);
    // The buffer is reset only when no reference to the failed package remains.
    if (count <= 0 && failedPackageSlot >= 0) cache->ResetBuff(failedPackageSlot);
    const char* fallback = FindFallbackAccessory(slot, m_character);
    if (fallback == nullptr) {
        chara.SetAccessory(slot, "", -1, 0);
        return false;
    }
    const int32_t packageSlot = cache->Add(fallback, &count);
    // The entry names what it holds, so that the release gives the
    // reference back: the fallback, also when another heroine loaded it.
    chara.SetAccessory(slot, packageSlot >= 0 ? fallback : "", -1, 0);
    if (packageSlot < 0 || count != 1) return false;
    const char* path = AccessoryPath(fallback);
    if (path == nullptr) return false;
    const vor::TaskEventCode code = CodeOf(packageSlot, slot);
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(packageSlot), code, code + FAILED_BIT, 0));
    return true;
}

// Slot 0 feeds the body asset, and slots from 2 up are registered under their accessory's name.
// Slot 1, the hairstyle, registers nothing here, since Update leaves it to LoadHairstyle.
void TAccessoryLoad::Loaded(int32_t slot, int32_t packageSlot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    TAcrManager* manager = GetActorManager();
    if (cache == nullptr || manager == nullptr) return;
    CCatAsset* package = cache->GetManager().GetAsset(packageSlot);
    CCatAssetManager::FinishAsset(package);
    Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(package, 0, LOADED_MODEL_TYPE);
    if (cluster == nullptr) return;
    const CCharaRef chara(m_character);
    if (slot == 0) {
        // The clothes are the body: the asset of the character's actor name
        // is rebuilt from them (registered from them when it is not yet).
        const char* body = chara.GetActorName();
        CAcrAsset* asset = manager->FindAsset(CHash(body));
        if (asset != nullptr) {
            asset->Rebuild(cluster);
        } else {
            asset = manager->EntryAfterAsset(CHash(body), cluster, LOADED_COPY_FLAGS);
        }
        if (asset != nullptr) asset->LoadShk(&cache->GetManager(), packageSlot, 0);
    } else if (slot > 1) {
        if (const char* name = CAccessoryRef(chara.GetAccessory(slot)).GetName())
            manager->EntryAfterAsset(CHash(name), cluster, LOADED_COPY_FLAGS);
    }
}

int32_t TAccessoryLoad::OnEvent(vor::TaskEventCode code) {
    const int32_t slot = (code >> 8) & 0xFF;
    const int32_t packageSlot = code & 0xFF;
    if (code & FAILED_BIT) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "TAccessoryLoad Load Failed!! : section : %d\n", slot);
        if (StartFallback(slot, packageSlot)) return vor::TASK_WAITING;
    } else {
        Loaded(slot, packageSlot);
    }
    // Reached after a finished load and also after a failure without a fallback load, so one bad
    // package can't hold up the remaining slots.
    m_slot = slot + 1;
    return vor::TASK_RUNNING;
}
