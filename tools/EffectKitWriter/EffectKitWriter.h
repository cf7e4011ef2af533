#pragma once
// Writers of the particle-effect kit's data, for tests and the sample data:
// effect descriptions, the disposable package's textures and meshes, and the
// kit's programs for the shader package.
#include <cstdint>
#include <vector>

#include "effectkit/EffectDescription.h"

namespace tools::effectkit {

std::vector<uint8_t> WriteEffectDescription(const platform::effectkit::EffectDescription& effect);

// A texture of width x height RGBA texels (rows from the top).
std::vector<uint8_t> WriteTextureFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels);
// A texture of one colour (0xAABBGGRR).
std::vector<uint8_t> WriteSolidTexture(uint32_t width, uint32_t height, uint32_t colour);

struct MeshVertex {
    float position[3];
    float normal[3];
    uint32_t colour;  // 0xAABBGGRR
    float uv[2];
};
std::vector<uint8_t> WriteMeshFile(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices);
// A cube of edge 1 around the origin, faces wound clockwise seen from outside.
std::vector<uint8_t> WriteCubeMesh(uint32_t colour);

// The shader package's programs by number: vertex numbers 0-32 (raw type 9)
// hold the program of the number's input layout kind; pixel numbers 0-191
// (raw type 8) the program of the number's blend group and texture use.
constexpr int32_t kKitVertexProgramCount = 33;
constexpr int32_t kKitPixelProgramCount = 192;
std::vector<uint8_t> KitVertexProgram(int32_t number);
std::vector<uint8_t> KitPixelProgram(int32_t number);
// The layout kind of a vertex number, and the blend group and texture use of
// a pixel number, as the package holds them.
int32_t KitVertexLayoutKind(int32_t number);
// Adds every program to a package through `add(type, bytes)`: vertex
// programs as raw type 9, pixel programs as raw type 8, by number.
template <class AddFile>
void AddKitPrograms(AddFile&& add) {
    for (int32_t i = 0; i < kKitVertexProgramCount; ++i) add(9, KitVertexProgram(i));
    for (int32_t i = 0; i < kKitPixelProgramCount; ++i) add(8, KitPixelProgram(i));
}
int32_t KitPixelGroup(int32_t number);
bool KitPixelTextured(int32_t number);

}  // namespace tools::effectkit
