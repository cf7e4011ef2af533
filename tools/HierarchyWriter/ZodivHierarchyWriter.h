#pragma once
// A node hierarchy written into one cluster with an object of every class
// hierarchy cloning copies, in either byte order:
//
//   root ── arm ── hand
//        ├─ lod
//        └─ fx
//
// root places a box mesh instance drawn with a named (published, so shared
// by clones) material set and a light; arm places a second box instance on
// an attach point that follows the root instance's matrix 0, an occluder
// instance of the engine's published cube and a locator; the rigid body
// (a box shape, a physics material, in a model) targets hand, so it follows
// arm through the target's parent; lod places a LOD group of two levels that
// share one mesh instance, the second level with one more; fx places a
// perspective and an orthographic camera, a trigger, a spline and a sprite
// animation instance (without a collection), and an emitter instance of an
// emitter drawing the box, with a material in its own set. The named set
// holds one material, "paint", published as well (no effect of its own: a
// drawing test gives it one). Four entities make hierarchies to instantiate
// by name: "sample" on root (listing it, with a script-owning component and
// an animatable component), "arm" and "fx" on theirs ("fx" also listing the
// emitter and sprite animation instances), and "grip", placed by nothing,
// whose instances component lists arm's locator. Writing and
// loading need the engine's classes (the engine started); the occluder's
// import resolves against the occluder module's cube. The emitter names no
// particle types, so none need registering.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

inline constexpr const char* HIERARCHY_MATERIAL_SET_ID = "hierarchy/sample#Materials";
inline constexpr const char* HIERARCHY_NODE_NAMES[5] = {"root", "arm", "hand", "lod", "fx"};
inline constexpr const char* HIERARCHY_PAINT_ID = "hierarchy/sample#Paint";
inline constexpr uint32_t HIERARCHY_ENTITY_COUNT = 4;
inline constexpr const char* HIERARCHY_ENTITY_NAMES[HIERARCHY_ENTITY_COUNT] = {"sample", "arm", "fx", "grip"};
// sample's script-owning component: its entry point and execution interval.
inline constexpr const char* HIERARCHY_SCRIPT_ENTRY_POINT = "tick";
inline constexpr uint32_t HIERARCHY_SCRIPT_INTERVAL = 3;
// Each node's translation in the world, x only.
inline constexpr float HIERARCHY_NODE_X[5] = {0.0f, 1.0f, 1.5f, -2.0f, 3.0f};

Zodiv::PResult WriteHierarchyCluster(std::vector<uint8_t>& file, bool otherByteOrder = false);

// The sample hierarchy in both byte orders, each with a file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> HierarchySeedFiles();

}  // namespace zodivtools
