/*
 * Serialises the effect kit's data to byte vectors: effect descriptions, textures, meshes and the
 * compiled shader programs picked by number. The writers of files go through PutWord and PutFloat,
 * so their words come out low byte first whatever the host's byte order, and a file starts with a
 * magic word followed by its counts or sizes. The program functions build no bytes of their own:
 * they map a number to a layout kind, or to a blend group and texture use, and copy the matching
 * compiled block. No state is kept between calls.
 */
#include "EffectKitWriter.h"

#include <cstring>
#include <string>

#include "KitPrograms.h"

namespace tools::effectkit {

using namespace platform::effectkit;

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
}

// Copies the bit pattern instead of converting the number, so 1.0f becomes the word 0x3F800000 and
// the bytes 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

void PutFloats(std::vector<uint8_t>& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) PutFloat(out, values[i]);
}

std::vector<uint8_t> Blob(const uint8_t* code, uint32_t size) { return {code, code + size}; }

}  // namespace

// The layout is a 24-byte header of six words, the node records, then the text table. Records and
// texts are collected first because the header needs the table's size. Text offsets count from the
// start of the table, not of the file.
std::vector<uint8_t> WriteEffectDescription(const EffectDescription& effect) {
    std::vector<uint8_t> texts;
    // Appends the text with a closing zero and returns where it starts. Equal texts are not
    // merged: "ab" followed by "ab" gives offsets 0 and 3.
    auto addText = [&texts](const std::string& text) {
        const auto offset = uint32_t(texts.size());
        texts.insert(texts.end(), text.begin(), text.end());
        texts.push_back(0);
        return offset;
    };
    // An empty text becomes kNoText and takes no room in the table. The effect's name does not go
    // through here, so an empty name still has an offset and its zero byte.
    auto optionalText = [&addText](const std::string& text) { return text.empty() ? kNoText : addText(text); };
    const uint32_t nameOffset = addText(effect.name);
    std::vector<uint8_t> records;
    for (const NodeDescription& node : effect.nodes) {
        // The order of these calls is the record format. A node comes to 35 words, 140 bytes; the
        // header's record size is the constant kNodeRecordBytes rather than a measured size, so a
        // field added here needs that constant changed too.
        PutWord(records, uint32_t(node.type));
        PutWord(records, uint32_t(node.drawKind));
        PutWord(records, uint32_t(node.emitFrames));
        PutWord(records, uint32_t(node.particleFrames));
        PutWord(records, uint32_t(node.particlesPerFrame));
        PutFloat(records, node.startSize);
        PutFloat(records, node.endSize);
        PutFloats(records, node.startColour, 4);
        PutFloats(records, node.endColour, 4);
        PutFloats(records, node.velocity, 3);
        PutFloat(records, node.spread);
        PutFloat(records, node.gravity);
        PutWord(records, node.flags);
        PutWord(records, uint32_t(node.mode));
        PutFloat(records, node.strength);
        PutWord(records, uint32_t(node.textureMode));
        PutWord(records, uint32_t(node.meshType));
        PutWord(records, uint32_t(node.blend));
        PutWord(records, uint32_t(node.depthFunc));
        PutWord(records, uint32_t(node.alphaFunc));
        PutFloat(records, node.alphaReference);
        PutWord(records, uint32_t(node.filter[0]));
        PutWord(records, uint32_t(node.filter[1]));
        PutWord(records, uint32_t(node.address));
        PutWord(records, optionalText(node.texture));
        PutWord(records, optionalText(node.texture1));
        PutWord(records, optionalText(node.reference));
    }
    std::vector<uint8_t> out;
    PutWord(out, kEffectMagic);
    PutWord(out, kEffectVersion);
    PutWord(out, uint32_t(kNodeRecordBytes));
    PutWord(out, uint32_t(effect.nodes.size()));
    PutWord(out, uint32_t(texts.size()));
    PutWord(out, nameOffset);
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

// The caller passes 4 x width x height bytes of texels; the dimensions go into the 12-byte header
// as given.
std::vector<uint8_t> WriteTextureFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels) {
    std::vector<uint8_t> out;
    PutWord(out, kTextureMagic);
    PutWord(out, width);
    PutWord(out, height);
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

// Writing the colour low byte first turns 0xAABBGGRR into the byte order R, G, B, A that the
// texture file holds.
std::vector<uint8_t> WriteSolidTexture(uint32_t width, uint32_t height, uint32_t colour) {
    std::vector<uint8_t> texels;
    for (uint32_t i = 0; i < width * height; ++i) PutWord(texels, colour);
    return WriteTextureFile(width, height, texels);
}

// A vertex takes nine words, 36 bytes, and an index two bytes, low byte first. Indices are 16 bits
// wide, so they reach vertices 0 to 65535.
std::vector<uint8_t> WriteMeshFile(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> out;
    PutWord(out, kMeshMagic);
    PutWord(out, uint32_t(vertices.size()));
    PutWord(out, uint32_t(indices.size()));
    for (const MeshVertex& vertex : vertices) {
        PutFloats(out, vertex.position, 3);
        PutFloats(out, vertex.normal, 3);
        PutWord(out, vertex.colour);
        PutFloats(out, vertex.uv, 2);
    }
    for (uint16_t index : indices) {
        out.push_back(uint8_t(index));
        out.push_back(uint8_t(index >> 8));
    }
    return out;
}

std::vector<uint8_t> WriteCubeMesh(uint32_t colour) {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    // Each face: its normal and two axes spanning it, right x up = normal
    // for a face seen from outside.
    const float faces[6][3][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& face : faces) {
        // Corners are not shared between faces, since the normals differ: six faces give 24
        // vertices and 36 indices, and the last face starts at 20.
        const auto base = uint16_t(vertices.size());
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (const auto& corner : corners) {
            MeshVertex vertex{};
            for (int k = 0; k < 3; ++k) {
                // Half the normal plus half of each signed axis. For the first face, corner (-1,
                // 1) gives position (-0.5, 0.5, 0.5) and texture coordinates (0, 0), the top left.
                vertex.position[k] = 0.5f * (face[0][k] + corner[0] * face[1][k] + corner[1] * face[2][k]);
                vertex.normal[k] = face[0][k];
            }
            vertex.colour = colour;
            vertex.uv[0] = 0.5f + 0.5f * corner[0];
            vertex.uv[1] = 0.5f - 0.5f * corner[1];
            vertices.push_back(vertex);
        }
        // Corners run top left, top right, bottom left, bottom right, so both triangles, 0 1 2 and
        // 2 1 3, turn clockwise seen from outside.
        for (uint16_t k : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(base + k));
    }
    return WriteMeshFile(vertices, indices);
}

// Numbers 0-15 give kinds 0-3 in fours, 16-31 kind 4, 32-63 kind 5, 64-127 kind 6, and others -1.
// For example 13 gives 3. Among the package's numbers 0-32, just 32 reaches kind 5.
int32_t KitVertexLayoutKind(int32_t number) {
    if (number < 0) return -1;
    if (number < 16) return number / 4;
    if (number < 32) return 4;
    if (number < 64) return 5;
    return number < 128 ? 6 : -1;
}

int32_t KitPixelGroup(int32_t number) { return number & 3; }

// Below 128 the numbers from 16 up are textured. From 128 on, blocks of 16 alternate, starting
// untextured: 150 is 22 past 128 and textured, 165 is 37 past and not.
bool KitPixelTextured(int32_t number) { return number < 128 ? number >= 16 : ((number - 128) >> 4 & 1) != 0; }

// A number without a layout kind gives an empty vector, not an error.
std::vector<uint8_t> KitVertexProgram(int32_t number) {
    using namespace kitprograms;
    switch (KitVertexLayoutKind(number)) {
    case 0: return Blob(g_vsLayout0, g_vsLayout0Size);
    case 1: return Blob(g_vsLayout1, g_vsLayout1Size);
    case 2: return Blob(g_vsLayout2, g_vsLayout2Size);
    case 3: return Blob(g_vsLayout3, g_vsLayout3Size);
    case 4: return Blob(g_vsLayout4, g_vsLayout4Size);
    case 5: return Blob(g_vsLayout5, g_vsLayout5Size);
    case 6: return Blob(g_vsLayout6, g_vsLayout6Size);
    default: return {};
    }
}

std::vector<uint8_t> KitPixelProgram(int32_t number) {
    using namespace kitprograms;
    // The range has to be tested here, because the group's mask would turn a number such as -1
    // into the valid index 3.
    if (number < 0 || number >= kKitPixelProgramCount) return {};
    static const uint8_t* const kPlain[4] = {g_psPlain0, g_psPlain1, g_psPlain2, g_psPlain3};
    static const uint32_t* const kPlainSizes[4] = {&g_psPlain0Size, &g_psPlain1Size, &g_psPlain2Size, &g_psPlain3Size};
    static const uint8_t* const kTextured[4] = {g_psTextured0, g_psTextured1, g_psTextured2, g_psTextured3};
    static const uint32_t* const kTexturedSizes[4] = {&g_psTextured0Size, &g_psTextured1Size, &g_psTextured2Size,
                                                      &g_psTextured3Size};
    // Number 150 has group 2 and is textured, so it gets g_psTextured2.
    const int32_t group = KitPixelGroup(number);
    return KitPixelTextured(number) ? Blob(kTextured[group], *kTexturedSizes[group])
                                    : Blob(kPlain[group], *kPlainSizes[group]);
}

}  // namespace tools::effectkit
