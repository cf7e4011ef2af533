// Parameter definitions found by name, values set into a parameter block
// under the block's size word, and a block packed from definitions feeding
// the constant buffer an HLSL program reads, checked through its pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "D3D11/PassRig.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;

PShaderParameterDefinition Definition(const char* name, uint8_t parameterType, uint8_t dataType) {
    PShaderParameterDefinition definition;
    definition.m_name.assign(name);
    definition.m_parameterType = parameterType;
    definition.m_dataType = dataType;
    return definition;
}

PArray<PShaderParameterDefinition> Definitions(const std::vector<PShaderParameterDefinition>& list) {
    PArray<PShaderParameterDefinition> array;
    EXPECT_EQ(array.resize(uint32_t(list.size())), PE_NOERR);
    for (uint32_t i = 0; i < list.size(); ++i) array[i] = list[i];
    return array;
}

TEST(ShaderParameter, NamesAreFoundAmongTheTweakableDefinitionsFirst) {
    StartUp();
    RegisterShaderParameterClasses();
    PArray<PShaderParameterDefinition> tweakable =
        Definitions({Definition("diffuse", 66, 52), Definition("tint", 64, 3), Definition("tint", 64, 0)});
    PArray<PShaderParameterDefinition> untweakable = Definitions({Definition("model", 130, 49),
                                                                  Definition("tint", 64, 2)});
    EXPECT_EQ(FindShaderParameter(tweakable, untweakable, "tint"), &tweakable[1]);
    EXPECT_EQ(FindShaderParameter(tweakable, untweakable, "model"), &untweakable[0]);
    EXPECT_EQ(FindShaderParameter(tweakable, untweakable, "Tint"), nullptr) << "names match case and all";
    EXPECT_EQ(FindShaderParameter(tweakable, untweakable, "tin"), nullptr);
    EXPECT_EQ(FindShaderParameter(tweakable, untweakable, nullptr), nullptr);
}

TEST(ShaderParameter, ParameterKindsHaveTheirNamesAndResourceKindsAreKnown) {
    const struct {
        uint32_t code;
        const char* name;
        bool resource;
    } table[] = {{0, "eyeDirectionWS", false},       {18, "ditherNoiseTexture", true},
                 {21, "RWCapturedTriangleBuffer", true}, {22, nullptr, false},
                 {64, "constant", false},            {66, "texture", true},
                 {70, "unknown", false},             {71, "sampler", false},
                 {78, "rwtexture3d", true},          {145, "PrevBoneTransformConstantBuffer", true},
                 {141, "modelviewprojt", false},     {143, "boneTransforms", false},     {211, "shadowTransformSplit0", false},
                 {217, "shadowMapSplit0", true},     {221, nullptr, false},
                 {226, "ObjectIndexBuffer", true},   {227, "lodBlendValue", false},
                 {228, nullptr, false}};
    for (const auto& row : table) {
        const char* name = GetShaderParameterTypeName(row.code);
        EXPECT_STREQ(name, row.name) << row.code;
        EXPECT_EQ(IsResourceParameterType(row.code), row.resource) << row.code;
    }
}

TEST(ShaderParameter, ValuesAreWrittenOnlyInsideTheBlocksSizeWord) {
    alignas(16) uint8_t block[64] = {};
    const uint32_t size = 48;
    std::memcpy(block, &size, 4);
    const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        uint16_t offset;
        uint16_t size;
        PResult result;
    } table[] = {{4, 4, PE_NOERR},   {2, 4, PE_OUT_OF_RANGE}, {32, 16, PE_NOERR},
                 {33, 16, PE_OUT_OF_RANGE}, {48, 0, PE_NOERR}, {44, 8, PE_OUT_OF_RANGE}};
    for (const auto& row : table) {
        PShaderParameterDefinition definition;
        definition.m_bufferLoc.m_offset = row.offset;
        definition.m_bufferLoc.m_size = uint16_t(row.size | 0x4000);  // a light slot above the size bits
        EXPECT_EQ(PParameterBuffer::setParameter(block, &definition, value), row.result) << row.offset;
        if (row.result == PE_NOERR) {
            EXPECT_EQ(std::memcmp(block + row.offset, value, row.size), 0);
        }
    }
    EXPECT_EQ(block[2], 0) << "offsets below 4 hold the size word";
    PShaderParameterDefinition definition;
    definition.m_bufferLoc.m_offset = 8;
    EXPECT_EQ(PParameterBuffer::setParameter(block, &definition, nullptr), PE_NULL_POINTER);

    // Textures only through texture kinds; samplers as their record.
    PShaderParameterCaptureBufferTexture2D record;
    definition.m_bufferLoc.m_size = sizeof(record);
    definition.m_parameterType = 67;
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, &record), PE_INVALID);
    for (uint8_t type : {18, 66, 217, 220}) {
        definition.m_parameterType = type;
        EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, &record), PE_NOERR) << int(type);
    }
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, nullptr), PE_NULL_POINTER);
    PSamplerState* sampler = reinterpret_cast<PSamplerState*>(block + 40);  // only its address is stored
    definition.m_parameterType = 71;
    EXPECT_EQ(PParameterBuffer::setSamplerParameter(block, &definition, sampler), PE_NOERR);
    PShaderParameterCaptureBufferSampler written;
    std::memcpy(static_cast<void*>(&written), block + 8, sizeof(written));
    EXPECT_EQ(written.m_parameterType, 71u);
    EXPECT_EQ(written.m_textureBufferIndex, 0u);
    EXPECT_EQ(written.m_samplerState, sampler);
    definition.m_bufferLoc.m_offset = 32;
    EXPECT_EQ(PParameterBuffer::setSamplerParameter(block, &definition, sampler), PE_OUT_OF_RANGE);
}

// A material block packed from its definitions, set by name and bound
// through locations that place each value where the HLSL constant buffer has it.
class PackedParameters : public PassRig {
protected:
    void TearDown() override {
        m_texture.releaseResources();
        m_sampler.releaseResources();
        PassRig::TearDown();
    }
    PTexture2D m_texture;
    PSamplerState m_sampler;
};

TEST_F(PackedParameters, ValuesSetByNameReachTheProgramInItsConstantBufferLayout) {
    RegisterShaderParameterClasses();
    RegisterCaptureBufferClasses();
    // The program's Params buffer (register b1): g_tint at 0, g_scale at 16,
    // g_bias at 24, g_rows (three float4 rows) at 32; the texture at t3 and the sampler at s2.
    struct Parameter {
        const char* name;
        uint8_t parameterType;
        uint8_t dataType;
        uint32_t position;  // in the constant buffer, or the device slot
    } parameters[] = {{"g_bias", 64, 0, 24},  {"g_texture", 66, 52, 3}, {"g_rows", 64, 48, 32},
                      {"g_scale", 64, 1, 16}, {"g_sampler", 71, 52, 2}, {"g_tint", 64, 3, 0}};
    std::vector<PShaderParameterDefinition> list;
    for (const Parameter& p : parameters) list.push_back(Definition(p.name, p.parameterType, p.dataType));
    PArray<PShaderParameterDefinition> tweakable = Definitions(list);
    PArray<PShaderParameterDefinition> untweakable;
    uint32_t end = 0;
    ASSERT_EQ(PackShaderParameterDefinitions(sizeof(PParameterBuffer), tweakable.getData(), tweakable.getCount(),
                                             &end, nullptr),
              PE_NOERR);

    // What the tool that writes shaders does: a location per parameter, by its packed offset.
    std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> values, resources;
    for (uint32_t i = 0; i < tweakable.getCount(); ++i) {
        PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
        location.m_offset = tweakable[i].m_bufferLoc.m_offset;
        location.m_constantBufferLocation = parameters[i].position;
        location.m_size = tweakable[i].m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
        location.m_type = tweakable[i].m_dataType;
        (IsResourceParameterType(parameters[i].parameterType) || parameters[i].parameterType == 71 ? resources
                                                                                                    : values)
            .push_back(location);
    }
    SetRow(m_pass.m_fragmentParameterLocation, 1, values);
    SetRow(m_pass.m_fragmentTexParameterLocation, 1, resources);

    // The block, its values set by name, one row of each kind.
    std::vector<uint8_t> storage((end + 15) & ~15u, 0);
    uint8_t* block = storage.data();
    std::memcpy(block, &end, 4);
    const uint32_t texels[2] = {0xFF004000u, 0xFFFFFFFFu};
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    ASSERT_EQ(m_sampler.createResources(), PE_NOERR);
    PShaderParameterCaptureBufferTexture2D textureRecord;
    textureRecord.m_texture = &m_texture;
    const float tint[4] = {0.5f, 0.9f, 0.1f, 1.0f};
    const float scale[2] = {0.8f, 0.5f};
    const float bias = 0.2f;
    const float affine[12] = {0, 0.5f, 0.8f, 0, 1.0f, 0.4f, 0, 0, 0, 0, 0.25f, 0.4f};
    auto find = [&](const char* name) { return FindShaderParameter(tweakable, untweakable, name); };
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_tint"), tint), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_scale"), scale), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_bias"), &bias), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_rows"), affine), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setTextureParameter(block, find("g_texture"), &textureRecord), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setSamplerParameter(block, find("g_sampler"), &m_sampler), PE_NOERR);

    useFragment(g_paramsPS, g_paramsPSSize, ShaderProfileCode("ps50"), 80, 1);
    m_capture.m_rows[1] = block;
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 1), PE_NOERR);
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 1), PE_NOERR);
    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    const uint32_t centre = pixel(4, 4);
    EXPECT_NEAR(Channel(centre, 0), int(255 * (0.5f * 0.8f + 0.2f)), 2) << std::hex << centre;
    EXPECT_NEAR(Channel(centre, 1), int(255 * 0.75f), 2);
    EXPECT_NEAR(Channel(centre, 2), int(255 * 0.9f * 0.5f), 2);
    EXPECT_EQ(Channel(centre, 3), 0x40);
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
}

}  // namespace
