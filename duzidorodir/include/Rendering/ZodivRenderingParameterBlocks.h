#pragma once
// The two parameter rows the renderer computes for every segment it draws:
// the per-object block (row 2: the effect variant's untweakable values,
// model and view matrices in their forms and the bones) and the per-pass
// block (row 3: the shader's light, shadow and per-draw values for the
// segment's lights). Both begin with their size; a value is written only
// when its offset is at least 4 and it ends inside the block.
#include <cstdint>

namespace Zodiv::PRendering {

class PLight;
class PMeshSegmentContext;
class PShader;
class PShadowCaster;
struct PMeshDrawContext;
struct PSceneWideSettings;

// Fills `block`, which holds the draw's effect variant's untweakable size.
// False, nothing written, without a camera (the row is then null).
bool WritePerObjectParameters(const PMeshDrawContext& draw, uint8_t* block);

// Fills `block`, which holds at least the shader's per-pass size; the size
// word holds that size. `lights` (null: none) is the segment's light set; a
// definition names its light slot in bits 13-15 of its size. The LOD blend
// value is the weight for the owner's LOD view (view 0 without an owner).
void WritePerPassParameters(const PMeshDrawContext& draw, const PShader& shader, const PMeshSegmentContext* lights,
                            uint8_t* block, const PSceneWideSettings* owner = nullptr);

// Distance attenuation and spot cone coefficients of a light: point and
// spot lights fade between their inner and outer range, spot lights also
// between their cone angles; other lights give 0, 1, 0, 1.
struct PLightCoefficients {
    float m_attenuation0 = 0.0f;
    float m_attenuation1 = 1.0f;
    float m_spot0 = 0.0f;
    float m_spot1 = 1.0f;
};
PLightCoefficients ComputeLightCoefficients(const PLight& light);

// The far distances of splits 0-3; 100000 for each split the caster lacks.
void GetShadowSplitDistances(const PShadowCaster& caster, float distances[4]);

}  // namespace Zodiv::PRendering
