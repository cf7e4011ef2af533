#pragma once
// A stage's lights as its light control loads them: light packages, whose
// type-1 clusters "field_light" and "player_light" hold the lights with
// their world matrices, and "FieldParam" packages with the screen
// parameters as the raw block "field_param" and a type-3 picture cluster
// "filter". The light and parameter rows ("Light", "FieldParam") of the
// file-name table name them.
#include <cstdint>
#include <string>
#include <vector>

#include "FieldScreenParams.h"
#include "ZodivResult.h"
#include "ZodivMatrix.h"

namespace zodivtools {
class FnameWriter;
struct PAnimationClipSource;
}  // namespace zodivtools

namespace lighttools {

enum : int32_t {
    LIGHT_DIRECTIONAL = 0,
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
};

struct LightSource {
    int32_t m_type = LIGHT_DIRECTIONAL;
    // Its z axis is the direction the light travels; the translation its
    // place (a player light's offset from the heroine).
    Vectormath::Aos::Matrix4 m_world = Vectormath::Aos::Matrix4::identity();
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_intensity = 1.0f;
};

// One cluster of the lights, each with a world matrix of its own.
Zodiv::PResult WriteLightCluster(const std::vector<LightSource>& lights, std::vector<uint8_t>& file);

// A light animation's cluster: the lights, then clips that turn them by
// the names their channels target ("light_base_directionalLight1" the
// first light a stage's animation turns), and the clips' set.
Zodiv::PResult WriteLightAnimationCluster(const std::vector<LightSource>& lights,
                                          const std::vector<zodivtools::PAnimationClipSource>& clips,
                                          std::vector<uint8_t>& file);

// A light package: one "field_light" cluster per entry of fieldClusters,
// then one "player_light" cluster per entry of playerClusters. 5 when a
// cluster has no light.
Zodiv::PResult WriteLightPackage(const std::vector<std::vector<LightSource>>& fieldClusters,
                                 const std::vector<std::vector<LightSource>>& playerClusters,
                                 std::vector<uint8_t>& package);

// A "FieldParam" package: the screen parameters (the whole record, or its
// first blockBytes bytes) and, when filterColour is not 0, a 4 x 4 filter
// picture of that colour (0xAABBGGRR).
Zodiv::PResult WriteFieldParamPackage(const vor::zodiv::FieldParam& params, uint32_t filterColour,
                                      std::vector<uint8_t>& package,
                                      uint32_t blockBytes = sizeof(vor::zodiv::FieldParam));

// Rows of the file-name table: the light packages of a light name and its
// parameter package.
void AddLightRows(zodivtools::FnameWriter& table, const std::string& light, const std::vector<std::string>& paths);
void AddFieldParamRow(zodivtools::FnameWriter& table, const std::string& light, const std::string& path);

// The sample stage's lights: a sun from the upper left (a field light) and
// a small lamp that follows the heroine 100 units above her (a player light).
std::vector<LightSource> MakeSampleFieldLights();
std::vector<LightSource> MakeSamplePlayerLights();
// The sample screen parameters: the defaults with a warm effect colour.
vor::zodiv::FieldParam MakeSampleScreenParams();

}  // namespace lighttools
