#pragma once
// The post effects' shaders as effect clusters, and post-effect objects in
// clusters. An effect cluster holds one effect with one variant whose scene
// passes are the effect's named pass types, each drawing the full-screen
// triangle with a pixel program (or dispatching a compute program) compiled
// from the project's HLSL (one source per effect), and whose parameters are
// exactly those the effect binds; plus one material of the variant. Writing
// needs the engine started (the reflection lays the objects out; scene-wide
// values need rendering's start-up).
#include <cstdint>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

enum class PostEffectShader { DepthOfField, MotionBlur, FXAA, CelShading, Glow, ScreenSpaceReflection, DeferredLighting };

// Where the parameters lie in a material of the effect: the offset of a
// parameter of that name in the parameter buffer, 0 for a name it lacks.
uint32_t PostEffectParameterOffset(PostEffectShader effect, const char* name);
// The parameter buffer's size (its header included).
uint32_t PostEffectMaterialSize(PostEffectShader effect);

// The effect cluster: the effect, its variant (published under no id) and
// one material of it, in the order effect, variant, material.
Zodiv::PResult WritePostEffectCluster(PostEffectShader effect, std::vector<uint8_t>& file, bool otherByteOrder = false);

// Values the objects cluster gives its effects, away from the constructors' defaults.
inline constexpr float SAMPLE_FOCUS_PLANE_DISTANCE = 12.5f;
inline constexpr float SAMPLE_VELOCITY_SCALE = 3.0f;
inline constexpr float SAMPLE_LINE_THICKNESS = 2.0f;
inline constexpr float SAMPLE_GLOW_AMOUNT_SCALE = 1.5f;
inline constexpr float SAMPLE_MARCH_STEP_FACTOR = 0.5f;
inline constexpr float SAMPLE_FOG_AMOUNT = 0.25f;

// Post-effect objects: a PPostEffectManager whose list holds, in this order,
// a PDepthOfField (focus plane at SAMPLE_FOCUS_PLANE_DISTANCE), a PFXAA
// (disabled) and a PMotionBlur (velocity scale SAMPLE_VELOCITY_SCALE), and
// outside the list a PScreenSpaceAmbientOcclusion, a PCelShading (line
// thickness SAMPLE_LINE_THICKNESS), a PGlow (amount SAMPLE_GLOW_AMOUNT_SCALE),
// a PScreenSpaceReflection (march step SAMPLE_MARCH_STEP_FACTOR) and a
// PDeferredLighting (fog amount SAMPLE_FOG_AMOUNT). No effect has a material.
Zodiv::PResult WritePostEffectObjectsCluster(std::vector<uint8_t>& file, bool otherByteOrder = false);

}  // namespace zodivtools
