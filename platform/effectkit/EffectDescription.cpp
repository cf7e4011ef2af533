/*
 * Decodes three little-endian binary formats (effects, textures and meshes) and refuses input
 * whose sizes, counts or offsets do not fit together. Each reader checks the header first, then
 * that the byte count matches exactly, and only then reads the contents. The output is assigned as
 * the last step, so a refused file leaves it untouched and puts a reason in the error text.
 * Effects are copied into owned strings and vectors, while textures and meshes are returned as
 * pointers into the caller's bytes, which must outlive them.
 */
#include "effectkit/EffectDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::effectkit {
namespace {

// Assembles the word byte by byte, so the result depends neither on the host's byte order nor on
// the alignment of p.
uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ReadInt(const uint8_t* p) { return int32_t(ReadWord(p)); }

float ReadFloat(const uint8_t* p) {
    const uint32_t word = ReadWord(p);
    float value;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules. Any
    // bit pattern gets through, NaN included, so ReadNode tests its floats afterwards.
    std::memcpy(&value, &word, 4);
    return value;
}

// A text of the table: starts inside it and ends with a NUL inside it.
bool GetText(const uint8_t* table, size_t size, uint32_t offset, std::string& out) {
    // Also refuses every offset when the table is empty, and keeps size - offset below from
    // wrapping.
    if (offset >= size) return false;
    const void* end = std::memchr(table + offset, 0, size - offset);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(table + offset), static_cast<const uint8_t*>(end) - (table + offset));
    return true;
}

bool GetOptionalText(const uint8_t* table, size_t size, uint32_t offset, std::string& out) {
    out.clear();
    // kNoText means the text is absent and yields an empty string. Any other offset must name a
    // valid text.
    return offset == kNoText || GetText(table, size, offset, out);
}

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// One node record; false with the reason.
bool ReadNode(const uint8_t* r, const uint8_t* table, size_t textBytes, NodeDescription& node, std::string& error) {
    node.type = ReadInt(r);
    node.drawKind = ReadInt(r + 4);
    node.emitFrames = ReadInt(r + 8);
    node.particleFrames = ReadInt(r + 12);
    node.particlesPerFrame = ReadInt(r + 16);
    node.startSize = ReadFloat(r + 20);
    node.endSize = ReadFloat(r + 24);
    for (int i = 0; i < 4; ++i) {
        node.startColour[i] = ReadFloat(r + 28 + 4 * i);
        node.endColour[i] = ReadFloat(r + 44 + 4 * i);
    }
    for (int i = 0; i < 3; ++i) node.velocity[i] = ReadFloat(r + 60 + 4 * i);
    node.spread = ReadFloat(r + 72);
    node.gravity = ReadFloat(r + 76);
    node.flags = ReadWord(r + 80);
    node.mode = ReadInt(r + 84);
    node.strength = ReadFloat(r + 88);
    node.textureMode = ReadInt(r + 92);
    node.meshType = ReadInt(r + 96);
    node.blend = ReadInt(r + 100);
    node.depthFunc = ReadInt(r + 104);
    node.alphaFunc = ReadInt(r + 108);
    node.alphaReference = ReadFloat(r + 112);
    node.filter[0] = ReadInt(r + 116);
    node.filter[1] = ReadInt(r + 120);
    node.address = ReadInt(r + 124);
    // The records come from outside, so the type is checked before the code below chooses limits
    // by it.
    if (node.type < NODE_PARTICLE || node.type > NODE_CHILD || node.drawKind < 0 || node.drawKind > 5) {
        error = "effect: unknown node type or draw kind";
        return false;
    }
    if (node.emitFrames < 0 || node.emitFrames > kMaxFrames || node.particleFrames < 1 ||
        node.particleFrames > kMaxFrames || node.particlesPerFrame < 0 ||
        node.particlesPerFrame > kMaxParticlesPerFrame) {
        error = "effect: frame or particle count out of range";
        return false;
    }
    // The most particles alive at once: one frame's worth for each frame a
    // particle lives, but no more than the emitter ever emits.
    const int64_t frames = std::min<int64_t>(node.particleFrames, std::max(node.emitFrames, 1));
    // With particleFrames 30, emitFrames 10 and 5 per frame this is min(30, 10) * 5 = 50. With
    // emitFrames 0, a single burst, one frame counts and the result is 5.
    const int64_t live = frames * node.particlesPerFrame;
    // Child nodes fall under the particle limit; only mesh nodes have the lower one.
    if (live > (node.type == NODE_MESH ? kMaxLiveMeshes : kMaxLiveParticles)) {
        error = "effect: too many live particles";
        return false;
    }
    const float floats[] = {node.startSize, node.endSize,     node.velocity[0], node.velocity[1],
                            node.velocity[2], node.spread,    node.gravity,     node.strength,
                            node.alphaReference};
    // Refuses NaN and infinities, which would otherwise spread through whatever is computed from
    // these values.
    if (!Finite(floats, int(sizeof(floats) / sizeof(floats[0]))) || !Finite(node.startColour, 4) ||
        !Finite(node.endColour, 4)) {
        error = "effect: bad size, colour or motion";
        return false;
    }
    if (!GetOptionalText(table, textBytes, ReadWord(r + 128), node.texture) ||
        !GetOptionalText(table, textBytes, ReadWord(r + 132), node.texture1) ||
        !GetOptionalText(table, textBytes, ReadWord(r + 136), node.reference)) {
        error = "effect: bad node text";
        return false;
    }
    if (node.texture.size() > kMaxNameLength || node.texture1.size() > kMaxNameLength ||
        node.reference.size() > kMaxNameLength) {
        error = "effect: node name too long";
        return false;
    }
    // Particle nodes may leave the reference empty, but the other two types name what they draw by
    // it.
    if (node.type != NODE_PARTICLE && node.reference.empty()) {
        error = "effect: mesh or child node without a reference";
        return false;
    }
    return true;
}

}  // namespace

bool ReadEffectDescription(const void* bytes, size_t size, EffectDescription& out, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || size < kEffectHeaderBytes) {
        error = "effect: truncated header";
        return false;
    }
    if (ReadWord(p) != kEffectMagic) {
        error = "effect: not an effect description";
        return false;
    }
    if (ReadWord(p + 4) != kEffectVersion) {
        error = "effect: unknown version";
        return false;
    }
    const uint32_t recordBytes = ReadWord(p + 8);
    const uint32_t nodeCount = ReadWord(p + 12);
    const uint32_t textBytes = ReadWord(p + 16);
    // Records are stepped through by the constant size, so a file with another record size cannot
    // be read.
    if (recordBytes != kNodeRecordBytes) {
        error = "effect: unknown record size";
        return false;
    }
    // Checked before the multiplication below and the resize further down, so the count limits the
    // memory taken.
    if (nodeCount > uint32_t(kMaxNodes)) {
        error = "effect: too many nodes";
        return false;
    }
    const size_t nodeBytes = size_t(nodeCount) * kNodeRecordBytes;
    // The header check above guarantees that this subtraction does not wrap.
    if (size - kEffectHeaderBytes < nodeBytes) {
        error = "effect: truncated nodes";
        return false;
    }
    // The table must fill the rest exactly. For a 400-byte file with 2 nodes that is 400 - 24 -
    // 280 = 96 bytes; trailing bytes are refused too.
    if (textBytes != size - kEffectHeaderBytes - nodeBytes) {
        error = "effect: text table does not match the bytes";
        return false;
    }
    const uint8_t* records = p + kEffectHeaderBytes;
    const uint8_t* table = records + nodeBytes;
    // Filled locally and moved out at the end, so a bad node halfway through does not leave the
    // caller with a partial effect.
    EffectDescription effect;
    if (!GetText(table, textBytes, ReadWord(p + 20), effect.name) || effect.name.empty()) {
        error = "effect: bad name";
        return false;
    }
    effect.nodes.resize(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        if (!ReadNode(records + i * kNodeRecordBytes, table, textBytes, effect.nodes[i], error)) return false;
    }
    out = std::move(effect);
    return true;
}

bool ReadTextureFile(const void* bytes, size_t size, TextureFile& out, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || size < 12) {
        error = "texture: truncated header";
        return false;
    }
    if (ReadWord(p) != kTextureMagic) {
        error = "texture: not a texture";
        return false;
    }
    const uint32_t width = ReadWord(p + 4);
    const uint32_t height = ReadWord(p + 8);
    if (width == 0 || height == 0 || width > kMaxTextureEdge || height > kMaxTextureEdge) {
        error = "texture: bad size";
        return false;
    }
    // Four bytes per texel: a 2 x 2 texture must be 12 + 16 = 28 bytes long. The edge limit above
    // keeps the product small.
    if (size - 12 != size_t(width) * height * 4) {
        error = "texture: texels do not match the size";
        return false;
    }
    out = {width, height, p + 12};
    return true;
}

bool ReadMeshFile(const void* bytes, size_t size, MeshFile& out, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || size < 12) {
        error = "mesh: truncated header";
        return false;
    }
    if (ReadWord(p) != kMeshMagic) {
        error = "mesh: not a mesh";
        return false;
    }
    const uint32_t vertexCount = ReadWord(p + 4);
    const uint32_t indexCount = ReadWord(p + 8);
    // Indices form whole triangles, hence the multiple of three; an empty mesh is refused.
    if (vertexCount == 0 || vertexCount > kMaxMeshVertices || indexCount == 0 || indexCount > kMaxMeshIndices ||
        indexCount % 3 != 0) {
        error = "mesh: bad counts";
        return false;
    }
    const size_t vertexBytes = size_t(vertexCount) * kMeshVertexBytes;
    // For example, 3 vertices and 3 indices need 12 + 108 + 6 = 126 bytes.
    if (size - 12 != vertexBytes + size_t(indexCount) * 2) {
        error = "mesh: data do not match the counts";
        return false;
    }
    const uint8_t* indices = p + 12 + vertexBytes;
    for (uint32_t i = 0; i < indexCount; ++i) {
        // Combines two bytes, low one first. As there are at most 65535 vertices, the index 0xFFFF
        // is always refused.
        if (uint32_t(indices[2 * i]) + (uint32_t(indices[2 * i + 1]) << 8) >= vertexCount) {
            error = "mesh: index out of range";
            return false;
        }
    }
    out = {vertexCount, indexCount, p + 12, indices};
    return true;
}

}  // namespace platform::effectkit
