/*
 * Breaks parts off enemies and runs each loose piece until it vanishes. CLostPartsSet::Build()
 * finds the part models and one shared collision cluster in a package, registers them as assets
 * through CPieceSet::Add() and notes their list positions by part index; Spawn() makes an actor
 * from such an asset. A TEnemyLostParts task then throws the actor, watches for its landing, lets
 * it bleed and ends it. The actor can disappear before the task does, so the update, the
 * destructor and ReleasePhysics() first check that it still exists. SetImpulse() has to come
 * before the throw.
 */
#include "EnemyLostParts.h"
#include "ClusterObject.h"
#include "LostPartsSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "AcrEffect.h"
#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "AssetObject.h"
#include "BisManager.h"
#include "BloodStains.h"
#include "DrawingUtility.h"
#include "GameWorld.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "SoundRequest.h"
#include "TAcrAssetManager.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "EffectRequest.h"
#include "win32/Win32Crt.h"

// The position in this table is the part index used by CLostPartsSet, so "LOSTPARTS_HEAD" is part
// 3. Reordering the names changes which model an index spawns.
const char* const kLostPartModelNames[LOST_PART_INDICES] = {
    "LOSTPARTS_ARML",  "LOSTPARTS_ARMR",    "LOSTPARTS_BOTTOM", "LOSTPARTS_HEAD",    "LOSTPARTS_LEGL",  "LOSTPARTS_LEGR",
    "LOSTPARTS_TOPS",  "LOSTPARTS_WINGL",   "LOSTPARTS_WINGR",  "LOSTPARTS_DOWNL",   "LOSTPARTS_ARML_UP",
    "LOSTPARTS_DOWNR", "LOSTPARTS_LEG",     "LOSTPARTS_MASK",   "LOSTPARTS_ARMR_UP", "LOSTPARTS_SHIELD",
};

// The order sets only the search priority here: Build() takes the first name it finds and uses
// that cluster for all models of the kind.
const char* const kLostPartTouchNames[LOST_PART_INDICES] = {
    "LOSTPARTS_COLL_ARML",    "LOSTPARTS_COLL_ARMR",    "LOSTPARTS_COLL_BOTTOM", "LOSTPARTS_COLL_HEAD",
    "LOSTPARTS_COLL_LEGL",    "LOSTPARTS_COLL_LEGR",    "LOSTPARTS_COLL_TOPS",   "LOSTPARTS_COLL_WINGL",
    "LOSTPARTS_COLL_WINGR",   "LOSTPARTS_COLL_DOWNL",   "LOSTPARTS_COLL_ARML_UP", "LOSTPARTS_COLL_DOWNR",
    "LOSTPARTS_COLL_LEG",     "LOSTPARTS_COLL_MASK",    "LOSTPARTS_COLL_ARMR_UP", "LOSTPARTS_COLL_SHIELD",
};

namespace {

enum : int32_t {
    PIECE_MODEL_TYPE = 1,
    // Room for the longest built name: 3 digits, "0x", up to 8 hex digits and the 17 characters of
    // "LOSTPARTS_ARML_UP" make 30, plus the terminating zero.
    PIECE_NAME_SIZE = 64,
    PIECE_COPY_FLAGS = 3,
    PIECE_COLLISION_GROUP = 14,
};
constexpr uint32_t PIECE_BODY_WORD = 0x10000000;  // "lostparts"

}  // namespace

// Pieces collide in their own group, and the ground tells them by the word.
void MoveBodiesToPieceGroup(Zodiv::PCluster* touch) {
    using Zodiv::PPhysics::PPhysicsModel;
    using Zodiv::PPhysics::PPhysicsRigidBody;
    vor::zodiv::ForEachInstance<PPhysicsModel>(touch, [](PPhysicsModel* model) {
        for (PPhysicsRigidBody* body = model->m_rigidBodies; body != nullptr; body = body->m_next) {
            body->m_collisionGroup = PIECE_COLLISION_GROUP;
            body->reinsertIntoWorld();
            body->m_gameAttributes = PIECE_BODY_WORD;
        }
    });
}

namespace {

// The values are single bits from 1 to 4096, so several can share one mask. They are not part
// indices: "PARTS_HEAD" is 1 here, while "LOSTPARTS_HEAD" sits at index 3.
const LostPartEntry kLostPartEntries[LOST_PART_FLAGS] = {
    {"PARTS_HEAD", 1},      {"PARTS_ARML", 2},     {"PARTS_ARMR", 4},      {"PARAM_FOOT", 8},
    {"PARAM_WAIST", 16},    {"PARAM_HALF", 32},    {"PARAM_L_HAND", 64},   {"PARAM_R_HAND", 128},
    {"PARTS_TOPS", 256},    {"PARTS_WINGR1", 512}, {"PARTS_WINGR2", 1024}, {"PARTS_WINGL1", 2048},
    {"PARTS_WINGL2", 4096},
};

constexpr float kPieceBodyScale = 1.3f;
constexpr float kPieceEffectScale = 1.5f;
constexpr float kPieceBloodFrames = 30.0f;
constexpr float kPieceShortLife = 30.0f;
// Above the piece's origin, where the landing ray ends below it.
constexpr float kPieceLandingReach = 12.0f;
// Spawn() gives this name to the actor and IsPieceStillThere() looks for it; both must use the
// same one, or live pieces would be taken for gone.
const char* const kPieceActorName = "lostParts";
const float kPieceWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void PostPieceAction(TActor* actor, const char* name) {
    const CHash key(name);
    actor->PostAction(&key, false, true, 1.0f);
}

}  // namespace

const LostPartEntry* FindLostPartEntry(const CHash* name) {
    if (name == nullptr) return nullptr;
    for (const LostPartEntry& entry : kLostPartEntries)
        if (name->IsEqual(vor::CalcNameHash(entry.m_name))) return &entry;
    return nullptr;
}

CPieceSet::~CPieceSet() {
    ReleaseAll();
}

// Returns the piece's position in the list, or -1 when it could not be registered. The name is
// copied, so the caller's buffer may be temporary, as the one in Build() is.
int32_t CPieceSet::Add(const char* name, Zodiv::PCluster* model, Zodiv::PCluster* touch) {
    TAcrAssetManager* assets = GetAcrAssetManager();
    if (assets == nullptr || name == nullptr || model == nullptr) return -1;
    Entry entry;
    const size_t length = std::strlen(name);
    entry.m_name = std::make_unique<char[]>(length + 1);
    std::memcpy(entry.m_name.get(), name, length + 1);
    CHash key(entry.m_name.get());
    entry.m_hash = static_cast<NameHash>(key.m_hash);
    // A name already listed gives its old position back, but only while the manager still holds
    // the asset; otherwise the piece is registered anew and appended.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].m_hash == entry.m_hash && assets->Find(entry.m_hash) != nullptr) return static_cast<int32_t>(i);
    CAssetEntryParam param;
    param.m_name = &key;
    param.m_cluster = model;
    param.m_copyFlags = PIECE_COPY_FLAGS;
    CAcrAsset* asset = assets->Register(param);
    if (asset == nullptr) return -1;
    if (assets->Find(entry.m_hash) != asset) {
        // Not kept by the full table: nobody would release it.
        delete asset;
        return -1;
    }
    asset->SetPhysicsCluster(touch);
    m_entries.push_back(std::move(entry));
    return static_cast<int32_t>(m_entries.size()) - 1;
}

// Looks the asset up by hash on each call in place of keeping a pointer, so an asset released
// elsewhere shows up as null.
CAcrAsset* CPieceSet::GetAsset(int32_t position) const {
    TAcrAssetManager* assets = GetAcrAssetManager();
    if (assets == nullptr || position < 0 || position >= GetCount()) return nullptr;
    return assets->Find(m_entries[static_cast<size_t>(position)].m_hash);
}

const char* CPieceSet::GetAssetName(int32_t position) const {
    return position >= 0 && position < GetCount() ? m_entries[static_cast<size_t>(position)].m_name.get() : nullptr;
}

void CPieceSet::ReleaseAll() {
    // Taken out first: releasing an asset may release another set.
    std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    if (TAcrAssetManager* assets = GetAcrAssetManager())
        for (const Entry& entry : entries) assets->ReleaseNow(entry.m_hash);
}

TActor* CPieceSet::Spawn(int32_t position, const float at[3], float scale) const {
    CAcrAsset* asset = GetAsset(position);
    if (asset == nullptr) return nullptr;
    const CHash name(kPieceActorName);
    CActorEntryParam param;
    param.m_actorName = &name;
    param.m_asset = asset;
    param.m_typeCode = ENTITY_PHYSICS;
    param.m_typeFromData = 0;
    TActor* actor = EntryActorThroughManager(param);
    if (actor == nullptr) return nullptr;
    if (TAcrEntity* entity = actor->GetEntity())
        if (auto* model = dynamic_cast<TPartsModel*>(entity->GetModel()))
            model->SetPartScale(kPieceBodyScale, kPieceBodyScale, kPieceBodyScale);
    PostPieceAction(actor, "ATN_SHOW");
    actor->SetPosition(at[0], at[1], at[2]);
    actor->SetScale(scale, scale, scale);
    // Position and scale have to be in the actor's transform before the physics reset below, so
    // that the body starts from the new place.
    actor->ApplyTransform();
    // Shown now: its body goes into the world where it was thrown at the
    // model's next update.
    actor->ResetPhysics();
    return actor;
}

CLostPartsSet::CLostPartsSet() {
    // -1 marks a part without a model; 0 would be a valid list position.
    for (int32_t& position : m_table) position = -1;
}

void CLostPartsSet::SetListPosition(int32_t index, int32_t position) {
    if (index >= 0 && index < LOST_PART_INDICES) m_table[index] = position;
}

int32_t CLostPartsSet::GetListPosition(int32_t index) const {
    return index >= 0 && index < LOST_PART_INDICES ? m_table[index] : -1;
}

void CLostPartsSet::Build(CCatAssetManager* package, int32_t index) {
    Zodiv::PCluster* touch = nullptr;
    for (const char* name : kLostPartTouchNames) {
        touch = FindAssetObject(package, index, name, 0, PIECE_MODEL_TYPE);
        if (touch != nullptr) break;
    }
    if (touch == nullptr) return;
    // The set's address keeps the names of two kinds with the same parts apart.
    const auto identity = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu);
    bool moved = false;
    for (int32_t i = 0; i < LOST_PART_INDICES; ++i) {
        Zodiv::PCluster* model = FindAssetObject(package, index, kLostPartModelNames[i], 0, PIECE_MODEL_TYPE);
        if (model == nullptr) continue;
        // All models share the one cluster, so its bodies are moved once, and only when there is a
        // model to use them.
        if (!moved) MoveBodiesToPieceGroup(touch);
        moved = true;
        char name[PIECE_NAME_SIZE];
        // With part 3 and an identity of 12ab34 the name is "0030x12ab34LOSTPARTS_HEAD".
        std::snprintf(name, sizeof name, "%03d0x%lx%s", i, identity, kLostPartModelNames[i]);
        m_table[i] = Add(name, model, touch);
    }
}

TActor* CLostPartsSet::Spawn(int32_t index, const float position[3], float scale) const {
    const int32_t listPosition = GetListPosition(index);
    if (listPosition < 0) return nullptr;
    // The part index was first turned into a list position: if the head is the first model
    // registered, index 3 leads to position 0. The qualified call is needed, as a plain Spawn()
    // would call this method again.
    return CPieceSet::Spawn(listPosition, position, scale);
}

// --- the piece -------------------------------------------------------------

namespace {

// The piece's place in the world: its body moves the model, so the physics
// component's world matrix is where the piece is.
bool PieceWorldMatrix(TActor* piece, Vectormath::Aos::Matrix4* out) {
    TAcrEntity* entity = piece != nullptr ? piece->GetEntity() : nullptr;
    TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    if (physics == nullptr) return false;
    *out = physics->GetWorldMatrix();
    return true;
}

TPartsModel* PieceModel(TActor* piece) {
    TAcrEntity* entity = piece != nullptr ? piece->GetEntity() : nullptr;
    return entity != nullptr ? dynamic_cast<TPartsModel*>(entity->GetModel()) : nullptr;
}

// The actor may have gone with the actor tree before this task (the tree and
// the enemy's entity are torn down in their own orders).
bool IsPieceStillThere(TActor* piece) {
    static const NameHash name = vor::CalcNameHash(kPieceActorName);
    // The name lookup comes before IsLive() because the pointer may be stale and must not be
    // followed until the actor is known to exist.
    return IsActorStillThere(piece, name) && piece->IsLive();
}

// How far the piece reaches from its origin: its body at the actor's scale.
float PieceReach(TActor* piece) {
    TPartsModel* model = PieceModel(piece);
    return model != nullptr ? model->GetBodyReach() * piece->GetScale()[1] : 0.0f;
}

// The remainder is 0 to 999, so the spin runs from -500 to 499: a draw of 250 becomes -250.
float PieceRandomSpin() {
    return (static_cast<float>(platform::win32::rand() % 1000) / 1000.0f - 0.5f) * 1000.0f;
}

}  // namespace

TEnemyLostParts::TEnemyLostParts(TActor* piece, const float position[3], int32_t index, bool shortLife,
                                 TAcrEntity* enemy)
    : m_piece(piece), m_enemy(enemy), m_index(index) {
    for (int32_t i = 0; i < 3; ++i) m_start[i] = m_current[i] = m_previous[i] = position[i];
    m_life = shortLife ? kPieceShortLife : vor::zodiv::RandRange(60.0f, 240.0f);
}

TEnemyLostParts::~TEnemyLostParts() {
    // The entity above may be half torn down: nothing of it is read here.
    m_enemy = nullptr;
    if (m_piece != nullptr && !IsPieceStillThere(m_piece)) m_piece = nullptr;
    // After a normal end EndStep() has already cleared the piece and this call does nothing; a
    // task destroyed early still makes its remaining piece vanish.
    EndStep();
    if (m_bloodEffect != 0) CBisManager::Kill(m_bloodEffect);
    m_bloodEffect = 0;
}

void TEnemyLostParts::SetImpulse(const float impulse[3]) {
    for (int32_t i = 0; i < 3; ++i) m_impulse[i] = impulse[i];
}

void TEnemyLostParts::ReleasePhysics() {
    // The enemy may go in the frame its kind was released, before this
    // task's update forgot the piece.
    if (m_piece != nullptr && !IsPieceStillThere(m_piece)) m_piece = nullptr;
    if (TPartsModel* model = PieceModel(m_piece)) model->RemoveBody();
}

int32_t TEnemyLostParts::Init() {
    // Goes first because it fills the matrix at which BloodStep() starts the effect. If the piece
    // lands within this call the blood may be running already, and the call below then does
    // nothing.
    CommonStep();
    BloodStep();
    return vor::TASK_RUNNING;
}

int32_t TEnemyLostParts::Update() {
    // The piece goes with its asset when a stage releases the kind: a
    // released actor has left the lookups and is forgotten here.
    if (m_piece != nullptr && !IsPieceStillThere(m_piece)) m_piece = nullptr;
    CommonStep();
    switch (m_state) {
    case PIECE_FLYING: {
        TPartsModel* model = PieceModel(m_piece);
        // The throw waits until the model reports its body placed, but not past a step count of 2:
        // at 0 and 1 it waits, at 2 it goes ahead.
        if (m_stepCount >= 2 || (model != nullptr && model->IsPlaced())) {
            Kick();
            m_state = PIECE_LYING;
        }
        ++m_stepCount;
        break;
    }
    case PIECE_LYING:
        if (m_frames > m_life) m_state = PIECE_ENDING;
        // The timer stops at 0 (it counts down only while above it), so 0
        // is its end too.
        if (m_bloodEffect != 0 && m_effectTimer <= 0.0f) {
            CBisManager::Kill(m_bloodEffect);
            m_bloodEffect = 0;
        }
        break;
    default:
        EndStep();
        if (GetParent() != nullptr) GetParent()->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    return vor::TASK_RUNNING;
}

// Without a body there is no throw, and since Update() moves on to PIECE_LYING regardless, it is
// not tried again.
void TEnemyLostParts::Kick() {
    Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
    TPartsModel* model = PieceModel(m_piece);
    if (model == nullptr || !model->GetRigidBody(&body) || body == nullptr) return;
    using Vectormath::Aos::Vector3;
    body->applyLinearImpulse(Vector3(m_impulse[0], m_impulse[1], m_impulse[2]));
    // Drawn into variables first: C++ does not fix the order in which call arguments are
    // evaluated, so this keeps the draws in x, y, z order.
    const float x = PieceRandomSpin();
    const float y = PieceRandomSpin();
    const float z = PieceRandomSpin();
    body->applyAngularImpulse(Vector3(x, y, z));
}

void TEnemyLostParts::CommonStep() {
    // Frame time in seconds becomes sixtieths: 1/30 s counts as 2 frames, so lifetimes do not
    // depend on the frame rate.
    const float frames = 60.0f * vor::GetFrameTime();
    m_frames += frames;
    if (m_effectTimer > 0.0f) m_effectTimer -= frames;
    Vectormath::Aos::Matrix4 world;
    if (!PieceWorldMatrix(m_piece, &world)) return;
    for (int32_t i = 0; i < 4; ++i) m_previous[i] = m_current[i];
    const Vectormath::Aos::Vector3 at = world.getTranslation();
    m_current[0] = at.getX();
    m_current[1] = at.getY();
    m_current[2] = at.getZ();
    m_current[3] = 0.0f;
    // The scale is multiplied on the right, which enlarges the effect but leaves its position
    // alone.
    const Vectormath::Aos::Matrix4 effect =
        world * Vectormath::Aos::Matrix4::scale(Vectormath::Aos::Vector3(kPieceEffectScale));
    std::memcpy(m_effectMatrix, effect.m_elements, sizeof m_effectMatrix);
    if (m_bloodEffect != 0) CBisManager::SetMatrix(m_bloodEffect, m_effectMatrix);
    if (m_landed != 0) return;
    // Down from the last place to a little below the piece's own reach under
    // this one: a piece resting on the ground meets it too.
    using Vectormath::Aos::Vector3;
    const Vector3 from(m_previous[0], m_previous[1], m_previous[2]);
    // With the origin at height 20 and a reach of 10, the ray ends at 20 - 10 - 12 = -2.
    const Vector3 to(m_current[0], m_current[1] - PieceReach(m_piece) - kPieceLandingReach, m_current[2]);
    Zodiv::PPhysics::PRaycastResult hit;
    if (!RayTestGround(GetPhysicsWorld(), from, to, &hit)) return;
    // A falling piece outruns its drawn place by a frame: its own body (or
    // another piece) is no ground.
    if ((GetHitAttributes(hit) & COLL_ATTR_LOSTPARTS) != 0) return;
    float point[4] = {hit.m_contactPoint.getX(), hit.m_contactPoint.getY(), hit.m_contactPoint.getZ(), 1.0f};
    vor::zodiv::SpawnBloodDrip(point, 1.0f, 0.0f, kPieceWhite);
    RequestSe("184_down_parts", 1.0f, point, nullptr, 0.0f, nullptr);
    BloodStep();
    m_landed = 1;
}

// A shield does not bleed, and a running effect is not doubled. When an enemy is known, a valid
// request for it can be refused; without an enemy the effect starts unasked.
void TEnemyLostParts::BloodStep() {
    if (m_index == PIECE_SHIELD || m_bloodEffect != 0) return;
    if (m_enemy != nullptr) {
        const float at[4] = {m_effectMatrix[12], m_effectMatrix[13], m_effectMatrix[14], 1.0f};
        const CEffectReqCtrl request(m_enemy, at);
        if (request.IsValid() && !AllowHitBlood(request)) return;
    }
    m_bloodEffect = CBisManager::PlayColor("blood_parts00_red", m_effectMatrix, kPieceWhite);
    m_effectTimer = kPieceBloodFrames;
}

// Clearing m_piece at the end makes a second call do nothing, as both Update() and the destructor
// come here. A shield, or a piece without physics, vanishes without fire or sound.
void TEnemyLostParts::EndStep() {
    if (m_piece == nullptr) return;
    if (m_index != PIECE_SHIELD) {
        Vectormath::Aos::Matrix4 world;
        if (PieceWorldMatrix(m_piece, &world)) {
            RequestEffect("enemy_dead_fire", world.m_elements);
            const Vectormath::Aos::Vector3 at = world.getTranslation();
            const float position[3] = {at.getX(), at.getY(), at.getZ()};
            RequestSe((platform::win32::rand() & 1) != 0 ? "220_down_e" : "220_down_e_2", 1.0f, position, nullptr,
                      0.0f, nullptr);
        }
    }
    PostPieceAction(m_piece, "ATN_DISAPPEAR");
    m_piece = nullptr;
}
