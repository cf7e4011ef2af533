#pragma once
// One cloner per scene-object class. Each reuses the clone the history
// knows, else takes the record's object or creates one in the destination,
// gives it a clone of the source's world matrix (the record's matrix when it
// carries one, overwritten with the source's values), copies what the class
// needs, and reports clone and matrices in the record. 0, or 13 when an
// object cannot be made; the emitter-instance cloner also 19 and 5.
#include "Cloning/ZodivCloneRecords.h"

namespace Zodiv {

class PCameraOrthographic;
class PCameraPerspective;
namespace PGeometry {
class PMaterialSet;
}
namespace PGameplay {
class PLocator;
class PSpline;
class PTrigger;
}  // namespace PGameplay
namespace PParticle {
class PEmitterInstance;
}
namespace PRendering {
class PLight;
class PMaterial;
}  // namespace PRendering
namespace PSprite {
class PSpriteAnimationInfoInstance;
}

namespace PCloning {

class PCloneHistoryBase;

// The record's clone world matrix, or the history's clone of the source's
// (a new identity matrix when there is none); the source's matrix values
// copied in. Null when no matrix can be had.
PWorldMatrix* CloneWorldMatrix(PCluster* destination, PObjectCloneRecord* record, PCloneHistoryBase* history,
                               PWorldMatrix* source);
PWorldMatrix* CloneWorldMatrix(PCluster* destination, PWorldMatrix* recordMatrix, PCloneHistoryBase* history,
                               PWorldMatrix* source);

// Every reflected member copied.
PResult CloneLight(PCloneContext* context, PRendering::PLight* source, PCluster* destination,
                   PObjectCloneRecord* record, PCloneHistoryBase* history);
PResult CloneOrthographicCamera(PCloneContext* context, PCameraOrthographic* source, PCluster* destination,
                                PObjectCloneRecord* record, PCloneHistoryBase* history);
PResult ClonePerspectiveCamera(PCloneContext* context, PCameraPerspective* source, PCluster* destination,
                               PObjectCloneRecord* record, PCloneHistoryBase* history);
// Name (an owned copy) and shape type.
PResult CloneLocator(PCloneContext* context, PGameplay::PLocator* source, PCluster* destination,
                     PObjectCloneRecord* record, PCloneHistoryBase* history);
// Control points only (x, y and z); tension, loop flag and angles stay the defaults.
PResult CloneSpline(PCloneContext* context, PGameplay::PSpline* source, PCluster* destination,
                    PObjectCloneRecord* record, PCloneHistoryBase* history);
// Receivers, each once; always the null history.
PResult CloneTrigger(PCloneContext* context, PGameplay::PTrigger* source, PCluster* destination,
                     PObjectCloneRecord* record);
// The shared collection (grown by half plus one when full), animation, interval
// and flips; always the null history.
PResult CloneSpriteAnimationInfoInstance(PCloneContext* context, PSprite::PSpriteAnimationInfoInstance* source,
                                         PCluster* destination, PObjectCloneRecord* record);
// Set up from the source for its mesh or its first material; always the null history.
PResult CloneEmitterInstance(PCloneContext* context, PParticle::PEmitterInstance* source, PCluster* destination,
                             PObjectCloneRecord* record);
// A material of the same variant with the source's parameter bytes and remap pair.
PResult CloneMaterial(PCloneContext* context, PRendering::PMaterial* source, PCluster* destination,
                      PRendering::PMaterial** slot, PCloneHistoryBase* history);
// Each material cloned or shared as the filter decides; a null entry stays null.
PResult CloneMaterialSet(PCloneContext* context, PGeometry::PMaterialSet* source, PCluster* destination,
                         PGeometry::PMaterialSet** slot, PCloneHistoryBase* history, PCloneFilter filter);

}  // namespace PCloning
}  // namespace Zodiv
