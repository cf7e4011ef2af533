#include "ZodivPostEffectWriter.h"

#include <cstring>
#include <string>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PostEffectPrograms.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivClusterWriter.h"
#include "ZodivShaderCompiler.h"
#include "d3d11/D3D11Types.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PPostProcessing;
namespace d3d = platform::d3d11;

namespace {

// Parameter kinds and data types the effects use.
constexpr uint8_t KIND_CONSTANT = 64, KIND_TEXTURE = 66, KIND_SAMPLER = 71;
constexpr uint8_t DATA_FLOAT = 0, DATA_FLOAT4 = 3, DATA_MATRIX4 = 49, DATA_NONE = 52;
constexpr uint16_t VALUES_START = 32;  // behind the parameter buffer's header
// The per-pass block: the two stream records of the triangle.
constexpr uint16_t POSITIONS_OFFSET = 16, COORDINATES_OFFSET = 40, PER_PASS_SIZE = 64;

// One parameter: how it is stored, and where the pixel programs read it (a
// byte position in b0 for values, a register for textures and samplers).
struct Parameter {
    const char* m_name;
    uint8_t m_kind;
    uint8_t m_dataType;
    uint16_t m_size;  // bytes; records take their class's size
    uint16_t m_elements;
    uint32_t m_location;
};

struct Pass {
    PPostEffectPass m_type;
    const uint8_t* m_code;
    uint32_t m_size;
};

struct Layout {
    std::vector<Parameter> m_parameters;
    uint32_t m_constantBufferSize;
    const uint8_t* m_vertexCode;
    uint32_t m_vertexSize;
    std::vector<Pass> m_passes;
};

constexpr uint16_t TEXTURE_RECORD = uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D));
constexpr uint16_t SAMPLER_RECORD = uint16_t(sizeof(PShaderParameterCaptureBufferSampler));

Parameter Texture(const char* name, uint32_t reg) { return {name, KIND_TEXTURE, DATA_NONE, TEXTURE_RECORD, 0, reg}; }
Parameter Sampler(const char* name, uint32_t reg) { return {name, KIND_SAMPLER, DATA_NONE, SAMPLER_RECORD, 0, reg}; }

// As the HLSL sources declare them.
Layout LayoutOf(PostEffectShader effect) {
    using namespace postfxprograms;
    switch (effect) {
        case PostEffectShader::DepthOfField:
            return {{{"FocusPlaneDistance", KIND_CONSTANT, DATA_FLOAT, 4, 0, 0},
                     {"FocusRange", KIND_CONSTANT, DATA_FLOAT, 4, 0, 4},
                     {"FocusBlurRange", KIND_CONSTANT, DATA_FLOAT, 4, 0, 8},
                     {"GaussianBlurWeights", KIND_CONSTANT, DATA_FLOAT4, 16, 0, 16},
                     {"GaussianBlurOffsets", KIND_CONSTANT, DATA_FLOAT4, 7 * 16, 7, 32},
                     {"JitterSamples", KIND_CONSTANT, DATA_FLOAT4, 24 * 16, 24, 144},
                     {"JitterSampleDistances", KIND_CONSTANT, DATA_FLOAT4, 12 * 16, 12, 528},
                     {"JitterSampleWeights", KIND_CONSTANT, DATA_FLOAT4, 12 * 16, 12, 720},
                     Texture("ColorBuffer", 0),
                     Texture("DownsampledColorBuffer", 1),
                     Texture("BlurredColorBuffer", 2),
                     Texture("DepthBuffer", 3),
                     Texture("FocusBuffer", 4),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    912,
                    g_dofVS,
                    g_dofVSSize,
                    {{PPostEffectPass::CalculateFocusDistance, g_focusPS, g_focusPSSize},
                     {PPostEffectPass::DownsampleColorBuffer, g_downsamplePS, g_downsamplePSSize},
                     {PPostEffectPass::GaussianBlur, g_gaussianPS, g_gaussianPSSize},
                     {PPostEffectPass::FullDofGPU, g_fullDofPS, g_fullDofPSSize}}};
        case PostEffectShader::MotionBlur:
            return {{{"VelocityScale", KIND_CONSTANT, DATA_FLOAT, 4, 0, 0},
                     {"ViewToPreviousViewProjection", KIND_CONSTANT, DATA_MATRIX4, 64, 0, 16},
                     {"ObjectViewToPreviousViewProjection", KIND_CONSTANT, DATA_MATRIX4, 15 * 64, 15, 80},
                     Texture("ColorBuffer", 0),
                     Texture("DepthBuffer", 1),
                     Texture("VelocityBuffer", 2),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    1040,
                    g_motionVS,
                    g_motionVSSize,
                    {{PPostEffectPass::GenerateVelocityBuffer, g_velocityPS, g_velocityPSSize},
                     {PPostEffectPass::RenderMotionBlur, g_motionBlurPS, g_motionBlurPSSize},
                     {PPostEffectPass::RenderCameraMotionBlur, g_cameraBlurPS, g_cameraBlurPSSize}}};
        case PostEffectShader::FXAA:
            return {{{"InvColorBufferSize", KIND_CONSTANT, DATA_FLOAT4, 16, 0, 0},
                     Texture("ColorBuffer", 0),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    16,
                    g_fxaaVS,
                    g_fxaaVSSize,
                    {{PPostEffectPass::RenderRGBL, g_rgblPS, g_rgblPSSize},
                     {PPostEffectPass::RenderFXAA, g_fxaaPS, g_fxaaPSSize}}};
    }
    return {};
}

// Offsets in the material's parameter buffer: in table order, each on a
// 16-byte boundary.
std::vector<uint16_t> BufferOffsets(const Layout& layout, uint16_t* size) {
    std::vector<uint16_t> offsets;
    uint32_t cursor = VALUES_START;
    for (const Parameter& parameter : layout.m_parameters) {
        cursor = (cursor + 15) & ~15u;
        offsets.push_back(uint16_t(cursor));
        cursor += parameter.m_size;
    }
    *size = uint16_t((cursor + 15) & ~15u);
    return offsets;
}

PResult AddText(PClusterWriter& writer, uint32_t list, uint32_t object, const char* member, const char* text) {
    const uint32_t bytes = uint32_t(std::strlen(text) + 1);
    return writer.addArray(list, object, member, text, bytes, bytes);
}

}  // namespace

uint32_t PostEffectParameterOffset(PostEffectShader effect, const char* name) {
    const Layout layout = LayoutOf(effect);
    uint16_t size = 0;
    const std::vector<uint16_t> offsets = BufferOffsets(layout, &size);
    for (size_t i = 0; i < layout.m_parameters.size(); ++i) {
        if (name != nullptr && std::strcmp(layout.m_parameters[i].m_name, name) == 0) return offsets[i];
    }
    return 0;
}

uint32_t PostEffectMaterialSize(PostEffectShader effect) {
    uint16_t size = 0;
    BufferOffsets(LayoutOf(effect), &size);
    return size;
}

PResult WritePostEffectCluster(PostEffectShader effect, std::vector<uint8_t>& file, bool otherByteOrder) {
    const Layout layout = LayoutOf(effect);
    uint16_t materialSize = 0;
    const std::vector<uint16_t> offsets = BufferOffsets(layout, &materialSize);
    const uint32_t passCount = uint32_t(layout.m_passes.size());
    const uint32_t parameterCount = uint32_t(layout.m_parameters.size());

    PEffect effectObject;
    PNodeContext noSwitches;  // the one context variant: no switches, an empty key
    PEffectVariant variant(nullptr);
    variant.m_largestShaderPassCount = 1;
    variant.m_tweakableParameterBufferSize = materialSize;
    std::vector<PSceneRenderPass> scenePasses(passCount);
    std::vector<PShader> shaders(passCount);
    for (PShader& shader : shaders) {
        shader.m_parameterBufferSize = PER_PASS_SIZE;
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_PASS;
    }
    PShaderStreamDefinition streams[2];
    streams[0].m_bufferLoc.m_offset = POSITIONS_OFFSET;
    streams[1].m_bufferLoc.m_offset = COORDINATES_OFFSET;
    std::vector<PShaderParameterDefinition> definitions(parameterCount);
    // Every pass reads its values and resources from the material row.
    std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> values, resources;
    for (uint32_t i = 0; i < parameterCount; ++i) {
        const Parameter& parameter = layout.m_parameters[i];
        definitions[i].m_parameterType = parameter.m_kind;
        definitions[i].m_dataType = parameter.m_dataType;
        definitions[i].m_arrayElementCount = parameter.m_elements;
        definitions[i].m_bufferLoc.m_offset = offsets[i];
        definitions[i].m_bufferLoc.m_size = parameter.m_size;
        definitions[i].m_constantBufferLocation = parameter.m_location;
        PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
        location.m_offset = offsets[i];
        location.m_constantBufferLocation = parameter.m_location;
        location.m_size = parameter.m_size;
        location.m_type = parameter.m_kind == KIND_CONSTANT ? parameter.m_dataType : DATA_NONE;
        (parameter.m_kind == KIND_CONSTANT ? values : resources).push_back(location);
    }
    std::vector<PShaderPass> passes(passCount);
    for (PShaderPass& pass : passes) {
        pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
        pass.m_state.m_depthDesc.DepthEnable = 0;
        pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
        pass.m_fragmentParameterLocation.m_parameterStart[1] = 0;
        pass.m_fragmentParameterLocation.m_parameterCount[1] = uint16_t(values.size());
        pass.m_fragmentTexParameterLocation.m_parameterStart[1] = 0;
        pass.m_fragmentTexParameterLocation.m_parameterCount[1] = uint16_t(resources.size());
    }
    PShaderParameterCaptureBufferLocation streamLocations[2];
    streamLocations[0].m_offset = POSITIONS_OFFSET;
    streamLocations[1].m_offset = COORDINATES_OFFSET;

    PShaderVertexProgram vertex;
    vertex.m_shaderProfile = ProfileCode("vs_5_0");
    vertex.m_constantBufferSize = 0;
    vertex.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
    std::vector<PShaderFragmentProgram> fragments(passCount);
    for (PShaderFragmentProgram& fragment : fragments) {
        fragment.m_shaderProfile = ProfileCode("ps_5_0");
        fragment.m_constantBufferSize = layout.m_constantBufferSize;
        fragment.m_globalConstantBufferIndex = 0;
    }
    PStreamInputDescD3D11 inputs[2];
    inputs[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
    inputs[1].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_inputSlot = 1;
    PMaterial material(nullptr, nullptr);
    PParameterBuffer header;
    header.m_parameterBufferSize = materialSize;
    std::vector<float> zeros((materialSize - VALUES_START) / 4, 0.0f);

    PClusterWriter writer(otherByteOrder);
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effectObject, 1);
    const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t materials = writer.addInstanceList(GetTypeDescriptor<PMaterial>(), &material, 1);
    const uint32_t buffers = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
    const uint32_t contexts = writer.addInstanceList(GetTypeDescriptor<PNodeContext>(), &noSwitches, 1);
    const uint32_t scenePassList =
        writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), scenePasses.data(), passCount);
    const uint32_t shaderList = writer.addInstanceList(GetTypeDescriptor<PShader>(), shaders.data(), passCount);
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(), streams, 2);
    const uint32_t definitionList =
        writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(), definitions.data(), parameterCount);
    const uint32_t passList = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), passes.data(), passCount);
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t fragmentList =
        writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), fragments.data(), passCount);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, 2);

    PResult result = PE_NOERR;
    auto check = [&](PResult r) {
        if (result == PE_NOERR) result = r;
    };
    check(writer.addPointer(effects, 0, "m_contextVariantSwitches", contexts, 0, 0, 1));
    check(writer.addPointerArray(effects, 0, "m_effectVariants", 1));
    check(writer.addPointer(effects, 0, "m_effectVariants", variants, 0, 0, 0));
    check(writer.addPointer(variants, 0, "m_effect", effects, 0));
    check(writer.addPointer(variants, 0, "m_sceneRenderPasses", scenePassList, 0, 0, passCount));
    check(writer.addPointer(variants, 0, "m_tweakableShaderParameterDefinitions", definitionList, 0, 0, parameterCount));
    for (uint32_t i = 0; i < parameterCount; ++i) {
        check(AddText(writer, definitionList, i, "m_name.m_buffer", layout.m_parameters[i].m_name));
    }
    check(writer.addPointer(materials, 0, "m_effectVariant", variants, 0));
    check(writer.addPointer(materials, 0, "m_parameterBuffer", buffers, 0));
    check(writer.addPointer(buffers, 0, "m_effectVariant", variants, 0));
    check(writer.setHeaderChildren(buffers, zeros.data(), uint32_t(zeros.size() * 4),
                                   {{GetTypeDescriptor<float>(), 0, uint32_t(zeros.size())}}));
    for (uint32_t i = 0; i < passCount; ++i) {
        const Pass& pass = layout.m_passes[i];
        check(writer.addUserFixupPointer(scenePassList, i, "m_passType", &GetPostEffectPassType(pass.m_type)));
        check(writer.addPointer(scenePassList, i, "m_shaders", shaderList, i, 0, 1));
        check(writer.addPointer(shaderList, i, "m_passes", passList, i, 0, 1));
        check(writer.addPointer(shaderList, i, "m_streamDefinitionsForPasses", streamList, 0, 0, 2));
        check(writer.addPointer(passList, i, "m_vertexProgram", vertexList, 0));
        check(writer.addPointer(passList, i, "m_fragmentProgram", fragmentList, i));
        check(writer.addArray(passList, i, "m_streamLocations", streamLocations, sizeof(streamLocations), 2));
        check(writer.addArray(passList, i, "m_fragmentParameterLocation.m_parameterLocations.m_els", values.data(),
                              uint32_t(values.size() * sizeof(values[0])), uint32_t(values.size())));
        check(writer.addArray(passList, i, "m_fragmentTexParameterLocation.m_parameterLocations.m_els",
                              resources.data(), uint32_t(resources.size() * sizeof(resources[0])),
                              uint32_t(resources.size())));
        check(writer.addArray(fragmentList, i, "m_compiledCode", pass.m_code, pass.m_size, pass.m_size));
    }
    check(writer.addUserFixupPointer(streamList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex));
    check(writer.addUserFixupPointer(streamList, 1, "m_renderType", &PGeometry::g_renderDataTypeST));
    check(writer.addArray(vertexList, 0, "m_compiledCode", layout.m_vertexCode, layout.m_vertexSize,
                          layout.m_vertexSize));
    check(writer.addPointer(vertexList, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, 2));
    check(AddText(writer, inputList, 0, "m_semantic.m_buffer", "POSITION"));
    check(AddText(writer, inputList, 1, "m_semantic.m_buffer", "TEXCOORD"));
    check(writer.addUserFixupPointer(inputList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex));
    check(writer.addUserFixupPointer(inputList, 1, "m_renderType", &PGeometry::g_renderDataTypeST));
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

PResult WritePostEffectObjectsCluster(std::vector<uint8_t>& file, bool otherByteOrder) {
    PPostEffectManager manager;
    PDepthOfField depthOfField;
    depthOfField.m_focusPlaneDistance = SAMPLE_FOCUS_PLANE_DISTANCE;
    PFXAA fxaa;
    fxaa.m_enabled = false;
    PMotionBlur motionBlur;
    motionBlur.m_velocityScale = SAMPLE_VELOCITY_SCALE;
    PScreenSpaceAmbientOcclusion ambientOcclusion;

    PClusterWriter writer(otherByteOrder);
    auto add = [&](PClassDescriptor* descriptor, const void* object) {
        return writer.addInstanceList(descriptor, static_cast<const uint8_t*>(object) + descriptor->m_offsetToBase, 1);
    };
    const uint32_t managers = add(GetTypeDescriptor<PPostEffectManager>(), &manager);
    const uint32_t depthList = add(GetTypeDescriptor<PDepthOfField>(), &depthOfField);
    const uint32_t fxaaList = add(GetTypeDescriptor<PFXAA>(), &fxaa);
    const uint32_t motionList = add(GetTypeDescriptor<PMotionBlur>(), &motionBlur);
    add(GetTypeDescriptor<PScreenSpaceAmbientOcclusion>(), &ambientOcclusion);
    const PResult results[] = {
        writer.addPointerArray(managers, 0, "m_postEffects", 3),
        writer.addPointer(managers, 0, "m_postEffects", depthList, 0, 0, 0),
        writer.addPointer(managers, 0, "m_postEffects", fxaaList, 0, 0, 1),
        writer.addPointer(managers, 0, "m_postEffects", motionList, 0, 0, 2),
    };
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return writer.write(file);
}

}  // namespace zodivtools
