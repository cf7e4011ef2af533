#pragma once
// Action objects: bullets and what they carry (kit effects, prop actors,
// point trails, sub-bullets) are hierarchy objects, each with a local
// transform and a list of children. They come from fixed pools made before
// the program starts and are recycled through free lists, so play never
// allocates. The game's late task updates them once a frame before the hit
// pass and post-steps them after it.
#include <cstdint>

#include "PoolList.h"

class CActionEffect;
class CActionModelEffect;
class CActionTrace;
class CBullet;
class TAcrCoreChara;
class TActor;

namespace Zodiv::PPhysics {
class PPhysicsWorld;
}

// The rotation Rz(z) Ry(y) Rx(x) as three rows, the images of the x, y and
// z axes: (cz cy, sz cy, -sy), (cz sy sx - sz cx, cz cx + sz sy sx, cy sx),
// (cz sy cx + sz sx, sz sy cx - cz sx, cy cx).
void EulerToMatrix(float x, float y, float z, float rows[9]);
// v turned by that rotation (out may be v).
void TurnByAngles(const float angles[3], const float v[3], float out[3]);
// No component is infinite or not a number.
bool IsFinite3(const float v[3]);

// The rows (right, up, forward) of a frame whose forward is the direction
// (up +y; nearly vertical, -z or +z); false, rows untouched, for a zero or
// broken direction.
bool BasisFromDirection(const float direction[3], float rows[9]);

// Matrices are 16 floats, four columns; a * b applies b first.
void MultiplyMatrix(const float a[16], const float b[16], float out[16]);
// parent * (translation by the position, axes (three images as EulerToMatrix
// gives), scale applied first); no parent: the local matrix.
void ComposeAffine(const float axes[9], const float scale[3], const float position[3], const float* parent,
                   float out[16]);

class CHierarchyObject;

namespace hierarchy_detail {
// The bases waiting to be built, with their directions, so that the pass at
// the end of the update reads nothing of the objects it writes. An entry
// whose object was read (and built) meanwhile is null.
struct DeferredBasis {
    CHierarchyObject* m_object;
    float m_direction[3];
};
constexpr int32_t kDeferredBasisCapacity = 255;  // places 1 to 255 in a byte
extern DeferredBasis g_deferredBases[kDeferredBasisCapacity];
extern int32_t g_deferredBasisCount;
}  // namespace hierarchy_detail

class CHierarchyObject {
public:
    CHierarchyObject();
    // A deferred basis of an object that ends is never built.
    virtual ~CHierarchyObject();
    CHierarchyObject(const CHierarchyObject&) = delete;
    CHierarchyObject& operator=(const CHierarchyObject&) = delete;

    // World matrix: scale, extra rotation C, extra rotation B, spin, the
    // orientation (or the basis), the position; then the parent (null: none).
    virtual void GetMatrix(float out[16], const float* parent) const;
    // The same transform; effects that read their row override only the first.
    virtual void GetMatrix2(float out[16], const float* parent) const;
    virtual void Reset();
    // No children; position, orientation, scale and the basis flag zero.
    virtual void Clear();
    virtual void Update(float dt, const float* parent);
    virtual void Stop();
    virtual bool IsAlive() const;

    void AddChild(CHierarchyObject* child) { m_children.Add(child); }
    void RemoveChild(CHierarchyObject* child) { m_children.Remove(child); }
    CPoolList& GetChildren() { return m_children; }

    // The basis from the direction, built later: by the next read of the
    // basis (a matrix, a settle) or at the end of the frame's update, in one
    // pass over every bullet that moved. Until then the basis reads as built.
    void DeferBasis(const float direction[3]) {
        using namespace hierarchy_detail;
        SettleBasis();
        if (g_deferredBasisCount == kDeferredBasisCapacity) {
            BuildBasisNow(direction);  // full
            return;
        }
        DeferredBasis& entry = g_deferredBases[g_deferredBasisCount++];
        entry.m_object = this;
        entry.m_direction[0] = direction[0];
        entry.m_direction[1] = direction[1];
        entry.m_direction[2] = direction[2];
        m_basisPending = static_cast<uint8_t>(g_deferredBasisCount);
    }
    // A deferred basis built now; reads and writes of m_basis/m_useBasis
    // outside the matrices settle first.
    void SettleBasis() const {
        if (m_basisPending != 0) BuildDeferredBasis();
    }

    // What a bullet's frame reads and writes comes first, on as few cache
    // lines as possible; the children list ends the object next to its own.
    float m_position[4];
    float m_spin[3];  // radians, advanced by bullets
    mutable uint8_t m_useBasis;
    // 1 + its place in the list of deferred bases; 0 when none waits.
    mutable uint8_t m_basisPending = 0;
    // Mutable: a deferred basis is built when it is first read.
    mutable float m_basis[9];  // right, up, forward rows
    float m_orientation[3];  // Euler angles, radians
    float m_scale[3];
    float m_reference[3];  // where placement put it
    float m_rotationB[3];
    float m_rotationC[4];
    CPoolList m_children;

protected:
    void BuildDeferredBasis() const;
    void BuildBasisNow(const float direction[3]);
    // spinB: added to extra rotation B's z (bullets turn their trails by it).
    void ComposeMatrix(float out[16], const float* parent, float spinB) const;
};

// Each live child in list order: its update under the matrix, then its own
// children under its world matrix (it needs no parent: children of action
// objects live in world space).
void UpdateChildren(CHierarchyObject* object, float dt, const float matrix[16]);

// A bullet's volley bookkeeping: how often a target was chosen.
struct CBulletHitRecord {
    TAcrCoreChara* m_target;
    int32_t m_count;
};

enum : int32_t {
    BULLET_POOL_SIZE = 200,
    ACTION_EFFECT_POOL_SIZE = 100,
    BLOOD_DROP_POOL_SIZE = 50,
    MODEL_EFFECT_POOL_SIZE = 100,
    HIT_RECORD_POOL_SIZE = 100,
    TRACE_POOL_SIZE = 100,
};

// The seven pool lists. Free bullets, active bullets and every bullet's
// child list share one storage of 200 links; each attachment kind's free
// list shares its storage with the bullets' lists of that kind.
struct CBulletPools {
    CPoolList m_freeBullets;
    CPoolList m_activeBullets;
    CPoolList m_freeEffects;
    CPoolList m_freeBloodDrops;
    CPoolList m_freeModels;
    CPoolList m_freeHitRecords;
    CPoolList m_freeTraces;
};

// Every object back in its free list, every list emptied; at stage start
// (the pools are also made ready at their first use).
void ResetBulletPools();
CBulletPools& GetBulletPools();
// Hands a list a storage that other lists share: the links are kept.
void ShareListStorage(CPoolList& list, CPoolLink* links, int32_t capacity);
// The bullets' shares of the storages, for a bullet taken from the pool.
void GiveBulletListStorages(CBullet* bullet);

// The first free object, left in its free list for the caller to move once
// its start succeeded; null when the pool is empty.
CBullet* TakeBullet();
CActionEffect* TakeActionEffect();
CActionModelEffect* TakeActionModelEffect();
CActionTrace* TakeActionTrace();
int32_t* TakeBloodDropSlot();
CBulletHitRecord* TakeHitRecord();

// The physics world bullets and their effects probe the ground in; null
// (no probe) until the game flow sets it after the reset.
void SetBulletRayWorld(Zodiv::PPhysics::PPhysicsWorld* world);
namespace bulletpool_detail {
extern Zodiv::PPhysics::PPhysicsWorld* g_rayWorld;
}
// Inline: every moving bullet asks each frame.
inline Zodiv::PPhysics::PPhysicsWorld* GetBulletRayWorld() { return bulletpool_detail::g_rayWorld; }

// Updates every active bullet, its attachments and its sub-bullets with the
// frame time in seconds; bullets no longer alive are stopped and returned.
void UpdateBullets(float dt);
// After the hit pass: every active bullet and its descendants forget their
// launcher, target and owner (a live actor binds its bullets again each frame).
void ForgetBulletActors();
// A prop actor being removed: the prop effects that carry it let it go, so
// that neither their steps nor their stop touch it again.
void ForgetBulletProp(const TActor* actor);
// A character being deleted: every active bullet and its descendants forget
// it as launcher, target and owner at once, whatever the order of the frame's
// passes (the per-frame forgetting may not have run yet).
void ForgetBulletChara(const TAcrCoreChara* chara);
