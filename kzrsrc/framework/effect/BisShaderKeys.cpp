/*
 * Turns the settings of a draw node into a program choice in three steps: the node is packed into
 * an integer key, the key indexes a table of vertex and pixel program numbers, and the vertex
 * number indexes a table of input layouts. Both tables are filled at compile time from small
 * rules, so the key functions, PairOf and the table sizes must change together. The name hash at
 * the end stands apart from this path.
 */
#include "BisShaderKeys.h"

#include <array>

using platform::effectkit::NodeDescription;

namespace {

int32_t Group(int32_t mode) {
    if (mode == 0 || mode == 1) return 1;
    if (mode == 2 || mode == 3) return 2;
    if (mode == 4 || mode == 5) return 3;
    return 0;
}

// The terms are nonzero multiples of 16, so texture mode 0 (16) stays distinct from no texture (0)
// and the low four bits stay free.
int32_t TextureTerm(int32_t mode) {
    static constexpr int32_t kTerms[7] = {16, 64, 32, 48, 80, 96, 112};
    return mode >= 0 && mode <= 6 ? kTerms[mode] : 0;
}

// Same order as TextureTerm but 16 times larger, which puts the term above the mesh flags.
int32_t MeshTextureTerm(int32_t mode) {
    static constexpr int32_t kTerms[7] = {256, 1024, 512, 768, 1280, 1536, 1792};
    return mode >= 0 && mode <= 6 ? kTerms[mode] : 0;
}

// Mode 7 stands for an unset mode and falls into group 0.
int32_t Mode(const NodeDescription* node) {
    return (node->flags & platform::effectkit::NODE_MODE_SET) != 0 ? node->mode : 7;
}

// The programs of a key. Particle keys below 384 go by their low seven bits:
// bits 0-1 the blend group, 2 the mask, 3 the strength, 4-6 the texture
// term (none: untextured). Mesh keys from 384 keep the group, the lit and
// fog flags, the texture and the mesh type. The four keys from 2432 draw
// textured with a group.
struct ShaderPair {
    uint8_t m_vertex;
    uint8_t m_pixel;
};

constexpr ShaderPair PairOf(int32_t key) {
    // Tested first because these keys also lie above 384 and would otherwise be read as mesh keys.
    if (key >= 2432) return {4, uint8_t(16 + (key - 2432))};
    if (key < 384) {
        const int32_t bits = key & 127;
        const bool textured = bits >= 16;
        return {uint8_t((textured ? 4 : 0) + ((bits & 8) != 0 ? 2 : 0)), uint8_t(bits)};
    }
    const int32_t k = key - 384;
    const bool textured = k >= 256;
    const bool meshType = ((k >> 7) & 1) != 0;
    // Mode 4, lit, with texture mode 0 gives key 384 + 3 + 4 + 256 = 647, so k is 263 and the pair
    // is vertex 32, pixel 128 + 7 + 16 = 151.
    return {uint8_t(textured ? 32 : 16), uint8_t(128 + (k & 15) + (textured ? 16 : 0) + (meshType ? 32 : 0))};
}

constexpr std::array<ShaderPair, SHADER_KEY_COUNT> MakeTable() {
    std::array<ShaderPair, SHADER_KEY_COUNT> table{};
    for (int32_t key = 0; key < SHADER_KEY_COUNT; ++key) table[size_t(key)] = PairOf(key);
    return table;
}

constexpr std::array<ShaderPair, SHADER_KEY_COUNT> kShaderTable = MakeTable();

constexpr std::array<uint8_t, VERTEX_SHADER_COUNT> MakeLayoutTable() {
    std::array<uint8_t, VERTEX_SHADER_COUNT> table{};
    for (int32_t v = 0; v < VERTEX_SHADER_COUNT; ++v) {
        table[size_t(v)] = uint8_t(v < 16 ? v / 4 : v < 32 ? 4 : v < 64 ? 5 : 6);
    }
    return table;
}

constexpr std::array<uint8_t, VERTEX_SHADER_COUNT> kLayoutTable = MakeLayoutTable();

}  // namespace

int32_t CalcParticleShaderKey(int32_t nodeKind, const NodeDescription* node) {
    const int32_t g = Group(Mode(node));
    const int32_t b = (node->flags & platform::effectkit::NODE_FLAG_MASK) != 0 ? 1 : 0;
    const int32_t s = node->strength != 0.0f ? 8 : 0;  // a NaN counts as set
    const int32_t t = TextureTerm(node->texture.empty() ? -1 : node->textureMode);
    // The bases 0, 128 and 256 keep three kinds apart in the key, but PairOf drops them: group 2
    // with mask and term 64 gives 70 for kind 0 and 198 for kind 1, and both draw with vertex 4,
    // pixel 70.
    switch (nodeKind) {
    case 0: return g + 4 * b + s + t;
    case 1: return 128 + g + 4 * b + s + t;
    case 2: return 2432 + g;
    // 272 is 256 plus texture term 16, so this kind counts as textured whatever the node holds.
    case 3: return 272 + g + s;
    case 4: return 384;
    case 5: return 256 + g + 4 * b + s + t;
    default: return 0;
    }
}

int32_t CalcMeshShaderKey(const NodeDescription* node, int32_t textureQueryArgument) {
    using namespace platform::effectkit;
    const int32_t g = Group(Mode(node));
    const int32_t c = (node->flags & NODE_FLAG_LIT) != 0 ? 1 : 0;
    const int32_t d = (node->flags & NODE_FLAG_FOG) != 0 ? 1 : 0;
    const int32_t e = (node->flags & NODE_FLAG_RIM) != 0 ? 1 : 0;
    const bool textured = QueryNodeTexture(node, textureQueryArgument) || !node->texture.empty();
    // The largest sum is 2367, below the keys from 2432. The strength and rim bits change the key
    // but not the programs.
    return 384 + g + 4 * c + 8 * d + (node->strength != 0.0f ? 16 : 0) + 32 * e + (node->meshType == 1 ? 128 : 0) +
           MeshTextureTerm(textured ? node->textureMode : -1);
}

int32_t GetVertexShaderIndex(int32_t key) { return kShaderTable[size_t(key)].m_vertex; }

int32_t GetPixelShaderIndex(int32_t key) { return kShaderTable[size_t(key)].m_pixel; }

int32_t GetVertexLayoutKind(int32_t vertexShader) { return kLayoutTable[size_t(vertexShader)]; }

void BuildVertexLayout(platform::effectkit::gxd::ProgramDescription& description, int32_t kind) {
    using Element = platform::effectkit::gxd::InputElement;
    static constexpr Element kPosition = {2, 0, 0}, kNormal = {2, 1, 0}, kColour = {6, 3, 0}, kUv0 = {1, 4, 0},
                             kUv1 = {1, 4, 1}, kUv2 = {3, 4, 2}, kUv3 = {3, 4, 3}, kTangent = {2, 5, 0},
                             kBinormal = {2, 6, 0};
    static const Element kLayouts[7][9] = {
        {kPosition, kColour},
        {kPosition, kColour, kUv0, kUv2},
        {kPosition, kColour, kUv0, kUv1, kUv2, kUv3},
        {kPosition, kColour, kUv0, kUv1, kUv2, kUv3, kTangent, kBinormal, kNormal},
        {kPosition, kNormal, kColour},
        {kPosition, kNormal, kColour, kUv0},
        {kPosition, kNormal, kColour, kUv0, kUv1},
    };
    static constexpr uint32_t kCounts[7] = {2, 4, 6, 9, 3, 4, 5};
    const uint32_t count = kind >= 0 && kind < 7 ? kCounts[kind] : 0;
    // The entries past the count are written as -1; the count of 0 also keeps an unknown kind from
    // indexing the layouts.
    for (uint32_t i = 0; i < 16; ++i) description.elements[i] = i < count ? kLayouts[kind][i] : Element{-1, -1, 0};
    description.elementCount = count;
}

uint32_t HashEffectTextureName(const char16_t* name) {
    uint32_t hash = 2166136261u;
    for (; name != nullptr && *name != 0; ++name) {
        hash ^= uint32_t(*name);
        hash *= 16777619u;
    }
    return hash;
}
