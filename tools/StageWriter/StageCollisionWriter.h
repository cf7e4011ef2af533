#pragma once
// A stage's collision cluster: one static physics model whose static rigid
// bodies are the stage's surfaces, boxes or triangle meshes, sharing one
// physics material. The game gives each body its attribute word when the
// stage's field model copies the collision into the physics world.
#include <cstdint>
#include <vector>

#include "ZodivResult.h"
#include "ZodivVectormath.h"

namespace kzrtools {

struct StageSurface {
    // A box of these half extents at the position, unless triangles are given:
    // then the triangles (float triples and three indices each), placed at the position.
    Vectormath::Aos::Vector3 m_position{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_halfExtents{0.5f, 0.5f, 0.5f};
    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
    // A mass above 0 makes a dynamic body (a loose piece), else it is static.
    float m_mass = 0.0f;
};

// A flat square of two triangles at height y, from (x0, z0) to (x1, z1), facing up.
StageSurface StageFloor(float x0, float z0, float x1, float z1, float y);

// The hit-test arena: a floor from -2000 to 2000 on x and z at height 0,
// walled in by four boxes 400 high and 40 thick.
std::vector<StageSurface> HitArenaSurfaces();

// The cluster file; 5 for a surface with triangles but no vertices or indices
// that are not whole triangles.
Zodiv::PResult WriteStageCollision(const std::vector<StageSurface>& surfaces, std::vector<uint8_t>& file);

}  // namespace kzrtools
