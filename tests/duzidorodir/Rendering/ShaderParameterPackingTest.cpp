// Packing of shader-parameter blocks: ordering, gap filling, sizes of plain
// values and of GPU-object slots, and the results that write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivClassLayout.h"
#include "ZodivReflect.h"

namespace {

using Zodiv::PRendering::PackShaderParameterDefinitions;
using Zodiv::PRendering::PShaderParameterDefinition;

// A target layout with its own slot sizes, told apart by class name.
class SlotLayout : public Zodiv::PClassLayoutInterface {
public:
    // The texture class gets 40 bytes and any other class 24, so a size or alignment swapped
    // between kinds shows up in the offsets.
    uint32_t getClassSize(const Zodiv::PClassDescriptor* descriptor) const override {
        return std::strcmp(descriptor->m_name, "PShaderParameterCaptureBufferTexture2D") == 0 ? 40 : 24;
    }
    uint32_t getClassAlignment(const Zodiv::PClassDescriptor* descriptor) const override {
        return std::strcmp(descriptor->m_name, "PShaderParameterCaptureBufferTexture2D") == 0 ? 8 : 16;
    }
};

// Definitions of plain values: (data type, element count).
std::vector<PShaderParameterDefinition> Plain(const std::vector<std::pair<uint8_t, uint16_t>>& rows) {
    std::vector<PShaderParameterDefinition> definitions(rows.size());
    size_t i = 0;
    for (auto [dataType, elements] : rows) {
        // A default definition starts with parameter type 70 and data type 52, so both must be set
        // to make a row a plain value.
        definitions[i].m_parameterType = 64;  // "constant"
        definitions[i].m_dataType = dataType;
        // The increment sits in the last of the three assignments, so all three write the same
        // element.
        definitions[i++].m_arrayElementCount = elements;
    }
    return definitions;
}

struct Placement {
    uint16_t offset;
    uint16_t size;
};

std::vector<Placement> Placements(const std::vector<PShaderParameterDefinition>& definitions) {
    std::vector<Placement> placements;
    for (const auto& definition : definitions) {
        // The low 13 bits of the size word hold the byte size. The top three bits carry other data
        // and are masked off here, so 0xA010 reads as 16.
        placements.push_back({definition.m_bufferLoc.m_offset, uint16_t(definition.m_bufferLoc.m_size & 0x1FFF)});
    }
    return placements;
}

void ExpectPlacements(const std::vector<PShaderParameterDefinition>& definitions, std::vector<Placement> expected) {
    std::vector<Placement> actual = Placements(definitions);
    // A failed ASSERT leaves only this helper. It stops the loop from reading past the shorter
    // list, but the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].offset, expected[i].offset) << "definition " << i;
        EXPECT_EQ(actual[i].size, expected[i].size) << "definition " << i;
    }
}

// Data types used below: 0 a 4-byte value, 3 16 bytes, 2 12 bytes, 4 2 bytes,
// 16 1 byte, 48 48 bytes, 49 64 bytes.
TEST(ShaderParameterPacking, LayoutsOfMixedSizes) {
    // In the first case the 16-byte value aligns from 8 to 16, and the two 4-byte values fill the
    // gap at 8 and 12, the higher index first. In the case starting at 1, neither the 4-byte nor
    // the 2-byte value is aligned at the cursor, so both go behind the large one, at 32 and 36.
    const struct {
        const char* what;
        uint32_t start;
        // An element count of 0 packs as a single element: {0, 0} takes 4 bytes, while {49, 4}
        // takes 4 * 64 = 256.
        std::vector<std::pair<uint8_t, uint16_t>> rows;
        std::vector<Placement> expected;
        // The offset just past the last byte used, with no rounding up: 36 + 2 gives 38.
        uint32_t end;
    } cases[] = {
        {"small ones fill the gap before a larger one", 8, {{0, 0}, {3, 0}, {0, 0}}, {{12, 4}, {16, 16}, {8, 4}}, 32},
        {"equal sizes go in descending index order", 0, {{0, 0}, {0, 0}, {0, 0}}, {{8, 4}, {4, 4}, {0, 4}}, 12},
        {"12 bytes align to 4, 64 to 16", 4, {{2, 0}, {49, 0}}, {{4, 12}, {16, 64}}, 80},
        {"a 64-byte element times 4", 0, {{49, 4}, {0, 0}}, {{0, 256}, {256, 4}}, 260},
        {"a filler must be aligned at the cursor", 1, {{0, 0}, {4, 0}, {3, 0}}, {{32, 4}, {36, 2}, {16, 16}}, 38},
        {"a gap too small for every filler stays open", 12, {{3, 0}, {1, 0}}, {{16, 16}, {32, 8}}, 40},
        {"fillers of several sizes", 1, {{16, 0}, {4, 0}, {0, 0}, {48, 0}},
         {{1, 1}, {2, 2}, {4, 4}, {16, 48}}, 64},
        {"unknown data types take no room", 6, {{60, 0}, {0, 0}}, {{6, 0}, {8, 4}}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PShaderParameterDefinition> definitions = Plain(c.rows);
        // A marker no case expects, so a call that leaves the end unwritten fails the check below.
        uint32_t end = 0xDEAD;
        ASSERT_EQ(PackShaderParameterDefinitions(c.start, definitions.data(), uint32_t(definitions.size()), &end,
                                                 nullptr),
                  Zodiv::PE_NOERR);
        ExpectPlacements(definitions, c.expected);
        EXPECT_EQ(end, c.end);
    }
}

TEST(ShaderParameterPacking, GpuObjectSlotsTakeTheirClassSizeFromTheLayout) {
    // Slots of GPU objects find their size through a registered class. Without this call the
    // packing could return PE_NOT_INITIALIZED, as ResultsThatWriteNothing shows for another kind.
    Zodiv::PRendering::RegisterCaptureBufferClasses();
    SlotLayout layout;
    std::vector<PShaderParameterDefinition> definitions = Plain({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    // The data type stays 0, a 4-byte value, yet 40 bytes are expected: for such a slot the
    // parameter type decides the size.
    definitions[0].m_parameterType = 66;   // a texture: 40 bytes, alignment 8
    definitions[1].m_parameterType = 74;   // a constant buffer: 24 bytes, alignment 16
    definitions[1].m_arrayElementCount = 2;
    definitions[2].m_parameterType = 218;  // another texture kind
    definitions[3].m_dataType = 16;        // one byte
    uint32_t end = 0;
    ASSERT_EQ(PackShaderParameterDefinitions(8, definitions.data(), 4, &end, &layout), Zodiv::PE_NOERR);
    // Sorted: constant buffers (48), texture 2 (40), texture 0 (40), byte.
    // The 8-byte gap before the buffers is too narrow for a texture, and the
    // byte fills it only partly.
    ExpectPlacements(definitions, {{104, 40}, {16, 48}, {64, 40}, {8, 1}});
    // The end comes from texture 0, 104 + 40. The byte placed at 8 does not affect it.
    EXPECT_EQ(end, 144u);

    // The program's own layout reports what the descriptors record.
    const Zodiv::PClassDescriptor* texture =
        Zodiv::AsClass(Zodiv::PType::FindType("PShaderParameterCaptureBufferTexture2D"));
    ASSERT_NE(texture, nullptr);
    std::vector<PShaderParameterDefinition> one = Plain({{0, 0}});
    one[0].m_parameterType = 18;
    ASSERT_EQ(PackShaderParameterDefinitions(0, one.data(), 1, &end, nullptr), Zodiv::PE_NOERR);
    // The whole word is compared without the mask, so the top bits must also still be zero.
    EXPECT_EQ(one[0].m_bufferLoc.m_size, texture->m_size);
    EXPECT_EQ(end, texture->m_size);
}

TEST(ShaderParameterPacking, KeepsTheTopBitsOfTheSizeWord) {
    std::vector<PShaderParameterDefinition> definitions = Plain({{3, 0}});
    // 0x1234 fits in the 13 size bits, so it has to be replaced rather than combined with the new
    // size. Only 0xA000 may survive, which makes the result 0xA010.
    definitions[0].m_bufferLoc.m_size = 0xA000 | 0x1234;  // light slot bits and a stale size
    uint32_t end = 0;
    ASSERT_EQ(PackShaderParameterDefinitions(0, definitions.data(), 1, &end, nullptr), Zodiv::PE_NOERR);
    EXPECT_EQ(definitions[0].m_bufferLoc.m_size, 0xA000 | 16);
}

TEST(ShaderParameterPacking, ResultsThatWriteNothing) {
    uint32_t end = 0xDEAD;
    // An empty list succeeds even with a null pointer, and the end is then the start offset.
    EXPECT_EQ(PackShaderParameterDefinitions(8, nullptr, 0, &end, nullptr), Zodiv::PE_NOERR);
    EXPECT_EQ(end, 8u);

    end = 0xDEAD;
    // With a count above zero the null pointer is an error, and the end keeps its marker.
    EXPECT_EQ(PackShaderParameterDefinitions(8, nullptr, 3, &end, nullptr), Zodiv::PE_NULL_POINTER);
    EXPECT_EQ(end, 0xDEADu);

    // A GPU-object kind whose capture class nobody registered.
    std::vector<PShaderParameterDefinition> definitions = Plain({{0, 0}, {0, 0}});
    definitions[1].m_parameterType = 226;
    // Definition 0 is a plain value that could be placed by itself. Its 77 must survive, so the
    // missing class has to be noticed before any offset is written.
    definitions[0].m_bufferLoc.m_offset = 77;
    // Registered types are shared by the whole test program. If another test has registered this
    // class, the error cannot be provoked and the checks are skipped.
    if (!Zodiv::PType::FindType("PShaderParameterCaptureBufferIndexDataBlock")) {
        EXPECT_EQ(PackShaderParameterDefinitions(0, definitions.data(), 2, &end, nullptr), Zodiv::PE_NOT_INITIALIZED);
        EXPECT_EQ(end, 0xDEADu);
        EXPECT_EQ(definitions[0].m_bufferLoc.m_offset, 77u);
    }
}

TEST(ShaderParameterPacking, DefinitionRecordLayout) {
    PShaderParameterDefinition definition;
    const auto* start = reinterpret_cast<const uint8_t*>(&definition);
    // Byte distance of a field from the start of the object, measured on a live instance.
    auto at = [&](const void* field) { return reinterpret_cast<const uint8_t*>(field) - start; };
    EXPECT_EQ(at(&definition.m_arrayElementCount), 0);
    EXPECT_EQ(at(&definition.m_parameterType), 2);
    EXPECT_EQ(at(&definition.m_dataType), 3);
    EXPECT_EQ(at(&definition.m_name), 8);
    EXPECT_EQ(at(&definition.m_bufferLoc.m_offset), 16);
    EXPECT_EQ(at(&definition.m_bufferLoc.m_size), 18);
    EXPECT_EQ(at(&definition.m_constantBufferLocation), 20);
    EXPECT_EQ(definition.m_parameterType, 70);
    // Code 52 has size 0 in DataTypeSizes, so a definition left at its defaults names a data type
    // without room.
    EXPECT_EQ(definition.m_dataType, 52);
}

TEST(ShaderParameterPacking, DataTypeSizes) {
    // Each row lists codes that share a size. The size 0 row holds codes without a size, including
    // 255, the largest a one-byte data type can hold.
    const struct {
        uint32_t size;
        std::vector<uint32_t> codes;
    } rows[] = {
        {8, {1, 7, 9, 15, 23, 29, 35, 43}}, {12, {2, 10, 30}}, {16, {3, 11, 31}},
        {2, {4, 12, 17, 20, 25, 32, 37, 40, 45}}, {6, {6, 14, 22, 34, 42}}, {1, {16, 24, 36, 44}},
        {3, {18, 26, 38, 46}}, {48, {48}}, {64, {49}}, {4, {0, 5, 8, 13, 19, 21, 27, 47, 50}}, {0, {51, 52, 255}},
    };
    for (const auto& row : rows) {
        for (uint32_t code : row.codes) EXPECT_EQ(Zodiv::PRendering::GetDataTypeSize(code), row.size) << code;
    }
}

}  // namespace
