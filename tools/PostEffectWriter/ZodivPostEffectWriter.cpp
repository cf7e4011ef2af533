/*
 * Builds two kinds of cluster file: a post effect with its variant, material, shaders and compiled
 * programs, and a set of sample post-effect objects. LayoutOf is the single source of an effect's
 * parameters and passes; BufferOffsets places the parameters in the material's buffer, and
 * LocationRecords pairs those places with where the programs read them. WritePostEffectCluster
 * fills engine objects from these tables, adds them to a PClusterWriter as lists, then links them
 * by list and index, so a list must be added before a pointer names it. The two query functions
 * share BufferOffsets and therefore agree with the written material.
 */
#include "ZodivPostEffectWriter.h"

#include <cstring>
#include <memory>
#include <string>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PostEffectPrograms.h"
#include "PostProcessing/ZodivCelShading.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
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
constexpr uint8_t KIND_CONSTANT = 64, KIND_TEXTURE = 66, KIND_SAMPLER = 71, KIND_BUFFER = 72, KIND_RW_BUFFER = 73,
                  KIND_CONSTANT_BUFFER = 74;
// Scene-wide values by their codes.
constexpr uint8_t SCENE_VIEW_INVERSE = 4, SCENE_VIEW_PROJECTION = 6, SCENE_NEAR_FAR = 7;
constexpr uint8_t DATA_FLOAT = 0, DATA_FLOAT2 = 1, DATA_FLOAT4 = 3, DATA_MATRIX4 = 49, DATA_NONE = 52;
constexpr uint16_t VALUES_START = 32;  // behind the parameter buffer's header
// The per-pass block: the two stream records of the triangle.
constexpr uint16_t POSITIONS_OFFSET = 16, COORDINATES_OFFSET = 40, PER_PASS_SIZE = 64;

// One parameter: how it is stored, and where the programs read it (a byte
// position in b0 for values, a register for resources and samplers). A
// scene-wide value (row 0) names its scene-wide code as its kind and is not
// one of the variant's own parameters.
struct Parameter {
    const char* m_name;
    // Holds a KIND_ code in row 1 but a scene-wide code in row 0, so m_row has to be checked
    // before this is compared with a KIND_ constant.
    uint8_t m_kind;
    uint8_t m_dataType;
    uint16_t m_size;  // bytes; records take their class's size
    // 0 for a single value, the length for an array. m_size covers the whole array: seven float4
    // offsets have 7 here and 112 bytes there.
    uint16_t m_elements;
    // Registers are counted separately for textures, samplers, writable buffers and constant
    // buffers, so a texture and a sampler of one effect can both have 0.
    uint32_t m_location;
    // Also the row index in the location tables that LocationRecords fills: 0 for scene-wide
    // values, 1 for the material's own parameters.
    uint8_t m_row = 1;
};

// How a pass draws, beyond the pixel program over the triangle.
enum PassFlags : uint32_t {
    PASS_COMPUTE = 0x1,      // dispatched: the program is a compute program
    PASS_ADDITIVE = 0x2,     // adds to the target
    PASS_LIGHT_VOLUME = 0x4,  // the layout's volume vertex program over positions only, back faces only
    PASS_LEVEL_10 = 0x8       // a pixel program of profile ps_4_0: drawn below feature level 11.0 too
};

// The code is referenced, not owned, so the program bytes must outlive the layout. The position in
// Layout::m_passes matters too: scene pass, shader and shader pass number i in the cluster all
// come from entry i.
struct Pass {
    PPostEffectPass m_type;
    const uint8_t* m_code;
    uint32_t m_size;
    uint32_t m_flags = 0;
};

// An aggregate that LayoutOf fills by position, so a new or moved field has to be matched in every
// initializer there.
struct Layout {
    std::vector<Parameter> m_parameters;
    // Size of b0 in bytes, scene-wide values included. It must reach past the last value and be a
    // multiple of 16, as D3D11 demands of constant buffers.
    uint32_t m_constantBufferSize;
    const uint8_t* m_vertexCode;
    uint32_t m_vertexSize;
    std::vector<Pass> m_passes;
    // Null when the effect draws no light volumes; the cluster then gets one vertex program
    // instead of two.
    const uint8_t* m_volumeVertexCode = nullptr;
    uint32_t m_volumeVertexSize = 0;
    // Applies to both vertex programs. Passes meant to draw below feature level 11.0 need a lower
    // profile here as well as PASS_LEVEL_10, since both stages must be supported by the device.
    const char* m_vertexProfile = "vs_5_0";
};

// Resource sizes come from the engine's own record types, so the material offsets behind a
// resource follow any change in those types.
constexpr uint16_t TEXTURE_RECORD = uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D));
constexpr uint16_t SAMPLER_RECORD = uint16_t(sizeof(PShaderParameterCaptureBufferSampler));

Parameter Texture(const char* name, uint32_t reg) { return {name, KIND_TEXTURE, DATA_NONE, TEXTURE_RECORD, 0, reg}; }
Parameter Sampler(const char* name, uint32_t reg) { return {name, KIND_SAMPLER, DATA_NONE, SAMPLER_RECORD, 0, reg}; }
// The location is given before the element count so that the count can default to 0, which marks a
// single value; the stored field order is the reverse.
Parameter Value(const char* name, uint8_t dataType, uint16_t size, uint32_t at, uint16_t elements = 0) {
    return {name, KIND_CONSTANT, dataType, size, elements, at};
}
// The record size depends on the kind. A kind other than the constant buffer and the writable
// buffer gets the plain structured buffer's size, so a new kind needs its own branch.
Parameter Buffer(const char* name, uint8_t kind, uint32_t reg) {
    const uint16_t size = kind == KIND_CONSTANT_BUFFER ? uint16_t(sizeof(PShaderParameterCaptureConstantBuffer))
                          : kind == KIND_RW_BUFFER
                              ? uint16_t(sizeof(PShaderParameterCaptureBufferRWStructuredBuffer))
                              : uint16_t(sizeof(PShaderParameterCaptureBufferStructuredBuffer));
    return {name, kind, DATA_NONE, size, 0, reg};
}
// Size and data type stay empty because LocationRecords takes them from the engine's definition.
// The closing 0 is the row, which keeps the value out of the material buffer and out of the
// variant's definitions.
Parameter SceneWide(const char* name, uint8_t code, uint32_t at) { return {name, code, DATA_NONE, 0, 0, at, 0}; }

// As the HLSL sources declare them.
Layout LayoutOf(PostEffectShader effect) {
    using namespace postfxprograms;
    // The byte positions must match the compiled programs exactly. HLSL does not let a vector
    // straddle a 16-byte register, which explains gaps such as the one between a float ending at
    // 12 and a float4 starting at 16.
    switch (effect) {
        // The arrays follow one another without gaps: the 7 offsets take 112 bytes from 32 to 144,
        // the 24 jitter samples 384 bytes to 528, the 12 distances 192 bytes to 720, and the 12
        // weights end at 912, the size of b0.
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
        // The single float at 0 is followed by a matrix at 16, not 4. The array of 15 matrices
        // begins at 80 and takes 960 bytes, which gives the buffer size 1040.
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
        // Three floats fill bytes 0 to 12 and the first colour starts at 16. In the material's
        // buffer the same floats lie 16 bytes apart, at 32, 48 and 64, so the two layouts must not
        // be mixed up.
        case PostEffectShader::CelShading:
            return {{Value("LineThickness", DATA_FLOAT, 4, 0),
                     Value("Threshold", DATA_FLOAT, 4, 4),
                     Value("Gamma", DATA_FLOAT, 4, 8),
                     Value("CelColor", DATA_FLOAT4, 16, 16),
                     Value("EdgeColor", DATA_FLOAT4, 16, 32),
                     Value("InvProjXY", DATA_FLOAT4, 16, 48),
                     Texture("ColorBuffer", 0),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    64,
                    g_celVS,
                    g_celVSSize,
                    {{PPostEffectPass::Cel, g_celPS, g_celPSSize}}};
        // The last float ends at 56, and the buffer size is rounded up to 64. All five passes
        // share the one vertex program and the one set of parameters.
        case PostEffectShader::Glow:
            return {{Value("GaussianOutputScale", DATA_FLOAT4, 16, 0),
                     Value("GaussianBlurBufferSize", DATA_FLOAT4, 16, 16),
                     Value("UvScaleBias", DATA_FLOAT4, 16, 32),
                     Value("LuminanceThreshold", DATA_FLOAT, 4, 48),
                     Value("LuminanceScale", DATA_FLOAT, 4, 52),
                     Texture("GlowBuffer", 0),
                     Texture("ColorBuffer", 1),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    64,
                    g_glowVS,
                    g_glowVSSize,
                    {{PPostEffectPass::GenerateGlowBuffer, g_glowBrightPS, g_glowBrightPSSize},
                     {PPostEffectPass::RenderGaussianBlurX, g_glowBlurXPS, g_glowBlurXPSSize},
                     {PPostEffectPass::RenderGaussianBlurY, g_glowBlurYPS, g_glowBlurYPSSize},
                     {PPostEffectPass::RenderGaussianBlurYComposite, g_glowCompositePS, g_glowCompositePSSize},
                     {PPostEffectPass::RenderGaussianBlurYCompositeCombine, g_glowCombinePS, g_glowCombinePSSize}}};
        // Only two floats are used, 8 bytes, but a constant buffer cannot be smaller than 16.
        case PostEffectShader::ScreenSpaceReflection:
            return {{Value("MinReflectionDirZ", DATA_FLOAT, 4, 0),
                     Value("MarchStepFactor", DATA_FLOAT, 4, 4),
                     Texture("ColorBuffer", 0),
                     Texture("DepthBuffer", 1),
                     Texture("DownsampledDepthBuffer", 2),
                     Texture("NormalDepthBuffer", 3),
                     Texture("ResultBuffer", 4),
                     Sampler("PointClampSampler", 0),
                     Sampler("LinearClampSampler", 1)},
                    16,
                    g_ssrVS,
                    g_ssrVSSize,
                    {{PPostEffectPass::ScreenSpaceReflectionPrePass, g_ssrPrePassPS, g_ssrPrePassPSSize},
                     {PPostEffectPass::DownsampleScreenSpaceReflectionDepth, g_ssrDepthPS, g_ssrDepthPSSize},
                     {PPostEffectPass::RenderScreenSpaceReflection, g_ssrMarchPS, g_ssrMarchPSSize},
                     {PPostEffectPass::CompositeScreenSpaceReflection, g_ssrCompositePS, g_ssrCompositePSSize}}};
        // The only layout with scene-wide values, compute passes, writable buffers and a volume
        // vertex program. Its values fill b0 up to 384, scene-wide ones from 240 on, while the two
        // light constant buffers sit in b1 and b2. Structured buffers continue the texture
        // registers at 6, because both are shader resources; the writable ones start again at 0 in
        // their own register set.
        case PostEffectShader::DeferredLighting: {
            Layout layout{{Value("DeferredWorldTransform", DATA_MATRIX4, 64, 0),
                           Value("InvProjXY", DATA_FLOAT4, 16, 64),
                           Value("FogCoefficients", DATA_FLOAT4, 16, 80),
                           Value("FogColor", DATA_FLOAT4, 16, 96),
                           Value("DeferredPos", DATA_FLOAT4, 16, 112),
                           Value("DeferredDir", DATA_FLOAT4, 16, 128),
                           Value("DeferredColor", DATA_FLOAT4, 16, 144),
                           Value("DeferredSpotAngles", DATA_FLOAT4, 16, 160),
                           Value("DeferredAttenParams", DATA_FLOAT4, 16, 176),
                           Value("DeferredShadowMask", DATA_FLOAT4, 16, 192),
                           Value("DeferredAmbientColor", DATA_FLOAT4, 16, 208),
                           Value("NumDeferredLights", DATA_FLOAT, 4, 224),
                           Value("NumDeferredDirectionalLights", DATA_FLOAT, 4, 228),
                           Value("DeferredInstantIntensity", DATA_FLOAT, 4, 232),
                           Value("DeferredInstantScatteringIntensity", DATA_FLOAT, 4, 236),
                           SceneWide("ViewProj", SCENE_VIEW_PROJECTION, 240),
                           SceneWide("ViewInv", SCENE_VIEW_INVERSE, 304),
                           SceneWide("NearFarPlane", SCENE_NEAR_FAR, 368),
                           Texture("ColorBuffer", 0),
                           Texture("DepthBuffer", 1),
                           Texture("NormalDepthBuffer", 2),
                           Texture("ShadowBuffer", 3),
                           Texture("LightBuffer", 4),
                           Texture("InstantLightColorBuffer", 5),
                           Buffer("LightingOutputBuffer", KIND_BUFFER, 6),
                           Buffer("DeferredInstantLights", KIND_BUFFER, 7),
                           Buffer("DeferredLightCount", KIND_BUFFER, 8),
                           Buffer("RWLightingOutputBuffer", KIND_RW_BUFFER, 0),
                           Buffer("RWScatteredLightingOutputBuffer", KIND_RW_BUFFER, 1),
                           Buffer("DeferredLightConstantBuffer", KIND_CONSTANT_BUFFER, 1),
                           Buffer("DeferredDirectionalLightConstantBuffer", KIND_CONSTANT_BUFFER, 2),
                           Sampler("PointClampSampler", 0),
                           Sampler("ShadowMapSampler", 1)},
                          384,
                          g_deferredVS,
                          g_deferredVSSize,
                          {{PPostEffectPass::RenderPointLight, g_pointLightPS, g_pointLightPSSize,
                            PASS_LIGHT_VOLUME | PASS_ADDITIVE | PASS_LEVEL_10},
                           {PPostEffectPass::RenderSpotLight, g_spotLightPS, g_spotLightPSSize,
                            PASS_LIGHT_VOLUME | PASS_ADDITIVE | PASS_LEVEL_10},
                           {PPostEffectPass::RenderDirectionalLight, g_directionalLightPS, g_directionalLightPSSize,
                            PASS_ADDITIVE | PASS_LEVEL_10},
                           {PPostEffectPass::CompositeToScreen, g_compositePS, g_compositePSSize, PASS_LEVEL_10},
                           {PPostEffectPass::GenerateLightingTiled, g_tiledCS, g_tiledCSSize, PASS_COMPUTE},
                           {PPostEffectPass::GenerateLightingInstantLightsTiled, g_instantCS, g_instantCSSize,
                            PASS_COMPUTE},
                           {PPostEffectPass::CompositeToScreenTiled, g_compositeTiledPS, g_compositeTiledPSSize}},
                          g_volumeVS,
                          g_volumeVSSize,
                          "vs_4_0"};
            return layout;
        }
        // A single float4 makes up the whole 16-byte buffer, and both passes read it.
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
    // Reached only by a value that matches no case. The layout is then empty, and BufferOffsets
    // yields a size of 32, the header alone.
    return {};
}

// Offsets in the material's parameter buffer: the variant's own parameters
// in table order, each on a 16-byte boundary; 0 for a scene-wide value.
std::vector<uint16_t> BufferOffsets(const Layout& layout, uint16_t* size) {
    // One entry per table row, so offsets[i] belongs to m_parameters[i] even when scene-wide rows
    // lie between; callers index both with the same i.
    std::vector<uint16_t> offsets;
    uint32_t cursor = VALUES_START;
    for (const Parameter& parameter : layout.m_parameters) {
        if (parameter.m_row != 1) {
            // The 0 only holds the place. It cannot be mistaken for a real offset, since the
            // material's own parameters start at 32 or later.
            offsets.push_back(0);
            continue;
        }
        // Rounds up to the next multiple of 16 and leaves a multiple as it is. Motion blur shows
        // both: its float at 32 ends at 36, so the matrix goes to 48, ends at 112, and the matrix
        // array starts right there.
        cursor = (cursor + 15) & ~15u;
        offsets.push_back(uint16_t(cursor));
        cursor += parameter.m_size;
    }
    *size = uint16_t((cursor + 15) & ~15u);
    // Offsets and size are 16-bit, so the parameters of an effect and the header together must
    // stay below 65536 bytes.
    return offsets;
}

// The terminating zero is part of the array: "POSITION" is added as 9 bytes. Byte size and element
// count are equal because each element is one char.
PResult AddText(PClusterWriter& writer, uint32_t list, uint32_t object, const char* member, const char* text) {
    const uint32_t bytes = uint32_t(std::strlen(text) + 1);
    return writer.addArray(list, object, member, text, bytes, bytes);
}

// The scene-wide definition of that code; null before rendering started.
const PShaderParameterDefinition* SceneWideDefinition(uint8_t code) {
    // A null table makes the loop condition fail at once, so an engine that is not ready and an
    // unknown code both end in the null return.
    const PShaderParameterDefinition* definitions = PSceneWideParameterBuffer::GetDefinitions();
    for (uint32_t i = 0; definitions != nullptr && i < PSceneWideParameterBuffer::DEFINITION_COUNT; ++i) {
        if (definitions[i].m_parameterType == code) return &definitions[i];
    }
    return nullptr;
}

// The location records of values (or resources), scene-wide ones first, and
// the table's row ranges over them. Only compute stages bind writable buffers.
PResult LocationRecords(const Layout& layout, const std::vector<uint16_t>& offsets, bool resources, bool writable,
                        std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer>& records,
                        PShaderPassParameterLocationTypesConstantBuffer& table) {
    // Filling row 0 completely before row 1 is what makes each row one contiguous range. For
    // deferred lighting the value records give row 0 start 0 and count 3, and row 1 start 3 and
    // count 15.
    for (uint8_t row = 0; row < 2; ++row) {
        table.m_parameterStart[row] = uint16_t(records.size());
        for (size_t i = 0; i < layout.m_parameters.size(); ++i) {
            const Parameter& parameter = layout.m_parameters[i];
            // The row test comes first because a scene-wide entry's kind is a scene-wide code;
            // without it such a value would count as a resource. With resources requested, row 0
            // therefore ends up empty.
            const bool resource = row == 1 && parameter.m_kind != KIND_CONSTANT;
            if (parameter.m_row != row || resource != resources) continue;
            // Skips writable buffers for the pixel stage's table. Deferred lighting has 15
            // resources in all, so its pixel passes list 13 and its compute passes all 15.
            if (parameter.m_kind == KIND_RW_BUFFER && row == 1 && !writable) continue;
            PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
            // The destination, a b0 position or a register; m_offset, set in both branches below,
            // is the source within the buffer that supplies the value.
            location.m_constantBufferLocation = parameter.m_location;
            if (row == 0) {
                const PShaderParameterDefinition* definition = SceneWideDefinition(parameter.m_kind);
                // Ends the whole table, since a missing record would leave a program reading a
                // value that is never set. Only deferred lighting can get here.
                if (definition == nullptr) return PE_NOT_INITIALIZED;
                location.m_offset = definition->m_bufferLoc.m_offset;
                // The definition's size field carries other bits besides the size, so they are
                // masked off before the size is copied.
                location.m_size = definition->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
                location.m_type = definition->m_dataType;
            } else {
                location.m_offset = offsets[i];
                location.m_size = parameter.m_size;
                // Resources have no data type of their own; their table entries already say
                // DATA_NONE, and the record repeats it.
                location.m_type = parameter.m_kind == KIND_CONSTANT ? parameter.m_dataType : DATA_NONE;
            }
            records.push_back(location);
        }
        table.m_parameterCount[row] = uint16_t(records.size() - table.m_parameterStart[row]);
    }
    return PE_NOERR;
}

}  // namespace

// Runs the same placement as the cluster writer, so the result fits a written material. Returns 0
// for a null name, an unknown name and a scene-wide value; a caller can treat 0 as not found.
// Names are compared with case.
uint32_t PostEffectParameterOffset(PostEffectShader effect, const char* name) {
    const Layout layout = LayoutOf(effect);
    uint16_t size = 0;
    const std::vector<uint16_t> offsets = BufferOffsets(layout, &size);
    for (size_t i = 0; i < layout.m_parameters.size(); ++i) {
        if (name != nullptr && std::strcmp(layout.m_parameters[i].m_name, name) == 0) return offsets[i];
    }
    return 0;
}

// The header's 32 bytes are included, and the total is rounded up to a multiple of 16.
uint32_t PostEffectMaterialSize(PostEffectShader effect) {
    uint16_t size = 0;
    BufferOffsets(LayoutOf(effect), &size);
    return size;
}

// Works in four steps: tables from the layout, engine objects filled from them, lists added to the
// writer, links between the lists. The output is handed over only in the last statement, so an
// error on the way returns before anything is written to it.
PResult WritePostEffectCluster(PostEffectShader effect, std::vector<uint8_t>& file, bool otherByteOrder) {
    const Layout layout = LayoutOf(effect);
    uint16_t materialSize = 0;
    const std::vector<uint16_t> offsets = BufferOffsets(layout, &materialSize);
    const uint32_t passCount = uint32_t(layout.m_passes.size());
    // The variant's own parameters, in table order.
    std::vector<const Parameter*> own;
    bool sceneWide = false;
    for (const Parameter& parameter : layout.m_parameters) {
        // These pointers refer into the local layout, which is const and lives to the end of the
        // function; own must not outlive it.
        if (parameter.m_row == 1) own.push_back(&parameter);
        sceneWide |= parameter.m_row == 0;
    }
    const uint32_t parameterCount = uint32_t(own.size());

    PEffect effectObject;
    PNodeContext noSwitches;  // the one context variant: no switches, an empty key
    PEffectVariant variant(nullptr);
    // Each shader below is linked to exactly one pass, so 1 is the largest count.
    variant.m_largestShaderPassCount = 1;
    variant.m_tweakableParameterBufferSize = materialSize;
    std::vector<PSceneRenderPass> scenePasses(passCount);
    std::vector<PShader> shaders(passCount);
    for (PShader& shader : shaders) {
        shader.m_parameterBufferSize = PER_PASS_SIZE;
        // Material and per-pass data are needed by every shader here. The scene-wide bit is added
        // only when the layout has a row 0 value, which of the present effects is true of deferred
        // lighting alone.
        shader.m_parameterBufferFrequenciesRequired =
            PShader::ROW_MATERIAL | PShader::ROW_PER_PASS | (sceneWide ? uint32_t(PShader::ROW_SCENE_WIDE) : 0u);
    }
    PShaderStreamDefinition streams[2];
    streams[0].m_bufferLoc.m_offset = POSITIONS_OFFSET;
    streams[1].m_bufferLoc.m_offset = COORDINATES_OFFSET;
    std::vector<PShaderParameterDefinition> definitions(parameterCount);
    // i walks the full table while k counts only the material's own parameters. In deferred
    // lighting three scene-wide rows at 15 to 17 are skipped, so ColorBuffer at i = 18 becomes
    // definition 15 but still takes offsets[18].
    for (uint32_t i = 0, k = 0; i < layout.m_parameters.size(); ++i) {
        const Parameter& parameter = layout.m_parameters[i];
        if (parameter.m_row != 1) continue;
        PShaderParameterDefinition& definition = definitions[k++];
        definition.m_parameterType = parameter.m_kind;
        definition.m_dataType = parameter.m_dataType;
        definition.m_arrayElementCount = parameter.m_elements;
        definition.m_bufferLoc.m_offset = offsets[i];
        definition.m_bufferLoc.m_size = parameter.m_size;
        definition.m_constantBufferLocation = parameter.m_location;
    }
    // Every stage reads the same values and resources at the same places.
    std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> values, resources, computeResources;
    PShaderPassParameterLocationTypesConstantBuffer valueTable, resourceTable, computeResourceTable;
    // The second flag decides about writable buffers, so pixel and compute passes get different
    // resource tables; the value table is shared by all stages.
    const PResult located[] = {
        LocationRecords(layout, offsets, false, false, values, valueTable),
        LocationRecords(layout, offsets, true, false, resources, resourceTable),
        LocationRecords(layout, offsets, true, true, computeResources, computeResourceTable),
    };
    for (PResult result : located) {
        if (result != PE_NOERR) return result;
    }
    // Copies only the row ranges. The records they refer to are attached to each pass later by
    // addLocations, and the two must come from the same table or the ranges would point at wrong
    // records.
    auto copyRanges = [](PShaderPassParameterLocationTypesConstantBuffer& to,
                         const PShaderPassParameterLocationTypesConstantBuffer& from) {
        for (uint32_t row = 0; row < 4; ++row) {
            to.m_parameterStart[row] = from.m_parameterStart[row];
            to.m_parameterCount[row] = from.m_parameterCount[row];
        }
    };
    // Each pass's programs: its index among the pixel or the compute programs.
    std::vector<uint32_t> programIndex(passCount);
    uint32_t fragmentCount = 0, computeCount = 0;
    std::vector<PShaderPass> passes(passCount);
    for (uint32_t i = 0; i < passCount; ++i) {
        const uint32_t flags = layout.m_passes[i].m_flags;
        PShaderPass& pass = passes[i];
        // Pixel and compute programs live in separate lists, each numbered from 0. Deferred
        // lighting's seven passes get 0, 1, 2, 3, then 0 and 1 for the compute passes, then 4,
        // which leaves five pixel and two compute programs.
        programIndex[i] = (flags & PASS_COMPUTE) ? computeCount++ : fragmentCount++;
        // Culling front faces leaves the far side of a light volume, which is still drawn when the
        // camera stands inside the volume. Other passes draw one triangle and need no culling.
        pass.m_state.m_rasterDesc.CullMode = (flags & PASS_LIGHT_VOLUME) ? d3d::D3D11_CULL_FRONT : d3d::D3D11_CULL_NONE;
        pass.m_state.m_depthDesc.DepthEnable = 0;
        pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
        // With both factors at one and the add operation, the result is source plus target, so
        // overlapping lights sum up: 0.25 over 0.5 gives 0.75. Alpha is added in the same way.
        if (flags & PASS_ADDITIVE) {
            d3d::D3D11_RENDER_TARGET_BLEND_DESC& blend = pass.m_state.m_blendDesc.RenderTarget[0];
            blend.BlendEnable = 1;
            blend.SrcBlend = blend.SrcBlendAlpha = d3d::D3D11_BLEND_ONE;
            blend.DestBlend = blend.DestBlendAlpha = d3d::D3D11_BLEND_ONE;
            blend.BlendOp = blend.BlendOpAlpha = d3d::D3D11_BLEND_OP_ADD;
        }
        if (flags & PASS_COMPUTE) {
            copyRanges(pass.m_computeParameterLocation, valueTable);
            copyRanges(pass.m_computeTexParameterLocation, computeResourceTable);
            // A compute pass has no vertex or pixel stage, so the ranges for those stages are not
            // set.
            continue;
        }
        // The full-screen vertex program reads no values, so only the volume passes get ranges for
        // the vertex stage.
        if (flags & PASS_LIGHT_VOLUME) copyRanges(pass.m_vertexParameterLocation, valueTable);
        copyRanges(pass.m_fragmentParameterLocation, valueTable);
        copyRanges(pass.m_fragmentTexParameterLocation, resourceTable);
    }
    PShaderParameterCaptureBufferLocation streamLocations[2];
    streamLocations[0].m_offset = POSITIONS_OFFSET;
    streamLocations[1].m_offset = COORDINATES_OFFSET;

    // The full-screen program, and the light volumes' when the layout has one.
    const uint32_t vertexCount = layout.m_volumeVertexCode ? 2 : 1;
    // Only the volumes' program reads values.
    PShaderVertexProgram vertex[2];
    vertex[0].m_shaderProfile = vertex[1].m_shaderProfile = ProfileCode(layout.m_vertexProfile);
    vertex[0].m_constantBufferSize = 0;
    // The full-screen program has no constant buffer, and the index has to say so; 0 would name
    // b0.
    vertex[0].m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
    vertex[1].m_constantBufferSize = layout.m_constantBufferSize;
    vertex[1].m_globalConstantBufferIndex = 0;
    std::vector<PShaderFragmentProgram> fragments(fragmentCount);
    for (uint32_t i = 0; i < passCount; ++i) {
        const uint32_t flags = layout.m_passes[i].m_flags;
        if (flags & PASS_COMPUTE) continue;
        PShaderFragmentProgram& fragment = fragments[programIndex[i]];
        // The profile must agree with the one the program was compiled for. The tiled composite
        // lacks PASS_LEVEL_10 and so gets ps_5_0, unlike the plain composite.
        fragment.m_shaderProfile = ProfileCode((flags & PASS_LEVEL_10) ? "ps_4_0" : "ps_5_0");
        fragment.m_constantBufferSize = layout.m_constantBufferSize;
        fragment.m_globalConstantBufferIndex = 0;
    }
    std::vector<PShaderComputeProgram> computes(computeCount);
    for (PShaderComputeProgram& compute : computes) {
        compute.m_shaderProfile = ProfileCode("cs_5_0");
        compute.m_constantBufferSize = layout.m_constantBufferSize;
        compute.m_globalConstantBufferIndex = 0;
    }
    PStreamInputDescD3D11 inputs[2];
    // Positions are three floats and coordinates two, 12 and 8 bytes per vertex. Each comes from
    // its own vertex stream, hence the separate input slot for the second.
    inputs[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
    inputs[1].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_inputSlot = 1;
    PMaterial material(nullptr, nullptr);
    PParameterBuffer header;
    header.m_parameterBufferSize = materialSize;
    // Fills everything behind the 32-byte header with zero. The division leaves no remainder,
    // because the material size is a multiple of 16.
    std::vector<float> zeros((materialSize - VALUES_START) / 4, 0.0f);

    PClusterWriter writer(otherByteOrder);
    // The returned numbers identify the lists in every link below. The objects are locals that
    // stay alive until the file is written.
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
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), vertex, vertexCount);
    const uint32_t fragmentList =
        fragmentCount ? writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), fragments.data(), fragmentCount)
                      : 0;
    const uint32_t computeList =
        computeCount ? writer.addInstanceList(GetTypeDescriptor<PShaderComputeProgram>(), computes.data(), computeCount)
                     : 0;
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, 2);

    PResult result = PE_NOERR;
    // Keeps the first error and ignores later ones. The remaining links are still attempted, but
    // the result is tested before the file is written.
    auto check = [&](PResult r) {
        if (result == PE_NOERR) result = r;
    };
    // The byte size and the record count go in together; both come from the same vector, so they
    // cannot disagree.
    auto addLocations = [&](uint32_t pass, const char* member,
                            const std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer>& records) {
        check(writer.addArray(passList, pass, member, records.data(), uint32_t(records.size() * sizeof(records[0])),
                              uint32_t(records.size())));
    };
    check(writer.addPointer(effects, 0, "m_contextVariantSwitches", contexts, 0, 0, 1));
    // This member is an array of pointers, so the array of length 1 is added first and its slot
    // filled next. The last argument of the following call is the slot, 0, not a count as in the
    // call for the scene passes.
    check(writer.addPointerArray(effects, 0, "m_effectVariants", 1));
    check(writer.addPointer(effects, 0, "m_effectVariants", variants, 0, 0, 0));
    // Points back at the effect, so effect and variant refer to each other; this works because
    // both lists already exist.
    check(writer.addPointer(variants, 0, "m_effect", effects, 0));
    check(writer.addPointer(variants, 0, "m_sceneRenderPasses", scenePassList, 0, 0, passCount));
    check(writer.addPointer(variants, 0, "m_tweakableShaderParameterDefinitions", definitionList, 0, 0, parameterCount));
    // Names come from own, not from the layout table, as its numbering matches the definition
    // list, which has no scene-wide rows.
    for (uint32_t i = 0; i < parameterCount; ++i) {
        check(AddText(writer, definitionList, i, "m_name.m_buffer", own[i]->m_name));
    }
    check(writer.addPointer(materials, 0, "m_effectVariant", variants, 0));
    check(writer.addPointer(materials, 0, "m_parameterBuffer", buffers, 0));
    check(writer.addPointer(buffers, 0, "m_effectVariant", variants, 0));
    // The values are described as floats, so the writer knows the element type of the raw data
    // that follows the header.
    check(writer.setHeaderChildren(buffers, zeros.data(), uint32_t(zeros.size() * 4),
                                   {{GetTypeDescriptor<float>(), 0, uint32_t(zeros.size())}}));
    for (uint32_t i = 0; i < passCount; ++i) {
        const Pass& pass = layout.m_passes[i];
        check(writer.addUserFixupPointer(scenePassList, i, "m_passType", &GetPostEffectPassType(pass.m_type)));
        // Shader i belongs to scene pass i, and pass i to shader i. Keep this pairing when adding
        // passes, as the flags and programs are looked up with the same i.
        check(writer.addPointer(scenePassList, i, "m_shaders", shaderList, i, 0, 1));
        check(writer.addPointer(shaderList, i, "m_passes", passList, i, 0, 1));
        const bool volume = (pass.m_flags & PASS_LIGHT_VOLUME) != 0;
        // All shaders share the two stream definitions. A volume pass takes only the first, the
        // positions, because its vertex program has no coordinates input.
        check(writer.addPointer(shaderList, i, "m_streamDefinitionsForPasses", streamList, 0, 0, volume ? 1 : 2));
        if (pass.m_flags & PASS_COMPUTE) {
            check(writer.addPointer(passList, i, "m_computeProgram", computeList, programIndex[i]));
            // These records must be the same vectors whose ranges were copied into the pass above:
            // values for the values, computeResources for the resources.
            addLocations(i, "m_computeParameterLocation.m_parameterLocations.m_els", values);
            addLocations(i, "m_computeTexParameterLocation.m_parameterLocations.m_els", computeResources);
            check(writer.addArray(computeList, programIndex[i], "m_compiledCode", pass.m_code, pass.m_size, pass.m_size));
            continue;
        }
        // The count test keeps the index inside the vertex list, which has a second entry only
        // when the layout supplies a volume program.
        const uint32_t vertexIndex = (pass.m_flags & PASS_LIGHT_VOLUME) && vertexCount == 2 ? 1 : 0;
        check(writer.addPointer(passList, i, "m_vertexProgram", vertexList, vertexIndex));
        check(writer.addPointer(passList, i, "m_fragmentProgram", fragmentList, programIndex[i]));
        // Size and count shrink together for a volume pass: one location record instead of two, in
        // step with its stream definitions.
        check(writer.addArray(passList, i, "m_streamLocations", streamLocations,
                              volume ? sizeof(streamLocations[0]) : sizeof(streamLocations), volume ? 1 : 2));
        // Matches the vertex ranges set earlier. The full-screen program has no b0, so records for
        // it would have no place to go.
        if (vertexIndex == 1) addLocations(i, "m_vertexParameterLocation.m_parameterLocations.m_els", values);
        addLocations(i, "m_fragmentParameterLocation.m_parameterLocations.m_els", values);
        addLocations(i, "m_fragmentTexParameterLocation.m_parameterLocations.m_els", resources);
        check(writer.addArray(fragmentList, programIndex[i], "m_compiledCode", pass.m_code, pass.m_size, pass.m_size));
    }
    check(writer.addUserFixupPointer(streamList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex));
    check(writer.addUserFixupPointer(streamList, 1, "m_renderType", &PGeometry::g_renderDataTypeST));
    const uint8_t* vertexCode[2] = {layout.m_vertexCode, layout.m_volumeVertexCode};
    const uint32_t vertexSize[2] = {layout.m_vertexSize, layout.m_volumeVertexSize};
    // Stops at vertexCount because the second code pointer is null without a volume program.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        check(writer.addArray(vertexList, i, "m_compiledCode", vertexCode[i], vertexSize[i], vertexSize[i]));
        // Both programs share the input list. The first reads both entries; the volume program
        // reads only entry 0, so the position must stay first.
        check(writer.addPointer(vertexList, i, "m_inputLayout.m_streams.m_els", inputList, 0, 0, i == 0 ? 2 : 1));
    }
    // Semantics tie an input to the vertex program's parameter, so these strings must match the
    // names used in the shader's input.
    check(AddText(writer, inputList, 0, "m_semantic.m_buffer", "POSITION"));
    check(AddText(writer, inputList, 1, "m_semantic.m_buffer", "TEXCOORD"));
    // The input descriptions use the same render data types as the stream definitions, in the same
    // order: positions first, coordinates second.
    check(writer.addUserFixupPointer(inputList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex));
    check(writer.addUserFixupPointer(inputList, 1, "m_renderType", &PGeometry::g_renderDataTypeST));
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

// Writes one object of each class, with a few fields set to sample values and the others left as
// constructed. The manager refers to three of the objects; the rest are in the cluster without
// being linked to it.
PResult WritePostEffectObjectsCluster(std::vector<uint8_t>& file, bool otherByteOrder) {
    PPostEffectManager manager;
    PDepthOfField depthOfField;
    depthOfField.m_focusPlaneDistance = SAMPLE_FOCUS_PLANE_DISTANCE;
    PFXAA fxaa;
    fxaa.m_enabled = false;
    PMotionBlur motionBlur;
    motionBlur.m_velocityScale = SAMPLE_VELOCITY_SCALE;
    PScreenSpaceAmbientOcclusion ambientOcclusion;
    PCelShading celShading;
    celShading.m_lineThickness = SAMPLE_LINE_THICKNESS;
    PGlow glow;
    glow.m_glowAmountScale = SAMPLE_GLOW_AMOUNT_SCALE;
    PScreenSpaceReflection reflection;
    reflection.m_marchStepFactor = SAMPLE_MARCH_STEP_FACTOR;
    // Large: a light list of 129 records.
    auto lighting = std::make_unique<PDeferredLighting>();
    lighting->m_fogAmount = SAMPLE_FOG_AMOUNT;

    PClusterWriter writer(otherByteOrder);
    // Moves the address by the class's offset to its base before handing it over, so descriptor
    // and object must be of the same class. The cast to bytes makes the offset count in bytes.
    auto add = [&](PClassDescriptor* descriptor, const void* object) {
        return writer.addInstanceList(descriptor, static_cast<const uint8_t*>(object) + descriptor->m_offsetToBase, 1);
    };
    const uint32_t managers = add(GetTypeDescriptor<PPostEffectManager>(), &manager);
    const uint32_t depthList = add(GetTypeDescriptor<PDepthOfField>(), &depthOfField);
    const uint32_t fxaaList = add(GetTypeDescriptor<PFXAA>(), &fxaa);
    const uint32_t motionList = add(GetTypeDescriptor<PMotionBlur>(), &motionBlur);
    // The index of this list is dropped because no pointer refers to it; the same goes for the
    // four lists after it.
    add(GetTypeDescriptor<PScreenSpaceAmbientOcclusion>(), &ambientOcclusion);
    add(GetTypeDescriptor<PCelShading>(), &celShading);
    add(GetTypeDescriptor<PGlow>(), &glow);
    add(GetTypeDescriptor<PScreenSpaceReflection>(), &reflection);
    add(GetTypeDescriptor<PDeferredLighting>(), lighting.get());
    // The entries of a braced list are evaluated from left to right, so the array of three exists
    // before its slots 0, 1 and 2 are filled. Their order is the order of the effects in the
    // manager.
    const PResult results[] = {
        writer.addPointerArray(managers, 0, "m_postEffects", 3),
        writer.addPointer(managers, 0, "m_postEffects", depthList, 0, 0, 0),
        writer.addPointer(managers, 0, "m_postEffects", fxaaList, 0, 0, 1),
        writer.addPointer(managers, 0, "m_postEffects", motionList, 0, 0, 2),
    };
    // All four calls have already run by now; the loop returns the first error and keeps an
    // incompletely linked cluster from being written.
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return writer.write(file);
}

}  // namespace zodivtools
