/*
 * Turns positions, rotations and flight directions into matrices for a tree of objects, and runs
 * the fixed pools that bullets and their effects, models, traces, blood drops and hit records come
 * from. A matrix is built by turning three axes step by step, then adding scale, position and the
 * parent. A direction may wait in a shared table; it is worked out when its object needs it, or in
 * bulk by SettleDeferredBases. The lists of one pool share a single array of links, so an object
 * has to leave one list before it joins another. UpdateBullets drives a frame: move the active
 * bullets and their children, settle the waiting directions, then return dead bullets to the free
 * list.
 */
#include "HierarchyObject.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ActionEffect.h"
#include "Bullet.h"

// --- matrices -----------------------------------------------------------------------

void EulerToMatrix(float x, float y, float z, float rows[9]) {
    // Three floats per axis: row 0 is where x ends up, row 1 y, row 2 z. The turn about x acts
    // first, then y, then z. With z a quarter turn and the others zero, row 0 is (0, 1, 0): x
    // lands on y.
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    rows[0] = cz * cy;
    rows[1] = sz * cy;
    rows[2] = -sy;
    rows[3] = cz * sy * sx - sz * cx;
    rows[4] = cz * cx + sz * sy * sx;
    rows[5] = cy * sx;
    rows[6] = cz * sy * cx + sz * sx;
    rows[7] = sz * sy * cx - cz * sx;
    rows[8] = cy * cx;
}

// Sums the axis images weighted by v, so (1, 0, 0) gives row 0. The sum is held in r until
// complete, which lets out be the same array as v.
void TurnByAngles(const float angles[3], const float v[3], float out[3]) {
    float rows[9];
    EulerToMatrix(angles[0], angles[1], angles[2], rows);
    const float r[3] = {v[0] * rows[0] + v[1] * rows[3] + v[2] * rows[6], v[0] * rows[1] + v[1] * rows[4] + v[2] * rows[7],
                        v[0] * rows[2] + v[1] * rows[5] + v[2] * rows[8]};
    for (int32_t i = 0; i < 3; ++i) out[i] = r[i];
}

bool IsFinite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Column-major: each run of four floats is a column and the translation sits at 12 to 14. The
// result applies b first, then a. Working in r lets out be a or b.
void MultiplyMatrix(const float a[16], const float b[16], float out[16]) {
    float r[16];
    for (int32_t j = 0; j < 4; ++j) {
        const float* col = b + 4 * j;
        for (int32_t i = 0; i < 4; ++i)
            r[4 * j + i] = a[i] * col[0] + a[4 + i] * col[1] + a[8 + i] * col[2] + a[12 + i] * col[3];
    }
    std::memcpy(out, r, sizeof(r));
}

namespace {

// Rotations are kept as three axis images (the rows EulerToMatrix gives),
// so a * b turns b's axes by a.
void TurnHierarchyAxes(const float a[9], float b[9]) {
    // Each new component needs all three old ones of its axis, so b can't be overwritten until r
    // is full.
    float r[9];
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) r[3 * j + i] = a[i] * b[3 * j] + a[3 + i] * b[3 * j + 1] + a[6 + i] * b[3 * j + 2];
    std::memcpy(b, r, sizeof(r));
}

// Turns the axes by the Euler rotation; nothing for zero angles. While the
// axes are still the identity the rotation is taken as it is.
void TurnHierarchyByEuler(float x, float y, float z, float axes[9], bool& identity) {
    // Unused rotations are common enough in the chain to be worth skipping: this return costs no
    // sines and no matrix product.
    if (x == 0.0f && y == 0.0f && z == 0.0f) return;
    // A rotation times the identity is the rotation itself, so the first real turn saves a
    // product. The flag must drop here, or the next turn would replace this one instead of adding
    // to it.
    if (identity) {
        EulerToMatrix(x, y, z, axes);
        identity = false;
        return;
    }
    float rotation[9];
    EulerToMatrix(x, y, z, rotation);
    TurnHierarchyAxes(rotation, axes);
}

}  // namespace

// Each scale factor stretches a whole axis image, so scaling acts along the object's own axes
// before any rotation. With scale (2, 1, 1), the point (1, 0, 0) lands two units along axis 0,
// plus the position. A null parent makes the local matrix the result.
void ComposeAffine(const float axes[9], const float scale[3], const float position[3], const float* parent,
                   float out[16]) {
    float local[16];
    for (int32_t j = 0; j < 3; ++j) {
        local[4 * j + 0] = axes[3 * j + 0] * scale[j];
        local[4 * j + 1] = axes[3 * j + 1] * scale[j];
        local[4 * j + 2] = axes[3 * j + 2] * scale[j];
        local[4 * j + 3] = 0.0f;
    }
    local[12] = position[0];
    local[13] = position[1];
    local[14] = position[2];
    local[15] = 1.0f;
    if (parent != nullptr)
        MultiplyMatrix(parent, local, out);
    else
        std::memcpy(out, local, sizeof(local));
}

// --- CHierarchyObject -----------------------------------------------------------------

CHierarchyObject::CHierarchyObject() {
    m_children.Init();
    std::memset(m_position, 0, sizeof(m_position));
    std::memset(m_orientation, 0, sizeof(m_orientation));
    for (float& s : m_scale) s = 1.0f;
    std::memset(m_reference, 0, sizeof(m_reference));
    std::memset(m_spin, 0, sizeof(m_spin));
    std::memset(m_rotationB, 0, sizeof(m_rotationB));
    std::memset(m_rotationC, 0, sizeof(m_rotationC));
    std::memset(m_basis, 0, sizeof(m_basis));
    // With the flag at 0 the zeroed basis is not read, and ComposeMatrix uses the Euler
    // orientation until a direction has been accepted.
    m_useBasis = 0;
}

// Kept in scalars, its two roots independent of each other: every moving
// bullet needs one each frame.
bool BasisFromDirection(const float direction[3], float rows[9]) {
    // Writes right, up and forward as rows 0, 1 and 2, each of unit length. For (0, 0, 5) both
    // length and level are 5, giving right (1, 0, 0), up (0, 1, 0) and forward (0, 0, 1).
    const float dx = direction[0], dy = direction[1], dz = direction[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float level = std::sqrt(dx * dx + dz * dz);
    // Written as a negated comparison so that NaN is refused along with zero. An overflow to
    // infinity is refused too. The rows are untouched on refusal, and callers rely on that to keep
    // their last basis.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    const float inverse = 1.0f / length;
    const float fx = dx * inverse, fy = dy * inverse, fz = dz * inverse;
    float rx, ry, rz;
    // The limit is reached about 0.8 degrees from vertical. Closer than that, level is tiny
    // against length and the heading taken from x and z would be unsteady, so another up axis is
    // used.
    if (std::fabs(fy) <= 0.9999f && level > 0.0f && std::isfinite(level)) {
        // Up is +y: right = up x forward, level.
        const float inverseLevel = 1.0f / level;
        rx = dz * inverseLevel;
        ry = 0.0f;
        rz = -dx * inverseLevel;
    } else {
        // Nearly vertical: up is -z or +z.
        const float uz = fy > 0.0f ? -1.0f : 1.0f;
        // Right is again up x forward. Straight up, (0, 1, 0), has uz -1 and gives right (1, 0, 0)
        // and up (0, 0, -1). Straight down has uz 1 and gives the same right, with up (0, 0, 1).
        rx = -uz * fy;
        ry = uz * fx;
        rz = 0.0f;
        const float side = std::sqrt(rx * rx + ry * ry);
        if (!(side > 0.0f) || !std::isfinite(side)) return false;
        const float inverseSide = 1.0f / side;
        rx *= inverseSide;
        ry *= inverseSide;
    }
    rows[0] = rx;
    rows[1] = ry;
    rows[2] = rz;
    // Up is forward x right. The two are perpendicular and of unit length, so the product needs no
    // root of its own.
    rows[3] = fy * rz - fz * ry;
    rows[4] = fz * rx - fx * rz;
    rows[5] = fx * ry - fy * rx;
    rows[6] = fx;
    rows[7] = fy;
    rows[8] = fz;
    return true;
}

namespace {

// A null object marks an entry that was settled early or whose object was destroyed. The pending
// mark is cleared even when the direction is refused, because the table is about to be emptied;
// the object then keeps the rotation it had.
void SettleOneBasis(const hierarchy_detail::DeferredBasis& entry) {
    CHierarchyObject* object = entry.m_object;
    if (object == nullptr) return;
    object->m_basisPending = 0;
    if (BasisFromDirection(entry.m_direction, object->m_basis)) object->m_useBasis = 1;
}

#if defined(__SSE2__)
// Four bases at once, both of BasisFromDirection's cases worked out with the
// same operations in the same order: packed roots and quotients round as
// single ones do, so each lane is bit for bit the one-at-a-time answer. The
// square roots and quotients are what a basis costs; four share each one.
// Each lane then takes the case BasisFromDirection would; a lane it would
// refuse is left to it.
struct FourBases {
    // The first index picks a component and the last the lane, so each row of four is one packed
    // store. Those stores require the 16-byte alignment.
    alignas(16) float m_length[4], m_level[4], m_side[4];
    alignas(16) float m_f[3][4];     // forward
    alignas(16) float m_flat[6][4];  // right x, z; up x, y, z: level case (right y is 0)
    alignas(16) float m_steep[6][4]; // right x, y; up x, y, z: nearly vertical case (right z is 0)
};

// Directions are read for all four entries, cancelled ones included, and both cases are computed
// for each lane. A zero length or level yields infinities or NaN here without harm to the other
// lanes; StoreFourBases decides per lane what is used.
void BuildFourBases(const hierarchy_detail::DeferredBasis* e, FourBases& out) {
    const __m128 dx = _mm_setr_ps(e[0].m_direction[0], e[1].m_direction[0], e[2].m_direction[0], e[3].m_direction[0]);
    const __m128 dy = _mm_setr_ps(e[0].m_direction[1], e[1].m_direction[1], e[2].m_direction[1], e[3].m_direction[1]);
    const __m128 dz = _mm_setr_ps(e[0].m_direction[2], e[1].m_direction[2], e[2].m_direction[2], e[3].m_direction[2]);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 xx = _mm_mul_ps(dx, dx), yy = _mm_mul_ps(dy, dy), zz = _mm_mul_ps(dz, dz);
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(xx, yy), zz));
    const __m128 level = _mm_sqrt_ps(_mm_add_ps(xx, zz));
    const __m128 inverse = _mm_div_ps(one, length);
    const __m128 fx = _mm_mul_ps(dx, inverse), fy = _mm_mul_ps(dy, inverse), fz = _mm_mul_ps(dz, inverse);
    // Level: right = (dz, 0, -dx) / level.
    const __m128 inverseLevel = _mm_div_ps(one, level);
    // Flipping the sign bit matches the scalar minus exactly: for dx = 0 it gives -0, where
    // subtracting from zero would give +0.
    const __m128 lrx = _mm_mul_ps(dz, inverseLevel), lry = zero, lrz = _mm_mul_ps(_mm_xor_ps(dx, sign), inverseLevel);
    // Nearly vertical: up -z or +z, right = (-uz fy, uz fx, 0) / its length.
    const __m128 uz = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(fy, zero), _mm_set1_ps(-1.0f)),
                                _mm_andnot_ps(_mm_cmpgt_ps(fy, zero), one));
    __m128 vrx = _mm_mul_ps(_mm_xor_ps(uz, sign), fy), vry = _mm_mul_ps(uz, fx);
    const __m128 vrz = zero;
    const __m128 side = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(vrx, vrx), _mm_mul_ps(vry, vry)));
    const __m128 inverseSide = _mm_div_ps(one, side);
    vrx = _mm_mul_ps(vrx, inverseSide);
    vry = _mm_mul_ps(vry, inverseSide);
    // Stores right's two components that can be nonzero, then up as forward x right. keepY tells
    // which one goes in slot 1: y for the nearly vertical case, z for the level one.
    // StoreFourBases must read the slots in this same layout.
    auto up = [&](const __m128& rx, const __m128& ry, const __m128& rz, float (&rows)[6][4], bool keepY) {
        _mm_store_ps(rows[0], rx);
        _mm_store_ps(rows[1], keepY ? ry : rz);
        _mm_store_ps(rows[2], _mm_sub_ps(_mm_mul_ps(fy, rz), _mm_mul_ps(fz, ry)));
        _mm_store_ps(rows[3], _mm_sub_ps(_mm_mul_ps(fz, rx), _mm_mul_ps(fx, rz)));
        _mm_store_ps(rows[4], _mm_sub_ps(_mm_mul_ps(fx, ry), _mm_mul_ps(fy, rx)));
    };
    up(lrx, lry, lrz, out.m_flat, false);
    up(vrx, vry, vrz, out.m_steep, true);
    _mm_store_ps(out.m_length, length);
    _mm_store_ps(out.m_level, level);
    _mm_store_ps(out.m_side, side);
    _mm_store_ps(out.m_f[0], fx);
    _mm_store_ps(out.m_f[1], fy);
    _mm_store_ps(out.m_f[2], fz);
}

void StoreFourBases(const hierarchy_detail::DeferredBasis* entries, const FourBases& four) {
    for (int32_t k = 0; k < 4; ++k) {
        CHierarchyObject* object = entries[k].m_object;
        if (object == nullptr) continue;
        const float length = four.m_length[k], level = four.m_level[k], side = four.m_side[k];
        const float fy = four.m_f[1][k];
        if (!(length > 0.0f) || !std::isfinite(length)) {
            // The scalar path refuses the direction again, and in doing so clears the object's
            // pending mark, which must not outlive the table entry.
            SettleOneBasis(entries[k]);  // refused: left as it is
            continue;
        }
        // This test has to stay the same as the one in BasisFromDirection, threshold included.
        // Otherwise a bullet's basis would depend on whether it fell into a group of four or was
        // built alone.
        const bool flat = std::fabs(fy) <= 0.9999f && level > 0.0f && std::isfinite(level);
        if (!flat && (!(side > 0.0f) || !std::isfinite(side))) {
            SettleOneBasis(entries[k]);
            continue;
        }
        float* rows = object->m_basis;
        if (flat) {
            rows[0] = four.m_flat[0][k];
            rows[1] = 0.0f;
            rows[2] = four.m_flat[1][k];
            rows[3] = four.m_flat[2][k];
            rows[4] = four.m_flat[3][k];
            rows[5] = four.m_flat[4][k];
        } else {
            rows[0] = four.m_steep[0][k];
            rows[1] = four.m_steep[1][k];
            rows[2] = 0.0f;
            rows[3] = four.m_steep[2][k];
            rows[4] = four.m_steep[3][k];
            rows[5] = four.m_steep[4][k];
        }
        rows[6] = four.m_f[0][k];
        rows[7] = fy;
        rows[8] = four.m_f[2][k];
        object->m_basisPending = 0;
        object->m_useBasis = 1;
    }
}
#endif

// Every deferred basis built, in one tight pass.
void SettleDeferredBases() {
    using namespace hierarchy_detail;
    // The index carries on through the loops. With 15 entries, the first loop takes 8, the single
    // group 4 and the scalar loop the last 3. Without SSE2 the scalar loop takes them all.
    int32_t i = 0;
#if defined(__SSE2__)
    // Two groups at a time: their chains of roots and quotients overlap.
    FourBases first, second;
    for (; i + 8 <= g_deferredBasisCount; i += 8) {
        BuildFourBases(g_deferredBases + i, first);
        BuildFourBases(g_deferredBases + i + 4, second);
        StoreFourBases(g_deferredBases + i, first);
        StoreFourBases(g_deferredBases + i + 4, second);
    }
    if (i + 4 <= g_deferredBasisCount) {
        BuildFourBases(g_deferredBases + i, first);
        StoreFourBases(g_deferredBases + i, first);
        i += 4;
    }
#endif
    for (; i < g_deferredBasisCount; ++i) SettleOneBasis(g_deferredBases[i]);
    // By now each entry still naming an object has had that object's pending mark cleared, so no
    // object holds an index into the emptied table.
    g_deferredBasisCount = 0;
}

}  // namespace

namespace hierarchy_detail {
// An object refers to its entry by m_basisPending, which is the index plus one; 0 means it has
// none waiting. The entry points back through m_object, and both ends must be undone together.
DeferredBasis g_deferredBases[kDeferredBasisCapacity];
int32_t g_deferredBasisCount = 0;
}  // namespace hierarchy_detail

// A refused direction changes neither the basis nor the flag, so the rotation in force before the
// call stays.
void CHierarchyObject::BuildBasisNow(const float direction[3]) {
    if (BasisFromDirection(direction, m_basis)) m_useBasis = 1;
}

CHierarchyObject::~CHierarchyObject() {
    // The entry can't be taken out without shifting the indices other objects hold, so it is left
    // as an empty slot. Without this, the bulk pass would write into a destroyed object.
    if (m_basisPending != 0) hierarchy_detail::g_deferredBases[m_basisPending - 1].m_object = nullptr;
}

// Settles one object ahead of the bulk pass, for a reader that needs its rotation now. Call it
// only while m_basisPending is nonzero, since 0 would index entry -1. Nulling the entry makes the
// bulk pass skip it.
void CHierarchyObject::BuildDeferredBasis() const {
    hierarchy_detail::DeferredBasis& entry = hierarchy_detail::g_deferredBases[m_basisPending - 1];
    entry.m_object = nullptr;
    m_basisPending = 0;
    if (BasisFromDirection(entry.m_direction, m_basis)) m_useBasis = 1;
}

void CHierarchyObject::ComposeMatrix(float out[16], const float* parent, float spinB) const {
    // Must come before m_useBasis is read, since settling a waiting direction can switch the flag
    // on.
    SettleBasis();
    // Applied to a point: scale, C, B, spin, orientation, translation.
    float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool identity = true;
    TurnHierarchyByEuler(m_rotationC[0], m_rotationC[1], m_rotationC[2], axes, identity);
    // spinB adds to B's z angle for this one matrix; the stored angles don't change.
    TurnHierarchyByEuler(m_rotationB[0], m_rotationB[1], m_rotationB[2] + spinB, axes, identity);
    TurnHierarchyByEuler(m_spin[0], m_spin[1], m_spin[2], axes, identity);
    // The basis replaces the Euler orientation rather than combining with it. The copy for
    // untouched axes is the same shortcut TurnHierarchyByEuler takes.
    if (m_useBasis == 1) {
        if (identity)
            std::memcpy(axes, m_basis, sizeof(axes));
        else
            TurnHierarchyAxes(m_basis, axes);
    } else {
        TurnHierarchyByEuler(m_orientation[0], m_orientation[1], m_orientation[2], axes, identity);
    }
    ComposeAffine(axes, m_scale, m_position, parent, out);
}

void CHierarchyObject::GetMatrix(float out[16], const float* parent) const { ComposeMatrix(out, parent, 0.0f); }

void CHierarchyObject::GetMatrix2(float out[16], const float* parent) const { ComposeMatrix(out, parent, 0.0f); }

void CHierarchyObject::Reset() { Clear(); }

// Children are only unlinked here, not stopped or cleared. The loop ends because each Remove takes
// away the current head.
void CHierarchyObject::Clear() {
    while (m_children.m_head != nullptr) m_children.Remove(m_children.m_head->m_object);
    m_children.m_cursor = nullptr;
    m_position[0] = m_position[1] = m_position[2] = 0.0f;
    std::memset(m_orientation, 0, sizeof(m_orientation));
    // Zero, unlike the constructor's 1: a matrix composed now would shrink everything to a point,
    // so the scale has to be set before the object is used again.
    std::memset(m_scale, 0, sizeof(m_scale));
    // Settling first uses up any waiting direction. If the flag were cleared with one still
    // pending, the later bulk pass would turn it back on with the old direction.
    SettleBasis();
    m_useBasis = 0;
}

void CHierarchyObject::Update(float, const float*) {}

void CHierarchyObject::Stop() {}

// While this answer stands, UpdateChildren passes the object over, along with everything below it.
bool CHierarchyObject::IsAlive() const { return false; }

// Walks the tree depth first, handing each live child its parent's matrix. A dead child's own
// children are not visited.
void UpdateChildren(CHierarchyObject* object, float dt, const float matrix[16]) {
    if (object == nullptr) return;
    for (CPoolLink* link = object->m_children.m_head; link != nullptr;) {
        // Read before the update, which may unlink the child and so change its link. It covers
        // removal of this child only, not of the next one.
        CPoolLink* next = link->m_next;
        // The link keeps an untyped pointer and other code casts the same one to CBullet, so
        // CHierarchyObject must lie at the start of that class.
        auto* child = static_cast<CHierarchyObject*>(link->m_object);
        if (child->IsAlive()) {
            child->Update(dt, matrix);
            if (child->m_children.m_head != nullptr) {
                float world[16];
                // Taken after the update, so that grandchildren follow the child's new place. The
                // null parent means the child's own position and rotation are used as its world
                // placement.
                child->GetMatrix(world, nullptr);
                UpdateChildren(child, dt, world);
            }
        }
        link = next;
    }
}

// --- pools ---------------------------------------------------------------------------

namespace {

// Each pool has exactly as many links as objects, and its free list, active list and the bullets'
// own lists all draw on that one array.
struct BulletPoolStore {
    CBulletPools m_lists;
    CBullet m_bullets[BULLET_POOL_SIZE];
    CActionEffect m_effects[ACTION_EFFECT_POOL_SIZE];
    int32_t m_bloodDrops[BLOOD_DROP_POOL_SIZE];
    CActionModelEffect m_models[MODEL_EFFECT_POOL_SIZE];
    CBulletHitRecord m_hitRecords[HIT_RECORD_POOL_SIZE];
    CActionTrace m_traces[TRACE_POOL_SIZE];
    CPoolLink m_bulletLinks[BULLET_POOL_SIZE];
    CPoolLink m_effectLinks[ACTION_EFFECT_POOL_SIZE];
    CPoolLink m_bloodLinks[BLOOD_DROP_POOL_SIZE];
    CPoolLink m_modelLinks[MODEL_EFFECT_POOL_SIZE];
    CPoolLink m_hitLinks[HIT_RECORD_POOL_SIZE];
    CPoolLink m_traceLinks[TRACE_POOL_SIZE];
    bool m_ready = false;
};

// Made before the program starts; nothing here is allocated during play.
BulletPoolStore s_pools;

// Fills the pools on first use. Code that runs inside the reset goes to s_pools directly.
BulletPoolStore& Pools() {
    if (!s_pools.m_ready) ResetBulletPools();
    return s_pools;
}

template <typename T>
T* FirstFreeInPool(CPoolList& list) {
    // Only looks at the head: the object stays in the free list until the caller moves it, so two
    // calls in a row return the same one. Null when the pool is used up. T must be the type the
    // pool was filled with.
    return list.m_head != nullptr ? static_cast<T*>(list.m_head->m_object) : nullptr;
}

}  // namespace

// Attaches the links without writing to them, so a list can join an array others already use. Null
// links or a capacity of zero or less leave the list with capacity 0.
void ShareListStorage(CPoolList& list, CPoolLink* links, int32_t capacity) {
    list.Init();
    list.m_links = links;
    list.m_capacity = links != nullptr && capacity > 0 ? capacity : 0;
}

// Starts the bullet's six lists out empty, each on the array of the pool its members come from;
// children are bullets, so they use the bullet links.
void GiveBulletListStorages(CBullet* bullet) {
    BulletPoolStore& p = s_pools;
    ShareListStorage(bullet->m_children, p.m_bulletLinks, BULLET_POOL_SIZE);
    ShareListStorage(bullet->Effects(), p.m_effectLinks, ACTION_EFFECT_POOL_SIZE);
    ShareListStorage(bullet->BloodDrops(), p.m_bloodLinks, BLOOD_DROP_POOL_SIZE);
    ShareListStorage(bullet->Models(), p.m_modelLinks, MODEL_EFFECT_POOL_SIZE);
    ShareListStorage(bullet->m_hitRecords, p.m_hitLinks, HIT_RECORD_POOL_SIZE);
    ShareListStorage(bullet->Traces(), p.m_traceLinks, TRACE_POOL_SIZE);
}

void ResetBulletPools() {
    BulletPoolStore& p = s_pools;
    // Set before the work begins, so that a call to Pools() made during the reset returns instead
    // of starting another reset.
    p.m_ready = true;
    CBulletPools& l = p.m_lists;
    // The free list sets up the array first; the active list then joins it and begins empty, which
    // drops any bullets that were in flight.
    l.m_freeBullets.SetStorage(p.m_bulletLinks, BULLET_POOL_SIZE);
    ShareListStorage(l.m_activeBullets, p.m_bulletLinks, BULLET_POOL_SIZE);
    l.m_freeEffects.SetStorage(p.m_effectLinks, ACTION_EFFECT_POOL_SIZE);
    l.m_freeBloodDrops.SetStorage(p.m_bloodLinks, BLOOD_DROP_POOL_SIZE);
    l.m_freeModels.SetStorage(p.m_modelLinks, MODEL_EFFECT_POOL_SIZE);
    l.m_freeHitRecords.SetStorage(p.m_hitLinks, HIT_RECORD_POOL_SIZE);
    l.m_freeTraces.SetStorage(p.m_traceLinks, TRACE_POOL_SIZE);
    for (CBullet& bullet : p.m_bullets) {
        // The lists first get their storages (already zeroed), so that
        // emptying them never touches another list's links.
        GiveBulletListStorages(&bullet);
        bullet.Clear();
        l.m_freeBullets.Add(&bullet);
    }
    for (CActionEffect& effect : p.m_effects) {
        effect.Clear();
        l.m_freeEffects.Add(&effect);
    }
    for (int32_t& slot : p.m_bloodDrops) {
        slot = 0;
        l.m_freeBloodDrops.Add(&slot);
    }
    for (CActionModelEffect& model : p.m_models) {
        model.Clear();
        l.m_freeModels.Add(&model);
    }
    for (CBulletHitRecord& record : p.m_hitRecords) {
        record = CBulletHitRecord{nullptr, 0};
        l.m_freeHitRecords.Add(&record);
    }
    for (CActionTrace& trace : p.m_traces) {
        trace.Clear();
        l.m_freeTraces.Add(&trace);
    }
    bulletpool_detail::g_rayWorld = nullptr;
    // Empties the table of waiting directions, so that none is carried over the reset.
    SettleDeferredBases();
}

CBulletPools& GetBulletPools() { return Pools().m_lists; }

// Hands out a candidate without removing it from the free list; the caller must move it to another
// list to claim it, and must handle null.
CBullet* TakeBullet() { return FirstFreeInPool<CBullet>(Pools().m_lists.m_freeBullets); }
CActionEffect* TakeActionEffect() { return FirstFreeInPool<CActionEffect>(Pools().m_lists.m_freeEffects); }
CActionModelEffect* TakeActionModelEffect() { return FirstFreeInPool<CActionModelEffect>(Pools().m_lists.m_freeModels); }
CActionTrace* TakeActionTrace() { return FirstFreeInPool<CActionTrace>(Pools().m_lists.m_freeTraces); }
int32_t* TakeBloodDropSlot() { return FirstFreeInPool<int32_t>(Pools().m_lists.m_freeBloodDrops); }
CBulletHitRecord* TakeHitRecord() { return FirstFreeInPool<CBulletHitRecord>(Pools().m_lists.m_freeHitRecords); }

namespace bulletpool_detail {
Zodiv::PPhysics::PPhysicsWorld* g_rayWorld = nullptr;
}

void SetBulletRayWorld(Zodiv::PPhysics::PPhysicsWorld* world) {
    Pools();  // made ready first: making them forgets the world
    bulletpool_detail::g_rayWorld = world;
}

// --- per-frame steps ------------------------------------------------------------------

namespace {

const float kHierarchyIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The bullet and its children forget the actors they name: all of them
// (only null), or only that chara, as launcher where an actor launched them.
void ForgetBulletActorsOf(CBullet* bullet, const TAcrCoreChara* only = nullptr) {
    // The launcher is compared only when its kind says it is an actor, since other kinds store
    // something else in that pointer. With only null, all three pointers are dropped unchecked.
    // The recursion below reaches every depth of children.
    if (only == nullptr || (bullet->m_launchKind == BULLET_LAUNCHED_BY_ACTOR && bullet->m_launcher == only))
        bullet->m_launcher = nullptr;
    if (only == nullptr || bullet->m_target == only) bullet->m_target = nullptr;
    if (only == nullptr || bullet->m_owner == only) bullet->m_owner = nullptr;
    for (CPoolLink* link = bullet->m_children.m_head; link != nullptr; link = link->m_next)
        ForgetBulletActorsOf(static_cast<CBullet*>(link->m_object), only);
}

}  // namespace

// Moving and collecting are separate passes: the first reads m_next after the update, so a bullet
// must stay in the active list while it updates, even if it dies.
void UpdateBullets(float dt) {
    CBulletPools& l = Pools().m_lists;
    for (CPoolLink* link = l.m_activeBullets.m_head; link != nullptr; link = link->m_next) {
        auto* bullet = static_cast<CBullet*>(link->m_object);
        if (link->m_next != nullptr) {
            // The next bullet's lines that every frame touches, fetched
            // while this one moves.
            const auto* next = static_cast<const char*>(link->m_next->m_object);
            // Only a hint to the cache, with no effect on results. The offsets follow the layout
            // of CBullet, so moving its fields can make them miss the lines in use.
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 192);
            __builtin_prefetch(next + 256);
        }
        // Active bullets are the roots of their trees, so their parent is the identity.
        bullet->Update(dt, kHierarchyIdentity);
        if (bullet->m_children.m_head == nullptr) continue;
        float world[16];
        bullet->GetMatrix(world, nullptr);
        UpdateChildren(bullet, dt, world);
    }
    // Run once after all movement, so that directions set this frame are built in groups, and
    // before dead bullets return to the free list.
    SettleDeferredBases();
    for (CPoolLink* link = l.m_activeBullets.m_head; link != nullptr;) {
        // Saved first because adding the bullet to the free list reuses links of the same array,
        // and link->m_next could then lead into that list.
        CPoolLink* next = link->m_next;
        auto* bullet = static_cast<CBullet*>(link->m_object);
        if (!bullet->IsAlive()) {
            // Stopped while still in the active list, then removed before it is added to the free
            // list, as the two share their links.
            bullet->Stop();
            l.m_activeBullets.Remove(bullet);
            l.m_freeBullets.Add(bullet);
        }
        link = next;
    }
}

void ForgetBulletProp(const TActor* actor) {
    // Checks m_ready directly: pools that were never filled name no actor, and asking through
    // Pools() would build them for nothing.
    if (actor == nullptr || !s_pools.m_ready) return;
    // Scans the whole array, so a model is found whichever list holds it.
    for (CActionModelEffect& model : s_pools.m_models)
        if (model.GetActor() == actor) model.ForgetActor();
}

void ForgetBulletChara(const TAcrCoreChara* chara) {
    if (chara == nullptr || !s_pools.m_ready) return;
    // Only active bullets and their descendants are searched; bullets in the free list are not
    // visited.
    for (CPoolLink* link = s_pools.m_lists.m_activeBullets.m_head; link != nullptr; link = link->m_next)
        ForgetBulletActorsOf(static_cast<CBullet*>(link->m_object), chara);
}

void ForgetBulletActors() {
    CBulletPools& l = Pools().m_lists;
    for (CPoolLink* link = l.m_activeBullets.m_head; link != nullptr; link = link->m_next)
        ForgetBulletActorsOf(static_cast<CBullet*>(link->m_object));
}
