// The cloners of lights, cameras, locators, splines, triggers, sprite
// animation instances, emitter instances, materials and material sets.
#include "Cloning/ZodivObjectCloners.h"

#include <cstring>
#include <new>

#include "Cloning/ZodivCloneHistory.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PCloning {

using PRendering::PMaterial;

// Copies single source objects into a destination cluster. Plain objects share one template: a
// clone found in the history is handed back, else the record's clone is refilled, else a new one
// is made, and the world matrix comes from CloneWorldMatrix in the same spirit. Emitter instances
// follow similar steps by hand, since they need a constructor argument and a mesh or material to
// start from. Materials and material sets keep their clone in a caller's slot instead of a record,
// so a record or slot must be passed in again for its clone to be reused.
PWorldMatrix* CloneWorldMatrix(PCluster* destination, PWorldMatrix* recordMatrix, PCloneHistoryBase* history,
                               PWorldMatrix* source) {
    // A matrix the record already holds is written again in place, so whatever points at it sees
    // the new values. Only without one is the history asked for a matrix.
    PWorldMatrix* matrix = recordMatrix;
    if (!matrix) matrix = HistoryOrNull(history).cloneWorldMatrix(source, destination);
    if (!matrix) return nullptr;
    // Without a source the matrix keeps the values it already has; that alone is no failure.
    if (source) matrix->m_matrix = source->m_matrix;
    return matrix;
}

PWorldMatrix* CloneWorldMatrix(PCluster* destination, PObjectCloneRecord* record, PCloneHistoryBase* history,
                               PWorldMatrix* source) {
    return CloneWorldMatrix(destination, record->m_cloneWorldMatrix, history, source);
}

namespace {

// The pattern every plain cloner shares; `copy` fills the new object before
// its world matrix is set.
template <class T, class Copy>
PResult ClonePlainObject(T* source, PCluster* destination, PObjectCloneRecord* record, PCloneHistoryBase& history,
                         Copy copy) {
    // Read before anything else because both ways out store it: the record always names the
    // source's matrix next to the clone's.
    PWorldMatrix* sourceMatrix = source->m_localToWorldMatrix;
    // A clone known to the history is handed back as it stands. Nothing is copied into it again;
    // only the record is brought into line.
    if (PBase* found = history.findClone(source)) {
        record->m_clone = found;
        record->m_cloneWorldMatrix = static_cast<T*>(found)->m_localToWorldMatrix;
        record->m_sourceWorldMatrix = sourceMatrix;
        return PE_NOERR;
    }
    T* clone = static_cast<T*>(record->m_clone);
    // Remembers who made the clone. If the matrix fails, only an object made in this call is
    // released; one that came in with the record is still referred to there.
    const bool made = clone == nullptr;
    if (made) {
        clone = static_cast<T*>(static_cast<PBase*>(destination->createInstances(1, GetTypeDescriptor<T>(), 0)));
        if (!clone) return PE_OUT_OF_MEMORY;
    }
    // Fetched before the copy, so a failure here leaves a reused clone's members untouched and the
    // record as it was.
    PWorldMatrix* matrix = CloneWorldMatrix(destination, record, &history, sourceMatrix);
    if (!matrix) {
        if (made) destination->releaseObject(static_cast<PBase*>(clone));
        return PE_OUT_OF_MEMORY;
    }
    copy(*clone, *source);
    // Must come after copy: a reflected copy could carry over the source's matrix pointer, and the
    // clone would then move with the source.
    clone->m_localToWorldMatrix = matrix;
    history.record(source, clone, GetTypeDescriptor<T>());
    record->m_clone = clone;
    record->m_cloneWorldMatrix = clone->m_localToWorldMatrix;
    record->m_sourceWorldMatrix = sourceMatrix;
    return PE_NOERR;
}

// Copies what the class descriptor of T describes, so lights and cameras need no list of members
// here. The locator, spline, trigger and sprite cloners name theirs one by one, and a new member
// of those classes must be added by hand.
template <class T>
void CopyReflectedMembers(T& clone, const T& source) {
    GetTypeDescriptor<T>()->copyMembers(static_cast<PBase*>(&clone), static_cast<const PBase*>(&source));
}

// The parameter values of one material into another's buffer, never past
// the end of either. The header (size word, variant, definitions) stays the
// clone's own: it is the same for buffers of one variant and holds pointers.
void CopyParameterBytes(const PMaterial& source, PMaterial& clone) {
    const PRendering::PParameterBuffer* from = source.m_parameterBuffer;
    PRendering::PParameterBuffer* to = clone.m_parameterBuffer;
    // Either material may lack a buffer, and a buffer shared by both already holds the values.
    if (!from || !to || from == to) return;
    PRendering::PParameterBuffer::copyParameters(to, from);
}

}  // namespace

PResult CloneLight(PCloneContext*, PRendering::PLight* source, PCluster* destination, PObjectCloneRecord* record,
                   PCloneHistoryBase* history) {
    return ClonePlainObject(source, destination, record, HistoryOrNull(history), CopyReflectedMembers<PRendering::PLight>);
}

PResult CloneOrthographicCamera(PCloneContext*, PCameraOrthographic* source, PCluster* destination,
                                PObjectCloneRecord* record, PCloneHistoryBase* history) {
    return ClonePlainObject(source, destination, record, HistoryOrNull(history), CopyReflectedMembers<PCameraOrthographic>);
}

PResult ClonePerspectiveCamera(PCloneContext*, PCameraPerspective* source, PCluster* destination,
                               PObjectCloneRecord* record, PCloneHistoryBase* history) {
    return ClonePlainObject(source, destination, record, HistoryOrNull(history), CopyReflectedMembers<PCameraPerspective>);
}

PResult CloneLocator(PCloneContext*, PGameplay::PLocator* source, PCluster* destination, PObjectCloneRecord* record,
                     PCloneHistoryBase* history) {
    // Only the name and the shape type are carried over besides the matrix. The result of setName
    // is dropped, so the name does not decide whether the clone succeeds.
    return ClonePlainObject(source, destination, record, HistoryOrNull(history),
                            [](PGameplay::PLocator& clone, const PGameplay::PLocator& from) {
                                (void)clone.setName(from.m_name.text());
                                clone.m_shapeType = from.m_shapeType;
                            });
}

PResult CloneSpline(PCloneContext*, PGameplay::PSpline* source, PCluster* destination, PObjectCloneRecord* record,
                    PCloneHistoryBase* history) {
    return ClonePlainObject(source, destination, record, HistoryOrNull(history),
                            [](PGameplay::PSpline& clone, const PGameplay::PSpline& from) {
                                const uint32_t count = from.m_controlPoints.getCount();
                                // A reused clone with the right number of points keeps its array.
                                // If a needed resize fails the copy stops here, because the loop
                                // would index by the source's count.
                                if (clone.m_controlPoints.getCount() != count &&
                                    clone.m_controlPoints.resize(count) != PE_NOERR)
                                    return;
                                for (uint32_t i = 0; i < count; ++i) {
                                    // x, y and z only: the fourth float is not a point's.
                                    clone.m_controlPoints[i].setX(from.m_controlPoints[i].getX());
                                    clone.m_controlPoints[i].setY(from.m_controlPoints[i].getY());
                                    clone.m_controlPoints[i].setZ(from.m_controlPoints[i].getZ());
                                }
                            });
}

PResult CloneTrigger(PCloneContext*, PGameplay::PTrigger* source, PCluster* destination, PObjectCloneRecord* record) {
    // There is no history parameter, so the null history stands in, and the caller keeps track of
    // the clone through the record alone.
    return ClonePlainObject(source, destination, record, GetNullCloneHistory(),
                            [](PGameplay::PTrigger& clone, const PGameplay::PTrigger& from) {
                                // Merges instead of replacing: receivers the clone already lists
                                // stay, even those the source lacks. A clone with A, null, B and a
                                // source with B, C ends as A, C, B. The receivers themselves are
                                // shared, not cloned.
                                for (PGameplay::PTriggerReceiverComponent* receiver : from.m_triggerReceivers) {
                                    bool listed = false;
                                    // Looked for afresh for each receiver, since an append may
                                    // move the array and leave an older pointer into it dangling.
                                    PGameplay::PTriggerReceiverComponent** hole = nullptr;
                                    for (PGameplay::PTriggerReceiverComponent*& entry : clone.m_triggerReceivers) {
                                        if (entry == receiver) listed = true;
                                        if (!entry && !hole) hole = &entry;
                                    }
                                    if (listed) continue;
                                    if (hole) *hole = receiver;
                                    else (void)clone.m_triggerReceivers.append(receiver);
                                }
                            });
}

PResult CloneSpriteAnimationInfoInstance(PCloneContext*, PSprite::PSpriteAnimationInfoInstance* source,
                                         PCluster* destination, PObjectCloneRecord* record) {
    return ClonePlainObject(
        source, destination, record, GetNullCloneHistory(),
        [](PSprite::PSpriteAnimationInfoInstance& clone, const PSprite::PSpriteAnimationInfoInstance& from) {
            // The clone shares the source's collection, so growing it below changes the collection
            // for both.
            clone.m_spriteCollection = from.m_spriteCollection;
            if (PSprite::PSpriteCollection* collection = clone.m_spriteCollection) {
                // The clone will add a sprite: a full collection grows by half plus one.
                (void)collection->map();
                // Read between map and unmap, as is the current count. A full collection of 10
                // grows to 10 + 5 + 1 = 16; the added one lets even a maximum of 0 or 1 grow, to 1
                // and 2.
                const uint32_t max = collection->m_maxSpriteCount;
                if (collection->m_currentSpriteCount == max) (void)collection->setMaxSpriteCount(max + max / 2 + 1);
                (void)collection->unmap();
            }
            clone.m_spriteAnimInfo = from.m_spriteAnimInfo;
            clone.m_interval = from.m_interval;
            clone.m_flipX = from.m_flipX;
            clone.m_flipY = from.m_flipY;
        });
}

PResult CloneEmitterInstance(PCloneContext*, PParticle::PEmitterInstance* source, PCluster* destination,
                             PObjectCloneRecord* record) {
    using PParticle::PEmitterInstance;
    PCloneHistoryBase& history = GetNullCloneHistory();
    PWorldMatrix* sourceMatrix = source->m_meshInstance.m_localToWorldMatrix;
    PParticle::PEmitter* emitter = source->getEmitter();
    // Chooses between the two ways to initialise. Without an emitter this is false, so the source
    // is then judged by its materials.
    const bool instanced = emitter && emitter->requiresInstancedMesh();
    PGeometry::PMesh* mesh = source->m_meshInstance.m_mesh;
    const PGeometry::PMaterialSet& materials = source->m_materialSet;
    // Refused before anything is made: no clone or world matrix stays in the
    // cluster without a record to find it by.
    if (instanced) {
        if (!mesh) return PE_NOT_FOUND;
        // Exactly one segment is accepted; a mesh with none or with several is refused.
        if (mesh->m_meshSegments.getCount() != 1) return PE_INVALID;
    } else if (materials.m_materials.getCount() == 0 || !materials.m_materials[0]) {
        return PE_NOT_FOUND;
    }
    // A clone from the history skips the making and the matrix, but unlike a plain object it is
    // still initialised again below.
    auto* clone = static_cast<PEmitterInstance*>(history.findClone(source));
    if (!clone) {
        clone = static_cast<PEmitterInstance*>(record->m_clone);
        const bool made = clone == nullptr;
        if (made) {
            // An emitter instance is made for an emitter: the source's.
            if (!emitter) return PE_NOT_FOUND;
            PInstanceList* list = destination->allocateInstanceList(1, GetTypeDescriptor<PEmitterInstance>(), 0);
            if (!list) return PE_OUT_OF_MEMORY;
            // The constructor needs the emitter, so a list of one slot is allocated and the object
            // is built in it by placement new instead of through createInstances.
            clone = ::new (list->slot(0)) PEmitterInstance(emitter);
        }
        PWorldMatrix* matrix = CloneWorldMatrix(destination, record, &history, sourceMatrix);
        if (!matrix) {
            if (made) destination->releaseObject(static_cast<PBase*>(clone));
            return PE_OUT_OF_MEMORY;
        }
        // Set before the initialise calls, because cloneMatrix, which they are given, is read back
        // from this member.
        clone->m_meshInstance.m_localToWorldMatrix = matrix;
        history.record(source, clone, GetTypeDescriptor<PEmitterInstance>());
    }
    PWorldMatrix* cloneMatrix = clone->m_meshInstance.m_localToWorldMatrix;
    const PResult result = instanced
                               ? clone->initialiseWithMesh(destination, mesh, cloneMatrix, source)
                               : clone->initialiseWithMaterial(destination, materials.m_materials[0], cloneMatrix, source);
    // Read again, as initialising may have put another matrix in the mesh instance; the bounds and
    // the record must name the one now in use.
    cloneMatrix = clone->m_meshInstance.m_localToWorldMatrix;
    // The flag and the bounds' matrix go together: with bit 0 set the bounds have no world matrix,
    // without it they follow the clone's. Both branches write both, since a reused clone may carry
    // the other state.
    if (source->m_meshInstance.m_flags & 1u) {
        clone->m_meshInstance.m_flags |= 1u;
        if (clone->m_meshInstanceBounds) clone->m_meshInstanceBounds->m_worldMatrix = nullptr;
    } else {
        clone->m_meshInstance.m_flags &= ~1u;
        if (clone->m_meshInstanceBounds) clone->m_meshInstanceBounds->m_worldMatrix = cloneMatrix;
    }
    clone->m_inheritParentVelocity = source->m_inheritParentVelocity;
    // The record is filled in even when initialising failed, so the clone that now exists can be
    // found and reused; the failure is still returned.
    record->m_clone = clone;
    record->m_cloneWorldMatrix = cloneMatrix;
    record->m_sourceWorldMatrix = sourceMatrix;
    return result;
}

// The source must not be null. The slot holds the clone between calls: a filled slot has its
// material refilled, an empty one receives a new material.
PResult CloneMaterial(PCloneContext*, PMaterial* source, PCluster* destination, PMaterial** slot,
                      PCloneHistoryBase* history) {
    PMaterial* clone = *slot;
    if (!clone) {
        // Materials are made by their effect variant, which gives the clone a parameter buffer of
        // the right layout. A source without a variant ends in the same error as a failed
        // creation.
        clone = source->m_effectVariant ? source->m_effectVariant->createMaterial(destination) : nullptr;
        if (!clone) return PE_OUT_OF_MEMORY;
    }
    CopyParameterBytes(*source, *clone);
    // The remap is kept in the material's own members and not in the parameter buffer, so it needs
    // a step of its own.
    if (source->m_remapFrom || source->m_remapTo) clone->setSceneRenderPassRemap(source->m_remapFrom, source->m_remapTo);
    *slot = clone;
    HistoryOrNull(history).record(source, clone, GetTypeDescriptor<PMaterial>());
    return PE_NOERR;
}

PResult CloneMaterialSet(PCloneContext*, PGeometry::PMaterialSet* source, PCluster* destination,
                         PGeometry::PMaterialSet** slot, PCloneHistoryBase* history, PCloneFilter filter) {
    PCloneHistoryBase& h = HistoryOrNull(history);
    filter = FilterOrDefault(filter);
    PGeometry::PMaterialSet* clone = *slot;
    if (!clone) {
        clone = static_cast<PGeometry::PMaterialSet*>(
            static_cast<PBase*>(destination->createInstances(1, GetTypeDescriptor<PGeometry::PMaterialSet>(), 0)));
        if (!clone) return PE_OUT_OF_MEMORY;
    }
    // A null source is allowed and gives an empty set, which is then not entered in the history.
    const uint32_t count = source ? source->m_materials.getCount() : 0;
    (void)clone->m_materials.resize(count);
    // Bounded by both counts, because the result of the resize is not looked at and the clone's
    // array may be shorter than the source's.
    for (uint32_t i = 0; i < count && i < clone->m_materials.getCount(); ++i) {
        PMaterial* material = source->m_materials[i];
        PTypedObject typed;
        typed.m_object = material;
        typed.m_classDescriptor = GetTypeDescriptor<PMaterial>();
        // The filter decides per material: accepted ones are cloned, refused ones are shared with
        // the source set. Null entries are never shown to it and stay null. The history is not
        // asked, so a material listed twice is cloned twice.
        if (material && filter(typed)) {
            PMaterial* made = material->m_effectVariant ? material->m_effectVariant->createMaterial(destination) : nullptr;
            if (made) {
                CopyParameterBytes(*material, *made);
                h.record(material, made, GetTypeDescriptor<PMaterial>());
            }
            // A material that could not be made leaves null in its place, so the positions of the
            // others still match the source's.
            clone->m_materials[i] = made;
        } else {
            clone->m_materials[i] = material;
        }
    }
    if (source) h.record(source, clone, GetTypeDescriptor<PGeometry::PMaterialSet>());
    *slot = clone;
    return PE_NOERR;
}

}  // namespace Zodiv::PCloning
