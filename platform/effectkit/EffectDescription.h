#pragma once
// An effect in a layout of our own: its name and up to 16 nodes. A particle
// node emits camera-facing quads (a fixed number per frame for its emit
// frames, each living its particle frames) whose size and colour run from a
// start to an end value over their life; a mesh node emits copies of a mesh
// found by name in the disposable package; a child node draws the nodes of
// another effect of the resident package. The writer in tools/ and the
// reader here share this layout.
//
// Little-endian: a 24-byte header (magic, version, node record size, node
// count, text-table size, name offset), the node records, then a table of
// NUL-terminated texts that the header and the records name by offset. The
// reader checks every size, count, offset and text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::effectkit {

constexpr uint32_t kEffectMagic = 0x58464B45;  // "EKFX"
constexpr uint32_t kEffectVersion = 2;
constexpr size_t kEffectHeaderBytes = 24;
constexpr size_t kNodeRecordBytes = 140;
constexpr uint32_t kNoText = 0xFFFFFFFFu;
// Bounds that keep one instance's work small whatever the data says.
constexpr int32_t kMaxNodes = 16;
constexpr int32_t kMaxFrames = 60 * 60 * 10;
constexpr int32_t kMaxParticlesPerFrame = 256;
constexpr int32_t kMaxLiveParticles = 4096;  // per node: per frame x the frames a particle lives
constexpr int32_t kMaxLiveMeshes = 64;        // per mesh node
constexpr size_t kMaxNameLength = 63;         // texture, mesh and effect names of nodes

enum NodeType : int32_t { NODE_PARTICLE = 0, NODE_MESH = 1, NODE_CHILD = 2 };

// Node flags.
constexpr uint32_t NODE_MODE_SET = 1u << 0;      // the mode value applies; else the default mode
constexpr uint32_t NODE_FLAG_MASK = 1u << 1;     // the texture's red is the alpha
constexpr uint32_t NODE_FLAG_LIT = 1u << 2;      // mesh: lit by the fixed light
constexpr uint32_t NODE_FLAG_FOG = 1u << 3;      // mesh: fades with depth
constexpr uint32_t NODE_FLAG_RIM = 1u << 4;      // mesh: brightened at the rim
constexpr uint32_t NODE_DEPTH_WRITE = 1u << 5;
constexpr uint32_t NODE_TWO_SIDED = 1u << 6;
constexpr uint32_t NODE_ALPHA_TEST = 1u << 7;

struct NodeDescription {
    int32_t type = NODE_PARTICLE;
    int32_t drawKind = 0;        // particle nodes: 0-5 (1 stretches along the motion, 5 lies flat)
    int32_t emitFrames = 1;      // frames the emitter emits; 0: a single burst
    int32_t particleFrames = 1;  // frames each particle lives
    int32_t particlesPerFrame = 1;
    float startSize = 1.0f;  // edge length at birth and at death
    float endSize = 1.0f;
    float startColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float endColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};  // per frame, in the emitter's space
    float spread = 0.0f;                     // 0: along the velocity; 1: any direction
    float gravity = 0.0f;                    // added to the y speed per frame
    uint32_t flags = 0;
    int32_t mode = 0;          // blend group of the program
    float strength = 0.0f;     // colour scale of the program; 0: none
    int32_t textureMode = 0;   // how the texture is sampled (0-6)
    int32_t meshType = 0;      // mesh nodes: 1 takes the mesh's own colours
    int32_t blend = 1;         // 0 none, 1 alpha, 2 add, 3 subtract, 4 multiply, 5 screen, 6 premultiplied
    int32_t depthFunc = 3;     // comparison - 1 (0 never ... 7 always)
    int32_t alphaFunc = 0;     // alpha test comparison, as the render state takes it
    float alphaReference = 0.0f;
    int32_t filter[2] = {1, 1};  // 0 point, 1 linear, 2 anisotropic, per texture
    int32_t address = 0;         // 0 wrap, 1 clamp
    std::string texture;         // disposable package's textures; empty: none
    std::string texture1;
    std::string reference;  // mesh nodes: the mesh; child nodes: the effect
};

struct EffectDescription {
    std::string name;
    std::vector<NodeDescription> nodes;
};

// False with a short reason for truncated or corrupt bytes.
bool ReadEffectDescription(const void* bytes, size_t size, EffectDescription& out, std::string& error);

// Textures of the disposable package: a 12-byte header (magic, width,
// height) and width x height RGBA texels, rows from the top.
constexpr uint32_t kTextureMagic = 0x58544B45;  // "EKTX"
constexpr uint32_t kMaxTextureEdge = 1024;
struct TextureFile {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* texels = nullptr;  // inside the checked bytes
};
bool ReadTextureFile(const void* bytes, size_t size, TextureFile& out, std::string& error);

// Meshes of the disposable package: a 12-byte header (magic, vertex count,
// index count), the vertices (position, normal: 3 floats each; colour: 4
// bytes RGBA; texture coordinate: 2 floats), then 16-bit indices of a
// triangle list, each below the vertex count.
constexpr uint32_t kMeshMagic = 0x534D4B45;  // "EKMS"
constexpr uint32_t kMeshVertexBytes = 36;
constexpr uint32_t kMaxMeshVertices = 65535;
constexpr uint32_t kMaxMeshIndices = 3 * 65536;
struct MeshFile {
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const uint8_t* vertices = nullptr;  // inside the checked bytes
    const uint8_t* indices = nullptr;
};
bool ReadMeshFile(const void* bytes, size_t size, MeshFile& out, std::string& error);

}  // namespace platform::effectkit
