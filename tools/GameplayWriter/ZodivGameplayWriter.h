#pragma once
// Gameplay objects into clusters, in either byte order: locators, splines
// (with their equal-distance table and length, measured here), triggers with
// their types by name, and entities carrying gameplay components with their
// scripts. Writing needs the gameplay classes registered (the engine started
// or the gameplay module initialised).
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivMatrix.h"
#include "ZodivResult.h"
#include "ZodivVectormath.h"

namespace Zodiv::PGameplay {
class PSpline;
}

namespace zodivtools {

struct PLocatorSource {
    std::string m_name;             // empty: no name
    std::string m_shapeType = "Cross";  // by name, registered or not
    Vectormath::Aos::Matrix4 m_world = Vectormath::Aos::Matrix4::identity();
};

// One list of world matrices, then one of locators, in source order.
Zodiv::PResult WriteLocatorCluster(const std::vector<PLocatorSource>& locators, std::vector<uint8_t>& file,
                                   bool otherByteOrder = false);

struct PSplineSource {
    std::vector<Vectormath::Aos::Vector3> m_points;
    std::vector<Vectormath::Aos::Vector3> m_eulers;  // stored as given
    bool m_isLoop = false;
    float m_tension = 0.0f;
    Vectormath::Aos::Matrix4 m_world = Vectormath::Aos::Matrix4::identity();
    uint32_t m_samples = 64;  // entries of the distance table; 0 writes none (nor a length)
};

// Measures the curve (arc length by fine steps along each segment) and fills
// its length and a table of `samples` entries at equal distances: the segment
// and parameter there and the frame that looks along the curve with its x
// axis level (its y axis up as far as the curve lets it).
void BuildSplineDistanceTable(Zodiv::PGameplay::PSpline& spline, uint32_t samples);

// One list of world matrices, then one of splines, in source order.
Zodiv::PResult WriteSplineCluster(const std::vector<PSplineSource>& splines, std::vector<uint8_t>& file,
                                  bool otherByteOrder = false);

// A script as stored: its chunk (Lua source) and source name. Its function
// names are collected when a first context runs it.
struct PScriptSource {
    std::string m_sourceName;
    std::string m_chunk;
    bool m_isPersistent = false;
};

// One component of an entity; the fields its kind reads.
struct PComponentSource {
    enum class Kind { Quarry, TriggerReceiver, Scripted, Timer, SplineFollower, CameraController, Attachable };
    Kind m_kind = Kind::Quarry;
    // Quarry: its box in the entity's space.
    Vectormath::Aos::Vector3 m_min = Vectormath::Aos::Vector3(0.0f);
    Vectormath::Aos::Vector3 m_size = Vectormath::Aos::Vector3(0.0f);
    // Receiver: its script (an index into the scene's scripts, -1 none) and handlers.
    int32_t m_script = -1;
    std::string m_entryHandler;
    std::string m_exitHandler;
    // Scripted and camera controller (m_script too): entry points and scheduling.
    std::string m_entryPoint;
    std::string m_onLoad;
    std::string m_onUnload;
    uint32_t m_executionInterval = 1;
    bool m_suspendOnInitialization = false;
    // Timer (m_script and m_entryPoint too).
    float m_timeOut = 0.0f;
    // Spline follower: an index into the scene's splines (-1 none).
    int32_t m_spline = -1;
    float m_speed = 1.0f;
    float m_distanceTravelled = 0.0f;
    bool m_autoUpdate = true;
    // Camera controller.
    bool m_isMainCamera = false;
    bool m_isFollowCamera = false;
    // Attachable.
    Vectormath::Aos::Matrix4 m_offset = Vectormath::Aos::Matrix4::identity();
    bool m_isEnabled = true;
};

// An entity placed by its own world matrix, carrying components in list order.
struct PEntitySource {
    Vectormath::Aos::Matrix4 m_world = Vectormath::Aos::Matrix4::identity();
    std::vector<PComponentSource> m_components;
};

struct PTriggerSource {
    std::string m_type = "UnsetTrigger";  // by name; the loader finds or makes it
    Vectormath::Aos::Matrix4 m_world = Vectormath::Aos::Matrix4::identity();
    bool m_enabled = true;
    // Receivers to notify, as (entity, component) indices into the scene.
    std::vector<std::pair<uint32_t, uint32_t>> m_receivers;
};

struct PGameplaySceneSource {
    std::vector<PScriptSource> m_scripts;
    std::vector<PSplineSource> m_splines;  // measured as WriteSplineCluster does
    std::vector<PEntitySource> m_entities;
    std::vector<PTriggerSource> m_triggers;
};

// Lists in this order: world matrices (entities', triggers', then splines'),
// scripts, splines, entities, one list per component class present (in the
// order of the kinds), then triggers. 5 for an index that names nothing.
Zodiv::PResult WriteGameplayCluster(const PGameplaySceneSource& scene, std::vector<uint8_t>& file,
                                    bool otherByteOrder = false);

// Every sample gameplay cluster in both byte orders, each with a file name:
// seeds of the cluster loader's fuzz corpus.
std::vector<std::pair<std::string, std::vector<uint8_t>>> GameplaySeedFiles();

}  // namespace zodivtools
