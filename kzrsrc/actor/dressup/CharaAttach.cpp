/*
 * Builds a heroine's actor out of body, accessories, head and weapons, changes her hair and
 * berserk look, and gives the resources back. Two stores are involved: the package cache, which
 * counts references by name, and the actor manager, which holds the assets registered from those
 * packages. Creation goes from package to model cluster to registered asset to part actor, and
 * each part is then connected to a bone. Release drops the cached package first for accessories,
 * and the registered asset follows only with the last reference. Accessory slot 0 stands for the
 * body throughout, slot 1 for the hair.
 */
#include "CharaAttach.h"

#include <cstdio>
#include <iterator>

#include "ActorAsset.h"
#include "ActorSnapshot.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CustomData.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TAcrManager.h"
#include "TActor.h"

namespace {

constexpr int32_t ASSET_COPY_FLAGS = 3;
constexpr int32_t MODEL_CLUSTER_TYPE = 1;
constexpr int32_t HAIR_VARIANTS_NEEDED = 4;

// The rows of one heroine have to stay together, because WEAPON_LISTS picks them out as a single
// run by first row and count.
const WeaponAttachRow WEAPON_ROWS[] = {
    {"pl00_wep00", 0, 1, 0, "arms_R00a"},    {"pl00_wep00", 1, 0, 0, "arms_L00a"},
    {"pl00_wep00", 2, 1, 1, "saya_R00"},     {"pl00_wep00", 3, 0, 1, "saya_L00"},
    {"pl00_wep00", 4, 1, 2, "saya_R00"},     {"pl00_wep00", 5, 0, 2, "saya_L00"},
    {"pl00_wep01", 0, 4, 0, "arms_R00a"},    {"pl00_wep01", 2, 4, 1, "lback"},
    {"pl00_wep02", 0, 3, 0, "arms_R00j"},    {"pl00_wep02", 1, 2, 0, "arms_L00j"},
    {"pl00_wep02", 2, 3, 1, "saya_R01"},     {"pl00_wep02", 3, 2, 1, "saya_L01"},
    {"pl01_wep00", 0, 6, 2, "hand_R"},       {"pl01_wep00", 1, 5, 2, "hand_L"},
    {"pl01_wep01", 0, 7, 0, "arms_R00a"},    {"pl01_wep01", 1, 7, 0, "arms_R00a"},
    {"pl01_wep01", 2, 7, 1, "hip_opt00"},    {"pl01_wep01", 3, 7, 1, "hip_opt00"},
    {"pl01_wep02", 0, 8, 0, "arms_R00j"},    {"pl01_wep02", 1, 8, 0, "arms_R00a"},
    {"pl01_wep02", 2, 8, 1, "thorax_opt01a"}, {"pl02_wep00", 0, 1, 0, "arms_R00a"},
    {"pl02_wep00", 1, 0, 0, "arms_L00a"},    {"pl02_wep00", 2, 1, 2, "saya_L01"},
    {"pl02_wep00", 3, 1, 1, "saya_L01"},     {"pl02_wep00", 4, 0, 2, "saya_L00"},
    {"pl02_wep00", 5, 0, 1, "saya_L00"},     {"pl03_wep00", 0, 1, 0, "arms_R00a"},
    {"pl03_wep00", 1, 1, 2, "thorax"},       {"pl03_wep00", 2, 1, 1, "thorax"},
    {"pl03_wep01", 0, 6, 2, "hand_R"},       {"pl03_wep01", 1, 5, 2, "hand_L"},
};
// Each heroine's rows: first row and count (pl00 character 0, pl01 2, pl02 4, pl03 6).
const int32_t WEAPON_LISTS[4][2] = {{0, 12}, {12, 9}, {21, 6}, {27, 5}};
// The lists cover the table without a gap: 12 + 9 + 6 + 5 = 32. An added row trips this check, but
// a row moved between heroines does not, so the first rows and counts must be adjusted by hand.
static_assert(std::size(WEAPON_ROWS) == 32);

// The weapon model packages of each even character: group, model count.
const int32_t WEAPON_PACKAGES[5] = {3, 3, 1, 2, 4};

CAcrAsset* FindRegistered(const char* name) {
    TAcrManager* manager = GetActorManager();
    return manager != nullptr && name != nullptr && name[0] != '\0' ? manager->FindAsset(CHash(name)) : nullptr;
}

void PostNamedAction(TActor* actor, const char* action) {
    const CHash key(action);
    actor->PostAction(&key, false, false, 1.0f);
}

// The accessory actor hung on one bone with one placement.
TActor* HangPart(TActor* actor, const char* actorName, const char* assetName, const char* bone, const float position[3],
                 const float rotation[3], const float scale[3], bool show) {
    // The manager is used without a null test, so a caller has to make sure there is one, as
    // AttachAccessory does.
    TAcrManager* manager = GetActorManager();
    TActor* part = manager->EntryParts(CHash(actorName), CHash(assetName), 1, -1);
    if (part == nullptr) return nullptr;
    const CHash boneKey(bone);
    actor->Connect(part, &boneKey, 0);
    part->SetPosition(position[0], position[1], position[2]);
    part->SetRotation(rotation[0], rotation[1], rotation[2]);
    part->SetScale(scale[0], scale[1], scale[2]);
    if (show) PostNamedAction(part, "ATN_SHOW");
    return part;
}

// Drops one reference to a cached package; the last one frees its buffer.
// The count left, -1 when the cache did not hold the name.
int32_t DropPackage(const char* name) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr || name == nullptr || name[0] == '\0') return -1;
    int32_t count = -1;
    // Remove reports the slot and writes the references left. A name that is not cached must yield
    // -1 and not 0, because ReleaseCharaAccessories takes 0 as the sign to release the registered
    // asset too.
    const int32_t slot = cache->Remove(name, &count);
    if (slot >= 0 && count <= 0) cache->ResetBuff(slot);
    return slot >= 0 ? count : -1;
}

// A heroine's things may be given back after the scene with the actors has
// ended (a screen that outlives it): a manager that is gone holds nothing.
void ReleaseRegistered(const char* name) {
    TAcrManager* manager = GetLiveActorManager();
    if (manager != nullptr && name != nullptr && name[0] != '\0') manager->ReleaseAsset(vor::CalcNameHash(name));
}

}  // namespace

// Two neighbouring characters share one list: 4 and 5 both give index 2, which is 6 rows from row
// 21. Character 8 is turned away because WEAPON_LISTS has only four entries; it gets a count of 0
// and null rows.
int32_t GetWeaponAttachRows(int32_t character, const WeaponAttachRow** rows) {
    *rows = nullptr;
    if (character < 0 || character >= 8) return 0;
    const int32_t* list = WEAPON_LISTS[character / 2];
    *rows = WEAPON_ROWS + list[0];
    return list[1];
}

// A mirrored accessory on a sided joint hangs a second part under the same actor name on the
// opposite joint. Only the first part is returned, and the second is not tried when the first
// fails.
TActor* AttachAccessory(TActor* actor, AccessoryEntry* entry, const char* actorName, bool show) {
    CAccessoryRef ref(entry);
    const char* asset = ref.GetName();
    // Character 8 has no accessory actor names: nothing to hang.
    if (actor == nullptr || actorName == nullptr || asset == nullptr || asset[0] == '\0' || GetActorManager() == nullptr) {
        return nullptr;
    }
    const int32_t joint = ref.GetJointIndex();
    float position[3], rotation[3], scale[3];
    ref.GetPosition(position);
    ref.GetRotation(rotation);
    ref.GetScale(scale);
    TActor* first = HangPart(actor, actorName, asset, GetJointBoneName(joint), position, rotation, scale, show);
    if (first != nullptr && ref.IsMirrored() && IsSidedJoint(joint)) {
        ref.GetMirroredPosition(position);
        ref.GetMirroredRotation(rotation);
        ref.GetMirroredScale(scale);
        HangPart(actor, actorName, asset, GetJointBoneName(GetMirrorJoint(joint)), position, rotation, scale, show);
    }
    return first;
}

bool AttachCharaWeapons(TActor* actor, int32_t character) {
    TAcrManager* manager = GetActorManager();
    const WeaponAttachRow* rows = nullptr;
    const int32_t count = GetWeaponAttachRows(character, &rows);
    if (actor == nullptr || manager == nullptr) return false;
    bool connected = false;
    char name[48];
    for (int32_t i = 0; i < count; ++i) {
        const WeaponAttachRow& row = rows[i];
        if (FindRegistered(row.m_model) == nullptr) continue;
        // Instance 3 of pl00_wep00 becomes pl00_wep00_id3 for an even character and
        // pl00_wep00_id3evol for an odd one, so the two characters sharing the model get weapon
        // actors with different names.
        std::snprintf(name, sizeof(name), "%s_id%d%s", row.m_model, row.m_instance, character % 2 == 1 ? "evol" : "");
        TActor* weapon = manager->EntryParts(CHash(name), CHash(row.m_model), 1, row.m_instance);
        if (weapon == nullptr) continue;
        const CHash bone(row.m_bone);
        connected = row.m_first < 0 ? actor->Connect(weapon, &bone, 0)
                                    : actor->ConnectWeapon(weapon, &bone, row.m_first, row.m_second);
    }
    return connected;
}

// Null comes back only when the manager, the actor name or the body actor is missing. A head,
// accessory or weapon that cannot be found is left out and the actor is still returned.
TActor* CreateCharaActor(int32_t character, int32_t headLevel, bool weapons) {
    TAcrManager* manager = GetActorManager();
    const CCharaRef chara(character);
    const char* actorName = chara.GetActorName();
    if (manager == nullptr || actorName == nullptr) return nullptr;
    TActor* actor = manager->EntryActor(CHash(actorName), CHash(actorName), 1, -1);
    if (actor == nullptr) return nullptr;
    float scale[3];
    // The body takes its scale from accessory slot 0, which is why the loop below starts at slot
    // 1.
    CAccessoryRef(chara.GetAccessory(0)).GetScale(scale);
    actor->SetScale(scale[0], scale[1], scale[2]);
    for (int32_t slot = 1; slot < ACCESSORY_SLOTS; ++slot) {
        AccessoryEntry* entry = chara.GetAccessory(slot);
        if (entry == nullptr || entry->m_name[0] == '\0') continue;
        // Accessory actor names lie in one flat list with ACCESSORY_SLOTS entries per character,
        // hence the index from character and slot.
        AttachAccessory(actor, entry, GetAccessoryActorName(character * ACCESSORY_SLOTS + slot), false);
    }
    // The head: registered already, or from its package in the cache.
    const char* head = chara.GetHeadModel(headLevel);
    bool haveHead = FindRegistered(head) != nullptr;
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (!haveHead && head != nullptr && cache != nullptr) {
        const int32_t slot = cache->Find(chara.GetHeadAsset());
        CCatAsset* package = slot >= 0 ? cache->GetManager().GetAsset(slot) : nullptr;
        Zodiv::PCluster* cluster = nullptr;
        if (package != nullptr) {
            cluster = CCatAssetManager::FindCluster(package, head, 0, CCatAssetManager::GetFirstIndex(package, MODEL_CLUSTER_TYPE),
                                                    CCatAssetManager::GetCount(package, MODEL_CLUSTER_TYPE));
            // When no model cluster in the package bears the head's name, the first model cluster
            // is used. It is still registered under the head's name, which EntryParts needs below.
            if (cluster == nullptr) cluster = CCatAssetManager::GetCluster(package, 0, MODEL_CLUSTER_TYPE);
        }
        haveHead = cluster != nullptr && manager->EntryAfterAsset(CHash(head), cluster, ASSET_COPY_FLAGS) != nullptr;
    }
    if (haveHead) {
        TActor* headActor = manager->EntryParts(CHash(head), CHash(head), 1, -1);
        const CHash bone("head");
        if (headActor != nullptr) actor->Connect(headActor, &bone, 0);
    }
    if (weapons) AttachCharaWeapons(actor, character);
    return actor;
}

void LoadHairstyle(int32_t character, bool headItem, bool reload) {
    TAcrManager* manager = GetActorManager();
    CSmartCatAsset* cache = GetSmartCatAsset();
    const CCharaRef chara(character);
    AccessoryEntry* hair = chara.GetAccessory(1);
    const char* name = CAccessoryRef(hair).GetName();
    if (manager == nullptr || cache == nullptr || name == nullptr) return;
    const int32_t slot = cache->Find(name);
    CCatAsset* package = slot >= 0 ? cache->GetManager().GetAsset(slot) : nullptr;
    if (package == nullptr) return;
    int32_t length = chara.GetClothesLength();
    // A hairstyle without the long-clothes variants shows the plain one.
    if (length != 0 && CCatAssetManager::GetCount(package, MODEL_CLUSTER_TYPE) < HAIR_VARIANTS_NEEDED) length = 0;
    // The index counts in pairs: 0 and 1 are without and with the head item, 2 and 3 the same for
    // length 1. The highest index is 3, which is why fewer than four clusters force length 0
    // above. Length 2 uses the first pair and differs only in its joint.
    const int32_t variant = (length == 1 ? 2 : 0) + (headItem ? 1 : 0);
    Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(package, variant, MODEL_CLUSTER_TYPE);
    if (cluster == nullptr) return;
    CAccessoryRef ref(hair);
    if (length == 1) ref.SetJoint(FindJointIndex(vor::CalcNameHash("head")));
    if (length == 2) ref.SetJoint(FindJointIndex(vor::CalcNameHash("thorax")));
    // The old asset goes before the new cluster is registered under the same name. The returns
    // above come earlier, so a missing package or variant leaves the present hairstyle registered.
    if (reload) manager->ReleaseAsset(vor::CalcNameHash(name));
    if (CAcrAsset* asset = manager->EntryAfterAsset(CHash(name), cluster, ASSET_COPY_FLAGS)) {
        asset->LoadShk(&cache->GetManager(), slot, variant);
    }
}

// Passing true hides the item. The hair depends on it, since a different variant is worn with the
// item than without, so the variant is reloaded with !hide and the hair part is hung again from
// the new asset. Slot 2 is the head item and slot 1 the hair.
void SetHeadItemVisible(const char* actorName, bool hide) {
    TAcrManager* manager = GetLiveActorManager();
    const int32_t character = CCharaRef::FindByActorName(actorName);
    if (manager == nullptr || character < 0 || character >= CHARACTER_COUNT) return;
    const CCharaRef chara(character);
    if (!chara.HasHeadItem()) return;
    if (TActor* item = manager->FindActor(CHash(GetAccessoryActorName(character * ACCESSORY_SLOTS + 2)), 0)) {
        PostNamedAction(item, hide ? "ATN_HIDE" : "ATN_SHOW");
    }
    LoadHairstyle(character, !hide, true);
    if (TActor* actor = manager->FindActor(CHash(chara.GetActorName()), 0)) {
        AttachAccessory(actor, chara.GetAccessory(1), GetAccessoryActorName(character * ACCESSORY_SLOTS + 1), true);
    }
}

namespace {

constexpr int32_t BERSERK_BODY_CHARACTER = 8;
const char* const BERSERK_BODY_PACKAGE = "pl04_01";

// The colour textures of one asset from its package in the shared cache.
void SwapColours(CAcrAsset* asset, const char* package, bool on) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (asset == nullptr || cache == nullptr || package == nullptr || package[0] == '\0') return;
    const int32_t slot = cache->Find(package);
    if (slot < 0) return;
    if (on)
        asset->CopyDstColToSrcCol(&cache->GetManager(), slot);
    else
        asset->CopySrcColToDstCol(&cache->GetManager(), slot);
}

// The body from another model cluster: the actor goes, the asset is rebuilt,
// and a new actor takes the old one's place and action. The old one stays
// when the package or its model is not there.
TActor* ChangeBody(TActor* actor, CAcrAsset* body, int32_t character, bool on) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    const CCharaRef chara(character);
    const char* package = on ? BERSERK_BODY_PACKAGE : CAccessoryRef(chara.GetAccessory(0)).GetName();
    const int32_t slot = cache != nullptr && package != nullptr ? cache->Find(package) : -1;
    Zodiv::PCluster* cluster =
        slot >= 0 ? CCatAssetManager::GetCluster(cache->GetManager().GetAsset(slot), 0, MODEL_CLUSTER_TYPE) : nullptr;
    if (cluster == nullptr) return actor;
    // The snapshot has to be taken before Destroy, while there is still an actor to read, and the
    // asset has to be rebuilt before CreateCharaActor makes an actor from it. The old pointer is
    // finished after this; the caller must go on with the returned one, which is null when
    // creation fails.
    CActorSnapshot snapshot;
    snapshot.Capture(actor, 0);
    actor->Destroy();
    body->Release();
    body->Rebuild(cluster);
    body->LoadShk(&cache->GetManager(), slot, 0);
    TActor* fresh = CreateCharaActor(character, 0, true);
    if (fresh != nullptr) snapshot.Apply(fresh);
    return fresh;
}

}  // namespace

// Needs both a live actor and its registered body asset, else nothing changes. Character 8 gets a
// whole new body and therefore a new actor; the others keep their actor and have the colours of
// body, head and hair swapped.
void ChangeBerserkLook(int32_t character, bool on) {
    TAcrManager* manager = GetActorManager();
    if (manager == nullptr || character < 0 || character >= CHARACTER_COUNT) return;
    const CCharaRef chara(character);
    const char* actorName = chara.GetActorName();
    if (actorName == nullptr || actorName[0] == '\0') return;
    TActor* actor = manager->FindActor(CHash(actorName), 0);
    CAcrAsset* body = manager->FindAsset(CHash(actorName));
    if (actor == nullptr || body == nullptr) return;
    if (character == BERSERK_BODY_CHARACTER) {
        actor = ChangeBody(actor, body, character, on);
        if (actor == nullptr) return;
    } else {
        const char* hair = CAccessoryRef(chara.GetAccessory(1)).GetName();
        SwapColours(body, CAccessoryRef(chara.GetAccessory(0)).GetName(), on);
        SwapColours(FindRegistered(chara.GetHeadModel(0)), chara.GetHeadAsset(), on);
        if (hair != nullptr) SwapColours(FindRegistered(hair), hair, on);
    }
    PostNamedAction(actor, on ? "ATN_EMO_BERSERK" : "ATN_EMO_NORMAL");
}

void InstallBerserkLook() { CGameControl::SetBerserkLookChanger(&ChangeBerserkLook); }

void ReleaseCharaAccessories(int32_t character) {
    const CCharaRef chara(character);
    for (int32_t slot = ACCESSORY_SLOTS - 1; slot >= 0; --slot) {
        const char* name = CAccessoryRef(chara.GetAccessory(slot)).GetName();
        if (name == nullptr) continue;
        // The registered asset goes only when the last package reference does: if two users hold
        // an accessory, the first drop leaves 1 and the asset stays. The body is registered under
        // the actor name and not under its package name, hence the case for slot 0.
        if (DropPackage(name) == 0) ReleaseRegistered(slot == 0 ? chara.GetActorName() : name);
    }
    ReleaseCharaHead(character);
    ReleaseWeaponModels(character);
}

// Head models of both levels are released whatever count the head package has left. The action
// package is dropped for even characters only.
void ReleaseCharaHead(int32_t character) {
    const CCharaRef chara(character);
    ReleaseRegistered(chara.GetHeadModel(0));
    ReleaseRegistered(chara.GetHeadModel(1));
    DropPackage(chara.GetHeadAsset());
    if (character % 2 == 0 && chara.GetActionPrefix() != nullptr) {
        char action[48];
        std::snprintf(action, sizeof(action), "%sAct", chara.GetActionPrefix());
        DropPackage(action);
    }
}

// Odd characters return at once, because they use the same models as the even character before
// them. Character 6 gives group 3 with two models, pl03_wep00 and pl03_wep01; character 8 gives
// group 4, the last entry of WEAPON_PACKAGES.
void ReleaseWeaponModels(int32_t character) {
    if (character < 0 || character > 8 || character % 2 != 0) return;
    CSmartCatAsset* cache = GetSmartCatAsset();
    const int32_t group = character / 2;
    char name[40];
    for (int32_t model = 0; model < WEAPON_PACKAGES[group]; ++model) {
        std::snprintf(name, sizeof(name), "pl0%d_wep0%d", group, model);
        ReleaseRegistered(name);
        if (cache == nullptr) continue;
        // Whatever references remain, the weapons go.
        const int32_t slot = cache->Find(name);
        if (slot < 0) continue;
        int32_t count = 0;
        cache->Remove(name, &count);
        cache->ResetBuff(slot);
    }
}
