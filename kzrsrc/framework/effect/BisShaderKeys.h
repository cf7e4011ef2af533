#pragma once
// How the effect manager picks a program for a draw node of the
// particle-effect kit: a permutation key from the node, a vertex and a pixel
// program number of the shader package from two tables, and the input
// layout of the vertex program.
#include <cstdint>

#include "effectkit/EffectKit.h"

constexpr int32_t SHADER_KEY_COUNT = 2436;
constexpr int32_t VERTEX_SHADER_COUNT = 128;

int32_t CalcParticleShaderKey(int32_t nodeKind, const platform::effectkit::NodeDescription* node);
int32_t CalcMeshShaderKey(const platform::effectkit::NodeDescription* node, int32_t textureQueryArgument);

// Table reads without a bounds test: keys come from the two functions above.
int32_t GetVertexShaderIndex(int32_t key);
int32_t GetPixelShaderIndex(int32_t key);
int32_t GetVertexLayoutKind(int32_t vertexShader);

// The input elements of a layout kind (0-6); another kind lists none.
void BuildVertexLayout(platform::effectkit::gxd::ProgramDescription& description, int32_t kind);

// 32-bit FNV-1a over the 16-bit code units of a zero-terminated name.
uint32_t HashEffectTextureName(const char16_t* name);
