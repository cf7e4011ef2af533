#pragma once
// A scene written into one cluster: a perspective camera, a directional light
// with its shadow caster, and mesh instances of generated meshes, each with
// its world matrix and its bounds record (the box of its mesh's vertices).
#include <cstdint>
#include <vector>

#include "ZodivMatrix.h"
#include "ZodivMeshWriter.h"

namespace zodivtools {

struct PSceneSource {
    struct Object {
        PMeshSource m_mesh;
        Vectormath::Aos::Matrix4 m_world;
    };
    Vectormath::Aos::Matrix4 m_cameraWorld;  // looks down its -z axis
    float m_fieldOfView = 0.8f;              // vertical, radians
    float m_aspect = 1.0f;
    float m_near = 0.5f;
    float m_far = 50.0f;
    Vectormath::Aos::Matrix4 m_lightWorld;  // its z axis is the direction the light travels
    float m_lightColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_lightIntensity = 1.0f;
    uint32_t m_shadowSplits = 1;
    std::vector<Object> m_objects;
};

// The sample scene: a ground plane, three boxes on it, a skinned strip
// standing on it, a fourth box behind the camera, seen from above and in
// front, lit from the upper left.
PSceneSource MakeSampleScene();

// The box round a mesh's vertices, in its own space.
void GetMeshBounds(const PMeshSource& mesh, float min[3], float max[3]);

// The scene's cluster, written while the engine runs (its reflection lays the
// objects out); 5 for a source the format cannot carry.
Zodiv::PResult WriteSceneCluster(const PSceneSource& scene, std::vector<uint8_t>& file);

}  // namespace zodivtools
