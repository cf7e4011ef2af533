// The clone pass of hierarchy cloning: the class cloners over the lists the
// gather pass made, in a fixed class order.
#include <new>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "Cloning/ZodivObjectCloners.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "LOD/ZodivLODGroup.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "Serialization/ZodivInstanceList.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivNodeObjectIndex.h"

namespace Zodiv::PCloning {

namespace {

// Source and clone into the result arrays; an append without storage is skipped.
void AppendResult(PHierarchyCloneSet& set, PBase* source, PClassDescriptor* type, PBase* clone) {
    // The two arrays are filled in step: while both appends find storage, the source at one index
    // has its clone at the same index of the other array.
    PTypedObject typed;
    typed.m_object = source;
    typed.m_classDescriptor = type;
    (void)set.append(set.m_sourceObjects, typed);
    (void)set.append(set.m_clonedObjects, clone);
}

// One pooled list for the class's clones; each record's clone taken from it
// (a record whose list could not be had gets its object from its cloner).
template <class T, class Clone>
PResult ClonePooledClass(PHierarchyCloneSet& set, PArray<T*, 8>& sources, PArray<PObjectCloneRecord, 8>& records,
                         PCluster* destination, Clone clone) {
    // The shorter list decides. The gather pass appends a record first and its source second, so a
    // failed second append leaves 5 records and 4 sources, for example, and 4 pairs are cloned
    // here.
    const uint32_t n = sources.getCount() < records.getCount() ? sources.getCount() : records.getCount();
    if (n == 0) return PE_NOERR;
    PClassDescriptor* type = GetTypeDescriptor<T>();
    // Sized for the whole class in one request. The return above keeps an empty class from asking
    // for a list of no objects.
    PInstanceList* pool = destination->allocatePooledInstanceList(n, type);
    for (uint32_t i = 0; i < n; ++i) {
        // A record that already holds a clone keeps it and uses up no slot of the pool.
        if (pool && !records[i].m_clone) records[i].m_clone = static_cast<PBase*>(pool->allocateObject());
        // The first failure ends the class, and through the caller the whole pass. Clones finished
        // before it stay in the result arrays.
        if (PResult result = clone(sources[i], &records[i]); result != PE_NOERR) return result;
        // Listed after the cloner has succeeded, and read from the record because the cloner may
        // have been the one to provide the object.
        AppendResult(set, sources[i], type, records[i].m_clone);
    }
    return PE_NOERR;
}

}  // namespace

// Consumes the lists and records that CloneNodeHierarchy filled on this same set, so that call has
// to come first. LOD groups and mesh instances go before the pooled classes, and emitter instances
// come last. The first error is returned at once, with the clones made so far left in place and
// listed.
PResult PHierarchyCloneSet::cloneObjects(PCloneContext* context, PCluster* destination, PCluster* source,
                                         PCloneHistoryBase* history, PCloneFilter filter) {
    // From here on the cloners are given this pointer, so a caller's null history needs no test in
    // each of them.
    PCloneHistoryBase* h = &HistoryOrNull(history);
    filter = FilterOrDefault(filter);
    // The gather pass's index serves only the cluster it was made from.
    const PNodeObjectIndex* index = source && source == m_indexCluster ? m_index : nullptr;

    // The same rule as in ClonePooledClass: a record without a source, or a source without a
    // record, is not cloned.
    const uint32_t groups = m_sourceLODGroups.getCount() < m_lodGroupRecords.getCount() ? m_sourceLODGroups.getCount()
                                                                                        : m_lodGroupRecords.getCount();
    for (uint32_t i = 0; i < groups; ++i) {
        if (PResult result = CloneLODGroupIndexed(index, context, m_sourceLODGroups[i], destination, source,
                                                  &m_lodGroupRecords[i], h);
            result != PE_NOERR)
            return result;
        // Taken from the record, where the cloner has left the group it made.
        AppendResult(*this, m_sourceLODGroups[i], GetTypeDescriptor<PLOD::PLODGroup>(), m_lodGroupRecords[i].m_clone);
    }

    const uint32_t meshes = m_sourceMeshInstances.getCount() < m_meshInstanceRecords.getCount()
                                ? m_sourceMeshInstances.getCount()
                                : m_meshInstanceRecords.getCount();
    if (meshes > 0) {
        // Two pools of equal size, since a mesh instance clone goes with one bounds object.
        PInstanceList* instancePool =
            destination->allocatePooledInstanceList(meshes, GetTypeDescriptor<PRendering::PMeshInstance>());
        PInstanceList* boundsPool =
            destination->allocatePooledInstanceList(meshes, GetTypeDescriptor<PRendering::PMeshInstanceBounds>());
        // Unlike in ClonePooledClass, no object is taken from the pools here. The records carry
        // both pool pointers to the mesh cloner, and all of them are set before the first cloner
        // call.
        for (uint32_t i = 0; i < meshes; ++i) {
            m_meshInstanceRecords[i].m_meshInstancePool = instancePool;
            m_meshInstanceRecords[i].m_boundsPool = boundsPool;
        }
        for (uint32_t i = 0; i < meshes; ++i) {
            if (PResult result = CloneMeshInstanceIndexed(index, context, m_sourceMeshInstances[i], destination,
                                                          source, &m_meshInstanceRecords[i], h, filter);
                result != PE_NOERR)
                return result;
            AppendResult(*this, m_sourceMeshInstances[i], GetTypeDescriptor<PRendering::PMeshInstance>(),
                         m_meshInstanceRecords[i].m_clone);
        }
    }

    // An attach point of a clone takes its source from the clone of its source's source.
    if (source) {
        // A separate loop after all mesh clones exist, because the instance attached to may stand
        // later in the list. If mesh 0 is attached to mesh 3, record 3 has no clone yet while mesh
        // 0 is being cloned.
        for (uint32_t i = 0; i < meshes; ++i) {
            PRendering::PMeshInstanceAttachPoint* made = m_meshInstanceRecords[i].m_attachPoint;
            if (!made) continue;
            // The source's attach point is looked up through the world matrix of the source
            // instance, with the index if there is one for this cluster.
            const PWorldMatrix* matrix = m_sourceMeshInstances[i]->m_localToWorldMatrix;
            const PRendering::PMeshInstanceAttachPoint* attach = FindAttachPoint(index, source, matrix);
            if (!attach) continue;
            // Finds which gathered instance the source is attached to; the clone is at the same
            // position in the records. If that instance lies outside the cloned hierarchy nothing
            // matches, and the new attach point keeps what its cloner gave it.
            for (uint32_t j = 0; j < meshes; ++j) {
                if (m_sourceMeshInstances[j] != attach->m_source) continue;
                made->m_source = m_meshInstanceRecords[j].m_clone;
                // Changed together with m_source, because the index refers to a matrix of that
                // instance.
                made->m_sourceMatrixIndex = attach->m_sourceMatrixIndex;
                break;
            }
        }
    }

    // The cloners differ in their parameters, so a lambda for each class brings them to the object
    // and record form that ClonePooledClass calls. The source lists and records were filled by the
    // gather pass, and an empty class returns success without a pool.
    if (PResult result = ClonePooledClass(*this, m_sourceLights, m_lightRecords, destination,
                                          [&](PRendering::PLight* o, PObjectCloneRecord* r) {
                                              return CloneLight(context, o, destination, r, h);
                                          });
        result != PE_NOERR)
        return result;
    if (PResult result = ClonePooledClass(*this, m_sourceOrthographicCameras, m_orthographicCameraRecords, destination,
                                          [&](PCameraOrthographic* o, PObjectCloneRecord* r) {
                                              return CloneOrthographicCamera(context, o, destination, r, h);
                                          });
        result != PE_NOERR)
        return result;
    if (PResult result = ClonePooledClass(*this, m_sourcePerspectiveCameras, m_perspectiveCameraRecords, destination,
                                          [&](PCameraPerspective* o, PObjectCloneRecord* r) {
                                              return ClonePerspectiveCamera(context, o, destination, r, h);
                                          });
        result != PE_NOERR)
        return result;
    if (PResult result = ClonePooledClass(*this, m_sourceLocators, m_locatorRecords, destination,
                                          [&](PGameplay::PLocator* o, PObjectCloneRecord* r) {
                                              return CloneLocator(context, o, destination, r, h);
                                          });
        result != PE_NOERR)
        return result;
    // CloneTrigger takes no history, and neither do the cloners for sprite animation and emitter
    // instances below.
    if (PResult result = ClonePooledClass(*this, m_sourceTriggers, m_triggerRecords, destination,
                                          [&](PGameplay::PTrigger* o, PObjectCloneRecord* r) {
                                              return CloneTrigger(context, o, destination, r);
                                          });
        result != PE_NOERR)
        return result;
    if (PResult result = ClonePooledClass(*this, m_sourceSplines, m_splineRecords, destination,
                                          [&](PGameplay::PSpline* o, PObjectCloneRecord* r) {
                                              return CloneSpline(context, o, destination, r, h);
                                          });
        result != PE_NOERR)
        return result;
    if (PResult result = ClonePooledClass(*this, m_sourceSpriteAnimationInstances, m_spriteAnimationInstanceRecords,
                                          destination,
                                          [&](PSprite::PSpriteAnimationInfoInstance* o, PObjectCloneRecord* r) {
                                              return CloneSpriteAnimationInfoInstance(context, o, destination, r);
                                          });
        result != PE_NOERR)
        return result;

    // Emitter instances do not go through ClonePooledClass: no pool is allocated for them, and the
    // record reaches the cloner without an object from this pass.
    const uint32_t emitters = m_sourceEmitterInstances.getCount() < m_emitterInstanceRecords.getCount()
                                  ? m_sourceEmitterInstances.getCount()
                                  : m_emitterInstanceRecords.getCount();
    for (uint32_t i = 0; i < emitters; ++i) {
        PParticle::PEmitterInstance* from = m_sourceEmitterInstances[i];
        PObjectCloneRecord& record = m_emitterInstanceRecords[i];
        // The cloner makes the clone for the source's emitter.
        if (PResult result = CloneEmitterInstance(context, from, destination, &record); result != PE_NOERR)
            return result;
        // The record's clone is read after the call, since the cloner is what fills it in.
        AppendResult(*this, from, GetTypeDescriptor<PParticle::PEmitterInstance>(), record.m_clone);
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PCloning
