#pragma once
// A field's cluster, as a stage's field model takes it: the visible and the
// collision meshes in one. Each surface is a triangle mesh in stage space
// with one material and a static rigid body of the same triangles, whose
// target node bears the surface's name. The material names the surface's
// collision attributes (a float parameter above 0 per attribute, by the
// attribute's name) and holds its texture in "TextureSampler"; the texture's
// file name tells the touch material ("touch_stone00" ...). The cluster
// publishes its mesh instances under ids holding the surface names and its
// textures under their file names, and imports the textures back by those
// names as a stage importing its texture package does. Since published ids
// are unique in a process, one copy of a field cluster is loaded at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}

namespace kzrtools {

struct FieldSurface {
    std::string m_name;              // the body's target node; no surface name may hold another
    std::vector<float> m_vertices;   // float triples, stage space
    std::vector<uint32_t> m_indices;  // three per triangle
    uint32_t m_attributes = 0;       // collision attribute bits (bit i: the i-th attribute name)
    std::string m_texture;           // its file name ("touch_sand00.dds"); empty: no texture
};

struct FieldSource {
    // Put before every published id, so that the ids of one field differ
    // from another's.
    std::string m_idPrefix = "field/";
    std::vector<FieldSurface> m_surfaces;
};

// The sample field, in the game's units (a heroine is 40 across and 170
// high); every surface also carries "player" and "none_player", so that
// every character's mask meets it:
// - "ground": the plateau, its top at y 0 for x and z from -1000 to 1000,
//   its sides on -x, -z and +z down to y -500; ground; "touch_ground00".
// - "slope": a ramp on the plateau rising along +x from (x 200, y 0) to
//   (x 600, y 200), a top at y 200 to x 800 and its back face down to y 0
//   at x 800, z from -300 to 300; ground; "touch_sand00".
// - "step": a block 20 high, x from -600 to -400, z from -300 to 300;
//   ground; "touch_metal00".
// - "wall": a slab 400 high and 40 thick, its front face at z 600, x from
//   -1000 to 1000; wall; "touch_stone00".
// - "cliff": the plateau's +x edge, a face at x 1000 from y -500 to 300, z
//   from -1000 to 1000; cliff; "field_edge.dds" (no touch material).
// - "lowland": a floor at y -500, x and z from -3000 to 3000; ground;
//   "touch_water00".
// - "screen": the camera's own body, a slab 300 high and 40 thick on the
//   plateau, x from -400 to 400, its front face at z -800 (towards +z) and
//   its back at z -840; "cam" alone: it keeps the gameplay camera's eye in
//   front of it while characters walk through it (it is neither ground nor
//   wall); "touch_stone00". It stands behind chapter 1's start (0, 0, -600),
//   out of its arenas' walk, where the camera behind the starting heroine
//   meets it. The field's look leaves it out.
// Off the plateau's -x, -z and +z edges a character falls to the lowland;
// at its +x edge the cliff holds back whoever stands on the ground.
FieldSource MakeSampleField();
inline constexpr float SAMPLE_FIELD_HALF = 1000.0f;  // the plateau's half size
inline constexpr float SAMPLE_FIELD_LOWLAND_Y = -500.0f;
inline constexpr float SAMPLE_FIELD_SLOPE[4] = {200.0f, 600.0f, 800.0f, 200.0f};  // foot x, crest x, back x, top y
inline constexpr float SAMPLE_FIELD_STEP[5] = {-600.0f, -400.0f, -300.0f, 300.0f, 20.0f};  // x0, x1, z0, z1, top y
inline constexpr float SAMPLE_FIELD_WALL_Z = 600.0f;   // its front face
inline constexpr float SAMPLE_FIELD_WALL_TOP = 400.0f;
inline constexpr float SAMPLE_FIELD_CLIFF_X = 1000.0f;
inline constexpr float SAMPLE_FIELD_CLIFF_TOP = 300.0f;
inline constexpr float SAMPLE_FIELD_SCREEN_Z = -800.0f;  // its front face
inline constexpr float SAMPLE_FIELD_SCREEN_DEPTH = 40.0f;
inline constexpr float SAMPLE_FIELD_SCREEN_TOP = 300.0f;
inline constexpr float SAMPLE_FIELD_SCREEN_HALF_X = 400.0f;

// The cluster file, written while the engine runs (its reflection lays the
// objects out); 5 for a source the format cannot carry (a surface without
// whole triangles or with an index past its vertices, no surface, a name
// empty or held by another's, two ids alike).
Zodiv::PResult WriteFieldCluster(const FieldSource& field, std::vector<uint8_t>& file, bool otherByteOrder = false);

// The field's look: a model cluster of its surfaces drawn with the lit effect
// (imported by its published id), each in a flat colour of its kind (ground,
// slope, step, wall, cliff; others grey); a surface only the camera meets
// (no attribute but "cam", "player" and "none_player") has no look. The collision cluster is never
// drawn for its looks: a stage's model package carries this one first and
// the collision under "touch". Written while the engine runs; 5 as above.
Zodiv::PResult WriteFieldModelCluster(const FieldSource& field, std::vector<uint8_t>& file);

// Loads a cluster file and resolves its imports, as a stage's loader does:
// null with the loader's error in *result when it refuses the bytes.
std::unique_ptr<Zodiv::PCluster> LoadFieldCluster(const std::vector<uint8_t>& file, Zodiv::PResult* result);

}  // namespace kzrtools
