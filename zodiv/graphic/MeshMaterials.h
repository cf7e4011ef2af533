#pragma once
// Named parameters read from and written to every material of one mesh
// instance: the character meshes' colour, Fresnel rim, blood and the stage's
// fog and extra lights. Materials are visited in index order; empty slots are
// skipped, and a material without the parameter keeps what it has.
#include <cstdint>

namespace Zodiv::PRendering {
class PMaterial;
class PMeshInstance;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

struct Float4 {
    float m_v[4];
};

// 0 for a null mesh or one without a material set.
int32_t GetMaterialCount(const Zodiv::PRendering::PMeshInstance* mesh);

// The parameter of each of the first count materials into out[i]; an entry
// stays as it was for an empty slot, a missing parameter or one larger than
// the value read. True when the mesh has materials, false without any or for
// a null argument.
bool ReadMultiSamplingRate(const Zodiv::PRendering::PMeshInstance* mesh, int32_t* out, int32_t count);
bool ReadMaterialColour(const Zodiv::PRendering::PMeshInstance* mesh, Float4* out, int32_t count);
// "FresnelColor" with its fourth value replaced by "RimRate"'s first.
bool ReadFresnel(const Zodiv::PRendering::PMeshInstance* mesh, Float4* out, int32_t count);
bool ReadRimPower(const Zodiv::PRendering::PMeshInstance* mesh, float* out, int32_t count);

// "MaterialColour" of material i < count = colours[i] x scale, per component.
void WriteMaterialColour(Zodiv::PRendering::PMeshInstance* mesh, const Float4* colours, int32_t count,
                         const float scale[4]);
// "MaterialColour" of material i < count = colours[i] tinted toward it x
// tint by the tint's fourth value (c + (c x tint - c) x w), the fourth
// component kept: every frame of a tint, so nothing is allocated.
void WriteTintedMaterialColour(Zodiv::PRendering::PMeshInstance* mesh, const Float4* colours, int32_t count,
                               const float tint[4]);
// "FresnelColor" = the colour, "RimRate" = (its fourth value, 0, 0, 0).
void WriteFresnelAll(Zodiv::PRendering::PMeshInstance* mesh, const float colour[4]);
void WriteFresnel(Zodiv::PRendering::PMeshInstance* mesh, const Float4* colours, int32_t count);
void WriteRimPowerAll(Zodiv::PRendering::PMeshInstance* mesh, float value);
// "RimPower" of material i < count = values[i] x factor.
void WriteRimPower(Zodiv::PRendering::PMeshInstance* mesh, const float* values, int32_t count, float factor = 1.0f);
// "BloodColor" = the blood-colour option's colour, "MultiSamplingRate" = the
// amount (for WriteBlood without amounts: only the colour).
void WriteBloodAll(Zodiv::PRendering::PMeshInstance* mesh, float amount);
void WriteBlood(Zodiv::PRendering::PMeshInstance* mesh, const float* amounts, int32_t count);
// The blood colour of an option value: 0 dark red, 1 white, else black.
void GetBloodParameterColour(int32_t option, float out[4]);

// The stage's fog and extra lights, from the current screen parameters:
// "FogColor", "FogParam", "FarClip", "ex_lgt3_dir", "ex_lgt3_col",
// "ex_lgt4_dir", "ex_lgt4_col", on every material.
void WriteFieldParameters(Zodiv::PRendering::PMeshInstance* mesh);

}  // namespace vor::zodiv
