// Shaders, their passes, parameter and stream definitions stored by the
// tools' writer load in either byte order; the shader-level lookups and the
// records' defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "D3D11/D3D11TestStartUp.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using backendtest::FirstOf;

void StartShaderClasses() {
    backendtest::StartUp();
    RegisterShaderClasses();
}

class ShaderData : public ::testing::TestWithParam<bool> {};

TEST_P(ShaderData, ShadersDefinitionsAndStreamsLoadInEitherByteOrder) {
    StartShaderClasses();
    PShaderParameterDefinition definitions[3];
    const char* names[3] = {"diffuseColour", "diffuseTexture", "boneTransforms"};
    const uint8_t types[3][2] = {{65, 3}, {66, 52}, {143, 48}};
    for (int i = 0; i < 3; ++i) {
        definitions[i].m_parameterType = types[i][0];
        definitions[i].m_dataType = types[i][1];
        definitions[i].m_bufferLoc.m_offset = uint16_t(32 + 16 * i);
        definitions[i].m_bufferLoc.m_size = uint16_t(0x2000 | (16 + i));
        definitions[i].m_constantBufferLocation = 0x10000u * uint32_t(i) + 7;
    }
    definitions[2].m_arrayElementCount = 40;
    PShaderStreamDefinition streams[2];
    streams[0].m_dataType = 2;
    streams[0].m_nameHash = 0xBEEF;
    streams[0].m_bufferLoc.m_offset = 40;
    streams[0].m_bufferLoc.m_size = 24;
    streams[1].m_dataType = 1;
    streams[1].m_index = 1;
    PShader shader;
    shader.m_parameterBufferSize = 96;
    shader.m_parameterBufferFrequenciesRequired = PShader::ROW_SCENE_WIDE | PShader::ROW_PER_PASS;
    PShaderPass passes[2];
    passes[0].m_state.m_stencilRef = 3;
    passes[1].m_state.m_rasterDesc.CullMode = platform::d3d11::D3D11_CULL_FRONT;
    passes[1].m_state.m_importantState = 0x20;

    zodivtools::PClusterWriter writer(GetParam());
    const uint32_t definitionList =
        writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(), definitions, 3);
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(), streams, 2);
    const uint32_t shaderList = writer.addInstanceList(GetTypeDescriptor<PShader>(), &shader, 1);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t length = uint32_t(std::strlen(names[i]) + 1);
        ASSERT_EQ(writer.addArray(definitionList, i, "m_name.m_buffer", names[i], length, length), PE_NOERR);
    }
    ASSERT_EQ(writer.addArray(streamList, 0, "m_name.m_buffer", "ST", 3, 3), PE_NOERR);
    ASSERT_EQ(writer.addArray(shaderList, 0, "m_passes", passes, sizeof(passes), 2), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);

    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();

    uint32_t count = 0;
    const PShaderParameterDefinition* loaded = FirstOf<PShaderParameterDefinition>(*cluster, &count);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(count, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded[i].m_name.text(), names[i]);
        EXPECT_EQ(loaded[i].m_parameterType, types[i][0]);
        EXPECT_EQ(loaded[i].m_dataType, types[i][1]);
        EXPECT_EQ(loaded[i].m_bufferLoc.m_offset, 32 + 16 * i);
        EXPECT_EQ(loaded[i].m_bufferLoc.m_size, 0x2000 | (16 + i)) << "the light slot bits travel too";
        EXPECT_EQ(loaded[i].m_constantBufferLocation, 0x10000u * uint32_t(i) + 7);
    }
    EXPECT_EQ(loaded[2].m_arrayElementCount, 40);
    PEffectVariant variant(nullptr);
    variant.m_tweakableShaderParameterDefinitions.setArray(const_cast<PShaderParameterDefinition*>(loaded),
                                                           3 | PARRAY_NOT_OWNED);
    EXPECT_EQ(FindShaderParameter(&variant, "diffuseTexture"), &loaded[1]);

    const PShaderStreamDefinition* loadedStreams = FirstOf<PShaderStreamDefinition>(*cluster, &count);
    ASSERT_NE(loadedStreams, nullptr);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(loadedStreams[0].m_name.text(), "ST");
    EXPECT_EQ(loadedStreams[0].m_dataType, 2);
    EXPECT_EQ(loadedStreams[0].m_nameHash, 0xBEEF);
    EXPECT_EQ(loadedStreams[0].m_bufferLoc.m_offset, 40);
    EXPECT_EQ(loadedStreams[0].m_bufferLoc.m_size, 24);
    EXPECT_EQ(loadedStreams[1].m_index, 1);
    EXPECT_EQ(loadedStreams[1].m_name.text(), nullptr);

    const PShader* loadedShader = FirstOf<PShader>(*cluster);
    ASSERT_NE(loadedShader, nullptr);
    EXPECT_EQ(loadedShader->m_parameterBufferSize, 96u);
    EXPECT_EQ(loadedShader->m_parameterBufferFrequenciesRequired, 0x9u);
    ASSERT_EQ(loadedShader->m_passes.getCount(), 2u);
    EXPECT_EQ(loadedShader->m_passes[0].m_state.m_stencilRef, 3);
    EXPECT_EQ(loadedShader->m_passes[1].m_state.m_rasterDesc.CullMode, platform::d3d11::D3D11_CULL_FRONT);
    EXPECT_EQ(loadedShader->m_passes[1].m_state.m_importantState, 0x20u);
    EXPECT_EQ(loadedShader->m_passes[1].m_state.m_rasterizerState, nullptr);
    EXPECT_EQ(loadedShader->m_passes[1].m_vertexProgram, nullptr);
    EXPECT_EQ(loadedShader->m_streamDefinitionsForPasses.getCount(), 0u);
    cluster.reset();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ShaderData, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherByteOrder" : "ThisByteOrder";
                         });

TEST(Shader, AShaderMadeByCodeAsksForEveryRowAndHasNothingToDraw) {
    StartShaderClasses();
    PShader shader;
    EXPECT_EQ(shader.m_parameterBufferFrequenciesRequired, 15u);
    EXPECT_EQ(shader.m_passes.getCount(), 0u);
    EXPECT_EQ(shader.m_parameterBufferSize, 0u);
    PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_parameterType, 70);
    EXPECT_EQ(definition.m_dataType, 52);
    PShaderStreamDefinition stream;
    EXPECT_EQ(stream.m_dataType, 52);
    EXPECT_EQ(stream.m_renderType, nullptr);

    // A source record made by its class record points at the default string and frees nothing of it.
    alignas(PShaderSource) uint8_t storage[sizeof(PShaderSource)];
    PClassDescriptor* sourceClass = GetTypeDescriptor<PShaderSource>();
    ASSERT_TRUE(sourceClass->constructInPlace(storage));
    PShaderSource* source = reinterpret_cast<PShaderSource*>(storage);
    EXPECT_EQ(source->m_code, GetTypeDescriptor<PString>()->getDefaultInstance());
    EXPECT_EQ(source->m_profile, 0u);
    EXPECT_EQ(source->m_compileOptions.getCount(), 0u);
    source->m_entry.assign("psMain");
    EXPECT_TRUE(sourceClass->destructInPlace(storage));
}

TEST(Shader, StreamDefinitionsAreFoundByRenderDataTypeFirstOneFirst) {
    StartShaderClasses();
    // Render data types are compared by identity only.
    const auto* vertex = reinterpret_cast<const PGeometry::PRenderDataType*>(uintptr_t(0x1000));
    const auto* normal = reinterpret_cast<const PGeometry::PRenderDataType*>(uintptr_t(0x2000));
    PShader shader;
    ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(3), PE_NOERR);
    shader.m_streamDefinitionsForPasses[0].m_renderType = normal;
    shader.m_streamDefinitionsForPasses[1].m_renderType = vertex;
    shader.m_streamDefinitionsForPasses[2].m_renderType = vertex;
    EXPECT_EQ(shader.findStreamDefinition(vertex), &shader.m_streamDefinitionsForPasses[1]);
    EXPECT_EQ(shader.findStreamDefinition(normal), &shader.m_streamDefinitionsForPasses[0]);
    EXPECT_EQ(shader.findStreamDefinition(nullptr), nullptr);
    EXPECT_EQ(shader.findStreamDefinition(reinterpret_cast<const PGeometry::PRenderDataType*>(uintptr_t(0x3000))),
              nullptr);
    // A copy duplicates names and keeps the other members.
    shader.m_streamDefinitionsForPasses[1].m_name.assign("Vertex");
    PShader copy(shader);
    ASSERT_EQ(copy.m_streamDefinitionsForPasses.getCount(), 3u);
    EXPECT_STREQ(copy.m_streamDefinitionsForPasses[1].m_name.text(), "Vertex");
    EXPECT_NE(copy.m_streamDefinitionsForPasses[1].m_name.text(), shader.m_streamDefinitionsForPasses[1].m_name.text());
    EXPECT_EQ(copy.m_streamDefinitionsForPasses[2].m_renderType, vertex);
}

}  // namespace
