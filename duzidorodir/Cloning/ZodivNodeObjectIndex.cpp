// Finding the objects of a hierarchy's nodes in one walk of the source cluster.
#include "ZodivNodeObjectIndex.h"

#include <cstring>

#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PCloning {

using PRendering::PMeshInstance;

// Maps world matrices to the objects placed by them. build numbers the distinct matrices of a node
// subtree, walks the cluster's instance lists once and files matching objects under their matrix's
// entry and their class. The two free functions supply a class's descriptor and the matrix an
// object counts under. find, objects and occluders then only do arithmetic on the finished
// offsets, so they have something to answer only after build has returned true. The table holds
// bare pointers and owns none of the objects.
PClassDescriptor* GatherClassDescriptor(PGatherClass gatherClass) {
    switch (gatherClass) {
        case GATHER_LOD_GROUP: return GetTypeDescriptor<PLOD::PLODGroup>();
        case GATHER_MESH_INSTANCE: return GetTypeDescriptor<PMeshInstance>();
        case GATHER_LIGHT: return GetTypeDescriptor<PRendering::PLight>();
        case GATHER_ORTHOGRAPHIC_CAMERA: return GetTypeDescriptor<PCameraOrthographic>();
        case GATHER_PERSPECTIVE_CAMERA: return GetTypeDescriptor<PCameraPerspective>();
        case GATHER_LOCATOR: return GetTypeDescriptor<PGameplay::PLocator>();
        case GATHER_TRIGGER: return GetTypeDescriptor<PGameplay::PTrigger>();
        case GATHER_SPLINE: return GetTypeDescriptor<PGameplay::PSpline>();
        case GATHER_SPRITE_ANIMATION_INSTANCE: return GetTypeDescriptor<PSprite::PSpriteAnimationInfoInstance>();
        case GATHER_EMITTER_INSTANCE: return GetTypeDescriptor<PParticle::PEmitterInstance>();
        case GATHER_CLASS_COUNT: break;
    }
    return nullptr;
}

// The casts are unchecked, so the object must really be of the class named. build calls this only
// for LOD groups and emitter instances and reads the matrix directly for the other classes; a
// change to a rule here has to be made there too.
PWorldMatrix* GatherWorldMatrixOf(PGatherClass gatherClass, PBase* object) {
    switch (gatherClass) {
        case GATHER_LOD_GROUP: {
            auto* group = static_cast<PLOD::PLODGroup*>(object);
            // The first non-null mesh instance speaks for the whole group, level by level. Its
            // matrix is the answer even when it is null; later instances are not asked.
            for (PLOD::PLODLevel& level : group->m_levels)
                for (PMeshInstance* instance : level.m_meshInstances)
                    if (instance) return instance->m_localToWorldMatrix;
            return nullptr;
        }
        case GATHER_MESH_INSTANCE: {
            auto* instance = static_cast<PMeshInstance*>(object);
            // An instance inside a LOD level is reached through its group, so it must not count as
            // an object of the node in its own right as well.
            return instance->m_lodLevel ? nullptr : instance->m_localToWorldMatrix;
        }
        case GATHER_LIGHT: return static_cast<PRendering::PLight*>(object)->m_localToWorldMatrix;
        case GATHER_ORTHOGRAPHIC_CAMERA: return static_cast<PCameraOrthographic*>(object)->m_localToWorldMatrix;
        case GATHER_PERSPECTIVE_CAMERA: return static_cast<PCameraPerspective*>(object)->m_localToWorldMatrix;
        case GATHER_LOCATOR: return static_cast<PGameplay::PLocator*>(object)->m_localToWorldMatrix;
        case GATHER_TRIGGER: return static_cast<PGameplay::PTrigger*>(object)->m_localToWorldMatrix;
        case GATHER_SPLINE: return static_cast<PGameplay::PSpline*>(object)->m_localToWorldMatrix;
        case GATHER_SPRITE_ANIMATION_INSTANCE:
            return static_cast<PSprite::PSpriteAnimationInfoInstance*>(object)->m_localToWorldMatrix;
        case GATHER_EMITTER_INSTANCE:
            return static_cast<PParticle::PEmitterInstance*>(object)->m_meshInstance.m_localToWorldMatrix;
        case GATHER_CLASS_COUNT: break;
    }
    return nullptr;
}

namespace {

// Per entry: one bucket per gathered class, then the occluder instances.
constexpr uint32_t kIndexBuckets = GATHER_CLASS_COUNT + 1;

// m_bucket is entry * kIndexBuckets + class. With ten classes and so eleven buckets per entry, a
// light (class 2) of entry 3 lands in bucket 35 and an occluder instance of entry 3 in bucket 43.
struct PNodeIndexHit {
    uint32_t m_bucket;
    PBase* m_object;
};

}  // namespace

bool PNodeObjectIndex::build(const PScene::PNode* root, const PCluster* cluster) {
    // Raised again only on the last step, so each early return leaves an index whose look-ups find
    // nothing.
    m_built = false;
    // The subtree's world matrices, each once.
    uint32_t nodeCount = 0;
    // Goes through the subtree without a stack: down to the first child, otherwise up until a node
    // has a next sibling. The tests against root end the climb there, so the root's own siblings
    // stay out. A null root counts zero nodes.
    for (const PScene::PNode* node = root; node;) {
        ++nodeCount;
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        while (node != root && !node->m_next) node = node->m_parent;
        node = node == root ? nullptr : node->m_next;
    }
    // The capacity stays a power of two so that m_mask can wrap a slot number: 8 nodes get 16
    // slots, 9 nodes get 32. At most half the slots are ever filled, so a probe for an unknown
    // matrix always meets an empty slot and ends.
    uint32_t capacity = 16;
    while (capacity < nodeCount * 2) capacity *= 2;
    if (!m_keys.resize(capacity) || !m_entries.resize(capacity)) return false;
    // resize leaves old contents in place, so the keys must be cleared by hand; a probe takes
    // anything that is not null for a stored matrix.
    for (uint32_t i = 0; i < capacity; ++i) m_keys[i] = nullptr;
    m_mask = capacity - 1;
    m_minKey = UINTPTR_MAX;
    m_maxKey = 0;
    m_hasOccluders = false;
    uint32_t entryCount = 0;
    for (const PScene::PNode* node = root; node;) {
        if (const PWorldMatrix* matrix = node->m_worldMatrix) {
            uint32_t slot = Hash(matrix) & m_mask;
            while (m_keys[slot] && m_keys[slot] != matrix) slot = (slot + 1) & m_mask;
            // Nodes may share a matrix, and only the first of them opens an entry. Entries
            // therefore run from 0 without gaps, and entryCount can be lower than nodeCount.
            if (!m_keys[slot]) {
                m_keys[slot] = matrix;
                m_entries[slot] = entryCount++;
                const uintptr_t value = reinterpret_cast<uintptr_t>(matrix);
                if (value < m_minKey) m_minKey = value;
                if (value > m_maxKey) m_maxKey = value;
            }
        }
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        while (node != root && !node->m_next) node = node->m_parent;
        node = node == root ? nullptr : node->m_next;
    }

    // One walk of the ring: every live object of a gathered class whose
    // matrix is one of the subtree's, in visiting order.
    PClassDescriptor* classes[GATHER_CLASS_COUNT];
    // Indexed by the enum's value, so that classes[c], matrixOffsets[c] and bucket c of an entry
    // all speak of the same class.
    for (uint32_t c = 0; c < GATHER_CLASS_COUNT; ++c) classes[c] = GatherClassDescriptor(PGatherClass(c));
    // Where the plain classes keep their matrix pointer (from the object's
    // base part, as derived classes keep it too): read directly in the walk.
    int32_t matrixOffsets[GATHER_CLASS_COUNT];
    // What stays at -1 takes another path in the walk: a LOD group's matrix is found through its
    // mesh instances, an emitter instance's lies in its nested m_meshInstance, and mesh instances
    // have a branch of their own.
    for (int32_t& offset : matrixOffsets) offset = -1;
    matrixOffsets[GATHER_LIGHT] = int32_t(OffsetOfMember(&PRendering::PLight::m_localToWorldMatrix));
    matrixOffsets[GATHER_ORTHOGRAPHIC_CAMERA] = matrixOffsets[GATHER_PERSPECTIVE_CAMERA] =
        int32_t(OffsetOfMember(&PCamera::m_localToWorldMatrix));
    matrixOffsets[GATHER_LOCATOR] = int32_t(OffsetOfMember(&PGameplay::PLocator::m_localToWorldMatrix));
    matrixOffsets[GATHER_TRIGGER] = int32_t(OffsetOfMember(&PGameplay::PTrigger::m_localToWorldMatrix));
    matrixOffsets[GATHER_SPLINE] = int32_t(OffsetOfMember(&PGameplay::PSpline::m_localToWorldMatrix));
    matrixOffsets[GATHER_SPRITE_ANIMATION_INSTANCE] =
        int32_t(OffsetOfMember(&PSprite::PSpriteAnimationInfoInstance::m_localToWorldMatrix));
    PScratchArray<PNodeIndexHit> hits;
    if (!m_firstNodes.resize(entryCount) || !m_firstAttachPoints.resize(entryCount) ||
        !m_firstRigidBodies.resize(entryCount))
        return false;
    for (uint32_t e = 0; e < entryCount; ++e) m_firstNodes[e] = m_firstAttachPoints[e] = m_firstRigidBodies[e] = nullptr;
    PClassDescriptor* nodeClass = GetTypeDescriptor<PScene::PNode>();
    PClassDescriptor* attachClass = GetTypeDescriptor<PRendering::PMeshInstanceAttachPoint>();
    PClassDescriptor* occluderClass = GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>();
    PClassDescriptor* bodyClass = GetTypeDescriptor<PPhysics::PPhysicsRigidBody>();
    // Keeps the first object met for the entry of the matrix.
    auto keepFirst = [&](PScratchArray<PBase*>& firsts, const PWorldMatrix* matrix, PBase* object) {
        if (!matrix) return;
        const int32_t entry = entryOf(matrix);
        if (entry >= 0 && !firsts[uint32_t(entry)]) firsts[uint32_t(entry)] = object;
    };
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        const PClassDescriptor* type = list->m_classDescriptor;
        // Lists without live objects are passed over before the occluder test, so they do not
        // raise m_hasOccluders.
        if (list->m_liveCount == 0 || !type) continue;
        // The classes the clone pass looks up, one kind each.
        const bool node = type->isTypeOf(nodeClass), attach = type->isTypeOf(attachClass);
        const bool occluder = type->isTypeOf(occluderClass), body = type->isTypeOf(bodyClass);
        if (occluder) m_hasOccluders = true;
        if (node || attach || occluder || body) {
            const uint32_t stride = type->m_size;
            uint8_t* slot = static_cast<uint8_t*>(list->m_storage);
            // The free slots form a chain, and only its next link is compared with the current
            // slot. This relies on the chain running in ascending slot order; a free slot met out
            // of turn would be read as an object.
            const void* nextFree = list->firstFreeSlot();
            for (uint32_t i = 0; i < list->m_count; ++i, slot += stride) {
                if (slot == nextFree) {
                    nextFree = PInstanceList::NextFreeSlot(slot);
                    continue;
                }
                // The PBase part need not start where the slot does. The offset has to be added
                // first, because the static_casts below start from PBase.
                PBase* object = reinterpret_cast<PBase*>(slot + type->m_offsetToBaseInAllocatedBlock);
                if (node) keepFirst(m_firstNodes, static_cast<PScene::PNode*>(object)->m_worldMatrix, object);
                if (attach)
                    keepFirst(m_firstAttachPoints,
                              static_cast<PRendering::PMeshInstanceAttachPoint*>(object)->m_destination, object);
                if (body) {
                    auto* rigidBody = static_cast<PPhysics::PPhysicsRigidBody*>(object);
                    if (const PScene::PNode* target = rigidBody->m_targetNode) {
                        // The body is filed under its target node and each ancestor, so a look-up
                        // by a matrix higher up the chain finds it too. Null matrices and those
                        // outside the subtree are dropped by keepFirst.
                        for (; target; target = target->m_parent)
                            keepFirst(m_firstRigidBodies, target->m_worldMatrix, object);
                    } else {
                        keepFirst(m_firstRigidBodies, rigidBody->m_targetWorldMatrix, object);
                    }
                }
                if (occluder) {
                    const PWorldMatrix* matrix =
                        static_cast<POccluderGeometry::POccluderGeometryInstance*>(object)->m_localToWorldMatrix;
                    const int32_t entry = matrix ? entryOf(matrix) : -1;
                    if (entry >= 0 && !hits.push({uint32_t(entry) * kIndexBuckets + GATHER_CLASS_COUNT, object}))
                        return false;
                }
            }
        }
        // There is no break after a match: a list whose type derives from more than one gathered
        // class is filed under each. Every class gets its own pass over the slots, so each bucket
        // keeps slot order.
        for (uint32_t c = 0; c < GATHER_CLASS_COUNT; ++c) {
            if (!type->isTypeOf(classes[c])) continue;
            const uint32_t stride = type->m_size;
            const int32_t baseOffset = type->m_offsetToBaseInAllocatedBlock;
            uint8_t* slot = static_cast<uint8_t*>(list->m_storage);
            const void* nextFree = list->firstFreeSlot();
            for (uint32_t i = 0; i < list->m_count; ++i, slot += stride) {
                if (slot == nextFree) {
                    nextFree = PInstanceList::NextFreeSlot(slot);
                    continue;
                }
                PBase* object = reinterpret_cast<PBase*>(slot + baseOffset);
                int32_t entry;
                if (c == GATHER_MESH_INSTANCE) {
                    // The matrix first: most instances belong to no node of the hierarchy.
                    const auto* instance = static_cast<const PMeshInstance*>(object);
                    entry = entryOf(instance->m_localToWorldMatrix);
                    // The same LOD rule as in GatherWorldMatrixOf, tested after the range check
                    // and hash look-up have turned the strangers away.
                    if (entry < 0 || instance->m_lodLevel) continue;
                } else if (matrixOffsets[c] >= 0) {
                    const PWorldMatrix* matrix;
                    // Copies the pointer out from a byte offset, since the class is only a number
                    // here and there is no member to name. A null matrix is turned away by
                    // entryOf.
                    std::memcpy(&matrix, reinterpret_cast<const uint8_t*>(object) + matrixOffsets[c], sizeof(matrix));
                    entry = entryOf(matrix);
                    if (entry < 0) continue;
                } else {
                    entry = entryOf(GatherWorldMatrixOf(PGatherClass(c), object));
                    if (entry < 0) continue;
                }
                if (!hits.push({uint32_t(entry) * kIndexBuckets + c, object})) return false;
            }
        }
    }

    // Buckets by (entry, class), keeping the walk's order inside each.
    const uint32_t bucketCount = entryCount * kIndexBuckets;
    // The extra offset gives the last bucket an end, so a bucket's size is always the next start
    // minus its own.
    if (!m_offsets.resize(bucketCount + 1) || !m_objects.resize(hits.count())) return false;
    for (uint32_t b = 0; b <= bucketCount; ++b) m_offsets[b] = 0;
    // Each hit is counted one place to the right, so that the running sum turns counts into
    // starts. Hits in buckets 3, 1, 3 of four give 0 0 1 0 2, then 0 0 1 1 3: bucket 1 starts at 0
    // and bucket 3 at 1.
    for (uint32_t i = 0; i < hits.count(); ++i) ++m_offsets[hits[i].m_bucket + 1];
    for (uint32_t b = 0; b < bucketCount; ++b) m_offsets[b + 1] += m_offsets[b];
    PScratchArray<uint32_t> fill;
    if (!fill.resize(bucketCount + 1)) return false;
    // A separate set of cursors, because placing the objects moves them while m_offsets must keep
    // the starts. In the example above bucket 3 fills place 1 and then 2, in the order of the
    // walk.
    for (uint32_t b = 0; b <= bucketCount; ++b) fill[b] = m_offsets[b];
    for (uint32_t i = 0; i < hits.count(); ++i) m_objects[fill[hits[i].m_bucket]++] = hits[i].m_object;
    m_built = true;
    return true;
}

PBase* const* PNodeObjectIndex::find(const PWorldMatrix* matrix, PGatherClass gatherClass, uint32_t* count) const {
    *count = 0;
    if (!m_built || !matrix) return nullptr;
    const int32_t entry = entryOf(matrix);
    if (entry < 0) return nullptr;
    const uint32_t bucket = uint32_t(entry) * kIndexBuckets + gatherClass;
    *count = m_offsets[bucket + 1] - m_offsets[bucket];
    // For a known matrix without objects of the class the count is 0 while the pointer may still
    // be non-null, so callers must go by the count.
    return const_cast<PScratchArray<PBase*>&>(m_objects).data() + m_offsets[bucket];
}

// m_built is not tested here: the entry has to come from entry() on the same build, which gives -1
// while no index stands. After a rebuild an old number may mean another matrix.
PBase* const* PNodeObjectIndex::objects(int32_t entry, PGatherClass gatherClass, uint32_t* count) const {
    *count = 0;
    if (entry < 0) return nullptr;
    const uint32_t bucket = uint32_t(entry) * kIndexBuckets + gatherClass;
    *count = m_offsets[bucket + 1] - m_offsets[bucket];
    return m_objects.data() + m_offsets[bucket];
}

// A known matrix with a count of 0 is a final answer that no occluder instance uses it.
PBase* const* PNodeObjectIndex::occluders(const PWorldMatrix* matrix, uint32_t* count, bool* known) const {
    *count = 0;
    const int32_t entry = m_built && matrix ? entryOf(matrix) : -1;
    *known = entry >= 0;
    if (entry < 0) return nullptr;
    const uint32_t bucket = uint32_t(entry) * kIndexBuckets + GATHER_CLASS_COUNT;
    *count = m_offsets[bucket + 1] - m_offsets[bucket];
    return const_cast<PScratchArray<PBase*>&>(m_objects).data() + m_offsets[bucket];
}

}  // namespace Zodiv::PCloning
