/*
 * Turns the breakable events of a placement into objects that can be smashed, and follows each one
 * until its pieces are cleared. The control gathers the kinds in use, loads their packages one
 * after another through repeated Init calls, registers the models as assets and then adds one
 * child task per event. A child owns no actor pointers: it finds its actors by names built from
 * the kind and the event id. Break swaps the intact actor for pieces, drops the reward and posts
 * the id to the control, which records it so that the object is not created again; the child's
 * Update then pushes the pieces over several frames.
 */
#include "BreakObjCtrl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "LostPartsSet.h"
#include "NameHash.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Vector3;

namespace {

constexpr int32_t kAssetCopyFlags = 3;
// Every entry of a package, for the searches by name.
constexpr int32_t kAllEntries = 0x7fffffff;
constexpr int32_t kRandomItemKind = 25;
// Applied in each of the three updates of the pushed state, so a piece receives 900 in total.
constexpr float kLinearImpulse = 300.0f;
constexpr float kLeverLength = 6.0f;
// Measured in the unit of GetFrameTime, and counted only after the last push.
constexpr float kPiecesLinger = 4.0f;

bool IsBreakableKind(int32_t kind) {
    return kind >= TBreakObjCtrl::KIND_FIRST && kind <= TBreakObjCtrl::KIND_LAST;
}

void PostBreakAction(TActor* actor, const char* action) {
    if (actor == nullptr) return;
    const CHash key(action);
    actor->PostAction(&key, false, false, 1.0f);
}

void PlaceByRecord(TActor* actor, const EventPlaceRecord& record) {
    actor->SetPosition(record.m_position[0], record.m_position[1], record.m_position[2]);
    actor->SetRotationY(record.m_rotation);
}

// One saved reward mark: the placement's name hash and the object's id.
struct RewardMark {
    int32_t m_placement;
    int32_t m_id;
    uint8_t m_zero[24];
};
// A list is 1024 bytes, so 32 marks of 32 bytes fit. Another size would shift the entries of lists
// that are already filled.
static_assert(sizeof(RewardMark) == 32);
constexpr int32_t kMarksPerList = 1024 / static_cast<int32_t>(sizeof(RewardMark));

// True when the mark was new (and is now stored, when a free entry is left).
bool TakeRewardMark(uint8_t* list, int32_t placement, int32_t id) {
    RewardMark* free = nullptr;
    // The scan goes on past a free entry, because the same mark may stand further back. Entries
    // are copied out with memcpy, since the list is a plain byte array.
    for (int32_t i = 0; i < kMarksPerList; ++i) {
        RewardMark mark;
        std::memcpy(&mark, list + i * sizeof(RewardMark), sizeof mark);
        if (mark.m_placement == placement && mark.m_id == id) return false;
        // An entry with both numbers 0 counts as free; the first one found is used.
        if (free == nullptr && mark.m_placement == 0 && mark.m_id == 0)
            free = reinterpret_cast<RewardMark*>(list + i * sizeof(RewardMark));
    }
    if (free != nullptr) {
        const RewardMark mark{placement, id, {}};
        std::memcpy(free, &mark, sizeof mark);
    }
    return true;
}

}  // namespace

// --- the control ------------------------------------------------------------

TBreakObjCtrl::TBreakObjCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_data(data), m_state(state) {
    // Kind 0 marks an unused slot, and a package slot below 0 means that no package is held. The
    // rest of the code tests for these two values.
    for (BreakAssetSlot& slot : m_slots) slot = {0, -1, 0, 0, 0, {}};
    const int32_t events = data != nullptr ? data->GetEventCount() : 0;
    // Each kind takes one slot when it first appears, however many events share it. When the slots
    // run out, further kinds are passed over and their events get no object.
    for (int32_t i = 0; i < events; ++i) {
        const int32_t kind = data->GetEvent(i)->m_type;
        if (!IsBreakableKind(kind)) continue;
        BreakAssetSlot* free = nullptr;
        bool known = false;
        for (BreakAssetSlot& slot : m_slots) {
            known = known || slot.m_kind == kind;
            if (free == nullptr && slot.m_kind == 0) free = &slot;
        }
        if (known || free == nullptr) continue;
        free->m_kind = kind;
        // This name is the key for finding the package, and also the prefix of every asset and
        // actor name of the kind.
        std::snprintf(free->m_name, sizeof free->m_name, "break_obj_%03d", kind);
    }
}

// Hands back one cache use for each slot that still has a package. Slots whose load failed were
// reset to -1 in OnEvent and are skipped, so their use is not returned twice. The asset names must
// be built exactly as in RegisterAssets.
TBreakObjCtrl::~TBreakObjCtrl() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return;
    TAcrManager* manager = GetLiveActorManager();
    char name[96];
    for (int32_t n = 0; n < ASSET_SLOTS; ++n) {
        BreakAssetSlot& slot = m_slots[n];
        if (slot.m_packageSlot < 0) continue;
        cache->Release(m_baseNames[n], [&] {
            if (manager == nullptr) return;
            std::snprintf(name, sizeof name, "%s_obj", slot.m_name);
            manager->ReleaseAsset(vor::CalcNameHash(name));
            for (int32_t i = 0; i < slot.m_pieceCount; ++i) {
                std::snprintf(name, sizeof name, "%s_break_%02d", slot.m_name, i);
                manager->ReleaseAsset(vor::CalcNameHash(name));
            }
        });
    }
}

// Runs many times. Phase 0 takes the next slot and may start a load; phase 1 either goes back to
// phase 0 or, after the last slot, registers the assets and creates the objects. TASK_CREATED asks
// for another call, while TASK_WAITING holds the task until OnEvent answers the load.
int32_t TBreakObjCtrl::Init() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (m_loadPhase == 0) {
        // The cursor moves on at once, so during a load the slot concerned is m_loadCursor - 1,
        // which OnEvent relies on. The phase is also changed before the early returns, so that a
        // skipped slot does not stop the sequence.
        const int32_t n = m_loadCursor++;
        BreakAssetSlot& slot = m_slots[n];
        m_loadPhase = 1;
        if (slot.m_kind == 0 || cache == nullptr) return vor::TASK_CREATED;
        const NameHash group = vor::CalcNameHash("BREAK_OBJ");
        const NameHash name = vor::CalcNameHash(slot.m_name);
        const char* path = FnameTable::GetPath(group, name, 0, 0);
        const char* baseName = FnameTable::GetBaseName(group, name, 0, 0);
        if (path == nullptr || baseName == nullptr) return vor::TASK_CREATED;
        // Receives the number of users after the Add: 1 means that this control is the first and
        // has to load the package itself.
        int32_t count = 0;
        const int32_t cacheSlot = cache->Add(baseName, &count);
        // A full cache gives no slot: the kind stays without a package
        // rather than loading into none.
        if (cacheSlot < 0 || count <= 0) {
            ReportCacheFull(baseName);
            return vor::TASK_CREATED;
        }
        if (count >= 2 || path[0] == '\0') {
            // No package of ours: the use taken is handed back, or the
            // other user's package could never be freed.
            cache->Remove(baseName, &count);
            return vor::TASK_CREATED;
        }
        // Both are stored before the load starts, because OnEvent needs the base name to release a
        // failed package and the destructor needs it later.
        slot.m_packageSlot = cacheSlot;
        std::snprintf(m_baseNames[n], sizeof m_baseNames[n], "%s", baseName);
        AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(cacheSlot), PACKAGE_LOADED,
                                               PACKAGE_FAILED, 0));
        return vor::TASK_WAITING;
    }
    if (m_loadCursor < ASSET_SLOTS) {
        m_loadPhase = 0;
        return vor::TASK_CREATED;
    }
    // Registration waits until all loads have ended, and comes before the objects, whose Init asks
    // for the assets by name.
    for (BreakAssetSlot& slot : m_slots) {
        if (slot.m_packageSlot < 0 || cache == nullptr) continue;
        // A refused package is left out: no asset is made from its files.
        if (CCatAssetManager::FinishAsset(cache->GetManager().GetAsset(slot.m_packageSlot)) != Zodiv::PE_NOERR) continue;
        RegisterAssets(slot);
    }
    CreateObjects(false);
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return vor::TASK_RUNNING;
}

// Registers one asset for the intact model and one for each piece. Names that the manager already
// has are left alone, but the slot's counts are filled in either way, since the objects read them.
void TBreakObjCtrl::RegisterAssets(BreakAssetSlot& slot) {
    TAcrManager* manager = GetLiveActorManager();
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (manager == nullptr || cache == nullptr) return;
    CCatAssetManager& packages = cache->GetManager();
    CCatAsset* package = packages.GetAsset(slot.m_packageSlot);
    char name[96];
    std::snprintf(name, sizeof name, "%s_obj", slot.m_name);
    // Also serves as the model of the only piece when the package has no "break" cluster.
    Zodiv::PCluster* objModel = CCatAssetManager::FindCluster(package, "obj", 0, 0, kAllEntries);
    if (!manager->HasAsset(CHash(name))) {
        if (CAcrAsset* asset = manager->EntryAfterAsset(CHash(name), objModel, kAssetCopyFlags)) {
            asset->SetPhysicsCluster(CCatAssetManager::FindCluster(package, "obj_touch", 0, 0, kAllEntries));
            asset->LoadActBin(&packages, slot.m_packageSlot, 0);
        }
    }
    const int32_t pieces = CCatAssetManager::CountNamed(package, "break", 0, kAllEntries);
    slot.m_touchCount = CCatAssetManager::CountNamed(package, "break_touch", 0, kAllEntries);
    // Three "break" clusters give 3 pieces and single 0; one gives 1 piece and single 1; none
    // gives 1 piece and single 0, drawn with the intact model. A single piece is entered as a
    // field actor instead of a physics one, and its object does not time out.
    slot.m_single = pieces == 1 ? 1 : 0;
    slot.m_pieceCount = pieces > 0 ? pieces : 1;
    // Pieces collide in the severed parts' group, which the ground knows by its word.
    for (int32_t i = 0; i < slot.m_pieceCount; ++i) {
        std::snprintf(name, sizeof name, "%s_break_%02d", slot.m_name, i);
        if (manager->HasAsset(CHash(name))) continue;
        Zodiv::PCluster* model = pieces > 0 ? CCatAssetManager::FindCluster(package, "break", i, 0, kAllEntries) : objModel;
        Zodiv::PCluster* touch = CCatAssetManager::FindCluster(package, "break_touch", pieces > 0 ? i : 0, 0, kAllEntries);
        // The bodies change group before the cluster is attached to the asset below.
        if (touch != nullptr) MoveBodiesToPieceGroup(touch);
        if (CAcrAsset* asset = manager->EntryAfterAsset(CHash(name), model, kAssetCopyFlags))
            asset->SetPhysicsCluster(touch);
    }
}

// A kind whose package was refused when it was finished has no objects.
bool TBreakObjCtrl::Refused(const BreakAssetSlot& slot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    // Without a cache nothing counts as refused. The package slot must be 0 or more, which
    // CreateObjects checks first.
    return cache != nullptr && CCatAssetManager::GetRefusal(cache->GetManager().GetAsset(slot.m_packageSlot)) != Zodiv::PE_NOERR;
}

// With all set, objects already recorded as broken are created too; Init passes false. Without a
// placement state nothing counts as broken.
void TBreakObjCtrl::CreateObjects(bool all) {
    const int32_t events = m_data != nullptr ? m_data->GetEventCount() : 0;
    for (int32_t i = 0; i < events; ++i) {
        const EventPlaceRecord* record = m_data->GetEvent(i);
        if (!IsBreakableKind(record->m_type)) continue;
        BreakAssetSlot* slot = nullptr;
        for (BreakAssetSlot& s : m_slots)
            if (s.m_kind == record->m_type && s.m_packageSlot >= 0 && !Refused(s)) slot = &s;
        if (slot == nullptr) continue;
        if (!all && m_state != nullptr && m_state->IsBroken(record->m_id)) continue;
        // The task id lets SetVisible tell the objects from the load tasks, which are children as
        // well.
        AddChild(new TBreakObj(record, slot, m_state), TBreakObj::TASK_ID);
    }
}

// The returned value becomes the task's state: TASK_CREATED makes Init run again for the next
// slot, and GetState leaves things as they are.
int32_t TBreakObjCtrl::OnEvent(vor::TaskEventCode code) {
    if (code == PACKAGE_LOADED) return vor::TASK_CREATED;
    // Taken as a load result only while Init is waiting for one; the cursor check keeps the index
    // below from becoming -1.
    if (code == PACKAGE_FAILED && GetState() == vor::TASK_WAITING && m_loadCursor > 0) {
        // The kind stays without a package, and the cache forgets it so that
        // the next user loads it again rather than finding an empty slot.
        const int32_t n = m_loadCursor - 1;
        ReportPackageRefusal("TBreakObjCtrl : %s did not load\n", m_baseNames[n]);
        if (CSmartCatAsset* cache = GetSmartCatAsset()) cache->Release(m_baseNames[n]);
        m_slots[n].m_packageSlot = -1;
        m_baseNames[n][0] = '\0';
        return vor::TASK_CREATED;
    }
    // A failed load's -1 is no break report.
    if (code > 0 && (code & BREAK_REPORT_BITS) != 0 && m_state != nullptr)
        m_state->AddBrokenObject(code & ~BREAK_REPORT_BITS);
    return GetState();
}

void TBreakObjCtrl::SetVisible(bool on) {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->GetId() == TBreakObj::TASK_ID) static_cast<TBreakObj*>(child)->SetVisible(on);
}

// --- one object ----------------------------------------------------------------

TBreakObj::TBreakObj(const EventPlaceRecord* record, BreakAssetSlot* slot, PlacementState* state)
    : m_id(record->m_id), m_slot(slot), m_record(record), m_state(state) {}

// The entity holds a pointer back to this object, so it is cleared before the actor is told to
// disappear. Pieces that were never made are not found and are skipped.
TBreakObj::~TBreakObj() {
    if (TActor* intact = FindIntact()) {
        if (intact->GetEntity() != nullptr) intact->GetEntity()->SetBreakObject(nullptr);
        PostBreakAction(intact, "ATN_DISAPPEAR");
    }
    for (int32_t i = 0; i < m_slot->m_pieceCount; ++i) PostBreakAction(FindPiece(i), "ATN_DISAPPEAR");
}

void TBreakObj::IntactName(char* out, size_t size) const {
    std::snprintf(out, size, "%s_obj_%03d", m_slot->m_name, m_id);
}

// Kind 45, piece 2 and id 7 give "break_obj_045_break_02_007", and the intact actor is
// "break_obj_045_obj_007". The asset names are the same without the id at the end, so objects of
// one kind share their assets.
void TBreakObj::PieceName(char* out, size_t size, int32_t i) const {
    std::snprintf(out, size, "%s_break_%02d_%03d", m_slot->m_name, i, m_id);
}

TActor* TBreakObj::FindIntact() const {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return nullptr;
    char name[96];
    IntactName(name, sizeof name);
    return manager->FindActor(CHash(name), 0);
}

TActor* TBreakObj::FindPiece(int32_t i) const {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return nullptr;
    char name[96];
    PieceName(name, sizeof name, i);
    return manager->FindActor(CHash(name), 0);
}

int32_t TBreakObj::Init() {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return vor::TASK_RUNNING;
    char name[96], asset[96];
    IntactName(name, sizeof name);
    std::snprintf(asset, sizeof asset, "%s_obj", m_slot->m_name);
    TActor* intact = manager->EntryField(CHash(name), CHash(asset), 1, -1);
    if (intact == nullptr) return vor::TASK_RUNNING;
    PlaceByRecord(intact, *m_record);
    // Links the entity to this object. Motion is switched off for the intact model.
    if (TAcrEntity* entity = intact->GetEntity()) {
        entity->SetBreakObject(this);
        if (TAcrModel* model = entity->GetModel()) model->SetMotionUpdate(false);
    }
    return vor::TASK_RUNNING;
}

// Reaches whichever actors exist: before the break only the intact one is found, afterwards the
// pieces as well.
void TBreakObj::SetVisible(bool on) {
    const char* action = on ? "ATN_SHOW" : "ATN_HIDE";
    PostBreakAction(FindIntact(), action);
    for (int32_t i = 0; i < m_slot->m_pieceCount; ++i) PostBreakAction(FindPiece(i), action);
}

void TBreakObj::GiveReward(const float position[3]) {
    // A value of 3 makes the reward a single one per difficulty and placement: the mark is looked
    // up by the placement's name hash and the object's id, and a known mark ends the call without
    // a drop.
    if (m_record->m_param4 == 3) {
        PlacementStateBlock* block = GetPlacementState(-1);
        // Difficulties 1 to 5 become list indexes 0 to 4. Without a state the index is -1, which
        // also keeps m_state->m_name below from being read through null.
        const int32_t difficulty = m_state != nullptr ? m_state->m_difficulty - 1 : -1;
        // Outside the five lists there is nowhere to keep the mark: the
        // reward is given as in play without a saved state.
        if (block != nullptr && difficulty >= 0 && difficulty < 5 &&
            !TakeRewardMark(block->m_rewardMarks[difficulty], static_cast<int32_t>(vor::CalcNameHash(m_state->m_name)),
                            m_id))
            return;
    }
    int32_t kind = m_record->m_param5;
    // Kind 25 is replaced by a random one from 1 to 14.
    if (kind == kRandomItemKind) kind = platform::win32::rand() % 14 + 1;
    int32_t amount = 0;
    // Only kinds 16 to 19 carry an amount, with 100 when the record gives 0. A random kind is
    // never among them, so its amount stays 0.
    if (kind >= 16 && kind <= 19) amount = m_record->m_param6 != 0 ? m_record->m_param6 : 100;
    DropFieldItem(kind, position, amount);
}

// Works once, in the intact state only: further hits, or hits before the first Update has shown
// the object, do nothing. This also keeps the reward and the report from being repeated.
void TBreakObj::Break(const float hitPosition[3], const float hitDirection[3]) {
    if (m_breakState != STATE_INTACT) return;
    for (int i = 0; i < 3; ++i) {
        // Kept because the push happens some updates later, in PushPieces.
        m_hitPosition[i] = hitPosition[i];
        m_hitDirection[i] = hitDirection[i];
    }
    float p[3] = {0.0f, 0.0f, 0.0f};
    if (TActor* intact = FindIntact()) {
        const float* position = intact->GetPosition();
        for (int i = 0; i < 3; ++i) p[i] = position[i];
        PostBreakAction(intact, "break");
    }
    GiveReward(p);
    if (TAcrManager* manager = GetLiveActorManager()) {
        char name[96], asset[96];
        // Every piece gets the position and yaw of the record, not of the hit.
        for (int32_t i = 0; i < m_slot->m_pieceCount; ++i) {
            PieceName(name, sizeof name, i);
            std::snprintf(asset, sizeof asset, "%s_break_%02d", m_slot->m_name, i);
            TActor* piece = m_slot->m_single == 1 ? manager->EntryField(CHash(name), CHash(asset), 1, -1)
                                                  : manager->EntryPhysics(CHash(name), CHash(asset), 1, -1);
            if (piece == nullptr) continue;
            PlaceByRecord(piece, *m_record);
            PostBreakAction(piece, "ATN_SHOW");
        }
    }
    // The id travels in the same number as the report bits, and OnEvent masks them off again. An
    // id that used one of those bits would be recorded wrongly.
    if (vor::Task* parent = GetParent()) parent->PostEvent(TBreakObjCtrl::BREAK_REPORT_BITS | m_id);
    m_breakState = STATE_BROKEN;
}

// Pushes each piece along the hit direction and spins it around the hit point. Only directions
// matter, not how hard or how far away the hit was. Pieces without an actor, model or rigid body
// are skipped.
void TBreakObj::PushPieces() {
    const Vector3 direction(m_hitDirection[0], m_hitDirection[1], m_hitDirection[2]);
    const Vector3 hit(m_hitPosition[0], m_hitPosition[1], m_hitPosition[2]);
    const float directionLength = length(direction);
    for (int32_t i = 0; i < m_slot->m_pieceCount; ++i) {
        TActor* piece = FindPiece(i);
        TAcrModel* model = piece != nullptr && piece->GetEntity() != nullptr ? piece->GetEntity()->GetModel() : nullptr;
        Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
        if (model == nullptr || !model->GetRigidBody(&body) || body == nullptr) continue;
        const float* at = piece->GetPosition();
        const Vector3 offset = Vector3(at[0], at[1], at[2]) - hit;
        const float offsetLength = length(offset);
        // A hit direction of (0, 0, 2) gives a push of (0, 0, 300). A piece lying 10 along x from
        // the hit gets the lever (6, 0, 0), and the cross product gives the spin (0, -1800, 0).
        // Zero lengths give zero vectors instead of a division by zero.
        Vector3 linear = directionLength > 0.0f ? direction / directionLength * kLinearImpulse : Vector3(0.0f);
        Vector3 lever = offsetLength > 0.0f ? offset / offsetLength * kLeverLength : Vector3(0.0f);
        Vector3 angular = cross(lever, linear);
        // An infinite input passes the length tests but becomes not-a-number in the division. Both
        // impulses are then zeroed, so the body receives no such value.
        bool finite = true;
        for (int axis = 0; axis < 3; ++axis)
            finite = finite && std::isfinite(linear[axis]) && std::isfinite(angular[axis]);
        if (!finite) linear = angular = Vector3(0.0f);
        body->applyLinearImpulse(linear);
        body->applyAngularImpulse(angular);
    }
}

// After Break, the first update resets the pieces' physics, the second removes the intact actor,
// and the third to fifth push the pieces. From then on the object only waits.
int32_t TBreakObj::Update() {
    switch (m_breakState) {
        case STATE_SHOW:
            SetVisible(true);
            m_breakState = STATE_INTACT;
            break;
        case STATE_BROKEN:
            // The pieces are shown now: their bodies enter the world where
            // the actors stand, in time for the impulses.
            if (m_frameCount == 0)
                for (int32_t i = 0; i < m_slot->m_pieceCount; ++i)
                    if (TActor* piece = FindPiece(i)) piece->ResetPhysics();
            if (++m_frameCount >= 2) {
                PostBreakAction(FindIntact(), "ATN_DISAPPEAR");
                // The counter is used again for the pushes, so it has to start from 0 there.
                m_frameCount = 0;
                m_breakState = STATE_PUSHED;
            }
            break;
        case STATE_PUSHED:
            PushPieces();
            if (++m_frameCount >= 3) m_breakState = STATE_LYING;
            break;
        case STATE_LYING:
            m_elapsed += vor::GetFrameTime();
            // Objects with a single piece stay as they are; the others end once more than 4 has
            // passed since the last push.
            if (m_slot->m_single != 1 && m_elapsed > kPiecesLinger) return vor::TASK_FINISHED;
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}
