/*
 * Turns an enemy kind's severed-part models into registered assets and makes piece actors from
 * them on demand. Build looks the clusters up in a package, registers each model it finds through
 * Add, and notes the resulting list position under the severed-part index. CreatePiece later goes
 * from index to position and hands over to the installed maker, so Build or SetListPosition must
 * have filled the table first. The set keeps names and hashes rather than asset pointers; the
 * assets themselves sit in the asset manager until ReleaseAll. FindLostPartEntry serves the
 * separate table of part-flag bits.
 */
#include "EnemyLostParts.h"
#include "LostPartsSet.h"

#include <cstdio>
#include <cstring>

#include "ActorAsset.h"
#include "AssetObject.h"
#include "DrawingUtility.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TAcrAssetManager.h"

// The place in this array is the severed-part index: Build uses it for the position table and for
// the asset name, so the order must not change on its own.
const char* const kLostPartModelNames[LOST_PART_INDICES] = {
    "LOSTPARTS_ARML",  "LOSTPARTS_ARMR",    "LOSTPARTS_BOTTOM", "LOSTPARTS_HEAD",    "LOSTPARTS_LEGL",  "LOSTPARTS_LEGR",
    "LOSTPARTS_TOPS",  "LOSTPARTS_WINGL",   "LOSTPARTS_WINGR",  "LOSTPARTS_DOWNL",   "LOSTPARTS_ARML_UP",
    "LOSTPARTS_DOWNR", "LOSTPARTS_LEG",     "LOSTPARTS_MASK",   "LOSTPARTS_ARMR_UP", "LOSTPARTS_SHIELD",
};

// Unlike the model names, this is a search order: Build stops at the first name the package has,
// and the index found plays no further part.
const char* const kLostPartTouchNames[LOST_PART_INDICES] = {
    "LOSTPARTS_COLL_ARML",    "LOSTPARTS_COLL_ARMR",    "LOSTPARTS_COLL_BOTTOM", "LOSTPARTS_COLL_HEAD",
    "LOSTPARTS_COLL_LEGL",    "LOSTPARTS_COLL_LEGR",    "LOSTPARTS_COLL_TOPS",   "LOSTPARTS_COLL_WINGL",
    "LOSTPARTS_COLL_WINGR",   "LOSTPARTS_COLL_DOWNL",   "LOSTPARTS_COLL_ARML_UP", "LOSTPARTS_COLL_DOWNR",
    "LOSTPARTS_COLL_LEG",     "LOSTPARTS_COLL_MASK",    "LOSTPARTS_COLL_ARMR_UP", "LOSTPARTS_COLL_SHIELD",
};

namespace {

enum : int32_t {
    PIECE_MODEL_TYPE = 1,
    PIECE_NAME_SIZE = 64,
    PIECE_COPY_FLAGS = 3,
    PIECE_COLLISION_GROUP = 14,
};
constexpr uint32_t PIECE_BODY_WORD = 0x10000000;  // "lostparts"

// Pieces collide in their own group, and the ground tells them by the word.
void MoveBodiesToPieceGroup(Zodiv::PCluster* touch) {
    using Zodiv::PPhysics::PPhysicsModel;
    using Zodiv::PPhysics::PPhysicsRigidBody;
    // A cluster holds one instance list per class, so lists that are untyped or not of the physics
    // model type are passed over before the cast below.
    Zodiv::PClassDescriptor* wanted = Zodiv::GetTypeDescriptor<PPhysicsModel>();
    for (Zodiv::PInstanceList* list = touch->firstInstanceList(); list != nullptr; list = touch->nextInstanceList(list)) {
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(wanted)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            auto* model = static_cast<PPhysicsModel*>(list->objectAtIndex(i));
            if (model == nullptr) continue;
            for (PPhysicsRigidBody* body = model->m_rigidBodies; body != nullptr; body = body->m_next) {
                // The group is written before the body goes back into the world, so the
                // reinsertion already works with the new group.
                body->m_collisionGroup = PIECE_COLLISION_GROUP;
                body->reinsertIntoWorld();
                body->m_gameAttributes = PIECE_BODY_WORD;
            }
        }
    }
}

// Each bit is 1 shifted by the row number, so PARTS_TOPS in row 8 has 256. The rows are static,
// which lets FindLostPartEntry return a pointer that stays valid.
const LostPartEntry kLostPartEntries[LOST_PART_FLAGS] = {
    {"PARTS_HEAD", 1},      {"PARTS_ARML", 2},     {"PARTS_ARMR", 4},      {"PARAM_FOOT", 8},
    {"PARAM_WAIST", 16},    {"PARAM_HALF", 32},    {"PARAM_L_HAND", 64},   {"PARAM_R_HAND", 128},
    {"PARTS_TOPS", 256},    {"PARTS_WINGR1", 512}, {"PARTS_WINGR2", 1024}, {"PARTS_WINGL1", 2048},
    {"PARTS_WINGL2", 4096},
};

// One maker is shared by all sets; while it is null, CreatePiece returns null.
CLostPartsSet::PieceMaker s_pieceMaker = nullptr;

}  // namespace

const LostPartEntry* FindLostPartEntry(const CHash* name) {
    if (name == nullptr) return nullptr;
    for (const LostPartEntry& entry : kLostPartEntries)
        if (name->IsEqual(vor::CalcNameHash(entry.m_name))) return &entry;
    return nullptr;
}

void CLostPartsSet::SetPieceMaker(PieceMaker maker) {
    s_pieceMaker = maker;
}

CPieceSet::~CPieceSet() {
    ReleaseAll();
}

// Registers one model under the name and returns its place in the list, or -1 when the manager,
// name or model is missing or the registration fails. The touch cluster may be null as far as this
// method checks.
int32_t CPieceSet::Add(const char* name, Zodiv::PCluster* model, Zodiv::PCluster* touch) {
    TAcrAssetManager* assets = GetAcrAssetManager();
    if (assets == nullptr || name == nullptr || model == nullptr) return -1;
    Entry entry;
    const size_t length = std::strlen(name);
    // The entry owns its copy of the name because Build passes a buffer on its stack. The copy
    // includes the terminating zero.
    entry.m_name = std::make_unique<char[]>(length + 1);
    std::memcpy(entry.m_name.get(), name, length + 1);
    CHash key(entry.m_name.get());
    entry.m_hash = static_cast<NameHash>(key.m_hash);
    // A name added before gives back its old position, provided its asset is still registered. If
    // the asset has gone, the model is registered again and gets a new entry at the end, so
    // earlier positions stay as they are.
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

// The asset is looked up by hash at each call instead of being cached, so one that has left the
// manager gives null here, not a stale pointer.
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
    // A moved-from vector is valid but its content is unspecified; clearing it makes the set
    // certainly empty before any release runs.
    m_entries.clear();
    if (TAcrAssetManager* assets = GetAcrAssetManager())
        for (const Entry& entry : entries) assets->ReleaseNow(entry.m_hash);
}

CLostPartsSet::CLostPartsSet() {
    // Position 0 is a real entry, so an unfilled index has to be marked with -1.
    for (int32_t& position : m_table) position = -1;
}

void CLostPartsSet::SetListPosition(int32_t index, int32_t position) {
    if (index >= 0 && index < LOST_PART_INDICES) m_table[index] = position;
}

int32_t CLostPartsSet::GetListPosition(int32_t index) const {
    return index >= 0 && index < LOST_PART_INDICES ? m_table[index] : -1;
}

// One touch cluster serves all pieces of the kind. Without one nothing is registered and the table
// keeps its values; a model that is missing just leaves its own index untouched.
void CLostPartsSet::Build(CCatAssetManager* package, int32_t index) {
    Zodiv::PCluster* touch = nullptr;
    for (const char* name : kLostPartTouchNames) {
        touch = FindAssetObject(package, index, name, 0, PIECE_MODEL_TYPE);
        if (touch != nullptr) break;
    }
    if (touch == nullptr) return;
    // The set's address keeps the names of two kinds with the same parts apart.
    const auto identity = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu);
    // The bodies are shared by all the models, so they change group once, and not at all when the
    // package has no piece model.
    bool moved = false;
    for (int32_t i = 0; i < LOST_PART_INDICES; ++i) {
        Zodiv::PCluster* model = FindAssetObject(package, index, kLostPartModelNames[i], 0, PIECE_MODEL_TYPE);
        if (model == nullptr) continue;
        if (!moved) MoveBodiesToPieceGroup(touch);
        moved = true;
        char name[PIECE_NAME_SIZE];
        // With index 3 and identity 1a2b the name is "0030x1a2bLOSTPARTS_HEAD". The identity has
        // at most 8 hex digits and the longest model name 17 letters, so 64 bytes are enough.
        std::snprintf(name, sizeof name, "%03d0x%lx%s", i, identity, kLostPartModelNames[i]);
        // A failed Add stores -1, which reads as "no piece" in CreatePiece.
        m_table[i] = Add(name, model, touch);
    }
}

TActor* CLostPartsSet::CreatePiece(int32_t index, const float position[3], float scale, int32_t) const {
    const int32_t listPosition = GetListPosition(index);
    if (listPosition < 0 || s_pieceMaker == nullptr) return nullptr;
    return s_pieceMaker(this, listPosition, position, scale);
}

TEnemyLostParts::TEnemyLostParts(TActor* piece, const float position[3], int32_t index, bool shortLife,
                                 TAcrEntity* enemy)
    : m_piece(piece), m_enemy(enemy), m_index(index) {
    // All three positions begin equal, so the first comparison of current and previous shows no
    // movement.
    for (int32_t i = 0; i < 3; ++i) m_start[i] = m_current[i] = m_previous[i] = position[i];
    // A short life is fixed at 30; otherwise the range from 60 to 240 makes pieces lost together
    // end at different times.
    m_life = shortLife ? 30.0f : vor::zodiv::RandRange(60.0f, 240.0f);
}

void TEnemyLostParts::SetImpulse(const float impulse[3]) {
    for (int32_t i = 0; i < 3; ++i) m_impulse[i] = impulse[i];
}
