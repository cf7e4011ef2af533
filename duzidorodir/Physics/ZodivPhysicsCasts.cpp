// Ray and sphere casts: at once on the main thread, or queued for the
// simulation thread to run right after the next step.
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <new>

#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPhysicsOwner.h"

namespace Zodiv::PPhysics {

using namespace Vectormath::Aos;
using namespace PInternal;

namespace {

constexpr int32_t kEveryGroup = PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_NONE;

// Group 15 meets every group; any other casts as a body of that group would
// collide. The ray and the convex callbacks alike.
template <class Callback>
void SetFilter(Callback& callback, const PPhysicsWorldBullet& world, int32_t group) {
    if (group == kEveryGroup) {
        callback.m_collisionFilterGroup = 0xFFFF;
        callback.m_collisionFilterMask = 0xFFFF;
    } else {
        callback.m_collisionFilterGroup = group >= 0 && group < 16 ? int(1u << group) : 0;
        callback.m_collisionFilterMask = world.getCollisionMask(uint32_t(group));
    }
}

// Up to this many objects a ray tests each object's box in turn; a bigger
// world is searched through Bullet's tree of boxes.
constexpr int kRayObjectsTestedInTurn = 32;

// The ray against one object, as Bullet's world query tests it; a compound
// without a tree of its parts has each part tested straight away, not
// through a per-part callback that only adds the part's index.
void RayTestObject(const btTransform& from, const btTransform& to, const btCollisionObject* object,
                   btCollisionWorld::RayResultCallback& callback) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        if (compound->getDynamicAabbTree() == nullptr) {
            const btTransform& world = object->getWorldTransform();
            for (int i = 0, n = compound->getNumChildShapes(); i < n; ++i) {
                const btTransform part = world * compound->getChildTransform(i);
                const btCollisionObjectWrapper wrapper(nullptr, compound->getChildShape(i), object, part, -1, i);
                btCollisionWorld::rayTestSingleInternal(from, to, &wrapper, callback);
            }
            return;
        }
    }
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), shape,
                                    object->getWorldTransform(), callback);
}

// The box of an object's leaf in the sweep's tree for rays; null without one.
const btDbvtNode* RayLeaf(btBroadphaseProxy* proxy) {
    const btBroadphaseProxy* rayProxy = static_cast<btAxisSweep3::Handle*>(proxy)->m_dbvtProxy;
    return rayProxy != nullptr ? static_cast<const btDbvtProxy*>(rayProxy)->leaf : nullptr;
}

// The slab test of Bullet's tree for rays (btRayAabb2 from 0 to lambdaMax)
// without its branches: per axis the span between the two planes (the
// nearer one first whatever the ray's sign), and the three spans meet
// exactly when the greatest start is not past the least end.
inline bool CrossesBox(const btVector3& from, const btVector3& inverse, const btVector3& low, const btVector3& high,
                       btScalar lambdaMax) {
    const btVector3 a = (low - from) * inverse, b = (high - from) * inverse;
    btVector3 nearer = a, farther = a;
    nearer.setMin(b);
    farther.setMax(b);
    const btScalar first = std::max(std::max(nearer.x(), nearer.y()), nearer.z());
    const btScalar last = std::min(std::min(farther.x(), farther.y()), farther.z());
    return (first <= last) & (first < lambdaMax) & (last > btScalar(0));
}

// The ray against the world's objects. A small world (a stage's few static
// bodies) makes the test of the sweep's tree for rays at each object's leaf
// in turn: cheaper than walking the tree, the same objects reach the narrow
// phase.
void RayTestWorld(const btCollisionWorld& world, const btAxisSweep3* sweep, const btVector3& from,
                  const btVector3& to, btCollisionWorld::RayResultCallback& callback) {
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    if (sweep == nullptr || world.getBroadphase() != sweep || objects.size() > kRayObjectsTestedInTurn) {
        world.rayTest(from, to, callback);
        return;
    }
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
    btVector3 direction = to - from;
    direction.normalize();
    btVector3 inverse;
    for (int k = 0; k < 3; ++k)
        inverse[k] = direction[k] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[k];
    const btScalar lambdaMax = direction.dot(to - from);
    for (int i = 0, n = objects.size(); i < n; ++i) {
        if (callback.m_closestHitFraction == btScalar(0)) return;
        const btCollisionObject* object = objects[i];
        btBroadphaseProxy* proxy = const_cast<btCollisionObject*>(object)->getBroadphaseHandle();
        if (proxy == nullptr || !callback.needsCollision(proxy)) continue;
        if (const btDbvtNode* leaf = RayLeaf(proxy)) {
            if (!CrossesBox(from, inverse, leaf->volume.Mins(), leaf->volume.Maxs(), lambdaMax)) continue;
        }
        RayTestObject(fromTransform, toTransform, object, callback);
    }
}

// A body whose every shape is a triangle mesh: a ray meets each surface of
// it once and the same from any point of the ray before that surface.
bool IsMeshObject(const btCollisionObject* object) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (!shape->isCompound()) return shape->isConcave();
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0, n = compound->getNumChildShapes(); i < n; ++i)
        if (!compound->getChildShape(i)->isConcave()) return false;
    return true;
}

// A hit: the object with its class, the point (hit word 1) and the unit normal.
void FillHit(PRaycastResult* result, const btCollisionObject* object, const btVector3& point, const btVector3& normal) {
    const PTypedObject owner = OwnerOf(object);
    result->m_collisionObject = owner.m_object;
    result->m_collisionObjectClassDescriptor = owner.m_object ? owner.m_classDescriptor : nullptr;
    result->m_contactPoint = Vector4(FromBullet(point), 1.0f);
    result->m_contactNormal = Vector4(FromBullet(normal / normal.length()), 0.0f);
}

// What a script sees of a cast: the object, and the point and normal written
// only after a hit on an engine object.
PTypedObject ScriptHit(bool hit, const PRaycastResult& result, Vector4& point, Vector4& normal) {
    PTypedObject object;
    if (!hit || !result.m_collisionObject || !result.m_collisionObjectClassDescriptor) return object;
    point = result.m_contactPoint;
    normal = result.m_contactNormal;
    object.m_object = result.m_collisionObject;
    object.m_classDescriptor = result.m_collisionObjectClassDescriptor;
    return object;
}

// A queued result read back: a hit only with its hit word and its object.
PTypedObject QueuedScriptHit(const PRaycastResult* result, Vector4& point, Vector4& normal) {
    if (!result || result->m_contactPoint.getW() == 0.0f) return PTypedObject();
    PRaycastResult copy = *result;
    copy.m_contactPoint.setW(1.0f);
    copy.m_contactNormal.setW(0.0f);
    return ScriptHit(true, copy, point, normal);
}

// 2n + 1 entries, contents kept, for both arrays of a queue.
template <class Query>
PResult GrowQueue(PArray<Query>& queries, PArray<PRaycastResult>& results, uint32_t queued) {
    const uint32_t capacity = queries.getCount() < results.getCount() ? queries.getCount() : results.getCount();
    if (queued < capacity) return PE_NOERR;
    if (capacity > (PARRAY_COUNT_MASK - 1) / 2) return PE_OUT_OF_MEMORY;
    const uint32_t grown = 2 * capacity + 1;
    if (queries.resizeWithPreserve(grown) != PE_NOERR || results.resizeWithPreserve(grown) != PE_NOERR)
        return PE_OUT_OF_MEMORY;
    return PE_NOERR;
}

// A new shape of class T carrying the prototype's reflected members, when the
// prototype is a T; null otherwise.
template <class T>
PPhysicsShapeBase* CopyShapeAs(const PPhysicsShapeBase& prototype) {
    const T* typed = dynamic_cast<const T*>(&prototype);
    if (!typed) return nullptr;
    T* copy = new (std::nothrow) T();
    if (!copy) return nullptr;
    const PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    const int32_t toBase = descriptor->m_offsetToBase;
    const int32_t kind = copy->m_type;
    descriptor->copyMembers(reinterpret_cast<uint8_t*>(copy) + toBase, reinterpret_cast<const uint8_t*>(typed) + toBase);
    copy->m_type = kind;
    return copy;
}

// A new shape of the prototype's kind carrying all of its reflected members;
// null for other kinds. The kind is the object's class: a loaded m_type may
// name another, whose members the object does not have.
PPhysicsShapeBase* CopyShape(const PPhysicsShapeBase& prototype) {
    using Copy = PPhysicsShapeBase* (*)(const PPhysicsShapeBase&);
    for (Copy copy : {CopyShapeAs<PPhysicsBox>, CopyShapeAs<PPhysicsCapsule>, CopyShapeAs<PPhysicsCylinder>,
                      CopyShapeAs<PPhysicsSphere>, CopyShapeAs<PPhysicsMesh>}) {
        if (PPhysicsShapeBase* made = copy(prototype)) return made;
    }
    return nullptr;
}

// Every hit nearer than the first final one, the nearest kept in order.
// A final hit shortens the ray as a closest-hit search does; the others
// leave it as it is.
class HitListCallback : public btCollisionWorld::RayResultCallback {
public:
    HitListCallback(const btVector3& from, const btVector3& to, PRayStopTest stops, void* context, PRayHit* hits,
                    uint32_t capacity)
        : m_from(from), m_to(to), m_stops(stops), m_context(context), m_hits(hits), m_capacity(capacity) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray, bool normalInWorldSpace) override {
        const btScalar fraction = ray.m_hitFraction;
        // Kept in order: after the hits at the same distance, as the first
        // reported wins a closest-hit search.
        uint32_t at = m_count;
        while (at > 0 && m_hits[at - 1].m_fraction > fraction) --at;
        if (at == m_capacity) {
            m_complete = false;
            return m_closestHitFraction;
        }
        PRayHit hit;
        hit.m_fraction = fraction;
        const btVector3 normal = normalInWorldSpace ? ray.m_hitNormalLocal
                                                    : ray.m_collisionObject->getWorldTransform().getBasis() *
                                                          ray.m_hitNormalLocal;
        btVector3 point;
        point.setInterpolate3(m_from, m_to, fraction);
        FillHit(&hit.m_result, ray.m_collisionObject, point, normal);
        hit.m_onMesh = IsMeshObject(ray.m_collisionObject);
        hit.m_final = !hit.m_onMesh || (m_stops != nullptr && m_stops(hit.m_result, m_context));
        if (m_count == m_capacity) {
            // The farthest kept goes; a final hit drops it anyway.
            if (!hit.m_final) m_complete = false;
            --m_count;
        }
        for (uint32_t i = m_count; i > at; --i) m_hits[i] = m_hits[i - 1];
        m_hits[at] = hit;
        ++m_count;
        if (hit.m_final) {
            // Nothing beyond it is wanted.
            m_count = at + 1;
            m_closestHitFraction = fraction;
            m_collisionObject = ray.m_collisionObject;
        }
        return m_closestHitFraction;
    }

    uint32_t count() const { return m_count; }
    bool complete() const { return m_complete; }

private:
    btVector3 m_from, m_to;
    PRayStopTest m_stops;
    void* m_context;
    PRayHit* m_hits;
    uint32_t m_capacity;
    uint32_t m_count = 0;
    bool m_complete = true;
};

}  // namespace

// ---- Synchronous casts ----

bool PPhysicsWorldBullet::castRay(const Vector3& from, const Vector3& to, PRaycastResult* result, int32_t group) {
    if (!m_bulletWorld) return false;
    btCollisionWorld::ClosestRayResultCallback callback(ToBullet(from), ToBullet(to));
    SetFilter(callback, *this, group);
    RayTestWorld(*m_bulletWorld, m_broadphase, ToBullet(from), ToBullet(to), callback);
    result->m_contactPoint.setW(0.0f);
    if (!callback.m_collisionObject) return false;
    FillHit(result, callback.m_collisionObject, callback.m_hitPointWorld, callback.m_hitNormalWorld);
    return true;
}

uint32_t PPhysicsWorldBullet::castRayHits(const Vector3& from, const Vector3& to, int32_t group, PRayStopTest stops,
                                          void* context, PRayHit* hits, uint32_t capacity, bool* complete) {
    *complete = true;
    if (!m_bulletWorld || capacity == 0) return 0;
    HitListCallback callback(ToBullet(from), ToBullet(to), stops, context, hits, capacity);
    SetFilter(callback, *this, group);
    RayTestWorld(*m_bulletWorld, m_broadphase, ToBullet(from), ToBullet(to), callback);
    *complete = callback.complete();
    return callback.count();
}

bool PPhysicsWorldBullet::castSphere(PPhysicsShapeBase* shape, const Vector3& from, const Vector3& to,
                                     PRaycastResult* result, int32_t group) {
    if (!m_bulletWorld || !shape || shape->createBulletShape() != PE_NOERR) return false;
    const PPhysicsShapeBullet* bullet = dynamic_cast<const PPhysicsShapeBullet*>(shape);
    if (!bullet || !bullet->m_bulletShape || !bullet->m_bulletShape->isConvex()) return false;
    btCollisionWorld::ClosestConvexResultCallback callback(ToBullet(from), ToBullet(to));
    SetFilter(callback, *this, group);
    const btTransform start(btQuaternion::getIdentity(), ToBullet(from));
    const btTransform end(btQuaternion::getIdentity(), ToBullet(to));
    m_bulletWorld->convexSweepTest(static_cast<const btConvexShape*>(bullet->m_bulletShape), start, end, callback,
                                   0.0f);
    result->m_contactPoint.setW(0.0f);
    if (!(callback.m_closestHitFraction < 1.0f) || !callback.m_hitCollisionObject) return false;
    FillHit(result, callback.m_hitCollisionObject, callback.m_hitPointWorld, callback.m_hitNormalWorld);
    return true;
}

// ---- Queued casts ----

PResult PPhysicsWorldBullet::addAsyncRaycast(const Vector3& from, const Vector3& to, uint32_t* index, int32_t group) {
    if (GrowQueue(m_rayQueries, m_rayResults, m_queuedRayCount) != PE_NOERR) return PE_OUT_OF_MEMORY;
    const uint32_t at = m_queuedRayCount++;
    m_rayQueries[at] = {from, to, group};
    if (index) *index = at;
    return PE_NOERR;
}

PResult PPhysicsWorldBullet::addAsyncShapecast(const PPhysicsShapeBase* shape, const Vector3& from, const Vector3& to,
                                               uint32_t* index, int32_t group) {
    if (!shape) return PE_UNKNOWN_ERROR;
    if (GrowQueue(m_shapeQueries, m_shapeResults, m_queuedShapecastCount) != PE_NOERR) return PE_OUT_OF_MEMORY;
    PPhysicsShapeBase* copy = CopyShape(*shape);
    if (!copy) return PE_UNKNOWN_ERROR;
    const uint32_t at = m_queuedShapecastCount++;
    m_shapeQueries[at] = {from, to, group, copy};
    if (index) *index = at;
    return PE_NOERR;
}

bool PPhysicsWorldBullet::getAsyncRaycastResult(uint32_t index, PRaycastResult* result) const {
    if (index >= m_processedRayCount || index >= m_rayResults.getCount()) return false;
    *result = m_rayResults[index];
    const bool hit = result->m_contactPoint.getW() != 0.0f;
    result->m_contactPoint.setW(1.0f);
    result->m_contactNormal.setW(0.0f);
    return hit;
}

void PPhysicsWorldBullet::processAsyncQueries() {
    m_processedRayCount = m_queuedRayCount;
    m_processedShapecastCount = m_queuedShapecastCount;
    // A cast that finds no world leaves its result alone: the hit word of an
    // earlier frame's result must not answer for this one.
    for (uint32_t i = 0; i < m_processedRayCount; ++i) {
        const PPhysicsRayQuery& q = m_rayQueries[i];
        m_rayResults[i].m_contactPoint.setW(0.0f);
        castRay(q.m_from, q.m_to, &m_rayResults[i], q.m_group);
    }
    for (uint32_t i = 0; i < m_processedShapecastCount; ++i) {
        const PPhysicsShapeQuery& q = m_shapeQueries[i];
        m_shapeResults[i].m_contactPoint.setW(0.0f);
        castSphere(q.m_shape, q.m_from, q.m_to, &m_shapeResults[i], q.m_group);
    }
}

void PPhysicsWorldBullet::clearAsyncQueries() {
    m_queuedRayCount = 0;
    m_queuedShapecastCount = 0;
    for (uint32_t i = 0; i < m_processedShapecastCount; ++i) {
        delete m_shapeQueries[i].m_shape;
        m_shapeQueries[i].m_shape = nullptr;
    }
}

// ---- Script entry points ----

PTypedObject PPhysicsWorld::castRayFromScript(const Vector3& from, const Vector3& to, Vector4& point, Vector4& normal) {
    PRaycastResult result;
    return ScriptHit(castRay(from, to, &result, kEveryGroup), result, point, normal);
}

PTypedObject PPhysicsWorld::castRayFromScriptWithCollisionGroup(const Vector3& from, const Vector3& to, Vector4& point,
                                                                Vector4& normal,
                                                                PPhysicsRigidBodyBase::PCollisionGroup group) {
    PRaycastResult result;
    return ScriptHit(castRay(from, to, &result, int32_t(group)), result, point, normal);
}

// The sphere lives for the call only; its Bullet sphere goes with it.
PTypedObject PPhysicsWorld::castSphereFromScript(float radius, const Vector3& from, const Vector3& to, Vector4& point,
                                                 Vector4& normal) {
    return castSphereFromScriptWithCollisionGroup(radius, from, to, point, normal,
                                                  PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_NONE);
}

PTypedObject PPhysicsWorld::castSphereFromScriptWithCollisionGroup(float radius, const Vector3& from, const Vector3& to,
                                                                   Vector4& point, Vector4& normal,
                                                                   PPhysicsRigidBodyBase::PCollisionGroup group) {
    PPhysicsSphere sphere;
    sphere.m_radius = radius;
    PRaycastResult result;
    return ScriptHit(castSphere(&sphere, from, to, &result, int32_t(group)), result, point, normal);
}

int32_t PPhysicsWorld::addAsyncRaycastFromScriptWithCollisionGroup(const Vector3& from, const Vector3& to,
                                                                   PPhysicsRigidBodyBase::PCollisionGroup group) {
    uint32_t index = 0;
    return addAsyncRaycast(from, to, &index, int32_t(group)) == PE_NOERR ? int32_t(index) : -1;
}

int32_t PPhysicsWorld::addSphereShapecastFromScriptWithCollisionGroup(float radius, const Vector3& from,
                                                                      const Vector3& to,
                                                                      PPhysicsRigidBodyBase::PCollisionGroup group) {
    PPhysicsSphere sphere;
    sphere.m_radius = radius;
    uint32_t index = 0;
    return addAsyncShapecast(&sphere, from, to, &index, int32_t(group)) == PE_NOERR ? int32_t(index) : -1;
}

PTypedObject PPhysicsWorld::getAsyncRaycastResultFromScript(uint32_t index, Vector4& point, Vector4& normal) {
    const bool processed = index < m_processedRayCount && index < m_rayResults.getCount();
    return QueuedScriptHit(processed ? &m_rayResults[index] : nullptr, point, normal);
}

PTypedObject PPhysicsWorld::getAsyncSphereShapecastResultFromScript(uint32_t index, Vector4& point, Vector4& normal) {
    return QueuedScriptHit(getShapecastResult(index), point, normal);
}

}  // namespace Zodiv::PPhysics
