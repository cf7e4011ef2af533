#pragma once
// A scene written into one cluster: a perspective camera, a directional light
// with its shadow caster, and mesh instances of generated meshes, each with
// its world matrix, its bounds record (the box of its mesh's vertices) and
// its mesh's material: the lit effect's variant, imported from the effect's
// cluster by its id, with a colour and a texture of the scene's own (a
// checker or plain white).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivMatrix.h"
#include "ZodivMeshWriter.h"

namespace zodivtools {

struct PSceneSource {
    struct Object {
        PMeshSource m_mesh;
        Vectormath::Aos::Matrix4 m_world;
        float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // the material's, times the texture
        bool m_checkered = false;                       // the checker texture, else plain white
        // Colours of materials 1, 2, ... (plain white texture): a segment
        // draws with the material its index names. Without them every
        // segment draws with material 0.
        std::vector<std::array<float, 4>> m_moreColours = {};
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
    // One group of levels of detail, none when empty: an object per level,
    // shown while the camera's distance to the group's box lies in the
    // level's range (as the scene's own camera sees it when written). Their
    // instances and bounds records are lists of their own, after the objects'.
    struct LODLevel {
        Object m_object;
        float m_minimum = 0.0f;
        float m_maximum = 10000.0f;
    };
    std::vector<LODLevel> m_lodLevels;
    // Clips animating a parameter of an object's material (the sources of
    // material animation): one channel each, linear keys of one float, the
    // target the object's material 0 and the parameter of that name.
    struct MaterialClip {
        std::string m_name;
        uint32_t m_object = 0;
        std::string m_parameter;
        std::vector<float> m_times;  // ascending
        std::vector<float> m_values;  // one per time
    };
    std::vector<MaterialClip> m_materialClips;
};

// The mesh with x and z scaled and y scaled, then lifted by `lift`.
PMeshSource Scaled(PMeshSource mesh, float x, float y, float z, float lift);

// The sample scene: a grey ground plane, a red, a green and a blue
// checkered box on it, a yellow skinned strip standing on it, a magenta box
// behind the camera, seen from above and in front, lit from the upper left.
// Off to the right, outside the camera's view, a box of three levels of
// detail centred at SAMPLE_LOD_CENTRE: cyan within 6 units of its box,
// magenta from 6 to 14, yellow from 14 to 40.
PSceneSource MakeSampleScene();
inline constexpr float SAMPLE_LOD_CENTRE[3] = {12.0f, 0.5f, 0.0f};

// The checker: CHECKER_SIZE texels square, cells of CHECKER_CELL texels,
// white where the cell's column and row add up to an even number, else
// CHECKER_DARK (of 255) in red, green and blue; opaque. A box face holds
// the whole texture, so it shows two cells by two.
inline constexpr uint32_t CHECKER_SIZE = 8;
inline constexpr uint32_t CHECKER_CELL = 4;
inline constexpr uint8_t CHECKER_DARK = 128;
std::vector<uint8_t> MakeCheckerTexels();

// The stage's guide arrow model: a solid arrow 80 units long and 40 wide
// (MakeSolidArrow), yellow. Unturned it points away from the viewer (-z)
// and 0.6 radians up, so that from the front it shows pointing up; turned
// about y, its head swings to the side.
PSceneSource MakeGuideArrowScene();

// The box round a mesh's vertices, in its own space.
void GetMeshBounds(const PMeshSource& mesh, float min[3], float max[3]);

// The scene's cluster, written while the engine runs (its reflection lays the
// objects out); 5 for a source the format cannot carry. Its materials draw
// once the lit effect's cluster is loaded and the scene's imports resolved.
Zodiv::PResult WriteSceneCluster(const PSceneSource& scene, std::vector<uint8_t>& file, bool otherByteOrder = false);

}  // namespace zodivtools
