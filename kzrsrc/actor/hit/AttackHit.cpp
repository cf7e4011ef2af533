/*
 * Finds which attacks touch which defenders and hands the contacts on. RegisterHitTarget gives an
 * entity an attack table in the list of its hit group, and EntryAttack writes an attack into the
 * tables of the groups it targets. UpdateAttackHits then runs HitPass on the listed tables, which
 * builds attack and body shapes, tests them and calls ReceiveHit or ReceiveStageHit on a contact.
 * Entries stay until they are cleared for their attacker or bullet, or until the defender's table
 * is removed. The tables, the lists and the enemy groups keyed by spawn records share one static
 * store, which its first use resets.
 */
#include "AttackHit.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "AcnManager.h"
#include "AcrMark.h"
#include "Bullet.h"
#include "CatchLink.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "PoolList.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "ZodivMatrix.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

namespace {

// One group of enemies with the state and target they share. ENEMY_GROUP_FREE as key marks an
// unused slot; LeaveEnemyGroup returns the slot to that when its last member goes.
struct CEnemyGroupSlot {
    int32_t m_key;
    int32_t m_state;
    CPoolList m_members;
    CCharaHandle m_target;
};

// Lists of one kind share a single block of HIT_TABLES links, so that limit counts the members of
// all groups together. Static storage starts zeroed, so m_ready is false until ResetHitTables has
// run.
struct HitStore {
    CPoolLink m_groupLinks[HIT_TABLES];
    CEnemyGroupSlot m_groups[ENEMY_GROUP_SLOTS];
    CPoolLink m_entityLinks[HIT_TABLES];
    CPoolLink m_tableLinks[HIT_TABLES];
    CPoolList m_entities[HIT_GROUPS];
    CPoolList m_tables[HIT_GROUPS];
    CAttackTable m_tableBlock[HIT_TABLES];
    bool m_ready;
};

HitStore s_hits;

void* TakeFreeTable(void*) {
    // A null owner is what marks a table as free. The table is not claimed here; OnTableAdded does
    // that by setting the owner.
    for (CAttackTable& table : s_hits.m_tableBlock)
        if (table.GetOwner() == nullptr) return &table;
    return nullptr;
}

void OnTableAdded(void* table, void* owner) {
    if (table != nullptr) static_cast<CAttackTable*>(table)->Clear(static_cast<TAcrEntity*>(owner));
}

void OnTableRemoved(void* table) {
    static_cast<CAttackTable*>(table)->Clear(nullptr);
}

void EnsureHitTables() {
    if (!s_hits.m_ready) ResetHitTables();
}

bool IsGroup(int32_t group) {
    return group >= 0 && group < HIT_GROUPS;
}

// The rows of the type-85 kind set their groups' bits.
int32_t GroupMaskOfRows(const uint8_t* record) {
    int32_t mask = 0;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        // The & 31 keeps the shift within the 32 bits of the mask. Rows for groups 1 and 3 give 2
        // | 8 = 10; no such row gives 0, which EntryAttack takes as a sign to use its fallback.
        if (AcnRowType(row) == HIT_ROW_TARGET_GROUP) mask |= 1 << (AcnCellInt(row, 1) & 31);
    }
    return mask;
}

int32_t RehitInterval(const uint8_t* source) {
    // The interval counts sixtieths of a second, since HitPass lowers the cooldown by dt * 60. An
    // interval of 0 means that the slot hits once and is then done.
    switch (AcnRowType(source)) {
    case 1: return AcnCellInt(source, ATTACK_CELL_REHIT_LINE);
    case 35: return AcnCellInt(source, ATTACK_CELL_REHIT_LINE35);
    default: return 0;
    }
}

void FillSlot(CAttackHitSlot* slot, const uint8_t* source, const uint8_t* collision) {
    slot->m_source = source;
    slot->m_done = 0;
    slot->m_interval = RehitInterval(source);
    // A cooldown of 0 lets the first HitPass test the slot at once, even when it has an interval.
    slot->m_cooldown = 0.0f;
    slot->m_collision = collision;
}

CAttackHitSlot* FirstFreeSlot(CAttackEntry* entry) {
    for (CAttackHitSlot& slot : entry->m_slots)
        if (slot.m_source == nullptr) return &slot;
    return nullptr;
}

bool EntryMadeBy(const CAttackEntry& entry, const void* object) {
    // The object may be an attacker or a bullet's hit block, so one pointer serves to clear the
    // entries of either.
    return !entry.IsFree() && (entry.m_attacker == object || entry.m_bullet == object);
}

// Every entry in use, with its table and index.
template <typename Visit>
void ForEachEntry(Visit visit) {
    for (CAttackTable& table : s_hits.m_tableBlock) {
        if (table.GetOwner() == nullptr) continue;
        // The next index is looked up after the visit, so the visitor may release the entry it was
        // given.
        for (int32_t i = table.NextLive(0); i < ATTACK_ENTRIES; i = table.NextLive(i + 1)) visit(table, i);
    }
}

float ReachOf(const TAcrCoreChara* chara) {
    return chara != nullptr ? GetActorEmotionFactor4(chara) : 1.0f;
}

// ---- Shapes ----

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Sub(float out[3], const float a[3], const float b[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

float Dist2(const float a[3], const float b[3]) {
    float d[3];
    Sub(d, a, b);
    return Dot(d, d);
}

// The point of segment p0-p1 nearest to q; before the start or past the end
// the end point.
void NearestOnSegment(float out[3], const float p0[3], const float p1[3], const float q[3]) {
    float d[3], w[3];
    Sub(d, p1, p0);
    Sub(w, q, p0);
    // A segment of no length gives t = 0, its start point. Example: for the segment
    // (0,0,0)-(10,0,0) and q = (4,3,0), t is 40 / 100 = 0.4 and the nearest point is (4,0,0).
    const float length2 = Dot(d, d);
    float t = length2 > 0.0f ? Dot(w, d) / length2 : 0.0f;
    // Written as a negated comparison so that a t that is not a number also becomes 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    for (int32_t i = 0; i < 3; ++i) out[i] = p0[i] + d[i] * t;
}

// Unit vector from b to a; a zero distance points along z so that touching
// centres still hit with a usable normal.
void UnitFromTo(float out[3], const float from[3], const float to[3]) {
    float d[3];
    Sub(d, to, from);
    const float length = std::sqrt(Dot(d, d));
    if (length == 0.0f) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    for (int32_t i = 0; i < 3; ++i) out[i] = d[i] / length;
}

// Closest points of two segments: the parallel (or degenerate) case compares
// the four end-point distances.
void ClosestPoints(const CHitShape& a, const CHitShape& b, float pa[3], float pb[3]) {
    float dP[3], dQ[3];
    Sub(dP, a.m_end, a.m_start);
    Sub(dQ, b.m_end, b.m_start);
    const float lenP = std::sqrt(Dot(dP, dP));
    const float lenQ = std::sqrt(Dot(dQ, dQ));
    // Segments shorter than this are treated as parallel, which keeps the division by their length
    // below away from zero.
    bool parallel = lenP < 1e-6f || lenQ < 1e-6f;
    if (!parallel) {
        for (int32_t i = 0; i < 3; ++i) {
            dP[i] /= lenP;
            dQ[i] /= lenQ;
        }
        // Both directions have unit length by now, so the length of the cross product is the sine
        // of the angle between them.
        const float cross[3] = {dP[1] * dQ[2] - dP[2] * dQ[1], dP[2] * dQ[0] - dP[0] * dQ[2],
                                dP[0] * dQ[1] - dP[1] * dQ[0]};
        parallel = std::sqrt(Dot(cross, cross)) < 1e-6f;
    }
    if (parallel) {
        // In each candidate pair the first point lies on a and the second on b, matching pa and
        // pb. The comparison is strict, so on equal distances the earlier pair is kept.
        float candidates[4][2][3];
        std::memcpy(candidates[0][0], a.m_start, sizeof(float) * 3);
        NearestOnSegment(candidates[0][1], b.m_start, b.m_end, a.m_start);
        std::memcpy(candidates[1][0], a.m_end, sizeof(float) * 3);
        NearestOnSegment(candidates[1][1], b.m_start, b.m_end, a.m_end);
        NearestOnSegment(candidates[2][0], a.m_start, a.m_end, b.m_start);
        std::memcpy(candidates[2][1], b.m_start, sizeof(float) * 3);
        NearestOnSegment(candidates[3][0], a.m_start, a.m_end, b.m_end);
        std::memcpy(candidates[3][1], b.m_end, sizeof(float) * 3);
        int32_t best = 0;
        for (int32_t i = 1; i < 4; ++i)
            if (Dist2(candidates[i][0], candidates[i][1]) < Dist2(candidates[best][0], candidates[best][1])) best = i;
        std::memcpy(pa, candidates[best][0], sizeof(float) * 3);
        std::memcpy(pb, candidates[best][1], sizeof(float) * 3);
        return;
    }
    float w[3];
    Sub(w, b.m_start, a.m_start);  // Q0 - P0
    const float c = Dot(dP, dQ);
    const float j = Dot(w, dQ);
    const float k = Dot(w, dP);
    float s, t;
    // A sine just above the limit can still round c to 1, and the divisions in the other branch
    // would then be by zero.
    if (c >= 1.0f) {
        s = k - j;
        t = j - k;
    } else {
        // Solves for the points where the connecting line is perpendicular to both directions.
        // Example: a runs from the origin along x and b from (3,-2,1) along y, so w = (3,-2,1), c
        // = 0, j = -2, k = 3; that gives s = 3 and t = 2, the points (3,0,0) and (3,0,1).
        s = (k - c * j) / (1.0f - c * c);
        t = (j - c * k) / (c * c - 1.0f);
    }
    // The directions are unit vectors, so s and t are distances from the start points and the
    // segment lengths are their upper limits.
    s = s < 0.0f ? 0.0f : (s > lenP ? lenP : s);
    t = t < 0.0f ? 0.0f : (t > lenQ ? lenQ : t);
    for (int32_t i = 0; i < 3; ++i) {
        pa[i] = a.m_start[i] + s * dP[i];
        pb[i] = b.m_start[i] + t * dQ[i];
    }
}

// ---- Building shapes from Collision rows ----

Point3 TransformOffset(const Matrix4& matrix, float x, float y, float z) {
    return Point3((matrix * Point3(x, y, z)).getXYZ());
}

// The frame of a shape end: the world matrix for a cell value of 0, else
// the bone named by the cell's text (the world matrix when the model has no
// such bone).
Matrix4 ShapeFrame(const TAcrEntity* entity, const uint8_t* row, int32_t cell, const Matrix4& world) {
    if (AcnCellInt(row, cell) == 0) return world;
    char bone[32];
    AcnCellText(row, cell, bone);
    Matrix4 matrix;
    const TAcrModel* model = entity->GetModel();
    if (model != nullptr && model->GetBoneMatrix(&matrix, bone)) return matrix;
    return world;
}

Matrix4 WorldOf(const TAcrEntity* entity) {
    const TAcrPhysics* physics = entity->GetPhysics();
    // Without physics the shapes are placed as if the entity stood at the origin without rotation.
    return physics != nullptr ? physics->GetWorldMatrix() : Matrix4::identity();
}

void StorePoint(float out[3], const Point3& p) {
    out[0] = p.getX();
    out[1] = p.getY();
    out[2] = p.getZ();
}

// A shape of an actor from its type-34 row, placed by its world and bone
// matrices.
void BuildActorShape(CHitShape* shape, const TAcrEntity* entity, const uint8_t* row, const Matrix4& world, float scale) {
    // Kind 1 is a capsule between start and end; any other cell value becomes 0, a sphere for
    // which TestShapes reads only the start point and radius.
    shape->m_kind = AcnCellInt(row, 0) == 1 ? 1 : 0;
    // The scale widens the radius only; the offsets of both ends stay as the row gives them.
    shape->m_radius = static_cast<float>(AcnCellInt(row, 2)) * scale;
    const Matrix4 startFrame = ShapeFrame(entity, row, 1, world);
    // When both ends name the same bone its matrix is looked up once. A cell of 0 is left out
    // because ShapeFrame answers that with the world matrix anyway.
    const bool oneBone = AcnCellInt(row, 1) != 0 && AcnCellInt(row, 1) == AcnCellInt(row, 6);
    const Matrix4 endFrame = oneBone ? startFrame : ShapeFrame(entity, row, 6, world);
    StorePoint(shape->m_start, TransformOffset(startFrame, AcnCellFloat(row, 3), AcnCellFloat(row, 4), AcnCellFloat(row, 5)));
    StorePoint(shape->m_end, TransformOffset(endFrame, AcnCellFloat(row, 8), AcnCellFloat(row, 9), AcnCellFloat(row, 10)));
}

// A bullet's shape: offsets turned by the bullet, the length and radius
// scaled by it.
void BuildBulletShape(CHitShape* shape, const CBullet* bullet, const uint8_t* row, float reach, float scale) {
    shape->m_kind = AcnCellInt(row, 0) == 1 ? 1 : 0;
    shape->m_radius = static_cast<float>(AcnCellInt(row, 2)) * reach * scale;
    float position[3], axes[9];
    GetBulletPosition(bullet, position);
    GetBulletAxes(bullet, axes);
    auto place = [&](float out[3], int32_t first) {
        const float offset[3] = {AcnCellFloat(row, first), AcnCellFloat(row, first + 1), AcnCellFloat(row, first + 2)};
        float turned[3] = {offset[0], offset[1], offset[2]};
        // The offset is a weighted sum of the bullet's three axes, stored one after the other in
        // axes; a zero offset stays zero and needs no turning.
        if (offset[0] != 0.0f || offset[1] != 0.0f || offset[2] != 0.0f)
            for (int32_t i = 0; i < 3; ++i) turned[i] = offset[0] * axes[i] + offset[1] * axes[3 + i] + offset[2] * axes[6 + i];
        for (int32_t i = 0; i < 3; ++i) out[i] = position[i] + turned[i];
    };
    place(shape->m_start, 3);
    float end[3];
    place(end, 8);
    // The length is scaled from the start point, which itself does not move: with the start at 0,
    // the end at 10 and a scale of 1.5 the end goes to 15.
    for (int32_t i = 0; i < 3; ++i) shape->m_end[i] = shape->m_start[i] + (end[i] - shape->m_start[i]) * scale;
}

// The defender's default body: a capsule up from its world position.
void BuildDefaultBody(CHitShape* shape, const TAcrEntity* defender, const uint8_t* paramRow) {
    float position[3] = {};
    const TAcrPhysics* physics = defender->GetPhysics();
    if (physics != nullptr) physics->GetWorldPosition(position);
    // Without a row the body shrinks to a single point at the defender's position; ClosestPoints
    // handles such a zero length in its parallel case.
    const float radius = paramRow != nullptr ? static_cast<float>(AcnCellInt(paramRow, 0)) : 0.0f;
    const float height = paramRow != nullptr ? static_cast<float>(AcnCellInt(paramRow, 1)) : 0.0f;
    shape->m_kind = 1;
    shape->m_radius = radius;
    std::memcpy(shape->m_start, position, sizeof(position));
    std::memcpy(shape->m_end, position, sizeof(position));
    shape->m_end[1] += height;
}

const uint8_t* DefaultBodyRow(const TAcrEntity* entity) {
    CAcnManager* data = nullptr;
    if (!entity->GetActData(&data)) return nullptr;
    return AcnFindRecordRow(data->GetParamRecord(0), HIT_ROW_DEFAULT_BODY, 0);
}

const uint8_t* CollisionChunk(const TAcrEntity* entity) {
    CAcnManager* data = nullptr;
    if (!entity->GetActData(&data)) return nullptr;
    return data->GetChunk(ACN_COLLISION);
}

bool IsBodyShapeRow(const uint8_t* row) {
    // Only body shapes are chosen by cell 11; for attack shapes HitPass looks at the row type
    // alone.
    return AcnRowType(row) == HIT_ROW_SHAPE && AcnCellInt(row, 11) == 0;
}

constexpr int32_t kBodyShapeCache = 32;

struct CachedBodyShape {
    CHitShape m_shape;
};

// The defender's body shapes in record and row order; more than the cache
// holds answers its count, and the caller builds them as it goes.
int32_t GatherBodyShapes(const TAcrEntity* defender, const uint8_t* chunk, const Matrix4& world,
                         CachedBodyShape out[kBodyShapeCache]) {
    int32_t count = 0;
    const int32_t records = AcnGetTableCount(chunk);
    for (int32_t r = 0; r < records; ++r) {
        const uint8_t* record = AcnGetTableEntry(chunk, r);
        const int32_t rows = AcnGetRecordRowCount(record);
        for (int32_t b = 0; b < rows; ++b) {
            const uint8_t* row = AcnGetRecordRow(record, b);
            if (!IsBodyShapeRow(row)) continue;
            if (count < kBodyShapeCache) BuildActorShape(&out[count].m_shape, defender, row, world, 1.0f);
            ++count;
        }
    }
    return count;
}

TAcrCoreChara* AsChara(TAcrEntity* entity) {
    // The downcast is valid only because IsChara was asked first; HitPass takes a null result as a
    // sign that the defender is a stage object.
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

}  // namespace

// ---- Tables ----

void CAttackTable::Clear(TAcrEntity* owner) {
    // Resetting the live entries is enough, because free entries are kept clear by Release.
    for (int32_t i = NextLive(0); i < ATTACK_ENTRIES; i = NextLive(i + 1)) m_entries[i] = CAttackEntry{};
    m_live[0] = m_live[1] = 0;
    m_owner = owner;
}

int32_t CAttackTable::CountEntries() const {
    return __builtin_popcountll(m_live[0]) + __builtin_popcountll(m_live[1]);
}

CAttackEntry* CAttackTable::Take(int32_t i) {
    m_entries[i] = CAttackEntry{};
    // The live bits lie in 64-bit words: entry 70 is bit 6 of word 1. The index must be within
    // 0..ATTACK_ENTRIES-1, as it is not checked here.
    m_live[i >> 6] |= uint64_t{1} << (i & 63);
    return &m_entries[i];
}

void CAttackTable::Release(int32_t i) {
    // The entry is wiped together with its bit because EntryAttack and Clear count on free entries
    // being empty.
    m_entries[i] = CAttackEntry{};
    m_live[i >> 6] &= ~(uint64_t{1} << (i & 63));
}

int32_t CAttackTable::NextLive(int32_t i) const {
    while (i < ATTACK_ENTRIES) {
        // Returns i itself when that entry is live, so a loop has to continue from i + 1. Example:
        // from i = 5 with entry 9 live, the shifted word has 4 trailing zeros and the result is 5
        // + 4 = 9.
        const uint64_t bits = m_live[i >> 6] >> (i & 63);
        // The count of trailing zeros is undefined for a zero word, so that case has to be handled
        // apart.
        if (bits != 0) {
            const int32_t next = i + __builtin_ctzll(bits);
            return next < ATTACK_ENTRIES ? next : ATTACK_ENTRIES;
        }
        // Jumps to the start of the next word: from 5 it goes to (5 | 63) + 1 = 64.
        i = (i | 63) + 1;
    }
    return ATTACK_ENTRIES;
}

void ResetHitTables() {
    // A reset drops all registrations, entries and enemy groups, so entities that should still be
    // hit have to register again afterwards.
    std::memset(static_cast<void*>(s_hits.m_entityLinks), 0, sizeof(s_hits.m_entityLinks));
    std::memset(static_cast<void*>(s_hits.m_tableLinks), 0, sizeof(s_hits.m_tableLinks));
    for (CAttackTable& table : s_hits.m_tableBlock) table.Clear(nullptr);
    for (int32_t g = 0; g < HIT_GROUPS; ++g) {
        CPoolList& entities = s_hits.m_entities[g];
        entities.Init();
        entities.SetStorage(s_hits.m_entityLinks, HIT_TABLES);
        CPoolList& tables = s_hits.m_tables[g];
        tables.Init();
        tables.SetStorage(s_hits.m_tableLinks, HIT_TABLES);
        // These hooks let Add pick a free table, bind it to the entity and wipe it on removal. The
        // entity lists have no hooks because they store the entity pointer itself.
        tables.m_create = TakeFreeTable;
        tables.m_onAdd = OnTableAdded;
        tables.m_onRemove = OnTableRemoved;
    }
    std::memset(static_cast<void*>(s_hits.m_groupLinks), 0, sizeof(s_hits.m_groupLinks));
    for (CEnemyGroupSlot& slot : s_hits.m_groups) {
        slot.m_key = ENEMY_GROUP_FREE;
        slot.m_state = 0;
        slot.m_members.Init();
        slot.m_members.SetStorage(s_hits.m_groupLinks, HIT_TABLES);
        slot.m_target = CCharaHandle{};
    }
    s_hits.m_ready = true;
}

bool RegisterHitTarget(TAcrEntity* entity) {
    EnsureHitTables();
    const int32_t group = entity != nullptr ? entity->GetHitGroup() : -1;
    // An entity has at most one table; a second registration is refused, since it would otherwise
    // be tested twice per frame.
    if (!IsGroup(group) || FindAttackTable(entity) != nullptr) return false;
    void* table = s_hits.m_tables[group].Add(entity);
    // The entity joins its group's list only after a table is bound to it, so one that found no
    // free table is not listed as a target.
    if (table == nullptr || static_cast<CAttackTable*>(table)->GetOwner() != entity) return false;
    s_hits.m_entities[group].Add(entity);
    return true;
}

void UnregisterHitTarget(TAcrEntity* entity) {
    EnsureHitTables();
    // The table is looked up before anything is removed, because it is found through its owner and
    // removal clears that.
    CAttackTable* table = FindAttackTable(entity);
    const int32_t group = entity != nullptr ? entity->GetHitGroup() : -1;
    if (IsGroup(group)) s_hits.m_entities[group].Remove(entity);
    // This removes the entity's own attacks from other defenders' tables; the attacks aimed at it
    // go with its table below.
    ClearAttackEntries(entity);
    LeaveEnemyGroup(entity);
    if (table == nullptr) return;
    // The search covers the lists of all groups, so finding the table does not depend on what
    // GetHitGroup answers now.
    for (CPoolList& list : s_hits.m_tables) {
        for (CPoolLink* link = list.m_head; link != nullptr; link = link->m_next) {
            if (link->m_object == table) {
                list.Remove(table);
                return;
            }
        }
    }
}

TAcrEntity* GetFirstEntityInGroup(int32_t group) {
    EnsureHitTables();
    if (!IsGroup(group)) return nullptr;
    CPoolLink* head = s_hits.m_entities[group].m_head;
    return head != nullptr ? static_cast<TAcrEntity*>(head->m_object) : nullptr;
}

int32_t ListEntitiesInGroup(int32_t group, TAcrEntity** out, int32_t max) {
    EnsureHitTables();
    if (!IsGroup(group)) return 0;
    int32_t n = 0;
    for (const CPoolLink* link = s_hits.m_entities[group].m_head; link != nullptr && n < max; link = link->m_next)
        out[n++] = static_cast<TAcrEntity*>(link->m_object);
    return n;
}

CAttackTable* FindAttackTable(const TAcrEntity* entity) {
    // Free tables have a null owner, so a null entity would otherwise match the first free one.
    if (entity == nullptr) return nullptr;
    for (CAttackTable& table : s_hits.m_tableBlock)
        if (table.GetOwner() == entity) return &table;
    return nullptr;
}

void ClearAttackEntries(const void* object) {
    if (object == nullptr) return;
    ForEachEntry([object](CAttackTable& table, int32_t i) {
        if (EntryMadeBy(table.GetEntry(i), object)) table.Release(i);
    });
}

void ClearAttackEntriesOf(const void* object, const void* attackData) {
    if (object == nullptr) return;
    ForEachEntry([object, attackData](CAttackTable& table, int32_t i) {
        const CAttackEntry& entry = table.GetEntry(i);
        if (EntryMadeBy(entry, object) && entry.m_attackData == attackData) table.Release(i);
    });
}

void RemoveAttackLine(const void* object, const void* attackData, const uint8_t* line) {
    if (object == nullptr) return;
    ForEachEntry([object, attackData, line](CAttackTable& table, int32_t i) {
        CAttackEntry& entry = table.GetEntry(i);
        if (!EntryMadeBy(entry, object) || entry.m_attackData != attackData) return;
        // Only the slot is emptied. The entry stays live, so EntryAttack can later put another
        // line of the same attack into it.
        for (CAttackHitSlot& slot : entry.m_slots)
            if (slot.m_source == line && line != nullptr) slot = CAttackHitSlot{};
    });
}

void BuildHitShape(CHitShape* shape, const TAcrEntity* entity, const uint8_t* row, float radiusScale) {
    BuildActorShape(shape, entity, row, WorldOf(entity), radiusScale);
}

namespace {

int32_t SpawnGroupKey(const TAcrEntity* entity, bool* has) {
    const auto* record = entity != nullptr ? static_cast<const EnemySpawnRecord*>(entity->GetSpawnRecord()) : nullptr;
    *has = record != nullptr;
    return record != nullptr ? record->m_groupKey : ENEMY_GROUP_FREE;
}

CEnemyGroupSlot* FindEnemyGroup(int32_t key) {
    // The free key has to be refused, because it would match the first unused slot.
    if (key == ENEMY_GROUP_FREE) return nullptr;
    for (CEnemyGroupSlot& slot : s_hits.m_groups)
        if (slot.m_key == key) return &slot;
    return nullptr;
}

bool IsMember(const CEnemyGroupSlot* slot, const TAcrEntity* entity) {
    if (slot == nullptr) return false;
    for (const CPoolLink* link = slot->m_members.m_head; link != nullptr; link = link->m_next)
        if (link->m_object == entity) return true;
    return false;
}

}  // namespace

void JoinEnemyGroup(TAcrEntity* entity) {
    EnsureHitTables();
    bool has = false;
    const int32_t key = SpawnGroupKey(entity, &has);
    if (!has || key == ENEMY_GROUP_FREE) return;
    CEnemyGroupSlot* slot = FindEnemyGroup(key);
    if (slot == nullptr) {
        // The first enemy of a key opens its group with a fresh state and no target. When no slot
        // is free the enemy simply belongs to no group.
        for (CEnemyGroupSlot& free : s_hits.m_groups) {
            if (free.m_key == ENEMY_GROUP_FREE) {
                free.m_key = key;
                free.m_state = 0;
                free.m_target = CCharaHandle{};
                slot = &free;
                break;
            }
        }
    }
    if (slot != nullptr && !IsMember(slot, entity)) slot->m_members.Add(entity);
}

bool IsInEnemyGroup(const TAcrEntity* entity) {
    EnsureHitTables();
    bool has = false;
    return IsMember(FindEnemyGroup(SpawnGroupKey(entity, &has)), entity);
}

void LeaveEnemyGroup(TAcrEntity* entity) {
    EnsureHitTables();
    // All groups are searched for the entity instead of asking its spawn record, so this also
    // works when the record is gone.
    for (CEnemyGroupSlot& slot : s_hits.m_groups) {
        if (slot.m_key == ENEMY_GROUP_FREE || !IsMember(&slot, entity)) continue;
        slot.m_members.Remove(entity);
        if (slot.m_target.Get() == entity) slot.m_target = CCharaHandle{};
        // With the last member the group's state and target are forgotten; an enemy that joins
        // under the same key later starts from 0.
        if (slot.m_members.m_head == nullptr) {
            slot.m_key = ENEMY_GROUP_FREE;
            slot.m_state = 0;
            slot.m_target = CCharaHandle{};
        }
    }
}

TAcrEntity* GetEnemyGroupFirst(int32_t key) {
    EnsureHitTables();
    const CEnemyGroupSlot* slot = FindEnemyGroup(key);
    const CPoolLink* head = slot != nullptr ? slot->m_members.m_head : nullptr;
    return head != nullptr ? static_cast<TAcrEntity*>(head->m_object) : nullptr;
}

int32_t ListEnemyGroup(int32_t key, TAcrEntity** out, int32_t max) {
    EnsureHitTables();
    const CEnemyGroupSlot* slot = FindEnemyGroup(key);
    int32_t n = 0;
    for (const CPoolLink* link = slot != nullptr ? slot->m_members.m_head : nullptr; link != nullptr && n < max;
         link = link->m_next)
        out[n++] = static_cast<TAcrEntity*>(link->m_object);
    return n;
}

int32_t GetEnemyGroupState(int32_t key) {
    EnsureHitTables();
    const CEnemyGroupSlot* slot = FindEnemyGroup(key);
    // An unknown group answers 0, the same as a group whose state is 0.
    return slot != nullptr ? slot->m_state : 0;
}

void SetEnemyGroupState(int32_t key, int32_t value) {
    EnsureHitTables();
    // A value for a key without members is dropped, because a group exists only while someone is
    // in it.
    if (CEnemyGroupSlot* slot = FindEnemyGroup(key)) slot->m_state = value;
}

TAcrCoreChara* GetEnemyGroupTarget(int32_t key) {
    EnsureHitTables();
    const CEnemyGroupSlot* slot = FindEnemyGroup(key);
    return slot != nullptr ? slot->m_target.Get() : nullptr;
}

void SetEnemyGroupTarget(int32_t key, TAcrCoreChara* chara) {
    EnsureHitTables();
    if (CEnemyGroupSlot* slot = FindEnemyGroup(key)) slot->m_target.Set(chara);
}

int32_t GetTargetGroupMask(const uint8_t* record) {
    return GroupMaskOfRows(record);
}

const uint8_t* FindCollisionRecord(const TAcrEntity* entity, int32_t key) {
    const uint8_t* chunk = entity != nullptr ? CollisionChunk(entity) : nullptr;
    const int32_t count = AcnGetTableCount(chunk);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = AcnGetTableEntry(chunk, i);
        if (record != nullptr && AcnGetRecordKey(record) == key) return record;
    }
    return nullptr;
}

bool TAcrCoreChara::EntryAttack(const uint8_t* attackData, CBulletHitBlock* bullet, const uint8_t* line) {
    EnsureHitTables();
    // With a bullet the attack data is the row that describes the hit, without one it is the line;
    // the call is refused when the row it would use is null.
    if (bullet != nullptr ? attackData == nullptr : line == nullptr) return false;
    const uint8_t* source = bullet != nullptr ? attackData : line;
    const uint8_t* collision = FindCollisionRecord(this, AcnCellInt(source, ATTACK_CELL_COLLISION_KEY));
    int32_t mask = GroupMaskOfRows(collision);
    // Groups named by the attack's own collision record win. Without any, parameter record 1
    // supplies the fallback, and the state, if there is one, has the last word through
    // GetTargetGroups.
    if (mask == 0) {
        CAcnManager* data = nullptr;
        const int32_t fallback = GetActData(&data) ? GroupMaskOfRows(data->GetParamRecord(1)) : 0;
        mask = m_state != nullptr ? m_state->GetTargetGroups(fallback) : fallback;
    }
    // The reach is stored at entry for a bullet, whose shape keeps using it in flight; HitPass
    // reads the current reach for direct attacks.
    const float reach = ReachOf(this);
    bool entered = false;
    for (int32_t group = 0; group < HIT_GROUPS; ++group) {
        if ((mask & (1 << group)) == 0) continue;
        CPoolList& tables = s_hits.m_tables[group];
        for (CPoolLink* link = tables.m_head; link != nullptr; link = link->m_next) {
            auto* table = static_cast<CAttackTable*>(link->m_object);
            CAttackEntry* match = nullptr;
            int32_t lastFree = -1;
            // One pass finds both an entry of this same attack and the highest free index, so it
            // cannot stop at the first free entry.
            for (int32_t i = 0; i < ATTACK_ENTRIES; ++i) {
                if (!table->IsLive(i)) {
                    lastFree = i;  // free entries are kept clear
                    continue;
                }
                CAttackEntry& entry = table->GetEntry(i);
                if (match == nullptr && entry.m_attacker == this && entry.m_attackData == attackData &&
                    entry.m_bullet == bullet)
                    match = &entry;
            }
            // Another line of an attack that is already entered goes into the same entry's next
            // free slot. When its slots are full, this defender is skipped and the others still
            // get the line.
            if (match != nullptr) {
                CAttackHitSlot* slot = FirstFreeSlot(match);
                if (slot == nullptr) continue;
                FillSlot(slot, source, collision);
                entered = true;
                continue;
            }
            if (lastFree < 0) continue;  // the 101st attack on this defender
            CAttackEntry* taken = table->Take(lastFree);
            taken->m_attacker = this;
            // The raw pointer above serves only for comparing; HitPass reaches the attacker
            // through this handle, which can answer null.
            taken->m_handle.Set(this);
            taken->m_attackData = attackData;
            taken->m_bullet = bullet;
            taken->m_reach = reach;
            FillSlot(bullet != nullptr ? &taken->m_slots[0] : FirstFreeSlot(taken), source, collision);
            entered = true;
        }
    }
    // False also when no defender was registered in the targeted groups, so it need not mean bad
    // data.
    return entered;
}

void UpdateAttackHits(float dt) {
    EnsureHitTables();
    for (CPoolList& tables : s_hits.m_tables) {
        for (CPoolLink* link = tables.m_head; link != nullptr;) {
            CPoolLink* next = link->m_next;  // a hit may end the defender's listing
            static_cast<CAttackTable*>(link->m_object)->HitPass(dt);
            link = next;
        }
    }
    // Catches are only queued during the passes and carried out here, after all defenders have
    // been tested.
    ApplyQueuedHitCatches();
}

void CAttackTable::HitPass(float dt) {
    // A character defends itself; any other entity only for the gimmick or
    // breakable it stands for, which takes the hit itself.
    TAcrEntity* defender = m_owner;
    TAcrCoreChara* chara = AsChara(defender);
    if (defender == nullptr || (chara == nullptr && !defender->StandsForStageObject())) return;
    const TAcrState* defenderState = defender->GetState();
    // This returns before the mark below is cleared, so a switched-out defender keeps its last
    // value.
    if (defenderState != nullptr && defenderState->IsSwitchedOut()) return;
    // The mark stands for this frame's hits: it is cleared before the tests and set again in
    // accept.
    defender->ClearWasHit();
    const uint8_t* bodyRow = DefaultBodyRow(defender);
    const uint8_t* chunk = CollisionChunk(defender);
    const int32_t records = AcnGetTableCount(chunk);
    const Matrix4 defenderWorld = WorldOf(defender);
    // The body is built once for all attacks on it, again after a hit.
    CachedBodyShape bodies[kBodyShapeCache];
    int32_t bodyCount = -1;

    for (int32_t index = NextLive(0); index < ATTACK_ENTRIES; index = NextLive(index + 1)) {
        CAttackEntry& entry = m_entries[index];
        TAcrCoreChara* attacker = entry.m_handle.Get();
        const TAcrState* attackerState = attacker != nullptr ? attacker->GetState() : nullptr;
        const bool attackerAlive = attacker != nullptr && (attackerState == nullptr || !attackerState->IsDead());
        // A direct attack ends with its attacker: once that one is dead or gone the entry is
        // passed over. A bullet's entry goes on without its attacker.
        if (entry.m_bullet == nullptr && (entry.m_attackData == nullptr || !attackerAlive)) continue;
        CBullet* bullet = entry.m_bullet != nullptr ? entry.m_bullet->m_bullet : nullptr;

        for (CAttackHitSlot& slot : entry.m_slots) {
            if (slot.m_source == nullptr || slot.m_done != 0) continue;
            float e = 1.0f;
            if (bullet != nullptr) {
                float scale[3];
                GetBulletScale(bullet, scale);
                // A bullet's three scale factors are averaged to one, since the shapes have a
                // single radius: 1, 2 and 3 give 2.
                e = (scale[0] + scale[1] + scale[2]) / 3.0f;
            }
            if (slot.m_interval != 0) {
                float f = 1.0f;
                // Kind 93 is exempt from the attacker's time scale, so its interval runs at normal
                // speed.
                if (attacker != nullptr && attacker->GetKindId() != 93) f = GetActorTimeScale(attacker);
                // Example: with an interval of 10 and dt = 1/60 the cooldown falls by 1 per frame,
                // and the slot is tested again in the tenth frame after a hit. At a time scale of
                // 0.5 it takes twenty.
                slot.m_cooldown -= dt * 60.0f * f;
                if (slot.m_cooldown > 0.0f) continue;
                slot.m_cooldown = 0.0f;
            }
            const Matrix4 attackerWorld = attacker != nullptr ? WorldOf(attacker) : Matrix4::identity();
            const float reachNow = ReachOf(attacker);
            // Whether the last shape test touched, accepted or refused: a
            // contact ends the slot's tests for this frame either way, so a
            // refused hit acts on the defender once per slot and frame.
            bool touched = false;
            const int32_t attackRows = AcnGetRecordRowCount(slot.m_collision);
            for (int32_t a = 0; a < attackRows && !touched; ++a) {
                const uint8_t* attackRow = AcnGetRecordRow(slot.m_collision, a);
                if (AcnRowType(attackRow) != HIT_ROW_SHAPE) continue;
                CHitShape attackShape;
                if (bullet != nullptr)
                    BuildBulletShape(&attackShape, bullet, attackRow, entry.m_reach, e);
                else if (attacker != nullptr)
                    BuildActorShape(&attackShape, attacker, attackRow, attackerWorld, reachNow);
                else
                    continue;

                float normal[3], point[3];
                // Runs after a contact and asks the defender whether it takes the hit. A refusal
                // leaves the slot's done mark and cooldown as they were, so the slot can try again
                // in the next frame.
                auto accept = [&](bool bodyRecord) {
                    const bool taken =
                        chara != nullptr ? chara->ReceiveHit(attackRow, attacker, slot.m_source, normal, point, bullet)
                                         : defender->ReceiveStageHit(attackRow, attacker, slot.m_source, normal, point, bullet);
                    if (!taken) return false;
                    defender->MarkWasHit();
                    if (attacker != nullptr) attacker->MarkLandedHit();
                    // A slot without an interval is finished for good on this defender; the others
                    // wait for their interval to run out.
                    if (slot.m_interval == 0)
                        slot.m_done = 1;
                    else
                        slot.m_cooldown = static_cast<float>(slot.m_interval);
                    if (bodyRecord && entry.m_bullet != nullptr && entry.m_bullet->m_kind == 1 && bullet != nullptr)
                        OnBulletHit(bullet, entry.m_bullet, chara);
                    // Stage objects are never caught.
                    if (bodyRecord && attacker != nullptr && chara != nullptr &&
                        (attacker->GetState() == nullptr || !attacker->GetState()->IsDead())) {
                        // The state was read again just above because ReceiveHit has run since the
                        // check at the start of the entry.
                        if (const uint8_t* catchRow = AcnFindRecordRow(slot.m_collision, HIT_ROW_CATCH, 0))
                            QueueHitCatch(attacker, chara, catchRow);
                    }
                    return true;
                };

                if (chunk == nullptr) {
                    CHitShape body;
                    BuildDefaultBody(&body, defender, bodyRow);
                    touched = TestShapes(attackShape, body, normal, point);
                    // A default body passes false, so neither OnBulletHit nor a catch follows from
                    // a hit on it.
                    if (touched) accept(false);
                    continue;
                }
                // The bodies are gathered only when an attack shape really needs testing; -1 means
                // that they are not built or no longer current.
                if (bodyCount < 0) bodyCount = GatherBodyShapes(defender, chunk, defenderWorld, bodies);
                // With 40 body shapes the count says 40 although only 32 were stored, so the cache
                // is left aside and each shape is built when its turn comes.
                const bool cached = bodyCount <= kBodyShapeCache;
                int32_t next = 0;  // the cached shapes run in record and row order
                for (int32_t r = 0; r < records && !touched; ++r) {
                    const uint8_t* record = AcnGetTableEntry(chunk, r);
                    const int32_t rows = AcnGetRecordRowCount(record);
                    // A refused contact goes on with the record's other shapes;
                    // the record's last test decides whether the slot is done.
                    for (int32_t b = 0; b < rows; ++b) {
                        const uint8_t* bodyShapeRow = AcnGetRecordRow(record, b);
                        // This must skip exactly the rows that GatherBodyShapes skips; otherwise
                        // the running index would pair a row with another row's shape.
                        if (!IsBodyShapeRow(bodyShapeRow)) continue;
                        CHitShape built;
                        const CHitShape* body = &built;
                        if (cached)
                            body = &bodies[next++].m_shape;
                        else
                            BuildActorShape(&built, defender, bodyShapeRow, defenderWorld, 1.0f);
                        // Each test overwrites touched, normal and point, so accept has to be
                        // called before the next shape is tested.
                        touched = TestShapes(attackShape, *body, normal, point);
                        if (touched && accept(true)) {
                            if (cached) bodyCount = -1;  // the hit may have moved the defender
                            break;
                        }
                    }
                }
            }
        }
    }
}

bool TestShapes(const CHitShape& a, const CHitShape& b, float normal[3], float contact[3]) {
    const float rA = a.m_radius, rB = b.m_radius;
    bool hit = false;
    if (a.m_kind == 0 && b.m_kind == 0) {
        hit = Dist2(a.m_start, b.m_start) <= rA * rA + rB * rB;
        if (hit) {
            UnitFromTo(normal, a.m_start, b.m_start);
            for (int32_t i = 0; i < 3; ++i) contact[i] = b.m_start[i] + rB * normal[i];
        }
    } else if (a.m_kind == 0) {
        float q[3];
        NearestOnSegment(q, b.m_start, b.m_end, a.m_start);
        // Comparing squares avoids a square root: radii of 1 and 2 touch up to a squared distance
        // of 9.
        hit = Dist2(a.m_start, q) <= (rA + rB) * (rA + rB);
        if (hit) {
            UnitFromTo(normal, q, a.m_start);
            for (int32_t i = 0; i < 3; ++i) contact[i] = a.m_start[i] + rA * normal[i];
        }
    } else if (b.m_kind == 0) {
        float q[3];
        NearestOnSegment(q, a.m_start, a.m_end, b.m_start);
        hit = Dist2(b.m_start, q) <= (rA + rB) * (rA + rB);
        if (hit) {
            UnitFromTo(normal, b.m_start, q);
            for (int32_t i = 0; i < 3; ++i) contact[i] = b.m_start[i] + rB * normal[i];
        }
    } else {
        float pa[3], pb[3];
        ClosestPoints(a, b, pa, pb);
        // Example: with nearest points (3,0,0) on a and (3,0,1) on b and radii 0.7 and 0.4, the
        // distance 1 is within 1.1. The normal is (0,0,-1) and the contact (3,0,0.6), on b's
        // surface.
        hit = std::sqrt(Dist2(pa, pb)) <= rA + rB;
        if (hit) {
            UnitFromTo(normal, pb, pa);
            for (int32_t i = 0; i < 3; ++i) contact[i] = pb[i] + rB * normal[i];
        }
    }
    // Values that are not finite turn a contact into a miss, so they do not reach the hit
    // handling. On a miss by distance normal and contact are left unwritten, and callers may read
    // them only after a true result.
    return hit && IsFinite3(normal) && IsFinite3(contact);
}
