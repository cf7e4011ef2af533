// Gameplay objects into clusters.
#include "ZodivGameplayWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Gameplay/ZodivAttachableComponent.h"
#include "Gameplay/ZodivGameplayComponents.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Scene/ZodivEntity.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivClusterWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;

namespace {

// Collects the writer's first refusal.
struct Check {
    // Calls to the writer go on after a refusal. The Write functions test this once, just before
    // writer.write(), and then return the code without having touched the caller's file.
    PResult m_result = PE_NOERR;
    void operator()(PResult result) {
        if (m_result == PE_NOERR) m_result = result;
    }
};

// Entry i of the list is worlds[i]; callers link objects to their matrices by that position. The
// PWorldMatrix objects are local, so the writer has to be done with them when addInstanceList
// returns.
uint32_t AddMatrices(PClusterWriter& writer, const std::vector<Matrix4>& worlds) {
    std::vector<PWorldMatrix> matrices(worlds.size());
    for (size_t i = 0; i < worlds.size(); ++i) matrices[i].setMatrix(worlds[i]);
    return writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), uint32_t(matrices.size()));
}

void AddText(PClusterWriter& writer, Check& check, uint32_t list, uint32_t object, const char* member,
             const std::string& text) {
    // An empty text adds no array, and the member stays as the object was constructed.
    if (text.empty()) return;
    // The terminating zero is part of the array: "door" is written as 5 bytes.
    const uint32_t bytes = uint32_t(text.size() + 1);
    check(writer.addArray(list, object, member, text.c_str(), bytes, bytes));
}

// A named value by name: a registered one, or a stand-in carrying a name the
// program may not know (registered only while it is written).
template <class T>
void AddNamedValue(PClusterWriter& writer, Check& check, uint32_t list, uint32_t object, const char* member,
                   const std::string& name) {
    if (T* found = T::FindObject(name.c_str())) {
        check(writer.addUserFixupPointer(list, object, member, found));
        return;
    }
    // Lives only to the end of this function, so the writer has to take the name during the call
    // below.
    T standIn(name.c_str());
    check(writer.addUserFixupPointer(list, object, member, &standIn));
}

// The frame looking along the direction, x level where it can be.
Quat FrameAlong(const Vector3& direction) {
    const float length = Vectormath::Aos::length(direction);
    // A zero vector has no direction to divide out; the identity rotation is used instead.
    if (length == 0.0f) return Quat(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3 z = direction / length;
    // With z nearly vertical, the cross product with the y axis would be close to zero and could
    // not be normalized, so the z axis takes its place. Direction (0, 3, 0) gives z = (0, 1, 0),
    // up = (0, 0, 1), x = (-1, 0, 0) and y = (0, 0, 1).
    const Vector3 up = std::fabs(z.getY()) > 0.999f ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(up, z));
    // z and x are perpendicular unit vectors, so y already has length one. Direction (4, 0, 0)
    // gives x = (0, 0, -1) and y = (0, 1, 0).
    const Vector3 y = Vectormath::Aos::cross(z, x);
    return Vectormath::Aos::normalize(Quat(Matrix3(x, y, z)));
}

}  // namespace

// Matrices and locators are added as two lists in the same order, so locator i points at matrix i.
// Names and shape types are attached afterwards, because they are addressed by the list handle and
// the index in it.
PResult WriteLocatorCluster(const std::vector<PLocatorSource>& locators, std::vector<uint8_t>& file,
                            bool otherByteOrder) {
    PClusterWriter writer(otherByteOrder);
    Check check;
    std::vector<Matrix4> worlds;
    for (const PLocatorSource& source : locators) worlds.push_back(source.m_world);
    const uint32_t matrixList = AddMatrices(writer, worlds);
    std::vector<PLocator> objects(locators.size());
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PLocator>(), objects.data(), uint32_t(objects.size()));
    for (uint32_t i = 0; i < locators.size(); ++i) {
        check(writer.addPointer(list, i, "m_localToWorldMatrix", matrixList, i));
        AddText(writer, check, list, i, "m_name.m_buffer", locators[i].m_name);
        AddNamedValue<PLocatorShapeType>(writer, check, list, i, "m_shapeType", locators[i].m_shapeType);
    }
    if (check.m_result != PE_NOERR) return check.m_result;
    return writer.write(file);
}

// Measures the curve as short chords, then places the samples at equal distances along it and
// stores for each the segment, the parameter in it and a rotation along the curve. The control
// points, loop flag and tension must be set before the call, as the segments are read from the
// spline here.
void BuildSplineDistanceTable(PSpline& spline, uint32_t samples) {
    constexpr uint32_t kSteps = 64;  // chords per segment when measuring
    const uint32_t segments = spline.getSegmentCount();
    // Cleared before the early return, so a spline without segments, or a call for zero samples,
    // ends with length 0 and an empty table rather than older values.
    spline.m_totalLength = 0.0f;
    spline.m_distanceTable.resize(0);
    if (samples == 0 || segments == 0) return;
    // Arc length at the end of every step, in curve order.
    std::vector<double> along(size_t(segments) * kSteps);
    // Summed in double, since adding many short chords in float would build up rounding error.
    double total = 0.0;
    for (uint32_t s = 0; s < segments; ++s) {
        const PSpline::Segment curve = spline.getSegment(int32_t(s));
        // Restarts at the segment's own beginning, so the sum holds chords within segments and
        // none between them.
        Vector3 previous = curve.point(0.0f);
        for (uint32_t k = 1; k <= kSteps; ++k) {
            const Vector3 point = curve.point(float(k) / kSteps);
            total += Vectormath::Aos::length(point - previous);
            // Segment 1 fills entries 64 (k = 1) to 127 (k = 64), each the distance from the start
            // of the whole curve to the end of that step.
            along[size_t(s) * kSteps + k - 1] = total;
            previous = point;
        }
    }
    spline.m_totalLength = float(total);
    spline.m_distanceTable.resize(samples);
    // Kept across samples: the targets rise with k, so the search goes on from the last step found
    // and passes over the steps once in all.
    size_t step = 0;
    for (uint32_t k = 0; k < samples; ++k) {
        // Dividing by samples rather than samples - 1 leaves the end of the curve out: length 16
        // with 4 samples gives targets 0, 4, 8 and 12.
        const double target = total * k / samples;
        while (step + 1 < along.size() && along[step] < target) ++step;
        const double end = along[step];
        const double start = step == 0 ? 0.0 : along[step - 1];
        // The share of this step's chord that lies before the target. A chord of no length, as
        // coinciding control points can give, counts as 0 instead of dividing by zero.
        const double within = end > start ? (target - start) / (end - start) : 0.0;
        const uint32_t segment = uint32_t(step / kSteps);
        // Step 70 with within = 0.5 is segment 1 and t = (6 + 0.5) / 64 = 0.1015625. The clamp
        // keeps t from leaving its step; even step 63 with a full share gives just 1.
        const float t = float((double(step % kSteps) + std::min(std::max(within, 0.0), 1.0)) / kSteps);
        PSplineDistanceSample& sample = spline.m_distanceTable[k];
        sample.m_segmentIndex = segment;
        sample.m_t = t;
        // Holds the sample's distance from the start of the curve, in the unit of m_totalLength.
        sample.m_reserved = float(target);
        const Quat q = FrameAlong(spline.getSegmentDirection(int32_t(segment), t));
        sample.m_rotation[0] = q.getX();
        sample.m_rotation[1] = q.getY();
        sample.m_rotation[2] = q.getZ();
        sample.m_rotation[3] = q.getW();
    }
}

// Each spline exists twice, at the same index: measured carries the filled arrays, objects just
// the plain members. The object list is added first and the arrays of measured are attached to it
// by index, so both vectors must keep the order of splines.
PResult WriteSplineCluster(const std::vector<PSplineSource>& splines, std::vector<uint8_t>& file, bool otherByteOrder) {
    PClusterWriter writer(otherByteOrder);
    Check check;
    std::vector<Matrix4> worlds;
    for (const PSplineSource& source : splines) worlds.push_back(source.m_world);
    const uint32_t matrixList = AddMatrices(writer, worlds);
    // Measured on full copies; written with empty arrays, which follow as array data.
    std::vector<PSpline> measured(splines.size());
    std::vector<PSpline> objects(splines.size());
    for (size_t i = 0; i < splines.size(); ++i) {
        const PSplineSource& source = splines[i];
        PSpline& curve = measured[i];
        curve.m_isLoop = source.m_isLoop;
        curve.m_tension = source.m_tension;
        // The points have to be in place before the distance table is built from them.
        curve.m_controlPoints.resize(uint32_t(source.m_points.size()));
        for (size_t p = 0; p < source.m_points.size(); ++p) curve.m_controlPoints[uint32_t(p)] = source.m_points[p];
        BuildSplineDistanceTable(curve, source.m_samples);
        objects[i].m_isLoop = curve.m_isLoop;
        objects[i].m_tension = curve.m_tension;
        // The length is known only after measuring, so it is copied before the list is added.
        objects[i].m_totalLength = curve.m_totalLength;
    }
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PSpline>(), objects.data(), uint32_t(objects.size()));
    for (uint32_t i = 0; i < splines.size(); ++i) {
        check(writer.addPointer(list, i, "m_localToWorldMatrix", matrixList, i));
        const PSpline& curve = measured[i];
        // Taken straight from the source, as the measuring does not use them.
        const auto& eulers = splines[i].m_eulers;
        // A spline with no points, angles or samples gets no array for that member, which stays
        // empty as constructed.
        if (curve.m_controlPoints.getCount() != 0)
            check(writer.addArray(list, i, "m_controlPoints", curve.m_controlPoints.getData(),
                                  curve.m_controlPoints.getCount() * uint32_t(sizeof(Vector3)),
                                  curve.m_controlPoints.getCount()));
        if (!eulers.empty())
            check(writer.addArray(list, i, "m_eulers", eulers.data(), uint32_t(eulers.size() * sizeof(Vector3)),
                                  uint32_t(eulers.size())));
        if (curve.m_distanceTable.getCount() != 0)
            check(writer.addArray(list, i, "m_distanceTable", curve.m_distanceTable.getData(),
                                  curve.m_distanceTable.getCount() * uint32_t(sizeof(PSplineDistanceSample)),
                                  curve.m_distanceTable.getCount()));
    }
    if (check.m_result != PE_NOERR) return check.m_result;
    return writer.write(file);
}

namespace {

// Where one component of an entity was written.
struct Slot {
    // The handle addInstanceList returned for the component's kind.
    uint32_t m_list = 0;
    // The position within that list, not within the entity.
    uint32_t m_index = 0;
};

// Typed objects start as (none, PBase): the class is stored by name.
void AddEmptyTypedObject(PClusterWriter& writer, Check& check, uint32_t list, uint32_t object, const std::string& path) {
    // The member path is joined from both names: "m_targetObject" becomes
    // "m_targetObject.m_classDescriptor".
    check(writer.addUserFixupPointer(list, object, (path + ".m_classDescriptor").c_str(), GetTypeDescriptor<PBase>()));
}

// The components of one kind, in scene order, as one list of class T: each
// object is prepared from its source before the list is copied, then linked.
template <class T, class Prepare, class Link>
void AddComponents(PClusterWriter& writer, const PGameplaySceneSource& scene, PComponentSource::Kind kind,
                   std::vector<std::vector<Slot>>& slots, Prepare&& prepare, Link&& link) {
    // Pairs of (entity, component) indices. A pair's position here is also its object's index in
    // the written list, which ties the loops below together.
    std::vector<std::pair<uint32_t, uint32_t>> owners;
    for (uint32_t e = 0; e < scene.m_entities.size(); ++e)
        for (uint32_t c = 0; c < scene.m_entities[e].m_components.size(); ++c)
            if (scene.m_entities[e].m_components[c].m_kind == kind) owners.emplace_back(e, c);
    // A kind the scene lacks adds no list; past this point objects[0] exists.
    if (owners.empty()) return;
    std::vector<T> objects(owners.size());
    for (uint32_t i = 0; i < owners.size(); ++i)
        prepare(objects[i], scene.m_entities[owners[i].first].m_components[owners[i].second]);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<T>(), static_cast<PBase*>(&objects[0]),
                                                 uint32_t(objects.size()));
    for (uint32_t i = 0; i < owners.size(); ++i) {
        // Records where the component went, so that entities and triggers can point at it later.
        // In the sample scene the receiver is component 0 of entity 1, and as the first of its
        // kind it gives slots[1][0] = {list, 0}.
        slots[owners[i].first][owners[i].second] = {list, i};
        link(list, i, scene.m_entities[owners[i].first].m_components[owners[i].second]);
    }
}

}  // namespace

// Checks the scene's indices, then adds the lists in order of need: matrices, scripts, splines,
// entities, components. A pointer needs the list handles of both its ends, so components are
// linked to scripts and splines as they are added, while entity chains and trigger receivers wait
// until all slots are known. A scene with a bad index gives PE_INVALID before anything is written.
PResult WriteGameplayCluster(const PGameplaySceneSource& scene, std::vector<uint8_t>& file, bool otherByteOrder) {
    const uint32_t entityCount = uint32_t(scene.m_entities.size());
    const int32_t scriptCount = int32_t(scene.m_scripts.size());
    // -1 stands for no script or no spline. Other values are used below as list indices without
    // another test, so they must be in range here.
    for (const PEntitySource& entity : scene.m_entities)
        for (const PComponentSource& component : entity.m_components)
            if (component.m_script < -1 || component.m_script >= scriptCount || component.m_spline < -1 ||
                component.m_spline >= int32_t(scene.m_splines.size()))
                return PE_INVALID;
    // A receiver must name an existing component of the TriggerReceiver kind. The entity index is
    // tested first because the later conditions index with it.
    for (const PTriggerSource& trigger : scene.m_triggers)
        for (const auto& [e, c] : trigger.m_receivers)
            if (e >= entityCount || c >= scene.m_entities[e].m_components.size() ||
                scene.m_entities[e].m_components[c].m_kind != PComponentSource::Kind::TriggerReceiver)
                return PE_INVALID;

    PClusterWriter writer(otherByteOrder);
    Check check;
    // One matrix list serves three owners, in the order entities, triggers, splines. The sample
    // scene has three of each: matrices 0 to 2, 3 to 5 and 6 to 8. Changing this order means
    // changing the indices used in the links below.
    std::vector<Matrix4> worlds;
    for (const PEntitySource& entity : scene.m_entities) worlds.push_back(entity.m_world);
    for (const PTriggerSource& trigger : scene.m_triggers) worlds.push_back(trigger.m_world);
    for (const PSplineSource& spline : scene.m_splines) worlds.push_back(spline.m_world);
    const uint32_t matrixList = worlds.empty() ? 0 : AddMatrices(writer, worlds);

    // Stays 0 when there are no scripts, and is then not used: the check above has refused any
    // script index but -1.
    uint32_t scriptList = 0;
    std::vector<PScripting::PScript> scripts(scene.m_scripts.size());
    if (!scripts.empty()) {
        for (size_t i = 0; i < scripts.size(); ++i) scripts[i].m_isPersistent = scene.m_scripts[i].m_isPersistent;
        scriptList = writer.addInstanceList(GetTypeDescriptor<PScripting::PScript>(), scripts.data(),
                                            uint32_t(scripts.size()));
        for (uint32_t i = 0; i < scripts.size(); ++i) {
            // Written by its size without a terminating zero, unlike the source name, which goes
            // through AddText.
            const std::string& chunk = scene.m_scripts[i].m_chunk;
            if (!chunk.empty())
                check(writer.addArray(scriptList, i, "m_scriptChunk", chunk.data(), uint32_t(chunk.size()),
                                      uint32_t(chunk.size())));
            AddText(writer, check, scriptList, i, "m_sourceName.m_buffer", scene.m_scripts[i].m_sourceName);
        }
    }

    // Splines: measured, written with empty arrays that follow as array data.
    uint32_t splineList = 0;
    // As in WriteSplineCluster, measured holds the filled arrays and curves the plain members that
    // go into the list; both share the scene's spline index.
    std::vector<PSpline> measured(scene.m_splines.size()), curves(scene.m_splines.size());
    if (!curves.empty()) {
        for (size_t i = 0; i < curves.size(); ++i) {
            const PSplineSource& source = scene.m_splines[i];
            measured[i].m_isLoop = curves[i].m_isLoop = source.m_isLoop;
            measured[i].m_tension = curves[i].m_tension = source.m_tension;
            check(measured[i].m_controlPoints.resize(uint32_t(source.m_points.size())));
            for (size_t p = 0; p < source.m_points.size(); ++p) measured[i].m_controlPoints[uint32_t(p)] = source.m_points[p];
            BuildSplineDistanceTable(measured[i], source.m_samples);
            curves[i].m_totalLength = measured[i].m_totalLength;
        }
        splineList = writer.addInstanceList(GetTypeDescriptor<PSpline>(), static_cast<PBase*>(&curves[0]),
                                            uint32_t(curves.size()));
        // The spline matrices follow those of the entities and triggers: 3 + 3 = 6 in the sample
        // scene, so spline 1 uses matrix 7.
        const uint32_t firstMatrix = entityCount + uint32_t(scene.m_triggers.size());
        for (uint32_t i = 0; i < curves.size(); ++i) {
            check(writer.addPointer(splineList, i, "m_localToWorldMatrix", matrixList, firstMatrix + i));
            const PSpline& curve = measured[i];
            if (curve.m_controlPoints.getCount() != 0)
                check(writer.addArray(splineList, i, "m_controlPoints", curve.m_controlPoints.getData(),
                                      curve.m_controlPoints.getCount() * uint32_t(sizeof(Vector3)),
                                      curve.m_controlPoints.getCount()));
            if (curve.m_distanceTable.getCount() != 0)
                check(writer.addArray(splineList, i, "m_distanceTable", curve.m_distanceTable.getData(),
                                      curve.m_distanceTable.getCount() * uint32_t(sizeof(PSplineDistanceSample)),
                                      curve.m_distanceTable.getCount()));
        }
    }

    uint32_t entityList = 0;
    std::vector<PEntity> entities(entityCount);
    // The entities go in unlinked; their matrix and first component are set near the end, when the
    // slots are filled.
    if (entityCount != 0) entityList = writer.addInstanceList(GetTypeDescriptor<PEntity>(), entities.data(), entityCount);
    // slots[e][c] mirrors component c of entity e in the scene. It is sized in advance because
    // AddComponents assigns by index, one kind at a time.
    std::vector<std::vector<Slot>> slots(entityCount);
    for (uint32_t e = 0; e < entityCount; ++e) slots[e].resize(scene.m_entities[e].m_components.size());

    using Kind = PComponentSource::Kind;
    // Takes any arguments, so it can serve as the prepare or the link step of a kind that needs
    // none.
    const auto nothing = [](auto&&...) {};
    AddComponents<PQuarryComponent>(
        writer, scene, Kind::Quarry, slots,
        [](PQuarryComponent& quarry, const PComponentSource& c) {
            quarry.m_min = c.m_min;
            quarry.m_size = c.m_size;
        },
        nothing);
    AddComponents<PTriggerReceiverComponent>(
        writer, scene, Kind::TriggerReceiver, slots, nothing, [&](uint32_t list, uint32_t i, const PComponentSource& c) {
            // Without a script the pointer is not written and the member stays as constructed.
            if (c.m_script >= 0) check(writer.addPointer(list, i, "m_script", scriptList, uint32_t(c.m_script)));
            AddText(writer, check, list, i, "m_entryHandler.m_entryPoint.m_buffer", c.m_entryHandler);
            AddText(writer, check, list, i, "m_exitHandler.m_entryPoint.m_buffer", c.m_exitHandler);
            // Both handlers need their class entry even when the entry point names are empty.
            AddEmptyTypedObject(writer, check, list, i, "m_entryHandler.m_handler");
            AddEmptyTypedObject(writer, check, list, i, "m_exitHandler.m_handler");
        });
    // The script-owning kinds: their script and entry points.
    const auto scriptOwner = [&](uint32_t list, uint32_t i, const PComponentSource& c) {
        // scriptList is already set here: the scripts were added before any component, and a
        // non-negative index implies that there are some.
        if (c.m_script >= 0) check(writer.addPointer(list, i, "m_script", scriptList, uint32_t(c.m_script)));
        AddText(writer, check, list, i, "m_entryPoint.m_buffer", c.m_entryPoint);
    };
    // Adds the load and unload entry points to what scriptOwner links; the scripted and camera
    // kinds share it.
    const auto scripted = [&](uint32_t list, uint32_t i, const PComponentSource& c) {
        scriptOwner(list, i, c);
        AddText(writer, check, list, i, "m_onLoadEntryPoint.m_buffer", c.m_onLoad);
        AddText(writer, check, list, i, "m_onUnloadEntryPoint.m_buffer", c.m_onUnload);
    };
    // Takes the PScriptedComponent base, so the camera controller's prepare step can call it on
    // its own object too.
    const auto scheduling = [](PScriptedComponent& component, const PComponentSource& c) {
        component.m_executionInterval = c.m_executionInterval;
        component.m_suspendOnInitialization = c.m_suspendOnInitialization;
    };
    AddComponents<PScriptedComponent>(writer, scene, Kind::Scripted, slots, scheduling, scripted);
    // A timer links its script and entry point but has no load or unload entry points, hence
    // scriptOwner rather than scripted.
    AddComponents<PTimerComponent>(
        writer, scene, Kind::Timer, slots, [](PTimerComponent& timer, const PComponentSource& c) { timer.m_timeOut = c.m_timeOut; },
        scriptOwner);
    AddComponents<PSplineFollowerComponent>(
        writer, scene, Kind::SplineFollower, slots,
        [](PSplineFollowerComponent& follower, const PComponentSource& c) {
            follower.m_speed = c.m_speed;
            follower.m_distanceTravelled = c.m_distanceTravelled;
            follower.m_autoUpdate = c.m_autoUpdate;
        },
        [&](uint32_t list, uint32_t i, const PComponentSource& c) {
            // The spline index counts in scene order, which is also the order of the spline list.
            if (c.m_spline >= 0) check(writer.addPointer(list, i, "m_spline", splineList, uint32_t(c.m_spline)));
        });
    AddComponents<PCameraControllerComponent>(
        writer, scene, Kind::CameraController, slots,
        [&](PCameraControllerComponent& controller, const PComponentSource& c) {
            scheduling(controller, c);
            controller.m_isMainCamera = c.m_isMainCamera;
            controller.m_isFollowCamera = c.m_isFollowCamera;
        },
        scripted);
    AddComponents<PAttachableComponent>(
        writer, scene, Kind::Attachable, slots,
        [](PAttachableComponent& attachable, const PComponentSource& c) {
            attachable.m_offsetMatrix = c.m_offset;
            attachable.m_isEnabled = c.m_isEnabled;
        },
        [&](uint32_t list, uint32_t i, const PComponentSource&) {
            // Neither object is linked to anything here; both get just their empty class entry.
            AddEmptyTypedObject(writer, check, list, i, "m_targetObject");
            AddEmptyTypedObject(writer, check, list, i, "m_attachedObject");
        });

    // Chains the components of an entity in scene order, whatever kind list each is in. Entity 0
    // of the sample scene points at its quarry, whose m_next is the scripted component, whose
    // m_next is the spline follower. The order in which the kinds were added therefore does not
    // show in the chain.
    for (uint32_t e = 0; e < entityCount; ++e) {
        check(writer.addPointer(entityList, e, "m_worldMatrix", matrixList, e));
        const std::vector<Slot>& own = slots[e];
        // An entity without components gets no first pointer.
        if (!own.empty()) check(writer.addPointer(entityList, e, "m_firstComponent", own[0].m_list, own[0].m_index));
        for (size_t c = 0; c < own.size(); ++c) {
            check(writer.addPointer(own[c].m_list, own[c].m_index, "m_entity", entityList, e));
            // The last component's m_next is not written, which leaves it as constructed and ends
            // the chain.
            if (c + 1 < own.size())
                check(writer.addPointer(own[c].m_list, own[c].m_index, "m_next", own[c + 1].m_list, own[c + 1].m_index));
        }
    }

    std::vector<PTrigger> triggers(scene.m_triggers.size());
    if (!triggers.empty()) {
        for (size_t t = 0; t < triggers.size(); ++t) triggers[t].m_enabled = scene.m_triggers[t].m_enabled;
        const uint32_t list =
            writer.addInstanceList(GetTypeDescriptor<PTrigger>(), triggers.data(), uint32_t(triggers.size()));
        for (uint32_t t = 0; t < triggers.size(); ++t) {
            const PTriggerSource& source = scene.m_triggers[t];
            // Trigger matrices start after those of the entities: with three entities, trigger 1
            // uses matrix 4.
            check(writer.addPointer(list, t, "m_localToWorldMatrix", matrixList, entityCount + t));
            AddNamedValue<PTriggerType>(writer, check, list, t, "m_type", source.m_type);
            if (source.m_receivers.empty()) continue;
            // The array is given its size first; the loop then fills its elements one by one.
            check(writer.addPointerArray(list, t, "m_triggerReceivers.m_u", uint32_t(source.m_receivers.size())));
            for (uint32_t k = 0; k < source.m_receivers.size(); ++k) {
                // The indices were checked at the top, so the slot exists and belongs to a
                // receiver component. DoorZone's receiver {1, 0} reads slots[1][0].
                const Slot& slot = slots[source.m_receivers[k].first][source.m_receivers[k].second];
                // The last argument, k, selects the element of the array that the pointer goes
                // into.
                check(writer.addPointer(list, t, "m_triggerReceivers.m_u", slot.m_list, slot.m_index, 0, k));
            }
        }
    }
    if (check.m_result != PE_NOERR) return check.m_result;
    return writer.write(file);
}

namespace {

// The third locator has an empty name, which covers the case where AddText adds nothing.
std::vector<PLocatorSource> SampleLocators() {
    return {{"spawn_a", "Cross", Matrix4::translation(Vector3(1.0f, 0.0f, -2.0f))},
            {"door", "Cube", Matrix4::rotationY(0.5f)},
            {"", "Plane", Matrix4::identity()}};
}

// Three cases for the spline writer: an open curve with angles, a loop with its own tension and 16
// samples, and a single point with zero samples, which gets no distance table and length 0.
std::vector<PSplineSource> SampleSplines() {
    PSplineSource open;
    open.m_points = {Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 0.0f, 0.0f), Vector3(4.0f, 0.0f, 4.0f),
                     Vector3(8.0f, 2.0f, 4.0f)};
    open.m_eulers = {Vector3(0.0f), Vector3(0.0f, 1.5f, 0.0f), Vector3(0.0f), Vector3(0.0f)};
    open.m_world = Matrix4::translation(Vector3(0.0f, 1.0f, 0.0f));
    PSplineSource loop;
    loop.m_points = {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 2.0f)};
    loop.m_isLoop = true;
    loop.m_tension = 0.5f;
    loop.m_samples = 16;
    PSplineSource bare;
    bare.m_points = {Vector3(1.0f, 2.0f, 3.0f)};
    bare.m_samples = 0;
    return {open, loop, bare};
}

// Two entities, a quarry and a receiver with its script, and triggers of a
// program type, a new type and one whose name is too long to be made.
PGameplaySceneSource SampleScene() {
    // Holds seven components, one for each kind WriteGameplayCluster adds. They refer to one
    // another by index: script 0 is the Lua chunk below and spline 0 the open curve of
    // SampleSplines.
    PGameplaySceneSource scene;
    scene.m_scripts = {{"scripts/doors.lua", "function onEnter(d) end\nfunction onExit(d) end\n", false}};
    // Sets no kind and so relies on the default of PComponentSource.
    PComponentSource quarry;
    quarry.m_min = Vector3(-0.5f, 0.0f, -0.5f);
    quarry.m_size = Vector3(1.0f, 2.0f, 1.0f);
    PComponentSource receiver;
    receiver.m_kind = PComponentSource::Kind::TriggerReceiver;
    receiver.m_script = 0;
    receiver.m_entryHandler = "onEnter";
    receiver.m_exitHandler = "onExit";
    PComponentSource scripted;
    scripted.m_kind = PComponentSource::Kind::Scripted;
    scripted.m_script = 0;
    scripted.m_entryPoint = "onEnter";
    scripted.m_onLoad = "onExit";
    scripted.m_executionInterval = 3;
    PComponentSource timer;
    timer.m_kind = PComponentSource::Kind::Timer;
    timer.m_timeOut = 2.5f;
    PComponentSource follower;
    follower.m_kind = PComponentSource::Kind::SplineFollower;
    follower.m_spline = 0;
    follower.m_speed = 4.0f;
    PComponentSource camera;
    camera.m_kind = PComponentSource::Kind::CameraController;
    camera.m_script = 0;
    camera.m_isFollowCamera = true;
    PComponentSource attachable;
    attachable.m_kind = PComponentSource::Kind::Attachable;
    attachable.m_offset = Matrix4::translation(Vector3(0.0f, 1.0f, 0.0f));
    scene.m_splines = SampleSplines();
    scene.m_entities = {{Matrix4::translation(Vector3(2.0f, 0.0f, 0.0f)), {quarry, scripted, follower}},
                        {Matrix4::identity(), {receiver, timer}},
                        {Matrix4::identity(), {camera, attachable}}};
    // {1, 0} is the receiver in entity 1. If the components above are reordered, this pair has to
    // follow, or the whole scene is refused with PE_INVALID.
    scene.m_triggers = {{"DoorZone", Matrix4::identity(), true, {{1, 0}}},
                        {"UnsetTrigger", Matrix4::translation(Vector3(0.0f, 0.0f, 4.0f)), false, {}},
                        {std::string(64, 'x'), Matrix4::identity(), true, {}}};
    return scene;
}

}  // namespace

// Runs the three writers on the samples in native and then swapped byte order, giving names such
// as gameplay_scene and gameplay_scene_swapped. A cluster that fails to write is left out of the
// result without a message, so the list can hold fewer than six files. The engine must be running
// during the call; the returned bytes can be used after it ends, as gameplay_seeds does.
std::vector<std::pair<std::string, std::vector<uint8_t>>> GameplaySeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool swapped : {false, true}) {
        const std::string order = swapped ? "_swapped" : "";
        std::vector<uint8_t> bytes;
        if (WriteLocatorCluster(SampleLocators(), bytes, swapped) == PE_NOERR)
            files.emplace_back("gameplay_locators" + order, bytes);
        // The bytes were copied into files, so the same buffer can be emptied and used for the
        // next cluster.
        bytes.clear();
        if (WriteSplineCluster(SampleSplines(), bytes, swapped) == PE_NOERR)
            files.emplace_back("gameplay_splines" + order, bytes);
        bytes.clear();
        if (WriteGameplayCluster(SampleScene(), bytes, swapped) == PE_NOERR)
            files.emplace_back("gameplay_scene" + order, bytes);
    }
    return files;
}

}  // namespace zodivtools
