/*
 * Keeps the stage's enemies as records in two fixed arrays, active and waiting, and makes the
 * actors that belong to them. A request to appear either fills an active slot, creates its actors
 * by name and applies the parameter record, or is parked until fewer enemies live. Update recounts
 * the living each frame, lets one waiting request in, runs the quick-time check and then clears
 * released records. Actors and the display's boss bars are given pointers to active records, so a
 * record must stay in its slot while they use it. Actions reach the actors by looking up the
 * record's name, so they must be sent before the record is cleared.
 */
#include "TEnemyActorCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "GameControl.h"
#include "EntityKinds.h"
#include "HudDisplay.h"
#include "RecordData.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TEnemyAssetCtrl.h"
#include "ZodivPrint.h"
#include "win32/Win32Crt.h"

namespace {

const char* const kEnemyCtrlSource = "kzrsrc/enemy/TEnemyActorCtrl";
constexpr float kEnemyPi = 3.1415f;
// The parameter record's flag that puts the model in its alternate look.
constexpr uint32_t kAlternateLookFlag = 0x1000;

// The difficulty rates of the run: the first enemy scaled in it decides.
struct RunDifficultyRates {
    // False until ApplyEnemyParam has copied the rates of an enemy.
    bool m_taken = false;
    float m_rates[5] = {};
};
RunDifficultyRates s_runRates;

// Actors keep their name's text by pointer: the texts made here live as long
// as the program, one copy per name.
const char* StableEnemyName(const char* name) {
    // A deque, because adding at its end does not move the strings already there; in a vector,
    // growth could move them and break the pointers handed out earlier.
    static std::deque<std::string> s_names;
    for (const std::string& known : s_names)
        if (known == name) return known.c_str();
    s_names.emplace_back(name);
    return s_names.back().c_str();
}

void ReportFullActive() {
    Zodiv::ReportAssertionFailure(kEnemyCtrlSource, __LINE__, "\n合計で100体以上がアクティブになっています。\n");
    Zodiv::ReportAssertionFailure(kEnemyCtrlSource, __LINE__, "\n敵出しすぎ。\n");
}

TAcrCoreChara* CharaOf(TActor* actor) {
    TAcrCoreChara* chara = nullptr;
    if (actor != nullptr) actor->GetCharaEntity(&chara);
    return chara;
}

// Enemy kinds whose bodies stay when the defeated go.
bool IsPersistentEnemy(TActor* actor) {
    // An actor without a character counts as kind 0 and so is not persistent. Kinds 88, 89 and 90
    // are.
    TAcrCoreChara* chara = CharaOf(actor);
    const int32_t kind = chara != nullptr ? chara->GetKindId() : 0;
    return kind >= 88 && kind <= 90;
}

// The request as a slot takes it: name, boss mark, state to yaw, position
// and parameter record; flag bytes clear. Scale and quick-time points are
// the slot's own.
void CopyRequest(EnemySpawnRecord& slot, const EnemySpawnRecord& request) {
    std::memcpy(slot.m_name, request.m_name, sizeof slot.m_name);
    // A name that fills the whole field loses its last character here, so that the text always has
    // an end.
    slot.m_name[sizeof slot.m_name - 1] = '\0';
    slot.m_bossMark = request.m_bossMark;
    slot.m_engaged = slot.m_killCounted = slot.m_targeted = slot.m_respawned = 0;
    slot.m_state = request.m_state;
    slot.m_spawnNumber = request.m_spawnNumber;
    slot.m_groupKey = request.m_groupKey;
    slot.m_value = request.m_value;
    slot.m_number = request.m_number;
    slot.m_actorIndex = request.m_actorIndex;
    slot.m_reserved = request.m_reserved;
    slot.m_maxHp = request.m_maxHp;
    slot.m_hp = request.m_hp;
    slot.m_yaw = request.m_yaw;
    std::memcpy(slot.m_position, request.m_position, sizeof slot.m_position);
    // Stands until BindParam finds a record in the catalogue; when it finds none, the request's
    // pointer is what the slot keeps.
    slot.m_param = request.m_param;
}

// Callback for ForEachActiveActor, as is PostNamed; user must point to the action's CHash and that
// must live until the walk is over.
void SendNamed(TActor* actor, const void* user) {
    const auto* key = static_cast<const CHash*>(user);
    actor->SendAction(key, false, true, 1.0f, true);
}

void PostNamed(TActor* actor, const void* user) {
    const auto* key = static_cast<const CHash*>(user);
    actor->PostAction(key, false, true, 1.0f);
}

}  // namespace

// The next enemy that ApplyEnemyParam handles supplies the rates again, so call this between runs,
// before the first enemy of the new one appears.
void ForgetEnemyDifficultyRates() {
    s_runRates = RunDifficultyRates();
}

TEnemyActorCtrl::TEnemyActorCtrl(TEnemyAssetCtrl* assetCtrl)
    : m_qtkResult("$qtk_result"), m_assetCtrl(assetCtrl) {
    for (EnemySpawnRecord& record : m_active) record.Clear();
    for (EnemySpawnRecord& record : m_waiting) record.Clear();
    // Set after the clearing so that 1 is what stands. CopyRequest leaves the scale alone, and
    // ApplyEnemyParam replaces it when there is a parameter record.
    for (EnemySpawnRecord& record : m_active) record.m_pieceScale = 1.0f;
}

TEnemyActorCtrl::~TEnemyActorCtrl() {
    // Must come before the records are cleared, since the actors are found through the names in
    // them.
    DisappearActive();
    // The display's boss bars read these records: they go with them.
    for (const EnemySpawnRecord& record : m_active) RemoveHudBossRecord(&record);
    for (EnemySpawnRecord& record : m_active) record.Clear();
    for (EnemySpawnRecord& record : m_waiting) record.Clear();
    m_aliveCount = 0;
}

// The task stays in its created state until m_started is set.
int32_t TEnemyActorCtrl::Init() {
    return m_started != 0 ? vor::TASK_RUNNING : vor::TASK_CREATED;
}

int32_t TEnemyActorCtrl::Update() {
    // Counted afresh from the records, so a death lowers the number without anyone having to
    // report it.
    m_aliveCount = 0;
    bool removed = false;
    for (const EnemySpawnRecord& record : m_active) {
        m_aliveCount += record.m_state == SPAWN_ALIVE ? 1 : 0;
        removed |= record.m_state == SPAWN_RELEASED;
    }
    // One enemy enters per frame, the first waiting in slot order.
    if (m_aliveCount < ENEMY_ALIVE_LIMIT) {
        for (EnemySpawnRecord& waiting : m_waiting) {
            if (waiting.m_state == SPAWN_FREE) continue;
            // A copy, so that the request handed on is independent of the waiting slot. The slot
            // is cleared whatever became of the request, and -1 asks for the first free active
            // slot.
            const EnemySpawnRecord request = waiting;
            AppearEnemy(request, -1);
            waiting.Clear();
            break;
        }
    }
    // Held until the end, so that released records are cleared even on the frame in which a
    // quick-time kill sets the task waiting.
    const int32_t result = CheckQtk();
    // Nothing in between removes a record: the count saw them all, and most
    // frames have none.
    if (removed) {
        for (EnemySpawnRecord& record : m_active)
            if (record.m_state == SPAWN_RELEASED) record.Clear();
    }
    return result;
}

// Only the free state counts: a dead enemy still holds its slot, and a released one does so until
// Update clears it. Returns -1 when none is free.
int32_t TEnemyActorCtrl::FirstFreeActive() const {
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i)
        if (m_active[i].m_state == SPAWN_FREE) return i;
    return -1;
}

EnemySpawnRecord* TEnemyActorCtrl::GetActive(int32_t slot) {
    return slot >= 0 && slot < ENEMY_ACTIVE_SLOTS ? &m_active[slot] : nullptr;
}

EnemySpawnRecord* TEnemyActorCtrl::GetWaiting(int32_t slot) {
    return slot >= 0 && slot < ENEMY_WAITING_SLOTS ? &m_waiting[slot] : nullptr;
}

// Places one enemy, or parks the request when the alive limit is reached. A parked request loses
// the slot asked for, because Update later brings it in with -1.
void TEnemyActorCtrl::AppearEnemy(const EnemySpawnRecord& request, int32_t slot) {
    if (m_aliveCount >= ENEMY_ALIVE_LIMIT) {
        AddWaiting(request);
        return;
    }
    // A slot given is taken whatever it holds: a save restores enemies into
    // their old slots. The slot comes first: an actor without a record would
    // be left over.
    if (slot < 0 || slot >= ENEMY_ACTIVE_SLOTS) {
        slot = FirstFreeActive();
        if (slot < 0) {
            ReportFullActive();
            return;
        }
    }
    // The actor has to exist before it can be looked up by name below.
    CreateEnemyActors(request.m_spawnNumber, request.m_name, 1);
    EnemySpawnRecord& record = m_active[slot];
    CopyRequest(record, request);
    // The catalogue decides who is a boss; the mark copied from the request is overwritten.
    record.m_bossMark = m_assetCtrl != nullptr && m_assetCtrl->IsBoss(record.m_spawnNumber) ? 1 : 0;
    // Comes before ApplyEnemyParam, which reads the parameter record through m_param.
    BindParam(record);
    TAcrManager* manager = GetLiveActorManager();
    // When there is no live manager or no actor, the record still keeps its slot and counts as
    // alive.
    TActor* actor = manager != nullptr ? manager->FindActor(CHash(record.m_name), 0) : nullptr;
    if (actor != nullptr) {
        actor->SetPosition(record.m_position[0], record.m_position[1], record.m_position[2]);
        actor->SetRotation(0.0f, record.m_yaw, 0.0f);
        actor->SetSpawnRecord(&record);
        const CHash ai("ATN_AI");
        actor->PostAction(&ai, false, false, 1.0f);
        if (TAcrCoreChara* chara = CharaOf(actor)) {
            TActorCtrlAI* controller = nullptr;
            if (chara->GetCtrl() != nullptr && chara->GetCtrl()->GetAICtrl(&controller) && controller != nullptr)
                controller->SetStartFlag(record.m_value);
        }
        ApplyEnemyParam(actor, record);
        // Follows the position, the rotation and the scale that ApplyEnemyParam sets, so that all
        // three are in place when the transform is applied.
        actor->ApplyTransform();
        // The enemy's start place and the place it returns to are both where it appears.
        const float at[4] = {record.m_position[0], record.m_position[1], record.m_position[2], 0.0f};
        actor->SetStartPosition(at);
        actor->SetReturnPosition(at);
    }
    RegisterBoss(record);
    // Raised at once, so that further calls in the same frame meet the limit; the next Update
    // counts again from the records.
    ++m_aliveCount;
    m_spawnedAny = 1;
}

// Takes the first free waiting slot, and Update serves the slots in order. A request put in slot 0
// today therefore enters before an older one in slot 3. With no free slot the request is reported
// and dropped.
void TEnemyActorCtrl::AddWaiting(const EnemySpawnRecord& request) {
    for (EnemySpawnRecord& waiting : m_waiting) {
        if (waiting.m_state != SPAWN_FREE) continue;
        waiting = request;
        return;
    }
    Zodiv::ReportAssertionFailure(kEnemyCtrlSource, __LINE__, "\n合計で100体以上が待機しています。\n");
}

// Places up to count members under one name, told apart by their actor index. The alive limit is
// not tested and nobody is parked. With 3 free slots and a count of 5, members 0 to 2 appear and 3
// and 4 are reported.
void TEnemyActorCtrl::AppearGroup(int32_t enemyId, const char* name, int32_t count) {
    if (name == nullptr || count <= 0) return;
    // Members take the free slots in order and the rest are dropped: only
    // those that get a slot get an actor, so none is left without a record.
    int32_t placed = 0;
    for (const EnemySpawnRecord& record : m_active)
        if (record.m_state == SPAWN_FREE && placed < count) ++placed;
    if (placed > 0) CreateEnemyActors(enemyId, name, placed);
    TAcrManager* manager = GetLiveActorManager();
    for (int32_t i = 0; i < count; ++i) {
        // Searched anew for each member. This relies on ForGroupMember giving a state other than
        // free, or the next member would land in the same slot.
        const int32_t slot = i < placed ? FirstFreeActive() : -1;
        if (slot < 0) {
            ReportFullActive();
            continue;
        }
        EnemySpawnRecord& record = m_active[slot];
        // The assignment below replaces the whole record, so the slot's own scale is saved and put
        // back.
        const float scale = record.m_pieceScale;
        record = EnemySpawnRecord::ForGroupMember(name, enemyId, i);
        record.m_pieceScale = scale;
        record.m_bossMark = m_assetCtrl != nullptr && m_assetCtrl->IsBoss(enemyId) ? 1 : 0;
        BindParam(record);
        TActor* actor = manager != nullptr ? manager->FindActor(CHash(record.m_name), i) : nullptr;
        if (actor != nullptr) {
            actor->SetSpawnRecord(&record);
            ApplyEnemyParam(actor, record);
            // Members face random ways, in whole degrees turned into radians: a draw of 90 gives
            // about 1.57.
            actor->SetRotationY(static_cast<float>(platform::win32::rand() % 360) * kEnemyPi / 180.0f);
            actor->ApplyTransform();
        }
        RegisterBoss(record);
    }
    m_spawnedAny = 1;
}

// The display receives the record's address, not a copy, which is why the destructor has to take
// it back.
void TEnemyActorCtrl::RegisterBoss(EnemySpawnRecord& record) const {
    if (record.m_bossMark == 0) return;
    AddHudBossRecord(&record);
    ResetHitCounterB();
}

// Enters count actors under the name, then hangs option parts on each and gives weapons to those
// that need them. Without a manager, an asset controller, a name or a catalogue name, nothing is
// created.
void TEnemyActorCtrl::CreateEnemyActors(int32_t enemyId, const char* name, int32_t count) {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr || m_assetCtrl == nullptr || name == nullptr) return;
    const char* catalogueName = m_assetCtrl->GetCatalogueName(enemyId);
    if (catalogueName == nullptr) return;
    const char* actorName = StableEnemyName(name);
    manager->EntryActor(CHash(actorName), CHash(catalogueName), count, -1);

    // Option parts hang on the bone their package names first.
    CSmartCatAsset* cache = GetSmartCatAsset();
    const int32_t parts = m_assetCtrl->CountRows(enemyId, TEnemyAssetCtrl::KIND_OPT);
    for (int32_t i = 0; i < parts && cache != nullptr; ++i) {
        const TEnemyAssetCtrl::CatalogueRow* row = m_assetCtrl->GetCatMng(enemyId, TEnemyAssetCtrl::KIND_OPT, i);
        // A row without a slot, or whose slot holds no package, adds no part; the other rows are
        // still handled.
        CCatAsset* package = row != nullptr && row->m_slot >= 0 ? cache->GetManager().GetAsset(row->m_slot) : nullptr;
        if (package == nullptr) continue;
        const char* bone = nullptr;
        const int32_t first = CCatAssetManager::GetFirstIndex(package, 1);
        const int32_t entries = CCatAssetManager::GetCount(package, 1);
        // The search stops at the first entry with a name that is not empty. A package without one
        // has no bone to hang on and is skipped.
        for (int32_t e = first; e < first + entries && bone == nullptr; ++e) {
            const CatEntryName* entry = CCatAssetManager::GetEntryName(package, e);
            if (entry != nullptr && entry->m_name[0] != '\0') bone = entry->m_name;
        }
        if (bone == nullptr) continue;
        int32_t flag = 0;
        // The marker is cut off and turned into the connect flag: "copy_hand" becomes bone "hand"
        // with flag 1, while plain "hand" keeps flag 0.
        if (const char* copy = std::strstr(bone, "copy_")) {
            bone = copy + 5;
            flag = 1;
        }
        char optionActor[96];
        char optionAsset[96];
        // ForEachActiveActor rebuilds this name from the record's name to find the parts again, so
        // both formats must stay the same: part 0 of "wolf" is "opt_0wolf".
        std::snprintf(optionActor, sizeof optionActor, "opt_%d%s", i, actorName);
        std::snprintf(optionAsset, sizeof optionAsset, "opt_%d%s", i, catalogueName);
        const char* stableActor = StableEnemyName(optionActor);
        manager->EntryParts(CHash(stableActor), CHash(StableEnemyName(optionAsset)), count, -1);
        const CHash boneKey(StableEnemyName(bone));
        // The parts were entered with the same count, so part k goes to body k.
        for (int32_t k = 0; k < count; ++k) {
            TActor* main = manager->FindActor(CHash(actorName), k);
            TActor* option = manager->FindActor(CHash(stableActor), k);
            if (main != nullptr && option != nullptr) main->Connect(option, &boneKey, flag);
        }
    }

    // Enemies with weapons carry a heroine's, named by their other name.
    if (m_assetCtrl->CountRows(enemyId, TEnemyAssetCtrl::KIND_WEAPON) <= 0) return;
    const char* otherName =
        TEnemyAssetCtrl::GetRowText(m_assetCtrl->GetCatMng(enemyId, TEnemyAssetCtrl::KIND_OTHER_NAME, 0));
    if (otherName == nullptr) {
        Zodiv::ReportAssertionFailure(kEnemyCtrlSource, __LINE__, "\n武器が必要なのに別名がない\n");
        return;
    }
    const int32_t character = CCharaRef::FindByActorName(otherName);
    for (int32_t k = 0; k < count; ++k)
        if (TActor* actor = manager->FindActor(CHash(actorName), k)) AttachCharaWeapons(actor, character);
}

// A spawn number without parameters leaves the record untouched, with whatever pointer and points
// it had.
void TEnemyActorCtrl::BindParam(EnemySpawnRecord& record) const {
    EnemyParamRecord* param = m_assetCtrl != nullptr ? m_assetCtrl->GetParam(record.m_spawnNumber) : nullptr;
    if (param == nullptr) return;
    record.m_param = param;
    // A point is usable when its phase has a positive second value; its id is then its own index,
    // otherwise -1. Second values of 5, 0 and 2 give 0, -1, 2.
    for (int32_t k = 0; k < EnemySpawnRecord::QTK_POINTS; ++k) record.m_qtkPoints[k] = param->m_phases[k][1] > 0.0f ? k : -1;
}

// Sets hit points, rates, scale and look from the parameter record. Needs BindParam to have run;
// without a record or a character nothing changes.
void TEnemyActorCtrl::ApplyEnemyParam(TActor* actor, EnemySpawnRecord& record) const {
    const EnemyParamRecord* param = record.m_param;
    TAcrCoreChara* chara = CharaOf(actor);
    if (param == nullptr || chara == nullptr) return;
    // Later enemies use these rates even when their own records hold others.
    if (!s_runRates.m_taken) {
        s_runRates.m_taken = true;
        std::memcpy(s_runRates.m_rates, param->m_difficultyRates, sizeof s_runRates.m_rates);
    }
    // Bound at the first call and kept, so the variable table is scanned once and not for each
    // enemy.
    static const VariableHandle difficulty("$difficulty");
    const int32_t level = difficulty.Get();
    // A level outside 0 to 4 leaves the strength unscaled by difficulty.
    const float rate = level >= 0 && level < 5 ? s_runRates.m_rates[level] : 1.0f;
    // Summed in 64 bits, so that six large durabilities cannot overflow.
    int64_t strength = 0;
    for (int32_t i = 0; i < 6; ++i) strength += param->m_partDurability[i];
    // Whole points within what an int32 holds, however large the durabilities.
    const float hp = std::clamp(rate * 0.65f * static_cast<float>(strength), -2147483520.0f, 2147483520.0f);
    // The fraction is cut off: durabilities adding up to 1001 at rate 1 make 650.65, so the actor
    // gets 650. The clamp above keeps the conversion to int32 within range.
    actor->SetMaxHp(static_cast<float>(static_cast<int32_t>(hp)));
    for (int32_t i = 0; i < 5; ++i) {
        actor->SetDifficultyRate(i, param->m_difficultyScales[i] * param->m_rateMultiplier);
        actor->SetDamageRate(i, param->m_damageRates[i]);
    }
    // Picks a size between the two bounds: a draw of 0 gives the minimum, 32767 the maximum, and
    // values between them spread evenly.
    const float scale = param->m_minScale + (static_cast<float>(platform::win32::rand()) / 32767.0f) *
                                                (param->m_maxScale - param->m_minScale);
    record.m_pieceScale = scale;
    actor->SetScale(scale, scale, scale);
    chara->SetAlternateLook((param->m_flags & kAlternateLookFlag) != 0);
}

// Calls f for each actor with the record's name and for each of its option parts. The list is
// complete before the first call, so f may make actors leave the lookups.
void TEnemyActorCtrl::ForEachActiveActor(const EnemySpawnRecord& record, void (*f)(TActor*, const void*),
                                         const void* user) const {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr || record.m_name[0] == '\0') return;
    // Gathered first: an actor told to disappear leaves the lookups at once.
    std::vector<TActor*> actors;
    auto gather = [&](const CHash& name) {
        // Indices are taken to run without gaps: the first null ends the search.
        for (int32_t n = 0;; ++n) {
            TActor* actor = manager->FindActor(name, n);
            if (actor == nullptr) break;
            actors.push_back(actor);
        }
    };
    gather(CHash(record.m_name));
    const int32_t parts =
        m_assetCtrl != nullptr ? m_assetCtrl->CountRows(record.m_spawnNumber, TEnemyAssetCtrl::KIND_OPT) : 0;
    for (int32_t i = 0; i < parts; ++i) {
        char option[96];
        std::snprintf(option, sizeof option, "opt_%d%s", i, record.m_name);
        gather(CHash(option));
    }
    for (TActor* actor : actors) f(actor, user);
}

// Reaches every record that is not free, so the dead are told as well as the living. For each
// record the names go out in the order given.
void TEnemyActorCtrl::SendActionToActive(const char* const* names, int32_t n) {
    if (!IsActorManagerAlive()) return;
    for (const EnemySpawnRecord& record : m_active) {
        if (record.m_state == SPAWN_FREE) continue;
        for (int32_t i = 0; i < n; ++i) {
            const CHash key(names[i]);
            ForEachActiveActor(record, SendNamed, &key);
        }
    }
}

// Same walk as SendActionToActive, but the action is posted to the actor instead of sent.
void TEnemyActorCtrl::PostActionToActive(const char* const* names, int32_t n) {
    for (const EnemySpawnRecord& record : m_active) {
        if (record.m_state == SPAWN_FREE) continue;
        for (int32_t i = 0; i < n; ++i) {
            const CHash key(names[i]);
            ForEachActiveActor(record, PostNamed, &key);
        }
    }
}

// EndQtk calls this to bring the enemies back: each record's actors are posted the show action
// first and then the one for the AI.
void TEnemyActorCtrl::ShowActive() {
    static const char* const kNames[] = {"ATN_SHOW", "ATN_AI"};
    PostActionToActive(kNames, 2);
}

void TEnemyActorCtrl::HideActive() {
    static const char* const kNames[] = {"ATN_HIDE"};
    SendActionToActive(kNames, 1);
}

void TEnemyActorCtrl::DisappearActive() {
    static const char* const kNames[] = {"ATN_DISAPPEAR"};
    SendActionToActive(kNames, 1);
}

// Tells the bodies of dead enemies to go, except the persistent kinds. The records keep their
// state here.
void TEnemyActorCtrl::DisappearDefeated() {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return;
    const CHash disappear("ATN_DISAPPEAR");
    for (const EnemySpawnRecord& record : m_active) {
        if (record.m_state != SPAWN_DIED) continue;
        const CHash name(record.m_name);
        std::vector<TActor*> actors;
        for (int32_t n = 0;; ++n) {
            TActor* actor = manager->FindActor(name, n);
            if (actor == nullptr) break;
            if (!IsPersistentEnemy(actor)) actors.push_back(actor);
        }
        for (TActor* actor : actors) actor->SendAction(&disappear, false, true, 1.0f, true);
    }
}

// Only living enemies of that group are told; dead members are left to DisappearDefeated.
void TEnemyActorCtrl::DisappearGroup(int32_t groupId) {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return;
    const CHash disappear("ATN_DISAPPEAR");
    for (const EnemySpawnRecord& record : m_active) {
        if (record.m_state != SPAWN_ALIVE || record.m_groupKey != groupId) continue;
        const CHash name(record.m_name);
        // A disappearing actor leaves the lookups at once: gather them first.
        std::vector<TActor*> actors;
        for (int32_t n = 0;; ++n) {
            TActor* actor = manager->FindActor(name, n);
            if (actor == nullptr) break;
            actors.push_back(actor);
        }
        for (TActor* actor : actors) {
            // Collision is left before the action is sent, while the actor is still at hand with
            // its entity.
            if (TAcrEntity* entity = actor->GetEntity()) entity->ExitCollision();
            actor->SendAction(&disappear, false, true, 1.0f, true);
        }
    }
}

// Touches the records alone: no action is sent, and the actors can no longer be reached through
// these records afterwards.
void TEnemyActorCtrl::ClearActive() {
    for (EnemySpawnRecord& record : m_active) {
        record.Clear();
    }
}

// Adds to the caller's list the groups with a living or waiting member, each once. The caller
// fills free places with -1 beforehand: 7, -1, -1 with members of 7 and 9 becomes 7, 9, -1. Groups
// already in the list are kept.
void TEnemyActorCtrl::CollectAliveGroups(int32_t groups[ENEMY_GROUP_LIST]) const {
    auto add = [groups](int32_t id) {
        int32_t free = -1;
        for (int32_t i = 0; i < ENEMY_GROUP_LIST; ++i) {
            // The whole list is searched before a place is used, since the same group may stand
            // behind a free one.
            if (groups[i] == id) return;
            if (groups[i] == -1 && free < 0) free = i;
        }
        groups[free >= 0 ? free : 0] = id;
    };
    for (const EnemySpawnRecord& record : m_active)
        if (record.m_state == SPAWN_ALIVE) add(record.m_groupKey);
    for (const EnemySpawnRecord& record : m_waiting)
        if (record.m_state == SPAWN_ALIVE) add(record.m_groupKey);
}

bool TEnemyActorCtrl::IsAllDefeated() const {
    // Before the first enemy has appeared there is nothing to defeat, so an empty table does not
    // count as a victory. A task that is not in its running state also answers false.
    if (GetState() != vor::TASK_RUNNING || m_spawnedAny == 0) return false;
    for (const EnemySpawnRecord& record : m_active)
        if (record.m_state == SPAWN_ALIVE) return false;
    return true;
}

// Stricter than IsAllDefeated: a record still in the died state holds it back until that record is
// released or cleared.
bool TEnemyActorCtrl::IsAllGone() const {
    if (!IsAllDefeated()) return false;
    for (const EnemySpawnRecord& record : m_active)
        if (record.m_state == SPAWN_DIED) return false;
    return true;
}

// Group and enemy id must both match for a record to count. It is also true when no such enemy has
// appeared yet, so the caller has to know that the group was placed.
bool TEnemyActorCtrl::IsGroupGone(int32_t groupId, int32_t enemyId) const {
    for (const EnemySpawnRecord& record : m_active)
        if (record.m_state == SPAWN_ALIVE && record.m_groupKey == groupId && record.m_spawnNumber == enemyId)
            return false;
    return true;
}
