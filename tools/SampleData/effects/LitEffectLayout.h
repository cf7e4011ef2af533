#pragma once
// Where LitEffect.hlsl expects each value: the parameter row that supplies
// it, its parameter type and data type code, its element count and its byte
// position in the programs' own constant buffer (register b0), or the
// resource slot a texture or sampler is bound to. The effect's writer builds
// definitions and pass location tables from this table, so the HLSL and the
// data agree in one place.
#include <cstdint>

namespace sampleeffects {

struct LitEffectValue {
    const char* name;        // the definition's: the parameter type's name, but "MaterialColour",
                             // the name the game sets and reads a material's colour by
    uint8_t row;             // 0 scene-wide, 1 material, 2 per object, 3 per pass
    uint8_t parameterType;
    uint8_t dataType;        // 2 three floats, 3 four, 48 a 4 x 3 matrix, 49 a 4 x 4 matrix
    uint16_t elementCount;   // 0 for a single value
    uint32_t location;       // byte position in b0, or the register of a resource
};

// Bones the skinned variant can take (three rows each).
inline constexpr uint16_t LIT_EFFECT_BONES = 32;

// Values, in constant-buffer order.
inline constexpr LitEffectValue LIT_EFFECT_VALUES[] = {
    {"globalAmbientColor", 0, 16, 2, 0, 0},  // as the scene-wide block holds it
    {"viewprojection", 0, 6, 49, 0, 16},
    {"view", 0, 3, 49, 0, 80},
    {"MaterialColour", 1, 65, 3, 0, 144},
    {"modelviewproj", 2, 132, 49, 0, 160},
    {"model", 2, 130, 48, 0, 224},
    {"modeli", 2, 133, 48, 0, 272},
    {"modelview", 2, 131, 48, 0, 320},
    {"lightDirectionWS", 3, 203, 3, 0, 368},
    {"lightColorIntensity", 3, 194, 3, 0, 384},
    {"shadowSplitDistances", 3, 216, 3, 0, 400},
    {"shadowTransformSplit0", 3, 211, 49, 0, 416},
    {"shadowTransformSplit1", 3, 212, 49, 0, 480},
    {"boneTransforms", 2, 143, 48, LIT_EFFECT_BONES, 544},
};
inline constexpr uint32_t LIT_EFFECT_CONSTANT_BUFFER_SIZE = 2080;

// Resources: texture registers (t) for 66, 217 and 218, the sampler register (s) for 71.
inline constexpr LitEffectValue LIT_EFFECT_RESOURCES[] = {
    {"texture", 1, 66, 52, 0, 0},
    {"sampler", 1, 71, 52, 0, 0},
    {"shadowMapSplit0", 3, 217, 52, 0, 1},
    {"shadowMapSplit1", 3, 218, 52, 0, 2},
};

// Programs: entry points, profiles and the values and resources each reads
// (names of the tables above, up to a null). The skinned programs read
// viewprojection, view and boneTransforms instead of the model matrices;
// the depth programs are drawn through the shadow split's camera.
struct LitEffectProgram {
    const char* entry;
    const char* profile;
    const char* reads[16];
};

inline constexpr LitEffectProgram LIT_EFFECT_PROGRAMS[] = {
    {"vsLit", "vs_5_0", {"modelviewproj", "model", "modeli", "modelview"}},
    {"vsLitSkinned", "vs_5_0", {"viewprojection", "view", "boneTransforms"}},
    {"vsDepth", "vs_5_0", {"modelviewproj"}},
    {"vsDepthSkinned", "vs_5_0", {"viewprojection", "boneTransforms"}},
    {"psLit", "ps_5_0",
     {"globalAmbientColor", "MaterialColour", "lightDirectionWS", "lightColorIntensity", "shadowSplitDistances",
      "shadowTransformSplit0", "shadowTransformSplit1", "texture", "sampler", "shadowMapSplit0", "shadowMapSplit1"}},
    {"psLitUnshadowed", "ps_5_0",
     {"globalAmbientColor", "MaterialColour", "lightDirectionWS", "lightColorIntensity", "texture", "sampler"}},
    {"psDepth", "ps_5_0", {}},
};

}  // namespace sampleeffects
